/*
 * Builds the dialogs that edit or delete a topic or a reply, along with the field checks and
 * helpers they use. A caller awaits editTopic or editPost, which creates the dialog, wires its
 * onDone to a shared result slot and shows it through runForumDialog. The dialog's buttons call
 * onDone with an edit, a deletion request or nothing, which fills the slot and closes the route;
 * the awaiting coroutine then returns the slot. Nothing is sent to a server here: the caller acts
 * on the returned result.
 */
#include "features/discuss/forum_edit_dialogs.h"

#include "features/discuss/forum_text.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/plain_text_field.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace forumdialogs {

std::optional<QString> titleProblem(const QString& title)
{
    // Surrounding blanks don't count towards the six characters, so "  Hello  " (five) is refused
    // and "Hello!" passes.
    if (forumtext::trimmedLength(title) < 6)
        return QStringLiteral("Enter a title.");
    return std::nullopt;
}

std::optional<QString> topicTextProblem(const QString& body)
{
    // A lower bar than the title's: "ok" is refused, "yes" passes.
    if (forumtext::trimmedLength(body) < 3)
        return QStringLiteral("Enter topic text.");
    return std::nullopt;
}

std::optional<QString> replyProblem(const QString& body)
{
    if (forumtext::trimmedLength(body) < 3)
        return QStringLiteral("Enter a reply.");
    return std::nullopt;
}

QPlainTextEdit* forumTextField(int minLines, int maxLines, int maxLength, QWidget* parent)
{
    return plainTextField(minLines, maxLines, maxLength, parent);
}

QLabel* fieldErrorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text keeps any markup characters in a message from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("fieldError"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
    label->setPalette(palette);
    label->hide();
    return label;
}

void showFieldError(QLabel* label, const std::optional<QString>& problem)
{
    // No problem empties the label as well as hiding it, so an old message doesn't linger once the
    // field is valid.
    label->setText(problem.value_or(QString()));
    label->setVisible(problem.has_value());
}

QCoro::Task<QVariant> runForumDialog(QWidget* context, QWidget* box, const QString& name,
                                     std::function<void(std::function<void(QVariant)>)> wire)
{
    return runDialogRoute(context, box, name, std::move(wire));
}

// Returns nullopt for Cancel, and also when the dialog ends without calling onDone, because the
// slot starts out empty. Topic and body are taken by value, so the coroutine holds its own copies
// while it is suspended.
QCoro::Task<std::optional<TopicEditResult>> editTopic(QWidget* context, ForumTopic topic, QString body, bool canDelete)
{
    auto* dialog = new EditTopicDialog(topic, body, canDelete);
    // Shared between this coroutine and the callback stored in the dialog, so the slot stays valid
    // for whichever of them lasts longer.
    auto result = std::make_shared<std::optional<TopicEditResult>>();
    co_await runForumDialog(context, dialog, QStringLiteral("editTopic"), [dialog, result](auto close) {
        dialog->onDone = [result, close](std::optional<TopicEditResult> answer) {
            *result = std::move(answer);
            // The slot is filled before this call, since closing is what lets the awaiting
            // coroutine go on and read it. The value true is only a signal; nobody here reads it.
            close(QVariant(true));
        };
    });
    co_return *result;
}

// Works as editTopic does, with a reply's body as the only text; nullopt again means that nothing
// is to be changed.
QCoro::Task<std::optional<PostEditResult>> editPost(QWidget* context, ForumPost post, bool canDelete)
{
    auto* dialog = new EditPostDialog(post, canDelete);
    auto result = std::make_shared<std::optional<PostEditResult>>();
    co_await runForumDialog(context, dialog, QStringLiteral("editReply"), [dialog, result](auto close) {
        dialog->onDone = [result, close](std::optional<PostEditResult> answer) {
            *result = std::move(answer);
            close(QVariant(true));
        };
    });
    co_return *result;
}

QCoro::Task<bool> confirmDeleteTopic(QWidget* context)
{
    const QVariant answer = co_await showAppDialog(
        context, QStringLiteral("Delete topic?"),
        QStringLiteral("This deletes the topic and all replies from the visible discussion list."),
        {{QStringLiteral("Cancel"), false, false}, {QStringLiteral("Delete"), true, true}},
        QStringLiteral("deleteTopicDialog"));
    // Cancel answers false, and a dialog that closes without a value gives an invalid QVariant;
    // both count as a refusal.
    co_return answer.isValid() && answer.toBool();
}

} // namespace forumdialogs

