#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>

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

// Pushes `box` as a dialog route over the navigator of `context` and awaits the value it is popped
// with: `wire` receives the function that closes it with a value. Without a navigator the box is
// deleted and the answer is empty, as when the dialog is dismissed.
QCoro::Task<QVariant> runDialogRoute(QWidget* context, QWidget* box, QString name,
                                     std::function<void(std::function<void(QVariant)>)> wire);

} // namespace zyv
