#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace zyv {

// How a game image is read when its source is outside text (a downloaded pack): decoded straight
// to the size it is shown at, and refused beyond a file size or a side length. The defaults read
// the file whole, as it is.
struct LocalGameImageLimits {
    QSize decodeSize;          // fitted into this box while decoding; empty: the image's own size
    qint64 maxFileBytes = 0;   // 0: no limit
    int maxSide = 0;           // the stored image's width and height; 0: no limit
    double cornerRadius = 0;   // the drawn image's corners
};

// An image file from local storage, scaled to fit its box with its proportions kept and centred.
// A file that cannot be read or decoded, or that passes the limits, shows what the error builder
// makes instead.
class LocalGameImage final : public QWidget {
    Q_OBJECT
public:
    LocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder, QWidget* parent = nullptr,
                   const LocalGameImageLimits& limits = {});

    bool loaded() const { return !m_image.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    double m_cornerRadius = 0;
};

QWidget* buildLocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder,
                             const LocalGameImageLimits& limits = {});

} // namespace zyv
