#pragma once

#include <QString>

class QWidget;

namespace zyv::forumsnacks {

// The answer to the learner's own action ("Reply upvoted.", "Report submitted."): shown at once.
void showAnswer(const QWidget* widget, const QString& text, int durationMs = 4000);
// Background status ("Discussion updated.", where the board came from): never takes the place of an
// answer that is still on screen, which the learner is reading.
void showStatus(const QWidget* widget, const QString& text, int durationMs = 4000);

} // namespace zyv::forumsnacks
