#pragma once

// Verse-pool items and books shaped as the comprehension verse pool and the corpus give them.
#include "features/play/services/study_scope_pool_result.h"
#include "models/book.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv::test {

// Genesis and Exodus with their Hebrew names, Ruth without one, Matthew in Greek.
inline std::vector<Book> verseBooks()
{
    return {
        {1, 1, QStringLiteral("Genesis"), QStringLiteral("בְּרֵאשִׁית"), QStringLiteral("Gen")},
        {2, 1, QStringLiteral("Exodus"), QStringLiteral("שְׁמוֹת"), QStringLiteral("Exod")},
        {8, 1, QStringLiteral("Ruth"), std::nullopt, QStringLiteral("Ruth")},
        {40, 2, QStringLiteral("Matthew"), QStringLiteral("ΚΑΤΑ ΜΑΘΘΑΙΟΝ"), QStringLiteral("Matt")},
    };
}

// One word of a verse as a pool item: its text is the word's English fragment.
inline StudyScopePoolItem verseItem(int64_t wordId, int book, int chapter, int verse, const QString& text,
                                    const QString& key = QStringLiteral("H430"))
{
    VerseWord w;
    w.wordId = wordId;
    w.corpusId = book > 39 ? 2 : 1;
    w.bookId = book;
    w.chapter = chapter;
    w.verse = verse;
    w.originalWord = book > 39 ? QStringLiteral("λόγος") : QStringLiteral("אֱלֹהִים");
    w.strongsKey = key;
    w.webFragment = text;
    StudyScopePoolItem item;
    item.id = key + QStringLiteral(":%1:%2:%3").arg(book).arg(chapter).arg(verse) + QStringLiteral("#%1").arg(wordId);
    item.type = StudyScopePoolType::comprehensionVerse;
    item.language = book > 39 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
    item.prompt = QStringLiteral("%1 %2:%3").arg(book).arg(chapter).arg(verse);
    item.answer = text;
    item.sourceWord = w;
    return item;
}

inline StudyScopePoolResult versePool(std::vector<StudyScopePoolItem> items,
                                      std::optional<QSet<QString>> targets = std::nullopt)
{
    StudyScopePoolResult pool;
    pool.type = StudyScopePoolType::comprehensionVerse;
    pool.items = std::move(items);
    pool.minimumItems = 0;
    pool.targetIds = std::move(targets);
    return pool;
}

} // namespace zyv::test
