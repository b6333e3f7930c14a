/*
 * Turns a loaded forms model into widgets and picks the layout by the number of axes: a column of
 * cards for none or one, a grid for two, a titled grid or card list per value of a third, and
 * groups of those per value of a fourth. buildFormsChart makes the container, and addChart fills
 * it, calling itself with a narrowed model for the fourth axis. The forms_chart helpers find
 * distinct values and matching cells by code; formsList and formsTable turn the cells into
 * FormsCellButton widgets. Axis order carries meaning throughout: rows, columns, tables, table
 * groups.
 */
#include "features/forms_explorer/forms_explorer_chart.h"

#include "features/forms_explorer/forms_cell_button.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

using D = MorphLabelDimension;

namespace forms_chart {

QString valueText(const FormsExplorerDimensionValue& value, bool abbreviated)
{
    return abbreviated ? value.code : value.label;
}

std::vector<FormsExplorerDimensionValue> groupValuesFromCells(const std::vector<FormsExplorerCell>& cells,
                                                              D dimension, bool includeMissing)
{
    std::vector<FormsExplorerDimensionValue> out;
    bool missingAdded = false;
    for (const auto& cell : cells) {
        if (const auto* value = cell.values.find(dimension)) {
            // Values are told apart by code alone, and a later cell's value replaces an earlier
            // one with the same code: cells coded P, A, P give two entries, and the P entry holds
            // the third cell's value.
            auto it = std::find_if(out.begin(), out.end(), [&](const auto& v) { return v.code == value->code; });
            if (it == out.end())
                out.push_back(*value);
            else
                *it = *value;
        } else if (includeMissing && !missingAdded) {
            // The empty code marks this entry, and addChart hands that code on to tableGroup. The
            // flag keeps it to one entry however many cells lack the dimension.
            out.push_back({dimension, QString(), QStringLiteral("Unspecified")});
            missingAdded = true;
        }
    }
    // A stable sort, so values that compare as equal stay in the order in which the cells first
    // brought them.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return compareFormsDimensionValues(a, b) < 0; });
    return out;
}

// Leaves out cells that lack the dimension, unlike the fourth-axis grouping in addChart, which
// asks for an "Unspecified" entry.
std::vector<FormsExplorerDimensionValue> groupValues(const FormsExplorerModel& model, D dimension)
{
    return groupValuesFromCells(model.cells, dimension);
}

namespace {

// Copies the matching cells in their order. When no cell has the code the result is empty, and
// addChart then skips that value.
std::vector<FormsExplorerCell> cellsForAxisValue(const std::vector<FormsExplorerCell>& cells, D dimension,
                                                 const QString& code)
{
    std::vector<FormsExplorerCell> out;
    for (const auto& cell : cells) {
        if (cell.values.code(dimension) == code)
            out.push_back(cell);
    }
    return out;
}

bool hasCellForAxisValue(const std::vector<FormsExplorerCell>& cells, D dimension, const QString& code)
{
    return std::any_of(cells.begin(), cells.end(), [&](const auto& c) { return c.values.code(dimension) == code; });
}

// The first match in cell order wins. The pointer leads into `cells`, so it holds only while that
// vector lives unchanged; null means that the row and column do not meet in a cell.
const FormsExplorerCell* cellForAxes(D rowDimension, const QString& rowCode, D columnDimension,
                                     const QString& columnCode, const std::vector<FormsExplorerCell>& cells)
{
    for (const auto& cell : cells) {
        if (cell.values.code(rowDimension) == rowCode && cell.values.code(columnDimension) == columnCode)
            return &cell;
    }
    return nullptr;
}

// Picks the axis that titles the cards when a third-axis value cannot fill a table. One cell with
// a column value is enough to choose the column; the row comes second, and with neither there is
// no list at all.
std::optional<D> bestFallbackAxis(const std::vector<FormsExplorerCell>& cells, D row, D column)
{
    auto any = [&cells](D d) {
        return std::any_of(cells.begin(), cells.end(), [d](const auto& c) { return c.values.contains(d); });
    };
    if (any(column))
        return column;
    if (any(row))
        return row;
    return std::nullopt;
}

// Looks through the whole model for the full value behind a code. A code found nowhere becomes its
// own label, and an empty one reads "Unspecified", so the caller always has a value to put into
// empty slots.
FormsExplorerDimensionValue thirdAxisValue(const FormsExplorerModel& model, D dimension, const QString& code)
{
    for (const auto& value : groupValues(model, dimension)) {
        if (value.code == code)
            return value;
    }
    return {dimension, code, code.isEmpty() ? QStringLiteral("Unspecified") : code};
}

} // namespace

// Answers, without building widgets, whether formsTable would return a table for the same
// arguments. Both filter rows and columns by the same rule and must stay in step: addChart chooses
// between table and list by this answer, and a wrong yes would make it drop the value, since
// formsTable then returns null.
bool tableHasRenderableContent(const FormsExplorerModel& model, const std::vector<D>& axes,
                               std::optional<D> thirdAxis, const QString& code)
{
    if (axes.size() < 2)
        return false;
    const auto cells = thirdAxis ? cellsForAxisValue(model.cells, *thirdAxis, code) : model.cells;
    const D row = axes[0];
    const D column = axes[1];
    const auto rows = groupValuesFromCells(cells, row);
    const auto columns = groupValuesFromCells(cells, column);
    std::vector<QString> keptRows;
    for (const auto& r : rows) {
        if (!hasCellForAxisValue(cells, row, r.code))
            continue;
        const bool anyColumn = std::any_of(columns.begin(), columns.end(), [&](const auto& c) {
            return cellForAxes(row, r.code, column, c.code, cells) != nullptr;
        });
        if (anyColumn)
            keptRows.push_back(r.code);
    }
    // Columns count only against the rows that were kept, as in formsTable.
    const bool anyKeptColumn = std::any_of(columns.begin(), columns.end(), [&](const auto& c) {
        return std::any_of(keptRows.begin(), keptRows.end(),
                           [&](const QString& r) { return cellForAxes(row, r, column, c.code, cells) != nullptr; });
    });
    return !keptRows.empty() && anyKeptColumn;
}

// The article wins when both switches are on, so a group never gets two helper words. Without a
// builder or a model there is nothing to ask, and the answer is none.
std::optional<QString> helperText(const FormsExplorerLoadResult& result, const FormsExplorerFormGroup& group,
                                  FormsChartFlags flags)
{
    if (!result.builder || !result.model)
        return std::nullopt;
    if (flags.articles)
        return result.builder->greekArticleFor(group);
    if (flags.pronouns)
        return result.builder->pronounFor(result.model->language, group);
    return std::nullopt;
}

// Every language except Greek counts as right to left, so a language added to the enum would also
// get the Hebrew fonts and the larger size below.
bool isRightToLeft(BiblicalLanguage language) { return language != BiblicalLanguage::greek; }

QFont originalLanguageFont(BiblicalLanguage language, double pixelSize, QFont base)
{
    QFont font = base;
    // The size is worked out in pixels: the one asked for, else the base font's pixel size, else
    // its point size at 96 dots per inch. QFont reports -1 pixels when it was set in points, so a
    // 12 point base gives 12 * 4 / 3 = 16, and Hebrew then gets 16 * 1.5 = 24.
    double size = pixelSize > 0 ? pixelSize : (base.pixelSize() > 0 ? base.pixelSize() : base.pointSizeF() * 4.0 / 3.0);
    if (isRightToLeft(language)) {
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        size *= 1.5;
    } else {
        font.setFamilies({QStringLiteral("Noto Serif")});
    }
    // Qt refuses a pixel size of zero or less, so a tiny size is raised to 1 after rounding, and
    // without a usable size the base font's own stays.
    if (size > 0)
        font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

} // namespace forms_chart

// ---- lists, tables and the chart ----

namespace {

QLabel* titleLabel(const QString& text, double scale, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps angle brackets or ampersands in a value from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

// Makes one card per cell, in the order given. With an axis the card is titled by the cell's value
// on it, or "Unspecified" if it has none; without an axis each card is titled "Forms". An empty
// cell vector still gives a widget, so the result is never null.
QWidget* formsList(const FormsExplorerLoadResult& result, const std::vector<FormsExplorerCell>& cells,
                   std::optional<D> axis, FormsChartFlags flags, FormsDisplayOptions* options, QWidget* parent)
{
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("formsList"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const auto& cell : cells) {
        QString title = QStringLiteral("Forms");
        if (axis) {
            const auto* value = cell.values.find(*axis);
            title = value ? forms_chart::valueText(*value, flags.abbreviated) : QStringLiteral("Unspecified");
        }
        auto* card = new FormsCellButton(result, cell, flags, options, title, list);
        card->setMaximumWidth(FormsCellButton::kCardWidth);
        layout->addWidget(card);
    }
    return list;
}

// A table that scrolls sideways when it is wider than the page.
class HorizontalScroller : public QScrollArea {
public:
    explicit HorizontalScroller(QWidget* content, QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("formsTableScroll"));
        setFrameShape(QFrame::NoFrame);
        // The table keeps its own size instead of being squeezed to the viewport, which is what
        // lets it be wider than the page and scroll.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        content->adjustSize();
        setWidget(content);
        // The fixed vertical policy ties the height to sizeHint; with the vertical bar off,
        // anything less would cut off rows.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Room for the horizontal bar is always added, even when the bar is hidden, so that its
    // appearance does not cover the last row. A table 300 high with a bar 14 high asks for 314.
    QSize sizeHint() const override
    {
        const QSize content = widget()->sizeHint();
        return {content.width(), content.height() + horizontalScrollBar()->sizeHint().height()};
    }
    // Zero width lets the page become narrower than the table, while the height may not shrink
    // below the content.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    // The table grows when its cells list more forms; the page then gives the scroller its height.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // QScrollArea installs itself as event filter on the widget given to setWidget, so the
        // table's resizes arrive here. Without updateGeometry the page layout would go on using
        // the old height.
        if (watched == widget() && event->type() == QEvent::Resize)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// Needs a result with a model and at least two axes, since both are read unchecked. A third axis
// limits the table to the cells with `thirdCode`; without one the code is ignored. Returns null
// when no row meets a column, before any widget is made.
QWidget* formsTable(const FormsExplorerLoadResult& result, const std::vector<D>& axes, FormsChartFlags flags,
                    FormsDisplayOptions* options, std::optional<D> thirdAxis, const QString& thirdCode,
                    QWidget* parent)
{
    const auto& model = *result.model;
    const D row = axes[0];
    const D column = axes[1];
    const auto scoped = thirdAxis ? forms_chart::cellsForAxisValue(model.cells, *thirdAxis, thirdCode) : model.cells;
    const auto rowCandidates = forms_chart::groupValuesFromCells(scoped, row);
    const auto columnCandidates = forms_chart::groupValuesFromCells(scoped, column);
    std::vector<FormsExplorerDimensionValue> rows;
    // A row stays if some cell pairs it with a listed column, and a column stays if some cell
    // pairs it with a kept row. Cells (1,S), (2,S) and (1,P) keep both rows and both columns,
    // leaving the slot (2,P) empty.
    for (const auto& r : rowCandidates) {
        if (!forms_chart::hasCellForAxisValue(scoped, row, r.code))
            continue;
        const bool any = std::any_of(columnCandidates.begin(), columnCandidates.end(), [&](const auto& c) {
            return forms_chart::cellForAxes(row, r.code, column, c.code, scoped) != nullptr;
        });
        if (any)
            rows.push_back(r);
    }
    std::vector<FormsExplorerDimensionValue> columns;
    for (const auto& c : columnCandidates) {
        const bool any = std::any_of(rows.begin(), rows.end(), [&](const auto& r) {
            return forms_chart::cellForAxes(row, r.code, column, c.code, scoped) != nullptr;
        });
        if (any)
            columns.push_back(c);
    }
    if (rows.empty() || columns.empty())
        return nullptr;

    // Made without a parent because the scroller takes ownership through setWidget at the end; a
    // return added in between would have to delete it.
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("formsTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Raises the table's minimum size along with its contents, so a cell that grows makes the
    // table resize, which the scroller's event filter passes on to the page.
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    auto header = [table](const QString& text) {
        auto* label = titleLabel(text, 1.0, true, table);
        label->setObjectName(QStringLiteral("formsTableHeading"));
        label->setMinimumHeight(42);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    // The top left corner names the row dimension. Headings take grid row 0 and column 0, which is
    // why values are placed at r + 1 and c + 1.
    auto* corner = header(label(row));
    corner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(corner, 0, 0);
    for (size_t c = 0; c < columns.size(); ++c)
        grid->addWidget(header(forms_chart::valueText(columns[c], flags.abbreviated)), 0, static_cast<int>(c + 1));
    std::optional<FormsExplorerDimensionValue> third;
    if (thirdAxis)
        third = forms_chart::thirdAxisValue(model, *thirdAxis, thirdCode);
    for (size_t r = 0; r < rows.size(); ++r) {
        auto* rowLabel = new QLabel(forms_chart::valueText(rows[r], flags.abbreviated), table);
        rowLabel->setObjectName(QStringLiteral("formsRowHeading"));
        rowLabel->setTextFormat(Qt::PlainText);
        rowLabel->setWordWrap(true);
        rowLabel->setMaximumWidth(220);
        grid->addWidget(rowLabel, static_cast<int>(r + 1), 0);
        for (size_t c = 0; c < columns.size(); ++c) {
            const auto* found = forms_chart::cellForAxes(row, rows[r].code, column, columns[c].code, scoped);
            FormsExplorerCell cell;
            if (found) {
                cell = *found;
            } else {
                // An empty slot still gets a button, whose cell carries only its coordinates. The
                // third value is set too, so that the slot belongs to its own table and not just
                // to a row and column.
                cell.values.set(rows[r]);
                cell.values.set(columns[c]);
                if (third)
                    cell.values.set(*third);
            }
            // Slots fill their row and column so that the grid reads as one table.
            auto* button = new FormsCellButton(result, std::move(cell), flags, options, std::nullopt, table);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            button->setMinimumWidth(FormsCellButton::kMinWidth);
            button->setMaximumWidth(FormsCellButton::kMaxWidth);
            grid->addWidget(button, static_cast<int>(r + 1), static_cast<int>(c + 1));
        }
    }
    // An empty column after the last one takes up spare width, so the value columns are not
    // stretched apart: three of them fill columns 1 to 3, and column 4 gets the stretch.
    grid->setColumnStretch(static_cast<int>(columns.size() + 1), 1);
    return new HorizontalScroller(table, parent);
}

// Appends to `layout` and creates widgets under `parent`. The model must be present. Up to three
// axes are handled directly; more go through the grouping at the end.
void addChart(QVBoxLayout* layout, const FormsExplorerLoadResult& result, FormsChartFlags flags,
              FormsDisplayOptions* options, QWidget* parent)
{
    const auto& model = *result.model;
    const auto& axes = model.axes;
    if (axes.size() <= 1) {
        layout->addWidget(formsList(result, model.cells, axes.empty() ? std::nullopt : std::optional<D>(axes[0]), flags,
                                    options, parent));
        return;
    }
    if (axes.size() == 2) {
        if (auto* table = formsTable(result, axes, flags, options, std::nullopt, QString(), parent))
            layout->addWidget(table);
        return;
    }
    if (axes.size() == 3) {
        for (const auto& value : forms_chart::groupValues(model, axes[2])) {
            const auto cells = forms_chart::cellsForAxisValue(model.cells, axes[2], value.code);
            if (cells.empty())
                continue;
            QWidget* block = nullptr;
            // A value whose cells never pair a row with a column falls back to a card list, so its
            // forms still appear. If its cells have neither axis, the value is left out.
            if (forms_chart::tableHasRenderableContent(model, axes, axes[2], value.code)) {
                block = formsTable(result, axes, flags, options, axes[2], value.code, parent);
            } else if (auto fallback = forms_chart::bestFallbackAxis(cells, axes[0], axes[1])) {
                block = formsList(result, cells, fallback, flags, options, parent);
            }
            if (!block)
                continue;
            // The heading is made only once its block exists; made earlier, it would stay behind
            // as a child of the chart with nothing below it.
            auto* heading = titleLabel(forms_chart::valueText(value, flags.abbreviated), 1.25, true, parent);
            heading->setObjectName(QStringLiteral("formsTableTitle"));
            layout->addWidget(heading);
            layout->addWidget(block);
            layout->addSpacing(16);
        }
        return;
    }
    // Missing values are included here so that cells without the fourth dimension get a group of
    // their own.
    for (const auto& value : forms_chart::groupValuesFromCells(model.cells, axes[3], true)) {
        auto* heading =
            titleLabel(forms_chart::valueText(value, flags.abbreviated).toUpper(), 1.5, true, parent);
        heading->setObjectName(QStringLiteral("formsTableGroupTitle"));
        layout->addWidget(heading);
        FormsExplorerLoadResult nested;
        nested.builder = result.builder;
        nested.truncated = result.truncated;
        // The nested call ends only if tableGroup returns a model with at most three axes; a model
        // that kept the fourth would come back to this loop.
        nested.model = std::make_shared<const FormsExplorerModel>(model.tableGroup(axes[3], value.code));
        addChart(layout, nested, flags, options, parent);
    }
}

} // namespace

// Returns a widget in every case, an empty one when there is no model, so callers need no null
// check. It belongs to `parent`, or to the caller if that is null.
QWidget* buildFormsChart(const FormsExplorerLoadResult& result, FormsChartFlags flags, FormsDisplayOptions* options,
                         QWidget* parent)
{
    auto* chart = new QWidget(parent);
    chart->setObjectName(QStringLiteral("formsChart"));
    auto* layout = new QVBoxLayout(chart);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (result.model)
        addChart(layout, result, flags, options, chart);
    return chart;
}

} // namespace zyv
