#pragma once

#include "core/user_data/user_data_enums.h"
#include "platform/errors/user_facing_error.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

struct Book;
struct VerseWord;

// The text a passage is shown in.
enum class VevadivDisplayLanguage { hebrew, aramaic, greek, english };

// The text language for fonts, direction and the session's languages; none for English.
std::optional<BiblicalLanguage> textLanguageOf(VevadivDisplayLanguage language);

// One displayable word of a passage.
struct VevadivToken {
    int index = 0;
    QString text;          // trimmed, never empty
    int blankLength = 3;   // code points of the text, at least 3

    bool operator==(const VevadivToken&) const = default;
};

class VevadivBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct VevadivPassage {
    QString label;   // "Gen 1:1", "Gen 1:1-5"
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    VevadivDisplayLanguage displayLanguage = VevadivDisplayLanguage::hebrew;
    std::vector<VevadivToken> tokens;

    // The words in any order; `books` gives the label's abbreviation. Throws VevadivBuildException.
    static VevadivPassage fromVerseWords(const std::vector<Book>& books, VevadivDisplayLanguage displayLanguage,
                                         std::vector<VerseWord> words);
};

// One tile of a round's word bank.
struct VevadivTile {
    QString id;   // "<blanks of the round>:<token index>"
    int tokenIndex = 0;
    QString text;

    bool operator==(const VevadivTile&) const = default;
};

struct VevadivRound {
    std::vector<int> blanks;   // token indices in the order they were hidden
    std::vector<VevadivTile> tiles;   // one per blank, shuffled

    bool hides(int tokenIndex) const;
};

struct VevadivPuzzle {
    VevadivPassage passage;
    std::vector<VevadivRound> rounds;   // each hides the previous one's blanks and more; the last hides all

    // Fresh rounds on every call; `seed` fixes the shuffles (tests). Throws VevadivBuildException.
    static VevadivPuzzle fromPassage(const VevadivPassage& passage, std::optional<uint32_t> seed = std::nullopt);
};

// The running state of one begun round.
class VevadivRoundState {
public:
    explicit VevadivRoundState(VevadivRound round);

    const VevadivRound& round() const { return m_round; }
    // The tiles still in the bank, in their shuffled order.
    const std::vector<VevadivTile>& tiles() const { return m_tiles; }
    const std::vector<int>& filled() const { return m_filled; }
    bool isFilled(int tokenIndex) const;

    // The blanks ascending: the reading order in which they are filled.
    const std::vector<int>& blankOrder() const { return m_blankOrder; }
    std::optional<int> nextBlankIndex() const;
    bool complete() const { return !nextBlankIndex(); }

    // Whether the tile may fill the next blank: its text is that blank's word.
    bool isCorrectTile(const VevadivTile& tile) const;
    // Fills the next blank with a correct tile and takes exactly that tile from the bank.
    bool placeTile(const VevadivTile& tile);

private:
    VevadivRound m_round;
    std::vector<VevadivTile> m_tiles;
    std::vector<int> m_filled;
    std::vector<int> m_blankOrder;
};

} // namespace zyv
