/*
 * Draws the practice page's control panel, summary card, header and verse lines, and picks the
 * icon, label and hint that go with a practice state. The widgets decide nothing about the
 * practice itself: the owner pushes a state or plain values in, and button clicks go out as
 * signals. One ZuzedudeControlsState drives the whole control panel, so its parts stay in step.
 * The passage view needs setPassage, then setVerseIndex, then scrollToActiveVerse, because a new
 * passage clears the chosen verse. Palettes, style sheets and button icons take the theme's
 * colours at construction while the paint methods read them afresh, so a full theme change needs
 * new widgets.
 */
#include "games/zuzedude/zuzedude_practice_views.h"

#include "games/zuzedude/zuzedude_passage_store.h"
#include "models/verse_word.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/scroll_into_view.h"
#include "ui/app_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kZuzedudeSideFadeMs = 140;
// Half a pulse: the indicator grows for 320 ms and shrinks for 320 ms, so one loop lasts 640 ms.
constexpr int kZuzedudePulseHalfMs = 320;

// What the main button shows for one state. Icon, tooltip and direction are chosen together so
// that they cannot drift apart.
struct ZuzedudePrimaryFace {
    QString icon;
    QString tooltip;
    bool mirrored = false;
};

// Several flags may be set at once, and the first match wins, so the order of the checks is the
// priority. With readyToRecord and bibleAudioPlaying both set, the button offers "Record this
// segment", not "Stop and record". zuzedudeStateLabel and zuzedudeHintText test the shared flags
// in the same order; change all three together or the button, label and hint will contradict each
// other.
ZuzedudePrimaryFace zuzedudePrimaryFace(const ZuzedudeControlsState& s)
{
    if (s.recording)
        return {QStringLiteral("stop"), QStringLiteral("Stop recording")};
    if (s.listeningBack)
        return {QStringLiteral("mic"), QStringLiteral("Record again")};
    if (s.readyToRecord)
        return {QStringLiteral("mic_none"), QStringLiteral("Record this segment")};
    if (s.bibleAudioPlaying)
        return {QStringLiteral("fiber_manual_record"), QStringLiteral("Stop and record")};
    // The passage reads right to left, so "play" points the way the reading goes.
    return {QStringLiteral("play_arrow"), QStringLiteral("Play Bible audio"), true};
}

QToolButton* zuzedudeSideButton(const QString& icon, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(AppIcon::icon(icon, AppTheme::active().scheme.onSurface, 32));
    button->setIconSize({32, 32});
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(52, 52);
    // The opacity effect must stay on the button: showSideControl fetches it back with an
    // unchecked cast and animates its opacity. The button owns it once it is set.
    auto* effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(1.0);
    button->setGraphicsEffect(effect);
    return button;
}

} // namespace

// Gives the one status word for the page. The learner's own activity comes first, then completion,
// then the audio service's state, and the position only when none of these has something to say.
QString zuzedudeStateLabel(const ZuzedudeControlsState& s)
{
    if (s.recording)
        return QStringLiteral("Recording");
    if (s.listeningBack)
        return QStringLiteral("Listening back");
    if (s.readyToRecord)
        return QStringLiteral("Ready to record");
    // Tested before the audio state, so a completed passage reads "Completed" even while its audio
    // is paused or playing.
    if (s.completed)
        return QStringLiteral("Completed");
    switch (s.audio) {
    case AudioPlaybackState::playing:
        return QStringLiteral("Listening");
    case AudioPlaybackState::paused:
        return QStringLiteral("Paused");
    case AudioPlaybackState::loading:
        return QStringLiteral("Loading");
    case AudioPlaybackState::error:
        return QStringLiteral("Audio error");
    // Idle, and other states without a word of their own, fall through to the position below.
    default:
        break;
    }
    // Position 0 gives "Ready" and 1 ms or more gives "Ready to continue", which tells a fresh
    // start from a resumed passage.
    return s.totalPositionMs < 1 ? QStringLiteral("Ready") : QStringLiteral("Ready to continue");
}

