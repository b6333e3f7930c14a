#pragma once

namespace zyv {

// How hard a study scope asks the games to be: adaptive follows the learner's scores, the others
// are the fixed levels 1 to 5 in this order (stored by their names).
enum class StudyDifficulty { adaptive, easy, level2, medium, hard, expert };

} // namespace zyv
