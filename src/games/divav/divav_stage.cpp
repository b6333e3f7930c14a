/*
 * Shows the race and turns pointer and key input into callbacks. divavStageInputs() copies the
 * race's state, and present() takes that copy with the current time, eases the car's lane and the
 * dial towards their targets, fills m_frame, places the signs and asks for a repaint. Painting
 * then draws the scene, car and dial from m_frame, while the signs are child widgets that paint
 * themselves on top. Input never changes the race here: taps, swipes, keys and visibility go out
 * through the on... callbacks, each of which may be unset.
 */
#include "games/divav/divav_stage.h"

#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "platform/assets/asset_bundle.h"
#include "ui/app_theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

const QColor kInstructionPanel(0xF5FFF1D0);

double easeOutCubic(double x)
{
    const double t = std::clamp(x, 0.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}

double eased(double from, double to, std::chrono::milliseconds since, std::chrono::milliseconds now,
             std::chrono::milliseconds length)
{
    // Past `length` the clamp holds the result at `to`, so callers need not notice when a move has
    // ended. Halfway through, 1 - 0.5³ = 0.875 of the way is already covered.
    return from + (to - from) * easeOutCubic(double((now - since).count()) / double(length.count()));
}

// Loaded once, on first use, and indexed by pose. A missing asset leaves a null image, which
// sprite() reports as nullptr.
const std::array<QImage, 5>& carImages()
{
    static const std::array<QImage, 5> images = [] {
        std::array<QImage, 5> out;
        for (int i = 0; i < 5; ++i) {
            const QString key = divavCarAsset(DivavCarPose(i));
            if (AssetBundle::exists(key))
                out[size_t(i)].loadFromData(AssetBundle::load(key), "PNG");
        }
        return out;
    }();
    return images;
}

// The prompt's text keeps this far above the highest answer label; it is never set smaller than
// kSmallestPrompt pixels.
constexpr double kPromptGap = 6;
constexpr int kSmallestPrompt = 24;

// Answer fonts change in small steps of the approach only: a new font each frame would lay the
// labels out anew each frame.
double steppedScale(double t)
{
    // Rounds to steps of 0.02: a scale of 1.013 becomes round(50.65) / 50 = 1.02.
    return std::round(divavApproachScale(t) * 50) / 50;
}

QFont choiceFont(const QFont& base, const std::optional<BiblicalLanguage>& language, double scale)
{
    // At scale 1 this is 19.2, giving 19 pixels for text without a language, 17.28 for Greek and
    // 34.56 for the other languages.
    const double s = 16 * scale * 1.2;
    QFont font;
    if (!language) {
        font = base;
        font.setPixelSize(std::max(1, int(std::lround(s))));
    } else if (*language == BiblicalLanguage::greek) {
        font = originalLanguageFont(*language, 0.9 * s);
    } else {
        font = originalLanguageFont(*language, 1.8 * s);
    }
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

// The round is copied, not pointed to, so the stage can keep the inputs and lay out again on a
// resize without asking the race.
DivavStageInputs divavStageInputs(DivavRace& race)
{
    DivavStageInputs in;
    if (const DivavRound* round = race.activeRound())
        in.round = *round;
    in.distance = race.distance();
    in.courseDistance = race.courseDistance();
    in.activeGateDistance = race.activeGateDistance();
    in.skidTrails = race.skidTrails();
    in.lane = race.lane();
    in.steer = race.steer();
    in.feedbackCorrect = race.feedbackCorrect();
    in.feedbackProgress = race.feedbackProgress();
    in.speedRatio = race.speed() / DivavRace::kStartSpeed;
    in.countdownStep = race.countdownStep();
    in.racing = race.racing();
    return in;
}

// ---- stage ----

DivavStage::DivavStage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("divavStage"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_prompt = new DivavSign(this);
    m_prompt->setObjectName(QStringLiteral("divav-current-prompt"));
    m_prompt->hide();
    m_instruction = new DivavSign(this);
    m_instruction->setObjectName(QStringLiteral("divav-instruction"));
    m_instruction->setColours(kInstructionPanel, DivavSign::kText, 16, 0);
    m_instruction->setText(kInstruction);
    QFont font = gameTextFont(this->font(), GameTextStyle::headlineSmall);
    font.setWeight(QFont::ExtraBold);
    m_instruction->setFont(font);
    m_instruction->setWordWrap(true);
    // Made after the signs above the road, the answers stand in front of them.
    static const char* const kNames[] = {"divav-lane-left", "divav-lane-center", "divav-lane-right"};
    // The index is the lane's enum value: layoutAnswers() picks a label by lane, and tap() turns a
    // label's index back into its lane.
    for (int i = 0; i < 3; ++i) {
        auto* label = new DivavSign(this);
        label->setObjectName(QString::fromLatin1(kNames[i]));
        label->hide();
        m_answers[size_t(i)] = label;
    }
    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(int(kTapHold.count()));
    connect(m_hold, &QTimer::timeout, this, [this] {
        // A press held in place counts as a tap without waiting for the release. `decided` then
        // keeps the release from selecting a second time.
        if (m_press && !m_press->drag && !m_press->decided) {
            m_press->decided = true;
            tap(m_press->origin);
        }
    });
    m_frame.carCenterX = width() / 2.0;
}

DivavStage::~DivavStage() = default;

const QImage* DivavStage::sprite(DivavCarPose pose)
{
    const size_t i = size_t(pose);
    const QImage& original = carImages()[i];
    if (original.isNull())
        return nullptr;
    // Scaled once per car size: a full-size image drawn smaller every frame is slow.
    const QSize box = geometry().carSize().toSize() * devicePixelRatioF();
    // Compared with the requested box, not with the image's own size: keeping the aspect ratio can
    // leave the image smaller than the box, and it would then be scaled anew each frame.
    if (m_spriteSize[i] != box) {
        // Premultiplied, as the paint engine blends it: no conversion per frame.
        m_sprites[i] = original.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_sprites[i].setDevicePixelRatio(devicePixelRatioF());
        m_spriteSize[i] = box;
    }
    return &m_sprites[i];
}

// `inputs` is taken by value because resizeEvent() passes m_inputs itself, which is overwritten
// below.
void DivavStage::present(DivavStageInputs inputs, std::chrono::milliseconds now)
{
    m_now = now;
    const DivavSceneGeometry g = geometry();
    const double laneTarget = int(inputs.lane) - 1;
    // Lanes count as -1, 0 and 1 from the centre. A new target starts from the position last
    // shown, so a steer in the middle of a move bends the path instead of making the car jump.
    if (laneTarget != m_laneTo) {
        m_laneFrom = m_laneShown;
        m_laneTo = laneTarget;
        m_laneSince = now;
    }
    m_laneShown = eased(m_laneFrom, m_laneTo, m_laneSince, now, kCarEase);
    // Outside the race the dial eases back to zero, whatever the speed ratio says.
    const double dialTarget = inputs.racing ? inputs.speedRatio : 0;
    if (dialTarget != m_dialTo) {
        m_dialFrom = m_frame.dialValue;
        m_dialTo = dialTarget;
        m_dialSince = now;
    }
    m_frame.dialValue = eased(m_dialFrom, m_dialTo, m_dialSince, now, kDialEase);
    m_frame.dark = AppTheme::active().scheme.dark;
    m_frame.distance = inputs.distance;
    m_frame.courseDistance = inputs.courseDistance;
    m_frame.skidTrails = inputs.skidTrails;
    const double carY = g.carLineY();
    // A lane is a third of the road's width, so a car halfway to the left lane (-0.5) on a road
    // 900 wide stands 150 left of the road's centre. g.carCenterX() then keeps the whole car on
    // the stage.
    m_frame.carCenterX =
        g.carCenterX(g.w / 2 + g.curveOffset(carY, inputs.distance) + m_laneShown * g.roadWidth(carY) / 3);
    m_frame.pose = divavCarPose(inputs.steer, inputs.lane);
    m_frame.feedbackCorrect = inputs.feedbackCorrect;
    m_frame.feedbackProgress = inputs.feedbackProgress;
    m_frame.countdownStep = inputs.countdownStep;
    m_frame.racing = inputs.racing;
    // Must come after the last read of `inputs` and before layoutSigns(), which reads m_inputs.
    m_inputs = std::move(inputs);
    layoutSigns();
    update();
}

void DivavStage::layoutSigns()
{
    const QRect band(18, 10, std::max(0, width() - 36), 0);
    const bool racing = m_inputs.racing;
    m_instruction->setVisible(!racing);
    if (!racing) {
        // The text is measured 32 narrower than the panel and gets 24 of extra height, so wrapped
        // lines keep clear of the rounded edge.
        const int height = m_instruction->heightForWidth(band.width() - 32);
        m_instruction->setGeometry(band.left(), band.top(), band.width(), std::max(48, height + 24));
    }
    const DivavRound* round = m_inputs.round ? &*m_inputs.round : nullptr;
    m_prompt->setVisible(racing && round);
    if (racing && round) {
        // Fitting measures text several times, so it runs only when the round's key, its prompt or
        // the stage size changes; other frames reuse m_promptBox.
        const QString key = round->key + QLatin1Char('|') + round->prompt + QLatin1Char('|') + QString::number(width())
                            + QLatin1Char('x') + QString::number(height());
        if (key != m_promptKey) {
            m_promptKey = key;
            fitPrompt(*round, band);
        }
        m_prompt->setGeometry(m_promptBox);
    }
    // The share of the view depth still ahead of the active gate: 0.5 when it is half of
    // kViewDepth away, 0 once it is reached. At 1 the gate is still too far off and the answers
    // stay hidden.
    const double a = round ? std::clamp((m_inputs.activeGateDistance - m_inputs.distance) / DivavRace::kViewDepth, 0.0, 1.0)
                           : 1.0;
    const bool answers = racing && round && a < 1;
    for (DivavSign* label : m_answers)
        label->setVisible(answers);
    if (answers)
        layoutAnswers(DivavSceneGeometry::worldDepthT(m_inputs.distance, m_inputs.activeGateDistance));
}

void DivavStage::fitPrompt(const DivavRound& round, const QRect& band)
{
    QFont font;
    if (round.promptLanguage) {
        font = originalLanguageFont(*round.promptLanguage,
                                    0.62 * OriginalLanguageGameTypography::promptFontSize(*round.promptLanguage, width()));
        font.setWeight(QFont::Bold);
    } else {
        font = this->font();
        font.setPixelSize(int(std::lround(1.1 * 22)));
        font.setWeight(QFont::ExtraBold);
    }
    // A gate's answers come over the horizon higher than they stand later (the center one above
    // the others): the prompt's text keeps above the highest of them, set smaller where the stage
    // is too low for the size its width gives.
    const DivavSceneGeometry g = geometry();
    // Stands in for the round's real answers: only the label's height matters here, and that comes
    // from the font, so the text can be empty.
    const DivavChoice center{DivavLane::center, QString(), false, round.choiceLanguage};
    double ceiling = g.h;
    // Samples depths 0 to 0.5 in steps of 0.05 and keeps the highest label top, less the gap.
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 20.0;
        const QSizeF label(0, answerSize(center, steppedScale(t)).height());
        ceiling = std::min(ceiling, divavLabelOrigin(g, DivavLane::center, t, 0, label).y() - kPromptGap);
    }
    int height = 0;
    // Measures first and tests afterwards, so `height` belongs to the font that is finally set. At
    // most four reductions are made, and none goes below kSmallestPrompt.
    for (int attempt = 0;; ++attempt) {
        height = QFontMetrics(font).height() + 20;
        const double inkBottom = band.top() + DivavSign::baseline(font, height)
                                 + QFontMetricsF(font).tightBoundingRect(round.prompt).bottom();
        if (inkBottom <= ceiling || font.pixelSize() <= kSmallestPrompt || attempt == 4)
            break;
        // Scales by the room there is over the room needed: with the band at 10, a ceiling of 70
        // and ink down to 90, 60 / 80 turns 40 pixels into 30. The limit of 0.97 makes a near miss
        // shrink noticeably too, rather than use up an attempt on almost nothing.
        const double fit = std::min(0.97, (ceiling - band.top()) / (inkBottom - band.top()));
        font.setPixelSize(std::max(kSmallestPrompt, int(std::floor(font.pixelSize() * fit))));
    }
    m_prompt->setFont(font);
    m_prompt->setText(round.prompt);
    m_promptBox = QRect(band.left(), band.top(), band.width(), height);
}

QSize DivavStage::answerSize(const DivavChoice& choice, double scale) const
{
    const QFontMetricsF metrics(choiceFont(font(), choice.language, scale));
    // Leaves 9 at each side and 6 above and below the text, but never goes under 42 × 24, so that
    // a very short answer still gives a usable target for a tap.
    return {int(std::ceil(std::max(42.0, metrics.horizontalAdvance(choice.text) + 18))),
            int(std::ceil(std::max(24.0, metrics.height() + 12)))};
}

void DivavStage::layoutAnswers(double t)
{
    const DivavSceneGeometry g = geometry();
    const ColorScheme& scheme = AppTheme::active().scheme;
    const double scale = steppedScale(t);
    for (const DivavChoice& choice : m_inputs.round->choices) {
        const size_t lane = size_t(choice.lane);
        DivavSign* label = m_answers[lane];
        // The answer in the car's lane stands out by its colours and a deeper shadow, and follows
        // the car as soon as the lane changes, ahead of the eased movement.
        const bool carLane = choice.lane == m_inputs.lane;
        QColor background = carLane ? scheme.primaryContainer : scheme.surfaceContainerHighest;
        background.setAlphaF(0.96f);
        label->setColours(background, carLane ? scheme.onPrimaryContainer : scheme.onSurface, 8, carLane ? 6 : 3);
        // Font, text and size change together, and only at a new answer or a new scale step; in
        // other frames the label merely moves.
        if (label->text() != choice.text || m_answerScale[lane] != scale) {
            label->setFont(choiceFont(font(), choice.language, scale));
            label->setText(choice.text);
            m_answerScale[lane] = scale;
            m_answerSize[lane] = answerSize(choice, scale);
        }
        // At whole pixels, so that a label keeps its size, and its drawn look, between steps.
        const QPointF origin = divavLabelOrigin(g, choice.lane, t, m_inputs.distance, QSizeF(m_answerSize[lane]));
        label->setGeometry(QRect(QPoint(int(std::lround(origin.x())), int(std::lround(origin.y()))), m_answerSize[lane]));
    }
}

void DivavStage::paintFrame(QPainter& p)
{
    const DivavSceneGeometry g = geometry();
    m_frame.dark = AppTheme::active().scheme.dark;   // a theme change repaints before the next frame
    paintDivavScene(p, g, m_frame, m_backdrop);
    paintDivavCar(p, g, m_frame, sprite(m_frame.pose));
    // A tall original-language prompt would cover the dial: it moves down below the sign.
    QRectF dial = divavDialBox();
    if (m_prompt->isVisible() && m_prompt->geometry().bottom() + 10 > dial.top())
        dial.moveTop(m_prompt->geometry().bottom() + 10);
    paintDivavDial(p, dial, m_frame.dialValue, m_frame.dark, m_dial);
    if (!m_frame.racing)
        paintDivavTrafficLight(p, divavTrafficLightBox(g.w), m_frame.countdownStep);
}

void DivavStage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setClipRect(rect());
    paintFrame(p);
}

void DivavStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Forces the prompt to be fitted again. Presenting with the last time, not a newer one, leaves
    // the eased values where they were.
    m_promptKey.clear();
    present(m_inputs, m_now);
}

void DivavStage::tap(const QPointF& at)
{
    if (!onSelectLane)
        return;
    // A visible answer label takes the tap before the road does, since a label can reach beyond
    // its lane. Elsewhere the horizontal position alone picks the lane.
    for (const DivavSign* label : m_answers)
        if (label->isVisible() && label->geometry().contains(at.toPoint())) {
            onSelectLane(DivavLane(std::find(m_answers.begin(), m_answers.end(), label) - m_answers.begin()));
            return;
        }
    onSelectLane(geometry().laneForTap(at.x()));
}

void DivavStage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    m_press = Press{event->position(), event->timestamp(), false, false, {{event->position(), event->timestamp()}}};
    m_hold->start();
}

void DivavStage::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press)
        return;
    m_press->samples.emplace_back(event->position(), event->timestamp());
    // Once past the slop a press stays a drag, even if the pointer returns to its origin, and the
    // hold timer may no longer turn it into a tap.
    if (!m_press->drag && QLineF(m_press->origin, event->position()).length() > kTapSlop) {
        m_press->drag = true;
        m_hold->stop();
    }
}

