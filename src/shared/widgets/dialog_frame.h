#pragma once

#include <QString>

#include <initializer_list>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zyv {

// Makes `box` a dialog route's panel: its name, the dialog margins and spacing, the title line on
// top. The column it returns takes the dialog's body and then its action row.
QVBoxLayout* dialogFrame(QFrame* box, const QString& objectName, const QString& title);

// One action of a dialog; the primary one answers Enter.
QPushButton* dialogActionButton(const QString& text, QWidget* parent, bool primary,
                                const QString& objectName = QStringLiteral("dialogAction"));

// A dialog's actions in a row at its right edge, in the order given.
QHBoxLayout* dialogActionRow(std::initializer_list<QPushButton*> buttons);

} // namespace zyv
