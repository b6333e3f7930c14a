#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace zyv {

class AppUpdateController;
class ServiceContainer;

// The home screen's card about a new application version; hidden while the controller offers
// nothing or the release was snoozed.
class AppUpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateBanner(ServiceContainer& services, QWidget* parent = nullptr);
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<AppUpdateController> m_controller;
    QLabel* m_title = nullptr;
};

} // namespace zyv
