#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace zyv {

enum class GameButtonStyle { filled, outlined, text };

// The buttons of the game page's panels and menus: a label (shown as plain text) with an optional
// icon, in one of three weights.
QPushButton* gameButton(GameButtonStyle style, const QString& label, const QString& icon,
                        QWidget* parent = nullptr);
// Gives a game button another icon (or none) in the colour of its style.
void setGameButtonIcon(QPushButton* button, const QString& icon);

} // namespace zyv
