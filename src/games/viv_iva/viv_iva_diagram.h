#pragma once

#include "games/viv_iva/viv_iva_game.h"
#include "games/viv_iva/viv_iva_visual_data.h"
#include "ui/app_theme.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QVariantAnimation;

namespace zyv {

// The diagram's own space, scaled as a whole to the widget.
inline constexpr double kVivIvaDiagramWidth = 760;
inline constexpr double kVivIvaDiagramHeight = 460;
// The reference block.
inline const QRectF kVivIvaReferenceRect{322.5, 115, 115, 150};

struct VivIvaCircle {
    QPointF centre;
    double radius = 0;
};

QPointF fallbackVivIvaTargetCenter(const QString& semanticId);
QPointF fallbackVivIvaPathStart(const QString& semanticId);
// Where the heart rests: the assignment's heart (the given one, else the meaning's), else the fallback.
QPointF vivIvaTargetCenter(const QString& semanticId, const VivIvaVisualData& data,
                           const VivIvaVisualAssignment* assignment = nullptr);

// None for (nearly) collinear points.
std::optional<VivIvaCircle> circleThrough(QPointF p1, QPointF p2, QPointF p3);
// The signed sweep from a0 to a2 that passes a1.
double sweepThroughControl(double a0, double a1, double a2);
// The two strokes of an arrow head at `tip` pointing along `angle`.
std::pair<QLineF, QLineF> vivIvaArrowHead(QPointF tip, double angle);

// From the animation value (none once revealed): how far the path has grown, and the ring's pulse.
double vivIvaPathProgress(std::optional<double> value);
double vivIvaStatePulse(std::optional<double> value);

// Paints the whole diagram in its own space (the painter's window is that space): reference,
// front marker, boundary, other hearts, the path or ring, and the heart.
void paintVivIvaDiagram(QPainter& painter, const ColorScheme& scheme, const VivIvaRound& round,
                        const VivIvaVisualData& data, std::optional<double> value);

// The scene of a round: the heart placed or moving relative to its reference, looping every
// 2.4 s until the round is revealed.
class VivIvaDiagram final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 2400;

    explicit VivIvaDiagram(QWidget* parent = nullptr);
    ~VivIvaDiagram() override;

    void setRound(std::shared_ptr<const VivIvaRound> round, std::shared_ptr<const VivIvaVisualData> data,
                  bool revealed);
    bool animating() const;
    // The value the next paint uses; none once revealed.
    std::optional<double> animationValue() const;
    // Holds the loop at one value (screenshots, tests).
    void setAnimationValue(double value);

    // The tallest the diagram may grow, so that the page around it fits its window; it never
    // goes below kMinimumHeight.
    static constexpr int kMinimumHeight = 150;
    void setHeightCap(int cap);
    int heightCap() const { return m_heightCap; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncAnimation();

    std::shared_ptr<const VivIvaRound> m_round;
    std::shared_ptr<const VivIvaVisualData> m_data;
    bool m_revealed = false;
    QVariantAnimation* m_animation = nullptr;
    std::optional<double> m_heldValue;
    int m_heightCap = QWIDGETSIZE_MAX;
};

} // namespace zyv
