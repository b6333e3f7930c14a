#pragma once

#include "models/book.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

class BibleRepository;

// One verse group of a corpus chapter read in English numbering.
struct WebChapterRow {
    int chapter = 0;         // English chapter
    int internalVerse = 0;   // corpus verse
    QString text;
    int verse = 0;           // English verse
};

struct WebChapterVerse {
    int verse = 0;
    QString text;
};

// Where "Next Chapter" leads.
struct WebChapterPlace {
    Book book;
    int chapter = 0;
};

// An English (World English Bible) chapter rebuilt from the English fragments of the corpus words.
struct WebChapter {
    Book book;
    int chapter = 0;
    std::vector<WebChapterVerse> verses;   // in the order the verses were first met
    std::optional<WebChapterPlace> next;

    // The text of an English verse, or none.
    std::optional<QString> text(int verse) const;
};

// "WEB chapter unavailable": no English mapping for the chapter's first verse, or no English text.
class WebChapterUnavailable : public UserFacingError {
public:
    WebChapterUnavailable() : UserFacingError(QStringLiteral("WEB chapter unavailable")) {}
};

// Rebuilds English chapters for one dialog. Corpus chapters are read once per loader; the cache
// is shared with running loads so that a load may outlive the loader.
class WebChapterLoader {
public:
    explicit WebChapterLoader(BibleRepository* repository);

    // The English chapter holding a corpus verse.
    QCoro::Task<WebChapter> fromReader(Book book, int corpusChapter, int corpusVerse) const;
    // An English chapter; throws WebChapterUnavailable.
    QCoro::Task<WebChapter> load(Book book, int englishChapter) const;

    // The rows of a corpus chapter's verse groups, in order.
    static std::vector<WebChapterRow> parse(const std::vector<ChapterVerseWords>& groups);

    using Cache = QHash<std::pair<int, int>, std::shared_ptr<const std::vector<ChapterVerseWords>>>;

private:
    BibleRepository* m_repository;
    std::shared_ptr<Cache> m_cache = std::make_shared<Cache>();
};

} // namespace zyv
