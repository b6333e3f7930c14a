/*
 * Shows the figures of a finished game and follows its save to the end. The constructor takes over
 * a save already under way or starts one, lays out the page once and calls follow(), which waits
 * for the save in a coroutine. What comes back is stored as an outcome or a failure, and
 * refreshStatus() turns that state into the status line and the retry button. A retry starts a new
 * save and goes through follow() again, with a generation number keeping the answers of different
 * saves apart.
 */
#include "features/play/game_flow/game_result_screen.h"

#include "core/progression/scoring_v2/scoring_session_buffer.h"

#include "core/links/app_link_resolver.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/game_play_screen.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/support_invitation.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

QLabel* line(const QString& value, QWidget* parent, const QString& name = {}, int pixelSize = 15)
{
    auto* label = new QLabel(value, parent);
    // Plain text, so that characters that look like markup in a title or an end reason are shown
    // as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    // A pixelSize of 0 or less leaves the label's font as it is.
    if (pixelSize > 0) {
        QFont f = label->font();
        f.setPixelSize(pixelSize);
        label->setFont(f);
    }
    return label;
}

} // namespace

QString gameProgressionLabel(const GameResult& result)
{
    const ProgressionContributionProfile profile = result.activeContributionProfile();
    // Tested before the single labels, so that a game moving both is not reported under one of
    // them.
    if (profile.affectsLanguageSkills() && profile.contextWeight > 0)
        return QStringLiteral("Language Skills and Context Progress");
    if (result.affectsLanguageSkills())
        return QStringLiteral("Language Skills");
    if (result.affectsContext())
        return QStringLiteral("Context Progress");
    return QStringLiteral("Score only");
}

QString gameApplicationLabel(const ProgressionApplicationResult& application)
{
    QStringList parts;
    if (!application.languageChanges.empty())
        parts << QStringLiteral("%1 skill updates").arg(application.languageChanges.size());
    // The presence of a context change is enough for its part, so a gain of 0 is listed as "0
    // context XP". The passage knowledge part depends on it and appears just for amounts above
    // zero.
    if (const auto& context = application.contextChange) {
        parts << QStringLiteral("%1 context XP").arg(context->xpGained);
        if (context->contextKnowledgeXp > 0)
            parts << QStringLiteral("%1 from passage knowledge").arg(context->contextKnowledgeXp);
    }
    return parts.isEmpty() ? QStringLiteral("No progression changes.") : parts.join(QStringLiteral(", "));
}

QString gameSavedStatus(const GameResult& result, const ProgressionApplicationResult& application)
{
    // Evidence counts when scoring exists and has saved at least one key. If skill updates were
    // applied too, the plain application label already says that something changed.
    const bool scoredAsEvidence = result.scoring && !result.scoring->savedKeys().isEmpty();
    if (!scoredAsEvidence || !application.languageChanges.empty())
        return QStringLiteral("Result saved. ") + gameApplicationLabel(application);
    const QString counted = QStringLiteral("Your answers count toward your field scores.");
    // Without a context change the application label would read "No progression changes.", which
    // would contradict the sentence about field scores, so it is left out. With 15 context XP the
    // line becomes "Result saved. 15 context XP. Your answers count toward your field scores."
    if (!application.contextChange)
        return QStringLiteral("Result saved. ") + counted;
    return QStringLiteral("Result saved. ") + gameApplicationLabel(application) + QStringLiteral(". ") + counted;
}

int64_t gameAccuracyPercent(int64_t correctCount, int64_t totalCount)
{
    // Also keeps the division below from dividing by zero.
    if (totalCount <= 0)
        return 0;
    // In integers, so that a half is never lost to the binary fraction.
    const int64_t doubled = 200 * correctCount;
    // The percentage is 200 * correct / (2 * total), and adding total to the numerator adds one
    // half before the division cuts off the rest. For 1 of 8, 12.5 percent, this is (200 + 8) / 16
    // = 13; for 2 of 3 it is (400 + 3) / 6 = 67. The sign is taken off first because integer
    // division cuts toward zero.
    const int64_t rounded = (std::abs(doubled) + totalCount) / (2 * totalCount);
    return doubled < 0 ? -rounded : rounded;
}

