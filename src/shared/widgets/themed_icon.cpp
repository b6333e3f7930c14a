/*
 * Draws a named icon in the text colour of a button or label and draws it again on every palette
 * change. The name and size are kept as dynamic properties on the widget itself, so one shared
 * event filter can redraw each widget without a table of its own.
 */
#include "shared/widgets/themed_icon.h"

#include "shared/widgets/app_icon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>

namespace zyv {

namespace {

const char* const kNameProperty = "zyvIconName";
const char* const kSizeProperty = "zyvIconSize";

void repaintIcon(QWidget* widget)
{
    const QString name = widget->property(kNameProperty).toString();
    const int size = widget->property(kSizeProperty).toInt();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QIcon icon = AppIcon::icon(name, button->palette().color(QPalette::Active, QPalette::ButtonText), size);
        const QIcon disabled =
            AppIcon::icon(name, button->palette().color(QPalette::Disabled, QPalette::ButtonText), size);
        // The disabled pixmaps go into the same icon under QIcon::Disabled; without them Qt would
        // derive the disabled look from the normal pixmap instead of the palette.
        for (const QSize& s : disabled.availableSizes())
            icon.addPixmap(disabled.pixmap(s), QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(QSize(size, size));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setPixmap(AppIcon::icon(name, label->palette().color(QPalette::WindowText), size).pixmap(size, size));
    }
}

class PaletteWatcher : public QObject {
public:
    static PaletteWatcher& instance()
    {
        static auto* watcher = new PaletteWatcher;
        return *watcher;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange && watched->isWidgetType())
            repaintIcon(static_cast<QWidget*>(watched));
        // The event is only observed: the widget still handles its palette change itself.
        return false;
    }
};

void themed(QWidget* widget, const QString& name, int pixelSize)
{
    // A valid name property means that the filter is already installed, so a second call only
    // stores the new name and size and redraws.
    const bool watched = widget->property(kNameProperty).isValid();
    widget->setProperty(kNameProperty, name);
    widget->setProperty(kSizeProperty, pixelSize);
    if (!watched)
        widget->installEventFilter(&PaletteWatcher::instance());
    repaintIcon(widget);
}

} // namespace

void setThemedIcon(QAbstractButton* button, const QString& name, int pixelSize) { themed(button, name, pixelSize); }
void setThemedIcon(QLabel* label, const QString& name, int pixelSize) { themed(label, name, pixelSize); }

} // namespace zyv
