#include "shared/widgets/dialog_frame.h"

#include "shared/widgets/app_button.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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
    row->addStretch(1);
    for (auto* button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace zyv
