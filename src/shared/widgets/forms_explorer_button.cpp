/*
 * Builds a flat tool button that pushes the Forms Explorer route, with the arguments it was given,
 * when clicked. Whether it is enabled is settled once, in the constructor, from those arguments.
 * Its icon takes a colour from the palette, so it is made again when the palette or the enabled
 * state changes.
 */
#include "shared/widgets/forms_explorer_button.h"

#include "ui/navigator.h"
#include "core/links/app_link_resolver.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>

namespace zyv {

FormsExplorerButton::FormsExplorerButton(FormsExplorerRouteArgs args, std::optional<QString> tooltip, QWidget* parent)
    : QToolButton(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("formsExplorerButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(20, 20));
    if (tooltip)
        setToolTip(*tooltip);
    setAccessibleName(tooltip.value_or(QStringLiteral("Forms Explorer")));
    setEnabled(m_args.canOpen());
    // Needed even after setEnabled: enabling a button that is already enabled sends no
    // EnabledChange, so changeEvent would not make the first icon.
    refreshIcon();
    connect(this, &QToolButton::clicked, this, &FormsExplorerButton::open);
}

void FormsExplorerButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
    QToolButton::changeEvent(event);
}

void FormsExplorerButton::refreshIcon()
{
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    setIcon(AppIcon::icon(QStringLiteral("table_chart"), palette().color(group, QPalette::ButtonText), 20));
}

void FormsExplorerButton::open()
{
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::formsExplorer, QVariant::fromValue(m_args)), "forms explorer button");
}

} // namespace zyv

#include "moc_forms_explorer_button.cpp"
