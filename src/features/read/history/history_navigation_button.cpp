/*
 * Drives a tool button that runs an action on a short press and opens a menu of history stops on a
 * long press or context click. A left press starts a single-shot timer; the release stops it, and
 * if the timer ran out first the click is suppressed. Setting the press action or the targets goes
 * through refresh, which ties the enabled state to the action and the tooltip to the target count.
 * The direction is read from the empty text alone.
 */
#include "features/read/history/history_navigation_button.h"

#include "ui/app_theme.h"
#include "shared/widgets/themed_icon.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace zyv {

HistoryNavigationButton::HistoryNavigationButton(QString icon, QString emptyText, QWidget* parent)
    : QToolButton(parent), m_emptyText(std::move(emptyText))
{
    // isForward compares m_emptyText, which the initializer list has already filled at this point.
    setObjectName(isForward() ? QStringLiteral("historyForward") : QStringLiteral("historyBack"));
    setAccessibleName(isForward() ? QStringLiteral("Forward") : QStringLiteral("Back"));
    setThemedIcon(this, icon, 22);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        setDown(false);
        openMenu();
    });
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_press)
            m_press();
    });
    refresh();
}

bool HistoryNavigationButton::isForward() const { return m_emptyText == QLatin1String(kNoForwardDestinations); }

void HistoryNavigationButton::setPressAction(std::function<void()> action)
{
    m_press = std::move(action);
    refresh();
}

void HistoryNavigationButton::setTargets(std::vector<VerseHistoryTarget> targets)
{
    m_targets = std::move(targets);
    refresh();
}

void HistoryNavigationButton::refresh()
{
    // Without a target to press towards there is nothing to list either (the back target is the
    // first back stop, the forward one comes from the forward stops).
    setEnabled(static_cast<bool>(m_press));
    setToolTip(historyButtonTooltip(m_emptyText, int(m_targets.size())));
    update();
}

QMenu* HistoryNavigationButton::openMenu(const QPoint& globalPos)
{
    // Closing the earlier menu lets WA_DeleteOnClose dispose of it; m_menu is a QPointer, so it
    // turns null once that menu is gone.
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("historyMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 16px; }")
                            .arg(kMenuItemHeight - 8));
    if (m_targets.empty()) {
        menu->addAction(m_emptyText)->setEnabled(false);
    } else {
        // The menu is capped, while badgeCount reports the full number of targets.
        const size_t shown = std::min<size_t>(m_targets.size(), kHistoryMenuMaxItems);
        for (size_t i = 0; i < shown; ++i) {
            // The id is copied into the handler, so a setTargets call while the menu is open
            // cannot change what an entry selects.
            const int64_t id = m_targets[i].stopId;
            QAction* action = menu->addAction(m_targets[i].stop.label());
            action->setData(QVariant::fromValue<qint64>(id));
            connect(action, &QAction::triggered, this, [this, id] {
                if (m_select)
                    m_select(id);
            });
        }
    }
    m_menu = menu;
    menu->popup(globalPos);
    return menu;
}

std::optional<int> HistoryNavigationButton::badgeCount() const
{
    if (!isForward() || m_targets.size() < 2)
        return std::nullopt;
    return int(m_targets.size());
}

void HistoryNavigationButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Cleared on each left press, because the release that ends a long press may go to the
        // open popup instead of this button.
        m_longPressed = false;
        m_longPress.start();
    }
    QToolButton::mousePressEvent(event);
}

void HistoryNavigationButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_longPress.stop();
    if (m_longPressed) {
        // The long press already opened the list; a button no longer down does not click.
        setDown(false);
        m_longPressed = false;
    }
    QToolButton::mouseReleaseEvent(event);
}

void HistoryNavigationButton::contextMenuEvent(QContextMenuEvent* event)
{
    // Stopping the timer keeps a held press from opening a second menu after this one.
    m_longPress.stop();
    openMenu(event->globalPos());
    event->accept();
}

void HistoryNavigationButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    const auto number = badgeCount();
    if (!number)
        return;
    // The count badge of a forward button with more than one path.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor fill = scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Highlight);
    const QColor ink = scheme.onPrimary.isValid() ? scheme.onPrimary : palette().color(QPalette::HighlightedText);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    const QString count = QString::number(*number);
    // The width is the digits plus 6, but at least 14 so that a single digit sits in a circle:
    // digits 12 wide give 18. In a button 40 wide that badge starts at x 21 and ends one pixel
    // from the right edge.
    const int w = std::max(14, QFontMetrics(f).horizontalAdvance(count) + 6);
    const QRectF badge(width() - w - 1, 1, w, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(badge, 7, 7);
    p.setPen(ink);
    p.drawText(badge, Qt::AlignCenter, count);
}

} // namespace zyv

#include "moc_history_navigation_button.cpp"
