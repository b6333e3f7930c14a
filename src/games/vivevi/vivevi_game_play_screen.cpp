/*
 * Runs the odd-one-out game on screen. The frame receives buildLeg as its source of rounds: it
 * awaits the word pool, builds the leg, then writes lemmas and glosses into the shared list of
 * rounds before handing it over. The screen keeps no round state of its own; round() asks the
 * controller for the shown round, and refresh() derives the explanation and the Continue button
 * from the controller whenever the frame signals a change. Because the screen can disappear while
 * a leg is being awaited, buildLeg holds it by QPointer and checks it before use.
 */
#include "games/vivevi/vivevi_game_play_screen.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/play_log.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/vivevi/vivevi_game.h"
#include "games/vivevi/vivevi_registration.h"
#include "shared/widgets/app_button.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Counts forms, not rounds. ViveviRoundSet::fromPool uses a family for one round at most, so a
// single call fills a leg of 10 only if the pool holds ten or more families with three distinct
// forms.
constexpr int kPoolSize = 2400;
constexpr int kRoundsPerLeg = 10;
const QString kTaskKind = QStringLiteral("vivevi.family-discrimination");

// The lemma and gloss of each round's two keys, so that the explanation names words, not only
// keys. Without them the round still plays: a failed lookup is logged and the keys stand alone.
QCoro::Task<> nameViveviKeys(ServiceContainer& services, const GameLoadGuard& guard,
                             std::shared_ptr<std::vector<ViveviRound>> rounds)
{
    if (!services.isRegistered<BibleRepository>() || !rounds || rounds->empty())
        co_return;
    const std::shared_ptr<BibleRepository> repository = services.getShared<BibleRepository>();
    QStringList keys;
    for (const ViveviRound& round : *rounds)
        keys << round.familyStrongKey << round.oddStrongKey;
    // One key can be the family in one round and the odd form in another; each needs looking up
    // once.
    keys.removeDuplicates();
    QHash<QString, StrongsSummary> summaries;
    try {
        summaries = co_await guard.wait(repository->strongsSummariesFor(keys));
    } catch (const StaleScoreSnapshot&) {
        throw;
    } catch (const std::exception& error) {
        qCWarning(lcPlay) << "vivevi: the lemmas of the round keys could not be read:" << error.what();
        co_return;
    }
    // Edits the rounds in place, so whoever shares the list sees the names. Absent lemmas and
    // glosses become empty texts, which namedViveviKey leaves out.
    for (ViveviRound& round : *rounds) {
        const StrongsSummary family = summaries.value(round.familyStrongKey);
        const StrongsSummary odd = summaries.value(round.oddStrongKey);
        round.familyLemma = family.lemma.value_or(QString()).trimmed();
        round.familyGloss = family.gloss.value_or(QString()).trimmed();
        round.oddLemma = odd.lemma.value_or(QString()).trimmed();
        round.oddGloss = odd.gloss.value_or(QString()).trimmed();
    }
}

// "H3427 יָשַׁב “sit, dwell”", leaving out what the lexicon lacks.
QString namedViveviKey(const QString& key, const QString& lemma, const QString& gloss)
{
    QString text = key;
    if (!lemma.isEmpty())
        text += QLatin1Char(' ') + lemma;
    if (!gloss.isEmpty())
        text += QStringLiteral(" \u201C") + gloss + QStringLiteral("\u201D");
    return text;
}

