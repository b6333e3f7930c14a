#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

enum class RerozariDirection { across, down };

// "RerozariDirection." followed by the value's name.
QString toText(RerozariDirection direction);

// A crossword that cannot be built; its message goes to the start-error panel.
class RerozariPuzzleBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// One placed word. Its answer holds one grid cell per code point.
struct RerozariEntry {
    QString id;
    QString clue;
    QString answer;
    int row = 0;
    int column = 0;
    RerozariDirection direction = RerozariDirection::across;
    std::optional<QString> strongsKey;

    // The cells of the letters in answer order; Hebrew and Aramaic across entries run leftwards.
    std::vector<int> indexes(BiblicalLanguage language) const;
    bool operator==(const RerozariEntry&) const = default;
};

struct RerozariCell {
    int index = 0;
    std::optional<QString> solution;   // absent: a block
    std::optional<QString> value;
    QStringList entryIds;              // in entry order; one or two

    bool isBlock() const { return !solution; }
    bool isSolved() const { return !solution || value == solution; }
    RerozariCell copyWith(std::optional<QString> newValue) const;
    bool operator==(const RerozariCell&) const = default;
};

// A candidate answer of the word bank.
struct RerozariWord {
    QString answer;
    QString clue;
    std::optional<QString> strongsKey;
};

// A ten-by-ten crossword. A value: every move gives a new puzzle.
class RerozariPuzzle {
public:
    static constexpr int kRows = 10;
    static constexpr int kColumns = 10;
    static constexpr int kCells = kRows * kColumns;
    static constexpr int kMaxAttempts = 160;
    static constexpr int kTargetEntries = 8;
    static constexpr int kMinimumEntries = 4;
    static constexpr int kMinimumWords = 4;
    static constexpr int kMinimumLength = 2;
    static constexpr int kMaximumLength = 10;
    static constexpr uint64_t kAttemptSeedStep = 7919;

    static inline const QString kTooFewWords = QStringLiteral("REROZARI needs at least four scoped vocabulary words.");
    static inline const QString kCouldNotPlace =
        QStringLiteral("REROZARI could not place enough scoped words into a crossword grid.");
    static inline const QString kOutsideGrid = QStringLiteral("REROZARI entry placement falls outside the grid.");
    static inline const QString kCrossingMismatch = QStringLiteral("REROZARI crossing letters do not match.");
    static inline const QString kSameDirection =
        QStringLiteral("REROZARI shared letters must cross between across and down entries.");
    static inline const QString kNoLanguage = QStringLiteral(
        "REROZARI needs enough matching words in one language to build a crossword. Add words to the selected deck or "
        "choose another Study Scope.");

    // What one generation did, for the benchmark.
    struct GenerationStats {
        int attempts = 0;
        int64_t placementTests = 0;
    };

    // A crossword of the pool's target items in one language; the pool then requires that every
    // scheduled deck word made the grid (VocabDeckPlanBlocked).
    static RerozariPuzzle fromPool(const StudyScopePoolResult& pool, BiblicalLanguage language, int64_t seed);
    // The pool's languages in a seeded order, the first that builds.
    static RerozariPuzzle fromAvailableLanguages(const StudyScopePoolResult& pool, int64_t seed);
    static bool isPlayableItem(const StudyScopePoolItem& item);
    static RerozariPuzzle fromEntries(std::vector<RerozariEntry> entries, QString id, BiblicalLanguage language);

    // The answer as the grid holds it: unpointed Hebrew letters, Greek base letters; none when the
    // word cannot be one.
    static std::optional<QString> normalizedAnswer(const QString& text, BiblicalLanguage language);
    static std::optional<QString> strongsKeyForPoolItem(const StudyScopePoolItem& item);
    // The distinct usable answers of the pool's targets in that language, first one wins.
    static std::vector<RerozariWord> wordBank(const StudyScopePoolResult& pool, BiblicalLanguage language);
    // The seeded generator over a bank, as fromPool runs it.
    static RerozariPuzzle generated(const std::vector<RerozariWord>& bank, BiblicalLanguage language, int64_t seed,
                                    GenerationStats* stats = nullptr);
    static bool canPlaceEntry(const RerozariEntry& candidate, const std::vector<RerozariEntry>& placed,
                              BiblicalLanguage language);
    // The answer's code points, one text each.
    static QStringList characters(const QString& text);

    const QString& id() const { return m_id; }
    BiblicalLanguage language() const { return m_language; }
    int rows() const { return kRows; }
    int columns() const { return kColumns; }
    const std::vector<RerozariEntry>& entries() const { return m_entries; }
    const std::vector<RerozariCell>& cells() const { return m_cells; }
    const std::optional<QString>& focusEntryId() const { return m_focusEntryId; }
    const std::optional<int>& selectedIndex() const { return m_selectedIndex; }

    const RerozariEntry* focusEntry() const;
    const RerozariEntry* entryById(const QString& id) const;
    QSet<int> focusIndexes() const;
    bool isSolved() const;
    int openCellCount() const;
    int solvedCellCount() const;
    QStringList keyboardLetters() const;
    bool isCorrectLetter(int index, const QString& letter) const;
    bool isEntrySolved(const RerozariEntry& entry) const;

    RerozariPuzzle selectCell(int index) const;
    RerozariPuzzle placeLetter(const QString& letter) const;
    RerozariPuzzle hint() const;
    RerozariPuzzle advanceFocus() const;

    bool operator==(const RerozariPuzzle&) const = default;

private:
    RerozariPuzzle() = default;
    RerozariPuzzle copyWith(std::optional<std::vector<RerozariCell>> cells, std::optional<QString> focusEntryId,
                            std::optional<int> selectedIndex) const;

    QString m_id;
    BiblicalLanguage m_language = BiblicalLanguage::hebrew;
    std::vector<RerozariEntry> m_entries;
    std::vector<RerozariCell> m_cells;
    std::optional<QString> m_focusEntryId;
    std::optional<int> m_selectedIndex;
};

} // namespace zyv
