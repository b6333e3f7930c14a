/*
 * Runs a quiz that draws its rounds in legs from one of two datasets, section headings or verses,
 * and lets the player switch dataset until the shown round is resolved. startGame builds a fresh
 * frame and controller and hands the frame buildLeg as its loader; buildLeg gathers rounds through
 * headingRounds or verseRounds, schedules them and returns skeletons with the full rounds as
 * payload. refresh paints the shown round and answered records each tap. The generation number
 * ties loading to the screen: startGame raises it, a leg keeps the value it started with, and an
 * outdated leg ends in StaleScoreSnapshot.
 */
#include "games/ruzod/ruzod_game_play_screen.h"

#include "core/pericope/pericope_headings.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/rounds/pool_verse_texts.h"
#include "features/play/rounds/verse_context_panel.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/ruzod/ruzod_registration.h"
#include "models/english_fragments.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"
#include "ui/service_container.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Caps both the heading query and the two verse pools, well above the ten rounds a leg asks for,
// so exclusions and scheduling have candidates to choose from.
constexpr int kPoolSize = 800;
constexpr int kRoundsPerLeg = 10;
constexpr int kPanelHeight = 190;
// Type sizes of the prompt: small display for a reference, large title for a passage.
constexpr int kDisplaySmall = 36;
constexpr int kTitleLarge = 22;

using RuzodRounds = std::vector<RuzodRound>;

// The order here is the left-to-right order in which the chips are added to the bar.
constexpr std::array<RuzodDataset, 2> kDatasets = {RuzodDataset::headings, RuzodDataset::verses};

// The original verse in its own script: Hebrew and Aramaic large and right to left, Greek left to right.
QFont originalVerseFont(const QFont& base, BiblicalLanguage language)
{
    QFont f = base;
    if (language == BiblicalLanguage::greek) {
        f.setFamilies({QStringLiteral("Noto Serif")});
        f.setPixelSize(24);
    } else {
        // The families are tried in order, so Ezra SIL serves where SBL Hebrew is not installed.
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        f.setPixelSize(48);
    }
    return f;
}

// Ends a leg whose screen is gone, unmounted or already on another game. Callers read the current
// generation behind their own null check, because arguments are evaluated before this body can
// test the pointer. The 0 they pass for a missing screen matches no leg, as startGame raises the
// counter to 1 before the first one.
void ensureMounted(const QPointer<RuzodGamePlayScreen>& screen, uint64_t generation, uint64_t current)
{
    if (!screen || !isGameWidgetMounted(screen) || generation != current)
        throw StaleScoreSnapshot();
}

} // namespace

// The heading repository is created once and shared with every leg, so a dataset switch reuses it,
// and a leg still loading keeps it alive after the screen has gone.
RuzodGamePlayScreen::RuzodGamePlayScreen(const GameBuildArgs& args)
    : m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_headings(std::make_shared<PericopeHeadingRepository>())
{
    setObjectName(QStringLiteral("ruzod-game"));
    startGame();
}

RuzodGamePlayScreen::~RuzodGamePlayScreen() = default;

ChipButton* RuzodGamePlayScreen::datasetChip(RuzodDataset dataset) const
{
    // Button ids are the dataset's integer value, set in makeDatasetControl. The result is null
    // before the first bar exists.
    return m_group ? qobject_cast<ChipButton*>(m_group->button(int(dataset))) : nullptr;
}

void RuzodGamePlayScreen::setDataset(RuzodDataset dataset)
{
    // Choosing the current dataset must not restart the game and lose its points. A resolved round
    // refuses the switch as well, the same condition under which refresh disables the chips.
    if (dataset == m_dataset || (m_controller && m_controller->roundResolved()))
        return;
    m_dataset = dataset;
    startGame();
}

