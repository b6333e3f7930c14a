#pragma once

// The chips the map detail card shows, for its tests.
#include "shared/widgets/app_link_chip.h"

#include <QStringList>
#include <QWidget>

namespace zyv::test {

// The labels of the chips of that name under the root, those of collapsed sections too; chips of
// replaced content (hidden, waiting to be deleted) left out.
inline QStringList chipLabels(const QWidget* root, const QString& name)
{
    QStringList out;
    for (auto* chip : root->findChildren<AppLinkChip*>(name)) {
        bool live = true;
        for (const QWidget* w = chip; w && w != root; w = w->parentWidget()) {
            if (w->isHidden() && w->objectName() != QLatin1String("sidecarBody"))
                live = false;
        }
        if (live)
            out << chip->label();
    }
    return out;
}

} // namespace zyv::test
