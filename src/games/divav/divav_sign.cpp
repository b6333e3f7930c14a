/*
 * Paints a rounded text panel through a cached image. Every property that affects the drawing is
 * gathered into a Look; paintEvent() compares the current one with the Look of the last drawing
 * and calls draw() only when they differ, otherwise it just copies the image. Moving a sign
 * therefore costs no text layout, while a change of size, text, font or colour shows at the next
 * paint.
 */
#include "games/divav/divav_sign.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zyv {

namespace {

const QColor kSignPanel(0xF2FFFBF0);

} // namespace

DivavSign::DivavSign(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setColours(kSignPanel, kText, 14, 0);
}

void DivavSign::setColours(const QColor& background, const QColor& text, double radius, int elevation)
{
    // The text colour has no member of its own: it lives in the palette, so it is compared there.
    if (background == m_background && text == palette().color(QPalette::WindowText) && radius == m_radius
        && elevation == m_elevation)
        return;
    m_background = background;
    m_radius = radius;
    m_elevation = elevation;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, text);
    setPalette(palette);
    update();
}

double DivavSign::baseline(const QFont& font, double height)
{
    const QFontMetricsF metrics(font);
    // With ascent 15, descent 5 and height 40 this gives (40 - 20) / 2 + 15 = 25.
    return (height - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
}

DivavSign::Look DivavSign::look() const
{
    // Whatever draw() reads must be part of this value, or a change to it would leave the old
    // image on screen.
    return {size(), devicePixelRatioF(), text(), font(), m_background.rgba(), palette().color(QPalette::WindowText).rgba(),
            m_radius, m_elevation, wordWrap()};
}

void DivavSign::draw(const Look& look)
{
    m_drawn = look;
    m_image = QImage(look.size * look.dpr, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(look.dpr);
    m_image.fill(Qt::transparent);
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(QPointF(0, 0), QSizeF(look.size));
    // The panel gives up this many pixels at its bottom so that the shadow, shifted down by the
    // same amount, still fits in the image. Elevation 6 gives a lift of 3 and a shadow alpha of 30
    // + 48 = 78.
    const int lift = std::min(look.elevation, 3);
    const QRectF box = whole.adjusted(0, 0, 0, -lift);
    if (look.elevation > 0) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, lift), look.radius, look.radius);
        p.fillPath(shadow, QColor(0, 0, 0, 30 + 8 * look.elevation));
    }
    QPainterPath panel;
    panel.addRoundedRect(box, look.radius, look.radius);
    p.fillPath(panel, QColor::fromRgba(look.background));
    p.setFont(look.font);
    p.setPen(QColor::fromRgba(look.foreground));
    p.setLayoutDirection(look.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    if (look.wrap) {
        p.drawText(whole, Qt::AlignCenter | Qt::TextWordWrap, look.text);
        return;
    }
    // One line, centred on its line box like a label's; it may overflow the sign's width.
    const QFontMetricsF metrics(look.font);
    const QRectF line(0, baseline(look.font, whole.height()) - metrics.ascent(), whole.width(),
                      metrics.ascent() + metrics.descent());
    p.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, look.text);
}

void DivavSign::paintEvent(QPaintEvent*)
{
    const Look now = look();
    if (now.size.isEmpty())
        return;
    if (m_image.isNull() || !(now == m_drawn))
        draw(now);
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_image);
}

} // namespace zyv

#include "moc_divav_sign.cpp"
