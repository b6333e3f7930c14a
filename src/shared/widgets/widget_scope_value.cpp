/*
 * Binds a scope value to its providing widget, and watches widgets for the events after which the
 * providers above them may differ.
 */
#include "shared/widgets/widget_scope_value.h"

#include <QEvent>

namespace zyv {

WidgetScopeValue::WidgetScopeValue(QWidget* provider) : QObject(provider)
{
    Q_ASSERT(provider);
}

namespace {
class ScopeWatcher final : public QObject {
public:
    ScopeWatcher(QWidget* widget, std::function<void()> changed) : QObject(widget), m_changed(std::move(changed))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};
} // namespace

void onScopeChanged(QWidget* widget, std::function<void()> changed)
{
    // The watcher is a child of the widget and is deleted with it, so the caller has no handle to
    // keep.
    new ScopeWatcher(widget, std::move(changed));
}

} // namespace zyv

#include "moc_widget_scope_value.cpp"
