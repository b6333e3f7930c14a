#pragma once

#include <vector>

namespace zyv {

struct Book;
struct StudyScopePoolItem;
struct StudyScopePoolResult;
struct VerseWord;

// A pool item whose word lies in a known book.
struct PoolBookWord {
    const StudyScopePoolItem* item = nullptr;
    const VerseWord* word = nullptr;   // the item's source word
    const Book* book = nullptr;        // the word's book
};

// The items with a source word, a non-blank answer and a book among `books` (the last of a
// repeated book id), in pool order: what a reference question can be asked about.
std::vector<PoolBookWord> poolBookWords(const StudyScopePoolResult& pool, const std::vector<Book>& books);

} // namespace zyv