// A new controller, frame and leg for the current dataset; the old game is dropped unsaved, and
// its load, still running, ends under an older generation and changes nothing.
void RuzodGamePlayScreen::startGame()
{
    // Must come before the Leg below is filled, so that the new leg carries the new number and the
    // legs of the old game no longer match.
    ++m_generation;
    if (m_frame) {
        // The old controller and frame live on until the timer fires, so their signals are cut
        // first; otherwise a late one would run answered or refresh against the new game's
        // widgets.
        disconnect(m_controller, nullptr, this, nullptr);
        disconnect(m_frame, nullptr, this, nullptr);
        m_frame->hide();
        layout()->removeWidget(m_frame);
        // Soon, not now: the tap that switched the dataset is still being delivered to its segment.
        QTimer::singleShot(0, this, [old = QPointer<RoundGameFrame>(m_frame)] { delete old.data(); });
        m_frame = nullptr;
        m_controller = nullptr;
        // Rounds are compared by address in refresh. A new round could be allocated where an old
        // one stood, so the remembered pointer must not outlive its game.
        m_panelRound = nullptr;
    }
    // The lambda keeps this Leg by value and passes a copy to every request. buildLeg takes it by
    // value too, so the data sits in the coroutine's own frame and survives each suspension.
    Leg leg{&m_services, this, m_generation, m_dataset, m_headings};
    // The first game makes the screen's column; a later one takes the old frame's place in it.
    m_frame = RoundGameFrame::fillScreen(this, m_services, m_metadata, m_mode, ruzodRoundPolicy(m_dataset),
                                         [leg](RoundGameLegRequest request) { return buildLeg(leg, std::move(request)); });
    m_controller = &m_frame->controller();
    m_frame->setOriginalLanguageChoices(false);
    m_frame->setHeader(makeDatasetControl());

    auto* prompt = new QWidget;
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);
    m_prompt = new QLabel;
    m_prompt->setObjectName(QStringLiteral("ruzod-prompt"));
    // Plain text keeps any markup characters in a heading or passage from being interpreted.
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(m_prompt);
    m_instruction = styledLabel(QString(), GameTextStyle::bodyLarge, prompt);
    m_instruction->setObjectName(QStringLiteral("ruzod-instruction"));
    m_instruction->setAlignment(Qt::AlignCenter);
    column->addWidget(m_instruction);
    m_frame->setPrompt(prompt);

    m_panel = new VerseContextPanel(kPanelHeight);
    m_frame->setExplanation(m_panel);
    m_next = new AppButton(QStringLiteral("Next"), QStringLiteral("arrow_forward"), AppButton::Style::filled);
    m_next->setObjectName(QStringLiteral("ruzod-next"));
    m_frame->addControl(m_next, Qt::AlignHCenter);
    connect(m_next, &QPushButton::clicked, m_controller, &RoundGameController::advance);
    connect(m_controller, &RoundGameController::answered, this, [this](bool correct, bool) { answered(correct); });
    connect(m_frame, &RoundGameFrame::refreshed, this, &RuzodGamePlayScreen::refresh);
    m_frame->show();
    // refresh uses the prompt, instruction, panel and button without null checks, so it may run
    // only after all of them are made. This first call puts the empty state on screen before
    // loading starts.
    refresh();
    m_controller->start();
}

QWidget* RuzodGamePlayScreen::makeDatasetControl()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("ruzod-datasets"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 12, 24, 0);
    row->setSpacing(0);
    row->addStretch(1);
    m_group = new QButtonGroup(bar);
    m_group->setExclusive(true);
    for (RuzodDataset dataset : kDatasets) {
        auto* chip = new ChipButton(label(dataset), true, bar);
        chip->setShowsCheckMark(false);
        chip->setObjectName(QStringLiteral("ruzod-dataset-") + label(dataset).toLower());
        // Checking a chip from code does not emit idClicked, so marking the current dataset here
        // cannot start another game.
        chip->setChecked(dataset == m_dataset);
        m_group->addButton(chip, int(dataset));
        row->addWidget(chip);
    }
    row->addStretch(1);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { setDataset(RuzodDataset(id)); });
    return bar;
}

// Null until a leg has delivered a round. The pointer leads into the controller's payload, so it
// should be fetched again rather than stored for reading later.
const RuzodRound* RuzodGamePlayScreen::round() const
{
    return m_controller ? m_controller->shownRound<RuzodRound>() : nullptr;
}

