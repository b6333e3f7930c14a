#pragma once

#include "core/user_data/user_data_enums.h"
#include "data/study_scope_filter.h"
#include "features/play/study_scope/study_scope.h"
#include "models/book.h"
#include "models/verse_word.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <compare>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class BibleRepository;

// A verse of the corpus: book id, chapter and verse, ordered in that order.
struct PassageReference {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;

    // "1:1:1": the form `parse` reads and verse cursors store.
    QString id() const;
    auto operator<=>(const PassageReference&) const = default;

    // Three ":"-separated decimal parts, each at least 1 and within int; anything else is none.
    static std::optional<PassageReference> parse(const std::optional<QString>& text);
    static PassageReference forWord(const VerseWord& word);
};

// The language of a corpus word: its morphology code's language letter, else Hebrew below book 40
// outside corpus 2, else Greek.
BiblicalLanguage verseWordLanguage(const VerseWord& word);

// Of a scope's corpus filter, only what places verses: its languages and its book and chapter
// bounds. Everything else is reset (no parts of speech, no frequencies, proper names kept,
// context forms, no Strong's keys).
StudyScopeFilter versePassageFilter(const StudyScopeFilter& filter);
// The same reduction of a study scope: its languages, corpora and custom bounds, its difficulty,
// play mode and session game; no parts of speech or morphology, no frequencies, proper names kept,
// context forms, focus source, no deck.
StudyScope versePassageScope(const StudyScope& scope);

struct VersePassageStep {
    bool backwards = false;
    bool matchingLanguage = true;   // count only verses with a word in the scope's languages
    bool sameBook = false;
};

// Books, chapters, verses and words of a study scope, with small caches, and steps to the next or
// previous verse. The corpus is read-only, so the caches never go stale. Its calls run on the UI
// thread; the loader must outlive every call it starts.
class VersePassageLoader {
public:
    VersePassageLoader(std::shared_ptr<BibleRepository> repository, const StudyScope& scope);
    VersePassageLoader(std::shared_ptr<BibleRepository> repository, const StudyScopeFilter& scopeFilter);

    const StudyScopeFilter& passageFilter() const { return m_filter; }

    QCoro::Task<std::vector<Book>> books();
    QCoro::Task<std::vector<int>> chapters(int bookId);
    // The chapter's verse word groups as the repository gives them; at most four chapters are kept,
    // the first cached leaving first.
    QCoro::Task<std::vector<ChapterVerseWords>> chapter(int bookId, int chapter);
    // Verses holding a word in the scope's languages with original-language text; ascending.
    QCoro::Task<std::vector<int>> verses(int bookId, int chapter);
    QCoro::Task<std::vector<VerseWord>> words(PassageReference reference);

    bool contains(const PassageReference& reference) const;
    bool matchesLanguage(const VerseWord& word) const;

    // The nearest verse strictly after (or before) the reference; the reference itself need not be
    // inside the scope.
    QCoro::Task<std::optional<PassageReference>> next(PassageReference reference, VersePassageStep step = {});
    // A first verse to start from: the corpus's first scoped word when usable, else the first
    // verse of the walk.
    QCoro::Task<std::optional<PassageReference>> suggest();

private:
    bool containsBook(int bookId) const;
    QCoro::Task<std::vector<int>> versesWithText(int bookId, int chapter);

    std::shared_ptr<BibleRepository> m_repository;
    StudyScopeFilter m_filter;
    QStringList m_languages;
    std::optional<std::vector<Book>> m_books;
    QHash<int, std::vector<int>> m_chapters;
    QHash<QString, std::vector<ChapterVerseWords>> m_chapterWords;
    std::deque<QString> m_chapterOrder;
};

} // namespace zyv
