/*
 * A plain text label that acts as a link: left click, Return, Enter or Space hands the link to the
 * navigator. applyStyle() sets the underlined font and link colour at construction and again when
 * the parent or palette changes.
 */
#include "shared/widgets/app_link_text.h"

#include "ui/app_theme.h"
#include "platform/async/spawn.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zyv {

AppLinkText::AppLinkText(QString link, const QString& text, std::optional<QFont> style, AppLinkNavigator navigator,
                         QWidget* parent)
    : QLabel(parent), m_link(std::move(link)), m_style(std::move(style)), m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("appLinkText"));
    setTextFormat(Qt::PlainText);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    applyStyle();
}

// setFont() and setPalette() send change events, and changeEvent() calls back here on a palette
// change; the flag stops that recursion. Without a given style the font is taken afresh from the
// parent, so a moved label follows its new surroundings.
void AppLinkText::applyStyle()
{
    if (m_applyingStyle)
        return;
    m_applyingStyle = true;
    QFont f = m_style.value_or(parentWidget() ? parentWidget()->font() : font());
    f.setUnderline(true);
    setFont(f);
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Link));
    setPalette(p);
    m_applyingStyle = false;
}

void AppLinkText::activate() { spawn(m_navigator.open(this, m_link), "link text"); }

void AppLinkText::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        activate();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void AppLinkText::keyPressEvent(QKeyEvent* event)
{
    // Returning without the base call leaves the event accepted, so the key does not travel on to
    // the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QLabel::keyPressEvent(event);
}

void AppLinkText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new theme arrives as a palette change from the window; our own colour role would keep the
    // old theme's primary otherwise.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange)
        applyStyle();
}

} // namespace zyv

#include "moc_app_link_text.cpp"
