#pragma once

#include "core/links/app_link_route_target.h"

#include <QStringList>

#include <optional>

namespace zyv {

// Route names that are web paths (/read/GEN/1/1) or web addresses carrying a link in their query
// (?link=verse/GEN/1/1 or ?to=...): the target of the app link they stand for.
std::optional<AppLinkRouteTarget> friendlyLinkTarget(const QString& text);

// A link parameter as a zyv:// link: trimmed, backslashes as slashes, leading slashes dropped.
QString normalizeFriendlyLink(const QString& value);

// zyv://HOST/SEGMENT/... with each segment encoded as a path segment.
QString appLinkFromSegments(const QString& host, const QStringList& segments);

} // namespace zyv
