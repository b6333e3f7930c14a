#pragma once

#include <QString>
#include <QStringList>

namespace zyv {

struct VerseWord;

// The text a scored prompt asks the learner to read, measured once when it is built.
struct RequiredStimulus {
    static inline const QString kUnresolvedAdjacentSpan = QStringLiteral("unresolved_adjacent_required_span");
    static inline const QString kUnreviewedSourceRange = QStringLiteral("unreviewed_source_range");

    QString textSha256;      // lower-case hex SHA-256 of the UTF-8 bytes
    int characterCount = 0;  // code points of the text as given, untrimmed
    int tokenCount = 0;      // pieces between runs of white space or maqaf
    QStringList wordIds;     // the source word's id when its word is the text, else empty
    QStringList reviewFlags; // kUnresolvedAdjacentSpan, then kUnreviewedSourceRange, when they apply

    // `sourceWord`: the corpus word the text was taken from, when there is one.
    static RequiredStimulus measure(const QString& text, const VerseWord* sourceWord = nullptr);

    bool operator==(const RequiredStimulus&) const = default;
};

} // namespace zyv
