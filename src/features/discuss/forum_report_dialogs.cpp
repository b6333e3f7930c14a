/*
 * Asks why a topic or post is being reported and returns the answer as one string. reportTopic and
 * reportPost create the same dialog, with or without a topic title, and hand it to
 * runReportDialog, which waits for it to close and returns what its buttons left in a shared slot.
 * Report joins the chosen reason and the optional details through reportText, while Cancel yields
 * nullopt. Sending the report is left to the caller.
 */
#include "features/discuss/forum_report_dialogs.h"

#include "features/discuss/forum_edit_dialogs.h"
#include "shared/widgets/dialog_frame.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zyv {

namespace {

// At most two lines of `text` at `width`, the second cut with an ellipsis.
QString twoLinesOfReportTitle(const QString& text, const QFont& font, int width)
{
    // QTextLayout is used only to find where the second line begins; nothing is drawn with it.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    // The width has to be set before the next createLine, because it decides where this line ends
    // and the second one starts.
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    // The whole title fits on one line, so it is returned uncut.
    if (!second.isValid()) {
        layout.endLayout();
        return text;
    }
    second.setLineWidth(width);
    const int secondStart = second.textStart();
    layout.endLayout();
    // If the first line takes 40 characters, head is those 40 and rest is everything after them,
    // third and later lines included. Eliding rest to one line's width brings the total down to
    // two; a rest that already fits is left as it is.
    const QString head = text.left(secondStart);
    const QString rest = text.mid(secondStart);
    return head + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

} // namespace

namespace forumdialogs {

QString reportText(const QString& reason, const QString& details)
{
    // Details made only of blanks count as none: "Spam" with "   " stays "Spam", while "Spam" with
    // " ads " becomes "Spam: ads".
    const QString trimmed = details.trimmed();
    return trimmed.isEmpty() ? reason : reason + QStringLiteral(": ") + trimmed;
}

namespace {

// The name is taken by value because the callers below return this task without awaiting it: a
// reference to their temporary string would dangle by the time the coroutine uses it again.
QCoro::Task<std::optional<QString>> runReportDialog(QWidget* context, ForumReportDialog* dialog, QString name)
{
    auto result = std::make_shared<std::optional<QString>>();
    co_await runForumDialog(context, dialog, name, [dialog, result](auto close) {
        dialog->onDone = [result, close](std::optional<QString> answer) {
            *result = std::move(answer);
            // Closing comes after the slot is written, as the coroutine reads it once the dialog
            // is done. A dialog that closes without onDone leaves nullopt.
            close(QVariant(true));
        };
    });
    co_return *result;
}

} // namespace

QCoro::Task<std::optional<QString>> reportTopic(QWidget* context, ForumTopic topic)
{
    return runReportDialog(context, new ForumReportDialog(QStringLiteral("Report Topic"), topic.title),
                           QStringLiteral("reportTopic"));
}

QCoro::Task<std::optional<QString>> reportPost(QWidget* context)
{
    // With no title given, the dialog leaves out the title label, and topicTitleLabel() stays
    // null.
    return runReportDialog(context, new ForumReportDialog(QStringLiteral("Report Post"), std::nullopt),
                           QStringLiteral("reportPost"));
}

} // namespace forumdialogs

ForumReportDialog::ForumReportDialog(const QString& dialogTitle, std::optional<QString> topicTitle, QWidget* parent)
    : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("forumReportDialog"), dialogTitle);
    // Used both to measure the title and to fix its label's width, so the label wraps where the
    // measurement did. Changing only one of the two could push the title onto a third line.
    constexpr int kReportDialogWidth = 380;
    if (topicTitle) {
        m_topicTitle = new QLabel(this);
        m_topicTitle->setTextFormat(Qt::PlainText);
        m_topicTitle->setWordWrap(true);
        m_topicTitle->setObjectName(QStringLiteral("reportTopicTitle"));
        m_topicTitle->setText(twoLinesOfReportTitle(*topicTitle, m_topicTitle->font(), kReportDialogWidth));
        m_topicTitle->setFixedWidth(kReportDialogWidth);
        layout->addWidget(m_topicTitle);
    }
    layout->addWidget(new QLabel(QStringLiteral("Reason"), this));
    m_reason = new QComboBox(this);
    m_reason->setObjectName(QStringLiteral("reportReason"));
    // The combo box isn't editable and selects its first entry when filled, so a reason is chosen
    // from the start: "Spam" unless the user changes it. These words go into the report text as
    // they stand.
    m_reason->addItems({QStringLiteral("Spam"), QStringLiteral("Harassment"), QStringLiteral("Inappropriate content"),
                        QStringLiteral("Off-topic"), QStringLiteral("Other")});
    layout->addWidget(m_reason);
    layout->addWidget(new QLabel(QStringLiteral("Details"), this));
    // Two lines high and capped at 200 characters. The field is optional, so the Report button
    // needs no check.
    m_details = forumdialogs::forumTextField(2, 2, 200, this);
    m_details->setObjectName(QStringLiteral("reportDetails"));
    m_details->setPlaceholderText(QStringLiteral("Optional context for moderators"));
    m_details->setMinimumWidth(kReportDialogWidth);
    layout->addWidget(m_details);
    m_cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("reportCancel"));
    m_report = dialogActionButton(QStringLiteral("Report"), this, true, QStringLiteral("reportSend"));
    layout->addLayout(dialogActionRow({m_cancel, m_report}));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(std::nullopt);
    });
    connect(m_report, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(forumdialogs::reportText(m_reason->currentText(), m_details->toPlainText()));
    });
}

} // namespace zyv

#include "moc_forum_report_dialogs.cpp"
