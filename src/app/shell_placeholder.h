#pragma once

#include <QWidget>

namespace zyv {

class ServiceContainer;

// The first page until the navigation shell exists: the application's name and what it offers.
class ShellPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ShellPlaceholder(ServiceContainer& services, QWidget* parent = nullptr);
};

} // namespace zyv
