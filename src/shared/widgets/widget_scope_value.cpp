#include "shared/widgets/widget_scope_value.h"

namespace zyv {

WidgetScopeValue::WidgetScopeValue(QWidget* provider) : QObject(provider)
{
    Q_ASSERT(provider);
}

} // namespace zyv
