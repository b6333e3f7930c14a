/*
 * Draws the playing surface of the card game: a prompt card, the answer buttons, small edge tiles
 * and a line with round, points and time. The stage receives its whole state through setInputs,
 * compares two text keys with the last ones, and rebuilds the prompt or the buttons when a key
 * differs; otherwise the buttons just get new flags. Taps travel the other way as signals, and the
 * stage does not judge an answer itself: which choices are rejected or revealed comes in with the
 * inputs. The edge tile and the status line are separate from the stage and are driven by their
 * own setters. Colours are read from the active theme at paint time, except in the hint label,
 * whose palette has to be set again.
 */
#include "games/abagada/abagada_stage.h"

#include "features/play/game_flow/game_text_styles.h"
#include "games/abagada/abagada_loop_loading.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"

#include "ui/snack_bar.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

constexpr int kTitleLargePx = 22;
constexpr int kHeadlineSmallPx = 24;
constexpr int kTitleMediumPx = 16;
constexpr int kSizeAnimationMs = 180;

// Fetched anew by each caller, so a repaint after a theme switch gets the new colours. Do not keep
// the result beyond one paint.
const ColorScheme& scheme()
{
    return AppTheme::active().scheme;
}

// The largest size up to `maxPx` at which `text` fits `box` on one line.
QFont fittedFont(QFont font, const QString& text, QSizeF box, int maxPx)
{
    // Measures once at the full size, then scales by the tighter of width and height. At 128 px, a
    // text 400 wide in a box 300 wide gives 0.75 and so 96 px. The size stops at 8 px, so a very
    // long text can still be wider than its box.
    int px = std::max(8, maxPx);
    font.setPixelSize(px);
    const QFontMetricsF metrics(font);
    // The lower bound of 1 keeps an empty text, whose advance is 0, from causing a division by
    // zero.
    const double width = std::max(1.0, metrics.horizontalAdvance(text));
    const double height = std::max(1.0, metrics.height());
    const double scale = std::min({1.0, box.width() / width, box.height() / height});
    if (scale < 1.0)
        font.setPixelSize(std::max(8, int(std::floor(px * scale))));
    return font;
}

// One line of text drawn as large as its box allows.
class FitText final : public QWidget {
public:
    // The colour comes as a function and not as a value, because it is asked for at each paint and
    // must follow the theme.
    FitText(QString text, QFont font, int maxPx, QColor (*ink)(), Qt::LayoutDirection direction, QWidget* parent)
        : QWidget(parent), m_text(std::move(text)), m_font(std::move(font)), m_maxPx(maxPx), m_ink(ink),
          m_direction(direction)
    {
        // Lets clicks fall through to the card that holds this text; otherwise the card would miss
        // a tap on its largest area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setLayoutDirection(m_direction);
        // The fit is worked out at each paint from the current size, so a resize needs no other
        // handling.
        p.setFont(fittedFont(m_font, m_text, size(), m_maxPx));
        p.setPen(m_ink());
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(m_direction);
        option.setWrapMode(QTextOption::NoWrap);
        p.drawText(QRectF(rect()), m_text, option);
    }

private:
    QString m_text;
    QFont m_font;
    int m_maxPx;
    QColor (*m_ink)();
    Qt::LayoutDirection m_direction;
};

QColor primaryInk() { return scheme().primary; }

// The raised frame of the focus and audio prompt cards.
void paintCardFrame(QWidget* widget, QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The larger inset at the bottom leaves room inside the widget for the shadow, which is the
    // same shape moved down by 3 px.
    const QRectF frame = QRectF(widget->rect()).adjusted(3, 2, -3, -5);
    QPainterPath path;
    path.addRoundedRect(frame, 22, 22);
    QColor shadow = Qt::black;
    shadow.setAlphaF(scheme().dark ? 0.35f : 0.12f);
    p.fillPath(path.translated(0, 3), shadow);
    p.fillPath(path, scheme().surfaceContainer);
    p.setPen(QPen(scheme().primary, 2));
    p.drawPath(path);
}

