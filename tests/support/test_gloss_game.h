/*
 * Runs one round of play as a chain of coroutines and a timer: load() fills the rounds and
 * session, showPrompt() opens a prompt, answer() starts applyAnswer(), and the feedback timer
 * calls advance(), which shows the next prompt or replaces the page with the outro. The flags
 * m_busy, m_answered and m_finished decide whether a pick is accepted. The coroutines hold the
 * widget through a QPointer and check that it is still mounted before they touch it after their
 * waits. Tests can drive it through the named buttons or by calling answer() directly.
 */
#pragma once

// A small game that keeps the game screen contract, for tests of the road around a game: it loads
// ten four-choice gloss prompts from the vocabulary pool behind the load guard, awaits each first
// answer's evidence before the session counts it, waits its feedback delay and ends on the outro.
// Header only, so that a test that includes it links the play feature. Stand it in a row of the
// dispatch table with ScopedGameScreenOverride(id, TestGlossGame::builder()).
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/zidiz/zidiz_game.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace zyv::test {

class TestGlossGame final : public QWidget {
public:
    static constexpr int kPromptCount = 10;
    static constexpr auto kFeedbackDelay = std::chrono::milliseconds(80);
    static inline const QString kTaskKind = QStringLiteral("zidiz.gloss-recognition");
    static inline const QString kSaveFailed = QStringLiteral("Progress could not be saved. Please retry your original answer.");

    // The new widget has no parent yet; it is handed to the caller as a raw pointer.
    static GameScreenBuilder builder()
    {
        return [](const GameBuildArgs& args) -> QWidget* { return new TestGlossGame(args.services, args.metadata); };
    }

    TestGlossGame(ServiceContainer& services, GameMetadata metadata, QWidget* parent = nullptr)
        : QWidget(parent), m_services(services), m_metadata(std::move(metadata))
    {
        setObjectName(QStringLiteral("testGlossGame"));
        auto* layout = new QVBoxLayout(this);
        m_status = new QLabel(QStringLiteral("Loading game..."), this);
        m_status->setObjectName(QStringLiteral("testGlossStatus"));
        layout->addWidget(m_status);
        m_prompt = new QLabel(this);
        m_prompt->setObjectName(QStringLiteral("testGlossPrompt"));
        m_prompt->setTextFormat(Qt::PlainText);
        layout->addWidget(m_prompt);
        for (int i = 0; i < 4; ++i) {
            auto* choice = new QPushButton(this);
            // Numbered from 0 so that a test can find the button matching rightChoice(), such as
            // testGlossChoice2 for index 2.
            choice->setObjectName(QStringLiteral("testGlossChoice%1").arg(i));
            choice->setEnabled(false);
            connect(choice, &QPushButton::clicked, this, [this, i] { answer(i); });
            layout->addWidget(choice);
            m_choices.push_back(choice);
        }
        // Started last, because load() ends in showPrompt() or an error text, and both write to
        // the widgets created above.
        spawn(load(this), "test gloss game load");
    }

    const GameSession* session() const { return m_session.get(); }
    const std::vector<ZidizRound>& rounds() const { return m_rounds; }
    int promptIndex() const { return m_index; }
    // False while loading and after a failed load, since load() sets the rounds and the session
    // only when it succeeds.
    bool ready() const { return m_session && !m_rounds.empty(); }
    bool finished() const { return m_finished; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    // The index of the right choice of the prompt on screen.
    int rightChoice() const
    {
        // Requires ready(): before that m_rounds is empty and this index is out of range. The
        // result is -1 if the answer is not among the choices.
        const ZidizRound& round = m_rounds[size_t(m_index)];
        return int(round.choices.indexOf(round.answer));
    }

    // The learner's pick; only the first answer to a prompt counts.
    void answer(int choice)
    {
        // m_busy covers the wait for the evidence, when the buttons are still enabled; m_answered
        // covers the feedback delay after it. Direct calls from a test pass the same checks as
        // clicks.
        if (!ready() || m_finished || m_busy || m_answered)
            return;
        const ZidizRound& round = m_rounds[size_t(m_index)];
        m_busy = true;
        // The coroutine takes the round by value, so it keeps its own copy across the wait.
        // Correctness is judged by comparing texts, not positions.
        spawn(applyAnswer(this, round, round.choices.value(choice) == round.answer), "test gloss answer");
    }

    // The factory over the application's services, as a game page builds sessions.
    static GameSessionFactory sessionFactory(ServiceContainer& services)
    {
        return gameSessionFactory(services);
    }

private:
    GameHookContext context() { return GameHookContext{m_services, this}; }

    static QCoro::Task<> load(QPointer<TestGlossGame> self)
    {
        // Kept outside the try block so that both kinds of failure reach the same mounted check
        // and error display below.
        std::optional<QString> failure;
        try {
            GameLoadGuard::Options options;
            if (self->m_services.isRegistered<ScoreSnapshotRepository>())
                options.scoreSnapshots = self->m_services.getShared<ScoreSnapshotRepository>();
            const GameLoadGuard guard(self.data(), options);
            auto* scopes = self->m_services.find<StudyScopeController>();
            StudyScopeChanges changes;
            changes.sessionGame = self->m_metadata.id;
            // Without a registered controller a default scope is used. The game id goes into a
            // copy, so the controller's own scope is unchanged.
            const StudyScope scope = (scopes ? scopes->scope() : StudyScope()).copyWith(changes);
            std::shared_ptr<StudyScopePoolBuilder> pools = self->m_services.getShared<StudyScopePoolBuilder>();
            const StudyScopePoolResult pool = co_await guard.wait(pools->vocabularyStrongPool(scope, 40, {}, true));
            // A recovery message means the pool cannot carry a game; throwing it sends it down the
            // same path as other load failures.
            if (auto tooSmall = pool.recoveryMessage())
                throw UserFacingError(*tooSmall);
            ZidizRoundSet set = ZidizRoundSet::fromPool(pool, {}, kPromptCount);
            auto session = co_await guard.wait(sessionFactory(self->m_services).create(self->m_metadata, scope));
            // Nothing suspends between these three assignments, so once ready() is true the
            // snapshot and the rounds are in place as well.
            self->m_snapshot = ScoringSelectionSnapshot::capture(scope, pool);
            self->m_rounds = std::move(set.rounds);
            self->m_session = std::move(session);
        } catch (const StaleScoreSnapshot&) {
            co_return;   // the page loads the game again
        } catch (const UserFacingError& error) {
            failure = error.message();
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        // The page may have gone during the waits, so this check precedes any write through self.
        if (!isGameWidgetMounted(self.data()))
            co_return;
        if (failure) {
            self->m_loadError = failure;
            self->m_status->setText(*failure);
            auto* error = new GameStartError(self->m_services, *failure, self);
            self->layout()->addWidget(error);
            co_return;
        }
        self->showPrompt();
    }

    void showPrompt()
    {
        const ZidizRound& round = m_rounds[size_t(m_index)];
        m_answered = false;
        m_status->setText(QStringLiteral("Prompt %1 of %2").arg(m_index + 1).arg(m_rounds.size()));
        m_prompt->setText(round.prompt);
        for (size_t i = 0; i < m_choices.size(); ++i) {
            // A button reads a single ampersand as a shortcut mark, so "salt & light" is set as
            // "salt && light" and shows as written. The replacement works on a copy, leaving the
            // round's text intact for comparison.
            m_choices[i]->setText(QString(round.choices.value(int(i))).replace(QLatin1Char('&'), QStringLiteral("&&")));
            m_choices[i]->setEnabled(true);
        }
        // Comes after the prompt is filled in and its buttons enabled; there may be no timing
        // object, hence the test for null.
        if (ScoringPromptTiming* timing = scoringPromptTiming(context(), *m_session, round.id))
            timing->ready();
    }

    static QCoro::Task<> applyAnswer(QPointer<TestGlossGame> self, ZidizRound round, bool correct)
    {
        GameSession& session = *self->m_session;
        ScoringPromptReport prompt;
        prompt.choiceCount = int(round.choices.size());
        // The gloss task's unit is its content: the pool item's key.
        prompt.contentId = round.id;
        prompt.correct = correct;
        prompt.skillId = QStringLiteral("vocabulary");
        prompt.language = round.language;
        prompt.promptText = round.prompt;
        prompt.questionKey = session.scoring().questionKey(round.id);
        // Points into the widget's own m_snapshot, which load() sets once and nothing here
        // replaces.
        prompt.selectionSnapshot = self->m_snapshot ? &*self->m_snapshot : nullptr;
        prompt.taskKind = kTaskKind;
        prompt.unitId = round.id;
        ScoringPromptOptions options;
        options.word = round.sourceWord;
        options.difficulty = session.difficulty();
        bool saved = true;
        // Any failure, whether in capturing or in awaiting the evidence, only clears the flag, so
        // the mounted check runs for both outcomes. When no evidence is returned there is nothing
        // to wait for and the answer counts as saved.
        try {
            auto evidence = captureScoringV2(self->context(), session, prompt, options);
            if (evidence)
                co_await std::move(*evidence);
        } catch (...) {
            saved = false;
        }
        if (!isGameWidgetMounted(self.data()))
            co_return;
        // Released on failure too: m_answered is still false then, so answer() accepts another
        // pick for this prompt.
        self->m_busy = false;
        if (!saved) {
            // Not applied: the learner answers the same prompt again.
            if (auto* host = SnackBarHost::of(self.data()))
                host->showMessage(kSaveFailed);
            co_return;
        }
        // Set before the feedback delay starts and cleared by showPrompt(), so a second pick in
        // between cannot be recorded.
        self->m_answered = true;
        self->m_session->recordAnswer(correct);
        for (QPushButton* choice : self->m_choices)
            choice->setEnabled(false);
        // The timer is kept in a member so that it outlives this coroutine, and the callback
        // checks the QPointer before using the widget.
        self->m_feedback = gameFeedbackTimer(self.data(), kFeedbackDelay, [self] {
            if (self)
                self->advance();
        });
    }

    void advance()
    {
        if (m_finished)
            return;
        // With ten rounds, index 8 moves on to 9, the last prompt; at 9 the sum is 10, the test
        // fails and the game ends.
        if (m_index + 1 < int(m_rounds.size())) {
            ++m_index;
            showPrompt();
            return;
        }
        // Set before the session finishes and the route is replaced, so a late answer() or
        // advance() returns at once and the session is finished once.
        m_finished = true;
        GameOutroArgs args;
        args.metadata = m_metadata;
        args.result = m_session->finish();
        replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
    }

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    QLabel* m_status = nullptr;
    QLabel* m_prompt = nullptr;
    std::vector<QPushButton*> m_choices;
    std::vector<ZidizRound> m_rounds;
    std::optional<ScoringSelectionSnapshot> m_snapshot;
    std::unique_ptr<GameSession> m_session;
    std::unique_ptr<GameFeedbackTimer> m_feedback;
    std::optional<QString> m_loadError;
    int m_index = 0;
    bool m_answered = false;
    bool m_busy = false;
    bool m_finished = false;
};

} // namespace zyv::test
