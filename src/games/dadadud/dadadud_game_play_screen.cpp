/*
 * Runs a game from loading to the outro. The constructor starts load, which prepares a puzzle and
 * a session and then builds the view; after that the handlers change the members and call refresh,
 * which copies them into the widgets. The order being played lives in m_tiles, and the list widget
 * merely reports moves to reorder. A correct check sets m_solved, which turns the single button
 * from checking into loading another puzzle in study mode, or finishing otherwise. The coroutines
 * hold the screen through a QPointer, because it may be gone when a wait ends.
 */
#include "games/dadadud/dadadud_game_play_screen.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/dadadud/dadadud_book_list.h"
#include "games/dadadud/dadadud_registration.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kGameId = QStringLiteral("dadadud");

} // namespace

DadadudGamePlayScreen::DadadudGamePlayScreen(const GameBuildArgs& args, DadadudScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options)), m_frame(this, args.metadata, args.mode)
{
    setObjectName(QStringLiteral("dadadudGame"));
    m_startedAt = now();
    spawn(load(this), "dadadud load");
}

bool DadadudGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

StudyScope DadadudGamePlayScreen::scope() const
{
    return frozenGameScope(m_services, kGameId);
}

std::chrono::steady_clock::time_point DadadudGamePlayScreen::now() const
{
    // A monotonic clock: a change of the wall clock neither gives nor takes a bonus.
    return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
}

QCoro::Task<DadadudPuzzle> DadadudGamePlayScreen::buildPuzzle(QPointer<DadadudGamePlayScreen> self, StudyScope scope)
{
    std::vector<Book> books;
    // A book source in the options takes the place of the repository.
    if (self->m_options.books) {
        books = co_await self->m_options.books();
    } else {
        // The local shared pointer keeps the repository alive during the wait, even if the screen
        // is destroyed.
        std::shared_ptr<BibleRepository> repository =
            self->m_services.get<StudyScopePoolBuilder>().dependencies().repository;
        books = co_await repository->books();
    }
    // Works on the scope passed by value and no longer touches self after the wait. It throws when
    // fewer than three books are left in the scope.
    co_return DadadudPuzzle::fromBooks(DadadudPuzzle::booksForScope(books, scope));
}

QCoro::Task<> DadadudGamePlayScreen::prepare(QPointer<DadadudGamePlayScreen> self)
{
    const GameLoadGuard guard(self.data(), gameLoadGuardOptions(self->m_services));
    const StudyScope scope = self->scope();
    // Both results stay in locals until the last check, so a load that fails halfway leaves the
    // screen with neither puzzle nor session.
    DadadudPuzzle puzzle = co_await guard.wait(buildPuzzle(self, scope));
    std::unique_ptr<GameSession> session =
        co_await guard.wait(gameSessionFactory(self->m_services).create(self->m_metadata, scope));
    guard.check();
    self->m_puzzle = std::move(puzzle);
    self->m_session = std::move(session);
    // The time starts anew here, so that loading does not eat into the speed bonus.
    self->m_startedAt = self->now();
}

QCoro::Task<> DadadudGamePlayScreen::load(QPointer<DadadudGamePlayScreen> self)
{
    const GameLoadOutcome<void> prepared = co_await awaitGameLoad(prepare(self));
    // A stale load: the page is being rebuilt or left, nothing to show.
    if (prepared.stale || !self || !self->mounted())
        co_return;
    if (prepared.failure) {
        self->m_loadError = prepared.failure;
        self->m_frame.showBody(new GameStartError(self->m_services, *prepared.failure, self));
        co_return;
    }
    // A copy is played on; the puzzle keeps its canonical order for finding the first wrong place.
    self->m_tiles = self->m_puzzle->shuffled;
    self->m_frame.showBody(self->buildGameView());
    self->refresh();
}

