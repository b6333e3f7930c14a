#pragma once

#include "features/forms_explorer/forms_explorer_model.h"

#include <QString>

namespace zyv {

// The model's forms as a tab-separated table for pasting into a spreadsheet: a header row, then
// one row per form group of each cell; every field quoted, rows joined by CR LF.
QString formsExplorerTsv(const FormsExplorerModel& model);

} // namespace zyv
