#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/models/game_session.h"
#include "platform/errors/user_facing_error.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

class GameSession;

// A leg that cannot be built from the pool (too small, or nothing left after scheduling); the next
// study leg may then be retried without the exclusions.
class RoundGameBuildError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// What the round skeleton needs of one round; the game keeps its own round records beside these.
struct RoundGameRound {
    QString id;                  // added to the study exclusions on a right answer
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QStringList choices;
    QString correctText;
    // The buffer's presentation key of the round (its question key and prompt timing); default: id.
    QString presentation;
    // The step of that presentation, for a game that asks one word in several steps.
    int step = 0;
    // Off for a step before a round's last: only the whole round's right answer marks it seen.
    bool seenWhenRight = true;

    bool isCorrect(const QString& choice) const { return choice == correctText; }
    const QString& presentationKey() const { return presentation.isEmpty() ? id : presentation; }
};

// The evidence a game hands the capture hook for one answer.
struct RoundGameCapture {
    ScoringPromptReport prompt;
    ScoringPromptOptions options;
};

// How one game departs from the shared round skeleton.
struct RoundGamePolicy {
    enum class Capture { firstTry, everyAnswer, none };
    // pendingAnswer: a failed capture pins the answer (and its speed bonus) until it is saved;
    // busy: a capture only blocks other answers while it runs.
    enum class Guard { pendingAnswer, busy };
    enum class Reveal { afterWrong, afterChoicesMinusOne, never };
    enum class Order { roundsFirst, sessionFirst };

    struct Points {
        int64_t basePoints = 0;
        int64_t wrongPenalty = 0;
        int64_t speedK = 0;                                   // the bonus of an instant answer
        std::chrono::milliseconds speedStep{1};               // one point less per step
        int64_t giveUpPenalty = 0;                            // a round the learner gave up
    };

    Capture capture = Capture::firstTry;
    Guard guard = Guard::pendingAnswer;
    bool rebuildWhileSaving = false;                          // show the saving state at once
    Reveal reveal = Reveal::afterWrong;
    int revealAfterWrong = 3;
    // A choice picked wrongly may be picked again (each pick costs the penalty again).
    bool wrongChoicesStayOpen = false;
    Points study;
    Points play;
    Order order = Order::roundsFirst;
    // Off for a game that sends no evidence: its prompts are not timed (no prompt timing at all).
    bool timesPrompts = true;
    QString couldNotBuildText;                                // an empty scheduled leg
    // A timed game whose play legs follow each other until its clock ends the game: each finished
    // leg is saved and the next one loads, as in study mode.
    bool playLegsContinue = false;
    // The leg session's active languages, given its rounds' distinct languages in order of first
    // appearance and those the session factory chose; default: the rounds' languages.
    std::function<std::vector<BiblicalLanguage>(const std::vector<BiblicalLanguage>& rounds,
                                                const std::vector<BiblicalLanguage>& factory)>
        activeLanguages;
    // Default: a RoundGameBuildError.
    std::function<bool(std::exception_ptr)> isRoundBuildError;
    // The points of a right answer, given whether it came on the first try and the time since the
    // round was shown; default: the mode's base points and speed bonus.
    std::function<GameAnswer(bool firstTry, std::chrono::milliseconds elapsed)> rightAnswerPoints;
};

// The round-build test of a game whose builder throws `Exception` when a leg cannot be built; the
// skeleton's own RoundGameBuildError counts as well.
template <class Exception>
bool isRoundBuildErrorOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception&) {
        return true;
    } catch (const RoundGameBuildError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The distinct languages of the rounds in order of first appearance.
std::vector<BiblicalLanguage> roundLanguages(const std::vector<RoundGameRound>& rounds);

// max(0, K − ⌊elapsed ÷ step⌋); a negative elapsed time counts as none.
int64_t roundSpeedBonus(const RoundGamePolicy::Points& points, std::chrono::milliseconds elapsed);

} // namespace zyv
