#include "ui/snack_bar.h"

#include "shared/widgets/themed_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <vector>

namespace zyv {

namespace {

// The hosts alive, in the order they were made: finding the one of a window then does not walk
// the window's widgets (a long forum thread holds thousands, and a poll shows a message).
std::vector<QPointer<SnackBarHost>>& liveHosts()
{
    static std::vector<QPointer<SnackBarHost>> hosts;
    return hosts;
}

} // namespace

SnackBarHost::SnackBarHost(QWidget* area)
    : QFrame(area), m_area(area), m_label(new QLabel(this)), m_action(new QToolButton(this)),
      m_dismiss(new QToolButton(this))
{
    std::erase_if(liveHosts(), [](const QPointer<SnackBarHost>& host) { return host.isNull(); });
    liveHosts().push_back(this);
    setObjectName(QStringLiteral("snackBar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    layout->addWidget(m_label, 1);
    m_action->setObjectName(QStringLiteral("snackBarAction"));
    m_action->setAutoRaise(true);
    m_action->setCursor(Qt::PointingHandCursor);
    QFont bold = m_action->font();
    bold.setBold(true);
    m_action->setFont(bold);
    m_action->hide();
    layout->addWidget(m_action);
    m_dismiss->setObjectName(QStringLiteral("snackBarDismiss"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->hide();
    layout->addWidget(m_dismiss);
    connect(m_action, &QToolButton::clicked, this, &SnackBarHost::pressAction);
    connect(m_dismiss, &QToolButton::clicked, this, &SnackBarHost::hide);
    setCountdown(std::make_unique<TimerCountdown>());
    area->installEventFilter(this);
    QFrame::hide();
}

void SnackBarHost::showMessage(const QString& text, std::chrono::milliseconds duration,
                               std::optional<SnackBarAction> action)
{
    m_label->setText(text);
    m_onAction = action ? action->onPressed : std::function<void()>();
    // A label may hold "&": doubled, so that it shows and is no shortcut.
    m_action->setText(action ? QString(action->label).replace(QLatin1Char('&'), QStringLiteral("&&")) : QString());
    m_action->setVisible(action.has_value());
    m_dismiss->setVisible(action.has_value());
    // Inverse colours, as snack bars are drawn over the page.
    QPalette p = palette();
    const QPalette base = m_area ? m_area->palette() : palette();
    p.setColor(QPalette::Window, base.color(QPalette::WindowText));
    p.setColor(QPalette::WindowText, base.color(QPalette::Window));
    p.setColor(QPalette::ButtonText, base.color(QPalette::Window));
    setPalette(p);
    m_label->setPalette(p);
    m_action->setPalette(p);
    m_dismiss->setPalette(p);
    if (action)
        setThemedIcon(m_dismiss, QStringLiteral("close"), 18);
    place();
    QFrame::show();
    raise();
    // A message with an action waits for the learner.
    if (action)
        m_countdown->stop();
    else
        m_countdown->start(duration);
    emit messageShown(text);
}

void SnackBarHost::setCountdown(std::unique_ptr<Countdown> countdown)
{
    if (m_countdown)
        m_countdown->stop();
    m_countdown = std::move(countdown);
    m_countdown->setOnExpired([this] { hide(); });
}

void SnackBarHost::hide()
{
    m_countdown->stop();
    m_onAction = {};
    QFrame::hide();
}

void SnackBarHost::pressAction()
{
    auto onPressed = std::move(m_onAction);
    hide();
    if (onPressed)
        onPressed();
}

QString SnackBarHost::currentText() const { return isVisible() ? m_label->text() : QString(); }

QString SnackBarHost::actionLabel() const
{
    return isVisible() && m_action->isVisibleTo(this) ? m_action->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                                                      : QString();
}

void SnackBarHost::place()
{
    if (!m_area)
        return;
    const int w = std::min(m_area->width() - 32, 600);
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((m_area->width() - w) / 2, m_area->height() - h - 16, w, h);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // Not isVisible(): a message shown before its window is shown must still follow the area's
    // first real size.
    if (watched == m_area && event->type() == QEvent::Resize && !isHidden())
        place();
    return QFrame::eventFilter(watched, event);
}

SnackBarHost* SnackBarHost::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* window = widget->window();
    if (!window)
        return nullptr;
    for (const QPointer<SnackBarHost>& host : liveHosts()) {
        if (host && host != window && host->window() == window && host->objectName() == QLatin1String("snackBar"))
            return host;
    }
    return nullptr;
}

void SnackBarHost::show(const QWidget* widget, const QString& text)
{
    if (auto* host = of(widget))
        host->showMessage(text);
}

} // namespace zyv

#include "moc_snack_bar.cpp"
