/*
 * Runs a spelling game in which the learner sees a name in Hebrew or Greek script and taps letter
 * tiles until they spell the round's answer. load() prepares a session and its rounds without
 * changing what is shown, and its callers install the result. Taps then change the used, wrong,
 * built and solved state, and refresh() redraws the widgets from that state. After the last round
 * advance() either loads another study leg or opens the outro. The coroutines hold the screen
 * through a QPointer, because it can close while they wait.
 */
#include "games/do_du_do/do_du_do_game_play_screen.h"

#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/do_du_do/do_du_do_registration.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// The same id registers the screen and looks up its study scope in load(), so both have to keep
// using it.
const QString kGameId = QStringLiteral("do-du-do");
constexpr int kStudyPoints = 16;
constexpr int kPlayPoints = 70;
constexpr int kSpeedCap = 36;
// With the cap of 36 the speed bonus loses one point per 260 ms and reaches zero after 9360 ms.
constexpr int kMsPerBonusPoint = 260;
constexpr int kStudyPenalty = 3;
constexpr int kPlayPenalty = 18;
constexpr int kTileGap = 8;

// Any language other than Greek gets the Hebrew font families. The size is 74 percent of the
// shared prompt size, rounded to the nearest pixel, so 50 gives 37. It is held at 1 or more
// because Qt rejects a pixel size of zero.
QFont promptStyle(QFont base, BiblicalLanguage language, double width)
{
    if (language == BiblicalLanguage::greek)
        base.setFamilies({QStringLiteral("Noto Serif")});
    else
        base.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    const double size = OriginalLanguageGameTypography::promptFontSize(language, width) * 0.74;
    base.setPixelSize(std::max(1, int(size + 0.5)));
    return base;
}

QFont boldTitle(const QFont& base)
{
    QFont f = gameTextFont(base, GameTextStyle::titleMedium);
    f.setBold(true);
    return f;
}

// The body of a loaded game: a tap anywhere that no control takes moves past a solved name.
class TapSurface final : public QWidget {
public:
    TapSurface(std::function<void()> tapped, QWidget* parent) : QWidget(parent), m_tapped(std::move(tapped)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to land inside the surface, so pressing and then dragging off it cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_tapped();
    }

private:
    std::function<void()> m_tapped;
};

} // namespace

// ---- tiles and slots ----

DoDuDoLetterTile::DoDuDoLetterTile(DoDuDoTile tile, QWidget* parent) : QAbstractButton(parent), m_tile(std::move(tile))
{
    setText(m_tile.letter);
    setAccessibleName(m_tile.letter);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    QFont f = gameTextFont(font(), GameTextStyle::headlineSmall);
    f.setWeight(QFont::ExtraBold);
    setFont(f);
}

void DoDuDoLetterTile::setMark(Mark mark)
{
    if (mark == m_mark)
        return;
    m_mark = mark;
    // A used tile is spent; a refused one stays tappable, its taps ignored.
    setEnabled(mark != Mark::used);
    // Going between none and refused leaves the enabled state as it was, so the colour change
    // needs its own repaint request.
    update();
}

void DoDuDoLetterTile::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QColor fill = scheme.highlightContainer;
    QColor ink = scheme.onHighlightContainer;
    if (m_mark == Mark::used) {
        fill = scheme.tertiaryContainer;
        ink = scheme.onTertiaryContainer;
    } else if (m_mark == Mark::refused) {
        fill = scheme.errorContainer;
        ink = scheme.onErrorContainer;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, fill);
    // A used tile is disabled and therefore gets no hover or press shade. The shade is the ink
    // colour at 12 percent while pressed and 8 percent while hovered.
    if (isEnabled() && (isDown() || underMouse())) {
        QColor shade = ink;
        shade.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(path, shade);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_tile.letter);
}

DoDuDoAnswerSlot::DoDuDoAnswerSlot(QWidget* parent) : QWidget(parent)
{
    setFixedSize(34, 42);
    setFont(boldTitle(font()));
}

