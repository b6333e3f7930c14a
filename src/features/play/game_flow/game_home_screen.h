#pragma once

#include "features/play/game_flow/game_play_screen.h"
#include "features/play/models/game_metadata.h"
#include "ui/route_observer.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace zyv {

class AppButton;
class GameStatsCard;
class ServiceContainer;
class StudyScopeController;
class GameHomePanel;

// A game's front page: what it is and why it helps, the learner's figures for it, its properties,
// and the buttons that start it, explain it and open the study scope. The figures are read again
// whenever the learner comes back to the page.
class GameHomeScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    GameHomeScreen(ServiceContainer& services, GameMetadata metadata, QWidget* parent = nullptr);
    ~GameHomeScreen() override;

    const GameMetadata& metadata() const { return m_metadata; }
    // Study when the active study scope is in study mode, else play.
    GamePlayMode playMode() const;

    // What the game's own card last published (the gloss game's verse panel): with verse mode on,
    // the start button waits for a passage, and coming back from that game makes the card reload
    // its start verse.
    void setVerseSelection(bool verseMode, std::optional<ZidizVerseSelection> selection);
    int verseRevision() const { return m_verseRevision; }

    // Start, as the start button does: pushes the game's page and reloads the figures when it ends.
    void startGame();
    // Reads the figures again; `refreshVerse` also raises the verse revision.
    void reloadStats(bool refreshVerse = false);

    void didPopNext() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshStartButton();
    void reloadScores();
    void openStudyScope();
    static QCoro::Task<> reloadWhenGameEnds(QPointer<GameHomeScreen> self, QCoro::Task<QVariant> game);

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    StudyScopeController* m_scopes = nullptr;
    GameStatsCard* m_stats = nullptr;
    AppButton* m_start = nullptr;
    bool m_subscribed = false;
    bool m_verseMode = false;
    std::optional<ZidizVerseSelection> m_verseSelection;
    int m_verseRevision = 0;
    bool m_refreshVerseOnReturn = false;
    GameHomePanel* m_versePanel = nullptr;
    std::function<QStringList(ServiceContainer&)> m_statLines;

public:
    GameHomePanel* versePanel() const { return m_versePanel; }
};

} // namespace zyv
