#pragma once

#include "data/bible_repository.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace zyv {

struct StudyScopePoolResult;

// The distinct verses of the pool's items that carry a word, in order of first appearance: one
// batch lookup asks them all.
std::vector<VerseCoordinates> poolVerses(const StudyScopePoolResult& pool);

// A text per verse key made from that verse's words; verses whose text comes out empty are left out.
QHash<QString, QString> verseTextsByKey(const VerseWordsByReference& verses,
                                        const std::function<QString(const std::vector<VerseWord>&)>& compose);

// The English text of each verse (its words' English fragments joined), by verse key.
QHash<QString, QString> englishVerseTexts(const VerseWordsByReference& verses);

} // namespace zyv
