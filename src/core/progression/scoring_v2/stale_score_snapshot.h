#pragma once

#include <exception>

namespace zyv {

// Thrown by every currency check of the scoring engine when the owner, the owner's storage or the
// scores changed since a capture. It carries no text: callers tell it apart by its type and stop
// the work that was based on the old read.
class StaleScoreSnapshot final : public std::exception {
public:
    const char* what() const noexcept override { return "stale score snapshot"; }
};

// Whether a caught failure is a stale snapshot: the work stops without a word to the learner.
inline bool isStaleScoreSnapshot(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const StaleScoreSnapshot&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace zyv
