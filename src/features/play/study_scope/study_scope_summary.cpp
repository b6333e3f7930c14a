/*
 * Turns a study scope into the short text that describes it. A deck scope gets one of two fixed
 * phrases and nothing else. For other scopes, small helpers word the languages, parts of speech
 * and frequency, and these are joined with the remaining labels in a fixed order, leaving out
 * blank ones.
 */
#include "features/play/study_scope/study_scope_summary.h"

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

QString languageLabel(const QString& code)
{
    if (code == u"H"_s)
        return u"Hebrew"_s;
    if (code == u"A"_s)
        return u"Aramaic"_s;
    if (code == u"G"_s)
        return u"Greek"_s;
    return code;
}

// Matching is exact, case included, which is why "Prep" and "PREP" are both tested. "A" means
// adjectives here but Aramaic in languageLabel, so the two tables can't be merged. An unlisted
// code is returned as it stands.
QString partOfSpeechLabel(const QString& code)
{
    if (code == u"N"_s)
        return u"Nouns"_s;
    if (code == u"V"_s)
        return u"Verbs"_s;
    if (code == u"A"_s)
        return u"Adjectives"_s;
    if (code == u"ADV"_s)
        return u"Adverbs"_s;
    if (code == u"R"_s || code == u"PREP"_s || code == u"Prep"_s)
        return u"Prepositions"_s;
    if (code == u"CONJ"_s || code == u"C"_s)
        return u"Conjunctions"_s;
    return code;
}

QString labelled(const QStringList& codes, QString (*label)(const QString&))
{
    QStringList labels;
    for (const auto& code : codes)
        labels << label(code);
    return labels.join(u", "_s);
}

QString languagesPart(const StudyScope& s)
{
    const auto codes = s.effectiveLanguageCodes();
    return codes.isEmpty() ? u"All Languages"_s : labelled(codes, languageLabel);
}

QString partsOfSpeechPart(const StudyScope& s)
{
    const auto codes = s.effectivePartOfSpeechCodes();
    // Must come before the general labels, which would word this narrower case as "Nouns". With
    // two or more codes in effect it doesn't apply.
    if (codes.size() == 1 && s.partOfSpeechCode == u"N"_s &&
        (s.properTypeCode == u"p"_s || s.properTypeCode == u"*"_s))
        return u"Proper Nouns"_s;
    return codes.isEmpty() ? u"All Forms"_s : labelled(codes, partOfSpeechLabel);
}

QString frequencyPart(const StudyScope& s)
{
    // A list of ranges takes precedence over the single minimum and maximum: 1 to 5 plus 100
    // upward reads "1-5 occurrences, 100+ occurrences".
    if (s.frequencyRanges.empty())
        return frequencyLabel(s.minFrequency, s.maxFrequency);
    QStringList labels;
    for (const auto& r : s.frequencyRanges)
        labels << frequencyLabel(r.min, r.max);
    return labels.join(u", "_s);
}

} // namespace

QString frequencyLabel(const std::optional<int>& min, const std::optional<int>& max)
{
    // Presence is tested, not value, so a minimum of 0 without a maximum gives "0+ occurrences".
    if (!min && !max)
        return u"All Frequencies"_s;
    if (min && !max)
        return QString::number(*min) + u"+ occurrences"_s;
    if (min)
        return QString::number(*min) + u'-' + QString::number(*max) + u" occurrences"_s;
    return u"Up to "_s + QString::number(*max) + u" occurrences"_s;
}

QString studyScopeSummary(const StudyScope& s)
{
    // A deck id made only of spaces counts as no deck chosen.
    if (s.source == StudyScopeSource::deck)
        return s.deckId && !s.deckId->trimmed().isEmpty() ? u"Deck vocabulary"_s
                                                          : u"Deck: Choose a vocabulary deck"_s;
    const QStringList parts = {
        languagesPart(s),
        partsOfSpeechPart(s),
        s.morphologyPattern ? s.morphologyPattern->trimmed() : QString(),
        studyCorpusLabel(s.corpus),
        frequencyPart(s),
        s.excludeProperNouns ? u"No Proper Nouns"_s : QString(),
        studyFormSourceLabel(s.formSource),
        studyDifficultyLabel(s.difficulty),
        studyPlayModeLabel(s.playMode),
    };
    // Blank parts are dropped before joining, so an unset pattern leaves no doubled bullet.
    QStringList kept;
    for (const auto& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part;
    return kept.join(u" \u2022 "_s);
}

} // namespace zyv
