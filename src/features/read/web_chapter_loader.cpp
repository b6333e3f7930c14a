/*
 * Assembles a chapter in English numbering from words stored under internal chapters and verses.
 * The starts of English chapters n and n + 1 are mapped to internal chapters, the groups in that
 * span are parsed into rows with English references, and the rows of chapter n are collected. A
 * start from the reader first looks up the English chapter of its verse and then takes the same
 * path. Fetched groups go into a cache keyed by book and internal chapter.
 */
#include "features/read/web_chapter_loader.h"

#include "data/bible_repository.h"
#include "models/english_fragments.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

using Groups = std::shared_ptr<const std::vector<ChapterVerseWords>>;

// The cache is taken as a shared_ptr by value, so it outlives a suspension even if the loader does
// not. The repository is a plain pointer and must outlive the task.
QCoro::Task<Groups> chapterWords(BibleRepository* repository, std::shared_ptr<WebChapterLoader::Cache> cache,
                                 int bookId, int chapter)
{
    const auto key = std::make_pair(bookId, chapter);
    if (auto found = cache->value(key))
        co_return found;
    auto groups = std::make_shared<const std::vector<ChapterVerseWords>>(
        co_await repository->chapterVerseWords(bookId, chapter));
    cache->insert(key, groups);
    co_return groups;
}

QCoro::Task<WebChapter> loadChapter(BibleRepository* repository, std::shared_ptr<WebChapterLoader::Cache> cache,
                                    Book book, int n)
{
    const std::vector<int> chapters = co_await repository->chapters(book.bookId);
    const auto start = co_await repository->internalReferenceForEnglishReference(book.bookId, n, 1);
    const auto following = co_await repository->internalReferenceForEnglishReference(book.bookId, n + 1, 1);
    const auto inCorpus = [&chapters](int c) { return std::find(chapters.begin(), chapters.end(), c) != chapters.end(); };
    if (!start || !inCorpus(start->chapter))
        throw WebChapterUnavailable();
    // The chapter where n + 1 starts is read too, since it can still hold the end of n: starts in
    // internal 3 and 4 read both. Without a usable start for n + 1, reading runs to the last
    // listed chapter. The list cannot be empty here, as the start was found in it.
    const int last = following && inCorpus(following->chapter) ? following->chapter : chapters.back();

    WebChapter result;
    result.book = book;
    result.chapter = n;
    QHash<int, size_t> slot;
    bool nextHasText = false;
    for (int corpusChapter : chapters) {
        if (corpusChapter < start->chapter || corpusChapter > last)
            continue;
        const Groups groups = co_await chapterWords(repository, cache, book.bookId, corpusChapter);
        for (const WebChapterRow& row : WebChapterLoader::parse(*groups)) {
            if (row.text.isEmpty())
                continue;
            // Text of the following chapter met along the way is what proves that there is a next
            // chapter to offer.
            if (row.chapter == n + 1)
                nextHasText = true;
            if (row.chapter != n)
                continue;
            // Several groups can carry the same English verse; their texts are joined by a space
            // at the place where the verse first appeared.
            if (auto it = slot.constFind(row.verse); it != slot.constEnd()) {
                result.verses[*it].text += QLatin1Char(' ') + row.text;
            } else {
                slot.insert(row.verse, result.verses.size());
                result.verses.push_back({row.verse, row.text});
            }
        }
    }
    if (result.verses.empty())
        throw WebChapterUnavailable();
    if (nextHasText) {
        result.next = WebChapterPlace{book, n + 1};
    } else {
        const std::vector<Book> books = co_await repository->books();
        // With no further text in this book, next is chapter 1 of the book that follows in the
        // repository's order. After the last book it stays unassigned.
        const auto here = std::find_if(books.begin(), books.end(), [&](const Book& b) { return b.bookId == book.bookId; });
        if (here != books.end() && std::next(here) != books.end())
            result.next = WebChapterPlace{*std::next(here), 1};
    }
    co_return result;
}

QCoro::Task<WebChapter> loadFromReader(BibleRepository* repository, std::shared_ptr<WebChapterLoader::Cache> cache,
                                       Book book, int corpusChapter, int corpusVerse)
{
    const Groups groups = co_await chapterWords(repository, cache, book.bookId, corpusChapter);
    // Stands when no row has the requested internal verse.
    int english = corpusChapter;
    for (const WebChapterRow& row : WebChapterLoader::parse(*groups)) {
        if (row.internalVerse == corpusVerse) {
            english = row.chapter;
            break;
        }
    }
    co_return co_await loadChapter(repository, std::move(cache), std::move(book), english);
}

} // namespace

std::optional<QString> WebChapter::text(int verse) const
{
    for (const auto& v : verses) {
        if (v.verse == verse)
            return v.text;
    }
    return std::nullopt;
}

WebChapterLoader::WebChapterLoader(BibleRepository* repository) : m_repository(repository) {}

// Not a coroutine itself: it passes copies of its members on, so the returned task does not depend
// on this loader staying alive.
QCoro::Task<WebChapter> WebChapterLoader::fromReader(Book book, int corpusChapter, int corpusVerse) const
{
    return loadFromReader(m_repository, m_cache, std::move(book), corpusChapter, corpusVerse);
}

QCoro::Task<WebChapter> WebChapterLoader::load(Book book, int englishChapter) const
{
    return loadChapter(m_repository, m_cache, std::move(book), englishChapter);
}

// Makes one row per group, in order. A chapter number carries over to later rows: after "5:1", a
// bare "2" means 5:2. Only the first row starts from its group's own chapter.
std::vector<WebChapterRow> WebChapterLoader::parse(const std::vector<ChapterVerseWords>& groups)
{
    static const QRegularExpression reference(QStringLiteral("^(?:([0-9]+):)?([0-9]+)$"));
    // The number must be followed by a space or the end, so "12 And" gives verse 12 while "3rd" is
    // left as text.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*(?:([0-9]+):)?([0-9]+)(?:\\s+|$)"));
    std::vector<WebChapterRow> rows;
    rows.reserve(groups.size());
    for (const ChapterVerseWords& group : groups) {
        WebChapterRow row;
        row.chapter = rows.empty() ? group.chapter : rows.back().chapter;
        row.internalVerse = group.verse;
        row.verse = group.verse;
        // The first word with a readable reference decides; if none has one, the group's internal
        // verse number stays.
        for (const VerseWord& word : group.words) {
            const auto match = reference.match(word.englishRef.value_or(QString()).trimmed());
            if (!match.hasMatch())
                continue;
            if (match.hasCaptured(1))
                row.chapter = match.captured(1).toInt();
            row.verse = match.captured(2).toInt();
            break;
        }
        row.text = joinedWebFragments(group.words);
        // A verse number written into the English text overrides the references.
        if (const auto lead = leadingNumber.match(row.text); lead.hasMatch()) {
            if (lead.hasCaptured(1))
                row.chapter = lead.captured(1).toInt();
            row.verse = lead.captured(2).toInt();
            // "4:7 And he" leaves "And he". A text that was only a number becomes empty;
            // loadChapter skips such a row, but its chapter still carries over.
            row.text = row.text.mid(lead.capturedLength(0)).trimmed();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace zyv
