/*
 * Plays a fixed run of mock prompts on a real game session and hands the result to the outro. The
 * constructor shows a loading body and spawns the session load; the prompts replace that body on
 * success, a start error on failure. Both answer buttons lead to answer(), which advances the
 * prompt index together with the session, and finish() runs after the last prompt or from its own
 * button. m_session stays null until the load succeeds, so answer(), finish() and updatePrompts()
 * do nothing before that.
 */
#include "features/play/game_flow/scaffolded_game_play_screen.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_screen_column.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/loading_message.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

ScaffoldedGamePlayScreen::ScaffoldedGamePlayScreen(ServiceContainer& services, GameMetadata metadata, QWidget* parent)
    : QWidget(parent), m_services(services), m_metadata(std::move(metadata))
{
    setObjectName(QStringLiteral("scaffoldedGamePlayScreen"));
    m_column = std::make_unique<GameScreenColumn>(this, m_metadata.title);
    m_column->showBody(new LoadingMessage(QStringLiteral("Loading game..."), false, this));
    spawn(createSession(this), "scaffolded game session");
}

// Defined here because the header merely forward-declares GameSession, and the unique_ptr holding
// it needs the complete type to delete it.
ScaffoldedGamePlayScreen::~ScaffoldedGamePlayScreen() = default;

// Static with a QPointer instead of a member coroutine: the widget can be destroyed while the load
// is suspended, and the pointer then reads as null.
QCoro::Task<> ScaffoldedGamePlayScreen::createSession(QPointer<ScaffoldedGamePlayScreen> self)
{
    auto* scopes = self->m_services.find<StudyScopeController>();
    const StudyScope scope = scopes ? scopes->scope() : StudyScope();
    GameLoadOutcome<std::unique_ptr<GameSession>> created =
        co_await awaitGameLoad(gameSessionFactory(self->m_services).create(self->m_metadata, scope));
    // Must come before the first use of self after the await; touching a member of a destroyed
    // screen would be undefined behaviour.
    if (!isGameWidgetMounted(self.data()))
        co_return;
    if (created.failure) {
        self->m_column->showBody(new GameStartError(self->m_services, *created.failure, self));
        co_return;
    }
    // The session is stored before the prompts are built, since updatePrompts(), called at the end
    // of buildPrompts(), returns without filling the labels when there is none.
    self->m_session = std::move(*created.value);
    self->m_column->showBody(self->buildPrompts());
}

QWidget* ScaffoldedGamePlayScreen::buildPrompts()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scaffoldedPrompts"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent; setWidget() below passes its ownership to the scroll area.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);

    m_status = new GameStatusBar({}, content);
    column->addWidget(m_status);

    auto* note = new QLabel(kNotSavedNote, content);
    note->setObjectName(QStringLiteral("scaffoldedNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    QFont noteFont = note->font();
    noteFont.setWeight(QFont::DemiBold);
    note->setFont(noteFont);
    column->addWidget(note);

    m_position = new QLabel(content);
    m_position->setObjectName(QStringLiteral("scaffoldedPosition"));
    column->addWidget(m_position);

    auto* prompt = new QLabel(QStringLiteral("Mock ") + m_metadata.title + QStringLiteral(" prompt generated from local content."),
                              content);
    prompt->setObjectName(QStringLiteral("scaffoldedPrompt"));
    // The text contains the game's title, so plain format keeps characters that look like markup
    // literal.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    QFont promptFont = prompt->font();
    promptFont.setPixelSize(20);
    prompt->setFont(promptFont);
    column->addWidget(prompt);

    m_correct = new AppButton(QStringLiteral("Correct answer"), QString(), AppButton::Style::filled, content);
    m_correct->setObjectName(QStringLiteral("scaffoldedCorrect"));
    connect(m_correct, &QPushButton::clicked, this, [this] { answer(true); });
    column->addWidget(m_correct);
    m_incorrect = new AppButton(QStringLiteral("Incorrect answer"), QString(), AppButton::Style::outlined, content);
    m_incorrect->setObjectName(QStringLiteral("scaffoldedIncorrect"));
    connect(m_incorrect, &QPushButton::clicked, this, [this] { answer(false); });
    column->addWidget(m_incorrect);
    auto* finishNow =
        new AppButton(QStringLiteral("Finish now"), QStringLiteral("flag"), AppButton::Style::outlined, content);
    finishNow->setObjectName(QStringLiteral("scaffoldedFinish"));
    connect(finishNow, &QPushButton::clicked, this, &ScaffoldedGamePlayScreen::finish);
    column->addWidget(finishNow);
    column->addStretch(1);

    scroll->setWidget(content);
    updatePrompts();
    return scroll;
}

// Brings the status bar, position label and answer buttons in line with the session and
// m_promptIndex; runs once at build time and again after an answer.
void ScaffoldedGamePlayScreen::updatePrompts()
{
    if (!m_session || !m_status)
        return;
    m_status->setValues({m_session->displayScore(), m_session->difficulty(), std::nullopt, QStringLiteral("60"), false});
    // The index counts answered prompts, so the label adds one and caps it: index 0 reads "Prompt
    // 1 of 5", and index 5, after the last answer, still reads 5 instead of 6.
    m_position->setText(QStringLiteral("Prompt %1 of %2").arg(std::min(m_promptIndex + 1, kPromptCount)).arg(kPromptCount));
    const bool open = m_promptIndex < kPromptCount;
    m_correct->setEnabled(open);
    m_incorrect->setEnabled(open);
}

// Public, so it checks for a loaded session and an open prompt itself instead of relying on the
// disabled buttons.
void ScaffoldedGamePlayScreen::answer(bool correct)
{
    if (!m_session || m_promptIndex >= kPromptCount)
        return;
    ++m_promptIndex;
    m_session->recordAnswer(correct);
    updatePrompts();
    if (m_promptIndex >= kPromptCount)
        finish();
}

// Can be reached from the last answer and from the finish button, which stays enabled, and also
// before a prompt is answered.
void ScaffoldedGamePlayScreen::finish()
{
    if (m_finished || !m_session)
        return;
    // Set before the route is replaced, so a second call cannot finish the session twice or open
    // another outro.
    m_finished = true;
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_session->finish();
    args.playEndSound = true;
    args.savesResult = false;
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

} // namespace zyv

#include "moc_scaffolded_game_play_screen.cpp"
