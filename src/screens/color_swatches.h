#pragma once

#include "settings/display_settings.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

namespace zyv {

// The name of a swatch colour (its tooltip); "Color" for one the page does not offer.
QString swatchColorName(QRgb argb);
// The swatches offered for the background and for the word components, per palette.
std::vector<QRgb> backgroundSwatches(ReaderColorPalette palette);
std::vector<QRgb> componentSwatches(ReaderColorPalette palette);

// One round swatch, 32 px; ringed in the theme's primary colour when it is the selected one.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(QRgb color, QWidget* parent = nullptr);
    QRgb color() const { return m_color; }
    bool isRinged() const { return m_ringed; }
    void setRinged(bool ringed);
    QSize sizeHint() const override { return QSize(kDiameter, kDiameter); }

    static constexpr int kDiameter = 32;
    static constexpr int kRing = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb m_color;
    bool m_ringed = false;
};

// A wrapping row of swatches, 8 px apart.
class ColorSwatches : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(QRgb)>;
    explicit ColorSwatches(Handler onSelected, QWidget* parent = nullptr);

    // Rebuilds the row when the list changed; marks the swatch equal to `selected`, if any.
    void setColors(const std::vector<QRgb>& colors, QRgb selected);
    std::vector<ColorSwatch*> swatches() const;

private:
    Handler m_onSelected;
    std::vector<QRgb> m_colors;
};

} // namespace zyv