void DivavStage::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press || event->button() != Qt::LeftButton)
        return;
    // Taken out and cleared before any callback runs, so no press is left pending whichever way
    // this method returns.
    Press press = std::move(*m_press);
    m_press.reset();
    m_hold->stop();
    press.samples.emplace_back(event->position(), event->timestamp());
    // The pointer may be released far away without a move event in between, so the distance is
    // checked once more.
    if (!press.drag && QLineF(press.origin, event->position()).length() > kTapSlop)
        press.drag = true;
    if (press.decided)
        return;
    if (!press.drag) {
        tap(event->position());
        return;
    }
    // Only the drag's end counts: its speed over the last tenth of a second.
    const auto& [endAt, endTime] = press.samples.back();
    // Samples are in time order, so the first one within 100 ms of the end is the oldest that
    // counts. For samples at 880, 920 and 1000 ms with x at 100, 120 and 200, it is the second: 80
    // pixels in 0.08 s, or 1000 per second.
    auto from = press.samples.begin();
    for (auto it = press.samples.begin(); it != press.samples.end(); ++it)
        if (endTime - it->second <= 100) {
            from = it;
            break;
        }
    // If the pointer rested before the release, only the end itself lies in the window. The sample
    // before it is used then, as one point gives no speed.
    if (from == press.samples.end() - 1 && press.samples.size() >= 2)
        from = press.samples.end() - 2;
    const double seconds = double(endTime - from->second) / 1000.0;
    // Events with the same timestamp give no usable speed and would divide by zero.
    if (seconds <= 0)
        return;
    const double velocity = (endAt.x() - from->first.x()) / seconds;
    if (std::abs(velocity) >= kSwipeSpeed && onMoveLane)
        onMoveLane(velocity >= 0 ? 1 : -1);
}

void DivavStage::keyPressEvent(QKeyEvent* event)
{
    if (onKey)
        onKey(event->key(), event->isAutoRepeat());
    // Accepted even without a callback, so keys pressed on the stage do not travel on to the
    // parent widgets.
    event->accept();
}

void DivavStage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Minimizing is a state change of the top-level window, which the stage learns of only through
    // this filter. Showing the stage repeatedly is harmless, as Qt keeps a filter object just once
    // per watched object.
    if (QWidget* top = window(); top && top != this)
        top->installEventFilter(this);
    if (onVisibility)
        onVisibility(true);
}

void DivavStage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (onVisibility)
        onVisibility(false);
}

bool DivavStage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::WindowStateChange && onVisibility)
        onVisibility(isVisible() && !window()->isMinimized());
    // The event is only observed; the base class's result lets the window handle it as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace zyv

#include "moc_divav_stage.cpp"
