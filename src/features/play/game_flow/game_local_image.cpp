/*
 * Reads an image file once, in the constructor, and paints the decoded copy centred in the widget.
 * If reading gives a null image, the error builder's widget fills the layout and paintEvent draws
 * nothing.
 */
#include "features/play/game_flow/game_local_image.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainterPath>
#include <QPainter>
#include <QVBoxLayout>

namespace zyv {

namespace {

QImage readImage(const QString& path, const LocalGameImageLimits& limits)
{
    // Tested before the reader is made, so an oversized file is never decoded. A file of exactly
    // the limit passes.
    if (limits.maxFileBytes > 0 && QFileInfo(path).size() > limits.maxFileBytes)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // With a side limit set, an image whose size the reader cannot tell is refused too.
    if (limits.maxSide > 0 && (!stored.isValid() || stored.width() > limits.maxSide || stored.height() > limits.maxSide))
        return {};
    // A stored 4000x3000 image with a 400x400 box is decoded at 400x300. A smaller image is scaled
    // up to the box in the same way.
    if (!limits.decodeSize.isEmpty() && stored.isValid())
        reader.setScaledSize(stored.scaled(limits.decodeSize, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

LocalGameImage::LocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder, QWidget* parent,
                               const LocalGameImageLimits& limits)
    : QWidget(parent), m_cornerRadius(limits.cornerRadius)
{
    setObjectName(QStringLiteral("localGameImage"));
    m_image = path.isEmpty() ? QImage() : readImage(path, limits);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (m_image.isNull() && errorBuilder) {
        // The builder may return null, which leaves the widget blank. Otherwise the layout makes
        // the fallback a child of this widget, which then owns it.
        if (QWidget* fallback = errorBuilder()) {
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(fallback);
        }
    }
}

QSize LocalGameImage::sizeHint() const
{
    return m_image.isNull() ? QWidget::sizeHint() : m_image.size();
}

void LocalGameImage::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    // A 400x300 image in a 200x200 widget is fitted to 200x150 and starts 25 pixels down.
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    if (m_cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(target), m_cornerRadius, m_cornerRadius);
        // The clip follows the fitted image and not the widget, so the corners stay round when
        // there are empty margins.
        painter.setClipPath(clip);
    }
    painter.drawImage(target, m_image);
}

// The widget is made without a parent, so the caller must give it one or delete it.
QWidget* buildLocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder,
                             const LocalGameImageLimits& limits)
{
    return new LocalGameImage(path, errorBuilder, nullptr, limits);
}

} // namespace zyv

#include "moc_game_local_image.cpp"
