#include "features/forms_explorer/forms_explorer_chart.h"

#include "ui/app_theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

using D = MorphLabelDimension;

FormsDisplayOptions::FormsDisplayOptions(int formsPerCell, QObject* parent)
    : QObject(parent), m_formsPerCell(formsPerCell)
{
}

void FormsDisplayOptions::setFormsPerCell(int count)
{
    if (count == m_formsPerCell)
        return;
    m_formsPerCell = count;
    emit formsPerCellChanged(count);
}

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
            auto it = std::find_if(out.begin(), out.end(), [&](const auto& v) { return v.code == value->code; });
            if (it == out.end())
                out.push_back(*value);
            else
                *it = *value;
        } else if (includeMissing && !missingAdded) {
            out.push_back({dimension, QString(), QStringLiteral("Unspecified")});
            missingAdded = true;
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return compareFormsDimensionValues(a, b) < 0; });
    return out;
}

std::vector<FormsExplorerDimensionValue> groupValues(const FormsExplorerModel& model, D dimension)
{
    return groupValuesFromCells(model.cells, dimension);
}

namespace {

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

const FormsExplorerCell* cellForAxes(D rowDimension, const QString& rowCode, D columnDimension,
                                     const QString& columnCode, const std::vector<FormsExplorerCell>& cells)
{
    for (const auto& cell : cells) {
        if (cell.values.code(rowDimension) == rowCode && cell.values.code(columnDimension) == columnCode)
            return &cell;
    }
    return nullptr;
}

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

FormsExplorerDimensionValue thirdAxisValue(const FormsExplorerModel& model, D dimension, const QString& code)
{
    for (const auto& value : groupValues(model, dimension)) {
        if (value.code == code)
            return value;
    }
    return {dimension, code, code.isEmpty() ? QStringLiteral("Unspecified") : code};
}

} // namespace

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
    const bool anyKeptColumn = std::any_of(columns.begin(), columns.end(), [&](const auto& c) {
        return std::any_of(keptRows.begin(), keptRows.end(),
                           [&](const QString& r) { return cellForAxes(row, r, column, c.code, cells) != nullptr; });
    });
    return !keptRows.empty() && anyKeptColumn;
}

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

bool isRightToLeft(BiblicalLanguage language) { return language != BiblicalLanguage::greek; }

QFont originalLanguageFont(BiblicalLanguage language, double pixelSize, QFont base)
{
    QFont font = base;
    double size = pixelSize > 0 ? pixelSize : (base.pixelSize() > 0 ? base.pixelSize() : base.pointSizeF() * 4.0 / 3.0);
    if (isRightToLeft(language)) {
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        size *= 1.5;
    } else {
        font.setFamilies({QStringLiteral("Noto Serif")});
    }
    if (size > 0)
        font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

} // namespace forms_chart

// ---- cells ----

namespace {
constexpr int kCellMinWidth = 96;
constexpr int kCellMaxWidth = 180;
constexpr int kCardWidth = 520;
constexpr int kPadding = 10;
} // namespace

