/*
 * Shows the explanation of a code in a popup window after a click on the wrapped widget. A left
 * click arrives through the event filter on the child or through the widget's own release handler,
 * and both call requestTooltip, which starts the wait timer; when that fires, showPopup fills and
 * places the popup and starts the timer that closes it. The text depends on the process-wide
 * MorphCodeExplainer: until its resolver is ready the trimmed code is shown, and resolverChanged
 * refreshes a popup that is already open.
 */
#include "widgets/morph_code_tooltip.h"

#include "ui/color_contrast.h"
#include "utils/morph_label_resolver.h"
#include "widgets/morph_code_explainer.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Shared by paintEvent and the mask in resizeEvent, so that the painted box and the window's shape
// have the same corners.
constexpr int kRadius = 6;

} // namespace

// The popup: a small rounded box in the inverse of the anchor's colours, readable on light and
// dark palettes alike.
class MorphCodeTooltipPopup final : public QFrame {
public:
    // The anchor owns the popup as its Qt parent, while the ToolTip flag makes it a window of its
    // own that can reach outside the anchor.
    explicit MorphCodeTooltipPopup(QWidget* anchor)
        : QFrame(anchor, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("morphCodeTooltipPopup"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("morphCodeTooltipText"));
        m_label->setTextFormat(Qt::PlainText);   // codes and labels come from the corpus
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_label->setTextInteractionFlags(Qt::NoTextInteraction);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->addWidget(m_label);
        applyColours(anchor->palette());
    }

    void setText(const QString& text)
    {
        m_label->setText(text);
        adjustSize();
    }
    QString text() const { return m_label->text(); }

    void applyColours(const QPalette& source)
    {
        const QColor window = source.color(QPalette::Window);
        const QColor text = source.color(QPalette::WindowText);
        m_background = mixColors(text, window, 0.12);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, window);
        p.setColor(QPalette::Window, m_background);
        setPalette(p);
        m_label->setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawRoundedRect(rect(), kRadius, kRadius);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        // A mask rounds the corners without depending on a compositor for transparency.
        QPainterPath path;
        path.addRoundedRect(rect(), kRadius, kRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    QLabel* m_label = nullptr;
    QColor m_background;
};

MorphCodeTooltip::MorphCodeTooltip(std::optional<QString> code, QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
        child->installEventFilter(this);
    }

    m_waitTimer.setSingleShot(true);
    m_waitTimer.setInterval(waitDuration);
    connect(&m_waitTimer, &QTimer::timeout, this, &MorphCodeTooltip::showPopup);
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(showDuration);
    connect(&m_showTimer, &QTimer::timeout, this, &MorphCodeTooltip::hideTooltip);
    connect(&MorphCodeExplainer::notifier(), &MorphCodeExplainer::resolverChanged, this,
            &MorphCodeTooltip::refreshPopup);

    setCode(std::move(code));
}

MorphCodeTooltip::~MorphCodeTooltip() = default;

// An open popup keeps its place and remaining time and gets the new text; a wait already running
// goes on, and showPopup then reads the new code. A blank code, such as two spaces, cancels both.
void MorphCodeTooltip::setCode(std::optional<QString> code)
{
    m_code = std::move(code);
    if (hasTooltip()) {
        // The first tooltip built starts the shared load; later ones find it running or done.
        MorphCodeExplainer::resolver();
    } else {
        hideTooltip();
    }
    refreshPopup();
}

QString MorphCodeTooltip::trimmedCode() const { return m_code ? m_code->trimmed() : QString(); }

bool MorphCodeTooltip::hasTooltip() const { return !trimmedCode().isEmpty(); }

QString MorphCodeTooltip::message() const
{
    const QString code = trimmedCode();
    if (code.isEmpty())
        return {};
    if (auto resolver = MorphCodeExplainer::readyResolver())
        return resolver->resolve(code).tooltipText();
    return code;
}

bool MorphCodeTooltip::isTooltipVisible() const { return m_popup && m_popup->isVisible(); }