QWidget* DadadudGamePlayScreen::buildGameView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("dadadudBody"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    m_header = GameStatusHeader::add(column, view, m_mode);

    auto* instruction = styledLabel(kInstruction, GameTextStyle::titleMedium, view);
    instruction->setAlignment(Qt::AlignCenter);
    column->addWidget(instruction);
    // The books' order differs between Bibles (Ruth follows Judges in most English ones): say which.
    m_orderLine = styledLabel(QString(), GameTextStyle::bodyMedium, view);
    m_orderLine->setObjectName(QStringLiteral("dadadudOrderLine"));
    m_orderLine->setAlignment(Qt::AlignCenter);
    m_orderLine->setWordWrap(true);
    column->addWidget(m_orderLine);
    m_statusLine = styledLabel(kCheckHint, GameTextStyle::bodyMedium, view);
    m_statusLine->setObjectName(QStringLiteral("dadadudStatusLine"));
    m_statusLine->setAlignment(Qt::AlignCenter);
    column->addWidget(m_statusLine);

    m_list = new DadadudBookList(view);
    connect(m_list, &DadadudBookList::moved, this, &DadadudGamePlayScreen::reorder);
    // The stretch gives the list the height left over by the other rows, which its tiles then
    // share.
    column->addWidget(m_list, 1);

    m_action = new AppButton(QStringLiteral("Check Order"), QStringLiteral("checklist"), AppButton::Style::filled, view);
    m_action->setObjectName(QStringLiteral("dadadudAction"));
    connect(m_action, &QPushButton::clicked, this, &DadadudGamePlayScreen::pressAction);
    column->addWidget(m_action, 0, Qt::AlignHCenter);
    return view;
}

void DadadudGamePlayScreen::refresh()
{
    // The other widgets are created in the same buildGameView call as the header, so this one test
    // stands for all of them.
    if (!m_session || !m_header.status)
        return;
    GameStatusBar::Values values;
    values.compact = true;
    values.score = m_session->displayScore();
    values.level = m_session->difficulty();
    values.progress = QString::number(m_checkCount) + QStringLiteral(" checks");
    m_header.status->setValues(values);
    m_header.setLoadingNext(m_loadingNext, QStringLiteral("Loading next puzzle..."));
    m_orderLine->setText(dadadudOrderText(m_tiles));
    m_statusLine->setText(m_solved ? kInOrder : m_highlight ? kHighlightHint : kCheckHint);
    // The tiles go in before the highlight, which is an index into this order.
    m_list->setTiles(m_tiles);
    m_list->setSolved(m_solved);
    m_list->setHighlight(m_highlight);
    // These are the same states in which reorder refuses a move.
    m_list->setDragEnabled(!m_solved && !m_finishing && !m_loadingNext);
    if (!m_solved) {
        m_action->setText(QStringLiteral("Check Order"));
        m_action->setIconName(QStringLiteral("checklist"));
    } else {
        m_action->setText(m_mode == GamePlayMode::study ? QStringLiteral("Next Puzzle") : QStringLiteral("Finish"));
        m_action->setIconName(QStringLiteral("check"));
    }
    m_action->setEnabled(!m_loadingNext);
}

void DadadudGamePlayScreen::reorder(int oldIndex, int newIndex)
{
    // newIndex needs no test, since dadadudMoved clamps it.
    if (m_solved || m_finishing || m_loadingNext || oldIndex < 0 || oldIndex >= int(m_tiles.size()))
        return;
    m_tiles = dadadudMoved(std::move(m_tiles), oldIndex, newIndex);
    // The marked place may hold another book after the move, so the mark goes until the next
    // check.
    m_highlight.reset();
    refresh();
}

