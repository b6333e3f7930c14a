#pragma once

#include "ui/navigator.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zyv {

class ServiceContainer;

// Makes the page a route opens, from the route's settings (a link already resolved to its target)
// and the application's services.
using PageFactory = std::function<QWidget*(const RouteSettings& settings, ServiceContainer& services)>;

// Makes the whole route for a name pushed on the frame's navigator.
using RouteBuilder = std::function<std::unique_ptr<Route>(const RouteSettings& settings, ServiceContainer& services)>;

// Route names and the pages they open. The shell and each feature add their own pages, and the
// router looks names up here. Names match exactly, case included.
class RouteTable {
public:
    // A name given two pages is a wiring mistake: throws std::logic_error and keeps the first.
    void add(const QString& name, PageFactory page);
    // The page of `name`, or null.
    const PageFactory* find(const QString& name) const;

private:
    QHash<QString, PageFactory> m_pages;
};

} // namespace zyv
