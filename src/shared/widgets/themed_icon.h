#pragma once

#include <QString>

class QAbstractButton;
class QLabel;

namespace zyv {

// Icons drawn in the widget's own text colour and drawn again when its palette changes (a widget
// built before it joins the window, or a theme switch, would otherwise keep the old colour).
void setThemedIcon(QAbstractButton* button, const QString& name, int pixelSize);
void setThemedIcon(QLabel* label, const QString& name, int pixelSize);

} // namespace zyv
