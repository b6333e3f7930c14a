#pragma once

#include "features/play/models/game_metadata.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zyv {

class GameSession;
class GameStatusBar;
class ServiceContainer;

// The screen of a game whose own screen is not built: a session of the game over five mock
// prompts answered right or wrong, finished to the outro like any game. Nothing of it is saved:
// its answers measure nothing, so they must not move scores, skills or context progress.
class ScaffoldedGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPromptCount = 5;
    static inline const QString kNotSavedNote = QStringLiteral("This game is being built. Answers here are not saved.");

    ScaffoldedGamePlayScreen(ServiceContainer& services, GameMetadata metadata, QWidget* parent = nullptr);
    ~ScaffoldedGamePlayScreen() override;

    const GameMetadata& metadata() const { return m_metadata; }
    const GameSession* session() const { return m_session.get(); }
    int promptIndex() const { return m_promptIndex; }
    bool finished() const { return m_finished; }

    void answer(bool correct);
    void finish();

private:
    static QCoro::Task<> createSession(QPointer<ScaffoldedGamePlayScreen> self);
    void showBody(QWidget* body);
    QWidget* buildPrompts();
    void updatePrompts();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_body;
    std::unique_ptr<GameSession> m_session;
    int m_promptIndex = 0;
    bool m_finished = false;
    GameStatusBar* m_status = nullptr;
    QLabel* m_position = nullptr;
    QPushButton* m_correct = nullptr;
    QPushButton* m_incorrect = nullptr;
};

} // namespace zyv
