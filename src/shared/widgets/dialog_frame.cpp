/*
 * Builds the common parts of a dialog and runs it as a route. A caller fills the column from
 * dialogFrame, adds an action row, and hands the box to runDialogRoute, which suspends until the
 * route is popped and returns its value.
 */
#include "shared/widgets/dialog_frame.h"

#include "shared/widgets/app_button.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

QVBoxLayout* dialogFrame(QFrame* box, const QString& objectName, const QString& title)
{
    box->setObjectName(objectName);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(dialogTitleLabel(title, box));
    return layout;
}

QPushButton* dialogActionButton(const QString& text, QWidget* parent, bool primary, const QString& objectName)
{
    // The app's own buttons, as on the pages: the step forward filled, the other a text button.
    auto* button = new AppButton(text, QString(), primary ? AppButton::Style::filled : AppButton::Style::text, parent);
    button->setObjectName(objectName);
    button->setDefault(primary);
    return button;
}

QHBoxLayout* dialogActionRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The stretch takes up the spare width and so pushes the buttons to the right. The row has no
    // parent yet; the caller must add it to a layout.
    row->addStretch(1);
    for (auto* button : buttons)
        row->addWidget(button);
    return row;
}

QCoro::Task<QVariant> runDialogRoute(QWidget* context, QWidget* box, QString name,
                                     std::function<void(std::function<void(QVariant)>)> wire)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        // No route will take over the box here, so it is deleted at once.
        delete box;
        co_return QVariant();
    }
    auto route = std::make_unique<Route>(RouteSettings{name, {}}, RouteKind::dialog, box);
    // Kept because `route` is moved into push below, while the closing function still has to name
    // this route.
    const Route* routePtr = route.get();
    QPointer<Navigator> nav(navigator);
    // Must come before the push, which does not return until the dialog is closed. The guarded
    // pointer turns a close after the navigator's end into a no-op.
    if (wire)
        wire([nav, routePtr](QVariant value) {
            if (nav)
                nav->popRoute(routePtr, std::move(value));
        });
    co_return co_await navigator->push(std::move(route));
}

} // namespace zyv
