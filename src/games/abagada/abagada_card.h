#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// A pack file or card that cannot be read as the pack format says (the text form is the message).
class AbagadaFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A value of the wrong JSON type where a number is required.
class AbagadaTypeError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A failure of the pack itself: a wrong kind, a missing band file, a path that leaves the folder.
class AbagadaCardPackException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct AbagadaCardLanguage {
    static inline const QString hebrew = QStringLiteral("hebrew");
    static inline const QString aramaic = QStringLiteral("aramaic");
    static inline const QString greek = QStringLiteral("greek");
    static QString normalize(const json& value);
    static QString normalize(const QString& value);
};

struct AbagadaCardKind {
    static inline const QString consonantWithStaticVowel = QStringLiteral("consonantWithStaticVowel");
    static inline const QString vowelOnStaticConsonant = QStringLiteral("vowelOnStaticConsonant");
    static inline const QString finalForm = QStringLiteral("finalForm");
    static inline const QString letterName = QStringLiteral("letterName");
    static inline const QString openSyllableWord = QStringLiteral("openSyllableWord");
    static inline const QString closedSyllableWord = QStringLiteral("closedSyllableWord");
    static inline const QString shortWord = QStringLiteral("shortWord");
    static inline const QString lexicalForm = QStringLiteral("lexicalForm");
    static QString normalize(const json& value);
};

struct AbagadaPromptMode {
    static inline const QString originalToSound = QStringLiteral("originalToSound");
    static inline const QString audioToOriginal = QStringLiteral("audioToOriginal");
    static inline const QString originalWithoutTransliteration = QStringLiteral("originalWithoutTransliteration");
    static QString normalize(const json& value);
    static QString normalize(const QString& value);
};

namespace abagada_json {
// A present number truncated toward zero; any other type fails with AbagadaTypeError naming `what`.
int64_t truncatedNumber(const json& value, const QString& what);
// Object and array checks with the pack format's messages.
const json& expectObject(const json& value, const QString& context);
const json& expectArray(const json& value, const QString& context);
} // namespace abagada_json

struct AbagadaCard {
    int64_t id = 0;
    QString displayText;
    QString transliteration;
    QString language;
    QString kind;
    QString defaultPromptMode;
    QStringList tags;
    std::vector<int64_t> prerequisiteCardIds;
    QString audio;
    std::optional<int64_t> explicitBand;
    std::optional<QString> sourceKey;
    // What the card sounds like, where two cards may sound the same: the pack's "sound_id" when it
    // gives one, else the digest of the audio file as loaded (cards of one sound share it). Not
    // written back by toJson.
    std::optional<QString> soundIdentity;

    // The explicit band, else the id's hundreds.
    int64_t band() const { return explicitBand ? *explicitBand : (id / 100) * 100; }

    static AbagadaCard fromJson(const json& map);
    // Key order is compared against pinned texts by the scoring helpers: keep it.
    json toJson() const;
};

struct AbagadaDeck {
    std::vector<AbagadaCard> cards;

    // Every item must be an object; an id met twice fails; the cards come back sorted by id.
    static AbagadaDeck fromJsonCards(const json& list);
    QStringList languages() const;
};

} // namespace zyv
