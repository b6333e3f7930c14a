/*
 * Turns forum failures into the sentences shown to the user and answers small yes/no questions
 * about moderation and admin rights. The three message builders test for lost connectivity first,
 * so an offline user gets the same text whatever the action was. No state is kept here.
 */
#include "features/discuss/forum_action_rules.h"

#include "core/auth/user_profile_controller.h"
#include "platform/errors/user_facing_error.h"
#include "platform/http/network_errors.h"

namespace zyv::forumrules {

namespace {
const QString kOfflineText = QStringLiteral("No Internet Access.");
}

QString forumActionError(const QString& prefix, const std::exception& error)
{
    // Tested before the text is read, so the prefix and the error's own wording are dropped when
    // offline.
    if (isNoInternetAccessError(error))
        return kOfflineText;
    const QString text = errorText(error).trimmed();
    // With the prefix "Could not delete post", the text " timeout " gives "Could not delete post:
    // timeout" and a blank one gives "Could not delete post."
    return text.isEmpty() ? prefix + QLatin1Char('.') : prefix + QStringLiteral(": ") + text;
}

QString upvoteErrorMessage(const std::exception& error)
{
    if (isNoInternetAccessError(error))
        return kOfflineText;
    const QString text = errorText(error);
    // Either sign is enough: the digits 409 in the text, or the phrase in any letter case.
    if (text.contains(QLatin1String("409")) || text.toLower().contains(QLatin1String("cannot upvote your own")))
        return QStringLiteral("Sorry, You can't upvote your own post.");
    return QStringLiteral("Could not update upvote: ") + text;
}

QString reportErrorMessage(const std::exception& error, const QString& what)
{
    if (isNoInternetAccessError(error))
        return kOfflineText;
    const QString text = errorText(error);
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("409")) || lower.contains(QLatin1String("cannot report your own"))
        || lower.contains(QLatin1String("cannot flag your own")))
        return QStringLiteral("You cannot Report your own ") + what + QLatin1Char('.');
    return QStringLiteral("Could not report ") + what + QStringLiteral(": ") + text;
}

bool isFlagged(ModerationStatus status)
{
    // Tests for anything but visible, so a status added to the enum later counts as flagged too.
    return status != ModerationStatus::visible;
}

bool isAdminProfile(const UserAccessProfile& profile)
{
    return profile.accountState() == AccountLifecycleState::ownerAdmin;
}

void applyDiscussStatus(const ForumChanges& changes, UserProfileController* profiles)
{
    // The status is dereferenced below, so this test has to come first.
    if (!changes.userId || !changes.discussStatus || !profiles)
        return;
    profiles->applyDiscussStatus(changes.userId, *changes.discussStatus);
}

} // namespace zyv::forumrules
