#pragma once

#include "features/forms_explorer/forms_explorer_model.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace zyv {

// The pieces above the chart: what is explored, the too-broad notice, the dimensions every form
// shares, the axis drop-downs and the helper switches.
namespace forms_controls {

QWidget* header(const FormsExplorerModel& model, double glossSize, QWidget* parent = nullptr);
QWidget* tooBroadNotice(QWidget* parent = nullptr);
// None when there is nothing to list.
QWidget* fixedDimensionSummary(const FormsExplorerModel& model, bool abbreviated, QWidget* parent = nullptr);

using AxesAction = std::function<void(std::vector<MorphLabelDimension>)>;
// One drop-down per axis and one for the next, up to four ("Rows", "Columns", "Tables", "Table
// groups").
QWidget* axisControls(const std::vector<MorphLabelDimension>& offered, const std::vector<MorphLabelDimension>& axes,
                      AxesAction reload, QWidget* parent = nullptr);
// The axes after choosing `choice` (none: "None") in `slot`.
std::vector<MorphLabelDimension> axesAfterChoice(std::vector<MorphLabelDimension> axes, int slot,
                                                 std::optional<MorphLabelDimension> choice);

struct HelperToggleState {
    FormsExplorerHelperState article;
    FormsExplorerHelperState pronoun;
    bool articles = false;
    bool pronouns = false;
    bool abbreviated = false;
};
using SwitchAction = std::function<void(bool)>;
QWidget* helperToggles(const HelperToggleState& state, SwitchAction setArticles, SwitchAction setPronouns,
                       SwitchAction setAbbreviated, QWidget* parent = nullptr);

} // namespace forms_controls

} // namespace zyv