int focusCardWidth(const QWidget* widget, bool compact)
{
    // The card keeps 56 px of the window free but does not go below 180. In compact mode a 300 px
    // window gives 244, a 400 px window is capped at 260, and a 200 px window gives 180 instead of
    // 144.
    const QWidget* window = widget->window();
    const int screen = window ? window->width() : 900;
    return std::min(compact ? 260 : 380, std::max(180, screen - 56));
}

// The colour is copied into the label's palette, so a theme change does not reach it by itself;
// the hint's changeEvent calls this again.
void setMutedInk(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
    label->setPalette(palette);
}

QLabel* hintLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = gameTextFont(label->font(), GameTextStyle::bodyMedium);
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    setMutedInk(label);
    return label;
}

} // namespace

// ---- delayed hint ----

AbagadaDelayedHint::AbagadaDelayedHint(QString text, QString resetKey, QWidget* parent,
                                       std::chrono::milliseconds delay)
    : QWidget(parent), m_key(std::move(resetKey))
{
    setObjectName(QStringLiteral("abagadaDelayedHint"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_label = hintLabel(text, this);
    // The label takes ownership of the effect. restart() and reveal() fetch it back from the
    // label, and restart() casts it without a check, so the effect must stay of this type and be
    // in place before restart() runs.
    auto* effect = new QGraphicsOpacityEffect(m_label);
    effect->setOpacity(0.0);
    m_label->setGraphicsEffect(effect);
    column->addWidget(m_label);
    // With no height allowed, the hidden hint takes no space in the card; reveal() lets it grow.
    setMaximumHeight(0);
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &AbagadaDelayedHint::reveal);
    // Comes last because it uses the label, its effect and the timer's interval, all set above.
    restart();
}

AbagadaDelayedHint::~AbagadaDelayedHint()
{
    m_timer.stop();
}

// The new palette goes to the child label and not to this widget, so this handler does not set
// itself off again.
void AbagadaDelayedHint::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The muted ink follows a switch of the theme.
    if (event->type() == QEvent::PaletteChange)
        setMutedInk(m_label);
}

// An equal key leaves the running wait, or a hint already shown, as it is. Only a new key starts
// the wait again.
void AbagadaDelayedHint::setResetKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    restart();
}

// Stopping and starting the timer gives the new key the full delay, whatever part of the old one
// had passed.
void AbagadaDelayedHint::restart()
{
    m_timer.stop();
    m_visible = false;
    // Gone at once: the hint belongs to the card before.
    static_cast<QGraphicsOpacityEffect*>(m_label->graphicsEffect())->setOpacity(0.0);
    setMaximumHeight(0);
    m_timer.start();
}