// Runs for each answer the controller reports. The scoped task is recorded only when the round has
// a lexical key, while the context knowledge is recorded with or without one.
void RuzodGamePlayScreen::answered(bool correct)
{
    const RuzodRound* shown = round();
    GameSession* session = m_controller->session();
    if (!shown || !session)
        return;
    const GameHookContext context{m_services, this};
    if (const auto key = shown->lexicalKey())
        recordScopedTask(context, *session, correct, shown->language, m_controller->round()->presentationKey(),
                         LanguageSkill::comprehension, *key);
    session->recordContextKnowledge(shown->contextKnowledge(correct));
}

void RuzodGamePlayScreen::refresh()
{
    const RuzodRound* shown = round();
    // Settled implies a non-null round. The later uses of shown behind settled or panel rely on
    // that.
    const bool settled = shown && m_controller->roundResolved();
    if (m_group)
        for (QAbstractButton* chip : m_group->buttons())
            chip->setEnabled(!settled);
    m_prompt->setText(shown ? shown->prompt : QString());
    m_instruction->setText(shown ? shown->instruction() : QString());
    if (shown) {
        QFont f = font();
        // A reference is short and gets 36 pixels; in the other mode the prompt is a longer text
        // and gets 22.
        if (shown->mode == RuzodPromptMode::referenceToPassage) {
            f.setPixelSize(kDisplaySmall);
        } else {
            f.setPixelSize(kTitleLarge);
        }
        m_prompt->setFont(f);
    }
    // A round without original text still settles and shows Next, only without the verse panel.
    const bool panel = settled && !shown->originalText.trimmed().isEmpty();
    // refresh can run many times for one settled round; the panel is filled on the first of them
    // and left alone afterwards.
    if (panel && m_panelRound != shown) {
        m_panelRound = shown;
        VerseContextPanel::Content content;
        content.reference = shown->reference.label();
        content.target.bookId = shown->reference.bookId;
        content.target.chapter = shown->reference.chapter;
        content.target.verse = shown->reference.verse;
        content.text = shown->originalText.trimmed();
        content.textFont = originalVerseFont(font(), shown->language);
        content.direction = shown->language == BiblicalLanguage::greek ? Qt::LeftToRight : Qt::RightToLeft;
        m_panel->setContent(std::move(content));
    }
    // Forgetting the round while nothing is settled makes the next settled one fill the panel,
    // even if it has the same address.
    if (!settled)
        m_panelRound = nullptr;
    m_panel->setVisible(panel);
    m_next->setVisible(settled);
    // Next stays visible but disabled while the following leg is loading, so it cannot advance
    // into rounds that are not there yet.
    m_next->setEnabled(settled && !m_controller->loadingNextLeg());
}

// Turns the dataset's rounds into a leg. The mount check follows the awaits because the screen may
// have been closed or restarted meanwhile, and the scheduling after it uses the screen.
QCoro::Task<RoundGameRounds> RuzodGamePlayScreen::buildLeg(Leg leg, RoundGameLegRequest request)
{
    auto rounds = std::make_shared<RuzodRounds>(leg.dataset == RuzodDataset::headings
                                                    ? co_await headingRounds(leg, request)
                                                    : co_await verseRounds(leg, request));
    ensureMounted(leg.screen, leg.generation, leg.screen ? leg.screen->m_generation : 0);
    *rounds = scheduleAnswerableRounds<RuzodRound>(
        GameHookContext{*leg.services, leg.screen.data()}, request.scope, *rounds, kRoundsPerLeg,
        [](const RuzodRound& round) { return round.lexicalKey(); }, LanguageSkill::comprehension);
    // Skeletons are made from the list after scheduling, in the same order as the payload, so a
    // position in one names the same round in the other.
    RoundGameRounds out;
    for (const RuzodRound& round : *rounds) {
        RoundGameRound skeleton;
        skeleton.id = round.id;
        skeleton.language = round.language;
        skeleton.choices = round.choices;
        skeleton.correctText = round.answer;
        out.rounds.push_back(std::move(skeleton));
    }
    out.payload = rounds;
    co_return out;
}

