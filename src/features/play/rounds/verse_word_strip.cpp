/*
 * Draws a verse as a row of word chips and keeps the current word in the middle of the scroll
 * area. The strip builds its chips once, in the constructor, and keeps them by word id. Later
 * progress changes only the roles: `setProgress` stores the new ids, `applyRoles` hands each chip
 * its role, and a scheduled `follow` moves the scroll bar. A chip turns its role into colours at
 * paint time and fades from the colour last shown. Showing or resizing the strip schedules the
 * same follow step, because both can change where the middle lies.
 */
#include "features/play/rounds/verse_word_strip.h"

#include "ui/app_theme.h"
#include "widgets/reader_word_presentation.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {
constexpr int kHebrewSize = 40;
constexpr int kGreekSize = 20;
constexpr double kLineHeight = 1.5;
constexpr int kPaddingX = 12;
constexpr double kCornerRadius = 8;
} // namespace

VerseWordChip::VerseWordChip(VerseWord word, bool greek, QWidget* parent)
    : QWidget(parent), m_word(std::move(word)), m_greek(greek)
{
    if (greek) {
        m_font.setFamilies({QStringLiteral("Noto Serif")});
        m_font.setPixelSize(kGreekSize);
    } else {
        // "SBL Hebrew" is not packaged here; asked for first, it falls back to Ezra SIL.
        m_font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        m_font.setPixelSize(kHebrewSize);
    }
    setLayoutDirection(greek ? Qt::LeftToRight : Qt::RightToLeft);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The fade carries only a progress from 0 to 1. The colours are mixed in `fill`, so each new
    // value needs nothing more than a repaint.
    m_fade.setDuration(VerseWordStrip::kColourMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setAccessibleName(m_word.originalWord);
}

QColor VerseWordChip::fillFor(Role role)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    switch (role) {
    case Role::current:
        return scheme.primaryContainer;
    case Role::completed:
        return scheme.tertiaryContainer;
    case Role::upcoming:
        break;
    }
    return scheme.surfaceContainerHighest;
}

// Gives the role's colour when no fade runs, else a channel-by-channel mix of the starting colour
// and that colour. With a red channel going from 0.2 to 0.6, a progress of 0.5 draws 0.4.
QColor VerseWordChip::fill() const
{
    // Read from the theme at every paint, so a change of theme recolours the chip too.
    const QColor to = fillFor(m_role);
    if (m_fade.state() != QAbstractAnimation::Running)
        return to;
    const double t = m_fade.currentValue().toDouble();
    // Both ends are converted to RGB first, so that the mixed channels belong to the same colour
    // model.
    const QColor from = m_fillFrom.toRgb();
    const QColor end = to.toRgb();
    return QColor::fromRgbF(from.redF() + (end.redF() - from.redF()) * t, from.greenF() + (end.greenF() - from.greenF()) * t,
                            from.blueF() + (end.blueF() - from.blueF()) * t, from.alphaF() + (end.alphaF() - from.alphaF()) * t);
}

void VerseWordChip::setRole(Role role, bool animate)
{
    setAccessibleName(role == Role::current ? QStringLiteral("Current word: ") + m_word.originalWord
                                            : m_word.originalWord);
    // An unchanged role leaves a running fade alone, so repeated progress calls do not restart it.
    if (role == m_role)
        return;
    // The shown colour has to be taken before the role changes and the fade stops, since `fill`
    // depends on both. A change in the middle of a fade then goes on from the mixed colour without
    // a jump. Without animation the stopped fade makes `fill` return the new role's colour at
    // once.
    const QColor shown = fill();
    m_role = role;
    m_fade.stop();
    if (animate) {
        m_fillFrom = shown;
        m_fade.start();
    }
    update();
}

// The height comes from the pixel size and not from the font's own metrics, so chips of one script
// are equally tall whichever fallback font is used: Greek 20 * 1.5 + 8 = 38, Hebrew 40 * 1.5 + 8 =
// 68.
QSize VerseWordChip::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    const int width = metrics.horizontalAdvance(m_word.originalWord) + 2 * kPaddingX;
    const int height = static_cast<int>(std::ceil(m_font.pixelSize() * kLineHeight)) + 8;
    return {width, height};
}

void VerseWordChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The outline is 2 pixels wide and centred on the path, so the inset of 1 keeps its outer half
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    p.fillPath(path, fill());
    if (m_role == Role::current) {
        p.setPen(QPen(scheme.primary, 2));
        p.drawPath(path);
    }
    const QColor text = m_role == Role::current     ? scheme.onPrimaryContainer
                        : m_role == Role::completed ? scheme.onTertiaryContainer
                                                    : scheme.onSurface;
    p.setPen(text);
    p.setFont(m_font);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(m_greek ? Qt::LeftToRight : Qt::RightToLeft);
    p.drawText(QRectF(rect()), m_word.originalWord, option);
}