void AbagadaDelayedHint::reveal()
{
    // A hint that is neither visible nor placed in a parent stays hidden, and m_visible stays
    // false. With a parent it is revealed even while not on screen.
    if (!isVisible() && !parentWidget())
        return;
    m_visible = true;
    auto* fade = new QPropertyAnimation(m_label->graphicsEffect(), "opacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The animation deletes itself when it ends; being a child of the hint, it also goes if the
    // hint is destroyed first.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Raising the maximum height step by step makes the card's layout open up gradually. A label
    // 16 px high ends with a limit of 20.
    auto* grow = new QPropertyAnimation(this, "maximumHeight", this);
    grow->setDuration(kFadeMs);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    grow->setStartValue(0);
    grow->setEndValue(m_label->sizeHint().height() + 4);
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- focus card ----

AbagadaFocusCard::AbagadaFocusCard(const AbagadaCard& card, bool compact, bool showTransliteration, bool tappable,
                                   QWidget* parent)
    : QWidget(parent), m_card(card), m_compact(compact), m_tappable(tappable)
{
    setObjectName(QStringLiteral("abagadaFocusCard"));
    setAccessibleName(QStringLiteral("ABAGADA card ") + card.displayText + QStringLiteral(", ") + card.transliteration);
    // Cursor, Tab focus and the spoken role are set together, so a card that does not react to
    // taps does not present itself as a button.
    if (tappable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleDescription(QStringLiteral("Button"));
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(0);
    QFont display = abagadaCardFont(font(), card.language);
    display.setWeight(QFont::ExtraBold);
    auto* text = new FitText(card.displayText, display, compact ? 88 : 128, &primaryInk,
                             abagadaTextDirection(card.language), this);
    text->setObjectName(QStringLiteral("abagadaFocusText"));
    // The height is the same for every text, and FitText shrinks the letters inside it, so cards
    // with short and long texts keep the same text area.
    text->setFixedHeight(compact ? 96 : 136);
    m_textBox = text;
    column->addWidget(text);
    column->addSpacing(12);
    // Without this flag m_transliteration is not created here, so code that uses the label must
    // allow for its absence.
    if (showTransliteration) {
        m_transliteration = new QLabel(card.transliteration, this);
        m_transliteration->setObjectName(QStringLiteral("abagadaFocusTransliteration"));
        m_transliteration->setTextFormat(Qt::PlainText);
        m_transliteration->setAlignment(Qt::AlignCenter);
        QFont f = m_transliteration->font();
        f.setPixelSize(kHeadlineSmallPx);
        f.setBold(true);
        m_transliteration->setFont(f);
        column->addWidget(m_transliteration);
    }
    if (tappable) {
        // Card 7 with its transliteration shown gives the key 7|||1, and without it 7|||0, so
        // either change counts as a new hint.
        const QString key = QString::number(card.id) + QStringLiteral("|||") + (showTransliteration ? u'1' : u'0');
        m_hint = new AbagadaDelayedHint(QStringLiteral("Tap to replay"), key, this);
        column->addWidget(m_hint);
    }
    // The window's width is read once, at construction. sizeHint() works it out again, but a
    // layout stays bound to the width fixed here.
    setFixedWidth(focusCardWidth(parent ? parent : this, compact));
}

QSize AbagadaFocusCard::sizeHint() const
{
    return {focusCardWidth(this, m_compact), QWidget::sizeHint().height()};
}

void AbagadaFocusCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCardFrame(this, p);
}

void AbagadaFocusCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the card, so dragging off before letting go cancels the tap.
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void AbagadaFocusCard::keyPressEvent(QKeyEvent* event)
{
    if (m_tappable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        emit tapped();
        return;
    }
    // Keys that do not replay go on to the base class; swallowing them here would keep them from
    // parent widgets.
    QWidget::keyPressEvent(event);
}

// ---- audio prompt card ----

AbagadaAudioPromptCard::AbagadaAudioPromptCard(const AbagadaCard& card, bool compact, bool tappable, QWidget* parent)
    : QWidget(parent), m_card(card), m_compact(compact), m_tappable(tappable)
{
    setObjectName(QStringLiteral("abagadaAudioPromptCard"));
    // Names the card by its id, since the visible card shows an icon and not the text.
    setAccessibleName(QStringLiteral("ABAGADA audio prompt for card ") + QString::number(card.id));
    setAccessibleDescription(QStringLiteral("Button"));
    if (tappable)
        setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    const int icon = compact ? 64 : 88;
    // The icon is painted and not a child widget, so the top margin reserves its place: 20 above,
    // the icon, 12 below, or 96 px when compact. The numbers must match those in paintEvent, or
    // the hint would run into the icon.
    column->setContentsMargins(18, 20 + icon + 12, 18, 18);
    m_hint = new AbagadaDelayedHint(QStringLiteral("Tap to replay"), QString::number(card.id), this);
    column->addWidget(m_hint);
    setFixedWidth(compact ? 220 : 320);
}

QSize AbagadaAudioPromptCard::sizeHint() const
{
    return {m_compact ? 220 : 320, QWidget::sizeHint().height()};
}

void AbagadaAudioPromptCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintCardFrame(this, p);
    const int icon = m_compact ? 64 : 88;
    AppIcon::paint(p, QRectF((width() - icon) / 2.0, 20, icon, icon), QStringLiteral("volume_up"), scheme().primary);
}

void AbagadaAudioPromptCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

// ---- edge card ----

AbagadaEdgeCard::AbagadaEdgeCard(const AbagadaCard& card, bool selected, bool compact, QWidget* parent)
    : QAbstractButton(parent), m_card(card), m_selected(selected), m_compact(compact),
      m_size(tileSizeFor(card.language, compact))
{
    setObjectName(QStringLiteral("abagadaEdgeCard"));
    setText(card.displayText);
    setAccessibleName(card.displayText);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(m_size);
}

// Gives both the first size and the end size of the compact animation, so the two cannot drift
// apart. The constructor calls it while still setting up its members, which works because it uses
// nothing but its arguments.
QSize AbagadaEdgeCard::tileSizeFor(const QString& language, bool compact)
{
    const bool hebrew = abagadaUsesHebrewTypography(language);
    if (compact)
        return hebrew ? QSize(52, 46) : QSize(42, 38);
    return hebrew ? QSize(62, 56) : QSize(50, 44);
}

void AbagadaEdgeCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void AbagadaEdgeCard::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Animates the tileSize property, which ends in setTileSize(). It starts from m_size, the size
    // at this moment, so a switch made halfway through an earlier change does not jump.
    auto* grow = new QPropertyAnimation(this, "tileSize", this);
    grow->setDuration(kSizeAnimationMs);
    grow->setStartValue(m_size);
    grow->setEndValue(tileSizeFor(m_card.language, compact));
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

// Called for each step of the animation. The fixed size changes with it, so the surrounding layout
// moves along with the tile.
void AbagadaEdgeCard::setTileSize(QSize size)
{
    m_size = size;
    setFixedSize(size);
    updateGeometry();
}

void AbagadaEdgeCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    QColor fill = m_selected ? s.primaryContainer : s.surface;
    if (!m_selected)
        fill.setAlphaF(0.75f);
    p.fillPath(path, fill);
    p.setPen(QPen(m_selected ? s.primary : s.outline, m_selected ? 2 : 1));
    p.drawPath(path);
    QFont f = abagadaCardFont(font(), m_card.language);
    // This is an upper limit: 16 px, or 24 px with Hebrew typography. fittedFont() lowers it when
    // the text does not fit the tile less its small margin.
    const double size = kTitleMediumPx * (abagadaUsesHebrewTypography(m_card.language) ? 1.5 : 1.0);
    f.setWeight(m_selected ? QFont::ExtraBold : QFont::Medium);
    const Qt::LayoutDirection direction = abagadaTextDirection(m_card.language);
    p.setLayoutDirection(direction);
    p.setFont(fittedFont(f, m_card.displayText, QSizeF(width() - 6, height() - 4), int(size)));
    p.setPen(m_selected ? s.onPrimaryContainer : s.onSurface);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(direction);
    p.drawText(QRectF(rect()), m_card.displayText, option);
}