QString zuzedudeHintText(const ZuzedudeControlsState& s)
{
    if (s.recording)
        return QStringLiteral("Tap to stop recording and listen back.");
    if (s.listeningBack)
        return QStringLiteral("Tap to record that section again.");
    if (s.readyToRecord)
        return QStringLiteral("Tap to record this segment.");
    if (s.bibleAudioPlaying)
        return QStringLiteral("Tap when you want to repeat aloud.");
    if (s.audio == AudioPlaybackState::loading)
        return QStringLiteral("Preparing audio...");
    // The fallback also covers paused audio, an audio error and a completed passage at rest: in
    // all of them the button shows "play".
    return QStringLiteral("Tap play to listen to the current verse.");
}

// --- primary button

ZuzedudePrimaryPracticeButton::ZuzedudePrimaryPracticeButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("zuzedudePrimary"));
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    // Gives the button an icon and a tooltip before the owner sends its first state, so it is
    // never painted without a face.
    setState({});
}

// Takes the whole face from the state and keeps nothing of the earlier one. The tooltip doubles as
// the accessible name because the button is only painted and has no text a screen reader could
// use.
void ZuzedudePrimaryPracticeButton::setState(const ZuzedudeControlsState& state)
{
    const ZuzedudePrimaryFace face = zuzedudePrimaryFace(state);
    m_icon = face.icon;
    m_mirrored = face.mirrored;
    setToolTip(face.tooltip);
    setAccessibleName(face.tooltip);
    // A press is refused while a command is running or audio is loading, so a second tap cannot
    // start another action on top of the first.
    setEnabled(!state.busy && state.audio != AudioPlaybackState::loading);
    // Needed because the icon and its direction are plain fields: changing them does not repaint
    // the button by itself.
    update();
}

void ZuzedudePrimaryPracticeButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button uses the neutral surface colour at low opacity, 0.12 for the disc and 0.38
    // for the glyph, so the glyph still stands out from the disc.
    QColor fill = isEnabled() ? scheme.primary : scheme.onSurface;
    if (!isEnabled())
        fill.setAlphaF(0.12);
    else if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    QColor ink = isEnabled() ? scheme.onPrimary : scheme.onSurface;
    if (!isEnabled())
        ink.setAlphaF(0.38);
    const QRectF glyph((width() - 42) / 2.0, (height() - 42) / 2.0, 42, 42);
    if (m_mirrored) {
        // Flips the painter around the button's vertical middle: x becomes width - x. The glyph is
        // centred, so it keeps its place and only its direction turns. The disc is already drawn
        // by now, and nothing after the glyph needs the unflipped painter.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    AppIcon::paint(painter, glyph, m_icon, ink);
}

// --- pulse

ZuzedudePulseIndicator::ZuzedudePulseIndicator(QString icon, QString label, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_label(std::move(label))
{
    setObjectName(QStringLiteral("zuzedudePulse"));
    setAccessibleName(m_label);
    setToolTip(m_label);
    // The pulse lies over the panel, so clicks on it go through to what is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One run forward and back is one loop; the ease is applied to each half.
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(2.0);
    m_animation.setDuration(2 * kZuzedudePulseHalfMs);
    // Loops without end; showEvent and hideEvent start and stop it, so a hidden pulse costs no
    // timer ticks or repaints.
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double v = value.toDouble();
        // Folds the run from 0 to 2 into a rise and a fall. A value of 1.25 becomes 0.75, which
        // the cubic ease turns into 0.9375; 0.75 on the way up gives the same phase, so the turn
        // at 1 has no jump.
        m_phase = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(v <= 1.0 ? v : 2.0 - v);
        update();
    });
}

void ZuzedudePulseIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation.start();
}

void ZuzedudePulseIndicator::hideEvent(QHideEvent* event)
{
    m_animation.stop();
    QWidget::hideEvent(event);
}

