#pragma once

#include "features/discuss/discuss_screen_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QToolButton;
class QVBoxLayout;

namespace zyv {

class ForumTopicDraftStore;
class ServiceContainer;

// The Discuss section: the board from the cache at once and from the server after, topics opened
// from the board, a link or a search, new topics through the composer, and the delete and report
// flows the topic page hands back.
class DiscussScreen : public QWidget {
    Q_OBJECT
public:
    DiscussScreen(ServiceContainer& services, DiscussScreenProps props, QWidget* parent = nullptr);
    ~DiscussScreen() override;

    DiscussScreenState* state() const { return m_state.get(); }
    QToolButton* searchButton() const { return m_search; }
    // What the body shows now: the loading message, the empty state, the board or the preview.
    QWidget* body() const { return m_body; }
    bool isOpeningTopic() const { return bool(m_opening); }
    void setActive(bool active);

    QCoro::Task<> showTopicDetails(ForumTopic topic, QString categoryTitle, std::optional<QString> highlightedPostId);
    QCoro::Task<> createTopic(std::optional<QString> initialAppLink, std::optional<QString> initialCategoryId);
    QCoro::Task<bool> deletePost(ForumPost post);
    QCoro::Task<> reportPost(ForumPost post);
    void showPostingLocked();
    QCoro::Task<> openSearchPage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void showSnack(const QString& text, int durationMs = 4000);
    bool serverConfigured() const;
    void setOpening(bool opening);

    ServiceContainer& m_services;
    std::unique_ptr<DiscussScreenState> m_state;
    std::shared_ptr<ForumTopicDraftStore> m_drafts;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_body = nullptr;
    // The loading line of a topic being opened; set while its replies load.
    QPointer<QWidget> m_opening;
    QToolButton* m_search = nullptr;
    QMetaObject::Connection m_profileConnection;
};

// The page the shell shows for "/discuss", from the route's argument.
DiscussScreen* discussScreenFromArgs(ServiceContainer& services, const QVariant& argument, bool isActive,
                                     std::function<void()> onUnreadChanged, QWidget* parent = nullptr);

void registerDiscussSearchRoute(class RouteTable& table);

} // namespace zyv
