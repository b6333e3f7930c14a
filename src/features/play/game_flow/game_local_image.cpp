#include "features/play/game_flow/game_local_image.h"

#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>

namespace zyv {

LocalGameImage::LocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("localGameImage"));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    m_image = reader.read();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (m_image.isNull() && errorBuilder) {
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
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, m_image);
}

QWidget* buildLocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder)
{
    return new LocalGameImage(path, errorBuilder);
}

} // namespace zyv