// ---- choice button ----

AbagadaChoiceButton::AbagadaChoiceButton(QString choice, QString cardLanguage, bool original, bool compact,
                                         State state, QWidget* parent)
    : QAbstractButton(parent), m_choice(std::move(choice)), m_language(std::move(cardLanguage)), m_original(original),
      m_compact(compact), m_state(state), m_wasWrong(state.wrong), m_wasRevealed(state.revealed)
{
    // A message must not cover the answers while the round's clock runs.
    SnackBarHost::keepClear(this);
    setObjectName(QStringLiteral("abagadaChoice"));
    setText(m_choice);
    setAccessibleName(m_choice);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A wrong choice stays disabled while the others can still be tried; locked disables a button
    // whatever its other flags are.
    setEnabled(!state.locked && !state.wrong);
    // One clock from 0 to 1 serves both effects; the state's flags decide whether it is read as a
    // shake or a pulse. The constructor copies the first flags into m_wasWrong and m_wasRevealed,
    // so a button created with a flag already set does not animate.
    m_feedback = new QVariantAnimation(this);
    m_feedback->setDuration(kFeedbackMs);
    m_feedback->setStartValue(0.0);
    m_feedback->setEndValue(1.0);
    m_feedback->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_feedback, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setFixedSize(sizeHint());
}

