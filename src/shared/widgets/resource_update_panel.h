#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QVBoxLayout;

namespace zyv {

class ResourceUpdateCoordinator;
class ServiceContainer;

// The resource part of the "Updates" page: the download policy, the notices switch and what the
// coordinator is doing. Empty without a coordinator.
class ResourceUpdatePanel : public QWidget {
    Q_OBJECT
public:
    explicit ResourceUpdatePanel(ServiceContainer& services, QWidget* parent = nullptr);

    // The status lines as shown, top to bottom.
    QStringList statusLines() const;

private:
    void refresh();

    QPointer<ResourceUpdateCoordinator> m_coordinator;
    QComboBox* m_policy = nullptr;
    QCheckBox* m_notices = nullptr;
    QProgressBar* m_busy = nullptr;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
};

} // namespace zyv