// Loads the headings in the scope's range and makes rounds from them. For a deck scope the list is
// first narrowed to the headings around the deck's words.
QCoro::Task<std::vector<RuzodRound>> RuzodGamePlayScreen::headingRounds(Leg leg, RoundGameLegRequest request)
{
    const GameLoadGuard& guard = *request.guard;
    // A copy: the service's builder is replaced when the score policy changes during the awaits.
    const StudyScopePoolBuilder pools = leg.services->get<StudyScopePoolBuilder>();
    const StudyScopeFilter range = request.scope.toFilter();
    std::vector<PericopeHeading> headings = co_await guard.wait(leg.headings->headingsInRange(
        range.startBook, range.endBook, kPoolSize, range.startChapter, range.endChapter, true));
    ensureMounted(leg.screen, leg.generation, leg.screen ? leg.screen->m_generation : 0);
    QHash<QString, VerseWord> wordByHeading;
    // Ten rounds are asked for in an ordinary scope. For a deck the number becomes that of the
    // headings found, so 14 headings ask for 14 rounds and the scheduling in buildLeg can weigh
    // every card.
    int count = kRoundsPerLeg;
    if (request.scope.source == StudyScopeSource::deck) {
        // Only the headings around the deck's words, each asked with the first such word.
        const StudyScopePoolResult pool = co_await guard.wait(pools.comprehensionVersePool(request.scope, kPoolSize));
        std::vector<VerseWord> words;
        for (const StudyScopePoolItem& item : pool.targets())
            if (item.sourceWord)
                words.push_back(*item.sourceWord);
        RuzodDeckHeadings around = ruzodHeadingsAroundWords(headings, words);
        headings = std::move(around.headings);
        wordByHeading = std::move(around.wordByHeadingId);
        count = int(headings.size());
    }
    co_return RuzodRoundSet::fromHeadings(headings, wordByHeading, request.exclusions, count).rounds;
}

// Makes rounds from a pool of in-context words, reading all the pool's verses in one request and
// deriving both the English and the original text from that result.
QCoro::Task<std::vector<RuzodRound>> RuzodGamePlayScreen::verseRounds(Leg leg, RoundGameLegRequest request)
{
    const GameLoadGuard& guard = *request.guard;
    // A copy: the service's builder is replaced when the score policy changes during the awaits.
    const StudyScopePoolBuilder pools = leg.services->get<StudyScopePoolBuilder>();
    StudyScopeChanges context;
    context.formSource = StudyFormSource::context;
    const StudyScope scope = request.scope.copyWith(context);
    const StudyScopePoolResult pool = co_await guard.wait(pools.comprehensionVersePool(scope, kPoolSize, true));
    // A pool that is too small ends the leg here with the pool's own message, before any corpus
    // reading.
    if (const auto tooSmall = pool.recoveryMessage())
        throw RuzodRoundBuildException(*tooSmall);
    // The repository is reached through the local copy of the builder, which lives in this
    // coroutine's frame for all the awaits below.
    BibleRepository& corpus = *pools.dependencies().repository;
    const std::vector<Book> books = co_await guard.wait(corpus.books());
    const VerseWordsByReference verses = co_await guard.wait(corpus.verseWordsForReferences(poolVerses(pool)));
    const auto web = verseTextsByKey(verses, [](const std::vector<VerseWord>& words) {
        return stripLeadingWebReference(joinedWebFragments(words));
    });
    const auto original = verseTextsByKey(verses, composeOriginalVerseText);
    // A deck asks for as many rounds as it has targets, so 25 targets ask for 25; other scopes ask
    // for ten.
    const int count = scope.source == StudyScopeSource::deck ? int(pool.targets().size()) : kRoundsPerLeg;
    co_return RuzodRoundSet::fromPool(pool, books, request.exclusions, web, original, count).rounds;
}

void registerRuzodGame(GameScreens& screens)
{
    screens.add(QStringLiteral("ruzod"), gameScreen<RuzodGamePlayScreen>);
}

} // namespace zyv

#include "moc_ruzod_game_play_screen.cpp"
