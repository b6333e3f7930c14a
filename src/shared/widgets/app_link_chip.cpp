/*
 * A button that draws itself: a rounded box, the link's icon and a label cut to fit. A click, by
 * mouse or keyboard, passes the link to the navigator. Measured and elided text is cached against
 * the label and width it was made for, and a font change resets both caches.
 */
#include "shared/widgets/app_link_chip.h"

#include "ui/app_theme.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QPainter>

namespace zyv {

namespace {
constexpr int kLinkChipHeight = 32;
constexpr int kLinkChipPadding = 8;
constexpr int kLinkChipGap = 6;
} // namespace

AppLinkChip::AppLinkChip(QString link, std::optional<QString> label, AppLinkNavigator navigator, QWidget* parent)
    : QAbstractButton(parent), m_link(std::move(link)), m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("appLinkChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Reads m_link because the link parameter has already been moved from.
    setText(label.value_or(AppLinkNavigator::labelFor(m_link)));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { spawn(m_navigator.open(this, m_link), "link chip"); });
}

QSize AppLinkChip::sizeHint() const
{
    // A new label needs no event to be noticed, as the text is compared here; a new font does, so
    // changeEvent() sets the width to -1.
    if (m_textWidth < 0 || m_measuredText != text()) {
        m_measuredText = text();
        m_textWidth = fontMetrics().horizontalAdvance(m_measuredText);
    }
    // A 60 pixel label gives 8 + 18 + 6 + 60 + 8 + 4 = 104. paintEvent() then leaves 104 - 32 - 8
    // = 64 for the text, so a chip at its hint is not elided.
    return {kLinkChipPadding + kIconSize + kLinkChipGap + m_textWidth + kLinkChipPadding + 4, kLinkChipHeight};
}

void AppLinkChip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_textWidth = -1;
        m_elidedWidth = -1;
    }
    QAbstractButton::changeEvent(event);
}

void AppLinkChip::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AppLinkChip::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AppLinkChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    // The half pixel inset puts the centre of the one pixel outline on pixel centres, keeping
    // straight edges sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Window);
    // The overlay is translucent, so the opaque base is painted first and the overlay becomes the
    // fill of the second box. Pressed wins over hover and focus: 12% against 8%.
    if (m_hovered || isDown() || hasFocus()) {
        QColor overlay = palette().color(QPalette::WindowText);
        overlay.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, 8, 8);
        fill = overlay;
    }
    QColor outline = scheme.outline.isValid() ? scheme.outline : palette().color(QPalette::Mid);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    const QColor iconColor = scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Link);
    const QRectF icon(kLinkChipPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    AppIcon::paint(p, icon, AppLinkNavigator::iconFor(m_link), iconColor);
    p.setPen(palette().color(QPalette::WindowText));
    const QRect textRect(kLinkChipPadding + kIconSize + kLinkChipGap, 0, width() - (kLinkChipPadding + kIconSize + kLinkChipGap) - kLinkChipPadding, height());
    if (m_elidedWidth != textRect.width() || m_elidedFor != text()) {
        m_elidedFor = text();
        m_elidedWidth = textRect.width();
        m_elided = fontMetrics().elidedText(m_elidedFor, Qt::ElideRight, m_elidedWidth);
    }
    m_drawnLabel.draw(p, textRect, m_elided);
}

} // namespace zyv

#include "moc_app_link_chip.cpp"