FormsCellButton::FormsCellButton(FormsExplorerLoadResult result, FormsExplorerCell cell, FormsChartFlags flags,
                                 FormsDisplayOptions* options, std::optional<QString> title, QWidget* parent)
    : QAbstractButton(parent),
      m_result(std::move(result)),
      m_cell(std::move(cell)),
      m_flags(flags),
      m_options(options),
      m_title(std::move(title))
{
    setObjectName(m_title ? QStringLiteral("formsListCard") : QStringLiteral("formsCell"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(m_title ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto language = m_result.model ? m_result.model->language : BiblicalLanguage::greek;
    m_formFont = forms_chart::originalLanguageFont(language, flags.glossSize, font());
    // Distinct display texts only: a helper word can make two groups read alike, or keep them apart.
    QStringList seen;
    for (const auto& group : m_cell.groups) {
        const auto helper = forms_chart::helperText(m_result, *group, m_flags);
        const QString shown = helper ? *helper + u' ' + group->displayForm : group->displayForm;
        if (seen.contains(shown))
            continue;
        seen << shown;
        m_unique.push_back({helper.value_or(QString()), group->displayForm});
    }
    if (m_options) {
        connect(m_options, &FormsDisplayOptions::formsPerCellChanged, this, [this] {
            updateGeometry();
            update();
        });
    }
    connect(this, &QAbstractButton::clicked, this,
            [this] { showFormsCellDetails(this, m_flags, m_cell, m_result); });
    setAccessibleName(m_cell.groups.empty() ? QStringLiteral("—") : shownForms().join(QStringLiteral(", ")));
}

int FormsCellButton::uniqueCount() const { return static_cast<int>(m_unique.size()); }

std::vector<FormsCellButton::Line> FormsCellButton::lines() const
{
    const int limit = m_options ? std::max(0, m_options->formsPerCell()) : 2;
    const auto count = std::min(static_cast<size_t>(limit), m_unique.size());
    return {m_unique.begin(), m_unique.begin() + static_cast<std::ptrdiff_t>(count)};
}

QStringList FormsCellButton::shownForms() const
{
    if (m_cell.groups.empty())
        return {QStringLiteral("—")};
    QStringList out;
    for (const auto& line : lines())
        out << (line.helper.isEmpty() ? line.form : line.helper + u' ' + line.form);
    return out;
}

QString FormsCellButton::moreText() const
{
    const int hidden = uniqueCount() - static_cast<int>(lines().size());
    return hidden > 0 ? QStringLiteral("+%1").arg(hidden) : QString();
}

QSize FormsCellButton::sizeHint() const
{
    const QFontMetrics formMetrics(m_formFont);
    const QFontMetrics labelMetrics(font());
    int width = 0;
    int height = 2 * kPadding;
    if (m_title) {
        QFont bold = font();
        bold.setBold(true);
        width = QFontMetrics(bold).horizontalAdvance(*m_title);
        height += labelMetrics.height() + 4;
    }
    if (m_cell.groups.empty()) {
        height += formMetrics.height();
        width = std::max(width, formMetrics.horizontalAdvance(QStringLiteral("—")));
    } else {
        QFont italic = m_formFont;
        italic.setItalic(true);
        const QFontMetrics helperMetrics(italic);
        for (const auto& line : lines()) {
            int w = formMetrics.horizontalAdvance(line.form);
            if (!line.helper.isEmpty())
                w += helperMetrics.horizontalAdvance(line.helper + u' ');
            width = std::max(width, w);
            height += formMetrics.height();
        }
        if (!moreText().isEmpty())
            height += labelMetrics.height();
    }
    width += 2 * kPadding;
    if (m_title)
        return {std::clamp(width, 240, kCardWidth), height};
    return {std::clamp(width, kCellMinWidth, kCellMaxWidth), height};
}

void FormsCellButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FormsCellButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FormsCellButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool empty = m_cell.groups.empty();
    QColor fill = scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : palette().color(QPalette::Base);
    if (empty)
        fill = palette().color(QPalette::Window);
    p.setPen(QPen(scheme.outline.isValid() ? scheme.outline : palette().color(QPalette::Mid), empty ? 0.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    if (m_hovered || isDown() || hasFocus()) {
        QColor overlay = palette().color(QPalette::WindowText);
        overlay.setAlphaF(isDown() ? 0.12f : 0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(box, 8, 8);
    }

    const QColor text = palette().color(QPalette::WindowText);
    const QColor secondary = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant
                                                               : palette().color(QPalette::PlaceholderText);
    const int inner = width() - 2 * kPadding;
    // A slot stretched to its row keeps its forms in the middle.
    int y = m_title ? kPadding : std::max(kPadding, (height() - sizeHint().height()) / 2 + kPadding);
    if (m_title) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(text);
        const QFontMetrics fm(bold);
        p.drawText(QRect(kPadding, y, inner, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(*m_title, Qt::ElideRight, inner));
        y += fm.height() + 4;
    }
    const QFontMetrics formMetrics(m_formFont);
    if (empty) {
        p.setFont(m_formFont);
        p.setPen(secondary);
        p.drawText(QRect(kPadding, y, inner, formMetrics.height()), Qt::AlignCenter, QStringLiteral("—"));
        return;
    }
    const bool rtl = m_result.model && forms_chart::isRightToLeft(m_result.model->language);
    QFont italic = m_formFont;
    italic.setItalic(true);
    const QFontMetrics helperMetrics(italic);
    const auto align = (m_title ? (rtl ? Qt::AlignRight : Qt::AlignLeft) : Qt::AlignHCenter) | Qt::AlignVCenter;
    for (const auto& line : lines()) {
        const QString helper = line.helper.isEmpty() ? QString() : line.helper + u' ';
        const int helperWidth = helperMetrics.horizontalAdvance(helper);
        const QString form = formMetrics.elidedText(line.form, Qt::ElideRight, std::max(0, inner - helperWidth));
        const int total = helperWidth + formMetrics.horizontalAdvance(form);
        int start = kPadding;
        if (align & Qt::AlignHCenter)
            start = kPadding + std::max(0, (inner - total) / 2);
        else if (align & Qt::AlignRight)
            start = kPadding + std::max(0, inner - total);
        const QRect row(start, y, total, formMetrics.height());
        // The helper word stands before the form in reading order: on the right in Hebrew.
        QRect helperRect = rtl ? QRect(row.right() - helperWidth + 1, y, helperWidth, row.height())
                               : QRect(row.left(), y, helperWidth, row.height());
        QRect formRect = rtl ? QRect(row.left(), y, total - helperWidth, row.height())
                             : QRect(row.left() + helperWidth, y, total - helperWidth, row.height());
        if (!helper.isEmpty()) {
            p.setFont(italic);
            p.setPen(secondary);
            p.drawText(helperRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line.helper);
        }
        p.setFont(m_formFont);
        p.setPen(text);
        p.drawText(formRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, form);
        y += formMetrics.height();
    }
    const QString more = moreText();
    if (!more.isEmpty()) {
        QFont small = font();
        small.setPointSizeF(font().pointSizeF() * 0.85);
        p.setFont(small);
        p.setPen(secondary);
        p.drawText(QRect(kPadding, y, inner, QFontMetrics(font()).height()), align, more);
    }
}

// ---- lists, tables and the chart ----

namespace {

QLabel* titleLabel(const QString& text, double scale, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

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
        card->setMaximumWidth(kCardWidth);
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
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        content->adjustSize();
        setWidget(content);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QSize content = widget()->sizeHint();
        return {content.width(), content.height() + horizontalScrollBar()->sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    // The table grows when its cells list more forms; the page then gives the scroller its height.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::Resize)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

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

    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("formsTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    auto header = [table](const QString& text) {
        auto* label = titleLabel(text, 1.0, true, table);
        label->setObjectName(QStringLiteral("formsTableHeading"));
        label->setMinimumHeight(42);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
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
                cell.values.set(rows[r]);
                cell.values.set(columns[c]);
                if (third)
                    cell.values.set(*third);
            }
            // Slots fill their row and column so that the grid reads as one table.
            auto* button = new FormsCellButton(result, std::move(cell), flags, options, std::nullopt, table);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            button->setMinimumWidth(kCellMinWidth);
            button->setMaximumWidth(kCellMaxWidth);
            grid->addWidget(button, static_cast<int>(r + 1), static_cast<int>(c + 1));
        }
    }
    grid->setColumnStretch(static_cast<int>(columns.size() + 1), 1);
    return new HorizontalScroller(table, parent);
}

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
            if (forms_chart::tableHasRenderableContent(model, axes, axes[2], value.code)) {
                block = formsTable(result, axes, flags, options, axes[2], value.code, parent);
            } else if (auto fallback = forms_chart::bestFallbackAxis(cells, axes[0], axes[1])) {
                block = formsList(result, cells, fallback, flags, options, parent);
            }
            if (!block)
                continue;
            auto* heading = titleLabel(forms_chart::valueText(value, flags.abbreviated), 1.25, true, parent);
            heading->setObjectName(QStringLiteral("formsTableTitle"));
            layout->addWidget(heading);
            layout->addWidget(block);
            layout->addSpacing(16);
        }
        return;
    }
    for (const auto& value : forms_chart::groupValuesFromCells(model.cells, axes[3], true)) {
        auto* heading =
            titleLabel(forms_chart::valueText(value, flags.abbreviated).toUpper(), 1.5, true, parent);
        heading->setObjectName(QStringLiteral("formsTableGroupTitle"));
        layout->addWidget(heading);
        FormsExplorerLoadResult nested;
        nested.builder = result.builder;
        nested.truncated = result.truncated;
        nested.model = std::make_shared<const FormsExplorerModel>(model.tableGroup(axes[3], value.code));
        addChart(layout, nested, flags, options, parent);
    }
}

} // namespace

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
