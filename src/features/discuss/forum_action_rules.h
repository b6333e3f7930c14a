#pragma once

#include "core/access/user_access_profile.h"
#include "core/forum/forum_records.h"

#include <QString>

#include <exception>

namespace zyv {

class UserProfileController;

// Texts and checks that the board, the topic page and its banner share.
namespace forumrules {

// "No Internet Access." when offline; else prefix + ": " + the trimmed text, or prefix + "." for none.
QString forumActionError(const QString& prefix, const std::exception& error);
QString upvoteErrorMessage(const std::exception& error);
// `what` is "post", "reply" or "topic".
QString reportErrorMessage(const std::exception& error, const QString& what);
bool isFlagged(ModerationStatus status);
bool isAdminProfile(const UserAccessProfile& profile);
// Hands a change record's discussion status to the profile (nothing without one, or without a controller).
void applyDiscussStatus(const ForumChanges& changes, UserProfileController* profiles);

} // namespace forumrules

} // namespace zyv