void DoDuDoAnswerSlot::setLetter(const QString& letter)
{
    // refresh() sets every slot each time, so this check limits repainting to the slots whose
    // letter changed.
    if (letter == m_letter)
        return;
    m_letter = letter;
    update();
}

void DoDuDoAnswerSlot::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, scheme.surfaceContainerHighest);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(path);
    p.setPen(scheme.onSurface);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, m_letter);
}

DoDuDoAnswerReveal::DoDuDoAnswerReveal(QWidget* parent) : QWidget(parent)
{
    setFont(boldTitle(font()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void DoDuDoAnswerReveal::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The text decides both the size hint and the wrapped height, so the layout has to ask for
    // them again.
    updateGeometry();
    update();
}

// The 32 and 24 are twice the 16 and 12 pixel insets used in paintEvent(); change them together or
// the text gets clipped. A width of 200 wraps the text within 168 pixels, and the 10000 only gives
// the measurement ample height.
int DoDuDoAnswerReveal::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width - 32), 10000),
                                              Qt::AlignCenter | Qt::TextWordWrap, m_text);
    return bounds.height() + 24;
}

QSize DoDuDoAnswerReveal::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The hint describes a single line with its text capped at 480 pixels, so it never asks for
    // more than 512. Longer text wraps, and heightForWidth() gives the height it needs.
    return {std::min(metrics.horizontalAdvance(m_text), 480) + 32, metrics.height() + 24};
}

void DoDuDoAnswerReveal::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, scheme.tertiaryContainer);
    p.setPen(scheme.onTertiaryContainer);
    p.setFont(font());
    p.drawText(rect().adjusted(16, 12, -16, -12), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

// ---- screen ----

DoDuDoGamePlayScreen::DoDuDoGamePlayScreen(const GameBuildArgs& args, DoDuDoScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options)), m_frame(this, args.metadata, args.mode)
{
    setObjectName(QStringLiteral("doDuDoGamePlayScreen"));
    // A given seed makes the drawing of legs repeatable; otherwise each screen starts from a
    // random one.
    m_random.seed(m_options.seed.value_or(QRandomGenerator::global()->generate()));
    m_roundStart = now();
    // The map's places load beside the first leg; only the pins wait for them.
    spawn(runFirstLoad(this), "do-du-do load");
    spawn(runPlaceIndex(this), "do-du-do map places");
}

DoDuDoGamePlayScreen::~DoDuDoGamePlayScreen() = default;

GameSession* DoDuDoGamePlayScreen::session() const
{
    return m_result ? m_result->session.get() : nullptr;
}

// The result is null before the first leg is installed or when the index is out of range. It
// points into m_result's vector, so don't keep it across a change of m_result.
const DoDuDoRound* DoDuDoGamePlayScreen::round() const
{
    if (!m_result || m_roundIndex < 0 || m_roundIndex >= int(m_result->rounds.size()))
        return nullptr;
    return &m_result->rounds[size_t(m_roundIndex)];
}

bool DoDuDoGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

GameHookContext DoDuDoGamePlayScreen::context()
{
    return GameHookContext{m_services, this};
}

