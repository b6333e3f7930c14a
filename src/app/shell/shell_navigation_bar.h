#pragma once

#include "app/shell/app_section.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;

namespace zyv {

// One destination of the shell's bar: the section's icon, on a highlighted pill when selected,
// and for Discuss the unread badge over the icon's top-right corner.
class ShellDestinationButton : public QAbstractButton {
    Q_OBJECT
public:
    ShellDestinationButton(AppSection section, QWidget* parent = nullptr);

    AppSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setUnreadCount(int count);
    int unreadCount() const { return m_unread; }

    QSize sizeHint() const override;

    // The badge text: the count, or "99+" from 100 upwards; empty below 1.
    static QString badgeText(int count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF iconRect() const;
    void placeBadge();

    AppSection m_section;
    bool m_selected = false;
    bool m_hovered = false;
    int m_unread = 0;
    QLabel* m_badge = nullptr;
};

// The shell's bottom navigation bar, 56 pixels high, one destination per section.
class ShellNavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit ShellNavigationBar(QWidget* parent = nullptr);

    void setDestinations(const std::vector<AppSection>& sections, int selectedIndex);
    void setUnreadCount(int count);
    const std::vector<ShellDestinationButton*>& destinations() const { return m_buttons; }

signals:
    void destinationTapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
    std::vector<ShellDestinationButton*> m_buttons;
    std::vector<AppSection> m_sections;
    int m_unread = 0;
};

} // namespace zyv
