/*
 * Draws the drag bar and the background that bottom sheets share.
 */
#include "shared/widgets/sheet_drag_handle.h"

#include <QFrame>
#include <QPainter>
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

void paintSheetBackground(QWidget* sheet)
{
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(sheet->palette().color(QPalette::Window));
    // The rectangle runs 16 pixels past the sheet's bottom edge, as much as the corner radius, so
    // the lower curves are clipped away.
    p.drawRoundedRect(QRectF(sheet->rect()).adjusted(0, 0, 0, 16), 16, 16);
}

} // namespace zyv
