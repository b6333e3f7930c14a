/*
 * Builds a scrolling list of history stops and turns a tap on one into the result of a coroutine.
 * open pushes the sheet as a route and waits; a row's click calls choose, which pops that route
 * with the stop's id, and open then resumes and unpacks it. The history is read only while the
 * sheet is constructed, so the rows do not follow later changes to it.
 */
#include "features/read/history/history_sheet.h"

#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "shared/widgets/themed_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace {

// One stop: its icon, its label and the subtitle, pressed as a whole.
class HistoryRow : public PressableRow {
public:
    HistoryRow(const ReaderNavigationHistory& history, const ReaderHistoryStop& stop, bool current)
    {
        setObjectName(QStringLiteral("historyRow"));
        setCheckable(false);
        setProperty("current", current);
        setProperty("stopId", QVariant::fromValue<qint64>(stop.id));
        setAccessibleName(stop.label());
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(16);
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("historyRowIcon"));
        // Without this the icon would take the clicks that belong to the row beneath it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        setThemedIcon(icon, current ? QStringLiteral("radio_button_checked") : QStringLiteral("menu_book"), 22);
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = PressableRow::rowLabel(stop.label(), QStringLiteral("historyRowTitle"));
        QFont tf = title->font();
        tf.setPointSizeF(tf.pointSizeF() * 1.1);
        title->setFont(tf);
        texts->addWidget(title);
        // The subtitle is empty when the stop has neither moved nor siblings; the row then holds
        // its title alone.
        const QString subtitle = historySheetSubtitle(history, stop);
        if (!subtitle.isEmpty()) {
            auto* line = PressableRow::rowLabel(subtitle, QStringLiteral("historyRowSubtitle"));
            line->setForegroundRole(QPalette::PlaceholderText);
            line->setWordWrap(true);
            texts->addWidget(line);
        }
        layout->addLayout(texts, 1);
    }
};

QFrame* divider()
{
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("historyDivider"));
    line->setFixedHeight(1);
    // A frame without a shape paints nothing by itself; filling it with the Window colour set
    // below makes the line visible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    const ColorScheme& scheme = AppTheme::active().scheme;
    pal.setColor(QPalette::Window, scheme.outlineVariant.isValid() ? scheme.outlineVariant : pal.color(QPalette::Mid));
    line->setPalette(pal);
    return line;
}

} // namespace

HistorySheet::HistorySheet(const ReaderNavigationHistory& history, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("historySheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 8);
    outer->setSpacing(0);

    addSheetDragHandle(outer);
    outer->addSpacing(8);

    // These pointers lead into the caller's history and are used only within this constructor.
    const auto stops = history.recentStops();
    if (stops.empty()) {
        auto* empty = PressableRow::rowLabel(QStringLiteral("No destinations yet."), QStringLiteral("historyEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setFixedHeight(kEmptyHeight);
        outer->addWidget(empty);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling and a resizable body, rows take the viewport's width and long
    // subtitles wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("historyList"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (size_t i = 0; i < stops.size(); ++i) {
        if (i > 0)
            column->addWidget(divider());
        const ReaderHistoryStop& stop = *stops[i];
        auto* row = new HistoryRow(history, stop, history.currentId() == stop.id);
        // The handler captures the id by value, since the stop may be gone by the time of the
        // click.
        const int64_t id = stop.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        column->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

// Does nothing when the sheet has no navigator or no route in it. The id is stored explicitly as
// qint64 because open accepts a result of exactly that type.
void HistorySheet::choose(int64_t stopId)
{
    if (Navigator* navigator = Navigator::of(this)) {
        if (const Route* route = navigator->routeOf(this))
            navigator->popRoute(route, QVariant::fromValue<qint64>(stopId));
    }
}

QCoro::Task<std::optional<int64_t>> HistorySheet::open(QWidget* context, ReaderNavigationHistory history)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new HistorySheet(history);
    const QVariant result =
        co_await navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::sheet, sheet));
    // The type tells a choice from a dismissal, so even an id of 0 counts as chosen.
    if (result.metaType() != QMetaType::fromType<qint64>())
        co_return std::nullopt;
    co_return result.value<qint64>();
}

void HistorySheet::paintEvent(QPaintEvent* event)
{
    paintSheetBackground(this);
    (void)event;
}

} // namespace zyv

#include "moc_history_sheet.cpp"
