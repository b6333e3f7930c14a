/*
 * Builds a static page with a large bold title above a one-line subtitle, both centred.
 */
#include "app/shell_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

ShellPlaceholder::ShellPlaceholder(ServiceContainer&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    // The spare height is split 1 to 2 with the stretch below, so the text sits above the middle:
    // of 300 spare pixels, 100 go above it.
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Morrowlark"), this);
    title->setObjectName(QStringLiteral("shellTitle"));
    QFont f = title->font();
    // Scales the inherited size, so a 10 point font gives a 24 point title.
    f.setPointSizeF(f.pointSizeF() * 2.4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Read the Bible in Hebrew, Aramaic and Greek"), this);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);
    layout->addStretch(2);
}

} // namespace zyv
