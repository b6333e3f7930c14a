#pragma once

// The fixture corpus read through a wrapper that rewrites or empties chosen verses on the way out
// and counts their reads: for the games whose choice of verse depends on what a verse holds.
#include "data/bible_repository.h"
#include "platform/async/db_worker.h"
#include "platform/sqlite/database.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zyv::test {

// The fixture corpus, with verses rewritten (or emptied) on the way out and their reads counted.
class ScriptedBible final : public BibleRepository {
public:
    using Edit = std::function<void(std::vector<VerseWord>&)>;

    explicit ScriptedBible(const QString& path)
        : BibleRepository(PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> {
              co_return w;
          }(std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly})))))
    {
    }

    QCoro::Task<std::vector<VerseWord>> verseWords(int bookId, int chapter, int verse) override
    {
        const QString id = QStringLiteral("%1:%2:%3").arg(bookId).arg(chapter).arg(verse);
        ++reads[id];
        std::vector<VerseWord> words = co_await BibleRepository::verseWords(bookId, chapter, verse);
        if (emptyAll)
            words.clear();
        if (const auto edit = edits.find(id); edit != edits.end())
            edit->second(words);
        co_return words;
    }

    std::map<QString, Edit> edits;
    std::map<QString, int> reads;
    bool emptyAll = false;
};

} // namespace zyv::test