void AbagadaChoiceButton::setState(State state)
{
    // Feedback runs when a flag goes from false to true. Passing the same flags again, or clearing
    // them, starts nothing.
    const bool run = (state.wrong && !m_wasWrong) || (state.revealed && !m_wasRevealed);
    m_state = state;
    m_wasWrong = state.wrong;
    m_wasRevealed = state.revealed;
    setEnabled(!state.locked && !state.wrong);
    if (run) {
        ++m_runs;
        // start() does nothing on a running animation, so it is stopped first to play from the
        // beginning.
        m_feedback->stop();
        m_feedback->start();
    }
    update();
}

bool AbagadaChoiceButton::animating() const
{
    return m_feedback->state() == QAbstractAnimation::Running;
}

// Follows a path of straight pieces whose weights add up to 100. For t = 0.29, the first piece
// uses up 18 of 29, and the remaining 11 is half of the second piece's 22, halfway from -7 to 7,
// which gives 0. The path starts and ends at 0, so the button comes to rest in place.
double AbagadaChoiceButton::shakeAt(double t)
{
    struct Segment {
        double weight, from, to;
    };
    static constexpr Segment segments[] = {{18, 0, -7}, {22, -7, 7}, {20, 7, -4}, {18, -4, 4}, {22, 4, 0}};
    t = std::clamp(t, 0.0, 1.0) * 100.0;
    for (const Segment& s : segments) {
        if (t <= s.weight)
            return s.from + (s.to - s.from) * (t / s.weight);
        t -= s.weight;
    }
    // Reached only if rounding leaves a tiny rest after the last piece.
    return 0.0;
}

// Grows to 1.055 at t = 0.42 and then shrinks back to 1. Both branches meet at the peak, so there
// is no jump: t = 0.71 is halfway through the second part and gives 1.0275. A change to the peak
// must be made in both branches.
double AbagadaChoiceButton::pulseAt(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t <= 0.42)
        return 1.0 + 0.055 * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t / 0.42);
    return 1.055 - 0.055 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress((t - 0.42) / 0.58);
}

// Counts only while the clock runs, so a button that stays wrong is drawn in its normal place
// afterwards.
double AbagadaChoiceButton::shakeOffset() const
{
    if (!m_state.wrong || !animating())
        return 0.0;
    return shakeAt(m_feedback->currentValue().toDouble());
}

double AbagadaChoiceButton::pulseScale() const
{
    if (!m_state.revealed || !animating())
        return 1.0;
    return pulseAt(m_feedback->currentValue().toDouble());
}

QSize AbagadaChoiceButton::sizeHint() const
{
    return m_compact ? QSize(148, 56) : QSize(196, 66);
}

// Card typography applies only when the choices are in the card's own script; Hebrew then gets 33
// px instead of 22. paintEvent() treats this size as the maximum.
QFont AbagadaChoiceButton::choiceFont() const
{
    QFont f = m_original ? abagadaCardFont(font(), m_language) : font();
    const bool hebrew = m_original && abagadaUsesHebrewTypography(m_language);
    f.setPixelSize(int(kTitleLargePx * (hebrew ? 1.5 : 1.0)));
    f.setBold(true);
    return f;
}

void AbagadaChoiceButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = scheme();
    // Neutral at rest: the dark theme's tonal colour is a brown too close to the error colour.
    QColor fill = s.surfaceContainerHighest;
    QColor ink = s.onSurface;
    // The order matters: a choice that is both revealed and wrong is shown as revealed.
    if (m_state.revealed) {
        fill = s.tertiaryContainer;
        ink = s.onTertiaryContainer;
    } else if (m_state.wrong) {
        fill = s.errorContainer;
        ink = s.onErrorContainer;
    } else if (!isEnabled()) {
        // A locked plain button fades; a revealed or wrong one keeps its colours.
        fill.setAlphaF(0.55f);
        ink.setAlphaF(0.6f);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Scaling happens around the centre: move the origin there, scale, move back. The shake is
    // part of the first move, so its pixels are not scaled by the pulse.
    p.translate(centre.x() + shakeOffset(), centre.y());
    const double scale = pulseScale();
    p.scale(scale, scale);
    p.translate(-centre.x(), -centre.y());
    QPainterPath path;
    const QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);
    path.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    p.fillPath(path, fill);
    if (isEnabled() && (isDown() || underMouse())) {
        QColor shade = ink;
        shade.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(path, shade);
    }
    // The focus ring takes the place of the outline and also shows on a revealed or wrong button;
    // without focus those two have no outline.
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2));
        p.drawPath(path);
    } else if (!m_state.revealed && !m_state.wrong) {
        // The resting fill is close to the stage's in the dark theme: an outline sets it apart.
        p.setPen(QPen(isEnabled() ? s.outline : s.outlineVariant, 1));
        p.drawPath(path);
    }
    const Qt::LayoutDirection direction = m_original ? abagadaTextDirection(m_language) : Qt::LeftToRight;
    QFont f = choiceFont();
    // The text keeps clear of the round ends. The large button is 196 by 66, its frame 192 by 62,
    // and the text gets 172 by 56.
    p.setFont(fittedFont(f, m_choice, frame.size() - QSizeF(20, 6), f.pixelSize()));
    p.setPen(ink);
    p.setLayoutDirection(direction);
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(frame, m_choice, option);
}

// ---- status ----

class AbagadaChallengeStatus::TimeBar final : public QWidget {
public:
    explicit TimeBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("abagadaTimeBar")); }
    // Written directly by setValues(), which limits it to 0 to 1 and asks for the repaint; setting
    // it alone does not redraw the bar.
    double ratio = 1.0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(track, s.surfaceContainerHighest);
        if (ratio <= 0)
            return;
        QPainterPath value;
        // The filled part is at least as wide as it is high, so its round ends keep their shape.
        // On a bar 300 by 9, a ratio of 0.01 would give 3 px and is drawn as 9.
        value.addRoundedRect(QRectF(0, 0, std::max(height() * 1.0, width() * ratio), height()), radius, radius);
        p.fillPath(value, s.primary);
    }
};

