#pragma once

#include <QString>

namespace zyv {

class ServiceContainer;

// Whether this build can have accounts at all, as the account service knows it. Every place that
// would invite the learner to sign in or create an account asks here first; without an account
// service there are no accounts either.
bool accountServerConfigured(ServiceContainer& services);

// What such a place says in place of its invitation.
QString noAccountServerText();

} // namespace zyv