void ZuzedudePulseIndicator::paintEvent(QPaintEvent*)
{
    const QColor error = AppTheme::active().scheme.error;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The phase drives opacity and size together. At phase 0 the circle has opacity 0.18 and scale
    // 0.88, at 0.5 it has 0.59 and 1.02, and at 1 it is opaque at 1.16.
    painter.setOpacity(0.18 + (1.0 - 0.18) * m_phase);
    const double scale = 0.88 + (1.16 - 0.88) * m_phase;
    // The origin moves to the centre before scaling, so the circle grows evenly on all sides
    // instead of away from the top left corner. The shapes below are therefore placed around (0,
    // 0).
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    QColor tint = error;
    tint.setAlphaF(0.14);
    painter.setBrush(tint);
    painter.setPen(QPen(error, 2));
    const double r = kDiameter / 2.0 - 1;
    painter.drawEllipse(QPointF(0, 0), r, r);
    AppIcon::paint(painter, QRectF(-17, -17, 34, 34), m_icon, error);
}

// --- control panel

ZuzedudePracticeControls::ZuzedudePracticeControls(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("zuzedudeControls"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::active().scheme.surfaceContainer);
    setPalette(pal);

    m_primary = new ZuzedudePrimaryPracticeButton(this);
    // The rewind icon means "next" and the forward icon means "back" on purpose: the passage reads
    // right to left, so the next verse lies in the direction the rewind arrows point.
    m_skip = zuzedudeSideButton(QStringLiteral("fast_rewind"), QStringLiteral("Skip to next verse and play"), this);
    m_skip->setObjectName(QStringLiteral("zuzedudeSkip"));
    m_restart = zuzedudeSideButton(QStringLiteral("fast_forward"),
                                   QStringLiteral("Restart verse; double tap for previous verse"), this);
    m_restart->setObjectName(QStringLiteral("zuzedudeRestart"));
    m_slow = new ChipButton(QStringLiteral("Slow"), true, this);
    m_slow->setObjectName(QStringLiteral("zuzedudeSlow"));
    m_slow->setIconName(QStringLiteral("slow_motion_video"));
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("zuzedudeHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setTextFormat(Qt::PlainText);

    // The pulse and the "Slow" chip sit in the top corners over the panel, so that the buttons and
    // the hint keep the panel's height.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(18);
    middle->addStretch(1);
    middle->addWidget(m_skip, 0, Qt::AlignVCenter);
    middle->addWidget(m_primary, 0, Qt::AlignVCenter);
    middle->addWidget(m_restart, 0, Qt::AlignVCenter);
    middle->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 6);
    column->setSpacing(4);
    column->addLayout(middle, 1);
    column->addWidget(m_hint);

    connect(m_primary, &QAbstractButton::clicked, this, &ZuzedudePracticeControls::primaryRequested);
    connect(m_skip, &QAbstractButton::clicked, this, &ZuzedudePracticeControls::skipRequested);
    connect(m_restart, &QAbstractButton::clicked, this, &ZuzedudePracticeControls::restartRequested);
    connect(m_slow, &QAbstractButton::clicked, this, &ZuzedudePracticeControls::slowRequested);
    // Runs last because it touches all the child widgets made above. It also gives the side
    // buttons their first fade, so the panel is consistent before the owner's first state.
    setState({});
}