GameResultScreen::GameResultScreen(ServiceContainer& services, GameResultArgs args, QWidget* parent)
    : QWidget(parent), m_services(services), m_args(std::move(args))
{
    setObjectName(QStringLiteral("gameResult"));
    // A save handed over in the arguments is followed as it is, so the same result is not saved a
    // second time. With savesResult false none is started.
    if (!m_args.save && m_args.savesResult)
        m_args.save = startPlayResultSave(services, m_args.result);

    QVBoxLayout* layout = gameFlowPageColumn(this, QStringLiteral("Results"));
    QWidget* content = layout->parentWidget();
    layout->setSpacing(10);

    // A default result supplies the figures when none was given. It is a named local because the
    // reference below has to stay valid until the constructor ends.
    const GameResult empty;
    const GameResult& r = m_args.result ? *m_args.result : empty;
    layout->addWidget(line(m_args.metadata.title, content, QStringLiteral("resultTitle"), 24));
    if (!m_args.endReason.isEmpty())
        layout->addWidget(line(m_args.endReason, content, QStringLiteral("resultEndReason")));
    layout->addWidget(line(QStringLiteral("Score: %1").arg(r.score), content, QStringLiteral("resultScore")));
    layout->addWidget(line(QStringLiteral("Correct: %1/%2").arg(r.correctCount).arg(r.totalCount), content,
                           QStringLiteral("resultCorrect")));
    layout->addWidget(line(QStringLiteral("Accuracy: %1%").arg(gameAccuracyPercent(r.correctCount, r.totalCount)),
                           content, QStringLiteral("resultAccuracy")));
    layout->addWidget(line(QStringLiteral("Time: %1s").arg(r.elapsedSeconds), content, QStringLiteral("resultTime")));
    layout->addWidget(line(QStringLiteral("Max streak: %1").arg(r.maxStreak), content, QStringLiteral("resultStreak")));
    layout->addWidget(line(QStringLiteral("Difficulty: %1").arg(r.difficulty), content, QStringLiteral("resultDifficulty")));
    if (m_args.savesResult)
        layout->addWidget(line(QStringLiteral("Progression: %1").arg(gameProgressionLabel(r)), content,
                               QStringLiteral("resultProgression")));

    // Starts empty; refreshStatus() fills it and decides whether it shows.
    m_status = line(QString(), content, QStringLiteral("resultSaveStatus"));
    layout->addWidget(m_status);
    m_retry = new AppButton(QStringLiteral("Retry save"), QString(), AppButton::Style::text, content);
    m_retry->setObjectName(QStringLiteral("resultRetrySave"));
    connect(m_retry, &QPushButton::clicked, this, &GameResultScreen::retrySave);
    layout->addWidget(m_retry, 0, Qt::AlignLeft);

    auto* buttons = new QWidget(content);
    auto* row = new FlowLayout(buttons, 12, 12);
    row->setContentsMargins(0, 8, 0, 0);
    auto* replayButton =
        new AppButton(QStringLiteral("Replay"), QStringLiteral("replay"), AppButton::Style::filled, buttons);
    replayButton->setObjectName(QStringLiteral("resultReplay"));
    connect(replayButton, &QPushButton::clicked, this, &GameResultScreen::replay);
    row->addWidget(replayButton);
    auto* back = new AppButton(QStringLiteral("Back to Games"), QStringLiteral("sports_esports"),
                               AppButton::Style::outlined, buttons);
    back->setObjectName(QStringLiteral("resultBackToGames"));
    connect(back, &QPushButton::clicked, this, &GameResultScreen::backToGames);
    row->addWidget(back);
    layout->addWidget(buttons);
    layout->addStretch(1);

    // Comes last because it calls refreshStatus() right away, which needs both the status label
    // and the retry button.
    follow();
}

QString GameResultScreen::saveStatusText() const { return m_status->text(); }

