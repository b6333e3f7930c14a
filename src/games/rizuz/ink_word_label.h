#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace zyv {

// One word drawn in a given ink, centred on a neutral card, over two shadows: a soft black halo
// (54 %, blurred by 2 px) and a white edge 1 px lower (blurred by 1 px). A drop-shadow effect draws
// only one shadow, hence the painting here. The card is a pale or a deep slate, whichever the ink
// stands out from more, so that every ink reads whatever the page's theme (white ink on a light
// page would all but vanish).
class InkWordLabel final : public QWidget {
    Q_OBJECT
public:
    explicit InkWordLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setInk(const QColor& ink);
    const QColor& ink() const { return m_ink; }
    // The card under the word for this ink.
    QColor cardColor() const { return cardFor(m_ink); }
    static QColor cardFor(const QColor& ink);
    // Right to left for Hebrew and Aramaic.
    void setTextDirection(Qt::LayoutDirection direction);
    Qt::LayoutDirection textDirection() const { return m_direction; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void invalidate();
    int lineHeight() const;

    QString m_text;
    QColor m_ink = Qt::black;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    QImage m_cache;   // the word with its shadows at the widget's size
};

} // namespace zyv
