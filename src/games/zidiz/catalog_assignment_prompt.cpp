/*
 * Decides whether a study scope qualifies for catalogue questions, and runs one such question from
 * display to graded result. The prompt keeps its state in a few flags, which refresh() turns into
 * what is visible and enabled. When the observer reports the question rendered, ready() asks for a
 * delivery receipt; an answer goes through save(), which freezes it with that receipt and lets
 * runSave() store it, after which upload() sends it and fetches the grade. The coroutines hold a
 * QPointer and test it again after a wait, since the widget can be destroyed meanwhile.
 */
#include "games/zidiz/catalog_assignment_prompt.h"

#include "shared/widgets/app_button.h"

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "features/play/game_flow/scoring_prompt_observer.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/async/spawn.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kHebrewPromptPx = 48;
constexpr int kGreekPromptPx = 34;

QPushButton* outlinedButton(const QString& text, QWidget* parent)
{
    auto* button = new AppButton(text, QString(), AppButton::Style::outlined, parent);
    button->setMinimumHeight(44);
    return button;
}

QPushButton* textButton(const QString& text, QWidget* parent)
{
    return new AppButton(text, QString(), AppButton::Style::text, parent);
}

QPushButton* filledButton(const QString& text, QWidget* parent)
{
    return new AppButton(text, QString(), AppButton::Style::filled, parent);
}

QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing rich text: a prompt or right answer containing "<b>" is
    // shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The braced list is built before the call, so every condition is evaluated, without the short