// Keeps the given title and body next to the editable fields, because a deletion answers with the
// given texts and not with what was typed. The buttons do nothing until onDone is set.
EditTopicDialog::EditTopicDialog(const ForumTopic& topic, QString body, bool canDelete, QWidget* parent)
    : QFrame(parent), m_givenTitle(topic.title), m_givenBody(std::move(body))
{
    auto* layout = dialogFrame(this, QStringLiteral("editTopicDialog"), QStringLiteral("Edit Topic"));
    layout->addWidget(new QLabel(QStringLiteral("Title"), this));
    m_title = new QLineEdit(topic.title, this);
    m_title->setObjectName(QStringLiteral("editTopicTitle"));
    // QLineEdit cuts text beyond this limit, including the title it was just given; m_givenTitle
    // still holds the full one.
    m_title->setMaxLength(160);
    m_title->setMinimumWidth(420);
    layout->addWidget(m_title);
    m_titleError = forumdialogs::fieldErrorLabel(this);
    layout->addWidget(m_titleError);
    layout->addWidget(new QLabel(QStringLiteral("Topic"), this));
    m_body = forumdialogs::forumTextField(4, 8, 5000, this);
    m_body->setObjectName(QStringLiteral("editTopicBody"));
    m_body->setPlainText(m_givenBody);
    layout->addWidget(m_body);
    m_bodyError = forumdialogs::fieldErrorLabel(this);
    layout->addWidget(m_bodyError);
    m_delete = dialogActionButton(QStringLiteral("Delete"), this, false, QStringLiteral("editTopicDelete"));
    // Without the right to delete, the button stays in its place but can't be clicked.
    m_delete->setEnabled(canDelete);
    m_cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("editTopicCancel"));
    m_save = dialogActionButton(QStringLiteral("Save"), this, true, QStringLiteral("editTopicSave"));
    layout->addLayout(dialogActionRow({m_delete, m_cancel, m_save}));
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // The final true marks a deletion. The fields aren't checked, so a topic can be deleted
        // while its edited text is invalid.
        if (onDone)
            onDone(TopicEditResult{m_givenTitle, m_givenBody, true});
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(std::nullopt);
    });
    connect(m_save, &QPushButton::clicked, this, &EditTopicDialog::save);
}

// Checks both fields and answers only when both pass; otherwise the dialog stays open with the
// typed text untouched.
void EditTopicDialog::save()
{
    const auto titleProblem = forumdialogs::titleProblem(m_title->text());
    const auto bodyProblem = forumdialogs::topicTextProblem(m_body->toPlainText());
    // Both labels are updated before the early return, so two bad fields show their errors
    // together and a corrected one loses its error on the next try.
    forumdialogs::showFieldError(m_titleError, titleProblem);
    forumdialogs::showFieldError(m_bodyError, bodyProblem);
    if (titleProblem || bodyProblem)
        return;
    // Sends the trimmed texts, the same form whose length was checked; false marks an edit and not
    // a deletion.
    if (onDone)
        onDone(TopicEditResult{m_title->text().trimmed(), m_body->toPlainText().trimmed(), false});
}

// The one-field counterpart of EditTopicDialog: the given body is kept for the deletion answer,
// and onDone carries the outcome.
EditPostDialog::EditPostDialog(const ForumPost& post, bool canDelete, QWidget* parent)
    : QFrame(parent), m_givenBody(post.body)
{
    auto* layout = dialogFrame(this, QStringLiteral("editReplyDialog"), QStringLiteral("Edit Reply"));
    layout->addWidget(new QLabel(QStringLiteral("Reply"), this));
    m_body = forumdialogs::forumTextField(4, 8, 5000, this);
    m_body->setObjectName(QStringLiteral("editReplyBody"));
    m_body->setPlainText(post.body);
    m_body->setMinimumWidth(420);
    layout->addWidget(m_body);
    m_bodyError = forumdialogs::fieldErrorLabel(this);
    layout->addWidget(m_bodyError);
    m_delete = dialogActionButton(QStringLiteral("Delete"), this, false, QStringLiteral("editReplyDelete"));
    m_delete->setEnabled(canDelete);
    m_cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("editReplyCancel"));
    m_save = dialogActionButton(QStringLiteral("Save"), this, true, QStringLiteral("editReplySave"));
    layout->addLayout(dialogActionRow({m_delete, m_cancel, m_save}));
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // Answers with the body as it was given, leaving out unsaved typing, and true for
        // deletion.
        if (onDone)
            onDone(PostEditResult{m_givenBody, true});
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(std::nullopt);
    });
    connect(m_save, &QPushButton::clicked, this, &EditPostDialog::save);
}

void EditPostDialog::save()
{
    // A refused reply leaves the dialog open; a valid one clears the label first and is then sent
    // trimmed.
    const auto problem = forumdialogs::replyProblem(m_body->toPlainText());
    forumdialogs::showFieldError(m_bodyError, problem);
    if (problem)
        return;
    if (onDone)
        onDone(PostEditResult{m_body->toPlainText().trimmed(), false});
}

} // namespace zyv

#include "moc_forum_edit_dialogs.cpp"
