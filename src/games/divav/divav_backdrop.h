#pragma once

#include "games/divav/divav_scene_painter.h"

#include <QImage>

#include <optional>

class QPainter;

namespace zyv {

// The sky, the two ridges and the ground behind the road. They change only with the stage's size
// and theme, and the ridges shift sideways with the bend of the moment: drawn once into images
// wider than the stage, which each frame copies at its ridge's shift to the nearest device pixel.
class DivavBackdrop {
public:
    void paint(QPainter& p, const DivavSceneGeometry& g, double distance, bool dark, qreal dpr);

private:
    struct Key {
        double w = 0;
        double h = 0;
        bool dark = false;
        qreal dpr = 1;
        bool operator==(const Key&) const = default;
    };
    void draw(const DivavSceneGeometry& g, const Key& key);

    std::optional<Key> m_key;
    double m_margin = 0;   // beyond each side of the stage, for the shift
    QImage m_base;         // sky, far ridge and ground, opaque
    QImage m_near;         // the near ridge down to the horizon
    double m_nearTop = 0;
};

} // namespace zyv