void GameResultScreen::follow()
{
    // Both are cleared first, which puts the line back to "Saving result..." while a save is
    // running.
    m_outcome.reset();
    m_failure.reset();
    // If the first save runs as generation 1 and a retry as 2, a late answer carrying 1 no longer
    // matches and is dropped.
    const uint64_t generation = ++m_generation;
    refreshStatus();
    if (!m_args.save)
        return;
    // The lambda captures nothing and takes its values as parameters, because these are copied
    // into the coroutine's frame. Captures would live in the temporary lambda and be gone after
    // the first suspension.
    spawn([](QPointer<GameResultScreen> self, PlayResultSave save, uint64_t generation) -> QCoro::Task<> {
        std::optional<PlayResultSaveResult> outcome;
        std::optional<QString> failure;
        try {
            outcome = co_await save.get();
        } catch (const std::exception& error) {
            failure = errorText(error);
        } catch (...) {
            // Exceptions outside std::exception are recorded too, so the status does not stay at
            // "Saving result..." after them.
            failure = QStringLiteral("unknown error");
        }
        // Only the save on show changes the status; a left screen is told nothing.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_outcome = std::move(outcome);
        self->m_failure = std::move(failure);
        self->refreshStatus();
    }(this, *m_args.save, generation),
          "result status");
}

// The states are tested in a fixed order: results that are not saved, no save at all, a finished
// save, a failed one, and otherwise one still running.
void GameResultScreen::refreshStatus()
{
    // Hidden up front, so the failure branch is the one place that brings it back.
    m_retry->setVisible(false);
    if (!m_args.savesResult) {
        m_status->setVisible(true);
        m_status->setText(QStringLiteral("Answers here are not saved."));
        return;
    }
    if (!m_args.save) {
        // No result service to save through: the figures stand without a save line.
        m_status->setVisible(false);
        return;
    }
    m_status->setVisible(true);
    if (m_outcome) {
        const GameResult none;
        m_status->setText(gameSavedStatus(m_args.result ? *m_args.result : none, m_outcome->progression));
        // refreshStatus() may run more than once; the flag holds the invitation to one per screen.
        if (!m_successShown) {
            m_successShown = true;
            // The first saved result is a calm moment for an invitation, once the page is drawn.
            QPointer<GameResultScreen> self(this);
            const bool answered = m_args.result && m_args.result->totalCount > 0;
            QTimer::singleShot(0, this, [self, answered] {
                // The learner may have left between the save and this timer, so the page is
                // checked again.
                if (!self || !self->isVisible())
                    return;
                markSupportLearning(self, false);
                spawn(offerSupportInvitation(self, answered), "support invitation");
            });
        }
    } else if (m_failure) {
        m_status->setText(QStringLiteral("Result save is incomplete: ") + *m_failure);
        // Without the registered service a new save could not be started, so the button stays
        // hidden.
        m_retry->setVisible(m_services.isRegistered<PlayResultService>());
    } else {
        m_status->setText(QStringLiteral("Saving result..."));
    }
}

void GameResultScreen::retrySave()
{
    // Offered only after a failure, so two saves of one screen never overlap.
    if (!m_failure || !m_args.savesResult)
        return;
    // Replaces the failed save in the arguments. follow() then clears m_failure, so further clicks
    // do nothing until this attempt has failed as well.
    m_args.save = startPlayResultSave(m_services, m_args.result);
    follow();
}

void GameResultScreen::replay()
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->top() != navigator->routeOf(this))
        return;
    // Without a builder the replay starts in play mode, whatever mode the finished game ran in. A
    // builder may return null, and then this page stays.
    auto route = m_args.replayBuilder ? m_args.replayBuilder(m_services)
                                      : makeGamePlayRoute(m_services, m_args.metadata, GamePlayMode::play);
    if (route)
        spawn(navigator->pushReplacement(std::move(route)), "replay");
}

// Pops pages until the one named routes::play is on top, so whatever lies between it and the
// results is closed too.
void GameResultScreen::backToGames()
{
    if (auto* navigator = Navigator::of(this))
        navigator->popUntil([](const Route& route) { return route.name() == routes::play; });
}

std::unique_ptr<Route> makeGameResultRoute(ServiceContainer& services, GameResultArgs args)
{
    return std::make_unique<Route>(RouteSettings{GameResultScreen::kRouteName, {}}, RouteKind::page,
                                   new GameResultScreen(services, std::move(args)));
}

} // namespace zyv

#include "moc_game_result_screen.cpp"
