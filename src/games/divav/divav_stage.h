#pragma once

#include "games/divav/divav_backdrop.h"
#include "games/divav/divav_scene_painter.h"
#include "games/divav/divav_sign.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace zyv {

// What the race hands the stage each frame.
struct DivavStageInputs {
    std::optional<DivavRound> round;   // the active gate's, as arranged
    double distance = 0;
    double courseDistance = 1500;
    double activeGateDistance = 1500;
    std::vector<DivavSkidTrail> skidTrails;
    DivavLane lane = DivavLane::center;
    double steer = 0;
    std::optional<bool> feedbackCorrect;
    double feedbackProgress = 0;
    double speedRatio = 1;
    int countdownStep = 0;
    bool racing = false;
};

DivavStageInputs divavStageInputs(DivavRace& race);

// The drive as the learner sees it: the painted road, car, dial and traffic light, with the signs
// as child labels moved every frame. Taps and swipes become lane choices; keys go to `onKey`.
class DivavStage final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTapSlop = 18;
    static constexpr auto kTapHold = std::chrono::milliseconds(100);
    static constexpr double kSwipeSpeed = 80;   // pixels per second at the end of a drag
    static constexpr auto kCarEase = std::chrono::milliseconds(180);
    static constexpr auto kDialEase = std::chrono::milliseconds(520);
    static inline const QString kInstruction = QStringLiteral("Tap, swipe, or use arrow keys to choose a lane.");

    explicit DivavStage(QWidget* parent = nullptr);
    ~DivavStage() override;

    // One frame at ticker time `now`: the eases step, the signs move, the picture repaints.
    void present(DivavStageInputs inputs, std::chrono::milliseconds now);

    std::function<void(DivavLane)> onSelectLane;
    std::function<void(int step)> onMoveLane;
    std::function<void(int key, bool autoRepeat)> onKey;
    // The stage was shown or hidden (the ticker stops while nobody sees the drive).
    std::function<void(bool visible)> onVisibility;

    DivavSceneGeometry geometry() const { return {double(width()), double(height())}; }
    const DivavStageInputs& inputs() const { return m_inputs; }
    double carCenterX() const { return m_frame.carCenterX; }
    DivavCarPose pose() const { return m_frame.pose; }
    double dialValue() const { return m_frame.dialValue; }
    DivavSign* answerLabel(DivavLane lane) const { return m_answers[size_t(lane)]; }
    DivavSign* promptSign() const { return m_prompt; }
    DivavSign* instructionSign() const { return m_instruction; }
    // Paints the whole picture (the benchmark's frame).
    void paintFrame(QPainter& p);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Press {
        QPointF origin;
        quint64 startedAt = 0;
        bool drag = false;
        bool decided = false;   // a tap already taken (held still)
        std::vector<std::pair<QPointF, quint64>> samples;
    };

    void layoutSigns();
    void fitPrompt(const DivavRound& round, const QRect& band);
    void layoutAnswers(double t);
    // An answer label's size at a (stepped) scale of its approach.
    QSize answerSize(const DivavChoice& choice, double scale) const;
    void tap(const QPointF& at);
    const QImage* sprite(DivavCarPose pose);

    DivavStageInputs m_inputs;
    DivavSceneFrame m_frame;
    std::chrono::milliseconds m_now{0};
    // Eases: the car's lane position (in lanes from the middle) and the dial's value.
    double m_laneFrom = 0, m_laneTo = 0;
    std::chrono::milliseconds m_laneSince{-1000000};
    double m_laneShown = 0;
    double m_dialFrom = 0, m_dialTo = 0;
    std::chrono::milliseconds m_dialSince{-1000000};

    std::array<DivavSign*, 3> m_answers{};
    std::array<double, 3> m_answerScale{{-1, -1, -1}};
    std::array<QSize, 3> m_answerSize{};
    DivavSign* m_prompt = nullptr;
    DivavSign* m_instruction = nullptr;
    QString m_promptKey;
    QRect m_promptBox;
    DivavBackdrop m_backdrop;
    DivavDialCache m_dial;

    std::optional<Press> m_press;
    QTimer* m_hold = nullptr;

    std::array<QImage, 5> m_sprites;
    std::array<QSize, 5> m_spriteSize{};
};

} // namespace zyv
