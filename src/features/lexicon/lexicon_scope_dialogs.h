#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zyv {

// What the help button beside the advanced options says, as a tooltip.
QString advancedSearchTooltip();
// The query language explained, paragraph by paragraph.
QString advancedSearchHelpText();

// The "Custom Bible scope" dialog route: the typed passage, trimmed, or none when the learner
// cancels, dismisses the dialog or applies an empty text. The text is not checked here: a bad one
// fails the next search with its own message.
QCoro::Task<std::optional<QString>> askForCustomBibleScope(QWidget* context, QString initial);

// The "Advanced search" dialog route with the help text.
QCoro::Task<> showAdvancedSearchHelp(QWidget* context);

// "No current passage": Current Book and Current Chapter need a verse to refer to.
QCoro::Task<> showNoCurrentPassage(QWidget* context);

} // namespace zyv
