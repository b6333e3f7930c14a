#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace zyv {

// An image file from local storage, scaled to fit its box with its proportions kept and centred.
// A file that cannot be read or decoded shows what the error builder makes instead.
class LocalGameImage final : public QWidget {
    Q_OBJECT
public:
    LocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder, QWidget* parent = nullptr);

    bool loaded() const { return !m_image.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

QWidget* buildLocalGameImage(const QString& path, const std::function<QWidget*()>& errorBuilder);

} // namespace zyv