std::chrono::milliseconds DoDuDoGamePlayScreen::now() const
{
    if (m_options.clock)
        return m_options.clock();
    // Monotonic: a change of the wall clock neither gives nor takes bonus points.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QString DoDuDoGamePlayScreen::startFailure() const
{
    return m_frame.startFailure();
}

// Builds a complete leg and returns it without touching the shown round, so a failure or a closed
// screen leaves the current leg intact. Both the first load and each later study leg come through
// here.
QCoro::Task<std::shared_ptr<DoDuDoLoadResult>> DoDuDoGamePlayScreen::load(QPointer<DoDuDoGamePlayScreen> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    ServiceContainer& services = self->m_services;
    const GameMetadata metadata = self->m_metadata;
    const GameLoadGuard guard(self.data(), scoreSnapshotGuardOptions(services));
    // The scope is read once and handed to both the session and the leg request. Reading it twice
    // could pair a session with rounds of another scope if the learner changed it in between.
    const StudyScope scope = frozenGameScope(services, kGameId);
    const std::unique_ptr<GameSession> first = co_await guard.wait(gameSessionFactory(services).create(metadata, scope));

    DoDuDoLegRequest request;
    request.difficulty = first->difficulty();
    request.scope = scope;
    // Names already solved are left out only for study with a focus scope; other legs may bring
    // them back.
    if (self->m_mode == GamePlayMode::study && scope.source == StudyScopeSource::focus)
        request.excludedIds = *self->m_solvedIds;
    // Each leg draws the next number from m_random instead of reusing the seed itself. A seeded
    // game thus repeats the same series of leg seeds without giving every leg the same one.
    if (self->m_options.seed)
        request.seed = uint32_t(self->m_random());
    const DoDuDoPoolSource pools = self->m_options.pools ? *self->m_options.pools : DoDuDoPoolSource::of(services);
    auto result = std::make_shared<DoDuDoLoadResult>();
    result->rounds = co_await guard.wait(buildDoDuDoLeg(self->context(), pools, std::move(request)));

    // Collects each language once, in order of first appearance: rounds in Hebrew, Greek, Hebrew
    // give Hebrew, Greek. The session is then narrowed to the languages that really occur in the
    // rounds.
    std::vector<BiblicalLanguage> languages;
    for (const DoDuDoRound& round : result->rounds)
        if (std::find(languages.begin(), languages.end(), round.language) == languages.end())
            languages.push_back(round.language);
    result->session = first->copyForLanguages(std::move(languages));
    guard.check();
    co_return result;
}

QCoro::Task<> DoDuDoGamePlayScreen::runFirstLoad(QPointer<DoDuDoGamePlayScreen> self)
{
    GameLoadOutcome<std::shared_ptr<DoDuDoLoadResult>> loaded = co_await awaitGameLoad(load(self));
    // The screen may have closed during the load, so nothing of it may be touched before this
    // check.
    if (!self || !self->mounted())
        co_return;
    if (loaded.failure) {
        self->m_frame.showBody(new GameStartError(self->m_services, *loaded.failure, self));
        co_return;
    }
    std::shared_ptr<DoDuDoLoadResult> result = std::move(*loaded.value);
    // The view comes first because refresh() does nothing until m_status exists. While m_result is
    // still null, a resize caused by showing the view skips the tile layout.
    self->m_frame.showBody(self->buildGameView());
    self->m_result = std::move(result);
    self->m_roundIndex = 0;
    // This restarts the round clock, so time spent loading does not eat into the speed bonus.
    self->resetRound();
    self->refresh();
}

QCoro::Task<> DoDuDoGamePlayScreen::runPlaceIndex(QPointer<DoDuDoGamePlayScreen> self)
{
    DoDuDoMapPlaceIndex index = co_await loadDoDuDoMapPlaceIndex(self->m_services);
    if (!self || !self->mounted())
        co_return;
    self->m_placeIndex = std::move(index);
    // The places can arrive before the first leg. refresh() then returns early, and the refresh
    // after the leg is installed finds the index and shows the pin.
    self->refresh();
}

// Clears what belongs to one round and restarts its clock. m_solvedIds is left alone because it
// gathers solved names across rounds and legs.
void DoDuDoGamePlayScreen::resetRound()
{
    m_used.clear();
    m_wrong.clear();
    m_penalised.clear();
    m_built.clear();
    m_solved = false;
    m_roundStart = now();
}

// The next position equals the number of letters built so far: with two letters placed in "ADAM"
// this gives the second "A". The result is empty when the answer is full or no round is shown.
QString DoDuDoGamePlayScreen::nextLetter() const
{
    const DoDuDoRound* shown = round();
    const qsizetype position = m_built.size();
    return shown && position < shown->answer.size() ? shown->answer.mid(position, 1) : QString();
}

void DoDuDoGamePlayScreen::selectTile(const DoDuDoTile& tile)
{
    const DoDuDoRound* shown = round();
    // A refused tile is ignored until the answer changes, so tapping it again is neither reported
    // nor charged.
    if (!shown || m_solved || m_used.contains(tile.id) || m_wrong.contains(tile.id))
        return;
    const int position = int(m_built.size());
    const QString expected = nextLetter();
    GameSession& session = *m_result->session;
    const QString key = shown->strongsKey.value_or(QString());
    // Letters are compared, not tile ids, so any free tile with the right letter fits. The empty
    // check stops a tap from matching once every position is filled.
    if (!expected.isEmpty() && tile.letter == expected) {
        const auto elapsed = now() - m_roundStart;
        m_used << tile.id;
        m_built << tile.letter;
        // A tile refused at this position may be the right one for the next, so all refusals are
        // lifted.
        m_wrong.clear();
        // Frees the position just reached. It can still be marked from an earlier visit: a mistake
        // at position 3, a step back to 2 and the right letter again bring the player to 3, where
        // a new mistake is charged afresh.
        m_penalised.remove(int(m_built.size()));
        if (builtAnswer() == shown->answer) {
            // Success is reported once for the whole name, whereas mistakes below are reported tap
            // by tap.
            recordScopedTask(context(), session, true, shown->language, shown->id, LanguageSkill::vocabulary, key);
            m_solved = true;
            m_solvedIds->insert(shown->id);
            GameSession::Answer points;
            points.basePoints = m_mode == GamePlayMode::study ? kStudyPoints : kPlayPoints;
            // The division drops the remainder: 5000 ms costs 19 points and leaves a bonus of 17.
            // Slow answers stop at zero and never lose base points.
            points.speedBonus = std::max<int64_t>(0, kSpeedCap - int64_t(elapsed.count()) / kMsPerBonusPoint);
            session.recordAnswer(true, points);
        }
        refresh();
        return;
    }
    // Every refusal is reported; a position is charged once until the answer changes.
    recordScopedTask(context(), session, false, shown->language, shown->id, LanguageSkill::vocabulary, key);
    m_wrong.insert(tile.id);
    if (!m_penalised.contains(position)) {
        m_penalised.insert(position);
        GameSession::Answer penalty;
        // Two different wrong tiles at one position cost 18 points in a play game, not 36,
        // although both are reported.
        penalty.wrongPenalty = m_mode == GamePlayMode::study ? kStudyPenalty : kPlayPenalty;
        session.recordAnswer(false, penalty);
    }
    refresh();
}

void DoDuDoGamePlayScreen::backspace()
{
    // A solved name can't be taken apart, since its points and its success are already recorded.
    if (m_solved || m_built.isEmpty() || m_used.isEmpty())
        return;
    m_built.removeLast();
    // m_built and m_used grow and shrink together, so the last entry of each belongs to the same
    // tap, and removing both frees the right tile.
    m_used.removeLast();
    m_wrong.clear();
    // Going from three letters to two reopens position 2, where a new mistake is charged again.
    m_penalised.remove(int(m_built.size()));
    refresh();
}

void DoDuDoGamePlayScreen::advance()
{
    // m_loadingNext keeps a second tap from starting another load while one is running; m_solved
    // stays true during that wait, so it alone would not stop it.
    if (!m_result || !m_solved || m_finished || m_loadingNext)
        return;
    if (m_roundIndex + 1 < int(m_result->rounds.size())) {
        ++m_roundIndex;
        resetRound();
        refresh();
        return;
    }
    // No later answer counts as a focus response of this leg.
    m_result->session->scoring().focusResponses().setCompleted(true);
    if (m_mode == GamePlayMode::study)
        spawn(loadNextStudyLeg(this), "do-du-do next leg");
    else
        finish();
}

QCoro::Task<> DoDuDoGamePlayScreen::loadNextStudyLeg(QPointer<DoDuDoGamePlayScreen> self)
{
    if (!self || !self->m_result || self->m_finished)
        co_return;
    // Holding the old leg here keeps its session alive across the waits, for completing it, for
    // carrying over its score and for the failure message.
    const std::shared_ptr<DoDuDoLoadResult> current = self->m_result;
    self->m_loadingNext = true;
    self->refresh();
    std::exception_ptr failure;
    try {
        // The old session is completed before new rounds are requested. An error here goes to the
        // same handler as a failed load, and the old leg stays installed.
        co_await completeStudySession(self->context(), *current->session);
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        // The predicate accepts only a round-building error, and only while the screen is mounted
        // and unfinished; any other error gets false.
        std::shared_ptr<DoDuDoLoadResult> next = co_await buildContinuousStudyBatch<std::shared_ptr<DoDuDoLoadResult>>(
            [self] { return load(self); }, self->m_solvedIds, [self](std::exception_ptr error) {
                return self && self->mounted() && !self->m_finished && isFailureOf<DoDuDoRoundBuildException>(error);
            });
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        // The score is carried over before the new leg is installed, so the first refresh()
        // already shows the running total and not a fresh start.
        next->session->carryStudyScore(*current->session);
        self->m_result = std::move(next);
        self->m_roundIndex = 0;
        self->m_loadingNext = false;
        self->resetRound();
        self->refresh();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->mounted())
        co_return;
    // The last name stays on screen; Retry tries the next leg again.
    self->m_loadingNext = false;
    // With m_solved cleared, a tap on the background no longer calls advance(). The name stays
    // revealed all the same, because refresh() compares the letters and not this flag.
    self->m_solved = false;
    self->refresh();
    // Retry starts the whole coroutine again, beginning with completeStudySession() for the same
    // old session.
    showStudyContinuationFailure(self->context(), *current->session, failure, [self] {
        if (self)
            spawn(loadNextStudyLeg(self), "do-du-do next leg");
    });
}

void DoDuDoGamePlayScreen::finish()
{
    if (!m_result || m_finished)
        return;
    // The flag makes finishing a one-time step, so the session is closed and the route replaced
    // once. It is set before either happens, and a study leg still loading sees it and stops.
    m_finished = true;
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_result->session->finish();
    args.playEndSound = true;
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

void DoDuDoGamePlayScreen::openMap()
{
    const DoDuDoRound* shown = round();
    // Without a round or a loaded place index there is nothing to open. The place is looked up
    // again for the current round instead of being remembered from the last refresh.
    if (!shown || !m_placeIndex)
        return;
    const std::optional<QString> place = m_placeIndex->placeIdFor(*shown);
    if (!place)
        return;
    // The game stays underneath and goes on when the map is closed.
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::maps, QVariant::fromValue(doDuDoMapRouteArgs(*place))), "do-du-do map");
}

