/*
 * Shows the entities of one map cluster as rows in a sheet and turns a tap into the entity chosen.
 * showMapGroupSheet has the rows built, pushes them as a route and suspends until the route gives
 * a result. A row's click pops the route with the row's index, and the coroutine looks that index
 * up in its own vector, so rows and entities must keep the same order.
 */
#include "features/maps/widgets/map_group_sheet.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zyv {

QString selectableKindIcon(HistoricalMapSelectableKind kind)
{
    switch (kind) {
    case HistoricalMapSelectableKind::place: return QStringLiteral("place");
    case HistoricalMapSelectableKind::region: return QStringLiteral("public");
    case HistoricalMapSelectableKind::event: return QStringLiteral("history_edu");
    case HistoricalMapSelectableKind::route: return QStringLiteral("route");
    }
    // Reached only by a value that matches none of the cases; with no default label, a compiler
    // can warn when a new kind is added.
    return QStringLiteral("place");
}

namespace {

QWidget* groupSheet(const std::vector<HistoricalMapSelectableEntity>& entities, std::function<void(int)> chosen)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("mapGroupSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(0);
    addSheetDragHandle(column);
    const QColor iconColor = AppTheme::active().scheme.onSurfaceVariant;
    for (int i = 0; i < static_cast<int>(entities.size()); ++i) {
        const auto& e = entities[static_cast<size_t>(i)];
        if (i > 0) {
            auto* divider = new QFrame(sheet);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            column->addWidget(divider);
        }
        auto* row = new PressableRow(sheet);
        row->setObjectName(QStringLiteral("mapGroupRow"));
        row->setAccessibleName(e.label);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(PressableRow::rowLabel(e.label, QStringLiteral("mapGroupRowTitle")));
        // An absent date and an empty one are treated alike: the row then holds its title alone.
        if (e.dateLabel && !e.dateLabel->isEmpty()) {
            auto* date = PressableRow::rowLabel(*e.dateLabel, QStringLiteral("mapGroupRowDate"));
            QFont f = date->font();
            f.setPointSizeF(f.pointSizeF() * kSmallBodyScale);
            date->setFont(f);
            texts->addWidget(date);
        }
        line->addLayout(texts, 1);
        auto* icon = new QLabel(row);
        icon->setPixmap(AppIcon::icon(selectableKindIcon(e.kind), iconColor, 20).pixmap(20, 20));
        // Mouse events pass through the icon to the row, so that pressing the icon counts as
        // pressing the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(icon);
        // The index and the callback are captured by value, because the click comes long after
        // this loop has ended.
        QObject::connect(row, &QAbstractButton::clicked, row, [chosen, i] { chosen(i); });
        column->addWidget(row);
    }
    return sheet;
}

} // namespace

// The entities are taken by value so that they live in the coroutine's frame and are still there
// after the wait; the context is used only before it.
QCoro::Task<std::optional<HistoricalMapSelectableEntity>> showMapGroupSheet(QWidget* context,
                                                                            std::vector<HistoricalMapSelectableEntity> entities)
{
    QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    QWidget* sheet = groupSheet(entities, [navigator](int index) {
        if (navigator)
            navigator->pop(index);
    });
    const QVariant result = co_await navigator->push(
        std::make_unique<Route>(RouteSettings{QStringLiteral("/maps/group"), {}}, RouteKind::sheet, sheet));
    bool ok = false;
    const int index = result.toInt(&ok);
    // A result that is no number converts to 0, which would pass for the first row, so validity
    // and conversion are tested as well as the range.
    if (!result.isValid() || !ok || index < 0 || index >= static_cast<int>(entities.size()))
        co_return std::nullopt;
    co_return entities[static_cast<size_t>(index)];
}

} // namespace zyv
