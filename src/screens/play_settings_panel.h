#pragma once

#include <QWidget>

class QAbstractButton;

namespace zyv {

class ServiceContainer;

// The Play group: the study scope and the placement test.
class PlaySettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit PlaySettingsPanel(ServiceContainer& services, QWidget* parent = nullptr);
    QAbstractButton* studyScopeEntry() const { return m_scope; }
    QAbstractButton* placementEntry() const { return m_placement; }
    void refresh();

private:
    void openPlacement();

    ServiceContainer& m_services;
    QAbstractButton* m_scope = nullptr;
    QAbstractButton* m_placement = nullptr;
};

} // namespace zyv
