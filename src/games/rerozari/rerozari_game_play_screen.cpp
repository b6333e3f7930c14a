/*
 * Runs one crossword on screen, from drawing a word pool through to the outro or, in study mode,
 * the next puzzle. A load coroutine turns the frozen scope into a pool, a puzzle and a session.
 * install() then makes them the current state and resets the counters. Taps and keys replace
 * m_puzzle with a new value, report to the session and end in refresh(), which redraws the widgets
 * from the members. The widgets must exist before install(), and code that resumes after an await
 * must check again that the screen is still there.
 */
#include "games/rerozari/rerozari_game_play_screen.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_keys.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/rerozari/rerozari_grid.h"
#include "games/rerozari/rerozari_registration.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "ui/navigator.h"
#include "core/links/app_link_resolver.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kGameId = QStringLiteral("rerozari");

// An empty result means no single language is fixed: deck scopes give it even when they carry a
// language code, and so does an absent or unknown code. load() then lets the puzzle try the
// languages found in the pool.
std::optional<BiblicalLanguage> scopeLanguage(const StudyScope& scope)
{
    if (scope.source == StudyScopeSource::deck)
        return std::nullopt;
    const QString code = scope.languageCode.value_or(QString());
    if (code == QLatin1String("H"))
        return BiblicalLanguage::hebrew;
    if (code == QLatin1String("A"))
        return BiblicalLanguage::aramaic;
    if (code == QLatin1String("G"))
        return BiblicalLanguage::greek;
    return std::nullopt;
}

// The identity a deck schedules the item by: its word's key, else its lexicon entry's, else its own.
QString playableIdentity(const StudyScopePoolItem& item)
{
    // A key of blanks only counts as missing, so the item falls through to the lexicon entry and
    // then to its own id.
    if (item.sourceWord && item.sourceWord->strongsKey && !item.sourceWord->strongsKey->trimmed().isEmpty())
        return StudyScopePoolResult::lexicalIdentity(*item.sourceWord->strongsKey);
    if (item.lexiconEntry && !item.lexiconEntry->dstr.trimmed().isEmpty())
        return StudyScopePoolResult::lexicalIdentity(item.lexiconEntry->dstr);
    return StudyScopePoolResult::lexicalIdentity(item.id);
}

} // namespace

// The load starts from a zero timer, so it runs from the event loop once the constructor has
// returned, not on a half-built screen. The timer is bound to this widget and does not fire if the
// widget is destroyed first.
RerozariGamePlayScreen::RerozariGamePlayScreen(const GameBuildArgs& args, RerozariScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options)), m_frame(this, args.metadata, args.mode)
{
    setObjectName(QStringLiteral("rerozariGame"));
    QTimer::singleShot(0, this, [this] {
        if (m_started)
            return;
        m_started = true;
        spawn(runFirstLoad(this), "rerozari load");
    });
}

RerozariGamePlayScreen::~RerozariGamePlayScreen()
{
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
}

// Null until the first install(), so callers must allow for a screen that is still loading or
// failed to load.
GameSession* RerozariGamePlayScreen::session() const
{
    return m_loaded ? m_loaded->session.get() : nullptr;
}

bool RerozariGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

GameHookContext RerozariGamePlayScreen::context()
{
    return GameHookContext{m_services, QPointer<QWidget>(this)};
}

