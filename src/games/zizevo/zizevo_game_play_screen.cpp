/*
 * Runs one ZIZEVO game on screen, from the puzzle and its controls to the scored result. Taps and
 * buttons go to handlers that check whether the game is still open, save an undo step where the
 * grid will change, replace the puzzle value and then call refresh(), which copies the whole state
 * into the widgets. Letters committed and hints taken are also recorded in the game session. In
 * play mode a solved grid leads to the outro; in study mode the screen stays and offers another
 * puzzle, with the same session running on.
 */
#include "games/zizevo/zizevo_game_play_screen.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/models/game_session.h"
#include "features/play/rounds/seeded_draw.h"
#include "games/zizevo/zizevo_board.h"
#include "games/zizevo/zizevo_registration.h"
#include "shared/widgets/app_button.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kGameId = QStringLiteral("zizevo");
constexpr int kAppBarHeight = 56;

// A rounded, checkable button drawn in the theme's colours: a switch half or a letter of the bar.
class ZizevoChip final : public QToolButton {
public:
    ZizevoChip(const QString& text, bool hebrew, QWidget* parent) : QToolButton(parent), m_hebrew(hebrew)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(hebrew ? QSize(30, 38) : QSize(64, 34));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = AppTheme::active().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        // Checked state picks the colours first and a disabled chip then overrides fill and ink.
        // The border below still follows the checked state, so the chosen letter can be told apart
        // while the controls are locked.
        QColor fill = isChecked() ? s.highlightContainer : s.surface;
        QColor ink = isChecked() ? s.onHighlightContainer : s.onSurface;
        if (!isEnabled()) {
            fill = s.surfaceVariant;
            ink = s.onSurfaceVariant;
            ink.setAlphaF(0.45f);
        }
        p.fillPath(path, fill);
        p.setPen(QPen(isChecked() ? s.onHighlightContainer : s.outline, isChecked() ? 2 : 1));
        p.drawPath(path);
        QFont f = font();
        if (m_hebrew) {
            f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
            f.setPixelSize(std::max(12, int(height() * 0.55)));
            f.setBold(true);
        }
        p.setFont(f);
        p.setPen(ink);
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(m_hebrew ? Qt::RightToLeft : Qt::LeftToRight);
        p.drawText(box, text(), option);
    }

private:
    bool m_hebrew;
};

// The nine letters, alef at the right: one row of equal buttons, or in the landscape panel rows of
// 52 × 38 buttons that wrap.
class ZizevoLetterBar final : public QWidget {
public:
    static constexpr int kGap = 4;
    static constexpr int kHeight = 38;
    static constexpr int kWrappedWidth = 52;

    explicit ZizevoLetterBar(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    void setWrapped(bool wrapped)
    {
        // Relayout calls this on every pass, so an unchanged value must return early instead of
        // asking for new geometry each time.
        if (wrapped == m_wrapped)
            return;
        m_wrapped = wrapped;
        updateGeometry();
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounds the division up. Wrapped at a width of 250, four buttons fit in a row, so nine
        // need (9 + 3) / 4 = 3 rows and 3 * 38 + 2 * 4 = 122 pixels.
        const int rows = (9 + perRow(width) - 1) / perRow(width);
        return rows * kHeight + (rows - 1) * kGap;
    }
    QSize sizeHint() const override { return {9 * 40, kHeight}; }
    QSize minimumSizeHint() const override { return {m_wrapped ? kWrappedWidth : 9 * 24, kHeight}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    int perRow(int width) const
    {
        // A row of n buttons has only n - 1 gaps; adding one gap to the width makes up for that.
        // At 250 this is 254 / 56 = 4.
        return m_wrapped ? std::clamp((width + kGap) / (kWrappedWidth + kGap), 1, 9) : 9;
    }
    void place()
    {
        // The keys are found as direct children in the order they were created, so build() must
        // create them in value order and put no other widget in the bar.
        const QList<QWidget*> keys = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const int n = perRow(width());
        const int w = m_wrapped ? kWrappedWidth : std::max(20, (width() - kGap * 8) / 9);
        const int rowWidth = n * w + (n - 1) * kGap;
        const int left = std::max(0, (width() - rowWidth) / 2);
        for (int k = 0; k < keys.size(); ++k) {
            const int column = k % n;
            const int row = k / n;
            // Columns count from the right. At a width of 360 unwrapped, w is 36, the row 356 and
            // the left margin 2, so alef starts at 322 and tet at 2. A short last row also begins
            // at the right.
            keys[k]->setGeometry(left + rowWidth - (column + 1) * w - column * kGap, row * (kHeight + kGap), w, kHeight);
        }
    }

    bool m_wrapped = false;
};

AppButton* actionButton(const QString& name, const QString& icon, AppButton::Style style, QWidget* parent)
{
    // The button shows only its icon, so the name has to reach the user through the tool tip and
    // the accessible name.
    auto* button = new AppButton(QString(), icon, style, parent);
    button->setToolTip(name);
    button->setAccessibleName(name);
    // Spaces are dropped from the object name: "Next puzzle" becomes zizevoNextpuzzle. Changing a
    // visible name therefore changes the object name too.
    button->setObjectName(QStringLiteral("zizevo") + QString(name).remove(QLatin1Char(' ')));
    return button;
}

} // namespace

ZizevoGamePlayScreen::ZizevoGamePlayScreen(const GameBuildArgs& args, ZizevoScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("zizevoGame"));
    m_badgeTimer = new QTimer(this);
    m_badgeTimer->setSingleShot(true);
    connect(m_badgeTimer, &QTimer::timeout, this, [this] {
        if (!mounted())
            return;
        m_badgeShown = false;
        refresh();
    });
    // These steps depend on each other: the puzzle needs the seed, the session needs the puzzle's
    // difficulty, and refresh() needs the puzzle, the session and the widgets.
    m_seed = newSeed();
    loadPuzzle();
    newSession();
    build();
    refresh();
}