// The request is taken by value so that it lives in the coroutine's frame across every await; the
// guard and exclusions used below are reached through it.
QCoro::Task<RoundGameRounds> buildLeg(ServiceContainer& services, QPointer<QWidget> screen, RoundGameLegRequest request)
{
    const std::shared_ptr<StudyScopePoolBuilder> pools = services.getShared<StudyScopePoolBuilder>();
    StudyScopeChanges contextForms;
    contextForms.formSource = StudyFormSource::context;
    // Two scopes are derived from the request. The snapshot keeps the requested difficulty and
    // changes only the form source, while the pool is fetched with the difficulty set to easy as
    // well. The leg itself is later built with the request's scope unchanged.
    const StudyScope snapshotScope = request.scope.copyWith(contextForms);
    StudyScopeChanges easyForms = contextForms;
    easyForms.difficulty = StudyDifficulty::easy;
    const StudyScopePoolResult pool = co_await pools->morphologyPool(request.scope.copyWith(easyForms), kPoolSize);
    if (const auto tooSmall = pool.recoveryMessage())
        throw ViveviRoundBuildException(*tooSmall);

    ScoringSelectionSnapshot::CaptureOptions options;
    options.excludedIds = request.exclusions;
    auto snapshot = ScoringSelectionSnapshot::capture(snapshotScope, pool, options);
    // The pool await may have outlasted the screen, which leaves the QPointer null. This check has
    // to stay ahead of the hook context below, which is given the screen.
    if (!screen || !isGameWidgetMounted(screen.data()))
        throw StaleScoreSnapshot();

    RoundGameLegParts<ViveviRound> parts;
    parts.roundsPerLeg = kRoundsPerLeg;
    parts.skill = LanguageSkill::morphology;
    // Captures the pool and request by reference, so it may run only while this coroutine's frame
    // exists.
    parts.build = [&](int count) { return ViveviRoundSet::fromPool(pool, request.exclusions, count).rounds; };
    // The odd form's key stands for the round here, in the capture's deckTarget and in fromPool's
    // check for targets; the three must stay the same key.
    parts.deckKey = [](const ViveviRound& round) { return std::optional<QString>(round.oddStrongKey); };
    parts.skeleton = [](const ViveviRound& round) {
        // Labels serve as both choices and answer, which is why labelsFor refuses a round with two
        // equal labels.
        return RoundGameRound{round.id, round.language, round.labels(), round.answer, {}};
    };
    parts.capture = [](const ViveviRound& round, bool correct) {
        RoundGameCapture c;
        // The three family forms plus the odd one; it must follow kShownForms.
        c.prompt.choiceCount = 4;
        c.prompt.contentId = round.contentId();
        c.prompt.correct = correct;
        c.prompt.skillId = QStringLiteral("morphology");
        c.prompt.language = round.language;
        c.prompt.promptText = round.promptText();
        c.prompt.taskKind = kTaskKind;
        c.prompt.unitId = round.unitId();
        c.options.deckTarget = round.oddStrongKey;
        c.options.requiredWordIds = round.requiredWordIds();
        return c;
    };
    RoundGameRounds out = buildRoundGameLeg(GameHookContext{services, screen}, request.scope, pool, parts);
    out.selectionSnapshot = std::move(snapshot);
    // The cast is unchecked, so its element type must stay the round type given to
    // RoundGameLegParts above. The names are awaited before the leg is returned, so the
    // explanation has them from the first answer on.
    co_await nameViveviKeys(services, *request.guard, std::static_pointer_cast<std::vector<ViveviRound>>(out.payload));
    co_return out;
}

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Plain text format keeps Qt from reading markup into lexicon texts, and word wrap lets a long
// gloss run over several lines. The parent owns the label.
QLabel* centred(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(font);
    return label;
}

} // namespace

RoundGamePolicy ViveviGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::pendingAnswer;
    p.reveal = RoundGamePolicy::Reveal::afterWrong;
    // A round has three wrong choices, so this equals the number of wrong answers it offers.
    p.revealAfterWrong = 3;
    p.study = {18, 4, 35, std::chrono::milliseconds(220)};
    p.play = {80, 30, 35, std::chrono::milliseconds(220)};
    p.couldNotBuildText = ViveviRoundSet::kNoRounds;
    // Recognises the exception type that buildLeg and fromPool throw when the pool cannot give
    // rounds; another type thrown there would not match.
    p.isRoundBuildError = isRoundBuildErrorOf<ViveviRoundBuildException>;
    return p;
}