// The mouse attribute is the record of whether a side button is shown. isVisible would not tell,
// since a faded button stays visible to Qt.
bool ZuzedudePracticeControls::sideControlShown(const QToolButton* button)
{
    return !button->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// Fades a side button in or out rather than hiding it. A hidden widget would give up its place in
// the row and the main button would shift; a transparent one keeps it.
void ZuzedudePracticeControls::showSideControl(QToolButton* button, bool shown)
{
    // Owners may send the same state often, so an unchanged button starts no new fade. The
    // property lets the first call through: a new button already counts as shown, and without it
    // the focus policy would not be set.
    if (sideControlShown(button) == shown && button->property("zuzedudeFadeSet").toBool())
        return;
    button->setProperty("zuzedudeFadeSet", true);
    button->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // An invisible button must not take the focus when the learner tabs through the panel.
    button->setFocusPolicy(shown ? Qt::TabFocus : Qt::NoFocus);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    // No start value is set, so the fade begins at the present opacity and a button turned round
    // halfway does not jump. The animation deletes itself when it ends.
    auto* fade = new QPropertyAnimation(effect, "opacity", button);
    fade->setDuration(kZuzedudeSideFadeMs);
    fade->setEndValue(shown ? 1.0 : 0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZuzedudePracticeControls::setState(const ZuzedudeControlsState& state)
{
    // While a command runs, or the learner records or listens back, the side actions are withdrawn
    // and only the main button is left for moving on.
    const bool free = !state.busy && !state.recording && !state.listeningBack;
    m_primary->setState(state);
    showSideControl(m_skip, free && state.hasNextVerse);
    // The restart button stays visible whenever the side actions are allowed and is merely
    // disabled if there is nothing to restart. The skip button disappears on the last verse.
    showSideControl(m_restart, free);
    m_skip->setEnabled(free && state.hasNextVerse);
    m_restart->setEnabled(free && state.canRestart);
    m_slow->setChecked(state.slow);
    m_slow->setEnabled(free);
    m_hint->setText(zuzedudeHintText(state));

    QString icon;
    QString label;
    if (state.recording) {
        icon = QStringLiteral("mic");
        label = QStringLiteral("Recording");
    } else if (state.listeningBack) {
        icon = QStringLiteral("volume_up");
        label = QStringLiteral("Playing your recording");
    } else if (state.bibleAudioPlaying) {
        icon = QStringLiteral("play_arrow");
        label = QStringLiteral("Bible audio playing");
    }
    // A pulse keeps the icon and label it was made with, so a change of activity needs a new one.
    // With no activity both strings are empty, they differ from those of the running pulse, and it
    // is removed. An unchanged activity keeps its pulse, and the animation does not restart at
    // every update.
    if (m_pulse && (m_pulse->iconName() != icon || m_pulse->label() != label)) {
        delete m_pulse;
        m_pulse = nullptr;
    }
    if (!m_pulse && !icon.isEmpty()) {
        m_pulse = new ZuzedudePulseIndicator(icon, label, this);
        placePulse();
        // A child added to a parent that is already on screen stays hidden until it is shown, and
        // its animation starts only in showEvent.
        m_pulse->show();
    }
}

// Places the two widgets that are in no layout. It runs on every resize, which keeps the chip at
// the right edge, and when a new pulse is made. In a panel 360 wide, a chip 80 wide starts at x =
// 268, 12 pixels from the edge.
void ZuzedudePracticeControls::placePulse()
{
    const QSize chip = m_slow->sizeHint();
    m_slow->setGeometry(QRect(QPoint(width() - chip.width() - 12, 8), chip));
    if (m_pulse)
        m_pulse->setGeometry(QRect(QPoint(8, 6), m_pulse->sizeHint()));
}

void ZuzedudePracticeControls::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    placePulse();
}

// --- summary

ZuzedudePracticeChip::ZuzedudePracticeChip(const QString& icon, const QString& label, const QString& value,
                                           QWidget* parent)
    : QFrame(parent), m_text(label + QStringLiteral(": ") + value)
{
    setObjectName(QStringLiteral("zuzedudeChip"));
    const ColorScheme& scheme = AppTheme::active().scheme;
    // The rule names this frame by its object name. A bare border rule would pass down to the
    // labels inside and frame each of them as well, so the name and the selector must change
    // together.
    setStyleSheet(QStringLiteral("#zuzedudeChip { border: 1px solid %1; border-radius: 8px; }")
                      .arg(scheme.outlineVariant.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(AppIcon::icon(icon, scheme.primary, 16).pixmap(16, 16));
    auto* name = new QLabel(label + QStringLiteral(": "), this);
    name->setTextFormat(Qt::PlainText);
    QFont small = name->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    name->setFont(small);
    QPalette muted = name->palette();
    muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    name->setPalette(muted);
    auto* shown = new QLabel(value, this);
    shown->setTextFormat(Qt::PlainText);
    QFont bold = shown->font();
    bold.setBold(true);
    shown->setFont(bold);
    // Inside a style sheet a label takes the application's palette, not the window's theme.
    QPalette ink = shown->palette();
    ink.setColor(QPalette::WindowText, scheme.onSurface);
    shown->setPalette(ink);
    row->addWidget(glyph);
    row->addWidget(name);
    row->addWidget(shown);
    // Gives assistive tools the label and value as one phrase, as the learner reads them, though
    // they are two labels.
    setAccessibleName(m_text);
}

ZuzedudePracticeSummaryCard::ZuzedudePracticeSummaryCard(std::optional<ZuzedudePracticeState> state, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("zuzedudeSummary"));
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor tint = scheme.primaryContainer;
    tint.setAlphaF(0.35);
    setStyleSheet(QStringLiteral("#zuzedudeSummary { background: %1; border-radius: 12px; }").arg(tint.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(AppIcon::icon(QStringLiteral("self_improvement"), scheme.primary, 22).pixmap(22, 22));
    auto* title = new QLabel(QStringLiteral("Practice"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, scheme.onSurface);
    title->setPalette(ink);
    heading->addWidget(glyph);
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);
    // Without a saved state there are no figures to show: the card explains itself in one line and
    // ends here, so chips() returns an empty list.
    if (!state) {
        auto* empty = new QLabel(QStringLiteral("Practice minutes and last practiced passage will appear here."), this);
        empty->setObjectName(QStringLiteral("zuzedudeSummaryEmpty"));
        empty->setWordWrap(true);
        QFont small = empty->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        empty->setFont(small);
        QPalette muted = empty->palette();
        muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
        empty->setPalette(muted);
        column->addWidget(empty);
        return;
    }
    auto* wrap = new QWidget(this);
    auto* flow = new FlowLayout(wrap, 8, 8);
    flow->addWidget(new ZuzedudePracticeChip(QStringLiteral("timer"), QStringLiteral("Practice minutes"),
                                             QString::number(state->practiceMinutes()), wrap));
    flow->addWidget(new ZuzedudePracticeChip(QStringLiteral("history"), QStringLiteral("Last practiced"),
                                             zuzedudeDateLabel(state->updatedAt), wrap));
    flow->addWidget(new ZuzedudePracticeChip(QStringLiteral("replay"), QStringLiteral("Replays"),
                                             QString::number(state->replayCycles), wrap));
    flow->addWidget(new ZuzedudePracticeChip(QStringLiteral("mic_none"), QStringLiteral("Recordings"),
                                             QString::number(state->recordCycles), wrap));
    // Completion is optional, so a passage not yet finished gets four chips and a finished one
    // five.
    if (state->completedAt)
        flow->addWidget(new ZuzedudePracticeChip(QStringLiteral("check_circle"), QStringLiteral("Completed"),
                                                 zuzedudeDateLabel(*state->completedAt), wrap));
    column->addWidget(wrap);
}

QList<ZuzedudePracticeChip*> ZuzedudePracticeSummaryCard::chips() const
{
    // The search goes through all levels, which it must: the chips are children of the inner
    // wrapping widget, not of the card.
    return findChildren<ZuzedudePracticeChip*>();
}

// --- header

ZuzedudePracticeHeader::ZuzedudePracticeHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zuzedudeHeader"));
    m_passage = new QLabel(this);
    m_passage->setTextFormat(Qt::PlainText);
    QFont bold = m_passage->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    m_passage->setFont(bold);
    m_state = new QLabel(this);
    m_state->setTextFormat(Qt::PlainText);
    m_time = new QLabel(this);
    m_time->setTextFormat(Qt::PlainText);
    QPalette muted = m_time->palette();
    muted.setColor(QPalette::WindowText, AppTheme::active().scheme.onSurfaceVariant);
    m_time->setPalette(muted);
    m_state->setPalette(muted);
    auto* row = new QHBoxLayout;
    row->addWidget(m_passage);
    row->addStretch(1);
    row->addWidget(m_state);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 4);
    column->setSpacing(4);
    column->addLayout(row);
    column->addSpacing(8);   // the progress line is painted here
    column->addWidget(m_time, 0, Qt::AlignRight);
}

void ZuzedudePracticeHeader::setValues(const QString& passageLabel, const QString& stateLabel, int64_t positionMs,
                                       int64_t totalMs)
{
    m_passage->setText(passageLabel);
    m_state->setText(stateLabel);
    // A total of 0, as before the length is known, gives no progress instead of a division by
    // zero. The clamp keeps the line inside its track if the position runs past the total: 30000
    // of 120000 ms gives 0.25, and 130000 gives 1.
    m_progress = totalMs > 0 ? std::clamp(double(positionMs) / double(totalMs), 0.0, 1.0) : 0.0;
    m_time->setText(zuzedudeDurationLabel(positionMs) + QStringLiteral(" / ") + zuzedudeDurationLabel(totalMs));
    // The labels repaint themselves, but the progress line is painted by the header.
    update();
}

QString ZuzedudePracticeHeader::timeText() const
{
    return m_time->text();
}

QString ZuzedudePracticeHeader::stateText() const
{
    return m_state->text();
}

void ZuzedudePracticeHeader::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int left = 16;
    const int width = this->width() - 32;
    // The track hangs from the time label's actual place, 8 pixels above its top and 4 high, so it
    // follows the label when fonts change the layout. It fits only while the column keeps its
    // spare spacing there.
    const double y = m_time->geometry().top() - 8;
    const QRectF track(left, y, width, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.surfaceContainerHighest);
    painter.drawRoundedRect(track, 2, 2);
    if (m_progress > 0) {
        painter.setBrush(scheme.primary);
        // At least 4 pixels wide, the width two rounded ends of radius 2 need, so that the first
        // moments of progress already show as a dot. On a track of 328 pixels, 0.25 fills 82.
        painter.drawRoundedRect(QRectF(left, y, std::max(4.0, width * m_progress), 4), 2, 2);
    }
}

// --- verse lines

ZuzedudeVerseLine::ZuzedudeVerseLine(const ZuzedudeVerseRef& ref, const QList<VerseWord>& words, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zuzedudeVerse%1").arg(ref.verse));
    // Right to left, the first item in the row, the verse number, stands at the right edge and the
    // words run on to its left.
    setLayoutDirection(Qt::RightToLeft);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    m_number = new QLabel(QString::number(ref.verse), this);
    row->addWidget(m_number, 0, Qt::AlignTop);
    auto* wordBox = new QWidget(this);
    wordBox->setLayoutDirection(Qt::RightToLeft);
    auto* flow = new FlowLayout(wordBox, 12, 8);
    QFont hebrew;
    hebrew.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    hebrew.setPixelSize(int(36 * 1.15));
    // One label for each word lets the flow layout break the verse between words at any width. A
    // verse without words still gets its line and number.
    for (const VerseWord& word : words) {
        auto* label = new QLabel(word.originalWord, wordBox);
        label->setTextFormat(Qt::PlainText);
        label->setFont(hebrew);
        label->setLayoutDirection(Qt::RightToLeft);
        flow->addWidget(label);
        m_words.append(label);
    }
    row->addWidget(wordBox, 1);
    m_fade.setDuration(220);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_background = value.value<QColor>();
        update();
    });
}