ZizevoGamePlayScreen::~ZizevoGamePlayScreen()
{
    m_badgeTimer->stop();
}

int64_t ZizevoGamePlayScreen::sharedSeed()
{
    // One generator for every screen, seeded once.
    static QRandomGenerator random(QRandomGenerator::system()->generate());
    // The bound is exclusive, so seeds run from 0 to 2147483646.
    return int64_t(random.bounded(2147483647u));
}

int64_t ZizevoGamePlayScreen::newSeed()
{
    return m_options.newSeed ? m_options.newSeed() : sharedSeed();
}

std::chrono::milliseconds ZizevoGamePlayScreen::now() const
{
    if (m_options.clock)
        return m_options.clock();
    // A steady clock doesn't jump when the system time is changed, so the time since the puzzle
    // began can't become negative.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool ZizevoGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

// Starts a puzzle from m_difficulty and m_seed and resets what belongs to the previous one,
// including the undo steps and the cells already scored. The session is left alone, so a caller
// that wants the score to start over must call newSession() afterwards.
void ZizevoGamePlayScreen::loadPuzzle()
{
    m_puzzle = ZizevoPuzzle::generated(givensFor(m_difficulty), m_seed);
    m_selectedCell = 0;
    // The selection starts on the first cell that is not given. The largest givens count used here
    // is 42, so there is one.
    for (const ZizevoCell& cell : m_puzzle->cells())
        if (!cell.given) {
            m_selectedCell = cell.index;
            break;
        }
    const ZizevoCell& first = m_puzzle->cell(m_selectedCell);
    // An open cell has no value in a new puzzle, so the letter selected at the start is that
    // cell's solution.
    m_selectedLetter = first.value.value_or(first.solution);
    m_conflicts.clear();
    m_invalid.clear();
    m_badgeShown = false;
    m_badgeTimer->stop();
    m_undo.clear();
    m_scoredCells.clear();
    m_hintsUsed = 0;
    m_puzzleStart = now();
}

void ZizevoGamePlayScreen::newSession()
{
    GameSession::Options options;
    // The letters are Hebrew whatever the study scope, so the language is fixed here.
    options.activeLanguages = std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew};
    options.difficulty = m_puzzle->difficulty();
    // The owner's current score context and operation, so that the outro may save the result.
    try {
        if (auto* snapshots = m_services.find<ScoreSnapshotRepository>())
            options.scoreContext = snapshots->currentContext();
        if (auto* policy = m_services.find<ScoreConsumerPolicy>())
            options.scoreOperation = policy->captureOperation();
    } catch (const StaleScoreSnapshot&) {
        // No current owner: the game plays and its result is refused when saved.
    }
    m_session = std::make_shared<GameSession>(m_metadata, PracticeOrigin::ownContentOrigin(), std::move(options));
}

