#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace zyv {

// What a resolved link opens: a named route with its argument, or the pseudo-route "/audio" that
// only the link navigator handles.
struct AppLinkRouteTarget {
    QString routeName;
    QVariant argument;
};

// The argument as a T when it holds exactly that type.
template <typename T>
std::optional<T> routeArgumentAs(const QVariant& argument)
{
    if (argument.metaType() == QMetaType::fromType<T>())
        return argument.value<T>();
    return std::nullopt;
}

} // namespace zyv