// ---- view ----

QWidget* DoDuDoGamePlayScreen::buildGameView()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("doDuDoGameView"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The widgets are made once here and start mostly empty; refresh() and rebuildRound() fill
    // them. The tap callback guards the screen with a QPointer and ignores taps while the name is
    // unsolved.
    QPointer<DoDuDoGamePlayScreen> self(this);
    auto* view = new TapSurface([self] {
        if (self && self->m_solved)
            self->advance();
    }, nullptr);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_status = new GameStatusBar({}, view);
    m_status->setObjectName(QStringLiteral("doDuDoStatus"));
    column->addWidget(m_status, 0, Qt::AlignRight);
    m_studyLabel = styledLabel(kStudyLabel, GameTextStyle::bodyMedium, view);
    m_studyLabel->setObjectName(QStringLiteral("doDuDoStudyLabel"));
    m_studyLabel->setAlignment(Qt::AlignRight);
    m_studyLabel->setVisible(m_mode == GamePlayMode::study);
    column->addWidget(m_studyLabel);
    m_legProgress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, view);
    m_legProgress->hide();
    column->addWidget(m_legProgress);

    m_prompt = new QLabel(view);
    m_prompt->setObjectName(QStringLiteral("doDuDoPrompt"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    column->addWidget(m_prompt);

    m_kindRow = new QHBoxLayout;
    // The stretches at both ends keep the row centred, whether or not the reference and the pin
    // are there.
    m_kindRow->setSpacing(6);
    m_kindRow->addStretch(1);
    m_kind = styledLabel(QString(), GameTextStyle::bodyLarge, view);
    m_kind->setObjectName(QStringLiteral("doDuDoKind"));
    m_kind->setWordWrap(false);
    m_kindRow->addWidget(m_kind);
    m_separator = styledLabel(QStringLiteral("*"), GameTextStyle::bodyLarge, view);
    m_separator->setWordWrap(false);
    m_kindRow->addWidget(m_separator);
    m_pin = new QToolButton(view);
    m_pin->setObjectName(QStringLiteral("doDuDoMapPin"));
    m_pin->setAutoRaise(true);
    m_pin->setCursor(Qt::PointingHandCursor);
    m_pin->setToolTip(QStringLiteral("Open on map"));
    m_pin->setAccessibleName(QStringLiteral("Open on map"));
    m_pin->setIconSize(QSize(20, 20));
    m_pin->setMinimumSize(32, 32);
    setThemedIcon(m_pin, QStringLiteral("location_on"), 20);
    // The pin stays hidden until refresh() finds a place for the round.
    m_pin->hide();
    connect(m_pin, &QToolButton::clicked, this, &DoDuDoGamePlayScreen::openMap);
    m_kindRow->addWidget(m_pin);
    m_kindRow->addStretch(1);
    column->addLayout(m_kindRow);

    m_slotBox = new QWidget(view);
    m_slotBox->setObjectName(QStringLiteral("doDuDoAnswerSlots"));
    m_slotFlow = new FlowLayout(m_slotBox, 6, 6);
    m_slotFlow->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_slotBox);

    m_backspace = new AppButton(QStringLiteral("Backspace"), QStringLiteral("backspace"), AppButton::Style::text, view);
    m_backspace->setObjectName(QStringLiteral("doDuDoBackspace"));
    connect(m_backspace, &QAbstractButton::clicked, this, &DoDuDoGamePlayScreen::backspace);
    column->addWidget(m_backspace, 0, Qt::AlignHCenter);

    m_tileBox = new QWidget(view);
    m_tileBox->setObjectName(QStringLiteral("doDuDoTiles"));
    m_tileRows = new QVBoxLayout(m_tileBox);
    m_tileRows->setContentsMargins(0, 0, 0, 0);
    m_tileRows->setSpacing(kTileGap);
    column->addWidget(m_tileBox);

    m_reveal = new DoDuDoAnswerReveal(view);
    m_reveal->setObjectName(QStringLiteral("doDuDoReveal"));
    column->addWidget(m_reveal);
    m_tapHint = styledLabel(kTapToContinue, GameTextStyle::bodyMedium, view);
    m_tapHint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_tapHint);
    column->addStretch(1);
    scroll->setWidget(view);
    return scroll;
}

