/*
 * Paints a pill-shaped push button entirely by itself, taking size, colours and content from its
 * style and state. Setters store a value and ask for a repaint, and those that can change the
 * width also announce new geometry. The size hint and the painting must count the icon space
 * alike, or the label would no longer fit the width asked for. While busy, a timer drives repaints
 * and a clock gives the ring its angle.
 */
#include "shared/widgets/app_button.h"

#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QPainter>
#include <QTimer>

namespace zyv {

namespace {
constexpr int kIconSize = 20;
constexpr int kIconGap = 8;
constexpr int kButtonHeight = 40;
// Text that sits on the page in the primary colour stays this readable against it.
constexpr double kTextContrast = 4.5;

// The label as shown: the constructor doubled each ampersand so that none becomes a shortcut.
QString shownLabel(const QString& text) { return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")); }
} // namespace

// Doubling turns "Save & go" into "Save && go" for QPushButton; text() returns that doubled form,
// so measuring and drawing go through shownLabel.
AppButton::AppButton(const QString& text, const QString& icon, Style style, QWidget* parent)
    : QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent), m_icon(icon), m_style(style)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    if (style == Style::text) {
        setFlat(true);
        setForegroundRole(QPalette::Link);
    }
    QFont f = font();
    f.setWeight(style == Style::outlined ? QFont::Medium : QFont::DemiBold);
    setFont(f);
}

void AppButton::setThemeColors(SchemeColor ink, SchemeColor ground)
{
    m_themeInk = std::move(ink);
    m_themeGround = std::move(ground);
    update();
}

void AppButton::setIconName(const QString& icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    updateGeometry();
    update();
}

void AppButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        // The timer is made at the first busy spell and then reused; each spell restarts the
        // clock, so the ring begins at the same angle.
        if (!m_spin) {
            m_spin = new QTimer(this);
            m_spin->setInterval(40);
            connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        }
        m_spinClock.start();
        m_spin->start();
    } else if (m_spin) {
        m_spin->stop();
    }
    // Without an icon, the ring makes the button 28 pixels wider while it is busy.
    updateGeometry();
    update();
}

// A filled button with an icon and a label 60 pixels wide asks for 60 + 28 + 44 = 132 by 40
// pixels.
QSize AppButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(shownLabel(text()));
    const int iconWidth = AppIcon::has(m_icon) || m_busy ? kIconSize + kIconGap : 0;
    const int padding = m_style == Style::text ? 24 : 44;
    return {textWidth + iconWidth + padding, minimumHeight() > 0 ? minimumHeight() : kButtonHeight};
}

// The first matching case wins: disabled, then filled, then theme colours if both were given, then
// the palette. Disabled and filled inks skip the contrast adjustment.
QColor AppButton::ink() const
{
    const QPalette& p = palette();
    if (!isEnabled())
        return p.color(QPalette::Disabled, QPalette::ButtonText);
    if (m_style == Style::filled)
        return p.color(QPalette::HighlightedText);
    if (m_themeInk && m_themeGround) {
        const ColorScheme& scheme = AppTheme::active().scheme;
        return withContrast(m_themeInk(scheme), m_themeGround(scheme), kTextContrast);
    }
    return withContrast(p.color(foregroundRole()), p.color(QPalette::Window), kTextContrast);
}

void AppButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const bool enabled = isEnabled();
    // The half-pixel inset centres a one-pixel outline on whole pixels, which keeps it crisp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height rounds the ends fully: a button 40 pixels tall has a box of 39 and a radius
    // of 19.5.
    const double radius = box.height() / 2;
    const QColor ink = this->ink();
    if (m_style == Style::filled) {
        QColor fill = p.color(QPalette::Highlight);
        if (!enabled) {
            // A faint wash of the text colour, not a paler primary: a disabled filled button must
            // not read as one that can be pressed (a faded primary looked almost enabled when dark).
            fill = p.color(QPalette::ButtonText);
            fill.setAlphaF(0.12f);
        } else if (isDown())
            fill = fill.darker(115);
        else if (underMouse())
            fill = fill.lighter(108);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
    } else {
        if (enabled && (isDown() || underMouse())) {
            QColor wash = p.color(QPalette::Highlight);
            wash.setAlphaF(isDown() ? 0.16f : 0.08f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawRoundedRect(box, radius, radius);
        }
        // Drawn after the wash so that the hover tint does not cover the outline.
        if (m_style == Style::outlined) {
            painter.setPen(QPen(p.color(QPalette::Mid), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, radius, radius);
        }
    }
    if (hasFocus() && enabled) {
        painter.setPen(QPen(p.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }
    const QString label = shownLabel(text());
    const bool withIcon = AppIcon::has(m_icon) || m_busy;
    const int textWidth = fontMetrics().horizontalAdvance(label);
    const int contentWidth = textWidth + (withIcon ? kIconSize + kIconGap : 0);
    // Icon and label are centred as one group. At a width of 132 with 88 of content the icon
    // starts at 22 and the label at 50.
    int x = (width() - contentWidth) / 2;
    if (withIcon) {
        const QRectF iconBox(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        if (m_busy) {
            // A three-quarter ring turning once a second.
            const int turn = static_cast<int>(m_spinClock.elapsed() % 1000) * 360 / 1000;
            painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree and grow counterclockwise, so the minus sign
            // turns the ring clockwise; after 250 ms the start is at -90 degrees.
            painter.drawArc(iconBox.adjusted(3, 3, -3, -3), -turn * 16, 270 * 16);
        } else {
            AppIcon::paint(painter, iconBox, m_icon, ink);
        }
        x += kIconSize + kIconGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // Two spare pixels keep the last glyph from being clipped when it reaches past its measured
    // advance.
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace zyv

#include "moc_app_button.cpp"
