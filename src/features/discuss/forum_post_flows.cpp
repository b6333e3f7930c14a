/*
 * Runs the delete and report flows for one post, from the first question to the closing message.
 * Each flow awaits its dialogs, then the repository call, then shows the outcome as a snack bar
 * answer. The host widget may be destroyed during any of these waits, so a QPointer to it is
 * tested after each one. The shared repository pointer and the post are held by value, which keeps
 * them alive across the waits.
 */
#include "features/discuss/forum_post_flows.h"

#include "core/forum/forum_repository.h"
#include "features/discuss/forum_action_rules.h"
#include "features/discuss/forum_report_dialogs.h"
#include "features/discuss/forum_snacks.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QWidget>

namespace zyv::forumflows {

QCoro::Task<bool> deletePost(QWidget* host, std::shared_ptr<ForumRepository> repository, ForumPost post)
{
    QPointer<QWidget> guard(host);
    const QVariant answer = co_await showAppDialog(
        host, QStringLiteral("Delete post?"), QStringLiteral("This removes your post from the discussion. This cannot be undone."),
        {{QStringLiteral("Cancel"), false, false}, {QStringLiteral("Delete"), true, true}},
        QStringLiteral("deletePostDialog"));
    // A host that vanished while the question was open counts as a refusal, so nothing is deleted.
    if (!guard || !answer.isValid() || !answer.toBool())
        co_return false;
    try {
        co_await repository->deletePost(post.id);
    } catch (const std::exception& error) {
        if (guard)
            forumsnacks::showAnswer(guard, forumrules::forumActionError(QStringLiteral("Could not delete post"), error));
        co_return false;
    }
    // From here a missing host only costs the message: the post is already deleted, so the result
    // is still true.
    if (guard)
        forumsnacks::showAnswer(guard, QStringLiteral("Post deleted."));
    co_return true;
}

QCoro::Task<bool> reportPost(QWidget* host, std::shared_ptr<ForumRepository> repository, ForumPost post)
{
    QPointer<QWidget> guard(host);
    // Three outcomes share one QVariant: invalid for Cancel, false for the post, true for its
    // author. That is why validity is tested before toBool, which would read Cancel as "this
    // post".
    const QVariant choice = co_await showAppDialog(
        host, QStringLiteral("Report discussion"), QString(),
        {{QStringLiteral("Cancel"), QVariant(), false},
         {QStringLiteral("Report this post"), false, false},
         {QStringLiteral("Report author: ") + post.authorName, true, false}},
        QStringLiteral("reportChoiceDialog"));
    if (!guard || !choice.isValid())
        co_return false;
    const bool reportAuthor = choice.toBool();
    const std::optional<QString> reason = co_await forumdialogs::reportPost(guard);
    // No reason means that the second dialog was cancelled, and the report isn't sent.
    if (!guard || !reason)
        co_return false;
    try {
        const ForumReportResult result = co_await repository->reportPost(post.id, *reason, reportAuthor);
        if (guard) {
            // Only a report on the post itself can announce that it is hidden; one on the author
            // gets the short text whatever status comes back.
            const bool hidden = !reportAuthor && result.status != ModerationStatus::visible;
            forumsnacks::showAnswer(guard, hidden ? QStringLiteral("Report submitted. The post is hidden pending admin review.")
                                             : QStringLiteral("Report submitted."));
        }
        co_return true;
    } catch (const std::exception& error) {
        if (guard)
            forumsnacks::showAnswer(guard, forumrules::reportErrorMessage(error, QStringLiteral("post")));
    }
    co_return false;
}

} // namespace zyv::forumflows
