/*
 * Declares how practice progress is kept per card and how a learner's place in a language is
 * derived from it. Card records pass between the repository and the user database as rows, and
 * answering or seeing a card yields an updated record. Per-band totals feed the ratios that say
 * whether a band can be advanced, and the current level and the next loop of cards carry those
 * totals to the caller.
 */
#pragma once

#include "games/abagada/abagada_card_pack.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zyv {

class UserDatabase;

class AbagadaProgressException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A stored row that cannot be read (a missing count, an unreadable time).
class AbagadaProgressFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A plain value: expose() and record() are const and return the changed record, so a caller that
// drops the result loses the update.
struct AbagadaCardProgress {
    int64_t cardId = 0;
    int64_t band = 0;
    int64_t exposureCount = 0;
    int64_t correctCount = 0;
    int64_t missCount = 0;
    int64_t noTransliterationCorrectCount = 0;
    int64_t audioToOriginalCorrectCount = 0;
    double confidence = 0.0;
    bool reviewDue = false;
    int64_t correctStreak = 0;
    bool mastered = false;
    // Empty is a state of its own here, whereas updatedAt must hold a time.
    std::optional<UtcTime> lastPracticedAt;
    UtcTime updatedAt;

    static AbagadaCardProgress empty(int64_t cardId, int64_t band);
    double readiness() const;
    AbagadaCardProgress expose(UtcTime now) const;
    AbagadaCardProgress record(bool correct, UtcTime now, const QString& promptMode, bool transliterationShown) const;

    static AbagadaCardProgress fromMap(const sql::Row& row);
    // The values carry no column names, so position alone ties each to its column; a field added
    // above must be added here and in fromMap() too.
    std::vector<sql::Value> toMap() const;   // the thirteen columns, in table order
};

struct AbagadaBandProgress {
    int64_t band = 0;
    int64_t cardCount = 0;
    int64_t introducedCount = 0;
    double readinessSum = 0.0;

    double introductionRatio() const;
    double readinessRatio() const;
    double advanceProgressRatio() const;
    // The threshold includes 1.0 itself, so a ratio of 0.99 is not ready and exactly 1.0 is.
    bool advanceReady() const { return advanceProgressRatio() >= 1.0; }
};

struct AbagadaCurrentLevel {
    AbagadaBandPackEntry band;
    AbagadaBandProgress bandProgress;
    std::vector<AbagadaBandProgress> allBandProgress;
    bool complete = false;
};

struct AbagadaPracticeLoop {
    AbagadaBandPackEntry band;
    AbagadaCurrentLevel level;
    std::vector<int64_t> cardIds;
};

// Per-card progress in the user database, and the level and next loop derived from it.
class AbagadaProgressRepository {
public:
    using Clock = std::function<UtcTime()>;
    static constexpr int kLoopSize = 7;

    // The default clock is an empty std::function, which throws std::bad_function_call if invoked,
    // so it must be tested before use. Passing a clock lets a caller fix the time.
    explicit AbagadaProgressRepository(UserDatabase& database, Clock clock = {});

    // Each reads and writes its row in one transaction, so two answers never overwrite each other.
    AbagadaCardProgress recordCardExposure(const AbagadaCard& card);
    AbagadaCardProgress recordCardResult(const AbagadaCard& card, bool correct, const QString& promptMode,
                                         bool transliterationShown);
    // The result is keyed by card id, so an id repeated in the argument can have only one entry.
    QHash<int64_t, AbagadaCardProgress> progressForCards(const std::vector<int64_t>& cardIds);
    // An absent bandIndex differs from index 0, so a caller with no band in mind must pass
    // nullopt, not zero.
    AbagadaCurrentLevel currentLevelForLanguage(const AbagadaCardPack& pack, const QString& language,
                                                std::optional<int> bandIndex = std::nullopt,
                                                std::optional<int> levelLimit = std::nullopt);
    AbagadaPracticeLoop nextLoopForLanguage(const AbagadaCardPack& pack, const QString& language,
                                            std::optional<int> bandIndex = std::nullopt,
                                            std::optional<int> levelLimit = std::nullopt);
    // All or none of the cards become mastered.
    void retirePerfectSet(const std::vector<AbagadaCard>& cards);

    static int curriculumLevelForBand(const QString& language, int64_t band);
    static std::vector<AbagadaBandPackEntry> bandsForLanguage(const AbagadaCardPack& pack, const QString& language);
    static std::vector<AbagadaBandPackEntry> limitedBandsForLanguage(const AbagadaCardPack& pack, const QString& language,
                                                                     std::optional<int> levelLimit);

private:
    sql::Database& db();
    UtcTime now() const;
    std::optional<AbagadaCardProgress> readRow(int64_t cardId);
    void writeRow(const AbagadaCardProgress& progress);
    std::vector<AbagadaBandProgress> bandProgressForBands(const std::vector<AbagadaBandPackEntry>& bands);

    // Held by reference and not owned, so the database must outlive this repository.
    UserDatabase& m_database;
    Clock m_clock;
};

} // namespace zyv
