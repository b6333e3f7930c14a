/*
 * Draws a compact button by hand: a rounded box, an optional leading icon and one line of text.
 * The setters store their value, then ask for a new size and a repaint. sizeHint and paintEvent
 * both go through textFont and leadingWidth, so the space measured is the space painted. Hover is
 * kept in a flag, while the checked, pressed and focus states come from the base button.
 */
#include "shared/widgets/chip_button.h"

#include "ui/app_theme.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace zyv {

namespace {
// A minimum: sizeHint adds 8 to the font height, so it goes above 32 once the font is taller than
// 24.
constexpr int kChipHeight = 32;
constexpr int kChipPadding = 12;
constexpr int kCheckSize = 18;
constexpr int kChipGap = 4;
} // namespace

ChipButton::ChipButton(const QString& text, bool checkable, QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("chipButton"));
    setCheckable(checkable);
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Checking can bring in the check mark and widen the chip, so the layout has to ask for the
    // size again.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void ChipButton::setTextFont(const QFont& font)
{
    m_textFont = font;
    m_hasTextFont = true;
    updateGeometry();
    update();
}

void ChipButton::setShowsCheckMark(bool shows)
{
    m_showsCheckMark = shows;
    updateGeometry();
    update();
}

void ChipButton::setIconName(const QString& name)
{
    m_iconName = name;
    updateGeometry();
    update();
}

QFont ChipButton::textFont() const { return m_hasTextFont ? m_textFont : font(); }

// Room before the text: 18 + 4 = 22 with an icon or a visible check mark, else 0. With an icon set
// the checked state makes no difference, so toggling leaves the width alone.
int ChipButton::leadingWidth() const
{
    return !m_iconName.isEmpty() || (isChecked() && m_showsCheckMark) ? kCheckSize + kChipGap : 0;
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics fm(textFont());
    return {kChipPadding + leadingWidth() + fm.horizontalAdvance(text()) + kChipPadding, std::max(kChipHeight, fm.height() + 8)};
}

void ChipButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChipButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ChipButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    // Half a pixel inwards, so that the 1-pixel outline is centred on the edge pixels and not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool checked = isChecked();
    QColor fill = palette().color(QPalette::Window);
    QColor textColor = palette().color(QPalette::WindowText);
    if (checked) {
        // The primary fill, not its pale container: a chosen chip stands out from the page (and
        // from its unchosen neighbours) by lightness as well as hue.
        fill = scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Highlight);
        textColor = scheme.onPrimary.isValid() ? scheme.onPrimary : palette().color(QPalette::HighlightedText);
    }
    if (!isEnabled())
        textColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor outline = scheme.outline.isValid() ? scheme.outline : palette().color(QPalette::Mid);
    p.setPen(checked ? Qt::NoPen : QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    // Painted before the icon and the text, so it tints only the box.
    if (isEnabled() && (m_hovered || isDown() || hasFocus())) {
        QColor overlay = palette().color(QPalette::WindowText);
        overlay.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(box, 8, 8);
    }
    int x = kChipPadding;
    if (leadingWidth() > 0) {
        const QString icon = m_iconName.isEmpty() ? QStringLiteral("check") : m_iconName;
        AppIcon::paint(p, QRectF(x, (height() - kCheckSize) / 2.0, kCheckSize, kCheckSize), icon, textColor);
        x += leadingWidth();
    }
    p.setPen(textColor);
    p.setFont(textFont());
    // At the hinted size this leaves 2 pixels to spare: a text 50 wide after a check mark makes a
    // chip of 96, x is 34, and the rectangle is 96 - 34 - 12 + 2 = 52.
    const QRect textRect(x, 0, width() - x - kChipPadding + 2, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               QFontMetrics(textFont()).elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace zyv

#include "moc_chip_button.cpp"
