/*
 * Gathers what a review card shows about a round's word and keeps the result per review key.
 * ZidizReviewLoads::request enters a key as loading, starts its loader, and on completion stores
 * the outcome and emits settled; find reads the entry at any time. loadZidizReviewData is a load
 * of that result type: it queries the repository for the lexicon, the Strong's summary and the
 * verse, then merges them with the round's own text as last resort. The text helpers clean up what
 * those queries return.
 */
#include "games/zidiz/zidiz_review.h"
#include "platform/records/text_presence.h"

#include "data/bible_repository.h"
#include "platform/async/spawn.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// Runs of white space become one blank before the trim, so line breaks and tabs in the source
// can't reach the card.
QString collapsed(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

} // namespace

QString zidizWordKey(const ZidizRound& round)
{
    const QString strong = round.strongKey.trimmed();
    return strong.isEmpty() ? round.id : strong;
}

// The id is part of the key because the example verse depends on the round, not on the word alone.
// Id "w1" with key "H0430" gives "w1:H0430"; with a blank key it gives "w1".
QString zidizReviewKey(const ZidizRound& round)
{
    const QString strong = round.strongKey.trimmed();
    return strong.isEmpty() ? round.id : round.id + QLatin1Char(':') + strong;
}

std::optional<QString> zidizPlainLexiconText(const std::optional<QString>& html)
{
    if (!hasText(html))
        return std::nullopt;
    static const QRegularExpression ref(QStringLiteral("<ref='([^']*)'>(.*?)</ref>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = *html;
    // Must run before the general tag rule, which would put blanks around the referenced word.
    // Here the word takes the place of the whole element with nothing added.
    text.replace(ref, QStringLiteral("\\2"));
    // A blank rather than nothing, so that words separated by a tag alone, as in "flee<br>escape",
    // don't run together.
    text.replace(tag, QStringLiteral(" "));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // Collapsing comes before the punctuation rules because they match a single blank.
    // "(<i>qal</i>)" becomes "( qal )", then "( qal)", then "(qal)".
    text = collapsed(text);
    // A tag between a word and its punctuation left a space there ("vb . flee , escape").
    static const QRegularExpression spaceBeforeMark(QStringLiteral(" ([.,;:!?)\\]])"));
    static const QRegularExpression spaceAfterOpening(QStringLiteral("([(\\[]) "));
    text.replace(spaceBeforeMark, QStringLiteral("\\1"));
    text.replace(spaceAfterOpening, QStringLiteral("\\1"));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString zidizEnglishVerseText(const std::vector<VerseWord>& words)
{
    QStringList kept;
    for (const VerseWord& word : words) {
        const QString fragment = word.webFragment.value_or(QString()).trimmed();
        // Compared with the last fragment kept, so a blank between two repeats doesn't save the
        // second, while a repeat further on stays: "in the", "", "in the", "beginning", "in the"
        // gives "in the beginning in the".
        if (fragment.isEmpty() || (!kept.isEmpty() && kept.last() == fragment))
            continue;
        kept << fragment;
    }
    return collapsed(kept.join(QLatin1Char(' ')));
}

// Repeated words stay here, unlike in the English text.
QString zidizOriginalVerseText(const std::vector<VerseWord>& words)
{
    QStringList texts;
    for (const VerseWord& word : words) {
        const QString text = word.originalWord.trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QLatin1Char(' '));
}

int zidizReviewDetailsHeight(int screenHeight)
{
    // The share jumps at 900: a height of 899 gives 153 and 900 gives 396. The clamp lifts a 500
    // screen from 85 to 96 and cuts a 1200 screen from 528 to 520.
    const double share = screenHeight >= 900 ? 0.44 : 0.17;
    return std::clamp(int(std::lround(screenHeight * share)), 96, 520);
}

QCoro::Task<std::optional<ZidizReviewData>> loadZidizReviewData(std::shared_ptr<BibleRepository> repository,
                                                                ZidizRound round)
{
    if (!repository)
        co_return std::nullopt;
    // Falls back to the round's id when it has no Strong's key, so the lookups may be made with an
    // id.
    const QString key = zidizWordKey(round).trimmed();
    std::optional<LexiconEntry> entry;
    std::optional<StrongsSummary> summary;
    if (!key.isEmpty()) {
        if (auto lookup = co_await repository->lexiconByDstr(key))
            entry = lookup->entry;
        if (auto details = co_await repository->strongsDetails(key))
            summary = details->summary;
    }
    std::optional<ZidizExampleVerse> example;
    if (round.sourceWord) {
        // Refers into the coroutine's own copy of the round, so it stays valid across the await
        // below.
        const VerseWord& word = *round.sourceWord;
        const std::vector<VerseWord> words = co_await repository->verseWords(word.bookId, word.chapter, word.verse);
        ZidizExampleVerse verse;
        verse.reference = round.reference.value_or(
            QStringLiteral("%1 %2:%3").arg(word.bookId).arg(word.chapter).arg(word.verse));
        verse.originalText = zidizOriginalVerseText(words);
        verse.englishText = zidizEnglishVerseText(words);
        verse.language = round.language;
        // Set even when the verse has no words; its texts are then empty and the reference alone
        // remains. A round with a source word therefore never ends in none below.
        example = verse;
    }
    if (!entry && !summary && !example)
        co_return std::nullopt;
    // Each fallback takes over only where the value before it is absent, not where it is empty.
    auto first = [](std::initializer_list<std::optional<QString>> values) -> std::optional<QString> {
        for (const auto& value : values)
            if (value)
                return value;
        return std::nullopt;
    };
    ZidizReviewData data;
    data.key = key;
    data.lemma = first({entry ? entry->lemma : std::nullopt, summary ? summary->lemma : std::nullopt})
                     .value_or(round.prompt);
    data.transliteration = first({entry ? entry->transliteration : std::nullopt,
                                  summary ? summary->transliteration : std::nullopt});
    data.gloss = first({entry ? entry->gloss : std::nullopt, summary ? summary->gloss : std::nullopt})
                     .value_or(round.answer);
    // Comes from the lexicon entry alone; the summary offers no fallback for it.
    data.definition = zidizPlainLexiconText(entry ? entry->entryHtml : std::nullopt);
    data.example = example;
    co_return data;
}

ZidizReviewLoads::ZidizReviewLoads(Loader loader, QObject* parent) : QObject(parent), m_loader(std::move(loader)) {}

const ZidizReviewLoads::Entry* ZidizReviewLoads::find(const QString& reviewKey) const
{
    auto it = m_entries.constFind(reviewKey);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

const ZidizReviewLoads::Entry& ZidizReviewLoads::request(const ZidizRound& round)
{
    const QString key = zidizReviewKey(round);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        return *it;
    // Entered before the load starts, so a second request for the key while it runs finds this
    // entry and starts nothing.
    it = m_entries.insert(key, Entry{});
    ++m_started;
    // Everything the coroutine needs is passed as a parameter, which its frame keeps. Captures
    // would live in the temporary lambda and be gone after the first suspension.
    spawn([](QPointer<ZidizReviewLoads> self, QCoro::Task<std::optional<ZidizReviewData>> load,
             QString key) -> QCoro::Task<> {
        Entry done;
        try {
            done.data = co_await std::move(load);
            // Ready doesn't promise data: a load that found nothing ends here too, with data
            // empty.
            done.state = State::ready;
        } catch (...) {
            // A failed load stays failed: the card shows its no-details text.
            done.state = State::failed;
        }
        // The screen may have been closed during the load; the result is then dropped.
        if (!self)
            co_return;
        // Stored before the signal, since a listener answers it by calling find for the same key.
        self->m_entries[key] = std::move(done);
        emit self->settled(key);
    }(this, m_loader(round), key), "zidiz review load");
    return *it;
}

} // namespace zyv

#include "moc_zidiz_review.cpp"