AbagadaChallengeStatus::AbagadaChallengeStatus(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("abagadaChallengeStatus"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_round = new QLabel(this);
    m_round->setObjectName(QStringLiteral("abagadaRoundLabel"));
    m_points = new QLabel(this);
    m_points->setObjectName(QStringLiteral("abagadaPointsLabel"));
    for (QLabel* label : {m_round, m_points}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(gameTextFont(label->font(), GameTextStyle::titleMedium));
    }
    row->addWidget(m_round, 1);
    row->addWidget(m_points);
    column->addLayout(row);
    m_bar = new TimeBar(this);
    column->addWidget(m_bar);
    // Fills the labels and sets the bar's height from default values, so it must follow the
    // creation of all three.
    setValues({});
}

QString AbagadaChallengeStatus::roundText() const
{
    // std::clamp needs an upper bound no lower than its lower one, hence at least 1. Round 11 of
    // 10 is shown as Round 10 / 10.
    const int count = std::max(1, m_values.roundCount);
    return QStringLiteral("Round %1 / %2").arg(std::clamp(m_values.round, 1, count)).arg(m_values.roundCount);
}

QString AbagadaChallengeStatus::pointsText() const
{
    return QString::number(m_values.points) + QStringLiteral(" pts");
}

void AbagadaChallengeStatus::setValues(Values values)
{
    m_values = values;
    m_round->setText(roundText());
    m_points->setText(pointsText());
    m_bar->ratio = std::clamp(values.remaining, 0.0, 1.0);
    m_bar->setFixedHeight(values.compact ? 7 : 9);
    m_bar->update();
}

// ---- stage ----

AbagadaChallengeStage::AbagadaChallengeStage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("abagadaChallengeStage"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(0);
    m_promptSlot = new QWidget(this);
    m_promptLayout = new QVBoxLayout(m_promptSlot);
    m_promptLayout->setContentsMargins(0, 0, 0, 0);
    m_promptLayout->setAlignment(Qt::AlignCenter);
    // The prompt gets the stretch, so spare height goes to it and the answers stay at the bottom.
    m_column->addWidget(m_promptSlot, 1);
    m_column->addSpacing(10);
    m_answers = new QWidget(this);
    m_answers->setObjectName(QStringLiteral("abagadaAnswers"));
    m_answerFlow = new FlowLayout(m_answers, 10, 10);
    m_answerFlow->setAlignment(Qt::AlignHCenter);
    m_answerFlow->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_answers);
    // This button is in no layout; it floats over the stage, and placeReview() has to position it.
    m_review = new AppButton(QStringLiteral("Review Sounds"), QStringLiteral("library_music"),
                             AppButton::Style::outlined, this);
    m_review->setObjectName(QStringLiteral("abagadaReviewSounds"));
    m_review->setMinimumHeight(32);
    m_review->hide();
    connect(m_review, &QPushButton::clicked, this, &AbagadaChallengeStage::reviewRequested);
}

// Gives null when no button has this text, which is also the case while the answers are hidden.
// The pointer holds only until the next rebuild of the buttons.
AbagadaChoiceButton* AbagadaChallengeStage::button(const QString& choice) const
{
    for (auto* b : m_buttons)
        if (b->choice() == choice)
            return b;
    return nullptr;
}

// Lists what the prompt card is built from. Card 12 in compact mode with replay allowed gives 12,
// the mode, c and 1, joined by bars. A new input passed to the prompt cards must be added here, or
// the old card would stay; one that changes often would rebuild the card and restart its hint each
// time.
QString AbagadaChallengeStage::promptKey() const
{
    if (!m_inputs.round)
        return {};
    const AbagadaChallengeRound& r = *m_inputs.round;
    return QString::number(r.card.id) + u'|' + r.promptMode + u'|' + (m_inputs.compact ? u'c' : u'r') + u'|'
           + (m_inputs.canReplay ? u'1' : u'0');
}

void AbagadaChallengeStage::setInputs(Inputs inputs)
{
    // Stored first, because the key and rebuild methods below read m_inputs and not the argument.
    m_inputs = std::move(inputs);
    const QString key = promptKey();
    if (key != m_promptKey) {
        m_promptKey = key;
        rebuildPrompt();
    }
    const bool shown = m_inputs.acceptingAnswers || m_inputs.showingFeedback;
    // Stays empty when there is no round or the answers are hidden, and an empty key means no
    // buttons. The separator between choices keeps lists such as ab, c and a, bc apart.
    QString buttonsKey;
    if (m_inputs.round && shown)
        buttonsKey = QString::number(m_inputs.round->card.id) + u'|' + m_inputs.round->promptMode + u'|'
                     + m_inputs.round->choices.join(u'\x1f') + (m_inputs.compact ? u'c' : u'r');
    if (buttonsKey != m_buttonsKey) {
        m_buttonsKey = buttonsKey;
        rebuildButtons();
    } else {
        updateButtons();
    }
    // The place of the buttons is held while they are hidden.
    m_answers->setMinimumHeight(shown ? 0 : (m_inputs.compact ? 56 : 66));
    m_review->setVisible(m_inputs.canReview);
    placeReview();
    update();
}

