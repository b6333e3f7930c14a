#pragma once

#include "features/play/game_flow/game_load_guard.h"
#include "features/play/study_scope/study_scope.h"
#include "games/vevadiv/vevadiv_saved_selection.h"
#include "models/book.h"
#include "models/verse_word.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace zyv {

class BibleRepository;

// A whole chapter plays its opening verses up to this many words, the verse that reaches it whole.
inline constexpr int kVevadivWordLimit = 160;

// The book a setup starts from when nothing else decides: a custom range's start book, else the
// Hebrew Bible's first book, else the first book. `books` is not empty.
const Book& vevadivInitialSetupBook(const std::vector<Book>& books, const StudyScope& scope);

// All books of the corpus; VevadivBuildException "No local Bible books are available." without a
// repository or with no book.
QCoro::Task<std::vector<Book>> readVevadivBooks(std::shared_ptr<BibleRepository> repository, GameLoadGuard guard);

struct VevadivPassageWords {
    Book book;
    int chapter = 0;
    std::vector<VerseWord> words;
};

// The words a target plays: its book (else the setup's first), its chapter (else the first), its
// verse (else the first) or the chapter's opening verses. Each read passes `guard`; a book with
// no chapters or a chapter with no verses throws VevadivBuildException.
QCoro::Task<VevadivPassageWords> readVevadivPassageWords(std::shared_ptr<BibleRepository> repository,
                                                         std::vector<Book> books, VevadivPassageTarget target,
                                                         StudyScope scope, GameLoadGuard guard);

} // namespace zyv