// The widgets that change only with the round: prompt, reference, slots and tiles.
void DoDuDoGamePlayScreen::rebuildRound()
{
    // This dereferences without a check, so it may be called only when round() is not null;
    // refresh() makes sure of that.
    const DoDuDoRound& shown = *round();
    // The key has to be built exactly as in refresh(), or every refresh would rebuild the round.
    // The address of the result tells apart two legs that show the same name at the same index.
    m_roundShown = shown.id + u'#' + QString::number(qintptr(m_result.get())) + u'#' + QString::number(m_roundIndex);
    m_prompt->setFont(promptStyle(font(), shown.language, width()));
    m_prompt->setLayoutDirection(shown.language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft);
    m_prompt->setText(shown.originalText);
    m_kind->setText(shown.kindLabel);

    if (m_reference) {
        m_kindRow->removeWidget(m_reference);
        m_reference->deleteLater();
    }
    // A reference of only spaces counts as none, and its separator is hidden too.
    const bool hasReference = shown.reference && !shown.reference->trimmed().isEmpty();
    m_separator->setVisible(hasReference);
    VerseReferenceLinkTarget target;
    target.word = shown.word;
    m_reference = verseReferenceLink(m_kind->parentWidget(), hasReference ? shown.reference : std::nullopt,
                                     gameTextFont(font(), GameTextStyle::bodyLarge), target);
    m_reference->setObjectName(QStringLiteral("doDuDoReference"));
    // Polishing applies the style's font before the size hint is read. The minimum width then
    // keeps the row from squeezing the reference.
    m_reference->ensurePolished();
    m_reference->setMinimumWidth(m_reference->sizeHint().width());
    // Inserting at the pin's index keeps the order kind, separator, reference, pin each time the
    // reference is replaced.
    m_kindRow->insertWidget(m_kindRow->indexOf(m_pin), m_reference);

    for (DoDuDoAnswerSlot* slot : m_slots)
        slot->deleteLater();
    m_slots.clear();
    // There is one slot per QChar of the answer, the same unit in which nextLetter() steps.
    for (qsizetype i = 0; i < shown.answer.size(); ++i) {
        auto* slot = new DoDuDoAnswerSlot(m_slotBox);
        m_slotFlow->addWidget(slot);
        m_slots.push_back(slot);
    }
    for (DoDuDoLetterTile* tile : m_tiles)
        tile->deleteLater();
    m_tiles.clear();
    // Forgetting the old row lengths forces a new layout. Without it, a round with as many tiles
    // as the last could match the old rows, and the new buttons would never be placed.
    m_rowLengths.clear();
    for (const DoDuDoTile& tile : shown.tiles) {
        auto* button = new DoDuDoLetterTile(tile, m_tileBox);
        // The handler keeps its own copy of the tile, so it does not depend on the round's vector
        // staying where it is.
        connect(button, &QAbstractButton::clicked, this, [this, tile] { selectTile(tile); });
        m_tiles.push_back(button);
    }
    layoutTiles();
}

