/*
 * Draws and animates one answer choice. New arguments arrive through setChoice, which compares
 * them with the remembered wrong and revealed states, starts the feedback animation on a change,
 * then lets applyChoice update text, enabled state and trailing widget. paintEvent derives
 * colours, scale and offset from m_choice and the animation's progress, so neither the pulse nor
 * the shake is stored. The surrounding pause scope holds and resumes the animation; it is looked
 * up again when the scope changes and before a run starts. labelRect and heightForWidth use the
 * same insets and must change together.
 */
#include "features/play/game_flow/answer_choice_button.h"

#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/services/play_feedback_service.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/app_frame.h"
#include "ui/app_theme.h"
#include "ui/snack_bar.h"
#include "ui/service_container.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <array>

namespace zyv {

namespace {

constexpr int kHorizontalPadding = 24;
constexpr int kVerticalPadding = 12;
constexpr int kMinimumHeight = 48;
constexpr double kCornerRadius = 16;

// Piecewise-linear keyframes of the shake: (cumulative weight, offset).
constexpr std::array<std::pair<double, double>, 6> kShakeFrames{{
    {0.00, 0.0}, {0.18, -7.0}, {0.40, 7.0}, {0.60, -4.0}, {0.78, 4.0}, {1.00, 0.0}}};

// The height of 10000 leaves the wrapped text room to grow downwards. Forcing the direction
// measures the text the way it will be painted, not by a direction guessed from its letters.
QSizeF textSize(const QString& text, const QFont& font, Qt::LayoutDirection direction, int width)
{
    QFontMetricsF metrics(font);
    const int flags = Qt::TextWordWrap | Qt::AlignCenter
                      | (direction == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    return metrics.boundingRect(QRectF(0, 0, width, 10000), flags, text).size();
}

} // namespace

AnswerChoiceButton::AnswerChoiceButton(AnswerChoice choice, QWidget* parent) : QAbstractButton(parent)
{
    // A message must not cover an answer the learner is about to tap.
    SnackBarHost::keepClear(this);
    m_feedbackAnimation.setStartValue(0.0);
    m_feedbackAnimation.setEndValue(1.0);
    m_feedbackAnimation.setDuration(kFeedbackMs);
    // An animation step only repaints; the widget's geometry stays put while the picture pulses or
    // shakes.
    connect(&m_feedbackAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may rebuild the round, which gives this button new arguments (and
        // would destroy the running action with the text it was handed).
        if (const auto pressed = m_choice.onPressed)
            pressed();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A tap leaves no focus ring behind to hint at the next round's choice in the same place; the
    // keyboard still reaches every choice.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, moves arrive only while a mouse button is held, and a plain move could not
    // bring the highlight back after resetHover.
    setMouseTracking(true);
    onScopeChanged(this, [this] { followPauseScope(); });
    m_choice = std::move(choice);
    // Set directly, not through setChoice, whose comparison with the false defaults would start
    // the feedback.
    m_wasWrong = m_choice.isWrong();
    m_wasRevealedCorrect = m_choice.resolved && m_choice.isCorrect();
    applyChoice();
}

AnswerChoiceButton::~AnswerChoiceButton() = default;

void AnswerChoiceButton::setChoice(AnswerChoice choice)
{
    m_choice = std::move(choice);
    const bool wrong = m_choice.isWrong();
    const bool revealedCorrect = m_choice.resolved && m_choice.isCorrect();
    // Feedback follows the change to wrong, not the state: the same wrong pick passed again causes
    // no second shake or cue. An update in which the choice is not wrong arms it again.
    if (wrong && !m_wasWrong) {
        runFeedback();
        playWrongCue();
    } else if (revealedCorrect && !m_wasRevealedCorrect) {
        runFeedback();
    }
    m_wasWrong = wrong;
    m_wasRevealedCorrect = revealedCorrect;
    applyChoice();
}

void AnswerChoiceButton::applyChoice()
{
    setText(m_choice.label);
    setAccessibleName(m_choice.label);
    setEnabled(static_cast<bool>(m_choice.onPressed));
    // The same widget passed again is left alone. A different one, or null, gives the old widget
    // to deleteLater, so callers must not use a replaced widget again.
    if (m_trailing != m_choice.trailing) {
        if (m_trailing)
            m_trailing->deleteLater();
        m_trailing = m_choice.trailing;
        if (m_trailing) {
            m_trailing->setParent(this);
            m_trailing->show();
        }
    }
    updateGeometry();
    // Qt sends no resize event while the size stays the same, so a new trailing widget is placed
    // by this direct call. The null event tells resizeEvent to skip the base class.
    resizeEvent(nullptr);
    update();
}

// The order settles overlaps: a resolved correct choice looks right even if it was also listed as
// wrong, and a wrong pick keeps its error colours after the round is resolved. Only the remaining
// choices dim.
AnswerChoiceColors AnswerChoiceButton::colorsFor(const ColorScheme& scheme, bool isCorrect, bool isWrong, bool resolved)
{
    if (resolved && isCorrect)
        return {scheme.tertiaryContainer, scheme.onTertiaryContainer, scheme.tertiary, QStringLiteral("check_circle")};
    if (isWrong)
        return {scheme.errorContainer, scheme.onErrorContainer, scheme.error, QStringLiteral("cancel")};
    if (resolved) {
        QColor dimmed = scheme.onSurfaceVariant;
        dimmed.setAlphaF(0.72f);
        return {scheme.surfaceContainer, dimmed, {}, {}};
    }
    // A neutral fill: a hue near the error colours (the secondary's rust) would pass for a wrong pick.
    return {scheme.surfaceContainerHighest, scheme.onSurface, {}, {}};
}

// Rises quickly to 1.045 at t = 0.42, then eases back to 1.0. At t = 0.21 the first part is half
// done, OutQuad gives 0.75 and the scale is 1.03375; at t = 0.71 the second part is half done and
// the scale is 1.0225.
double AnswerChoiceButton::pulseScale(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    constexpr double peak = 1.045;
    constexpr double split = 0.42;
    if (t <= split)
        return 1.0 + (peak - 1.0) * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t / split);
    return peak - (peak - 1.0) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress((t - split) / (1 - split));
}

// Easing is applied to the time before the keyframes are read, so the early swings pass fastest.
// At t = 0.5 OutCubic gives u = 0.875, which lies between the frames at 0.78 and 1.00: 4 - 4 *
// 0.095 / 0.22, about 2.27 px.
double AnswerChoiceButton::shakeOffset(double t)
{
    const double u = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
    for (size_t i = 1; i < kShakeFrames.size(); ++i) {
        const auto [end, to] = kShakeFrames[i];
        const auto [start, from] = kShakeFrames[i - 1];
        if (u <= end)
            return from + (to - from) * (u - start) / (end - start);
    }
    return 0.0;
}

// A stopped animation reads 0 before its first run and 1 after a finished one. Both ends give
// scale 1.0 and offset 0, so a resting button is drawn in place. A paused one keeps its current
// value, which freezes the picture in mid-move.
double AnswerChoiceButton::progress() const
{
    if (m_feedbackAnimation.state() == QAbstractAnimation::Stopped)
        return m_feedbackAnimation.currentTime() == 0 ? 0.0 : 1.0;
    return m_feedbackAnimation.currentValue().toDouble();
}

double AnswerChoiceButton::currentScale() const
{
    return m_choice.resolved && m_choice.isCorrect() ? pulseScale(progress()) : 1.0;
}

double AnswerChoiceButton::currentShakeOffset() const
{
    return m_choice.isWrong() ? shakeOffset(progress()) : 0.0;
}

// start() does nothing on a running animation, so stop() comes first to begin again from zero. The
// pause is applied here as well because followPauseScope returns early for an unchanged scope, and
// a fresh start would otherwise run during a paused game.
void AnswerChoiceButton::runFeedback()
{
    followPauseScope();
    m_feedbackAnimation.stop();
    m_feedbackAnimation.start();
    if (m_pauseScope && m_pauseScope->paused())
        m_feedbackAnimation.pause();
}

// A service set on the button wins over the window's. With neither, the shake still runs without a
// cue.
void AnswerChoiceButton::playWrongCue()
{
    PlayFeedbackService* service = m_feedback;
    if (!service) {
        if (auto* services = servicesOf(this))
            service = services->find<PlayFeedbackService>();
    }
    if (service)
        spawn(service->play(PlayFeedbackCue::wrong), "wrong cue");
}

// The old scope is disconnected first, or two scopes would steer one animation. The new scope's
// present state is applied at once, since its signal reports only later changes.
void AnswerChoiceButton::followPauseScope()
{
    auto* scope = GamePauseScope::of(this);
    if (scope == m_pauseScope)
        return;
    if (m_pauseScope)
        disconnect(m_pauseScope, nullptr, this, nullptr);
    m_pauseScope = scope;
    if (scope) {
        connect(scope, &GamePauseScope::pausedChanged, this, &AnswerChoiceButton::holdForPause);
        holdForPause(scope->paused());
    }
}

// The state checks let a resume continue only a run that was held, so unpausing never starts a
// stopped animation.
void AnswerChoiceButton::holdForPause(bool paused)
{
    if (paused && m_feedbackAnimation.state() == QAbstractAnimation::Running)
        m_feedbackAnimation.pause();
    else if (!paused && m_feedbackAnimation.state() == QAbstractAnimation::Paused)
        m_feedbackAnimation.resume();
}

QFont AnswerChoiceButton::labelFont() const
{
    if (m_choice.labelFont)
        return *m_choice.labelFont;
    // The large label style: 14 px, medium weight.
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    return f;
}

// With a trailing widget the label keeps 44 px free at the left and trailingInset at the right;
// the default inset of 44 therefore leaves it centred on the button.
QRect AnswerChoiceButton::labelRect() const
{
    const QRect inner = rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    if (!m_trailing)
        return inner;
    return rect().adjusted(44, kVerticalPadding, -m_choice.trailingInset, -kVerticalPadding);
}

// At width 320 without a trailing widget the text wraps within 272 px. A text 20 px high gives 20
// + 24 = 44, raised to the minimum of 48; one 40 px high gives 64. The text width is kept at 1 or
// more for very narrow buttons.
int AnswerChoiceButton::heightForWidth(int width) const
{
    const int inset = m_trailing ? 44 + m_choice.trailingInset : 2 * kHorizontalPadding;
    const int textWidth = std::max(1, width - inset);
    QSizeF label = textSize(m_choice.label, labelFont(), m_choice.labelDirection.value_or(layoutDirection()), textWidth);
    if (m_choice.sizingLabel) {
        const QSizeF sizing = textSize(*m_choice.sizingLabel, m_choice.sizingFont.value_or(labelFont()),
                                       m_choice.sizingDirection.value_or(layoutDirection()), textWidth);
        // Taking the larger size keeps the height steady when labels change, as long as none is
        // taller than the sizing text.
        label = label.expandedTo(sizing);
    }
    int height = static_cast<int>(std::ceil(label.height())) + 2 * kVerticalPadding;
    if (m_trailing)
        height = std::max(height, m_trailing->sizeHint().height() + 2 * kVerticalPadding);
    return std::max(kMinimumHeight, height);
}

QSize AnswerChoiceButton::sizeHint() const
{
    constexpr int width = 320;
    return {width, heightForWidth(width)};
}

QSize AnswerChoiceButton::minimumSizeHint() const
{
    return {kMinimumHeight, kMinimumHeight};
}

void AnswerChoiceButton::resetHover()
{
    m_hoverArmed = false;
    update();
}

void AnswerChoiceButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_hoverArmed) {
        m_hoverArmed = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void AnswerChoiceButton::enterEvent(QEnterEvent* event)
{
    m_hoverArmed = true;
    update();
    QAbstractButton::enterEvent(event);
}

// Centres the trailing widget vertically, 8 px from the right edge: a 40 x 40 hint in a 320 x 64
// button lands at x 272, y 12.
void AnswerChoiceButton::resizeEvent(QResizeEvent* event)
{
    if (event)
        QAbstractButton::resizeEvent(event);
    if (m_trailing) {
        const QSize hint = m_trailing->sizeHint();
        m_trailing->setGeometry(width() - hint.width() - 8, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

void AnswerChoiceButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const auto colors = colorsFor(scheme, m_choice.isCorrect(), m_choice.isWrong(), m_choice.resolved);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the transform changes from frame to frame: scale about the centre, then shift sideways.
    const QPointF centre = QRectF(rect()).center();
    const double scale = currentScale();
    p.translate(centre.x() + currentShakeOffset(), centre.y());
    p.scale(scale, scale);
    p.translate(-centre.x(), -centre.y());

    QPainterPath shape;
    // The 1 px inset keeps the 2 px border and focus ring inside the widget at rest; on the bare
    // edge their outer half would be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    QColor fill = colors.background;
    if (isEnabled() && isDown())
        fill = fill.darker(108);
    else if (isEnabled() && underMouse() && m_hoverArmed)
        fill = fill.darker(104);
    p.fillPath(shape, fill);
    if (colors.border.isValid()) {
        p.setPen(QPen(colors.border, 2));
        p.drawPath(shape);
    }
    if (!colors.icon.isEmpty()) {
        // The icon spans x 4 to 22, clear of the label, which starts at 24 or further in.
        constexpr double kIcon = 18;
        // In the label's ink: it reads on the fill whatever page the learner chose.
        AppIcon::paint(p, QRectF(4, (height() - kIcon) / 2, kIcon, kIcon), colors.icon, colors.foreground);
    }
    // Painted over the border on the same path, so focus hides the border colour while fill and
    // icon still show the state.
    if (hasFocus()) {
        p.setPen(QPen(scheme.primary, 2));
        p.drawPath(shape);
    }

    const QRect area = labelRect();
    const auto direction = m_choice.labelDirection.value_or(layoutDirection());
    // Wrapping, centring and direction match textSize; if they differed, the text could need more
    // lines than heightForWidth allowed for.
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(direction);
    p.setFont(labelFont());
    p.setPen(colors.foreground);
    p.drawText(QRectF(area), m_choice.label, option);
}

} // namespace zyv

#include "moc_answer_choice_button.cpp"
