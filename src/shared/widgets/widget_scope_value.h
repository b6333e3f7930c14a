#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

namespace zyv {

// A value that a widget provides to everything below it: a QObject child of the providing widget,
// found from any descendant by walking parentWidget() up to the nearest provider of its type. The
// provider owns it, so it lives exactly as long as the subtree it serves.
class WidgetScopeValue : public QObject {
    Q_OBJECT
public:
    explicit WidgetScopeValue(QWidget* provider);

    QWidget* provider() const { return static_cast<QWidget*>(parent()); }

    // The nearest value of type T provided by `from` itself or by a widget above it, or null.
    template <typename T>
    static T* nearest(const QWidget* from)
    {
        for (const QWidget* w = from; w; w = w->parentWidget()) {
            if (auto* value = providedBy<T>(w))
                return value;
        }
        return nullptr;
    }

    // The value of type T that this very widget provides, or null.
    template <typename T>
    static T* providedBy(const QWidget* widget)
    {
        for (QObject* child : widget->children()) {
            if (auto* value = dynamic_cast<T*>(child))
                return value;
        }
        return nullptr;
    }
};

// Calls `changed` whenever `widget` may have new values above it: when it is shown and when it is
// moved under another parent. Readers of scope values look them up again there.
void onScopeChanged(QWidget* widget, std::function<void()> changed);

} // namespace zyv
