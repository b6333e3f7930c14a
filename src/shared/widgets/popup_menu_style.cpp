/*
 * Writes a menu's palette and style sheet from the palette colours of another widget.
 */
#include "shared/widgets/popup_menu_style.h"

#include <QMenu>

namespace zyv {

// The colours are copied as they are now, so a menu kept across a theme change needs another call.
// `context` and `menu` are used unchecked and must not be null.
void stylePopupMenu(QMenu* menu, const QWidget* context)
{
    const QPalette pal = context->palette();
    menu->setPalette(pal);
    // The arguments are filled in together by number, so %3 supplies both the border and the
    // separator.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                                       "QMenu::item { min-height: 40px; padding: 4px 24px 4px 8px; }"
                                       "QMenu::item:selected { background: %4; }"
                                       "QMenu::item:disabled { color: %5; }"
                                       "QMenu::icon, QMenu::indicator { padding-left: 14px; }"
                                       "QMenu::separator { height: 1px; background: %3; margin: 4px 0; }")
                            .arg(pal.color(QPalette::Base).name(), pal.color(QPalette::Text).name(),
                                 pal.color(QPalette::Mid).name(), pal.color(QPalette::AlternateBase).name(),
                                 pal.color(QPalette::Disabled, QPalette::Text).name()));
}

} // namespace zyv