// The fallback is the steady clock, which does not jump when the system time is changed. Its
// origin is arbitrary, so only the difference between two calls means anything.
std::chrono::milliseconds RerozariGamePlayScreen::now() const
{
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

StudyScope RerozariGamePlayScreen::freezeScope() const
{
    return frozenGameScope(m_services, m_metadata.id);
}

// The guard may be asked after the widget has gone, so its test holds a QPointer and answers false
// then, where a raw pointer would dangle.
std::shared_ptr<GameLoadGuard> RerozariGamePlayScreen::loadGuard()
{
    GameLoadGuard::Options options = gameLoadGuardOptions(m_services);
    QPointer<RerozariGamePlayScreen> self(this);
    return std::make_shared<GameLoadGuard>([self] { return self && self->mounted(); }, std::move(options));
}

QCoro::Task<StudyScopePoolResult> RerozariGamePlayScreen::drawPool(StudyScope scope)
{
    if (m_options.pool)
        return m_options.pool(std::move(scope));
    return m_services.getShared<StudyScopePoolBuilder>()->vocabularyStrongPool(std::move(scope), kPoolSize);
}

// Builds everything a puzzle needs without changing the screen, so a failed load leaves the
// current puzzle in place. It is used for the first load and for each next study puzzle. It throws
// StaleScoreSnapshot when the screen goes away between steps, which callers treat as a quiet end
// and not as an error.
QCoro::Task<std::shared_ptr<RerozariLoadResult>> RerozariGamePlayScreen::load(QPointer<RerozariGamePlayScreen> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    std::shared_ptr<GameLoadGuard> guard = self->loadGuard();
    // The scope is taken once and used for the pool, the scheduling and the session, so the three
    // agree even if the selection changes while the load waits.
    const StudyScope scope = self->freezeScope();
    const std::optional<BiblicalLanguage> language = scopeLanguage(scope);
    const StudyScopePoolResult pool = co_await guard->wait(self->drawPool(scope));
    // The widget can be deleted while the pool is drawn, so self is tested before any member is
    // touched again.
    if (!self || !self->mounted())
        throw StaleScoreSnapshot();
    // Collects the identities of items that can become a grid word. Scheduling is given this set
    // because the puzzle later requires every scheduled deck word to be on the grid.
    QSet<QString> playable;
    for (const StudyScopePoolItem& item : pool.items)
        if (RerozariPuzzle::isPlayableItem(item))
            playable.insert(playableIdentity(item));
    guard->check();
    const StudyScopePoolResult scheduled =
        scheduleBoardPool(self->context(), scope, pool, kDeckTargets, playable, kDeckMinimumTargets);
    guard->check();

    // A seed from the options makes the puzzle repeatable. Otherwise the wall clock in
    // microseconds gives each load its own.
    int64_t seed = 0;
    if (self->m_options.seed)
        seed = *self->m_options.seed;
    else
        seed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count();
    const RerozariPuzzle puzzle = language ? RerozariPuzzle::fromPool(scheduled, *language, seed)
                                           : RerozariPuzzle::fromAvailableLanguages(scheduled, seed);

    // This copy lives in the coroutine frame, so it outlasts the await below even if the widget
    // does not.
    const GameMetadata metadata = self->m_metadata;
    std::unique_ptr<GameSession> created = co_await guard->wait(gameSessionFactory(self->m_services).create(metadata, scope));
    if (!self)
        throw StaleScoreSnapshot();
    // The session is narrowed to the language the puzzle was really built in, which is known only
    // now when the scope did not fix one.
    std::shared_ptr<GameSession> session = created->copyForLanguages(std::vector<BiblicalLanguage>{puzzle.language()});
    guard->check();
    co_return std::make_shared<RerozariLoadResult>(RerozariLoadResult{std::move(session), puzzle});
}

QCoro::Task<> RerozariGamePlayScreen::runFirstLoad(QPointer<RerozariGamePlayScreen> self)
{
    GameLoadOutcome<std::shared_ptr<RerozariLoadResult>> loaded = co_await awaitGameLoad(load(self));
    // A stale load: the page is being rebuilt or left, nothing to show.
    if (loaded.stale || !self || !self->mounted())
        co_return;
    if (loaded.failure) {
        self->showStartError(*loaded.failure);
        co_return;
    }
    if (!*loaded.value)
        co_return;
    // The widgets come first because install() ends in refresh(), which returns at once while
    // m_status is still null.
    self->showGame();
    self->install(std::move(*loaded.value));
}

// Makes a loaded result current and clears what belongs to one puzzle. m_review and m_reviewOrder
// are left alone, so words from earlier study puzzles stay in the list handed to the outro.
// m_loadingNext is not reset either: runRestart() clears it before calling here.
void RerozariGamePlayScreen::install(std::shared_ptr<RerozariLoadResult> result)
{
    m_loaded = std::move(result);
    m_puzzle = m_loaded->puzzle;
    m_hintCount = 0;
    m_attempted.clear();
    m_assisted.clear();
    m_wrongCount = 0;
    m_rejected.clear();
    m_completed = false;
    m_finished = false;
    // Play time counts from the moment the puzzle is shown, so time spent loading does not reduce
    // the speed bonus.
    m_startedAt = now();
    refresh();
}

void RerozariGamePlayScreen::showStartError(const QString& message)
{
    m_loadError = message;
    m_frame.showBody(new GameStartError(m_services, message, this));
}

// Builds the body for the first puzzle. Later study puzzles reuse these widgets and only pass
// through install() and refresh(). Placing the three parts in the grid layout is left to
// relayout().
void RerozariGamePlayScreen::showGame()
{
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("rerozariBody"));
    m_bodyGrid = new QGridLayout(body);
    m_bodyGrid->setContentsMargins(12, 8, 12, 12);
    m_bodyGrid->setHorizontalSpacing(16);
    m_bodyGrid->setVerticalSpacing(10);

    m_top = new QWidget(body);
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch(1);
    GameStatusBar::Values values;
    values.compact = true;
    m_status = new GameStatusBar(values, m_top);
    m_status->setObjectName(QStringLiteral("rerozariStatus"));
    statusRow->addWidget(m_status);
    top->addLayout(statusRow);
    if (m_mode == GamePlayMode::study) {
        m_studyLabel = styledLabel(kStudyLabel, GameTextStyle::bodyMedium, m_top);
        m_studyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top->addWidget(m_studyLabel);
    }
    auto* header = styledLabel(kHeader, GameTextStyle::titleMedium, m_top);
    header->setAlignment(Qt::AlignCenter);
    top->addWidget(header);
    m_clue = styledLabel(kSelectSquare, GameTextStyle::bodyLarge, m_top);
    m_clue->setObjectName(QStringLiteral("rerozariClue"));
    m_clue->setAlignment(Qt::AlignCenter);
    m_clue->setWordWrap(true);
    top->addWidget(m_clue);
    m_lexiconChip = new AppButton(QString(), QStringLiteral("menu_book"), AppButton::Style::outlined, m_top);
    m_lexiconChip->setObjectName(QStringLiteral("rerozariLexiconChip"));
    m_lexiconChip->hide();
    top->addWidget(m_lexiconChip, 0, Qt::AlignHCenter);
    connect(m_lexiconChip, &QAbstractButton::clicked, this, &RerozariGamePlayScreen::openFocusedLexicon);

    m_grid = new RerozariGrid(body);
    connect(m_grid, &RerozariGrid::cellTapped, this, &RerozariGamePlayScreen::selectCell);

    m_bottom = new QWidget(body);
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(10);
    m_keyboard = new RerozariKeyboard(m_bottom);
    connect(m_keyboard, &RerozariKeyboard::letterPressed, this, &RerozariGamePlayScreen::placeLetter);
    bottom->addWidget(m_keyboard);
    m_reviewText = styledLabel(QString(), GameTextStyle::bodyMedium, m_bottom);
    m_reviewText->setObjectName(QStringLiteral("rerozariReview"));
    m_reviewText->setAlignment(Qt::AlignCenter);
    m_reviewText->setWordWrap(true);
    m_reviewText->hide();
    bottom->addWidget(m_reviewText);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addStretch(1);
    m_hintButton = new AppButton(QStringLiteral("Hint"), QStringLiteral("lightbulb"), AppButton::Style::outlined, m_bottom);
    m_hintButton->setObjectName(QStringLiteral("rerozariHint"));
    connect(m_hintButton, &QAbstractButton::clicked, this, &RerozariGamePlayScreen::hint);
    actions->addWidget(m_hintButton);
    m_mainButton = new AppButton(QString(), QString(), AppButton::Style::filled, m_bottom);
    m_mainButton->setObjectName(QStringLiteral("rerozariMain"));
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] {
        if (m_mode == GamePlayMode::study)
            restartStudyPuzzle();
        else
            finish();
    });
    actions->addWidget(m_mainButton);
    actions->addStretch(1);
    bottom->addLayout(actions);
    bottom->addStretch(1);

    m_frame.showBody(body);
    // The grid is not in the layout yet, so relayout() places the parts whatever this flag says.
    m_landscape = false;
    relayout();
}

void RerozariGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Chooses the arrangement from the body's shape and sizes the square board. Wide bodies put the
// board beside a fixed-width panel, others stack the three parts. It does nothing until showGame()
// has made a body, since resize events can arrive earlier.
void RerozariGamePlayScreen::relayout()
{
    if (!m_bodyGrid || !m_frame.body())
        return;
    const int w = m_frame.body()->width();
    const int h = m_frame.body()->height();
    const bool landscape = w > h;
    // Widgets are moved only when the orientation flips or on the first pass, when the board has
    // no place yet. Other resizes just change sizes.
    if (landscape != m_landscape || m_bodyGrid->indexOf(m_grid) < 0) {
        m_landscape = landscape;
        m_bodyGrid->removeWidget(m_top);
        m_bodyGrid->removeWidget(m_grid);
        m_bodyGrid->removeWidget(m_bottom);
        if (landscape) {
            m_bodyGrid->addWidget(m_grid, 0, 0, 2, 1, Qt::AlignCenter);
            m_bodyGrid->addWidget(m_top, 0, 1);
            m_bodyGrid->addWidget(m_bottom, 1, 1);
            m_bodyGrid->setRowStretch(1, 1);
        } else {
            m_bodyGrid->addWidget(m_top, 0, 0);
            m_bodyGrid->addWidget(m_grid, 1, 0, Qt::AlignHCenter);
            m_bodyGrid->addWidget(m_bottom, 2, 0);
            // Row stretch stays on the layout after its widgets are removed, so the value set for
            // landscape has to be cleared here.
            m_bodyGrid->setRowStretch(1, 0);
        }
    }
    int side = 0;
    if (landscape) {
        // The 24 is the left and right margins and the 16 the column gap. A body of 1000 by 600
        // gives a panel of int(0.34 * 976) = 331. The board could then be min(576, 629) = 576 and
        // is capped at 560.
        const int panel = std::clamp(int(0.34 * (w - 24)), 280, 380);
        side = std::clamp(std::min(h - 24, w - 24 - panel - 16), 240, 560);
        // Scaled down to fit what is there.
        side = std::min(side, std::max(100, std::min(h - 24, w - 24 - panel - 16)));
        m_top->setFixedWidth(panel);
        m_bottom->setFixedWidth(panel);
    } else {
        const int content = std::min(w - 24, 640);
        // std::clamp needs its lower bound to be no greater than its upper one. With content under
        // 220 the bounds below would cross, so that case is handled apart.
        if (content < 220)
            side = content;
        else
            side = std::clamp(std::min(content, h - (m_mode == GamePlayMode::study ? 220 : 196)), 220,
                              std::min(content, 560));
        // Landscape fixed both the minimum and the maximum width. Both are set again here, or the
        // panels would keep the landscape width after a turn.
        m_top->setMinimumWidth(0);
        m_top->setMaximumWidth(content);
        m_bottom->setMinimumWidth(0);
        m_bottom->setMaximumWidth(content);
        // Scaled down to fit a short window.
        side = std::min(side, std::max(100, h - (m_mode == GamePlayMode::study ? 220 : 196)));
    }
    m_grid->setFixedSize(side, side);
}

