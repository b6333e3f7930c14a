/*
 * Runs a multiple-choice quiz inside the shared round frame. The constructor hands the frame a
 * prompt label, an explanation panel and a Next button, plus a coroutine that loads the questions
 * of a leg. The frame's refreshed signal drives refresh(), which reads the current round from the
 * controller and reveals the panel and the button only once that round is resolved. buildLeg()
 * reads a Hebrew word pool, then the books and verse words, and turns them into rounds through
 * callbacks given to the shared leg builder. The signals are connected before the controller
 * starts, so the first round finds its listeners.
 */
#include "games/versus/versus_game_play_screen.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/rounds/pool_verse_texts.h"
#include "features/play/rounds/verse_context_panel.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/versus/versus_game.h"
#include "games/versus/versus_registration.h"
#include "shared/widgets/app_button.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kPoolSize = 800;
constexpr int kRoundsPerLeg = 10;
constexpr int kPanelHeight = 180;
constexpr double kDisplayMedium = 45;
constexpr double kTitleMedium = 16;

// Only the families and the size change; weight and other attributes stay those of the base font.
// Qt tries the families in the order given.
QFont hebrewPromptFont(const QFont& base)
{
    QFont f = base;
    f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    f.setPixelSize(int(kDisplayMedium));
    return f;
}

} // namespace

