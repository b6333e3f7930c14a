/*
 * Shows one short message at a time over the bottom of a page area. The static show() finds the
 * host through the window of any widget in it and calls showMessage(), which sets the text, places
 * the bar and starts the timer that hides it. An event filter on the area keeps the bar in place
 * while the area is resized.
 */
#include "app/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace zyv {

SnackBarHost::SnackBarHost(QWidget* area) : QFrame(area), m_area(area), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("snackBar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    area->installEventFilter(this);
    hide();
}

void SnackBarHost::showMessage(const QString& text)
{
    m_label->setText(text);
    // Inverse colours, as snack bars are drawn over the page.
    QPalette p = palette();
    // The colours come from the area because the bar's own palette is already inverted after the
    // first message; swapping that again would undo the effect.
    const QPalette base = m_area ? m_area->palette() : palette();
    p.setColor(QPalette::Window, base.color(QPalette::WindowText));
    p.setColor(QPalette::WindowText, base.color(QPalette::Window));
    setPalette(p);
    m_label->setPalette(p);
    place();
    QFrame::show();
    raise();
    // Starting a running timer restarts it, so a replacing message gets its full display time.
    m_timer.start(kDisplayMs);
}

QString SnackBarHost::currentText() const { return isVisible() ? m_label->text() : QString(); }

void SnackBarHost::place()
{
    if (!m_area)
        return;
    // Keeps 16 pixels free at each side up to a width of 600: an area 400 wide gives a bar of 368
    // at x 16, one 1000 wide gives 600 at x 200.
    const int w = std::min(m_area->width() - 32, 600);
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((m_area->width() - w) / 2, m_area->height() - h - 16, w, h);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

SnackBarHost* SnackBarHost::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    // The lookup relies on the object name set in the constructor.
    return window ? window->findChild<SnackBarHost*>(QStringLiteral("snackBar")) : nullptr;
}

void SnackBarHost::show(const QWidget* widget, const QString& text)
{
    if (auto* host = of(widget))
        host->showMessage(text);
}

} // namespace zyv