// Redraws the widgets from the current members and changes no game state. Callers update m_puzzle,
// the counters and the flags first, then call this. It returns early until both the widgets and a
// loaded puzzle exist.
void RerozariGamePlayScreen::refresh()
{
    if (!m_status || !m_puzzle || !m_loaded)
        return;
    const RerozariPuzzle& p = *m_puzzle;
    GameSession& s = *m_loaded->session;
    GameStatusBar::Values values;
    values.compact = true;
    values.score = s.displayScore();
    values.level = s.difficulty();
    values.progress = QStringLiteral("%1/%2").arg(p.solvedCellCount()).arg(p.openCellCount());
    // The timer slot shows counts, not a time: two hints and three misses read "H2 W3".
    values.timer = QStringLiteral("H%1 W%2").arg(m_hintCount).arg(m_wrongCount);
    m_status->setValues(values);

    const RerozariEntry* focus = p.focusEntry();
    m_clue->setText(focus ? (focus->direction == RerozariDirection::across ? QStringLiteral("Across: ")
                                                                           : QStringLiteral("Down: "))
                                + focus->clue
                          : kSelectSquare);
    const QString key = focus && focus->strongsKey ? focus->strongsKey->trimmed() : QString();
    // The key of the focused word appears only after completion, and the chip stays hidden for a
    // word without one.
    m_lexiconChip->setVisible(m_completed && !key.isEmpty());
    m_lexiconChip->setText(key);

    m_grid->setPuzzle(p);
    const bool solved = p.isSolved();
    m_keyboard->setVisible(!m_completed);
    m_keyboard->setLetters(p.keyboardLetters(), p.language());
    const bool keysOpen = !solved && !m_loadingNext && !m_finished && p.selectedIndex().has_value();
    m_keyboard->setEnabled(keysOpen);
    // Each key is set on its own because a letter already refused for this cell stays off while
    // the others are open.
    for (RerozariKey* k : m_keyboard->keys())
        k->setEnabled(keysOpen && !m_rejected.contains(k->letter()));
    m_keyboard->setRejected(m_rejected);
    m_reviewText->setVisible(m_completed);
    m_reviewText->setText(!key.isEmpty() ? QStringLiteral("Puzzle complete. Select a word to review it.")
                                         : QStringLiteral("Puzzle complete. Select words to review their clues."));

    const bool study = m_mode == GamePlayMode::study;
    m_hintButton->setVisible(!m_completed);
    m_hintButton->setEnabled(!solved);
    if (m_completed) {
        m_mainButton->setText(study ? QStringLiteral("Next Puzzle") : QStringLiteral("Done"));
        m_mainButton->setIconName(QStringLiteral("check"));
        // Stays off while the next puzzle loads and after finish(), so neither can be started
        // twice from this button.
        m_mainButton->setEnabled(!m_loadingNext && !m_finished);
    } else {
        m_mainButton->setText(study ? QStringLiteral("Restart") : QStringLiteral("Finish"));
        m_mainButton->setIconName(study ? QStringLiteral("refresh") : QStringLiteral("flag"));
        m_mainButton->setEnabled(solved);
    }
}

