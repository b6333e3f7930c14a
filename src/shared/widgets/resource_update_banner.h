#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace zyv {

class ResourceUpdateCoordinator;
class ServiceContainer;

// The strip above the application's content that announces resource updates once per situation;
// the coordinator decides when it shows and hides it after a minute.
class ResourceUpdateBanner : public QWidget {
    Q_OBJECT
public:
    ResourceUpdateBanner(ServiceContainer& services, std::function<void()> onOpenUpdateStatus, QWidget* parent = nullptr);

    // The notice for the coordinator's state.
    static QString textFor(const ResourceUpdateCoordinator& coordinator);
    // Whether it would show now (a coordinator that has a notice showing).
    bool wantsToShow() const;
    QString text() const;

signals:
    void wantsToShowChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<ResourceUpdateCoordinator> m_coordinator;
    std::function<void()> m_onOpenUpdateStatus;
    QLabel* m_text = nullptr;
    bool m_wanted = false;
};

} // namespace zyv
