#pragma once

#include "core/forum/forum_records.h"
#include "core/forum/forum_topic_draft_store.h"
#include "platform/time/countdown.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zyv {

// What the board gives the composer.
struct TopicComposerProps {
    std::vector<ForumCategory> categories;   // not empty
    std::optional<QString> initialCategoryId;
    std::shared_ptr<ForumTopicDraftStore> draftStore;
    std::optional<ForumTopicLocalDraft> initialDraft;
    std::vector<QString> initialLinkTargets;
};

// The "New Topic" dialog: category, kind, title, post with light formatting and app links. It keeps
// what is typed as the current draft 450 ms after the last change, and returns the topic to post
// (the board sends it); it posts nothing itself.
class TopicComposerDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = 450;

    explicit TopicComposerDialog(TopicComposerProps props, std::unique_ptr<Countdown> autosave = nullptr,
                                 QWidget* parent = nullptr);
    ~TopicComposerDialog() override;

    std::function<void(std::optional<ForumTopicDraft>)> onDone;

    const QString& categoryId() const { return m_categoryId; }
    ForumTopicType topicType() const { return m_type; }
    bool hasUndo() const { return m_undoText.has_value(); }
    Countdown& autosave() { return *m_autosave; }
    // The fields as a draft: no id, the links parsed, the source link of the draft it started from.
    ForumTopicLocalDraft localDraft() const;

    QComboBox* categoryBox() const { return m_category; }
    QAbstractButton* typeButton(ForumTopicType type) const;
    QLineEdit* titleField() const { return m_title; }
    QLabel* titleCounter() const { return m_counter; }
    QPlainTextEdit* bodyField() const { return m_body; }
    QPlainTextEdit* linksField() const { return m_links; }
    QLabel* titleError() const { return m_titleError; }
    QLabel* bodyError() const { return m_bodyError; }
    QToolButton* undoButton() const { return m_undo; }
    QPushButton* postButton() const { return m_post; }

    void wrapBodySelection(const QString& prefix, const QString& suffix);
    void undoBodyEdit();
    void saveDraftFile();
    QCoro::Task<> loadDraftFile();
    void applyLocalDraft(const ForumTopicLocalDraft& draft);
    void clearDraft();
    void submit();
    void cancel();

private:
    void scheduleAutosave();
    // Writes a pending autosave now (a post that fails, or a close, keeps what was typed).
    void flushAutosave();
    void setLinksText(const std::vector<QString>& links);
    void setType(ForumTopicType type);
    void selectCategory(const QString& id);
    void refreshUndo();

    TopicComposerProps m_props;
    std::unique_ptr<Countdown> m_autosave;
    QString m_categoryId;
    ForumTopicType m_type = ForumTopicType::discussion;
    std::optional<QString> m_undoText;
    bool m_filling = false;
    bool m_done = false;
    QComboBox* m_category = nullptr;
    QButtonGroup* m_types = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_titleError = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLabel* m_bodyError = nullptr;
    QPlainTextEdit* m_links = nullptr;
    QToolButton* m_undo = nullptr;
    QPushButton* m_post = nullptr;
};

namespace forumdialogs {

// Opens the composer as a dialog route and awaits what it returns.
QCoro::Task<std::optional<ForumTopicDraft>> composeTopic(QWidget* context, TopicComposerProps props);
// "Load Draft": the saved drafts, the most recently saved first; none when dismissed.
QCoro::Task<std::optional<ForumTopicLocalDraft>> chooseSavedDraft(QWidget* context,
                                                                   std::vector<ForumTopicLocalDraft> drafts);

} // namespace forumdialogs

} // namespace zyv