VersusGamePlayScreen::VersusGamePlayScreen(const GameBuildArgs& args)
{
    setObjectName(QStringLiteral("versus-game"));
    ServiceContainer& services = args.services;
    // The frame keeps this callback for later legs, so the widget is passed as a QPointer that
    // turns null with it. The services are held by reference and must outlive the frame's
    // requests.
    QPointer<QWidget> self(this);
    m_frame = RoundGameFrame::fillScreen(this, services, args.metadata, args.mode, versusRoundPolicy(),
                                         [&services, self](RoundGameLegRequest request) {
                                             return buildLeg(services, self, std::move(request));
                                         });
    m_controller = &m_frame->controller();
    m_frame->setOriginalLanguageChoices(false);

    auto* prompt = new QWidget;
    auto* promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(0, 8, 0, 8);
    m_prompt = new QLabel;
    m_prompt->setObjectName(QStringLiteral("versus-prompt"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setLayoutDirection(Qt::RightToLeft);
    m_prompt->setFont(hebrewPromptFont(m_prompt->font()));
    promptColumn->addWidget(m_prompt);
    m_instruction = styledLabel(QStringLiteral("Choose the matching reference"), GameTextStyle::bodyLarge, prompt);
    m_instruction->setAlignment(Qt::AlignCenter);
    promptColumn->addWidget(m_instruction);
    m_frame->setPrompt(prompt);

    m_panel = new VerseContextPanel(kPanelHeight);
    m_frame->setExplanation(m_panel);
    m_next = new AppButton(QStringLiteral("Next"), QStringLiteral("arrow_forward"), AppButton::Style::filled);
    m_next->setObjectName(QStringLiteral("versus-next"));
    m_frame->addControl(m_next, Qt::AlignHCenter);
    connect(m_next, &QPushButton::clicked, m_controller, &RoundGameController::advance);
    connect(m_frame, &RoundGameFrame::refreshed, this, &VersusGamePlayScreen::refresh);
    // Run once by hand so that the panel and the Next button are already hidden while no round is
    // there to show.
    refresh();
    m_controller->start();
}

// Null while there is no round to show, so callers check it. The round stays the controller's.
const VersusRound* VersusGamePlayScreen::round() const
{
    return m_controller ? m_controller->shownRound<VersusRound>() : nullptr;
}

// May run any number of times for one round. The panel is filled when a resolved round is first
// seen, and further signals for that round leave its content alone.
void VersusGamePlayScreen::refresh()
{
    const VersusRound* shown = round();
    m_prompt->setText(shown ? shown->prompt : QString());
    const bool settled = shown && m_controller->roundResolved();
    if (settled && m_panelRound != shown) {
        m_panelRound = shown;
        VerseContextPanel::Content content;
        content.reference = shown->answer;
        content.target.bookId = shown->reference.bookId;
        content.target.chapter = shown->reference.chapter;
        content.target.verse = shown->reference.verse;
        content.text = shown->verseText;
        QFont text = gameTextFont(font(), GameTextStyle::titleMedium);
        text.setPixelSize(int(kTitleMedium));
        content.textFont = text;
        content.lineHeight = 1.25;
        // Copied into the closure, because the link can be used when the controller no longer
        // holds this round.
        const VersusVerseRef ref = shown->reference;
        const QString label = shown->answer;
        QPointer<QWidget> self(this);
        content.openText = [self, ref, label] {
            if (self)
                openVerseReference(self, ref.bookId, ref.chapter, label, ref.verse);
        };
        m_panel->setContent(std::move(content));
    }
    // m_panelRound is compared by address only. Without this reset, a later round stored at the
    // same address would pass for the one already shown and the panel would keep the old verse.
    if (!settled)
        m_panelRound = nullptr;
    m_panel->setVisible(settled);
    m_next->setVisible(settled);
    // While the next leg loads the button stays visible but disabled, so a second click cannot
    // call advance() again.
    m_next->setEnabled(settled && !m_controller->loadingNextLeg());
}

// The request is taken by value because its guard and exclusions are still needed after the
// awaits. A static function with a QPointer holds no hidden this that could dangle.
QCoro::Task<RoundGameRounds> VersusGamePlayScreen::buildLeg(ServiceContainer& services, QPointer<QWidget> screen,
                                                             RoundGameLegRequest request)
{
    const GameLoadGuard& guard = *request.guard;
    // A copy: the service's builder is replaced when the score policy changes during the awaits.
    const StudyScopePoolBuilder pools = services.get<StudyScopePoolBuilder>();
    StudyScopeChanges hebrew;
    hebrew.languageCode = QStringLiteral("H");
    // A list of codes would outrank the single code: the game reads Hebrew alone.
    hebrew.languageCodes = QStringList{QStringLiteral("H")};
    hebrew.formSource = StudyFormSource::context;
    const StudyScope scope = request.scope.copyWith(hebrew);
    const StudyScopePoolResult pool = co_await guard.wait(pools.comprehensionVersePool(scope, kPoolSize, true));
    if (const auto tooSmall = pool.recoveryMessage())
        throw VersusRoundBuildException(*tooSmall);
    ScoringSelectionSnapshot::CaptureOptions options;
    options.excludedIds = request.exclusions;
    // Taken from the same scope, pool and exclusions as the questions, before the further awaits,
    // and attached to the finished leg at the end.
    auto snapshot = ScoringSelectionSnapshot::capture(scope, pool, options);

    BibleRepository& corpus = *pools.dependencies().repository;
    const std::vector<Book> books = co_await guard.wait(corpus.books());
    const VerseWordsByReference verses = co_await guard.wait(corpus.verseWordsForReferences(poolVerses(pool)));
    RoundGameLegParts<VersusRound> parts;
    parts.roundsPerLeg = kRoundsPerLeg;
    parts.skill = LanguageSkill::reading;
    // Refers to this coroutine's locals, so it may run only before co_return.
    parts.build = [&](int count) {
        std::vector<VersusRound> built =
            VersusRoundSet::fromPool(pool, books, request.exclusions, englishVerseTexts(verses), count).rounds;
        // A screen that went away ends the leg with an exception instead of returning rounds
        // nobody can show.
        if (!screen || !isGameWidgetMounted(screen))
            throw StaleScoreSnapshot();
        return built;
    };
    parts.deckKey = [](const VersusRound& round) { return round.lexicalKey(); };
    parts.skeleton = [](const VersusRound& round) {
        RoundGameRound skeleton;
        skeleton.id = round.id;
        skeleton.language = BiblicalLanguage::hebrew;
        skeleton.choices = round.choices;
        // A choice is judged by comparing its text with the answer, so the answer must be spelled
        // exactly like one of the two choices.
        skeleton.correctText = round.answer;
        return skeleton;
    };
    parts.capture = [](const VersusRound& round, bool correct) {
        RoundGameCapture capture;
        capture.prompt.choiceCount = int(round.choices.size());
        capture.prompt.contentId = round.contentId();
        capture.prompt.correct = correct;
        capture.prompt.skillId = QStringLiteral("reading");
        capture.prompt.language = BiblicalLanguage::hebrew;
        capture.prompt.promptText = round.prompt;
        capture.prompt.taskKind = QStringLiteral("versus.reference-numerals");
        capture.prompt.unitId = round.unitId();
        // The same key as deckKey above, so a round is chosen and recorded against one card.
        capture.options.deckTarget = round.lexicalKey();
        return capture;
    };
    RoundGameRounds out = buildRoundGameLeg(GameHookContext{services, screen}, scope, pool, parts);
    out.selectionSnapshot = std::move(snapshot);
    co_return out;
}

void registerVersusGame(GameScreens& screens)
{
    screens.add(QStringLiteral("versus"), gameScreen<VersusGamePlayScreen>);
}

} // namespace zyv

#include "moc_versus_game_play_screen.cpp"