// Marks the line as the current verse or clears it, fading the background from one colour to the
// other.
void ZuzedudeVerseLine::setCurrent(bool current, const QColor& highlight)
{
    QFont numberFont = m_number->font();
    numberFont.setBold(current);
    m_number->setFont(numberFont);
    const QColor target = current ? highlight : QColor(Qt::transparent);
    // Repeated calls with the same values leave a running fade alone. The target colour is
    // compared too, so a changed highlight still reaches a line that was already current.
    if (m_current == current && m_fade.endValue().value<QColor>() == target)
        return;
    m_current = current;
    m_fade.stop();
    // Starts from the colour on screen now, so a fade interrupted halfway turns back smoothly.
    m_fade.setStartValue(m_background);
    m_fade.setEndValue(target);
    if (isVisible()) {
        m_fade.start();
    } else {
        // A line nobody can see takes its final colour at once, so it is right when it first
        // appears.
        m_background = target;
        update();
    }
}

QStringList ZuzedudeVerseLine::wordTexts() const
{
    QStringList texts;
    for (const QLabel* label : m_words)
        texts << label->text();
    return texts;
}

void ZuzedudeVerseLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(box, 10, 10);
    painter.setPen(QPen(AppTheme::active().scheme.outlineVariant, 1));
    painter.drawLine(QPointF(box.left() + 8, box.bottom()), QPointF(box.right() - 8, box.bottom()));
}

