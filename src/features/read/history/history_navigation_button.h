#pragma once

#include "features/read/history/reader_history.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>



namespace zyv {

// One entry of a back or forward list: the stop's id and the stop as it was when listed.
struct VerseHistoryTarget {
    int64_t stopId = 0;
    ReaderHistoryStop stop;
};

// A back or forward button of the reader: a press goes to its target, a long press (or a right
// click) lists the stops it could go to. Without a press action it is disabled.
class HistoryNavigationButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kMenuItemHeight = 48;

    HistoryNavigationButton(QString icon, QString emptyText, QWidget* parent = nullptr);

    void setPressAction(std::function<void()> action);
    void setTargets(std::vector<VerseHistoryTarget> targets);
    void setSelectAction(std::function<void(int64_t)> action) { m_select = std::move(action); }

    bool isForward() const;
    const std::vector<VerseHistoryTarget>& targets() const { return m_targets; }
    // The number on a forward button that has several paths to choose from; none otherwise.
    std::optional<int> badgeCount() const;
    // The menu of stops, open at `globalPos`; null when it could not be shown.
    QMenu* openMenu(const QPoint& globalPos);
    QMenu* openMenu() { return openMenu(mapToGlobal(rect().center())); }
    QMenu* shownMenu() const { return m_menu; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QString m_emptyText;
    std::function<void()> m_press;
    std::function<void(int64_t)> m_select;
    std::vector<VerseHistoryTarget> m_targets;
    QTimer m_longPress;
    bool m_longPressed = false;
    QPointer<QMenu> m_menu;
};

} // namespace zyv
