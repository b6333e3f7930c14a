#include "shared/widgets/sheet_drag_handle.h"

#include <QFrame>
#include <QVBoxLayout>

namespace zyv {

void addSheetDragHandle(QVBoxLayout* layout)
{
    auto* handle = new QFrame;
    handle->setObjectName(QStringLiteral("sheetHandle"));
    handle->setFixedSize(32, 4);
    handle->setAutoFillBackground(true);
    handle->setBackgroundRole(QPalette::Mid);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
}

} // namespace zyv