// Refused letters belong to the cell they were tried in. A letter wrong there may be right in the
// new cell, so the set is emptied.
void RerozariGamePlayScreen::selectCell(int index)
{
    if (!m_puzzle)
        return;
    m_puzzle = m_puzzle->selectCell(index);
    m_rejected.clear();
    refresh();
}

// Handles one key press. A right letter enters the grid and scores. A wrong one leaves the puzzle
// as it was, is blocked for this cell and costs points. Presses are ignored while loading, after
// the end, without a selected open cell, or for a letter already refused.
void RerozariGamePlayScreen::placeLetter(const QString& letter)
{
    if (!m_puzzle || !m_loaded || m_loadingNext || m_finished || m_rejected.contains(letter) || m_puzzle->isSolved())
        return;
    const std::optional<int> selected = m_puzzle->selectedIndex();
    if (!selected || m_puzzle->cells()[size_t(*selected)].isBlock())
        return;
    // This reference points into the current m_puzzle and must not be read once m_puzzle is
    // assigned below.
    const RerozariCell& cell = m_puzzle->cells()[size_t(*selected)];
    const bool right = m_puzzle->isCorrectLetter(*selected, letter);
    if (right && cell.value == cell.solution) {
        // The letter is already there: the cell scored once and moves on without scoring again.
        m_puzzle = m_puzzle->placeLetter(letter);
        m_rejected.clear();
        refresh();
        return;
    }
    GameSession& session = *m_loaded->session;
    const bool study = m_mode == GamePlayMode::study;
    if (const RerozariEntry* focus = m_puzzle->focusEntry()) {
        // Marks the word as one the player typed into. recordSolvedEntries() reports a solved task
        // just for such words, so one filled purely by its crossings is not reported. The mark has
        // to be set before that call.
        m_attempted.insert(focus->id);
        if (!right)
            recordScopedTask(context(), session, false, m_puzzle->language(), focus->id, LanguageSkill::vocabulary,
                             focus->strongsKey.value_or(QString()));
    }
    if (right) {
        m_puzzle = m_puzzle->placeLetter(letter);
        m_rejected.clear();
        // Must follow the placement, since it looks for solved words in the updated m_puzzle.
        recordSolvedEntries();
        GameSession::Answer answer;
        answer.basePoints = study ? 6 : 10;
        session.recordAnswer(true, answer);
    } else {
        m_wrongCount += 1;
        m_rejected.insert(letter);
        if (const RerozariEntry* focus = m_puzzle->focusEntry())
            recordReviewEntry(*focus, false);
        GameSession::Answer answer;
        answer.wrongPenalty = study ? 1 : 8;
        session.recordAnswer(false, answer);
    }
    if (m_puzzle->isSolved()) {
        // The bonus starts at 80, loses one per second and eight per hint, and stops at zero.
        // Thirty seconds and two hints give 80 - 30 - 16 = 34.
        const int64_t seconds = (now() - m_startedAt).count() / 1000;
        completePuzzle(study ? 25 : 90, std::max<int64_t>(0, 80 - seconds - 8 * m_hintCount));
    }
    refresh();
}

