/*
 * Paints the whole queue as one widget of fixed height and turns clicks and keys into calls of the
 * open callback with a row index. rowHeight() gives the pitch that painting, hit testing and the
 * widget's height share, and textRect() the column that both drawing and eliding use. Pointer
 * movement sets m_hovered, while clicks and arrow keys set m_current; both hold -1 for no row, and
 * paintEvent() tints rows by them.
 */
#include "features/admin/suggestions/suggestion_queue_list.h"

#include "features/admin/admin_components.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zyv {

namespace {

constexpr int kQueueRowPadding = 8;
constexpr int kQueueIconSize = 22;
constexpr int kQueueRadius = 8;

QFont queueSubtitleFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * kSmallBodyScale);
    return font;
}

} // namespace

SuggestionQueueList::SuggestionQueueList(std::vector<Row> rows, std::function<void(int)> open, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_open(std::move(open))
{
    setObjectName(QStringLiteral("admin.suggestions.rows"));
    // Without tracking, move events come only while a button is held, and the hover tint needs
    // them at other times too.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(std::max(1, rowCount() * rowHeight()));
    setAccessibleName(QStringLiteral("Suggestions"));
}

// With a title line of 20 px and subtitle lines of 16 px the pitch is 16 + 20 + 32 + 1 = 69.
int SuggestionQueueList::rowHeight() const
{
    const QFontMetrics title(font());
    const QFontMetrics small(queueSubtitleFont(font()));
    return 2 * kQueueRowPadding + title.height() + 2 * small.height() + 1;   // and the line under it
}

QSize SuggestionQueueList::sizeHint() const
{
    return {400, std::max(1, rowCount() * rowHeight())};
}

QRect SuggestionQueueList::textRect(int index) const
{
    // At a width of 400 the text starts at 38 and is 400 - 38 - 22 - 24 = 316 wide, so it ends at
    // 354, 16 px before the chevron at 370.
    const int left = kQueueRowPadding * 2 + kQueueIconSize;
    return QRect(left, index * rowHeight() + kQueueRowPadding, width() - left - kQueueIconSize - 3 * kQueueRowPadding,
                 rowHeight() - 2 * kQueueRowPadding - 1);
}

QString SuggestionQueueList::subtitleShown(int index) const
{
    // The floor of 120 keeps eliding meaningful when the list is so narrow that the column's width
    // is tiny or negative.
    return adminElidedLines(row(index).subtitle, queueSubtitleFont(font()), std::max(textRect(index).width(), 120), 2);
}

int SuggestionQueueList::rowAt(int y) const
{
    // Division truncates towards zero, so y = -5 would land in row 0; the test of y itself is what
    // rejects it.
    const int index = y / rowHeight();
    return y >= 0 && index < rowCount() ? index : -1;
}

void SuggestionQueueList::activate(int index)
{
    // Takes -1 from a click below the rows or from Enter before a row is chosen; calling an empty
    // std::function would throw.
    if (index >= 0 && index < rowCount() && m_open)
        m_open(index);
}

void SuggestionQueueList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = AppTheme::active().scheme;
    const QFont subtitleFont = queueSubtitleFont(font());
    const int height = rowHeight();
    // With a pitch of 69, a dirty area from y = 100 to 300 draws rows 1 to 4. An empty list gives
    // last = -1 and draws nothing.
    const int first = std::max(0, event->rect().top() / height);
    const int last = std::min(rowCount() - 1, event->rect().bottom() / height);
    for (int i = first; i <= last; ++i) {
        // One pixel short of the pitch: row 0 fills 0 to 67 and its separator lies at 68.
        const QRect box(0, i * height, width(), height - 1);
        if (i == m_hovered || (i == m_current && hasFocus())) {
            QColor wash = scheme.onSurface;
            wash.setAlphaF(0.06f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawRoundedRect(QRectF(box), kQueueRadius, kQueueRadius);
        }
        const int iconTop = box.top() + (height - kQueueIconSize) / 2;
        AppIcon::paint(painter, QRectF(kQueueRowPadding, iconTop, kQueueIconSize, kQueueIconSize), m_rows[i].icon,
                       scheme.primary);
        AppIcon::paint(painter, QRectF(width() - kQueueIconSize - kQueueRowPadding, iconTop, kQueueIconSize, kQueueIconSize),
                       QStringLiteral("chevron_right"), scheme.onSurfaceVariant);
        const QRect text = textRect(i);
        painter.setPen(scheme.onSurface);
        painter.setFont(font());
        const QFontMetrics titleMetrics(font());
        painter.drawText(QRect(text.left(), text.top(), text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(m_rows[i].title, Qt::ElideRight, text.width()));
        painter.setPen(scheme.onSurfaceVariant);
        painter.setFont(subtitleFont);
        painter.drawText(QRect(text.left(), text.top() + titleMetrics.height(), text.width(),
                               text.height() - titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, subtitleShown(i));
        if (i + 1 < rowCount())
            painter.fillRect(QRect(0, box.bottom() + 1, width(), 1), scheme.outlineVariant);
    }
}

void SuggestionQueueList::mouseMoveEvent(QMouseEvent* event)
{
    const int hovered = rowAt(event->position().toPoint().y());
    // Repaints only when the pointer enters another row, not on each pixel of movement.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SuggestionQueueList::leaveEvent(QEvent* event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void SuggestionQueueList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_current = rowAt(event->position().toPoint().y());
        activate(m_current);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SuggestionQueueList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // The ends do not wrap, and from -1 either key goes to row 0 when there are rows.
    case Qt::Key_Down: m_current = std::min(rowCount() - 1, m_current + 1); update(); return;
    case Qt::Key_Up: m_current = std::max(0, m_current - 1); update(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: activate(m_current); return;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zyv

#include "moc_suggestion_queue_list.cpp"
