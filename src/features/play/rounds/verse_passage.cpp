/*
 * Loads the books, chapters, verses and words that lie within a study scope, and steps from verse
 * to verse inside it. The scope is first cut down to its languages and its book and chapter
 * bounds, since a passage is read whole. Books and chapter lists are cached for the loader's
 * lifetime, and the words of a few chapters at a time. next() and suggest() walk books, then
 * chapters, then verses through these cached methods, so they rely on each list being in ascending
 * order.
 */
#include "features/play/rounds/verse_passage.h"

#include "core/progression/scoring_v2/score_field_key.h"
#include "data/bible_repository.h"

#include <algorithm>

namespace zyv {

namespace {

constexpr int kChapterCacheSize = 4;

bool hasText(const QString& text)
{
    return !text.trimmed().isEmpty();
}

QString chapterKey(int bookId, int chapter)
{
    // The colon keeps pairs apart: book 1 chapter 11 and book 11 chapter 1 would both read "111"
    // without it.
    return QString::number(bookId) + u':' + QString::number(chapter);
}

// A positive decimal int, digits only: no sign, no blanks, no overflow wrapped into range.
std::optional<int> positivePart(QStringView part)
{
    // toInt() alone would also accept a sign, as in "+3", so the characters are checked first; it
    // is still needed to reject digits too large for an int.
    if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

} // namespace

QString PassageReference::id() const
{
    return QString::number(bookId) + u':' + QString::number(chapter) + u':' + QString::number(verse);
}

// Checks the form only, not whether such a verse exists. "1:2" fails on the count of parts and
// "1:2:" on its empty last part, while "01:2:3" is accepted and its id() reads "1:2:3".
std::optional<PassageReference> PassageReference::parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const auto parts = QStringView(*text).split(u':');
    if (parts.size() != 3)
        return std::nullopt;
    const auto book = positivePart(parts[0]);
    const auto chapter = positivePart(parts[1]);
    const auto verse = positivePart(parts[2]);
    if (!book || !chapter || !verse)
        return std::nullopt;
    return PassageReference{*book, *chapter, *verse};
}

PassageReference PassageReference::forWord(const VerseWord& word)
{
    return {word.bookId, word.chapter, word.verse};
}

// The morphology code's first letter wins; corpus and book decide only when it is none of the
// three. A word without a code in book 1 is then Greek in corpus 2 and Hebrew in another corpus,
// and from book 40 on it is Greek in any corpus. This fallback never gives Aramaic.
BiblicalLanguage verseWordLanguage(const VerseWord& word)
{
    const QString code = word.morphology.value_or(QString()).trimmed();
    if (code.startsWith(u'A'))
        return BiblicalLanguage::aramaic;
    if (code.startsWith(u'G'))
        return BiblicalLanguage::greek;
    if (code.startsWith(u'H'))
        return BiblicalLanguage::hebrew;
    return word.corpusId != 2 && word.bookId < 40 ? BiblicalLanguage::hebrew : BiblicalLanguage::greek;
}

StudyScopeFilter versePassageFilter(const StudyScopeFilter& filter)
{
    // Starts from a default filter and copies only languages and bounds, so a narrowing field
    // added to the filter later does not reach passages unless it is copied here.
    StudyScopeFilter passage;
    passage.languageCode = filter.languageCode;
    passage.languageCodes = filter.languageCodes;
    passage.excludeProperNouns = false;
    passage.useContextForms = true;
    passage.startBook = filter.startBook;
    passage.startChapter = filter.startChapter;
    passage.endBook = filter.endBook;
    passage.endChapter = filter.endChapter;
    passage.corpusRanges = filter.corpusRanges;
    return passage;
}

StudyScope versePassageScope(const StudyScope& scope)
{
    StudyScope passage;
    passage.languageCodes = scope.effectiveLanguageCodes();
    // The single code is filled in only when exactly one language is in effect; otherwise the list
    // alone carries them.
    if (passage.languageCodes.size() == 1)
        passage.languageCode = passage.languageCodes.front();
    const auto corpora = scope.effectiveCorpora();
    // One effective corpus is named directly; none or several become `all`, with the scope's own
    // list copied beside it.
    passage.corpus = corpora.size() == 1 ? corpora.front() : StudyCorpus::all;
    passage.corpora = scope.corpora;
    passage.customStartBook = scope.customStartBook;
    passage.customStartChapter = scope.customStartChapter;
    passage.customEndBook = scope.customEndBook;
    passage.customEndChapter = scope.customEndChapter;
    passage.difficulty = scope.difficulty;
    passage.playMode = scope.playMode;
    passage.sessionGame = scope.sessionGame;
    passage.excludeProperNouns = false;
    passage.formSource = StudyFormSource::context;
    passage.source = StudyScopeSource::focus;
    return passage;
}

// The scope is reduced before it becomes a filter, and the constructor below reduces that filter
// once more, so both ways in end with the same kind of filter.
VersePassageLoader::VersePassageLoader(std::shared_ptr<BibleRepository> repository, const StudyScope& scope)
    : VersePassageLoader(std::move(repository), versePassageScope(scope).toFilter())
{
}

VersePassageLoader::VersePassageLoader(std::shared_ptr<BibleRepository> repository,
                                       const StudyScopeFilter& scopeFilter)
    : m_repository(std::move(repository))
    , m_filter(versePassageFilter(scopeFilter))
    , m_languages(m_filter.effectiveLanguageCodes())
{
}

// A book must lie in at least one corpus range, if there are any, and also within the overall
// bounds. With a range of 1 to 39 and a start book of 5, book 3 passes the range but fails the
// start, and book 40 fails the range. A missing bound leaves that side open.
bool VersePassageLoader::containsBook(int bookId) const
{
    if (!m_filter.corpusRanges.empty()) {
        const bool inRange = std::any_of(m_filter.corpusRanges.begin(), m_filter.corpusRanges.end(),
                                         [bookId](const CorpusRange& range) {
                                             return (!range.startBook || bookId >= *range.startBook)
                                                 && (!range.endBook || bookId <= *range.endBook);
                                         });
        if (!inRange)
            return false;
    }
    if (m_filter.startBook && bookId < *m_filter.startBook)
        return false;
    return !(m_filter.endBook && bookId > *m_filter.endBook);
}

// Chapter bounds apply only in the first and last book. For a scope from 1:12 to 3:5, chapter 1:11
// is out, any chapter of book 2 is in, and 3:6 is out. The verse number is not looked at, and the
// chapter limits come from the overall bounds, not from the corpus ranges.
bool VersePassageLoader::contains(const PassageReference& reference) const
{
    if (!containsBook(reference.bookId))
        return false;
    if (m_filter.startBook && reference.bookId == *m_filter.startBook && m_filter.startChapter
        && reference.chapter < *m_filter.startChapter)
        return false;
    return !(m_filter.endBook && reference.bookId == *m_filter.endBook && m_filter.endChapter
             && reference.chapter > *m_filter.endChapter);
}

bool VersePassageLoader::matchesLanguage(const VerseWord& word) const
{
    // An empty language list means no restriction, not that nothing matches.
    return m_languages.isEmpty() || m_languages.contains(scoringLanguageLetter(verseWordLanguage(word)));
}

QCoro::Task<std::vector<Book>> VersePassageLoader::books()
{
    // A copy: co_return moves from what it is given, and the cache must stay.
    if (m_books)
        co_return std::vector<Book>(*m_books);
    auto all = co_await m_repository->books();
    std::vector<Book> kept;
    for (auto& book : all) {
        // A book is judged by its corpus alone: corpus 2 counts as Greek, any other as Hebrew or
        // Aramaic. A Hebrew book therefore stays in an Aramaic-only scope, and verses() later
        // sorts out which of its verses have Aramaic words.
        const bool language = m_languages.isEmpty()
            || (book.corpusId == 2 ? m_languages.contains(QStringLiteral("G"))
                                   : m_languages.contains(QStringLiteral("H")) || m_languages.contains(QStringLiteral("A")));
        if (language && containsBook(book.bookId))
            kept.push_back(std::move(book));
    }
    // next() and suggest() take this order as reading order.
    std::stable_sort(kept.begin(), kept.end(), [](const Book& a, const Book& b) { return a.bookId < b.bookId; });
    // The cache is filled by copy before the return below moves `kept` away.
    m_books = kept;
    co_return kept;
}

QCoro::Task<std::vector<int>> VersePassageLoader::chapters(int bookId)
{
    if (auto cached = m_chapters.constFind(bookId); cached != m_chapters.cend())
        co_return std::vector<int>(*cached);
    auto all = co_await m_repository->chapters(bookId);
    std::vector<int> kept;
    for (int chapter : all)
        if (contains({bookId, chapter, 1}))
            kept.push_back(chapter);
    // unique() removes only neighbouring duplicates, so the sort has to come first.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    m_chapters.insert(bookId, kept);
    co_return kept;
}

// Keeps the words of up to kChapterCacheSize chapters, dropping the one loaded earliest. A cache
// hit does not renew a chapter's place: after loading A, B, C and D, reading A again and then
// loading E still drops A.
QCoro::Task<std::vector<ChapterVerseWords>> VersePassageLoader::chapter(int bookId, int chapter)
{
    const QString key = chapterKey(bookId, chapter);
    if (auto cached = m_chapterWords.constFind(key); cached != m_chapterWords.cend())
        co_return std::vector<ChapterVerseWords>(*cached);
    auto groups = co_await m_repository->chapterVerseWords(bookId, chapter);
    // An overlapping call may have cached the same chapter meanwhile: replace it in its place.
    if (!m_chapterWords.contains(key)) {
        // m_chapterOrder holds each cached key once, so the two containers stay the same size;
        // pushing a key twice would later evict a chapter that was just refreshed.
        if (int(m_chapterOrder.size()) >= kChapterCacheSize) {
            m_chapterWords.remove(m_chapterOrder.front());
            m_chapterOrder.pop_front();
        }
        m_chapterOrder.push_back(key);
    }
    m_chapterWords.insert(key, groups);
    co_return groups;
}

QCoro::Task<std::vector<int>> VersePassageLoader::verses(int bookId, int chapter)
{
    // `this->` is required because the parameter `chapter` hides the method of the same name.
    const auto groups = co_await this->chapter(bookId, chapter);
    std::vector<int> out;
    for (const auto& group : groups) {
        // One and the same word must match the language and have text; a matching blank word
        // beside a written word of another language does not count.
        const bool any = std::any_of(group.words.begin(), group.words.end(), [this](const VerseWord& word) {
            return matchesLanguage(word) && hasText(word.originalWord);
        });
        if (any)
            out.push_back(group.verse);
    }
    std::sort(out.begin(), out.end());
    co_return out;
}

// Unlike verses(), ignores the scope's languages; next() uses it for steps that do not ask for a
// matching language.
QCoro::Task<std::vector<int>> VersePassageLoader::versesWithText(int bookId, int chapter)
{
    const auto groups = co_await this->chapter(bookId, chapter);
    std::vector<int> out;
    for (const auto& group : groups)
        if (std::any_of(group.words.begin(), group.words.end(),
                        [](const VerseWord& word) { return hasText(word.originalWord); }))
            out.push_back(group.verse);
    std::sort(out.begin(), out.end());
    co_return out;
}

// Returns the verse's words in word order, without caching and without checking them against the
// scope. The reference is taken by value, so it stays valid while the coroutine is suspended.
QCoro::Task<std::vector<VerseWord>> VersePassageLoader::words(PassageReference reference)
{
    auto words = co_await m_repository->verseWords(reference.bookId, reference.chapter, reference.verse);
    std::stable_sort(words.begin(), words.end(),
                     [](const VerseWord& a, const VerseWord& b) { return a.wordNum < b.wordNum; });
    co_return words;
}

// Finds the nearest verse strictly after the reference, or before it when stepping backwards. The
// reference need not be in scope itself. Chapters are loaded one by one as the walk reaches them,
// so a near neighbour costs few queries. Empty when the scope, or the book with `sameBook`, has no
// further verse.
QCoro::Task<std::optional<PassageReference>> VersePassageLoader::next(PassageReference reference,
                                                                      VersePassageStep step)
{
    auto bookList = co_await books();
    // books() hands out a copy, so reversing it leaves the cached order intact.
    if (step.backwards)
        std::reverse(bookList.begin(), bookList.end());
    for (const Book& book : bookList) {
        if (step.sameBook && book.bookId != reference.bookId)
            continue;
        if (step.backwards ? book.bookId > reference.bookId : book.bookId < reference.bookId)
            continue;
        auto chapterList = co_await chapters(book.bookId);
        if (step.backwards)
            std::reverse(chapterList.begin(), chapterList.end());
        for (int chapter : chapterList) {
            // The chapter limit holds only in the reference's own book. Going forward from
            // 1:50:26, chapters 1 to 49 of book 1 are skipped, but book 2 is entered at its first
            // chapter.
            if (book.bookId == reference.bookId
                && (step.backwards ? chapter > reference.chapter : chapter < reference.chapter))
                continue;
            std::vector<int> verseList;
            if (step.matchingLanguage)
                verseList = co_await verses(book.bookId, chapter);
            else
                verseList = co_await versesWithText(book.bookId, chapter);
                    if (step.backwards)
                std::reverse(verseList.begin(), verseList.end());
            for (int verse : verseList) {
                const PassageReference candidate{book.bookId, chapter, verse};
                // Strict comparison leaves out the reference itself, so repeated steps always move
                // on.
                if (step.backwards ? candidate < reference : candidate > reference)
                    co_return candidate;
            }
        }
    }
    co_return std::nullopt;
}

// Tries a single query first and walks the scope only if that gives no usable verse.
QCoro::Task<std::optional<PassageReference>> VersePassageLoader::suggest()
{
    // The passage filter already holds only the languages and bounds; the query names the
    // effective language list.
    StudyScopeFilter query = m_filter;
    query.languageCode.reset();
    query.languageCodes = m_languages;
    const auto first = co_await m_repository->scopedVerseWords(query, 1, false);
    if (!first.empty()) {
        const VerseWord& word = first.front();
        const PassageReference reference = PassageReference::forWord(word);
        // The word found is held to the loader's own bounds and language rule, so both ways of
        // suggesting a verse obey the same limits.
        if (contains(reference)
            && (m_languages.isEmpty() || m_languages.contains(scoringLanguageLetter(verseWordLanguage(word)))))
            co_return reference;
    }
    // The walk stops at the first chapter that has a verse with a matching word, and takes the
    // lowest such verse. With nothing in scope the result is empty.
    for (const Book& book : co_await books()) {
        for (int chapter : co_await chapters(book.bookId)) {
            const auto verseList = co_await verses(book.bookId, chapter);
            if (!verseList.empty())
                co_return PassageReference{book.bookId, chapter, verseList.front()};
        }
    }
    co_return std::nullopt;
}

} // namespace zyv