// Fills in a letter at a cost and moves the focus on. It is charged to the session as a wrong
// answer but raises m_hintCount, not m_wrongCount. A puzzle completed this way earns a lower base
// and is passed no speed bonus.
void RerozariGamePlayScreen::hint()
{
    if (!m_puzzle || !m_loaded || m_puzzle->isSolved())
        return;
    // The focused word is marked before the puzzle changes, because advanceFocus() below can move
    // the focus to another word.
    if (const RerozariEntry* focus = m_puzzle->focusEntry()) {
        m_assisted.insert(focus->id);
        recordReviewEntry(*focus, false);
    }
    m_puzzle = m_puzzle->hint().advanceFocus();
    m_rejected.clear();
    m_hintCount += 1;
    const bool study = m_mode == GamePlayMode::study;
    GameSession::Answer answer;
    answer.wrongPenalty = study ? 2 : 10;
    m_loaded->session->recordAnswer(false, answer);
    // Completion runs before refresh(), which reads m_completed to switch the buttons and the
    // review text.
    if (m_puzzle->isSolved())
        completePuzzle(study ? 20 : 75);
    refresh();
}

// Goes through the whole puzzle, not just the focused word, because one letter can finish both an
// across and a down entry. Words helped by a hint are reported with the assisted flag set.
void RerozariGamePlayScreen::recordSolvedEntries()
{
    if (!m_puzzle)
        return;
    for (const RerozariEntry& entry : m_puzzle->entries()) {
        if (!m_puzzle->isEntrySolved(entry))
            continue;
        if (m_loaded && m_attempted.contains(entry.id))
            recordScopedTask(context(), *m_loaded->session, true, m_puzzle->language(), entry.id,
                             LanguageSkill::vocabulary, entry.strongsKey.value_or(QString()),
                             m_assisted.contains(entry.id));
        recordReviewEntry(entry, true);
    }
}

// Gives the key under which a word is reviewed. A key that cannot be normalized is kept in upper
// case, and a blank or absent one gives nothing.
std::optional<QString> RerozariGamePlayScreen::lexiconKey(const RerozariEntry& entry)
{
    const QString key = entry.strongsKey.value_or(QString()).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return normalizeVocabStrongsKey(key).value_or(key.toUpper());
}

// Stricter than lexiconKey(): a key that cannot be normalized gives no candidate at all. The
// language is read from the key first, and the puzzle's language is used only when the key does
// not tell.
std::optional<VocabDeckCandidate> RerozariGamePlayScreen::vocabCandidate(const RerozariEntry& entry,
                                                                         BiblicalLanguage language)
{
    const std::optional<QString> key = normalizeVocabStrongsKey(entry.strongsKey);
    if (!key)
        return std::nullopt;
    VocabDeckCandidate candidate;
    candidate.strongsKey = *key;
    candidate.language = languageForVocabStrongsKey(key).value_or(language);
    candidate.lemma = entry.answer;
    candidate.gloss = entry.clue;
    candidate.source = VocabDeckCandidateSource::game;
    return candidate;
}

