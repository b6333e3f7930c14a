/*
 * Turns one answered or skipped prompt into up to three records: a focus response, queued deck
 * progress and scoring evidence. captureScoringV2 handles prompts that produce evidence and
 * recordScopedTask those that do not; both pass deck work to recordDeckAssessment. They share the
 * session's scoring buffer, where the question key ties together a prompt's timing, responses and
 * queued writes. The focus and deck steps run before the evidence service is looked up, so they
 * work without it. The session's origin decides whether the focus or the deck step applies.
 */
#include "features/play/game_flow/scoring_hooks.h"

#include "core/progression/scoring_v2/field_scores.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_practice_selection.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_mastery_service.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/crypto/crypto.h"
#include "ui/service_container.h"

#include <QRegularExpression>

#include <cmath>

namespace zyv {

namespace {

const QString kAnswered = QStringLiteral("answered");
const QString kSkip = QStringLiteral("skip");
// Prompts of this task kind take their unit from the prompt text instead of the reported unit id.
const QString kDecodingTask = QStringLiteral("zozidivadi.decoding-recognition");

StudyScope activeScope(ServiceContainer& services)
{
    auto* scopes = services.find<StudyScopeController>();
    return scopes ? scopes->scope() : StudyScope();
}

// Compares the id with each skill's wire id. An unknown id gives none, which makes
// captureScoringV2 skip the focus and deck steps but still capture evidence.
std::optional<LanguageSkill> skillWithId(const QString& id)
{
    for (LanguageSkill skill : {LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology,
                                LanguageSkill::comprehension}) {
        if (toWireId(skill) == id)
            return skill;
    }
    return std::nullopt;
}

// Returns none for a non-object, a missing key or a non-number, so the caller can fall through to
// its next source.
std::optional<double> numberAt(const json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The demand a focus response is recorded at: the practice draw's own target first.
double focusDemand(const GameSession& session, const ScoringPromptOptions& options,
                   const ScoringSelectionSnapshot* snapshot, const ScoreFieldKey& field)
{
    // The sources are tried from the most specific to the most general and the first hit wins: the
    // draw's support target, the snapshot's demand for the field, the session's demand, then the
    // session difficulty. With no draw and no snapshot, a session demand of 2.5 wins over a
    // difficulty of 4.
    if (options.practiceSelection) {
        const json diagnostic = options.practiceSelection->diagnostic();
        if (diagnostic.is_object() && diagnostic.contains("support")) {
            if (auto target = numberAt(diagnostic.at("support"), "target"))
                return *target;
        }
    }
    if (snapshot) {
        if (const double* demand = snapshot->practiceDemands().find(field))
            return *demand;
    }
    if (const double* demand = session.practiceDemands().find(field))
        return *demand;
    return double(session.difficulty());
}

// A missing snapshot, a selection that is not an object and an absent flag all count as no probe;
// the flag has to be the JSON value true.
bool selectionIsProbe(const ScoringSelectionSnapshot* snapshot)
{
    if (!snapshot)
        return false;
    const json selection = snapshot->selection();
    return selection.is_object() && selection.value("isProbe", json(false)) == json(true);
}

// One finish per prompt: the focus response and the evidence read the same sample, finished as
// answered only when the learner answered.
class PromptSample {
public:
    // Keeps a reference to the buffer, so the sample must not outlive it. Nothing is finished
    // until get() is first called.
    PromptSample(ScoringSessionBuffer& buffer, QString questionKey, bool answered)
        : m_buffer(buffer), m_questionKey(std::move(questionKey)), m_answered(answered)
    {
    }
    const std::optional<ScoringTimingSample>& get()
    {
        if (!m_taken) {
            // Marked before the lookup, so a prompt without a timing is remembered as having no
            // sample and is not looked up again.
            m_taken = true;
            if (ScoringPromptTiming* timing = m_buffer.existingTiming(m_questionKey))
                m_sample = timing->finish(m_answered);
        }
        return m_sample;
    }

private:
    ScoringSessionBuffer& m_buffer;
    QString m_questionKey;
    bool m_answered;
    bool m_taken = false;
    std::optional<ScoringTimingSample> m_sample;
};

// Holds what the queued write needs after the recording call has returned. The mastery service is
// a plain pointer and has to outlive the queue; a null decks pointer means the card cannot be
// checked.
struct DeckAssessmentJob {
    std::shared_ptr<VocabDeckRepository> decks;
    VocabMasteryService* mastery = nullptr;
    QString deckId;
    QString normalizedKey;
    VocabMasteryAnswer answer;
};

// Takes the job by value so that the coroutine frame owns its copy. Membership is checked when the
// write runs, not when it was queued, because the deck can change in between.
QCoro::Task<> writeDeckAssessment(DeckAssessmentJob job)
{
    QString key = job.normalizedKey;
    if (job.decks) {
        const std::vector<VocabDeckItem> items = job.decks->items(job.deckId);
        // Called ahead of the match and the write: if the guard throws, the coroutine ends with
        // nothing recorded.
        if (job.answer.writeGuard)
            job.answer.writeGuard();
        const QString wanted = deckMemberIdentity(job.normalizedKey);
        const auto match = std::find_if(items.begin(), items.end(), [&](const VocabDeckItem& item) {
            return !item.isDeleted() && deckMemberIdentity(item.strongsKey) == wanted;
        });
        // The card was removed meanwhile: its progress is left alone.
        if (match == items.end())
            co_return;
        // Progress goes under the key the card is stored with, which may be spelled differently
        // from the normalized key though both have the same member identity.
        key = match->strongsKey;
    }
    job.answer.strongsKey = key;
    job.mastery->recordResult(job.answer);
    co_return;
}

} // namespace

bool GameHookContext::mounted() const { return isGameWidgetMounted(widget.data()); }

// Two words joined by a maqaf with a third after a space count as 3. Empty or blank text counts as
// 0, because empty pieces are skipped.
int scoringRequiredTokenCount(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\x{05BE}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return int(text.trimmed().split(separators, Qt::SkipEmptyParts).size());
}

// Converting to UCS-4 makes a surrogate pair count once, while a letter followed by a separate
// vowel point counts as 2.
int scoringRequiredCharacterCount(const QString& text) { return int(text.toUcs4().size()); }

// Equal prefixes and equal encoded bytes give equal ids, so a change to the encoding changes the
// ids of the same content.
QString scoringOpaqueId(const QString& prefix, const json& value)
{
    return prefix + QLatin1Char(':') + crypto::sha256Hex(encodeScoringJsonUtf8(value));
}

// The result points at the timing the session's buffer hands out, so it must not be kept longer
// than the session.
ScoringPromptTiming* scoringPromptTiming(const GameHookContext& context, GameSession& session,
                                         const QString& presentation, int step)
{
    if (!context.services.find<ScoringEvidenceService>())
        return nullptr;
    return &session.scoring().timingForPresentation(presentation, step);
}

// Not a coroutine itself: the body runs during the call and just the returned task is left to
// await. This is why the report's raw snapshot pointer needs to live no longer than the call.
std::optional<QCoro::Task<>> captureScoringV2(const GameHookContext& context, GameSession& session,
                                              const ScoringPromptReport& prompt, ScoringPromptOptions options)
{
    ScoringSessionBuffer& buffer = session.scoring();
    const ScoringSelectionSnapshot* snapshot = prompt.selectionSnapshot;
    const StudyScope scope = activeScope(context.services);
    const std::optional<LanguageSkill> skill = skillWithId(prompt.skillId);
    const bool answered = options.reason == kAnswered;
    PromptSample sample(buffer, prompt.questionKey, answered);

    if (skill && session.origin().source == PracticeSource::focus) {
        // The snapshot's difficulty mode takes precedence over the scope as it is now, since the
        // learner may have changed the scope after the prompt was drawn.
        const bool adaptive = snapshot ? !snapshot->explicitDifficulty() : scope.difficulty == StudyDifficulty::adaptive;
        const bool probe = adaptive && selectionIsProbe(snapshot);
        // Adaptive probes are left out of the focus responses. Otherwise an answer with a known
        // outcome or a skip is recorded; a skip always counts as a failure, and so does a right
        // answer whose timing was assisted.
        if (!probe && ((prompt.correct && answered) || options.reason == kSkip)) {
            const ScoreFieldKey field{prompt.language, *skill};
            const double demand = focusDemand(session, options, snapshot, field);
            const auto& timing = sample.get();
            const bool success = answered && prompt.correct.value_or(false) && !(timing && timing->assisted);
            buffer.focusResponses().record(success, field, prompt.questionKey, demand);
        }
    }

    if (options.deckTarget && skill && prompt.correct && answered) {
        DeckAssessmentOptions deck;
        // Passing the key makes recordDeckAssessment use the prompt's own key instead of deriving
        // one from the source text.
        deck.questionKey = prompt.questionKey;
        recordDeckAssessment(context, *prompt.correct, prompt.language, prompt.questionKey, session, *skill,
                             *options.deckTarget, deck);
    }

    auto* evidence = context.services.find<ScoringEvidenceService>();
    if (!evidence)
        return std::nullopt;

    const QString letter = scoringLanguageLetter(prompt.language);
    std::optional<QString> readingUnit;
    if (prompt.taskKind == kDecodingTask)
        readingUnit = SimpleReadingScore::unit(prompt.promptText, prompt.language);

    // The selection is a copy, so adding the policy version leaves the snapshot unchanged. Without
    // a snapshot the capture carries no selection.
    std::optional<json> selection;
    if (snapshot) {
        selection = snapshot->selection();
        if (readingUnit)
            (*selection)["probePolicyVersion"] = "simple-pointed-decoding-v1";
        if (options.simpleMorphologyUnit)
            (*selection)["probePolicyVersion"] = "simple-morphology-recognition-v1";
    }
    // The unit read from the prompt text comes first, then the morphology unit, then the reported
    // one.
    const QString unit = readingUnit ? *readingUnit : options.simpleMorphologyUnit.value_or(prompt.unitId);

    ScoringCapture capture;
    capture.candidateCount = snapshot ? snapshot->poolSize() : 0;
    capture.requiredCharacterCount = scoringRequiredCharacterCount(prompt.promptText);
    capture.choiceCount = prompt.choiceCount;
    capture.contentId = prompt.contentId;
    capture.correct = prompt.correct;
    capture.difficulty = options.difficulty.value_or(session.difficulty());
    capture.field = prompt.skillId;
    capture.gameId = session.game().id;
    capture.language = letter;
    capture.manual = snapshot ? snapshot->explicitDifficulty() : scope.difficulty != StudyDifficulty::adaptive;
    capture.questionKey = prompt.questionKey;
    capture.selection = std::move(selection);
    capture.templateId = prompt.taskKind;
    capture.timing = sample.get();
    // Language and skill are part of the id, so the same unit under two skills stays apart: letter
    // L, skill reading and unit u give L:reading:u.
    capture.unitId = letter + QLatin1Char(':') + prompt.skillId + QLatin1Char(':') + unit;
    capture.contentIds = QStringList{prompt.contentId} + options.additionalContentIds;
    capture.reason = options.reason;
    capture.practiceSelection = options.practiceSelection;
    capture.requiredTokenCount = scoringRequiredTokenCount(prompt.promptText);
    // An explicit list wins, even an empty one. The shown word's id is used when that word is the
    // entire prompt text; for a longer text a single id would not cover what had to be read.
    if (options.requiredWordIds)
        capture.requiredWordIds = *options.requiredWordIds;
    else if (options.word && options.word->originalWord == prompt.promptText)
        capture.requiredWordIds = {QString::number(options.word->wordId)};
    return evidence->capture(buffer, std::move(capture));
}

// A session has one origin source, so a call records a deck assessment or a focus response, not
// both. The focus part also requires adaptive difficulty in the current scope.
void recordScopedTask(const GameHookContext& context, GameSession& session, bool correct, BiblicalLanguage language,
                      const QString& questionSource, LanguageSkill skill, const QString& strongsKey, bool assisted,
                      const ScoreFieldMap<double>& practiceDemands)
{
    DeckAssessmentOptions deck;
    deck.assisted = assisted;
    recordDeckAssessment(context, correct, language, questionSource, session, skill, strongsKey, deck);
    if (session.origin().source != PracticeSource::focus ||
        activeScope(context.services).difficulty != StudyDifficulty::adaptive)
        return;
    ScoringSessionBuffer& buffer = session.scoring();
    const QString questionKey = buffer.questionKey(questionSource);
    bool success = correct && !assisted;
    // The timing is finished only while success is still possible; a wrong or assisted answer is a
    // failure whatever the timing says.
    if (success)
        success = !buffer.timingFor(questionKey).finish().assisted;
    const ScoreFieldKey field{language, skill};
    // Demands given by the caller override the session's own, and the session difficulty is the
    // last resort: given 3, own 2 and difficulty 5 record 3.
    double demand = double(session.difficulty());
    if (const double* given = practiceDemands.find(field))
        demand = *given;
    else if (const double* own = session.practiceDemands().find(field))
        demand = *own;
    buffer.focusResponses().record(success, field, questionKey, demand);
}

// Returns without queuing when the session is not from a deck, the deck id is missing or empty,
// the key cannot be normalized, or there is no mastery service.
void recordDeckAssessment(const GameHookContext& context, bool correct, BiblicalLanguage language,
                          const QString& questionSource, GameSession& session, LanguageSkill skill,
                          const QString& strongsKey, DeckAssessmentOptions options)
{
    const PracticeOrigin& origin = session.origin();
    if (origin.source != PracticeSource::deck || !origin.deckId || origin.deckId->isEmpty())
        return;
    const std::optional<QString> key = normalizeVocabStrongsKey(strongsKey);
    if (!key)
        return;
    auto* mastery = context.services.find<VocabMasteryService>();
    if (!mastery)
        return;
    ScoringSessionBuffer& buffer = session.scoring();
    const QString questionKey = options.questionKey ? *options.questionKey : buffer.questionKey(questionSource);
    // Help reported by the caller settles the matter, and the timing is then not finished here.
    const bool assisted = options.assisted || buffer.timingFor(questionKey).finish().assisted;

    DeckAssessmentJob job;
    // Without a pool builder decks stays null, and the queued write records under the normalized
    // key without checking that the card is still in the deck.
    if (auto* pools = context.services.find<StudyScopePoolBuilder>())
        job.decks = pools->dependencies().deckRepository;
    job.mastery = mastery;
    job.deckId = *origin.deckId;
    job.normalizedKey = *key;
    job.answer.correct = correct;
    job.answer.assisted = assisted;
    job.answer.deckId = *origin.deckId;
    job.answer.language = language;
    job.answer.skill = skill;
    job.answer.promptMode = options.promptMode;
    job.answer.questionKey = questionKey;
    job.answer.writeGuard = buffer.writeGuard();
    // The lambda owns a copy of the job and passes a fresh copy to each run, so it refers to none
    // of this call's locals.
    buffer.queueLocalProgress(questionKey, [job] { return writeDeckAssessment(job); });
}

} // namespace zyv
