/*
 * Finds the distinct verses a pool touches, and turns fetched verse words into texts under the
 * same kind of verse key. The composing function is passed in, so the English texts are just one
 * use of the general loop.
 */
#include "features/play/rounds/pool_verse_texts.h"

#include "features/play/services/study_scope_pool_result.h"
#include "models/english_fragments.h"

#include <QSet>

namespace zyv {

std::vector<VerseCoordinates> poolVerses(const StudyScopePoolResult& pool)
{
    std::vector<VerseCoordinates> out;
    QSet<QString> seen;
    for (const StudyScopePoolItem& item : pool.items) {
        if (!item.sourceWord)
            continue;
        const VerseWord& word = *item.sourceWord;
        // The set only answers "seen before"; the vector keeps the order, which a hash set would
        // lose.
        const QString key = VerseWordsByReference::keyFor(word.bookId, word.chapter, word.verse);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back({word.bookId, word.chapter, word.verse});
    }
    return out;
}

QHash<QString, QString> verseTextsByKey(const VerseWordsByReference& verses,
                                        const std::function<QString(const std::vector<VerseWord>&)>& compose)
{
    QHash<QString, QString> out;
    out.reserve(qsizetype(verses.keys.size()));
    for (const QString& key : verses.keys) {
        // A listed key without words gets no entry, so callers must expect a lookup to miss.
        const auto found = verses.words.constFind(key);
        if (found == verses.words.cend())
            continue;
        if (QString text = compose(*found); !text.isEmpty())
            out.insert(key, std::move(text));
    }
    return out;
}

QHash<QString, QString> englishVerseTexts(const VerseWordsByReference& verses)
{
    return verseTextsByKey(verses, joinedWebFragments);
}

} // namespace zyv
