#pragma once

#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "features/play/models/game_metadata.h"
#include "features/play/rounds/verse_passage.h"
#include "features/play/study_scope/study_scope.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace zyv {

class GameSessionFactory;
class Route;
class ServiceContainer;
class PausableGamePlayRoute;

enum class GamePlayMode { play, study };

// "play" or "study": part of the key a running game is rebuilt by.
QString gamePlayModeName(GamePlayMode mode);

// Where the gloss game's verse mode starts: a passage the learner picked on the game home
// (continuation false) or the verse cursor its own replay continues from (continuation true).
struct ZidizVerseSelection {
    PassageReference passage;
    bool continuation = false;

    bool operator==(const ZidizVerseSelection&) const = default;
};

// The routed page every game runs in: pushed by the game home's Play and Study, by Restart in the
// pause menu, by Replay on the result screen and by the gloss game's own replay.
std::unique_ptr<Route> makeGamePlayRoute(ServiceContainer& services, GameMetadata metadata, GamePlayMode mode,
                                         std::optional<ZidizVerseSelection> verseSelection = std::nullopt);

// The session factory over a game page's services (the optional ones left out when absent).
GameSessionFactory gameSessionFactory(ServiceContainer& services);
// The active study scope as the game `gameId` plays it (its session game set), frozen for one load.
StudyScope frozenGameScope(ServiceContainer& services, const QString& gameId);

// Replaces the page a game sits on with `route` (its outro), when that page is the top one.
void replaceGameRoute(const QWidget* game, std::unique_ptr<Route> route);

// The lines the pause menu shows for a game under a scope: own content, proper names of a focus
// scope, contextual forms. Empty when none applies.
QString gamePauseNotice(const GameMetadata& metadata, const StudyScope& scope);

// What a running game is tied to: a change of any part discards the game and loads it again.
struct GameSubtreeKey {
    QString scope;   // "game-scope:" id ":" mode ":" scope JSON
    std::optional<ScoreSnapshotContext> context;
    std::optional<QString> passageId;
    std::optional<bool> continuation;
    int restartCount = 0;

    bool operator==(const GameSubtreeKey&) const = default;
};

// The page of one game: waits until score storage is ready, then runs the game chosen by its id
// inside the pause route and study help, rebuilt whenever the active scope, the score context, the
// verse selection or a pool retry changes. Back and Escape pause the game instead of leaving.
class GamePlayScreen final : public QWidget, public PopGuard {
    Q_OBJECT
public:
    GamePlayScreen(ServiceContainer& services, GameMetadata metadata, GamePlayMode mode,
                   std::optional<ZidizVerseSelection> verseSelection = std::nullopt, QWidget* parent = nullptr);
    ~GamePlayScreen() override;

    QCoro::Task<bool> willPop() override;

    const GameMetadata& metadata() const { return m_metadata; }
    GamePlayMode mode() const { return m_mode; }
    int restartCount() const { return m_restartCount; }
    const QSet<QString>& deckNoticeKeys() const { return m_deckNoticeKeys; }
    const std::optional<GameSubtreeKey>& key() const { return m_key; }
    // The running game's own screen, none while storage is being prepared.
    QWidget* game() const { return m_game; }
    PausableGamePlayRoute* pauseRoute() const;
    bool helpEnabled() const;
    bool continueOffered() const;

    // Empties the deck notices and loads the game again.
    void retry();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void registerRoute();
    void showPreparing();
    GameSubtreeKey currentKey() const;
    StudyScope activeScope() const;
    void buildGameSubtree();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    std::optional<ZidizVerseSelection> m_verseSelection;
    int m_restartCount = 0;
    QSet<QString> m_deckNoticeKeys;
    std::optional<GameSubtreeKey> m_key;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_preparing;
    QPointer<PausableGamePlayRoute> m_route;
    QPointer<QWidget> m_game;
    bool m_rebuildQueued = false;
};

} // namespace zyv
