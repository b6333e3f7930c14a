#pragma once

#include "core/access/access_control_service.h"
#include "core/access/user_access_profile.h"
#include "core/forum/forum_records.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QToolButton;
class QVBoxLayout;

namespace zyv {

// What one board load yields: the three board categories and their topics, and where they came from.
struct ForumReadModel {
    std::vector<ForumCategory> categories;
    std::map<QString, std::vector<ForumTopic>> topicsByCategory;
    ForumReadSource source = ForumReadSource::remote;
    // Some list came from the built-in preview though the source is the cache (a category the
    // device has saved nothing of).
    bool previewUsed = false;
};

struct LinkedTopicPromptProps {
    QString label;
    std::function<void()> onStart;
};

// The board's actions; a missing one disables its control.
struct DiscussBoardActions {
    std::function<void(const ForumCategory&, const ForumTopic&)> onOpenTopic;
    std::function<void(const ForumCategory&)> onCreateTopic;
    std::function<void(const ForumCategory&)> onToggleCategory;
};

namespace discussboard {

// A book, a group of people, a support agent; a forum icon for any other id.
QString categoryIcon(const QString& categoryId);
// The row's icon: the pin beats unread.
QString topicIcon(const ForumTopic& topic);
// At most the first three categories that have a topic list, in model order.
std::vector<ForumCategory> stackedCategories(const ForumReadModel& model);
// 6 for the expanded list and 1 for the others; all equal with none expanded.
int stackWeight(const QString& categoryId, const std::optional<QString>& expandedCategoryId);

} // namespace discussboard

// The quiet, lasting line that says the forum shown is not the server's: the device's saved copy,
// the built-in preview, or a build without a server. Empty when what is shown is the server's.
QString forumSourceMarkText(std::optional<ForumReadSource> source, bool serverConfigured, bool previewUsed = false);

class ForumSourceMark : public QWidget {
    Q_OBJECT
public:
    explicit ForumSourceMark(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_label;
};

// "Discuss" with the tutorial button, the forum icon and the account's state under the title.
class DiscussPageHeader : public QWidget {
    Q_OBJECT
public:
    explicit DiscussPageHeader(const UserAccessProfile& profile, QWidget* parent = nullptr);
};

// A large icon, a title, a message and, with `onRetry`, "Retry".
class ForumEmptyState : public QWidget {
    Q_OBJECT
public:
    ForumEmptyState(const QString& icon, const QString& title, const QString& message,
                    std::function<void()> onRetry = {}, QWidget* parent = nullptr);
};

// One category's topics as a list of rows: the model of the item view.
class TopicSummaryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { topicIdRole = Qt::UserRole + 1, iconRole, highlightedRole };
    TopicSummaryModel(std::vector<ForumTopic> topics, std::optional<QString> highlightedTopicId, bool enabled,
                      QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const ForumTopic& topicAt(int row) const { return m_topics.at(size_t(row)); }

private:
    std::vector<ForumTopic> m_topics;   // in board order
    std::optional<QString> m_highlighted;
    bool m_enabled;
};

// A dense row: the icon and the title on one line, tinted when it is the highlighted topic.
class TopicSummaryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One category: its header bar (toggle, icon, title, new-topic button) over its topic rows.
class CategoryTopicList : public QFrame {
    Q_OBJECT
public:
    CategoryTopicList(const ForumCategory& category, const std::vector<ForumTopic>& topics,
                      const std::optional<QString>& highlightedTopicId, const DiscussBoardActions& actions,
                      bool isExpanded, QWidget* parent = nullptr);
    QListView* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QWidget* headerBar() const { return m_header; }

private:
    QListView* m_list = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_header = nullptr;
};

// The board: the linked-topic prompt, then the three category lists sharing the height by weight.
class DiscussCategoryBoard : public QWidget {
    Q_OBJECT
public:
    DiscussCategoryBoard(const ForumReadModel& model, const std::optional<QString>& highlightedTopicId,
                         std::optional<LinkedTopicPromptProps> prompt, const DiscussBoardActions& actions,
                         const std::optional<QString>& expandedCategoryId, QWidget* parent = nullptr);
    QList<CategoryTopicList*> lists() const;
};

// What a visitor sees: the board greyed and inert behind a panel over the bottom third.
class AnonymousDiscussPreview : public QWidget {
    Q_OBJECT
public:
    // `greyed`: the board reads dimmed behind the panel; without a server it is the forum's
    // preview and is shown as it is.
    AnonymousDiscussPreview(const AccessDecision& readDecision, QWidget* board, std::function<void()> onSignIn,
                            QWidget* parent = nullptr, bool greyed = true);
    QWidget* board() const { return m_board; }
    QWidget* panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_board;
    QWidget* m_wash;
    QWidget* m_panel;
};

} // namespace zyv
