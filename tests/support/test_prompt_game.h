/*
 * Building the widget shows a loading message and starts a coroutine that asks the session factory
 * for a session. When that load ends, the body becomes either a start error or a label with two
 * buttons. Clicks and direct calls from a test both go through answer(), which counts the prompt,
 * records the result and, after the fifth, swaps the route for the outro.
 */
#pragma once

// The smallest game that keeps the game screen contract, for tests of the page around a game
// (pause, rebuild keys, start errors): a session of the game over five prompts that the test
// answers right or wrong, finished to the outro. Its answers measure nothing, so it keeps nothing.
// Header only; stand it in rows of the dispatch table with TestPromptRows.
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_screen_column.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "shared/widgets/loading_message.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace zyv::test {

class TestPromptGame final : public QWidget {
public:
    static constexpr int kPromptCount = 5;

    TestPromptGame(ServiceContainer& services, GameMetadata metadata, QWidget* parent = nullptr)
        : QWidget(parent), m_services(services), m_metadata(std::move(metadata)), m_column(this, m_metadata.title)
    {
        setObjectName(QStringLiteral("testPromptGame"));
        m_column.showBody(new LoadingMessage(QStringLiteral("Loading game..."), false, this));
        spawn(createSession(this), "test prompt game session");
    }

    static GameScreenBuilder builder()
    {
        return [](const GameBuildArgs& args) -> QWidget* { return new TestPromptGame(args.services, args.metadata); };
    }

    const GameMetadata& metadata() const { return m_metadata; }
    // Null while the load runs and after a failed one. Tests wait for it before answering or
    // touching the label and buttons, which are null until then too.
    const GameSession* session() const { return m_session.get(); }
    int promptIndex() const { return m_promptIndex; }
    bool finished() const { return m_finished; }
    QLabel* position() const { return m_position; }
    QPushButton* rightButton() const { return m_right; }
    QPushButton* wrongButton() const { return m_wrong; }

    void answer(bool correct)
    {
        // Ignored until the session has arrived and once five prompts are counted. The fifth call
        // takes the index from 4 to 5 and so ends the game.
        if (!m_session || m_promptIndex >= kPromptCount)
            return;
        ++m_promptIndex;
        m_session->recordAnswer(correct);
        updatePrompts();
        if (m_promptIndex >= kPromptCount)
            finish();
    }

    void finish()
    {
        // A test may finish early, after two answers say, but only with a loaded session. The flag
        // keeps a second call from replacing the route again.
        if (m_finished || !m_session)
            return;
        m_finished = true;
        GameOutroArgs args;
        args.metadata = m_metadata;
        args.result = m_session->finish();
        args.savesResult = false;
        replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
    }

private:
    static QCoro::Task<> createSession(QPointer<TestPromptGame> self)
    {
        // Runs before the first suspension, inside the constructor's call, so self is still alive
        // here. With no scope controller, a default StudyScope is used.
        auto* scopes = self->m_services.find<StudyScopeController>();
        const StudyScope scope = scopes ? scopes->scope() : StudyScope();
        GameLoadOutcome<std::unique_ptr<GameSession>> created =
            co_await awaitGameLoad(gameSessionFactory(self->m_services).create(self->m_metadata, scope));
        // The page can be closed during the wait, and the QPointer turns null once the widget is
        // deleted, so self must not be dereferenced before this check.
        if (!isGameWidgetMounted(self.data()))
            co_return;
        if (created.failure) {
            self->m_column.showBody(new GameStartError(self->m_services, *created.failure, self));
            co_return;
        }
        self->m_session = std::move(*created.value);
        self->m_column.showBody(self->buildPrompts());
    }

    QWidget* buildPrompts()
    {
        auto* body = new QWidget(this);
        auto* column = new QVBoxLayout(body);
        m_position = new QLabel(body);
        column->addWidget(m_position);
        m_right = new QPushButton(QStringLiteral("Right answer"), body);
        connect(m_right, &QPushButton::clicked, this, [this] { answer(true); });
        column->addWidget(m_right);
        m_wrong = new QPushButton(QStringLiteral("Wrong answer"), body);
        connect(m_wrong, &QPushButton::clicked, this, [this] { answer(false); });
        column->addWidget(m_wrong);
        column->addStretch(1);
        updatePrompts();
        return body;
    }

    void updatePrompts()
    {
        // At index 2 this reads "Prompt 3 of 5". After the last answer the index is 5, and min(6,
        // 5) keeps the label at 5 while both buttons are disabled.
        m_position->setText(QStringLiteral("Prompt %1 of %2").arg(std::min(m_promptIndex + 1, kPromptCount)).arg(kPromptCount));
        const bool open = m_promptIndex < kPromptCount;
        m_right->setEnabled(open);
        m_wrong->setEnabled(open);
    }

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    // Initialised from m_metadata.title, so it must stay declared after m_metadata.
    GameScreenColumn m_column;
    std::unique_ptr<GameSession> m_session;
    int m_promptIndex = 0;
    bool m_finished = false;
    QLabel* m_position = nullptr;
    QPushButton* m_right = nullptr;
    QPushButton* m_wrong = nullptr;
};

// Stands the test prompt game in the rows of `ids` while it lives: for tests of the page around a
// game, whatever those rows hold by then.
struct TestPromptRows {
    // Held by unique_ptr, so that growth of the vector moves pointers and leaves each scoped
    // override in place.
    std::vector<std::unique_ptr<ScopedGameScreenOverride>> rows;

    explicit TestPromptRows(const QStringList& ids)
    {
        for (const QString& id : ids)
            rows.push_back(std::make_unique<ScopedGameScreenOverride>(id, TestPromptGame::builder()));
    }
};

} // namespace zyv::test
