#pragma once

#include "features/play/game_flow/game_outro_screen.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zyv {

// What the review and result screens are given by the outro, and the review hands to the result.
struct GameResultArgs {
    GameMetadata metadata;
    std::shared_ptr<const GameResult> result;
    std::optional<PlayResultSave> save;
    GameReplayBuilder replayBuilder;
    bool savesResult = true;   // false: the figures stand, nothing is saved and the page says so
    QString endReason{};       // why the game ended, when the game says
};

std::unique_ptr<Route> makeGameResultRoute(ServiceContainer& services, GameResultArgs args);

// "Language Skills and Context Progress", "Language Skills", "Context Progress" or "Score only".
QString gameProgressionLabel(const GameResult& result);
// "2 skill updates, 15 context XP, 5 from passage knowledge", or "No progression changes."
QString gameApplicationLabel(const ProgressionApplicationResult& application);
// "Result saved. " and the application label; where the game's answers were stored as scoring
// evidence, which moves the field scores rather than the skills counted here, the line says that
// they count instead of claiming that nothing changed.
QString gameSavedStatus(const GameResult& result, const ProgressionApplicationResult& application);
// Correct answers in percent, halves rounded away from zero; 0 without answers.
int64_t gameAccuracyPercent(int64_t correctCount, int64_t totalCount);

// The last screen of a game: its figures, the outcome of its save with a retry after a failure,
// "Replay" and "Back to Games".
class GameResultScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("gameResult");

    GameResultScreen(ServiceContainer& services, GameResultArgs args, QWidget* parent = nullptr);

    const std::optional<PlayResultSave>& save() const { return m_args.save; }
    QString saveStatusText() const;

    void retrySave();
    void replay();
    void backToGames();

private:
    void follow();
    void refreshStatus();

    ServiceContainer& m_services;
    GameResultArgs m_args;
    std::optional<PlayResultSaveResult> m_outcome;
    std::optional<QString> m_failure;
    QLabel* m_status = nullptr;
    QPushButton* m_retry = nullptr;
    uint64_t m_generation = 0;
    bool m_successShown = false;
};

} // namespace zyv