QWidget* MorphCodeTooltip::popup() const { return m_popup; }

// Clicks during the wait do not restart it: with clicks at 0 and 200 ms the popup opens at about
// 250 ms, not 450.
void MorphCodeTooltip::requestTooltip()
{
    if (!hasTooltip())
        return;
    if (isTooltipVisible()) {
        m_showTimer.start();   // another click keeps it up for the full time again
        return;
    }
    if (!m_waitTimer.isActive())
        m_waitTimer.start();
}

void MorphCodeTooltip::hideTooltip()
{
    m_waitTimer.stop();
    m_showTimer.stop();
    if (m_popup)
        m_popup->hide();
}

void MorphCodeTooltip::showPopup()
{
    // requestTooltip does not look at visibility, so a request made on a hidden widget ends here.
    if (!hasTooltip() || !isVisible())
        return;
    if (!m_popup)
        m_popup = new MorphCodeTooltipPopup(this);
    m_popup->applyColours(palette());
    m_popup->setText(message());

    // Below the code, or above it when the screen has no room below.
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    const QSize size = m_popup->sizeHint();
    // With an anchor top of 100 and a height of 20, bottom() is 119 and the popup starts at 123.
    // If it is 30 high and the area's bottom is 140, 153 is too low, so it moves up to 100 - 30 -
    // 4 = 66.
    QPoint pos(anchor.left(), anchor.bottom() + 4);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (pos.y() + size.height() > area.bottom())
            pos.setY(anchor.top() - size.height() - 4);
        // std::clamp needs an upper bound that is not below the lower one; the inner max ensures
        // this for a popup wider than the area, which then starts at the left edge.
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        // A popup moved above the code could pass the top of the area, so its top edge is held
        // there.
        pos.setY(std::max(pos.y(), area.top()));
    }
    m_popup->resize(size);
    m_popup->move(pos);
    m_popup->show();
    m_popup->raise();
    m_showTimer.start();
}

void MorphCodeTooltip::refreshPopup()
{
    if (!m_popup || !m_popup->isVisible())
        return;
    m_popup->setText(message());
    m_popup->resize(m_popup->sizeHint());
}

bool MorphCodeTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the child, after dragging off it, does not count as a click.
        if (mouse->button() == Qt::LeftButton && m_child->rect().contains(mouse->position().toPoint()))
            requestTooltip();
    }
    return QWidget::eventFilter(watched, event);   // the child still gets its click
}

void MorphCodeTooltip::mouseReleaseEvent(QMouseEvent* event)
{
    // Clicks on the margins, or passed up by a child that ignores them, open it too; a click the
    // child let through was already seen by the filter.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // childAt gives null on the margins, and isAncestorOf is false for null, so a click there
        // passes the test below.
        const QWidget* hit = childAt(event->position().toPoint());
        if (!m_child || (hit != m_child && !m_child->isAncestorOf(hit)))
            requestTooltip();
    }
    QWidget::mouseReleaseEvent(event);
}

void MorphCodeTooltip::hideEvent(QHideEvent* event)
{
    // The popup is a separate window with its own timers, so it is closed and a pending opening
    // cancelled when the code goes out of view.
    hideTooltip();
    QWidget::hideEvent(event);
}

// ---- MorphCodeText ----

MorphCodeText::MorphCodeText(const QString& code, QWidget* parent)
    : MorphCodeTooltip(code, new QLabel, parent)
{
    // The label is created in the call to the base constructor, before m_label can be set, so it
    // is fetched back here; the cast holds because that call passes a QLabel.
    m_label = static_cast<QLabel*>(child());
    m_label->setObjectName(QStringLiteral("morphCodeText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setText(code);
}

MorphCodeText::MorphCodeText(const QString& code, const QFont& font, QWidget* parent)
    : MorphCodeText(code, parent)
{
    m_label->setFont(font);
}

void MorphCodeText::setText(const QString& code)
{
    m_label->setText(code);
    setCode(code);
}

} // namespace zyv

#include "moc_morph_code_tooltip.cpp"
