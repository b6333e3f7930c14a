/*
 * Draws the bar that names the section heading of the verse being read and lets the user step to
 * its neighbours. setLocation() asks the repository in a spawned coroutine, and apply() passes the
 * answer to the title and the stepper or hides the bar. Clicks travel out as signals: the title
 * asks for the picker, and a jump from the stepper is forwarded unchanged. m_location filters out
 * repeated calls, and m_request tells a current answer from an outdated one.
 */
#include "features/read/headings/pericope_heading_bar.h"

#include "ui/app_theme.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/overflow_marquee_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace zyv {

PericopeHeadingStepButton::PericopeHeadingStepButton(const QString& icon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(38, 42);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click does not take the keyboard focus away from where it was.
    setFocusPolicy(Qt::TabFocus);
}

void PericopeHeadingStepButton::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void PericopeHeadingStepButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.isValid() ? m_color : palette().color(QPalette::ButtonText);
    // Scales the colour's own alpha: an opaque colour ends at 0.32, a half-transparent one at
    // 0.16.
    if (!isEnabled())
        color.setAlphaF(float(color.alphaF() * kDisabledOpacity));
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        QColor hover = color;
        hover.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        // Trimming 38 by 42 by these margins leaves 36 by 36, so the ellipse is a circle.
        p.drawEllipse(QRectF(rect()).adjusted(1, 3, -1, -3));
    }
    const QRectF icon((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24);
    AppIcon::paint(p, icon, m_icon, color);
}

PericopeHeadingStepper::PericopeHeadingStepper(QWidget* parent) : QWidget(parent)
{
    setFixedSize(76, 42);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_previousButton = new PericopeHeadingStepButton(QStringLiteral("expand_less"), QStringLiteral("Previous heading"));
    m_previousButton->setObjectName(QStringLiteral("previousHeadingButton"));
    m_nextButton = new PericopeHeadingStepButton(QStringLiteral("expand_more"), QStringLiteral("Next heading"));
    m_nextButton->setObjectName(QStringLiteral("nextHeadingButton"));
    row->addWidget(m_previousButton);
    row->addWidget(m_nextButton);
    connect(m_previousButton, &QAbstractButton::clicked, this, [this] {
        if (m_previous)
            emit jumpRequested(*m_previous);
    });
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] {
        if (m_next)
            emit jumpRequested(*m_next);
    });
    // Starts with both buttons disabled, matching the empty optionals.
    setHeadings(std::nullopt, std::nullopt);
}

void PericopeHeadingStepper::setHeadings(std::optional<PericopeHeading> previous, std::optional<PericopeHeading> next)
{
    m_previous = std::move(previous);
    m_next = std::move(next);
    m_previousButton->setEnabled(m_previous.has_value());
    m_nextButton->setEnabled(m_next.has_value());
}

void PericopeHeadingStepper::setColor(const QColor& color)
{
    m_previousButton->setColor(color);
    m_nextButton->setColor(color);
}

ActivePericopeHeading::ActivePericopeHeading(PericopeHeadingRepository& repository, QWidget* parent)
    : QWidget(parent), m_repository(repository)
{
    setObjectName(QStringLiteral("activePericopeHeading"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 1);   // the bottom pixel is the border
    row->setSpacing(6);
    m_title = new OverflowMarqueeText;
    m_title->setObjectName(QStringLiteral("pericopeHeadingTitle"));
    m_title->setCursor(Qt::PointingHandCursor);
    QFont font = m_title->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_stepper = new PericopeHeadingStepper;
    row->addWidget(m_title, 1);
    row->addWidget(m_stepper);
    connect(m_title, &OverflowMarqueeText::clicked, this, [this] {
        if (m_shown)
            emit openPickerRequested(m_shown->heading);
    });
    connect(m_stepper, &PericopeHeadingStepper::jumpRequested, this, &ActivePericopeHeading::jumpRequested);
    applyColors();
    hide();
}

void ActivePericopeHeading::setLocation(std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse)
{
    // The screen redraws often on one verse; the loaded asset gives the same answer again.
    const auto location = std::tuple{bookId, chapter, verse};
    // m_location is itself optional, so the first call differs from it and gets through even with
    // three missing parts. A location whose request failed is not asked for again until another
    // one has been set.
    if (m_location == location)
        return;
    m_location = location;
    // Raised before the test for missing parts, so clearing the location also outdates a request
    // still under way.
    const uint64_t request = ++m_request;
    if (!bookId || !chapter || !verse) {
        m_pending = false;
        apply(std::nullopt);
        return;
    }
    m_pending = true;
    // The lambda captures nothing because it is gone once this statement ends, while the coroutine
    // may still be waiting; parameters are copied into the coroutine's own frame.
    spawn([](QPointer<ActivePericopeHeading> self, uint64_t request, int book, int chapter, int verse) -> QCoro::Task<> {
        std::optional<PericopeHeadingNavigation> answer;
        try {
            answer = co_await self->m_repository.navigationFor(book, chapter, verse);
        } catch (const std::exception&) {
            // The repository has logged it; without headings the bar stays away.
        }
        if (!self || request != self->m_request)
            co_return;
        // Cleared before apply(), which emits answered(): a listener that calls isPending() there
        // must see false.
        self->m_pending = false;
        self->apply(std::move(answer));
    }(this, request, *bookId, *chapter, *verse), "section heading");
}

void ActivePericopeHeading::apply(std::optional<PericopeHeadingNavigation> answer)
{
    // A heading of nothing but blanks counts as none, so shown() is empty whenever the bar has no
    // title to show.
    if (answer && answer->heading.heading.trimmed().isEmpty())
        answer.reset();
    m_shown = std::move(answer);
    if (!m_shown) {
        hide();
        m_stepper->setHeadings(std::nullopt, std::nullopt);
        emit answered();
        return;
    }
    m_title->setText(m_shown->heading.heading.trimmed());
    m_title->setToolTip(m_title->text());
    m_stepper->setHeadings(m_shown->previous, m_shown->next);
    // The stepper's 42 pixels plus the 1-pixel border kept free by the bottom margin.
    setFixedHeight(43);
    show();
    emit answered();
}

void ActivePericopeHeading::applyColors()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor onVariant = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant
                                                               : palette().color(QPalette::WindowText);
    m_title->setTextColor(onVariant);
    m_stepper->setColor(onVariant);
}

void ActivePericopeHeading::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The step buttons keep a copy of the colour, so it has to be handed down again when the
    // palette changes.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void ActivePericopeHeading::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme& scheme = AppTheme::active().scheme;
    p.fillRect(rect(), scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest
                                                                : palette().color(QPalette::AlternateBase));
    // Painted after the background, over its last row: y 42 when the bar is 43 high.
    p.fillRect(QRect(0, height() - 1, width(), 1),
               scheme.outlineVariant.isValid() ? scheme.outlineVariant : palette().color(QPalette::Mid));
}

} // namespace zyv

#include "moc_pericope_heading_bar.cpp"