// Pencil marks alone are enough to erase; a given never qualifies.
bool ZizevoGamePlayScreen::canEraseSelectedCell() const
{
    const ZizevoCell& cell = m_puzzle->cell(m_selectedCell);
    return !m_puzzle->isComplete() && !cell.given && (cell.value || cell.candidateBits);
}

void ZizevoGamePlayScreen::pushMove()
{
    // Must run before any member changes, as it stores the state to return to. The puzzle is
    // copied whole. The selected letter, the session, the scored cells and the hint count aren't
    // part of a step.
    m_undo.push_back(ZizevoMove{*m_puzzle, m_selectedCell, m_conflicts, m_invalid});
}

void ZizevoGamePlayScreen::hideBadge()
{
    m_badgeShown = false;
    m_badgeTimer->stop();
}

// In letters mode the letter is chosen first and a tap writes it, while a tap on a given picks up
// that letter. In squares mode a tap only moves the selection, and the letter bar does the
// writing.
void ZizevoGamePlayScreen::tapCell(int index)
{
    if (m_finished || m_puzzle->isComplete() || index < 0 || index >= ZizevoPuzzle::kCells)
        return;
    const ZizevoCell& cell = m_puzzle->cell(index);
    if (m_inputMode == ZizevoInputMode::letters) {
        if (cell.given) {
            m_selectedCell = index;
            m_selectedLetter = *cell.value;
            m_conflicts.clear();
        } else {
            // This may replace the puzzle, after which the reference above is no longer valid;
            // don't read it past this call.
            applyValueToCell(index, m_selectedLetter);
        }
    } else {
        m_selectedCell = index;
        if (cell.value)
            m_selectedLetter = *cell.value;
    }
    refresh();
}

// The counterpart of tapCell(): in letters mode it only chooses the letter for later taps, in
// squares mode it also writes it, or its pencil mark, to the selected cell.
void ZizevoGamePlayScreen::tapLetter(int value)
{
    if (m_finished || m_puzzle->isComplete() || value < 1 || value > 9)
        return;
    m_selectedLetter = value;
    if (m_inputMode == ZizevoInputMode::squares) {
        if (m_notes)
            toggleCandidateAt(m_selectedCell, value);
        else
            applyValueToCell(m_selectedCell, value);
    }
    refresh();
}

// Commits a letter, or toggles a pencil mark when notes are on, and scores the commit. Writing the
// letter that is already there does nothing, so a second tap neither costs points nor adds an undo
// step. Callers refresh the widgets.
void ZizevoGamePlayScreen::applyValueToCell(int index, int value)
{
    const ZizevoCell& cell = m_puzzle->cell(index);
    if (cell.given || cell.value == value || m_puzzle->isComplete())
        return;
    if (m_notes) {
        toggleCandidateAt(index, value);
        return;
    }
    const QSet<int> conflicts = m_puzzle->conflictIndexesFor(index, value);
    const int64_t minutes = (now() - m_puzzleStart).count() / 60000;
    // Counts down by whole minutes since the puzzle began: after 3 minutes 20 seconds the bonus is
    // 10 - 3 = 7, and from ten minutes on it stays 0.
    const int64_t speedBonus = std::max<int64_t>(0, 10 - minutes);
    pushMove();
    m_selectedCell = index;
    m_selectedLetter = value;
    // The old puzzle is replaced here, so the reference taken at the top is dead from now on; the
    // solution below is read through m_puzzle again.
    m_puzzle = m_puzzle->place(index, value);
    m_conflicts = conflicts;
    // The conflict set names the peers only. The cell just written joins them so that both sides
    // of a clash are highlighted; with no clash the set stays empty and the message hidden.
    if (!conflicts.isEmpty())
        m_conflicts.insert(index);
    // Only this cell's validation mark is out of date; the other cells keep theirs until the next
    // check.
    m_invalid.remove(index);
    hideBadge();
    // A letter must equal the solution and also clash with nothing. A right letter that meets a
    // wrong one in its row, column or box is therefore recorded as wrong.
    const bool correct = value == m_puzzle->cell(index).solution && conflicts.isEmpty();
    const bool study = m_mode == GamePlayMode::study;
    // A cell earns its right letter once per puzzle: putting it back after an undo or a hint
    // records nothing, while a wrong letter always costs.
    if (!(correct && m_scoredCells.contains(index))) {
        GameSession::Answer answer;
        answer.basePoints = study ? 6 : 12;
        answer.speedBonus = correct ? speedBonus : 0;
        answer.wrongPenalty = 4;
        m_session->recordAnswer(correct, answer);
        if (correct)
            m_scoredCells.insert(index);
    }
    finishIfComplete();
}

