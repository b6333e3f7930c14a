#pragma once

#include "features/admin/admin_sections.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class ServiceContainer;

// One collapsible card of the admin page. Its body exists only while it is expanded: collapsing
// deletes it, so the body's requests end without effect and a new expansion starts afresh.
class AdminCollapsibleSection final : public QFrame {
    Q_OBJECT
public:
    // `fill` puts the section's panels into a new body; none leaves the body empty.
    using BodyBuilder = std::function<void(QWidget* body)>;
    AdminCollapsibleSection(const AdminSectionSpec& spec, BodyBuilder fill, QWidget* parent = nullptr);
    const QString& sectionId() const { return m_id; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setTitle(const QString& title);
    QWidget* body() const { return m_body; }

signals:
    void expansionRequested(bool expanded);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_id;
    BodyBuilder m_fill;
    bool m_expanded = false;
    QLabel* m_title = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_header = nullptr;
    QPointer<QWidget> m_body;
};

// The shell's Admin section: the account box, the dashboard, five collapsible sections and a
// floating search that opens the first section it matches.
class AdminScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminScreen(ServiceContainer& services, QWidget* parent = nullptr);

    void openSectionById(const QString& id);
    void setPendingTaskCount(const QString& id, int64_t count);
    const AdminPendingCounts& pendingCounts() const { return m_counts; }
    AdminCollapsibleSection* section(const QString& id) const;
    bool isSearchOpen() const { return m_searchOpen; }
    void toggleSearch();
    QLineEdit* searchField() const { return m_searchField; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openSectionAt(int index);
    void scrollToSection(int index);
    void searchSections(const QString& text);
    void refreshCounts();
    void rebuildDashboard();
    void placeSearch();
    void loadPendingTaskCounts();
    void styleSearch();

    ServiceContainer& m_services;
    AdminPendingCounts m_counts;
    bool m_countsRequested = false;
    bool m_searchOpen = false;
    bool m_restyling = false;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QFrame* m_dashboard = nullptr;
    std::vector<AdminCollapsibleSection*> m_sections;
    QFrame* m_search = nullptr;
    QToolButton* m_searchButton = nullptr;
    QLineEdit* m_searchField = nullptr;
};

} // namespace zyv
