#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace zyv {

class ServiceContainer;

// The Play group: the study scope and the placement test.
class PlaySettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit PlaySettingsPanel(ServiceContainer& services, QWidget* parent = nullptr);
    QPushButton* studyScopeEntry() const { return m_scope; }
    QPushButton* placementEntry() const { return m_placement; }
    void refresh();

private:
    void openPlacement();

    ServiceContainer& m_services;
    QPushButton* m_scope = nullptr;
    QPushButton* m_placement = nullptr;
};

} // namespace zyv