// Pencil marks make undo steps but record nothing in the session. They can't complete the grid
// either, so finishIfComplete() isn't needed here.
void ZizevoGamePlayScreen::toggleCandidateAt(int index, int value)
{
    const ZizevoCell& cell = m_puzzle->cell(index);
    if (cell.given || cell.value || m_puzzle->isComplete())
        return;
    pushMove();
    m_selectedCell = index;
    m_selectedLetter = value;
    m_puzzle = m_puzzle->toggleCandidate(index, value);
    m_conflicts.clear();
    m_invalid.remove(index);
    hideBadge();
}

void ZizevoGamePlayScreen::eraseSelectedCell()
{
    if (m_finished || !canEraseSelectedCell())
        return;
    pushMove();
    // Placing no value clears the letter and the pencil marks together. Marks that the letter had
    // removed from its peers stay gone, unless the player undoes instead.
    m_puzzle = m_puzzle->place(m_selectedCell, std::nullopt);
    m_conflicts.clear();
    m_invalid.remove(m_selectedCell);
    hideBadge();
    refresh();
}

// Restores the grid, the selection and both highlight sets, but not the score: answers already
// recorded stand, and the scored cells stay scored, so undoing and repeating a right letter gains
// nothing.
void ZizevoGamePlayScreen::undo()
{
    if (m_finished || m_undo.empty() || m_puzzle->isComplete())
        return;
    // The step is moved out before pop_back() destroys the stored one.
    ZizevoMove move = std::move(m_undo.back());
    m_undo.pop_back();
    m_puzzle = std::move(move.puzzle);
    m_selectedCell = move.selectedIndex;
    m_conflicts = std::move(move.conflictIndexes);
    m_invalid = std::move(move.invalidIndexes);
    hideBadge();
    refresh();
}

void ZizevoGamePlayScreen::hint()
{
    if (m_finished || m_puzzle->isComplete())
        return;
    pushMove();
    const ZizevoPuzzle before = *m_puzzle;
    // Adding the hint count gives each hint on a puzzle its own draw, repeatable from the puzzle's
    // seed. Undo doesn't lower the count, so a hint taken after an undo draws afresh and may
    // choose another cell.
    SeededDraw draw(uint64_t(m_seed + m_hintsUsed));
    // There is a cell to fill here: if every value matched its solution, the grid would be
    // complete and the check above would have returned.
    m_puzzle = m_puzzle->hint(draw);
    for (const ZizevoCell& cell : m_puzzle->cells())
        if (!(cell == before.cell(cell.index)))
            m_scoredCells.insert(cell.index);
    m_hintsUsed += 1;
    // The hint may have replaced one of the letters these sets refer to, so both are dropped.
    m_conflicts.clear();
    m_invalid.clear();
    hideBadge();
    // A hint goes into the session as a wrong answer with no base points and a penalty of 1 in
    // study mode or 3 in play mode.
    GameSession::Answer answer;
    answer.basePoints = 0;
    answer.wrongPenalty = m_mode == GamePlayMode::study ? 1 : 3;
    m_session->recordAnswer(false, answer);
    finishIfComplete();
    refresh();
}

// Compares each entered letter with the solution, so it also marks letters that clash with nothing
// yet. Empty cells are ignored, which means the badge can appear on an unfinished grid. No undo
// step is saved and nothing is scored.
void ZizevoGamePlayScreen::validate()
{
    if (m_finished || m_puzzle->isComplete())
        return;
    m_invalid.clear();
    for (const ZizevoCell& cell : m_puzzle->cells())
        if (!cell.given && cell.value && *cell.value != cell.solution)
            m_invalid.insert(cell.index);
    // Stopping the timer first gives a repeated check the full display time, and keeps an earlier
    // timeout from acting on the new result.
    m_badgeTimer->stop();
    m_badgeShown = m_invalid.isEmpty();
    if (m_badgeShown)
        m_badgeTimer->start(int(m_options.badgeTime.count()));
    refresh();
}

