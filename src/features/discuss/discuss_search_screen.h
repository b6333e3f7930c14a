#pragma once

#include "core/forum/forum_records.h"
#include "platform/async/superseding_requests.h"

#include <QCoroTask>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class ForumRepository;
class ForumSourceMark;

// What the search page closes with: the hit's topic, and the reply to show when it was a reply.
struct DiscussSearchSelection {
    ForumTopic topic;
    QString categoryTitle;
    std::optional<QString> postId;
};

namespace routes {
inline const QString discussSearch = QStringLiteral("/forum/search");
} // namespace routes

namespace discusssearch {

// Topic hits first, then reply hits, each group in the order given.
std::vector<ForumSearchHit> orderedHits(const std::vector<ForumSearchHit>& hits);
// "Ana - 4 replies - 2 upvotes", or for a reply "Ben - 3 upvotes - its body".
QString hitSubtitle(const ForumSearchHit& hit);

} // namespace discusssearch

// "Search Discuss": a search per keystroke over topics (and replies), filtered by category; a
// picked hit closes the page with its selection.
class DiscussSearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit DiscussSearchScreen(std::shared_ptr<ForumRepository> repository, QWidget* parent = nullptr);
    ~DiscussSearchScreen() override;

    // Called with the chosen hit; by default the page pops itself with it.
    std::function<void(const DiscussSearchSelection&)> onSelect;

    QLineEdit* queryField() const { return m_query; }
    QToolButton* clearButton() const { return m_clear; }
    QAbstractButton* advancedToggle() const { return m_advancedToggle; }
    QWidget* advancedSection() const { return m_advanced; }
    QComboBox* categoryBox() const { return m_category; }
    QCheckBox* includeRepliesBox() const { return m_includeReplies; }
    // The list of the shown results, or null while none is shown.
    QListWidget* resultsList() const { return m_list; }
    const std::vector<ForumSearchHit>& shownHits() const { return m_shown; }
    // The searches sent, in order (tests read them).
    int searchesStarted() const { return m_searchesStarted; }

    QCoro::Task<> loadCategories();
    // The newest search's outcome, once it has arrived (tests await it).
    QCoro::Task<> search();
    void retrySearch();

private:
    void showResultsState(QWidget* state);
    void showHits(std::vector<ForumSearchHit> hits);
    void showSourceMark(const QString& text);
    void select(int row);

    std::shared_ptr<ForumRepository> m_repository;
    SupersedingRequests m_requests;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_filtersState = nullptr;
    QWidget* m_content = nullptr;
    QLineEdit* m_query = nullptr;
    QToolButton* m_clear = nullptr;
    QAbstractButton* m_advancedToggle = nullptr;
    QWidget* m_advanced = nullptr;
    QComboBox* m_category = nullptr;
    QCheckBox* m_includeReplies = nullptr;
    QVBoxLayout* m_markArea = nullptr;
    QPointer<ForumSourceMark> m_sourceMark;
    QVBoxLayout* m_resultsArea = nullptr;
    QWidget* m_resultsState = nullptr;
    QListWidget* m_list = nullptr;
    std::vector<ForumSearchHit> m_shown;
    std::vector<ForumCategory> m_categories;
    int m_searchesStarted = 0;
    bool m_searchRunning = false;
};

} // namespace zyv

Q_DECLARE_METATYPE(zyv::DiscussSearchSelection)