ViveviGamePlayScreen::ViveviGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks)
{
    setObjectName(QStringLiteral("viveviGame"));
    ServiceContainer& services = args.services;
    QPointer<QWidget> screen(this);
    m_frame = RoundGameFrame::fillScreen(
        this, services, args.metadata, args.mode, policy(),
        [&services, screen](RoundGameLegRequest request) { return buildLeg(services, screen, std::move(request)); },
        std::move(hooks));
    // Borrowed from the frame, and needed before the Continue button is connected and before the
    // first refresh().
    m_controller = &m_frame->controller();

    auto* prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("viveviPrompt"));
    auto* promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(0, 8, 0, 8);
    promptColumn->setSpacing(6);
    promptColumn->addWidget(centred(QStringLiteral("Which form does not belong?"),
                                    sized(font(), 22, QFont::DemiBold), prompt));
    promptColumn->addWidget(centred(QStringLiteral("Three choices share one Strong family."), sized(font(), 12), prompt));
    m_frame->setPrompt(prompt);

    auto* panel = new OutlinedBox(12);
    panel->setObjectName(QStringLiteral("viveviExplanation"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 12, 16, 12);
    panelColumn->setSpacing(4);
    m_family = centred(QString(), gameTextFont(font(), GameTextStyle::labelLarge), panel);
    m_family->setObjectName(QStringLiteral("viveviFamily"));
    m_odd = centred(QString(), sized(font(), 12), panel);
    m_odd->setObjectName(QStringLiteral("viveviOddForm"));
    panelColumn->addWidget(m_family);
    panelColumn->addWidget(m_odd);
    m_explanation = panel;
    m_frame->setExplanation(panel);

    m_continue = new AppButton(QStringLiteral("Continue"), QStringLiteral("arrow_forward"), AppButton::Style::filled);
    m_continue->setObjectName(QStringLiteral("viveviContinue"));
    m_frame->addControl(m_continue, Qt::AlignHCenter);
    connect(m_continue, &QPushButton::clicked, m_controller, &RoundGameController::advance);

    connect(m_frame, &RoundGameFrame::refreshed, this, &ViveviGamePlayScreen::refresh);
    // Runs once the explanation, both labels and the button exist, since refresh() uses them all
    // without checking. It sets the state with no round shown, and the controller starts only
    // afterwards, when the refreshed signal is already connected.
    refresh();
    m_controller->start();
}

// Null while the controller has no round to show, so callers must test it.
const ViveviRound* ViveviGamePlayScreen::round() const
{
    return m_controller ? m_controller->shownRound<ViveviRound>() : nullptr;
}

void ViveviGamePlayScreen::refresh()
{
    const ViveviRound* shown = round();
    // One wrong answer is enough to open the explanation, even though the round is still
    // unresolved.
    const bool explained = shown && (m_controller->resolvedAnswer() || !m_controller->wrongAnswers().isEmpty());
    // Must be worked out before the setVisible calls below, because it compares the new state with
    // what is hidden now. A first wrong answer reveals the panel, a second reveals nothing new and
    // so causes no scrolling, and resolving the round reveals the button. isHidden() is used
    // because isVisible() is also false when only a parent is not shown.
    const bool appearing = (explained && m_explanation->isHidden()) || (shown && m_controller->roundResolved() && m_continue->isHidden());
    m_explanation->setVisible(explained);
    if (shown) {
        m_family->setText(QStringLiteral("Family: ")
                          + namedViveviKey(shown->familyStrongKey, shown->familyLemma, shown->familyGloss));
        m_odd->setText(QStringLiteral("Odd form: ") + namedViveviKey(shown->oddStrongKey, shown->oddLemma, shown->oddGloss));
    }
    // Hidden again as soon as an unresolved round is shown, and disabled while the next leg loads
    // so that a further click cannot advance in the meantime.
    m_continue->setVisible(shown && m_controller->roundResolved());
    m_continue->setEnabled(!m_controller->loadingNextLeg());
    // The four Hebrew forms fill a small window: bring what just appeared below them into view,
    // once the layout has placed it.
    if (appearing)
        m_frame->bringIntoView(m_continue->isVisible() ? static_cast<QWidget*>(m_continue) : m_explanation);
}

void registerViveviGame(GameScreens& screens)
{
    screens.add(QStringLiteral("vivevi"), gameScreen<ViveviGamePlayScreen>);
}

} // namespace zyv

#include "moc_vivevi_game_play_screen.cpp"