// Called after each change that can fill the last cell. Study mode is left out because its next
// puzzle waits for the button.
void ZizevoGamePlayScreen::finishIfComplete()
{
    if (!m_puzzle->isComplete() || m_mode != GamePlayMode::play || m_finishQueued)
        return;
    m_finishQueued = true;
    QPointer<ZizevoGamePlayScreen> self(this);
    // Finishing waits for the next turn of the event loop, so the handler that placed the last
    // letter can still refresh the screen before the route is replaced. The screen may be gone or
    // unmounted by then, hence both checks.
    QTimer::singleShot(0, this, [self] {
        if (self && self->mounted())
            self->finish();
    });
}

// Reached from the queued call and from the Finish button, which works on an unsolved grid too.
// The flag is set first, so whichever comes second does nothing and the session is finished once.
void ZizevoGamePlayScreen::finish()
{
    if (m_finished || m_mode != GamePlayMode::play)
        return;
    m_finished = true;
    m_badgeTimer->stop();
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_session->finish();
    args.playEndSound = true;
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

// Needs a solved grid in study mode. The session is kept, so the score carries over from puzzle to
// puzzle.
void ZizevoGamePlayScreen::nextStudyPuzzle()
{
    if (m_mode != GamePlayMode::study || !m_puzzle->isComplete())
        return;
    m_seed = newSeed();
    loadPuzzle();
    refresh();
}

void ZizevoGamePlayScreen::setDifficulty(ZizevoDifficulty difficulty)
{
    if (difficulty == m_difficulty || m_finished || m_puzzle->isComplete())
        return;
    m_difficulty = difficulty;
    m_seed = newSeed();
    // The puzzle comes before the session, which copies its difficulty. A new session also starts
    // the score over, unlike the next study puzzle.
    loadPuzzle();
    newSession();
    refresh();
}

void ZizevoGamePlayScreen::setInputMode(ZizevoInputMode mode)
{
    if (m_puzzle->isComplete())
        return;
    m_inputMode = mode;
    // Refreshes even when the mode is unchanged: a click on a checked chip unchecks it in Qt, and
    // refresh() sets it back from m_inputMode.
    refresh();
}

void ZizevoGamePlayScreen::setNotesMode(bool notes)
{
    if (m_puzzle->isComplete())
        return;
    m_notes = notes;
    // As with the input mode, the refresh also restores a chip that was clicked while already
    // checked.
    refresh();
}

// Creates the widgets once and connects them; their state comes from refresh(). The left and right
// halves are put in the grid only by relayout(), which runs last because it needs the board, the
// letter bar and, in study mode, the study label.
void ZizevoGamePlayScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString title = gameScreenTitle(m_metadata.title, m_mode);
    m_appBar = new GameAppBar(title, GameAppBar::Options{}, this);
    column->addWidget(m_appBar);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("zizevoBody"));
    m_grid = new QGridLayout(body);
    m_grid->setContentsMargins(12, 8, 12, 12);
    m_grid->setSpacing(8);
    column->addWidget(body, 1);

    // The left column in landscape: the title, its line and the board.
    m_left = new QWidget(body);
    auto* left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(4);
    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch(1);
    GameStatusBar::Values values;
    values.compact = true;
    m_status = new GameStatusBar(values, m_left);
    m_status->setObjectName(QStringLiteral("zizevoStatus"));
    statusRow->addWidget(m_status);
    left->addLayout(statusRow);
    if (m_mode == GamePlayMode::study) {
        m_studyLabel = styledLabel(kStudyLabel, GameTextStyle::bodyMedium, m_left);
        m_studyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        left->addWidget(m_studyLabel);
    }
    auto* heading = styledLabel(kTitle, GameTextStyle::titleMedium, m_left);
    heading->setAlignment(Qt::AlignCenter);
    left->addWidget(heading);
    auto* line = styledLabel(kLine, GameTextStyle::bodyMedium, m_left);
    line->setAlignment(Qt::AlignCenter);
    left->addWidget(line);
    m_board = new ZizevoBoard(m_left);
    connect(m_board, &ZizevoBoard::cellTapped, this, &ZizevoGamePlayScreen::tapCell);
    // The board gets a fixed square size from relayout(), so here it only has to be centred.
    left->addWidget(m_board, 0, Qt::AlignHCenter);
    left->addStretch(1);

    m_right = new QWidget(body);
    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(8);
    // Makes two chips side by side and hands them back through the references. They aren't an
    // exclusive button group; refresh() keeps exactly one of each pair checked.
    const auto switchRow = [&](const QString& a, const QString& b, QAbstractButton*& first, QAbstractButton*& second) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        first = new ZizevoChip(a, false, m_right);
        second = new ZizevoChip(b, false, m_right);
        first->setObjectName(QStringLiteral("zizevo") + a);
        second->setObjectName(QStringLiteral("zizevo") + b);
        row->addWidget(first);
        row->addWidget(second);
        return row;
    };
    auto* switches = new QHBoxLayout;
    switches->setSpacing(16);
    switches->addLayout(switchRow(QStringLiteral("Letters"), QStringLiteral("Squares"), m_lettersMode, m_squaresMode));
    switches->addLayout(switchRow(QStringLiteral("Commit"), QStringLiteral("Notes"), m_commitMode, m_notesMode));
    right->addLayout(switches);
    connect(m_lettersMode, &QAbstractButton::clicked, this, [this] { setInputMode(ZizevoInputMode::letters); });
    connect(m_squaresMode, &QAbstractButton::clicked, this, [this] { setInputMode(ZizevoInputMode::squares); });
    connect(m_commitMode, &QAbstractButton::clicked, this, [this] { setNotesMode(false); });
    connect(m_notesMode, &QAbstractButton::clicked, this, [this] { setNotesMode(true); });

    m_letterBar = new ZizevoLetterBar(m_right);
    for (int v = 1; v <= 9; ++v) {
        auto* key = new ZizevoChip(zizevoLetter(v), true, m_letterBar);
        key->setObjectName(QStringLiteral("zizevo-letter-%1").arg(v));
        // Captures v by value, as each key needs its own letter after the loop has ended.
        connect(key, &QAbstractButton::clicked, this, [this, v] { tapLetter(v); });
        m_letters.push_back(key);
    }
    right->addWidget(m_letterBar);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_undoButton = actionButton(QStringLiteral("Undo"), QStringLiteral("undo"), AppButton::Style::outlined, m_right);
    m_eraseButton = actionButton(QStringLiteral("Erase"), QStringLiteral("backspace"), AppButton::Style::outlined, m_right);
    m_hintButton = actionButton(QStringLiteral("Hint"), QStringLiteral("lightbulb"), AppButton::Style::outlined, m_right);
    m_validateButton = actionButton(QStringLiteral("Validate"), QStringLiteral("rule"), AppButton::Style::outlined, m_right);
    const bool study = m_mode == GamePlayMode::study;
    m_mainButton = actionButton(study ? QStringLiteral("Next puzzle") : QStringLiteral("Finish"),
                                study ? QStringLiteral("arrow_forward") : QStringLiteral("flag"),
                                AppButton::Style::filled, m_right);
    for (AppButton* b : {m_undoButton, m_eraseButton, m_hintButton, m_validateButton, m_mainButton})
        actions->addWidget(b);
    actions->addStretch(1);
    right->addLayout(actions);
    connect(m_undoButton, &QAbstractButton::clicked, this, &ZizevoGamePlayScreen::undo);
    connect(m_eraseButton, &QAbstractButton::clicked, this, &ZizevoGamePlayScreen::eraseSelectedCell);
    connect(m_hintButton, &QAbstractButton::clicked, this, &ZizevoGamePlayScreen::hint);
    connect(m_validateButton, &QAbstractButton::clicked, this, &ZizevoGamePlayScreen::validate);
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] {
        if (m_mode == GamePlayMode::study)
            nextStudyPuzzle();
        else
            finish();
    });

    m_badge = styledLabel(kBadge, GameTextStyle::labelLarge, m_right);
    m_badge->setObjectName(QStringLiteral("zizevoBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    right->addWidget(m_badge);

    auto* difficultyRow = new QHBoxLayout;
    difficultyRow->addStretch(1);
    difficultyRow->addWidget(styledLabel(QStringLiteral("Difficulty"), GameTextStyle::bodyMedium, m_right));
    m_difficultyChoice = new QComboBox(m_right);
    m_difficultyChoice->setObjectName(QStringLiteral("zizevoDifficulty"));
    for (const ZizevoDifficulty d :
         {ZizevoDifficulty::easy, ZizevoDifficulty::medium, ZizevoDifficulty::hard, ZizevoDifficulty::expert})
        m_difficultyChoice->addItem(label(d), int(d));
    m_difficultyChoice->setCurrentIndex(int(m_difficulty));
    // activated is sent only for a choice by the user, so setting the index in refresh() doesn't
    // start a new puzzle.
    connect(m_difficultyChoice, &QComboBox::activated, this,
            [this](int index) { setDifficulty(ZizevoDifficulty(m_difficultyChoice->itemData(index).toInt())); });
    difficultyRow->addWidget(m_difficultyChoice);
    difficultyRow->addStretch(1);
    right->addLayout(difficultyRow);

    m_conflictMessage = styledLabel(kConflict, GameTextStyle::bodyMedium, m_right);
    m_conflictMessage->setObjectName(QStringLiteral("zizevoConflict"));
    m_conflictMessage->setAlignment(Qt::AlignCenter);
    m_conflictMessage->setWordWrap(true);
    right->addWidget(m_conflictMessage);
    right->addStretch(1);
    relayout();
}

void ZizevoGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ZizevoGamePlayScreen::changeEvent(QEvent* event)
{
    // The refresh that follows changes only the label's palette, and a child's palette change
    // isn't sent to its parent, so this doesn't call itself.
    QWidget::changeEvent(event);
    // The conflict line keeps the error colour of the theme in use.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// Puts the two halves side by side when the window is wider than high, otherwise one above the
// other, and then sizes the board. It runs on each resize and at the end of each refresh, so the
// grid is touched only when the orientation changes.
void ZizevoGamePlayScreen::relayout()
{
    // Before build() there is no grid to arrange.
    if (!m_grid)
        return;
    const int w = width();
    const int h = height();
    const bool landscape = w > h;
    // m_placed forces the first placement, when the orientation may equal the initial value of
    // m_landscape and would look unchanged.
    if (landscape != m_landscape || !m_placed) {
        m_placed = true;
        m_landscape = landscape;
        // Both halves leave their old cells before they are added again, so that neither stays
        // listed in two places.
        m_grid->removeWidget(m_left);
        m_grid->removeWidget(m_right);
        if (landscape) {
            m_grid->addWidget(m_left, 0, 0, Qt::AlignTop);
            m_grid->addWidget(m_right, 0, 1, Qt::AlignTop);
        } else {
            m_grid->addWidget(m_left, 0, 0);
            m_grid->addWidget(m_right, 1, 0);
        }
    }
    int side = 0;
    if (landscape) {
        const int available = h - kAppBarHeight;
        // The lower limit is itself capped by the available height and the upper one is at least
        // 1, which keeps the limits in order for std::clamp even in a very low window. At 1000 by
        // 600, 544 is available and the column is min(504, 580) = 504.
        const int column = std::clamp(std::min(available - 40, int(0.58 * w)), std::min(260, available), std::max(available, 1));
        // Takes the text lines above the board off the column, with 20 more for the study label. A
        // column of 504 leaves 426 in play mode and 406 in study mode.
        side = std::max(120, column - 58 - (m_studyLabel ? 40 : 20));
        m_left->setFixedWidth(column);
        const int panel = std::max(250, w - column - 40);
        m_right->setMaximumWidth(panel);
        static_cast<ZizevoLetterBar*>(m_letterBar)->setWrapped(true);
    } else {
        // The study label, the conflict line and the badge need extra height, so the board gives
        // up 24 pixels for them. At 400 by 600 it has 342 without them and 318 with them.
        const bool tall = m_mode == GamePlayMode::study || !m_conflicts.isEmpty() || m_badgeShown;
        side = std::clamp(std::min(w - 32, h - kAppBarHeight - (tall ? 226 : 202)), 180, 448);
        static_cast<ZizevoLetterBar*>(m_letterBar)->setWrapped(false);
        // Undoes the fixed width that the landscape branch set; without this the left half would
        // keep that width after the window is turned.
        m_left->setMinimumWidth(0);
        m_left->setMaximumWidth(QWIDGETSIZE_MAX);
        m_right->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_board->setFixedSize(side, side);
}

// The one place where state reaches the widgets. Every handler that changes a member shown on
// screen has to end up here, and calling it again without a change is harmless because it reads
// state and writes only to widgets.
void ZizevoGamePlayScreen::refresh()
{
    if (!m_status)
        return;
    const bool complete = m_puzzle->isComplete();
    GameStatusBar::Values values;
    values.compact = true;
    values.score = m_session->displayScore();
    values.level = m_puzzle->difficulty();
    values.progress = complete ? QStringLiteral("Solved") : QStringLiteral("Puzzle");
    m_status->setValues(values);

    ZizevoBoard::State state;
    state.selectedIndex = m_selectedCell;
    state.selectedLetter = m_selectedLetter;
    state.conflicts = m_conflicts;
    state.invalid = m_invalid;
    // The board keeps its own copies, so later changes show only after another call.
    m_board->setPuzzle(*m_puzzle, state);
    m_board->setEnabled(!complete && !m_finished);

    const bool open = !complete && !m_finished;
    m_lettersMode->setChecked(m_inputMode == ZizevoInputMode::letters);
    m_squaresMode->setChecked(m_inputMode == ZizevoInputMode::squares);
    m_commitMode->setChecked(!m_notes);
    m_notesMode->setChecked(m_notes);
    for (QAbstractButton* b : {m_lettersMode, m_squaresMode, m_commitMode, m_notesMode})
        b->setEnabled(open);
    for (int v = 1; v <= 9; ++v) {
        QToolButton* key = m_letters[size_t(v - 1)];
        // A click toggles a key by itself; this makes the check mark follow the selected letter
        // again.
        key->setChecked(v == m_selectedLetter);
        // A letter with nine right placements can't be committed any more, but in notes mode its
        // key stays usable. A letter placed wrongly doesn't count towards the nine.
        key->setEnabled(open && (m_notes || !m_puzzle->isCandidateComplete(v)));
    }
    m_undoButton->setEnabled(open && !m_undo.empty());
    m_eraseButton->setEnabled(open && canEraseSelectedCell());
    m_hintButton->setEnabled(open);
    m_validateButton->setEnabled(open);
    // In study mode the button leads on from a solved grid only; in play mode it can end the game
    // at any time, once.
    m_mainButton->setEnabled(m_mode == GamePlayMode::study ? complete : !m_finished);
    m_difficultyChoice->setEnabled(open);
    m_difficultyChoice->setCurrentIndex(int(m_difficulty));
    m_badge->setVisible(m_badgeShown);
    QPalette error = m_conflictMessage->palette();
    error.setColor(QPalette::WindowText, AppTheme::active().scheme.error);
    m_conflictMessage->setPalette(error);
    m_conflictMessage->setVisible(!m_conflicts.isEmpty());
    // Must come after the visibility changes, since the conflict line and the badge affect the
    // board's size in portrait.
    relayout();
}

void registerZizevoGame(GameScreens& screens)
{
    // The screen is created without a parent, so the caller of this factory takes charge of it.
    screens.add(kGameId, [](const GameBuildArgs& args) -> QWidget* { return new ZizevoGamePlayScreen(args); });
}

QWidget* ZizevoGamePlayScreen::probePrompt() const { return m_board; }

// Offers the nine keys as answers for the selected cell. That fits only squares mode with notes
// off and an empty cell, where a key writes its letter at once; in other states the list is empty.
std::vector<GameProbeChoice> ZizevoGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    if (m_finished || m_puzzle->isComplete() || m_notes || m_inputMode != ZizevoInputMode::squares)
        return out;
    const ZizevoCell& cell = m_puzzle->cell(m_selectedCell);
    if (cell.given || cell.value)
        return out;
    for (int value = 1; value <= 9; ++value) {
        QToolButton* button = m_letters[size_t(value - 1)];
        if (button->isVisibleTo(this))
            out.push_back({button, zizevoLetter(value),
                           value == cell.solution && m_puzzle->conflictIndexesFor(m_selectedCell, value).isEmpty(), {}});
    }
    return out;
}

// Returns true only when it moved the selection to a suitable cell. It returns false when the
// first suitable cell is already selected, as well as when there is none.
bool ZizevoGamePlayScreen::probeBeginPlay()
{
    if (m_finished || m_puzzle->isComplete())
        return false;
    // Both modes are set before the tap below: in letters mode tapCell() would write a letter
    // instead of just selecting the cell.
    setNotesMode(false);
    setInputMode(ZizevoInputMode::squares);
    // An empty square whose right letter clashes with nothing placed, so that one letter is right.
    for (int index = 0; index < ZizevoPuzzle::kCells; ++index) {
        const ZizevoCell& cell = m_puzzle->cell(index);
        if (!cell.given && !cell.value && m_puzzle->conflictIndexesFor(index, cell.solution).isEmpty()) {
            if (index == m_selectedCell)
                return false;
            tapCell(index);
            return true;
        }
    }
    return false;
}

bool ZizevoGamePlayScreen::probeEndLeg()
{
    // In study mode finish() returns without effect, so the result is false. In play mode the flag
    // is read after the route has been replaced, so this screen must still exist at that point.
    finish();
    return m_finished;
}

} // namespace zyv

#include "moc_zizevo_game_play_screen.cpp"
