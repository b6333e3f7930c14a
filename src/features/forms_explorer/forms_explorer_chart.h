#pragma once

#include "features/forms_explorer/forms_explorer_builder.h"
#include "features/forms_explorer/forms_explorer_model.h"

#include <QFont>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zyv {

class FormsDisplayOptions;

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
