#pragma once

#include <QString>

#include <optional>

namespace zyv {

// The kinds of invitation the support engine may offer. The name is the kind's text on the wire and
// in the stored policy state.
enum class SupportInvitation { signup };

QString toWireId(SupportInvitation kind);
std::optional<SupportInvitation> supportInvitationFromName(const QString& name);

} // namespace zyv
