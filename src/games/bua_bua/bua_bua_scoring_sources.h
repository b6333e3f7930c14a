#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zyv {

// The four digests BUA-BUA's scoring readers compare the installed files with: the baseline, the
// content catalog, the source rules and the corpus database the source review was made from.
struct BuaBuaScoringPins {
    QString baseline;
    QString catalog;
    QString sourceRules;
    QString corpus;

    // The digests compiled from assets/scoring.
    static BuaBuaScoringPins compiled();
};

// "H" -> "hebrew", "A" -> "aramaic", "G" -> "greek"; empty for anything else, and back.
QString buaBuaLanguageName(const QString& code);
QString buaBuaLanguageCode(const QString& name);

// Which vocabulary unit of the baseline belongs to which language, in the baseline's key order.
// A unit listed under two languages is left out: its language is unknown, so it is never scored.
class BuaBuaLexicalInventory {
public:
    static inline const QString kUnpinned = QStringLiteral("Unpinned BUA-BUA inventory");
    static inline const QString kUnsupported = QStringLiteral("Unsupported BUA-BUA inventory");
    static inline const QString kAmbiguous = QStringLiteral("Ambiguous BUA-BUA inventory");

    // Throws ScoringFormatError with one of the texts above.
    static BuaBuaLexicalInventory fromBaseline(const QByteArray& text, const BuaBuaScoringPins& pins = BuaBuaScoringPins::compiled());
    // An inventory of the given units (language names), for callers that built it elsewhere.
    static BuaBuaLexicalInventory fromUnits(const std::vector<std::pair<QString, QString>>& units);

    // The language name of the unit, or empty when it is not in the inventory.
    QString languageOf(const QString& unitId) const { return m_body->languages.value(unitId); }
    bool places(const QString& unitId, const QString& languageName) const
    {
        return !languageName.isEmpty() && m_body->languages.value(unitId) == languageName;
    }
    const QStringList& unitIds() const { return m_body->order; }
    qsizetype size() const { return m_body->order.size(); }
    // A unit id read from a document (UTF-8) as the inventory's own string when the inventory
    // holds it, so that the tables built from the assets share one string per unit.
    QString unitId(std::string_view utf8) const;

private:
    struct Body {
        QHash<QString, QString> languages;
        QStringList order;
    };
    BuaBuaLexicalInventory() = default;
    std::shared_ptr<const Body> m_body;
};

// The reviewed source of one unit; the field names are the keys of its diagnostic.
struct BuaBuaSourceBinding {
    QString language;   // H, A or G
    int64_t lexiconId = 0;
    int64_t sourceIndex = 0;
    int64_t classifierId = 0;
    QString sourceSystem;
    QString sourceRecordSha256;
    QString definitionSha256;
    std::optional<QString> promptGroup;
    std::optional<QString> sharedGlossGroup;
    QStringList exclusions;

    json diagnostic() const;
};

struct BuaBuaFinalAlternativeWitness {
    QStringList alternatives;   // ascending
    QString conflictingGloss;
    QString missingCue;
    QString witnessSha256;

    static constexpr const char* kDecision = "exclude_complete_response_when_conflicting_gloss_is_rendered";
    json diagnostic() const;
};

struct BuaBuaFinalAlternativeReview {
    QStringList alternatives;   // ascending
    std::vector<BuaBuaFinalAlternativeWitness> witnesses;

    json diagnostic() const;
};

// The reviewed source binding of every unit of the inventory and the reviewed final alternatives
// of some; immutable and cheap to copy.
class BuaBuaScoringSources {
public:
    static inline const QString kUnpinned = QStringLiteral("Unpinned BUA-BUA source review");
    static inline const QString kUnsupported = QStringLiteral("Unsupported BUA-BUA source provenance");
    static inline const QString kOutsideInventory = QStringLiteral("Source outside exact classified inventory");
    static inline const QString kIncomplete = QStringLiteral("Incomplete BUA-BUA source coverage");
    static inline const QString kInvalidWitness = QStringLiteral("Invalid independent alternative witness");
    static inline const QString kInvalidReview = QStringLiteral("Invalid final alternative review");

    static BuaBuaScoringSources fromJson(const QByteArray& text, const BuaBuaLexicalInventory& inventory,
                                         const BuaBuaScoringPins& pins = BuaBuaScoringPins::compiled());

    const BuaBuaSourceBinding* binding(const QString& unitId) const;
    const BuaBuaFinalAlternativeReview* review(const QString& unitId) const;
    qsizetype bindingCount() const { return m_body->bindingOrder.size(); }
    qsizetype reviewCount() const { return m_body->reviewOrder.size(); }
    const QStringList& boundUnitIds() const { return m_body->bindingOrder; }
    const QString& reviewDigest() const { return m_body->reviewDigest; }
    const QString& answerReviewDigest() const { return m_body->answerReviewDigest; }

private:
    friend class BuaBuaSourceRulesReader;
    struct Body {
        QHash<QString, BuaBuaSourceBinding> bindings;
        QStringList bindingOrder;
        QHash<QString, BuaBuaFinalAlternativeReview> reviews;
        QStringList reviewOrder;
        QString reviewDigest;
        QString answerReviewDigest;
    };
    BuaBuaScoringSources() = default;
    std::shared_ptr<const Body> m_body;
};

} // namespace zyv
