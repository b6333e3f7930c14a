#pragma once

#include "core/forum/forum_records.h"
#include "features/discuss/topic_detail_state.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zyv {

// Edits a topic's title and opening text, or asks for its deletion. Answers through `onDone`.
class EditTopicDialog : public QFrame {
    Q_OBJECT
public:
    EditTopicDialog(const ForumTopic& topic, QString body, bool canDelete, QWidget* parent = nullptr);
    std::function<void(std::optional<TopicEditResult>)> onDone;

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* bodyField() const { return m_body; }
    QLabel* titleError() const { return m_titleError; }
    QLabel* bodyError() const { return m_bodyError; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void save();
    QString m_givenTitle;
    QString m_givenBody;
    QLineEdit* m_title;
    QPlainTextEdit* m_body;
    QLabel* m_titleError;
    QLabel* m_bodyError;
    QPushButton* m_delete;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

// Edits a reply, or asks for its deletion.
class EditPostDialog : public QFrame {
    Q_OBJECT
public:
    EditPostDialog(const ForumPost& post, bool canDelete, QWidget* parent = nullptr);
    std::function<void(std::optional<PostEditResult>)> onDone;

    QPlainTextEdit* bodyField() const { return m_body; }
    QLabel* bodyError() const { return m_bodyError; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void save();
    QString m_givenBody;
    QPlainTextEdit* m_body;
    QLabel* m_bodyError;
    QPushButton* m_delete;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

namespace forumdialogs {

// The field checks the composer, the reply box and the edit dialogs share; none when valid.
std::optional<QString> titleProblem(const QString& title);
std::optional<QString> topicTextProblem(const QString& body);
std::optional<QString> replyProblem(const QString& body);

// A plain-text multi-line field capped at `maxLength` characters.
QPlainTextEdit* forumTextField(int minLines, int maxLines, int maxLength, QWidget* parent);
// The small red line under a field; hidden while empty.
QLabel* fieldErrorLabel(QWidget* parent);
void showFieldError(QLabel* label, const std::optional<QString>& problem);

QCoro::Task<std::optional<TopicEditResult>> editTopic(QWidget* context, ForumTopic topic, QString body, bool canDelete);
QCoro::Task<std::optional<PostEditResult>> editPost(QWidget* context, ForumPost post, bool canDelete);
// "Delete topic?": true only for "Delete".
QCoro::Task<bool> confirmDeleteTopic(QWidget* context);

// Pushes `box` as a dialog route and awaits the value its buttons pop it with.
QCoro::Task<QVariant> runForumDialog(QWidget* context, QWidget* box, const QString& name,
                                     std::function<void(std::function<void(QVariant)>)> wire);

} // namespace forumdialogs

} // namespace zyv