VerseWordStrip::VerseWordStrip(std::vector<VerseWord> words, int64_t currentWordId, QSet<int64_t> completedWordIds,
                               QWidget* parent)
    : QScrollArea(parent), m_words(std::move(words)), m_currentWordId(currentWordId),
      m_completed(std::move(completedWordIds))
{
    setObjectName(QStringLiteral("zidiz-verse-strip"));
    setFrameShape(QFrame::NoFrame);
    // The row keeps its own width and may grow wider than the viewport, which is what makes it
    // scroll. It therefore has to be sized by `adjustSize` before it is handed over.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    const bool anyGreek = std::any_of(m_words.begin(), m_words.end(),
                                      [](const VerseWord& w) { return isGreekText(w.originalWord); });
    setLayoutDirection(anyGreek ? Qt::LeftToRight : Qt::RightToLeft);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("verse-strip-row"));
    row->setLayoutDirection(layoutDirection());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    for (const auto& word : m_words) {
        auto* chip = new VerseWordChip(word, isGreekText(word.originalWord), row);
        layout->addWidget(chip);
        m_chips.insert(word.wordId, chip);
    }
    row->adjustSize();
    setWidget(row);
    // Room for the horizontal bar is reserved even while it is hidden, so its appearance does not
    // cover the chips.
    setMinimumHeight(row->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_follow.setDuration(kFollowMs);
    m_follow.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_follow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        horizontalScrollBar()->setValue(static_cast<int>(std::lround(value.toDouble())));
    });
    // The first roles are set without a fade, as there is no earlier state to move from.
    applyRoles(false);
    scheduleFollow();
}

void VerseWordStrip::setProgress(int64_t currentWordId, QSet<int64_t> completedWordIds)
{
    m_currentWordId = currentWordId;
    m_completed = std::move(completedWordIds);
    applyRoles(!reducedMotionRequested());
    scheduleFollow();
}

// One character from U+0370 to U+03FF or from U+1F00 to U+1FFF is enough. Text without any, the
// empty string included, counts as not Greek and is laid out right to left.
bool VerseWordStrip::isGreekText(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0370 && u <= 0x03FF) || (u >= 0x1F00 && u <= 0x1FFF))
            return true;
    }
    return false;
}

void VerseWordStrip::applyRoles(bool animate)
{
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        if (!it.value())
            continue;
        // The current word wins over the completed set, so an id found in both is shown as
        // current.
        const auto role = it.key() == m_currentWordId    ? VerseWordChip::Role::current
                          : m_completed.contains(it.key()) ? VerseWordChip::Role::completed
                                                           : VerseWordChip::Role::upcoming;
        it.value()->setRole(role, animate);
    }
}

void VerseWordStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    scheduleFollow();
}

void VerseWordStrip::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    scheduleFollow();
}

// Puts the follow step off until control is back in the event loop, when the new geometry can be
// read. Several requests before then, such as a resize and a show, share one timer; the flag is
// cleared before `follow` runs so that later requests count again.
void VerseWordStrip::scheduleFollow()
{
    if (m_followScheduled)
        return;
    m_followScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_followScheduled = false;
        follow();
    });
}

// Measures how far the chip's centre lies from the viewport's centre and shifts the bar by that
// much. In a viewport 400 wide, a centre at 300 gives a delta of 100: left to right a bar at 50
// goes to 150, right to left it would go to -50 and is held at the minimum. A hidden strip does
// nothing here; `showEvent` schedules the step again.
void VerseWordStrip::follow()
{
    VerseWordChip* chip = m_chips.value(m_currentWordId);
    if (!chip || !isVisible() || !widget())
        return;
    QScrollBar* bar = horizontalScrollBar();
    const double centre = chip->mapTo(viewport(), QPointF(chip->width() / 2.0, 0)).x();
    const double delta = centre - viewport()->width() / 2.0;
    // In right-to-left the bar counts from the right edge, so moving the content left lowers it.
    const double wanted = bar->value() + (layoutDirection() == Qt::RightToLeft ? -delta : delta);
    const double target = std::clamp(wanted, double(bar->minimum()), double(bar->maximum()));
    // While an animation runs, its end value counts as the present position. A second request for
    // the same target then lets it finish instead of starting it over.
    const double present = m_follow.state() == QAbstractAnimation::Running ? m_follow.endValue().toDouble()
                                                                           : double(bar->value());
    if (std::abs(target - present) <= 0.5)
        return;
    m_follow.stop();
    if (reducedMotionRequested()) {
        bar->setValue(static_cast<int>(std::lround(target)));
        return;
    }
    m_follow.setStartValue(double(bar->value()));
    m_follow.setEndValue(target);
    m_follow.start();
}

} // namespace zyv

#include "moc_verse_word_strip.cpp"
