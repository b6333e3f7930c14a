#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>

namespace zyv {

// A plain-text sign on a rounded panel: the answers approaching in their lanes, the prompt and the
// instruction above the road. Signs move every frame but change their look seldom, so each keeps
// its drawn panel and shaped text as an image and a frame only copies it.
class DivavSign final : public QLabel {
    Q_OBJECT
public:
    // The text colour of the signs above the road, on their light panels in both themes.
    static inline const QColor kText{0xFF1F2630};

    explicit DivavSign(QWidget* parent = nullptr);
    void setColours(const QColor& background, const QColor& text, double radius, int elevation);

    // Where the baseline of one line of `font` lies, from the sign's top, when the line is centred
    // in a sign `height` high.
    static double baseline(const QFont& font, double height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QSize size;
        qreal dpr = 1;
        QString text;
        QFont font;
        QRgb background = 0;
        QRgb foreground = 0;
        double radius = 0;
        int elevation = 0;
        bool wrap = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void draw(const Look& look);

    QColor m_background;
    double m_radius = 8;
    int m_elevation = 0;
    Look m_drawn;
    QImage m_image;
};

} // namespace zyv