void DoDuDoGamePlayScreen::layoutTiles()
{
    if (!m_tileRows)
        return;
    // The 32 is the left and right margin of 16 set in buildGameView(), so a 360 pixel screen
    // leaves 328 for tiles.
    const int available = std::max(0, width() - 32);
    const std::vector<int> lengths = doDuDoTileRows(int(m_tiles.size()), available);
    // Resizes that don't change the row split stop here and leave the tiles in place.
    if (lengths == m_rowLengths && m_tileRows->count() == int(lengths.size()))
        return;
    // takeAt() hands ownership to the caller, so the items and rows are deleted here. Deleting a
    // layout item does not delete its widget, so the tile buttons survive and are placed again
    // below.
    while (QLayoutItem* row = m_tileRows->takeAt(0)) {
        if (QLayout* inner = row->layout())
            while (QLayoutItem* item = inner->takeAt(0))
                delete item;
        delete row;
    }
    m_rowLengths = lengths;
    size_t next = 0;
    for (int length : lengths) {
        auto* row = new QHBoxLayout;
        row->setSpacing(kTileGap);
        row->addStretch(1);
        // The second bound keeps the index inside m_tiles even if the row lengths add up to more
        // than there are tiles.
        for (int i = 0; i < length && next < m_tiles.size(); ++i)
            row->addWidget(m_tiles[next++]);
        row->addStretch(1);
        m_tileRows->addLayout(row);
    }
}

void DoDuDoGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (round())
        layoutTiles();
}

// Redraws everything from the current state, so callers change their fields first and then call
// this. It may run at any time, since it does nothing until there are both a round and a view.
void DoDuDoGamePlayScreen::refresh()
{
    const DoDuDoRound* shown = round();
    if (!shown || !m_status)
        return;
    const QString roundKey = shown->id + u'#' + QString::number(qintptr(m_result.get())) + u'#' + QString::number(m_roundIndex);
    // Prompt, slots and tiles are made anew only when the round changes; a tap within a round only
    // updates marks and letters.
    if (roundKey != m_roundShown)
        rebuildRound();

    GameStatusBar::Values values;
    values.score = m_result->session->displayScore();
    values.level = m_result->session->difficulty();
    // The index counts from zero, so index 2 of ten rounds shows as "3/10".
    values.progress = QString::number(m_roundIndex + 1) + u'/' + QString::number(m_result->rounds.size());
    values.compact = true;
    m_status->setValues(values);
    m_studyLabel->setText(m_loadingNext ? kStudyLoadingLabel : kStudyLabel);
    m_legProgress->setVisible(m_loadingNext);

    const std::optional<QString> place = m_placeIndex ? m_placeIndex->placeIdFor(*shown) : std::nullopt;
    m_pin->setVisible(bool(place));

    for (size_t i = 0; i < m_slots.size(); ++i)
        m_slots[i]->setLetter(i < size_t(m_built.size()) ? m_built[qsizetype(i)] : QString());
    // Used is tested before refused, so it wins if a tile id is in both sets.
    for (DoDuDoLetterTile* tile : m_tiles)
        tile->setMark(m_used.contains(tile->tile().id)    ? DoDuDoLetterTile::Mark::used
                      : m_wrong.contains(tile->tile().id) ? DoDuDoLetterTile::Mark::refused
                                                          : DoDuDoLetterTile::Mark::none);
    m_backspace->setEnabled(!m_built.isEmpty() && !m_solved);
    // The letters decide this instead of m_solved, which a failed study load clears while the name
    // has to stay visible.
    const bool revealed = builtAnswer() == shown->answer;
    m_reveal->setText(shown->englishText);
    m_reveal->setVisible(revealed);
    m_tapHint->setVisible(revealed);
}

