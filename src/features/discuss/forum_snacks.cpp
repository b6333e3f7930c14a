/*
 * Shows forum messages in the snack bar at two ranks: answers to something the user did, and
 * passing status notes. An answer replaces whatever is showing and is remembered as a property on
 * the host, which lets a later status see it and give way.
 */
#include "features/discuss/forum_snacks.h"

#include "ui/snack_bar.h"

#include <QVariant>

namespace zyv::forumsnacks {

namespace {

// The host remembers the answer it shows, whichever forum page put it there.
constexpr const char* kAnswerProperty = "zyvForumAnswer";

} // namespace

void showAnswer(const QWidget* widget, const QString& text, int durationMs)
{
    SnackBarHost* host = SnackBarHost::of(widget);
    // Without a host for this widget the message is dropped silently.
    if (!host)
        return;
    host->setProperty(kAnswerProperty, text);
    host->showMessage(text, std::chrono::milliseconds(durationMs));
}

void showStatus(const QWidget* widget, const QString& text, int durationMs)
{
    SnackBarHost* host = SnackBarHost::of(widget);
    if (!host)
        return;
    const QString answer = host->property(kAnswerProperty).toString();
    // All three tests are needed: the remembered text outlives its message, and the host may since
    // have shown something else. While "Post deleted." is still up, a status is dropped, not
    // queued.
    if (host->isShowing() && !answer.isEmpty() && host->currentText() == answer)
        return;
    // Forgets the old answer, so this status can't be mistaken for one and the next status may
    // replace it.
    host->setProperty(kAnswerProperty, QString());
    host->showMessage(text, std::chrono::milliseconds(durationMs));
}

} // namespace zyv::forumsnacks
