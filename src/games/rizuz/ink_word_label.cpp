/*
 * Paints a single word with its two shadows over a rounded card. The setters store a value and
 * drop the cached image; the next paint builds it again from three layers at the screen's real
 * resolution, then draws the card and lays the image on top. A null cache is the mark that a
 * rebuild is due, so whatever alters the look of the word has to go through invalidate. Changes of
 * text or font also alter the wanted size and tell the layout so.
 */
#include "games/rizuz/ink_word_label.h"

#include "ui/color_contrast.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zyv {

namespace {

constexpr int kMargin = 6;   // room for the halo around the glyphs
constexpr int kCardPadding = 16;   // beside the word, inside the card
constexpr double kCardRadius = 12;
const QColor kPaleCard(0xF1, 0xF5, 0xF9);
const QColor kDeepCard(0x1E, 0x29, 0x3B);

// A box blur of the given radius over the alpha channel, run twice (close to a Gaussian); the
// image holds glyphs of one flat colour, which the result keeps.
void blurAlpha(QImage& image, int radius, const QColor& colour)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(line[x]);
    }
    std::vector<int> buffer(alpha.size());
    // Number of pixels under the window: radius 2 covers 5.
    const int span = 2 * radius + 1;
    // Blurs along one direction with a running sum, so the cost per pixel does not grow with the
    // radius. The two buffers must differ, because later windows still read the unblurred values.
    // Positions outside the image repeat the edge pixel.
    auto pass = [&](std::vector<int>& from, std::vector<int>& to, bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> int& {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                return from[size_t(y) * size_t(w) + size_t(x)];
            };
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += at(std::clamp(i, 0, inner - 1));
            for (int i = 0; i < inner; ++i) {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                to[size_t(y) * size_t(w) + size_t(x)] = sum / span;
                // Slides the window by one: the pixel ahead enters, the last one behind leaves.
                // With radius 1 the row 0 0 90 0 0 becomes 0 30 30 30 0.
                sum += at(std::min(i + radius + 1, inner - 1)) - at(std::max(i - radius, 0));
            }
        }
    };
    // Across into the buffer, then down and back, so that each round ends with its result in
    // alpha.
    for (int round = 0; round < 2; ++round) {
        pass(alpha, buffer, true);
        pass(buffer, alpha, false);
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[size_t(y) * size_t(w) + size_t(x)];
            // Premultiplied: each channel scaled by the alpha.
            line[x] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
        }
    }
}

} // namespace

// A tie goes to the pale card.
QColor InkWordLabel::cardFor(const QColor& ink)
{
    return contrastRatio(ink, kPaleCard) >= contrastRatio(ink, kDeepCard) ? kPaleCard : kDeepCard;
}

InkWordLabel::InkWordLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void InkWordLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    invalidate();
    updateGeometry();
}

// The ink has no influence on the size, so the layout is not told.
void InkWordLabel::setInk(const QColor& ink)
{
    if (ink == m_ink)
        return;
    m_ink = ink;
    invalidate();
}

void InkWordLabel::setTextDirection(Qt::LayoutDirection direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    invalidate();
}

int InkWordLabel::lineHeight() const
{
    // A line height of 1.05 of the font size, never less than the font's own ascent and descent.
    const QFontMetricsF metrics(font());
    // A font set in points reports a pixel size of -1 and is converted through the screen's
    // resolution: 12 pt at 96 dpi is 16 px, and 16 * 1.05 rounds up to a line of at least 17.
    const double size = font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF() * logicalDpiY() / 72.0;
    return int(std::ceil(std::max(size * 1.05, metrics.height())));
}

// Adds 2 * (6 + 16) = 44 px to the word's width, the same sum paintEvent uses for the card.
QSize InkWordLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * (kMargin + kCardPadding), lineHeight() + 2 * kMargin};
}

// Leaves the word's width out, so a layout may make the label narrower than its text.
QSize InkWordLabel::minimumSizeHint() const
{
    return {2 * kMargin, lineHeight() + 2 * kMargin};
}

void InkWordLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        invalidate();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void InkWordLabel::resizeEvent(QResizeEvent* event)
{
    invalidate();
    QWidget::resizeEvent(event);
}

void InkWordLabel::invalidate()
{
    m_cache = QImage();
    update();
}

void InkWordLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    // The size is compared in device pixels, so a move to a screen with another scale also
    // rebuilds the image, even with no resize: 120 x 40 at 1.5 is 180 x 60.
    if (m_cache.isNull() || m_cache.size() != (size() * dpr)) {
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(m_direction);
        option.setWrapMode(QTextOption::NoWrap);
        // Draws the word once in a flat colour on a transparent image, which is what blurAlpha
        // expects. The blur is given in logical pixels and scaled below: 2 at a ratio of 1.5
        // becomes 3.
        auto layer = [&](const QColor& colour, int blur, QPointF offset) {
            QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            {
                // The painter lives in its own block so that it has finished with the image before
                // blurAlpha works on the pixels.
                QPainter p(&image);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(font());
                p.setPen(colour);
                p.drawText(QRectF(rect()).translated(offset), m_text, option);
            }
            if (blur > 0)
                blurAlpha(image, int(std::round(blur * dpr)), colour);
            return image;
        };
        QColor halo(Qt::black);
        halo.setAlphaF(0.54);
        // Drawn opaque; the 54 % comes in as the painter's opacity when the layers are put
        // together. The order there matters: black lowest, white over it, the word on top.
        QImage black = layer(Qt::black, 2, {0, 0});
        const QImage white = layer(Qt::white, 1, {0, 1});
        const QImage word = layer(m_ink, 0, {0, 0});
        m_cache = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        p.setOpacity(halo.alphaF());
        p.drawImage(QPointF(0, 0), black);
        p.setOpacity(1.0);
        p.drawImage(QPointF(0, 0), white);
        p.drawImage(QPointF(0, 0), word);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card hugs the word but stops at the widget's edges. A 100 px word in a 300 px label gets
    // a card of 144 px starting at x = 78, centred as the word is.
    const double cardWidth = std::min<double>(width(), QFontMetricsF(font()).horizontalAdvance(m_text) + 2 * (kMargin + kCardPadding));
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardColor());
    painter.drawRoundedRect(QRectF((width() - cardWidth) / 2, 0, cardWidth, height()), kCardRadius, kCardRadius);
    painter.drawImage(QPointF(0, 0), m_cache);
}

} // namespace zyv

#include "moc_ink_word_label.cpp"