ZuzedudeHebrewPassageView::ZuzedudeHebrewPassageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zuzedudePassageView"));
    m_area = new QScrollArea(this);
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area);
}

QColor ZuzedudeHebrewPassageView::highlightColor()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor colour = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
    colour.setAlphaF(0.16);
    return colour;
}

// Builds one line for each verse. The words must be complete at the first call for a passage: a
// later call with the same passage returns early and does not look at them.
void ZuzedudeHebrewPassageView::setPassage(const ZuzedudePassage& passage,
                                           const QHash<int, QList<VerseWord>>& wordsByVerse)
{
    // The position moves at every tick; only another passage rebuilds the lines.
    const QString key = passage.copyWith(0).encode();
    if (key == m_passageKey)
        return;
    m_passageKey = key;
    m_lines.clear();
    m_order.clear();
    // No verse is current after a rebuild, and scrollToActiveVerse does nothing until
    // setVerseIndex has chosen one.
    m_index = -1;
    m_column = new QWidget;
    m_column->setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(m_column);
    // The wide bottom margin leaves room to scroll the last verse up from the lower edge.
    column->setContentsMargins(16, 8, 16, 120);
    column->setSpacing(4);
    for (const ZuzedudeVerseRef& ref : passage.verses) {
        auto* line = new ZuzedudeVerseLine(ref, wordsByVerse.value(ref.verse), m_column);
        column->addWidget(line);
        m_lines.insert(ref.verse, line);
        // m_order turns a position in the passage into a verse number, and m_lines turns the
        // number into its line. For verses 3, 4 and 5, index 1 means verse 4.
        m_order.append(ref.verse);
    }
    column->addStretch(1);
    // The scroll area owns the column and deletes the one it held before, with all its lines. That
    // is why the old pointers were cleared above.
    m_area->setWidget(m_column);
}

// Goes through all the lines, so the verse left behind fades out as the new one fades in. An index
// outside the passage matches no line and clears the highlight.
void ZuzedudeHebrewPassageView::setVerseIndex(int index)
{
    m_index = index;
    const QColor highlight = highlightColor();
    for (int i = 0; i < m_order.size(); ++i)
        m_lines.value(m_order[i])->setCurrent(i == index, highlight);
}

// Needs a valid index from setVerseIndex; with none chosen, or one past the end, the view stays
// where it is. Without animation the duration is 0.
void ZuzedudeHebrewPassageView::scrollToActiveVerse(bool animated)
{
    if (m_index < 0 || m_index >= m_order.size())
        return;
    scrollIntoViewAt(m_area, m_lines.value(m_order[m_index]), 0.42,
                     animated ? std::chrono::milliseconds(260) : std::chrono::milliseconds(0),
                     QEasingCurve::OutCubic);
}

} // namespace zyv

#include "moc_zuzedude_practice_views.cpp"
