/*
 * Turns lexicon entries and search results into plain text for copying. Each row function makes
 * one line, and its plural runs it over a list through allLines. The details text stacks an
 * entry's fields, its definition and its forms, with blank lines between the sections. The
 * coroutine overload looks the details up and hands them to the plain one, so both give the same
 * layout.
 */
#include "shared/widgets/lexicon_copy_texts.h"
#include "platform/records/text_presence.h"

#include "data/bible_repository.h"
#include "widgets/word_presentation_text.h"
#include "utils/lexicon_html.h"

namespace zyv {

namespace {

// Parts are trimmed and blank ones leave no separator behind: "H1", " " and "father " give "H1 |
// father".
QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const auto& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(QStringLiteral(" | "));
}

// An absent value becomes an empty string, which joined then drops like a blank one.
QString trimmedOr(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// Takes the row function as a parameter. The blank test looks at trimmed text, but the line is
// kept as it was made.
template <typename Rows, typename Line>
QString allLines(const Rows& rows, Line line)
{
    QStringList lines;
    for (const auto& row : rows) {
        const QString text = line(row);
        if (!text.trimmed().isEmpty())
            lines << text;
    }
    return lines.join(u'\n');
}

} // namespace

QString lexiconRowCopyText(const LexiconEntry& entry)
{
    return joined({entry.dstr, trimmedOr(entry.lemma), trimmedOr(entry.gloss)});
}

QString bibleRowCopyText(const BibleSearchResult& result)
{
    const VerseWord& w = result.word;
    return joined({result.referenceText(), trimmedOr(w.strongsKey), w.originalWord, trimmedOr(w.gloss),
                   trimmedOr(w.morphology)});
}

QString verseRowCopyText(const VerseSearchResult& result)
{
    // The original text stands in when the web text is blank. If both are blank, the reference is
    // returned alone, without a trailing space.
    const QString text = (result.webText.trimmed().isEmpty() ? result.originalText : result.webText).trimmed();
    return text.isEmpty() ? result.referenceText() : result.referenceText() + u' ' + text;
}

QString lexiconRowsCopyText(const std::vector<LexiconEntry>& rows) { return allLines(rows, lexiconRowCopyText); }
QString bibleRowsCopyText(const std::vector<BibleSearchResult>& rows) { return allLines(rows, bibleRowCopyText); }
QString verseRowsCopyText(const std::vector<VerseSearchResult>& rows) { return allLines(rows, verseRowCopyText); }

QString formReferencesText(const StrongsForm& form)
{
    QStringList refs;
    for (size_t i = 0; i < form.refs.size() && i < 10; ++i) {
        const auto& ref = form.refs[i];
        refs << (ref.occurrenceCountInVerse >= 2 ? QStringLiteral("%1 (%2)").arg(ref.refText).arg(ref.occurrenceCountInVerse)
                                                 : ref.refText);
    }
    QString text = refs.join(QStringLiteral(", "));
    // Exactly 10 references end without the dots; 11 give the first 10 and then the dots.
    if (form.refs.size() > 10)
        text += QStringLiteral(", ...");
    return text;
}

QString lexiconDetailsText(const LexiconEntry& entry, const std::optional<StrongsDetails>& details)
{
    QStringList lines;
    // The order here is the order of the lines. The pointers refer into entry, so the table must
    // not outlive this call.
    const std::pair<const char*, const std::optional<QString>*> fields[] = {
        {"Original", &entry.lemma},         {"Base", &entry.eStrong},         {"Root", &entry.root},
        {"Transliteration", &entry.transliteration}, {"Morphology", &entry.morphology}, {"Gloss", &entry.gloss},
    };
    for (const auto& [label, value] : fields)
        if (hasText(*value))
            lines << QString::fromLatin1(label) + QStringLiteral(": ") + (*value)->trimmed();
    const QString definition = plainLexiconText(entry.entryHtml);
    if (!definition.isEmpty()) {
        // The separator is added only after earlier lines, so the text does not open with a blank
        // line.
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("Definition:") << definition;
    }
    // Without details the whole section is left out; with details but no forms, the heading and
    // total still appear.
    if (details) {
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("Forms and Frequency")
              << QStringLiteral("Total Frequency: %1").arg(details->summary.totalFrequency);
        for (const auto& form : pooledStrongsForms(details->forms)) {
            // Only corpus 2 goes through the Greek display step; other forms are copied as stored.
            QStringList block{entry.corpusId == 2 ? displayGreekForm(form.formText) : form.formText};
            if (hasText(form.transliteration))
                block << QStringLiteral("Transliteration: ") + form.transliteration->trimmed();
            if (hasText(form.morphology))
                block << QStringLiteral("Morphology: ") + form.morphology->trimmed();
            block << QStringLiteral("Frequency: %1").arg(form.frequency);
            if (!form.refs.empty())
                block << QStringLiteral("References: ") + formReferencesText(form);
            // The empty string puts a blank line before each form, and the form's own lines stay
            // together as one block.
            lines << QString() << block.join(u'\n');
        }
    }
    return lines.join(u'\n');
}

// Both parameters are taken by value so that the coroutine keeps them alive across the await, even
// if the caller has dropped its own.
QCoro::Task<QString> lexiconDetailsText(std::shared_ptr<BibleRepository> repository, LexiconEntry entry)
{
    const auto details = co_await repository->strongsDetails(entry.dstr);
    co_return lexiconDetailsText(entry, details);
}

} // namespace zyv
