#pragma once

#include "features/forms_explorer/forms_explorer_builder.h"
#include "features/forms_explorer/forms_explorer_model.h"

#include <QAbstractButton>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// What one load of the screen gave: a builder and its model, or a message.
struct FormsExplorerLoadResult {
    std::shared_ptr<FormsExplorerBuilder> builder;
    std::shared_ptr<const FormsExplorerModel> model;
    std::optional<QString> message;
    bool truncated = false;
};

// The switches the screen hands down to every part of the chart.
struct FormsChartFlags {
    bool articles = false;     // the article helper is on and available
    bool pronouns = false;     // the pronoun helper is on and available
    bool abbreviated = false;  // values show their codes
    double glossSize = 0;      // the learner's gloss size in pixels; 0 takes the widget's font
};

// How many forms a cell lists; the cells follow a change without the chart being rebuilt.
class FormsDisplayOptions : public QObject {
    Q_OBJECT
public:
    explicit FormsDisplayOptions(int formsPerCell, QObject* parent = nullptr);
    int formsPerCell() const { return m_formsPerCell; }
    void setFormsPerCell(int count);

signals:
    void formsPerCellChanged(int count);

private:
    int m_formsPerCell;
};

// One slot of a table, or (with a title) one card of a list: the first forms of its cell, "+N"
// for the rest, "—" when nothing is attested. Pressing it opens the cell's details.
class FormsCellButton : public QAbstractButton {
    Q_OBJECT
public:
    FormsCellButton(FormsExplorerLoadResult result, FormsExplorerCell cell, FormsChartFlags flags,
                    FormsDisplayOptions* options, std::optional<QString> title = std::nullopt,
                    QWidget* parent = nullptr);

    const FormsExplorerCell& cell() const { return m_cell; }
    std::optional<QString> title() const { return m_title; }
    // The texts drawn now: the forms shown (helper word first) and "+N", or "—".
    QStringList shownForms() const;
    QString moreText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Line {
        QString helper;
        QString form;
    };
    std::vector<Line> lines() const;
    int uniqueCount() const;

    FormsExplorerLoadResult m_result;
    FormsExplorerCell m_cell;
    FormsChartFlags m_flags;
    QPointer<FormsDisplayOptions> m_options;
    std::optional<QString> m_title;
    std::vector<Line> m_unique;   // every distinct display text, in order
    QFont m_formFont;
    bool m_hovered = false;
};

// The chart of a result whose model is present: a list, a table, tables per value of a third
// axis, or groups of those per value of a fourth.
QWidget* buildFormsChart(const FormsExplorerLoadResult& result, FormsChartFlags flags, FormsDisplayOptions* options,
                         QWidget* parent = nullptr);

// Opens "Form Details" for one cell as a dialog of the navigator that holds `context`.
void showFormsCellDetails(QWidget* context, FormsChartFlags flags, const FormsExplorerCell& cell,
                          const FormsExplorerLoadResult& result);

namespace forms_chart {

// The text a value shows: its code when abbreviated, else its label.
QString valueText(const FormsExplorerDimensionValue& value, bool abbreviated);
// The distinct values of a dimension over cells, in value order; with `includeMissing`, one
// "Unspecified" value (empty code) stands for the cells without it.
std::vector<FormsExplorerDimensionValue> groupValuesFromCells(const std::vector<FormsExplorerCell>& cells,
                                                              MorphLabelDimension dimension,
                                                              bool includeMissing = false);
std::vector<FormsExplorerDimensionValue> groupValues(const FormsExplorerModel& model, MorphLabelDimension dimension);
bool tableHasRenderableContent(const FormsExplorerModel& model, const std::vector<MorphLabelDimension>& axes,
                               std::optional<MorphLabelDimension> thirdAxis, const QString& code);
// The helper word in front of a group, or none.
std::optional<QString> helperText(const FormsExplorerLoadResult& result, const FormsExplorerFormGroup& group,
                                  FormsChartFlags flags);
// Original-language type at a base size (the base font's size when 0): Hebrew and Aramaic in
// "SBL Hebrew" (or "Ezra SIL") 1.5 times larger, Greek in "Noto Serif".
QFont originalLanguageFont(BiblicalLanguage language, double pixelSize, QFont base = QFont());
bool isRightToLeft(BiblicalLanguage language);

} // namespace forms_chart

} // namespace zyv
