#pragma once

#include "features/discuss/topic_detail_state.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

class AppNavigationBar;
class InlineReplyComposer;
class PostTile;
class RouteTable;
class ServiceContainer;
class TopicBanner;
class ForumSourceMark;

namespace routes {
// One forum topic, apart from the shell's "/discuss/..." paths; its argument the board's
// TopicDetailParams, or a topic id to load.
inline const QString discussTopic = QStringLiteral("/forum/topic");
} // namespace routes

// The routed page of one topic: its banner, the replies as tiles and the inline reply box.
class TopicDetailPage : public QWidget {
    Q_OBJECT
public:
    // With a topic id the page loads the topic and its posts itself.
    TopicDetailPage(ServiceContainer& services, const QVariant& argument, QWidget* parent = nullptr);
    ~TopicDetailPage() override;

    TopicDetailState* state() const { return m_state.get(); }
    TopicBanner* banner() const { return m_banner; }
    InlineReplyComposer* composer() const { return m_composer; }
    QScrollArea* scrollArea() const { return m_scroll; }
    PostTile* tileFor(const QString& postId) const;
    QList<PostTile*> tiles() const;
    bool composerOpen() const { return m_composerOpen; }
    // Tries of the last highlight scroll; tests read it.
    int highlightTries() const { return m_highlightTries; }
    void setClock(Clock clock);

    void openReplyComposer();
    void closeReplyComposer();
    QCoro::Task<> submitInlineReply();
    QCoro::Task<> editTopic();
    QCoro::Task<> editPost(ForumPost post);
    QCoro::Task<> toggleTopicFlag();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void adopt(TopicDetailParams params);
    QCoro::Task<> loadTopic(QString topicId);
    void rebuild();
    void scrollTo(const std::optional<QString>& postId, double fraction, int durationMs);
    void scrollToHighlight(int attemptsRemaining);
    QWidget* reactionsFor(const std::vector<ForumReactionType>& types, const ForumPost& post);
    // What a reply's reaction chip shows: the active types, its counts and the learner's own.
    QString reactionSignature(const std::vector<ForumReactionType>& types, const QString& postId) const;
    void dropTiles();
    // The width the list gives its tiles when the page is as wide as it is now.
    int expectedTileWidth() const;
    void showSnack(const QString& text);

    ServiceContainer& m_services;
    std::unique_ptr<TopicDetailState> m_state;
    Clock m_clock = systemClock();
    AppNavigationBar* m_bar = nullptr;
    QVBoxLayout* m_column = nullptr;
    TopicBanner* m_banner = nullptr;
    QPointer<ForumSourceMark> m_sourceMark;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_noReplies = nullptr;
    QFrame* m_divider = nullptr;
    InlineReplyComposer* m_composer = nullptr;
    // The tiles kept between rebuilds, by post id: a tile is made again only when its reply or
    // its highlight changed, so a poll that brings one reply builds one tile.
    struct KeptTile {
        PostTile* tile = nullptr;
        ForumPost post;
        bool highlighted = false;
        QString reactions;
    };
    std::map<QString, KeptTile> m_kept;
    // The theme the banner and the kept tiles were built in; another one (or 0) builds them again.
    QRgb m_builtInk = 0;
    bool m_composerOpen = false;
    bool m_highlightStarted = false;
    int m_highlightTries = 0;
    std::optional<QString> m_highlightedPostId;
    QMetaObject::Connection m_profileConnection;
};

void registerDiscussRoutes(RouteTable& table);

} // namespace zyv

Q_DECLARE_METATYPE(zyv::TopicDetailParams)
