#pragma once

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace zyv {

// A multi-line plain-text field between `minLines` and `maxLines` high that keeps at most
// `maxLength` characters: typing or pasting past the limit is cut at the limit.
QPlainTextEdit* plainTextField(int minLines, int maxLines, int maxLength, QWidget* parent);

// A "12/500" counter under such a field, kept current as the text changes.
QLabel* plainTextFieldCounter(QPlainTextEdit* field, int maxLength, QWidget* parent);

} // namespace zyv
