/*
 * Works out which part of a study scope can be practised with the Hebrew Bible audio on this
 * device, and puts that into words for the learner. Narrowing and labelling both start from the
 * same map of covered chapters per book, built from the coverage passed in, and keep no state of
 * their own. Narrowing tests each covered chapter against the scope and returns one range per
 * book; the label folds the chapters into runs, and the sentence wraps the label.
 */
#include "games/zuzedude/zuzedude_audio_coverage.h"

#include "games/zuzedude/zuzedude_passage_builder.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace zyv {

bool zuzedudeScopeHoldsChapter(const StudyScope& scope, int bookId, int chapter)
{
    const StudyScopeFilter filter = scope.toFilter();
    // Corpus ranges take precedence when the filter has any. They are compared by book alone, so
    // the chapter plays no part and the start and end pairs below are not consulted.
    if (!filter.corpusRanges.empty())
        return std::any_of(filter.corpusRanges.begin(), filter.corpusRanges.end(), [bookId](const CorpusRange& r) {
            return (!r.startBook || bookId >= *r.startBook) && (!r.endBook || bookId <= *r.endBook);
        });
    const std::pair<int, int> at{bookId, chapter};
    // Pairs compare the book first: with a start of book 1, chapter 3, the pair (1, 2) is outside
    // and (2, 1) inside. A missing start chapter counts as 0 and a missing end chapter as INT_MAX,
    // which takes in the whole boundary book.
    if (filter.startBook && at < std::pair<int, int>{*filter.startBook, filter.startChapter.value_or(0)})
        return false;
    if (filter.endBook && at > std::pair<int, int>{*filter.endBook, filter.endChapter.value_or(INT_MAX)})
        return false;
    return true;
}

namespace {

// The covered chapters of each Hebrew Bible book, in book order.
std::map<int, std::vector<int>> coveredChaptersByBook(const BibleAudioCoverage& coverage)
{
    std::map<int, std::vector<int>> out;
    for (const auto& [key, verses] : coverage.chapters)
        if (key.first < kZuzedudeFirstNewTestamentBook && !verses.empty())
            out[key.first].push_back(key.second);
    return out;
}

} // namespace

std::vector<StudyScope> zuzedudeCoveredScopes(const StudyScope& scope, const BibleAudioCoverage& coverage)
{
    std::vector<StudyScope> out;
    if (scope.source == StudyScopeSource::deck)
        return out;
    for (const auto& [book, chapters] : coveredChaptersByBook(coverage)) {
        std::vector<int> held;
        for (int chapter : chapters)
            if (zuzedudeScopeHoldsChapter(scope, book, chapter))
                held.push_back(chapter);
        if (held.empty())
            continue;
        StudyScopeChanges narrow;
        narrow.corpus = StudyCorpus::custom;
        narrow.corpora = std::vector<StudyCorpus>{};
        narrow.customStartBook = book;
        // Covered chapters 1, 2 and 5 give the range 1 to 5, so chapters 3 and 4 fall inside it
        // without audio. Words drawn from the range still have to be filtered by coverage.
        narrow.customStartChapter = held.front();
        narrow.customEndBook = book;
        narrow.customEndChapter = held.back();
        out.push_back(scope.copyWith(narrow));
    }
    return out;
}

QString zuzedudeCoverageLabel(const BibleAudioCoverage& coverage, const std::vector<Book>& books)
{
    QStringList parts;
    for (const auto& [book, chapters] : coveredChaptersByBook(coverage)) {
        const auto found = std::find_if(books.begin(), books.end(), [book](const Book& b) { return b.bookId == book; });
        const QString name = found != books.end() ? found->nameEn : QStringLiteral("Book %1").arg(book);
        // Runs of consecutive chapters: "1–3, 5".
        QStringList runs;
        for (size_t i = 0; i < chapters.size();) {
            size_t j = i;
            // For chapters 1, 2, 3, 5 the first run stops at index 2 and gives "1–3"; i then
            // becomes 3 and gives "5". The chapters have to be ascending for this.
            while (j + 1 < chapters.size() && chapters[j + 1] == chapters[j] + 1)
                ++j;
            runs << (i == j ? QString::number(chapters[i])
                            : QString::number(chapters[i]) + QChar(0x2013) + QString::number(chapters[j]));
            i = j + 1;
        }
        parts << name + QLatin1Char(' ') + runs.join(QStringLiteral(", "));
    }
    return parts.join(QStringLiteral("; "));
}

QString zuzedudeCoverageSentence(const std::optional<BibleAudioCoverage>& coverage, const std::vector<Book>& books)
{
    if (!coverage)
        return {};
    const QString label = zuzedudeCoverageLabel(*coverage, books);
    if (label.isEmpty())
        return QStringLiteral("No Hebrew Bible audio is installed on this device.");
    return QStringLiteral("Hebrew Bible audio on this device: ") + label + QLatin1Char('.');
}

} // namespace zyv