// circuit of &&; each must be valid to evaluate on its own.
bool allSet(std::initializer_list<bool> conditions)
{
    for (bool c : conditions) {
        if (!c)
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> catalogAssignmentLanguage(const StudyScope& scope)
{
    // Starts true, so a scope with no effective corpora counts as the whole Bible; one entry other
    // than `all` is enough to clear it.
    bool wholeBible = true;
    for (StudyCorpus corpus : scope.effectiveCorpora())
        wholeBible = wholeBible && corpus == StudyCorpus::all;
    const QStringList languages = scope.effectiveLanguageCodes();
    // The size is tested first, so front() is not reached on an empty list. {"G"} passes; {"H",
    // "A"} does not, nor does a single code outside the three.
    const bool oneLanguage = languages.size() == 1 && QStringList{"H", "A", "G"}.contains(languages.front());
    // A filter added to StudyScope needs an entry here, or a scope narrowed by it would still
    // count as plain.
    const bool plain = allSet({
        scope.source == StudyScopeSource::focus,
        scope.formSource == StudyFormSource::lexical,
        scope.difficulty == StudyDifficulty::adaptive,
        !scope.excludeProperNouns,
        wholeBible,
        oneLanguage,
        !scope.deckId,
        scope.deckStrongKeys.isEmpty(),
        scope.frequencyRanges.empty(),
        scope.effectivePartOfSpeechCodes().isEmpty(),
        !scope.morphologyPattern, !scope.stemCode, !scope.tenseFormCode, !scope.voiceCode, !scope.moodCode,
        !scope.personCode, !scope.genderCode, !scope.numberCode, !scope.caseCode, !scope.stateCode,
        !scope.properTypeCode, !scope.minFrequency, !scope.maxFrequency,
        !scope.customStartBook, !scope.customStartChapter, !scope.customEndBook, !scope.customEndChapter,
    });
    if (!plain)
        return std::nullopt;
    return languages.front();
}

// Builds the widgets for all stages up front; refresh() later switches their visibility, enabled
// state and text. An empty `clock` falls back to the system clock.
CatalogAssignmentPrompt::CatalogAssignmentPrompt(json assignment, ScoringEvidenceSyncService& sync,
                                                 std::function<void()> onContinue, Clock clock, QWidget* parent)
    : QWidget(parent), m_assignment(std::move(assignment)), m_sync(&sync), m_onContinue(std::move(onContinue)),
      m_clock(clock ? std::move(clock) : systemClock()), m_timing(std::make_unique<ScoringPromptTiming>())
{
    try {
        m_origin = sync.captureOwnerContext();
    } catch (const StaleScoreSnapshot&) {
        // Started under no current owner: it never shows.
    }
    // A change of owner arrives through this signal and makes refresh() test isCurrent() again;
    // without it a stale prompt would stay on screen until something else refreshed it.
    if (ScoreSnapshotLifecycle* lifecycle = sync.ownerLifecycle())
        connect(lifecycle, &ChangeNotifier::changed, this, &CatalogAssignmentPrompt::refresh);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setSpacing(12);
    // The question sits together in the middle of the space it is given, not spread over it.
    layout->addStretch(1);

    auto* title = centredText(QStringLiteral("Choose the meaning"), body);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    // Only "G" gets the Greek font, the smaller size and left-to-right; "H", "A" or anything else
    // is set in the Hebrew fonts, right to left.
    const bool greek = jsonutil::string(m_assignment, "language") == QLatin1String("G");
    m_prompt = centredText(jsonutil::string(m_assignment, "prompt"), body);
    m_prompt->setObjectName(QStringLiteral("catalog-prompt-text"));
    QFont promptFont = m_prompt->font();
    if (greek) {
        promptFont.setFamilies({QStringLiteral("Noto Serif")});
        promptFont.setPixelSize(kGreekPromptPx);
    } else {
        // "SBL Hebrew" is not packaged here; asked for first, it falls back to Ezra SIL.
        promptFont.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        promptFont.setPixelSize(kHebrewPromptPx);
    }
    m_prompt->setFont(promptFont);
    m_prompt->setLayoutDirection(greek ? Qt::LeftToRight : Qt::RightToLeft);
    layout->addWidget(m_prompt);

    const json* choices = jsonutil::member(m_assignment, "choices");
    if (choices && choices->is_array()) {
        for (const json& choice : *choices) {
            auto* button = outlinedButton(jsonutil::string(choice, "text"), body);
            const std::optional<QString> id = jsonutil::optString(choice, "choiceId");
            connect(button, &QPushButton::clicked, this, [this, id] { save(id.value_or(QString())); });
            m_choices.push_back(button);
            layout->addWidget(button);
        }
    }

    m_dontKnow = textButton(QStringLiteral("I don't know"), body);
    connect(m_dontKnow, &QPushButton::clicked, this, [this] { save(std::nullopt); });
    layout->addWidget(m_dontKnow, 0, Qt::AlignHCenter);

    m_progress = new QProgressBar(body);
    // Equal bounds of zero make Qt draw a busy indicator, as there is no measured progress to show
    // for a save.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_failure = centredText(QStringLiteral("Your answer could not be saved on this device."), body);
    m_failure->setObjectName(QStringLiteral("catalog-save-failure"));
    layout->addWidget(m_failure);
    m_retry = textButton(QStringLiteral("Retry saving"), body);
    // The argument has no effect here: save() keeps the first answer once m_answered is set.
    connect(m_retry, &QPushButton::clicked, this, [this] { save(m_choiceId); });
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_skip = textButton(QStringLiteral("Continue without saving"), body);
    connect(m_skip, &QPushButton::clicked, this, &CatalogAssignmentPrompt::continueOn);
    layout->addWidget(m_skip, 0, Qt::AlignHCenter);

    m_result = centredText(QString(), body);
    m_result->setObjectName(QStringLiteral("catalog-result"));
    layout->addWidget(m_result);
    m_continue = filledButton(QStringLiteral("Continue"), body);
    connect(m_continue, &QPushButton::clicked, this, &CatalogAssignmentPrompt::continueOn);
    layout->addWidget(m_continue, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_observer = new ScoringPromptObserver(body, {}, this);
    outer->addWidget(m_observer);
    // Comes last because refresh() dereferences the observer and the buttons and labels made
    // above.
    refresh();
}

CatalogAssignmentPrompt::~CatalogAssignmentPrompt()
{
    // The observer marks its timing on the way out; the timing is a member that goes first.
    delete m_observer;
}

// Asks the service afresh on each call and turns its StaleScoreSnapshot into false. m_sync is a
// QPointer, so a destroyed service also reads as not current, as does a failed capture in the
// constructor.
bool CatalogAssignmentPrompt::isCurrent() const
{
    if (!m_sync || !m_origin)
        return false;
    try {
        m_sync->requireOwnerContext(m_origin);
    } catch (const StaleScoreSnapshot&) {
        return false;
    }
    return true;
}

void CatalogAssignmentPrompt::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    refresh();
}

// Derives the display from the flags, so callers change the flags first and then call this. A
// failed first save, for example, leaves answered true, saving and saved false and saveFailed
// true: the choices are disabled, and the failure text, "Retry saving" and "Continue without
// saving" appear.
void CatalogAssignmentPrompt::refresh()
{
    if (!isCurrent()) {
        // Nothing is shown, and the timing of a prompt that went away unanswered is void.
        m_observer->setConfiguration({});
        m_observer->hide();
        return;
    }
    m_observer->setConfiguration({.timing = m_timing.get(),
                                  .paused = m_paused,
                                  .loading = false,
                                  .onRendered = [this] { ready(); }});
    m_observer->show();

    // m_saveFailed keeps its value from the last attempt while a retry runs; !m_saving hides the
    // old error during that time.
    const bool failed = m_answered && !m_saving && !m_saved && m_saveFailed;
    for (QPushButton* choice : m_choices)
        choice->setEnabled(!m_answered && !m_paused);
    m_dontKnow->setVisible(!m_answered);
    m_dontKnow->setEnabled(!m_paused);
    m_progress->setVisible(m_saving);
    m_failure->setVisible(failed);
    m_retry->setVisible(failed);
    m_skip->setVisible(failed);
    m_retry->setEnabled(!m_paused);
    m_skip->setEnabled(!m_paused);
    m_result->setVisible(m_saved);
    // When a grade arrives, upload() refreshes once more and this replaces "Answer saved." with
    // the graded text.
    m_result->setText(resultText());
    m_continue->setVisible(m_saved);
    m_continue->setEnabled(!m_paused);
}

// No grade gives "Answer saved.", a correct one "Correct."; otherwise the right choice is looked
// up by id. With "correctChoiceId" "b" and a choice {"choiceId": "b", "text": "light"} the text is
// "Answer: light".
QString CatalogAssignmentPrompt::resultText() const
{
    if (!m_grade)
        return QStringLiteral("Answer saved.");
    if (jsonutil::isTrue(*m_grade, "correct"))
        return QStringLiteral("Correct.");
    const QString correctId = jsonutil::string(*m_grade, "correctChoiceId");
    if (const json* choices = jsonutil::member(m_assignment, "choices"); choices && choices->is_array()) {
        for (const json& choice : *choices) {
            // An absent "choiceId" is an empty optional and equals no string, not even an empty
            // one.
            if (jsonutil::optString(choice, "choiceId") == correctId)
                return QStringLiteral("Answer: ") + jsonutil::string(choice, "text");
        }
    }
    // A grade naming no choice of this assignment cannot show the right answer.
    return QStringLiteral("Answer saved.");
}

void CatalogAssignmentPrompt::ready()
{
    spawn(acknowledge(QPointer<CatalogAssignmentPrompt>(this)), "catalog prompt delivery");
}

// Reports the displayed question to the service and keeps the receipt id for the answer to use. It
// is static and takes a QPointer because a plain `this` could dangle after the co_await.
QCoro::Task<> CatalogAssignmentPrompt::acknowledge(QPointer<CatalogAssignmentPrompt> self)
{
    if (!self || !self->isCurrent())
        co_return;
    QStringList choiceTexts;
    if (const json* choices = jsonutil::member(self->m_assignment, "choices"); choices && choices->is_array()) {
        for (const json& choice : *choices)
            choiceTexts << jsonutil::string(choice, "text");
    }
    const json content = ScoringEvidenceSyncService::probeDeliveryContent(
        jsonutil::string(self->m_assignment, "prompt"), choiceTexts);
    const std::optional<json> receipt = co_await self->m_sync->acknowledgeProbeDelivery(content);
    // A receipt that comes after the answer is dropped: the answer has already fixed which
    // receipt, if any, it goes with.
    if (!self || !self->isCurrent() || self->m_answered)
        co_return;
    self->m_receiptId = receipt ? jsonutil::optString(*receipt, "receiptId") : std::nullopt;
}

void CatalogAssignmentPrompt::save(std::optional<QString> choiceId)
{
    if (!isCurrent() || m_saving || m_saved || m_paused)
        return;
    if (!m_answered) {
        // The first answer is the one that counts; a retry saves it again unchanged.
        m_answered = true;
        m_choiceId = std::move(choiceId);
        // Copied once, so a retry sends the same receipt as the first try. It is none when the
        // learner answered before a receipt arrived.
        m_responseReceiptId = m_receiptId;
        // finish() is called here once per prompt, as m_answered closes this block to retries; its
        // argument tells whether a choice was made.
        const ScoringTimingSample sample = m_timing->finish(m_choiceId.has_value());
        m_observation = ScoringEvidenceSyncService::catalogResponseObservation(sample, m_clock());
    }
    // Set before the coroutine is spawned, so a second click is turned away by the test at the
    // top.
    m_saving = true;
    refresh();
    spawn(runSave(QPointer<CatalogAssignmentPrompt>(this)), "catalog prompt save");
}

// A save ends in one of three ways: an exception offers a retry, true shows the result and starts
// the upload, and false moves the game on.
QCoro::Task<> CatalogAssignmentPrompt::runSave(QPointer<CatalogAssignmentPrompt> self)
{
    bool saved = false;
    bool failed = false;
    try {
        saved = co_await self->m_sync->saveCatalogResponse(self->m_assignment, self->m_choiceId,
                                                           self->m_responseReceiptId);
    } catch (...) {
        failed = true;   // shown in place, with a retry
    }
    if (!self)
        co_return;
    self->m_saveFailed = failed;
    // A change of owner during the save lands here too, even if the save succeeded: m_saving is
    // cleared, refresh() hides the prompt and no upload starts.
    if (failed || !self->isCurrent()) {
        self->m_saving = false;
        self->refresh();
        co_return;
    }
    if (saved) {
        self->m_saved = true;
        // Not awaited, so the result text and "Continue" appear without waiting for the upload or
        // the grade.
        spawn(upload(self), "catalog prompt upload");
        self->m_saving = false;
        self->refresh();
        co_return;
    }
    // Not kept on this device: the game goes on at once, without a message.
    const std::function<void()> onContinue = self->m_onContinue;
    // The callback may destroy this prompt and m_onContinue with it, so a local copy is called and
    // `self` is tested again afterwards.
    if (onContinue)
        onContinue();
    if (self && self->isCurrent()) {
        self->m_saving = false;
        self->refresh();
    }
}

// Sends the stored response, then reads its state back for a grade. With no state, or a "grade"
// that is missing or not an object, the text stays at "Answer saved."
QCoro::Task<> CatalogAssignmentPrompt::upload(QPointer<CatalogAssignmentPrompt> self)
{
    if (!self || !self->isCurrent())
        co_return;
    QPointer<ScoringEvidenceSyncService> sync = self->m_sync;
    // isCurrent() returned true just above, so m_origin holds a value here.
    co_await sync->uploadCatalogResponse(*self->m_origin);
    if (!self || !self->isCurrent())
        co_return;
    std::optional<json> state;
    try {
        state = co_await sync->catalogResponseState(self->m_assignment);
    } catch (...) {
        co_return;   // the prompt stays at "Answer saved."
    }
    if (!self || !self->isCurrent() || !state)
        co_return;
    if (const json* grade = jsonutil::member(*state, "grade"); grade && grade->is_object()) {
        self->m_grade = *grade;
        self->refresh();
    }
}

// Serves both "Continue" and "Continue without saving"; after a change of owner the callback is
// not run.
void CatalogAssignmentPrompt::continueOn()
{
    if (isCurrent() && m_onContinue)
        m_onContinue();
}

} // namespace zyv

#include "moc_catalog_assignment_prompt.cpp"
