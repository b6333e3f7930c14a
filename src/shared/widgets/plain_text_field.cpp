/*
 * Makes a text edit that enforces its own length limit from its textChanged signal, and a counter
 * label that listens to the same signal.
 */
#include "shared/widgets/plain_text_field.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace zyv {

QPlainTextEdit* plainTextField(int minLines, int maxLines, int maxLength, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Measured with the font the field has now: at a line spacing of 20, three lines give 20 * 3 +
    // 16 = 76.
    field->setMinimumHeight(line * minLines + 16);
    field->setMaximumHeight(line * maxLines + 16);
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, maxLength] {
        const QString text = field->toPlainText();
        if (text.size() <= maxLength)
            return;
        {
            // setPlainText() would emit textChanged and re-enter this handler in the middle of the
            // cut. It also puts the caret at the start, so the caret is moved to the end
            // afterwards. The signal sent after the block does re-enter, but returns at once
            // because the text now fits.
            QSignalBlocker block(field);
            field->setPlainText(text.left(maxLength));
            field->moveCursor(QTextCursor::End);
        }
        emit field->textChanged();   // once more for whoever counts, with the cut text
    });
    return field;
}

QLabel* plainTextFieldCounter(QPlainTextEdit* field, int maxLength, QWidget* parent)
{
    auto* counter = new QLabel(parent);
    counter->setTextFormat(Qt::PlainText);
    counter->setAlignment(Qt::AlignRight);
    const auto update = [field, counter, maxLength] {
        counter->setText(QStringLiteral("%1/%2").arg(field->toPlainText().size()).arg(maxLength));
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, counter, update);
    update();
    return counter;
}

} // namespace zyv