void DadadudGamePlayScreen::checkOrder()
{
    // A solved puzzle returns here, so it cannot be scored twice.
    if (!m_puzzle || !m_session || m_solved)
        return;
    const bool right = dadadudInOrder(m_tiles);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now() - m_startedAt).count();
    // Loses two points for each full second: 12 seconds leave 60 - 24 = 36, and from 30 seconds on
    // there is no bonus. A wrong check does not restart the time.
    const int64_t bonus = std::max<int64_t>(0, 60 - 2 * int64_t(seconds));
    ++m_checkCount;
    if (right) {
        m_solved = true;
        m_highlight.reset();
        GameAnswer answer;
        answer.basePoints = m_mode == GamePlayMode::study ? 30 : 150;
        answer.speedBonus = bonus;
        m_session->recordAnswer(true, answer);
    } else {
        // If the tiles' canonical places read 0 1 3 2, the highlight is index 2, the first place
        // with the wrong book.
        m_highlight = dadadudFirstOutOfOrder(m_tiles, m_puzzle->ordered);
        GameAnswer answer;
        answer.wrongPenalty = 15;
        m_session->recordAnswer(false, answer);
    }
    refresh();
}

void DadadudGamePlayScreen::pressAction()
{
    if (!m_solved)
        checkOrder();
    else if (m_mode == GamePlayMode::study)
        spawn(nextStudyPuzzle(this), "dadadud next puzzle");
    else
        finish();
}

void DadadudGamePlayScreen::finish()
{
    // A second press finds m_finishing set, so the session is finished and the outro opened just
    // once.
    if (!m_session || m_finishing)
        return;
    // Set before refresh, which then turns dragging off.
    m_finishing = true;
    refresh();
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_session->finish();
    args.playEndSound = true;
    // Comes last, because the route being replaced is the one this screen stands in.
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

QWidget* DadadudGamePlayScreen::probePrompt() const
{
    return m_puzzle && !m_finishing ? m_list : nullptr;
}

bool DadadudGamePlayScreen::probeEndLeg()
{
    // Scores the tiles as they stand, right or wrong, and then ends the game. An already solved
    // puzzle is not scored again. The result is false while no session has been loaded.
    checkOrder();
    finish();
    return m_finishing;
}

QCoro::Task<> DadadudGamePlayScreen::nextStudyPuzzle(QPointer<DadadudGamePlayScreen> self)
{
    if (!self || !self->m_puzzle || self->m_loadingNext)
        co_return;
    // Blocks a second request during the wait; refresh also disables the button and dragging.
    self->m_loadingNext = true;
    self->refresh();
    std::optional<DadadudPuzzle> next;
    try {
        next = co_await buildPuzzle(self, self->scope());
    } catch (...) {
        // A failure is just logged here. It leaves next empty, and the message is shown below once
        // the screen is known to be still there.
        qWarning("dadadud: no next puzzle: %s", qPrintable(currentExceptionText(std::current_exception())));
    }
    if (!self || !self->mounted())
        co_return;
    // Cleared on both paths before their refresh, or the button would stay disabled.
    self->m_loadingNext = false;
    if (!next) {
        // The solved puzzle stays; the learner may try again.
        if (auto* host = SnackBarHost::of(self.data()))
            host->showMessage(kNoNextPuzzle, std::chrono::milliseconds(SnackBarHost::kDisplayMs));
        self->refresh();
        co_return;
    }
    // Everything that belongs to one puzzle is reset, including the check count and the start
    // time. The session is kept, so the score carries on from puzzle to puzzle.
    self->m_puzzle = std::move(next);
    self->m_tiles = self->m_puzzle->shuffled;
    self->m_solved = false;
    self->m_highlight.reset();
    self->m_checkCount = 0;
    self->m_startedAt = self->now();
    self->refresh();
}

void registerDadadudGame(GameScreens& screens)
{
    // No options are passed, so the screen runs with the defaults of its constructor.
    screens.add(kGameId, [](const GameBuildArgs& args) -> QWidget* { return new DadadudGamePlayScreen(args); });
}

} // namespace zyv

#include "moc_dadadud_game_play_screen.cpp"