QWidget* DoDuDoGamePlayScreen::probePrompt() const
{
    return round() && m_prompt ? m_prompt : nullptr;
}

// Lists the tiles that can be tapped now, each with a flag telling whether it is the right next
// letter. The list is empty when no round is open for an answer, as after solving or during a
// load.
std::vector<GameProbeChoice> DoDuDoGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    if (!round() || m_solved || m_finished || m_loadingNext)
        return out;
    const QString expected = nextLetter();
    QSet<QString> offered;
    for (DoDuDoLetterTile* button : m_tiles) {
        const DoDuDoTile& tile = button->tile();
        // Tiles of one letter are one answer: either spells the same.
        if (m_used.contains(tile.id) || m_wrong.contains(tile.id) || offered.contains(tile.letter)
            || !button->isVisibleTo(this))
            continue;
        offered.insert(tile.letter);
        out.push_back({button, tile.letter, !expected.isEmpty() && tile.letter == expected, {}});
    }
    return out;
}

bool DoDuDoGamePlayScreen::probeBeginPlay()
{
    // A spelled name waits for the tap that moves on.
    if (!m_solved || m_finished || m_loadingNext)
        return false;
    advance();
    return true;
}

// Ends the game from any round, solved or not. It returns false only when no leg has been loaded,
// because finish() then leaves m_finished unset.
bool DoDuDoGamePlayScreen::probeEndLeg()
{
    finish();
    return m_finished;
}

void registerDoDuDoGame(GameScreens& screens)
{
    screens.add(kGameId, gameScreen<DoDuDoGamePlayScreen>);
}

} // namespace zyv

#include "moc_do_du_do_game_play_screen.cpp"