// Keeps one review record per key, so a word that returns in a later study puzzle does not get a
// second row. Words without a key are left out of the review.
void RerozariGamePlayScreen::recordReviewEntry(const RerozariEntry& entry, bool correct)
{
    const std::optional<QString> key = lexiconKey(entry);
    if (!key || !m_puzzle)
        return;
    if (const auto known = m_review.constFind(*key); known != m_review.constEnd()) {
        // A missed word stays missed.
        if (!known->correct || !correct)
            return;
    } else {
        m_reviewOrder << *key;
    }
    GameReviewEntry review;
    // The label carries the word itself and the answer carries its clue, so the field names do not
    // match those of the entry.
    review.label = entry.answer;
    review.answer = entry.clue;
    review.correct = correct;
    review.detail = entry.direction == RerozariDirection::across ? QStringLiteral("Across") : QStringLiteral("Down");
    review.lexiconKey = key;
    review.deckCandidate = vocabCandidate(entry, m_puzzle->language());
    review.language = m_puzzle->language();
    m_review.insert(*key, review);
}

// Follows m_reviewOrder, the order in which words were first recorded, because m_review is looked
// up by key and does not keep that order.
std::vector<GameReviewEntry> RerozariGamePlayScreen::reviewEntries() const
{
    std::vector<GameReviewEntry> out;
    for (const QString& key : m_reviewOrder)
        out.push_back(m_review.value(key));
    return out;
}

// Awards the completion points and closes the puzzle to play. The m_completed test lets this
// happen once per puzzle. Outside study mode the screen then waits for the Done button, while
// study mode also sets a timer for the next puzzle.
void RerozariGamePlayScreen::completePuzzle(int64_t basePoints, int64_t speedBonus)
{
    if (!m_loaded || m_completed)
        return;
    recordSolvedEntries();
    GameSession& session = *m_loaded->session;
    session.scoring().focusResponses().setCompleted(true);
    GameSession::Answer answer;
    answer.basePoints = basePoints;
    answer.speedBonus = speedBonus;
    session.recordAnswer(true, answer);
    m_completed = true;
    if (m_mode != GamePlayMode::study)
        return;
    // Study help is held only when hints were used, and only if a help controller surrounds this
    // screen.
    if (m_hintCount > 0)
        if (auto* help = StudyHelpBoundary::controllerOf(this))
            help->hold();
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    // The callback checks the widget, its mounting and m_finished again, since any of them can
    // change during the delay.
    QPointer<RerozariGamePlayScreen> self(this);
    m_feedbackTimer = gameFeedbackTimer(this, m_options.nextPuzzleDelay, [self] {
        if (self && self->mounted() && !self->m_finished)
            self->restartStudyPuzzle();
    });
}

// Reached from the main button, the feedback timer and the Retry action. m_loadingNext lets just
// one restart run at a time. Pending help is dismissed even when no restart follows.
void RerozariGamePlayScreen::restartStudyPuzzle()
{
    if (auto* help = StudyHelpBoundary::controllerOf(this))
        help->dismissPending();
    if (!m_loaded || m_loadingNext || m_finished)
        return;
    spawn(runRestart(this), "rerozari next puzzle");
}