// The old card is removed with deleteLater() because this can run in answer to that card's own
// tapped signal, where deleting it at once would destroy the sender during its call.
void AbagadaChallengeStage::rebuildPrompt()
{
    if (m_prompt) {
        m_promptLayout->removeWidget(m_prompt);
        m_prompt->deleteLater();
        m_prompt = nullptr;
    }
    if (!m_inputs.round)
        return;
    const AbagadaChallengeRound& r = *m_inputs.round;
    if (r.promptMode == AbagadaPromptMode::audioToOriginal) {
        auto* card = new AbagadaAudioPromptCard(r.card, m_inputs.compact, m_inputs.canReplay, m_promptSlot);
        connect(card, &AbagadaAudioPromptCard::tapped, this, &AbagadaChallengeStage::replayRequested);
        m_prompt = card;
    } else {
        auto* card = new AbagadaFocusCard(r.card, m_inputs.compact, false, m_inputs.canReplay, m_promptSlot);
        connect(card, &AbagadaFocusCard::tapped, this, &AbagadaChallengeStage::replayRequested);
        m_prompt = card;
    }
    m_promptLayout->addWidget(m_prompt, 0, Qt::AlignCenter);
    m_prompt->show();
}

void AbagadaChallengeStage::rebuildButtons()
{
    for (auto* b : m_buttons) {
        m_answerFlow->removeWidget(b);
        b->deleteLater();
    }
    m_buttons.clear();
    // The key is empty whenever there is no round, so this return also guards the access to the
    // round below.
    if (m_buttonsKey.isEmpty())
        return;
    const AbagadaChallengeRound& r = *m_inputs.round;
    for (const QString& choice : r.choices) {
        // Each button starts with empty flags and gets the real ones from updateButtons() at the
        // end. Buttons rebuilt while an answer is revealed therefore see the flag change and play
        // its animation.
        auto* b = new AbagadaChoiceButton(choice, r.card.language, r.choicesAreOriginal(), m_inputs.compact, {},
                                          m_answers);
        connect(b, &QAbstractButton::clicked, this, [this, choice] { emit answerChosen(choice); });
        m_answerFlow->addWidget(b);
        m_buttons.push_back(b);
        b->show();
    }
    updateButtons();
}

// Runs on every setInputs() call, so setState() is called only when a flag really differs; a call
// that changes other inputs does not repaint the buttons.
void AbagadaChallengeStage::updateButtons()
{
    for (auto* b : m_buttons) {
        AbagadaChoiceButton::State state;
        state.wrong = m_inputs.rejected.contains(b->choice());
        state.revealed = m_inputs.showingFeedback && m_inputs.revealed && *m_inputs.revealed == b->choice();
        // During feedback all buttons are locked, including the revealed one, even if answers are
        // still marked as accepted.
        state.locked = m_inputs.showingFeedback || !m_inputs.acceptingAnswers;
        const auto& now = b->state();
        if (now.wrong != state.wrong || now.revealed != state.revealed || now.locked != state.locked)
            b->setState(state);
    }
}

// Keeps the button 10 px from the top right corner: in a stage 400 wide, a button 150 wide starts
// at 240. It has to run after each resize and after its visibility is set.
void AbagadaChallengeStage::placeReview()
{
    const QSize size = m_review->sizeHint();
    m_review->setGeometry(width() - size.width() - 10, 10, size.width(), size.height());
    // A rebuilt prompt or answer could otherwise lie over the button and take its clicks.
    m_review->raise();
}

void AbagadaChallengeStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeReview();
}

void AbagadaChallengeStage::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 24, 24);
    // The tint is laid over an opaque surface fill, so the stage's colour does not depend on what
    // lies behind it.
    QColor tint = s.primary;
    tint.setAlphaF(s.dark ? 0.08f : 0.05f);
    p.fillPath(path, s.surface);
    p.fillPath(path, tint);
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawPath(path);
}

} // namespace zyv

#include "moc_abagada_stage.cpp"