// Closes the current study session, then loads and installs the next puzzle. QCoro tasks start
// running at the call, so self is still alive here and m_loadingNext is set before
// restartStudyPuzzle() returns.
QCoro::Task<> RerozariGamePlayScreen::runRestart(QPointer<RerozariGamePlayScreen> self)
{
    if (self->m_feedbackTimer)
        self->m_feedbackTimer->cancel();
    self->m_loadingNext = true;
    self->refresh();
    // This shared pointer keeps the old session alive across both awaits. It also serves below to
    // check that no other puzzle was installed in the meantime.
    std::shared_ptr<RerozariLoadResult> current = self->m_loaded;
    current->session->scoring().focusResponses().setCompleted(true);
    std::exception_ptr failure;
    try {
        co_await completeStudySession(self->context(), *current->session);
        if (self && self->mounted() && !self->m_finished) {
            std::shared_ptr<RerozariLoadResult> next = co_await load(self);
            if (self && self->mounted() && !self->m_finished && self->m_loaded == current) {
                // The score is carried over before install(), so the first refresh of the new
                // puzzle already reads the session with it.
                next->session->carryStudyScore(*current->session);
                // Cleared before install(), whose refresh() would otherwise draw the keyboard
                // disabled.
                self->m_loadingNext = false;
                self->install(std::move(next));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Also reached after a failure. The flag must be down before the message appears, or its Retry
    // action would be turned away by restartStudyPuzzle(). The old puzzle stays on screen with its
    // button enabled again.
    self->m_loadingNext = false;
    if (self->mounted())
        self->refresh();
    if (!failure || isStaleScoreSnapshot(failure) || !self->mounted() || self->m_finished)
        co_return;
    if (auto* host = SnackBarHost::of(self.data()))
        host->showMessage(kNextFailure + currentExceptionText(failure), std::chrono::milliseconds(SnackBarHost::kDisplayMs),
                          SnackBarAction{QStringLiteral("Retry"), [self] {
                              if (self)
                                  self->restartStudyPuzzle();
                          }});
}

// Ends the game and replaces this screen with the outro. m_finished is set before anything else
// can react, so a late timer or load does not start another puzzle and the session is finished
// once.
void RerozariGamePlayScreen::finish()
{
    if (!m_loaded || m_finished)
        return;
    recordSolvedEntries();
    m_finished = true;
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_loaded->session->finish();
    args.playEndSound = true;
    // Read after recordSolvedEntries() above, so words solved by the last letters or hints are in
    // the list.
    args.reviewEntries = reviewEntries();
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

void RerozariGamePlayScreen::openFocusedLexicon()
{
    const RerozariEntry* focus = m_puzzle ? m_puzzle->focusEntry() : nullptr;
    if (!focus || !focus->strongsKey)
        return;
    const QString trimmed = focus->strongsKey->trimmed();
    // Unlike lexiconKey(), a key that cannot be normalized is passed on as written, without
    // changing its case.
    const QString key = normalizeVocabStrongsKey(trimmed).value_or(trimmed);
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::lexicon, key), "rerozari lexicon");
}

void registerRerozariGame(GameScreens& screens)
{
    // The screen is created without a parent, so whoever calls this factory has to take it over.
    screens.add(kGameId, [](const GameBuildArgs& args) -> QWidget* { return new RerozariGamePlayScreen(args); });
}

QWidget* RerozariGamePlayScreen::probePrompt() const { return m_clue; }

// Lists the keys that can be pressed now, each with whether it is right for the selected cell. The
// list is empty when no press could count, as with no selection or a cell already solved.
std::vector<GameProbeChoice> RerozariGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    if (!m_puzzle || !m_loaded || m_loadingNext || m_finished || m_puzzle->isSolved() || !m_keyboard)
        return out;
    const std::optional<int> selected = m_puzzle->selectedIndex();
    if (!selected || m_puzzle->cells()[size_t(*selected)].isSolved())
        return out;
    for (RerozariKey* key : m_keyboard->keys())
        if (key->isVisibleTo(this) && !m_rejected.contains(key->letter()))
            out.push_back({key, key->letter(), m_puzzle->isCorrectLetter(*selected, key->letter()), {}});
    return out;
}

// Returns true only when it moved the selection. False can also mean that an unsolved cell is
// already selected and play can go on. The search needs no test for blocks, because a block counts
// as solved.
bool RerozariGamePlayScreen::probeBeginPlay()
{
    if (!m_puzzle || !m_loaded || m_loadingNext || m_finished || m_puzzle->isSolved())
        return false;
    const std::optional<int> selected = m_puzzle->selectedIndex();
    if (selected && !m_puzzle->cells()[size_t(*selected)].isSolved())
        return false;
    for (const RerozariCell& cell : m_puzzle->cells())
        if (!cell.isSolved()) {
            selectCell(cell.index);
            return true;
        }
    return false;
}

// True also when the game had already ended, since finish() then returns early with m_finished
// still set. It is false if nothing has been loaded.
bool RerozariGamePlayScreen::probeEndLeg()
{
    finish();
    return m_finished;
}

} // namespace zyv

#include "moc_rerozari_game_play_screen.cpp"
