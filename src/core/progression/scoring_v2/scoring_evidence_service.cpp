/*
 * Turns an answered prompt into a scoring evidence record and stores it once in the user database.
 * A capture builds the record, keeps it in the session buffer together with the account current at
 * that moment, and queues a save behind the buffer's earlier ones. Each save runs one transaction
 * that checks for a replay, stamps the device identity and sequence, validates the result and
 * writes the attempt with its companion rows. A failed save stays in the buffer under its question
 * key, and a repeated capture or a flush tries it again. The buffer is the shared state, so code
 * that resumes after a wait first checks that it still exists.
 */
#include "core/progression/scoring_v2/scoring_evidence_service.h"

#include "core/progression/scoring_v2/scoring_attempt_diagnostic.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_practice_selection.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "core/user_data/user_database.h"
#include "platform/crypto/crypto.h"
#include "platform/log/log_categories.h"
#include "platform/sqlite/database.h"

#include <QDebug>

#include <algorithm>

namespace zyv {

namespace {

// 86,400,000 ms is 24 hours. The comparison in append is strict, so an exposure exactly 24 hours
// old no longer counts as a repeat.
constexpr int64_t kRepeatExposureWindowMs = 86400000;
const char* const kDeviceCheckpoint = "local-device";

// Content ids with these prefixes are left out of the exposure key for one template, so that
// showing the same content with another stimulus still counts as the same exposure.
const QStringList& rizuzStimulusPrefixes()
{
    static const QStringList prefixes = {QStringLiteral("rizuz-expected-v1:"), QStringLiteral("rizuz-rendered-v1:"),
                                         QStringLiteral("rizuz-relation-v1:"), QStringLiteral("rizuz-stimulus-v1:")};
    return prefixes;
}

// Absent text becomes JSON null rather than an empty string, so a record saved without an account
// compares equal to a null accountId later on.
json evidenceOptionalText(const std::optional<QString>& text)
{
    return text ? jsonText(*text) : json(nullptr);
}

// Stands in when the capture carries no selection of its own. Language "G" yields corpus "NT" and
// every other language "OT". The record is marked as not a probe, with a null sampling probability
// because none was measured.
json defaultSelection(const QString& language)
{
    return json{{"scopeDescriptor",
                 {{"corpusIds", json::array({language == QLatin1String("G") ? "NT" : "OT"})},
                  {"bookIds", json::array()},
                  {"rangeBoundaryIds", json::array()},
                  {"lexicalIds", json::array()},
                  {"morphologyCodes", json::array()},
                  {"includeProperNames", true},
                  {"poolFingerprint", std::string(64, '0')}}},
                {"probePolicyVersion", "legacy-selection-unmeasured"},
                {"isProbe", false},
                {"samplingProbability", nullptr},
                {"repeatExposure", false}};
}

// Delivers a refusal through the returned task instead of throwing out of the caller. The
// co_return after the throw is never reached, but it is what makes this function a coroutine;
// without it the exception would escape at the call.
QCoro::Task<> failWith(QString message)
{
    throw ScoringStateError(std::move(message));
    co_return;
}

[[noreturn]] void refuse(const char* message)
{
    throw ScoringStateError(QString::fromLatin1(message));
}

// No row gives nullopt, which differs from a row with empty text. The replay checks in append rely
// on this: a checkpoint that is absent in the table must also be absent in the new save.
std::optional<QString> checkpoint(sql::Database& db, const QString& id)
{
    const auto row = db.cachedQueryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"), {id});
    if (!row)
        return std::nullopt;
    return row->text(QStringLiteral("payload"));
}

// With replace false, a plain INSERT lets a uniqueness conflict surface as an error instead of
// overwriting. Append uses that form for the per-attempt checkpoints and the replacing form for
// the exposure time and the device state, which change from save to save.
void putCheckpoint(sql::Database& db, const QString& id, const QString& payload, bool replace)
{
    db.cachedExec(replace ? QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)")
                    : QStringLiteral("INSERT INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
            {id, payload});
}

} // namespace

ScoringEvidenceService::ScoringEvidenceService(AccountIdReader currentAccountId, UserDatabase& database,
                                               Options options, QObject* parent)
    : ChangeNotifier(parent), m_currentAccountId(std::move(currentAccountId)), m_database(database),
      m_options(std::move(options))
{
    // Empty options get working defaults here, so the other methods can call the clock, the id
    // source and the baseline loader without testing them first.
    if (!m_options.clock)
        m_options.clock = systemClock();
    if (!m_options.uuids)
        m_options.uuids = defaultScoringUuidSource();
    if (!m_options.loadBaseline)
        m_options.loadBaseline = [] { return ScoringBaseline::loadNow(); };
}

ScoringEvidenceService::~ScoringEvidenceService() = default;

std::optional<QString> ScoringEvidenceService::currentAccountId() const
{
    // A service built without an account reader behaves as if nobody were signed in.
    return m_currentAccountId ? m_currentAccountId() : std::nullopt;
}

int64_t ScoringEvidenceService::nowMillis() const
{
    return m_options.clock().millis();
}

// Loads the baseline on first use, so constructing the service costs no asset reads.
const ScoringBaseline& ScoringEvidenceService::baseline()
{
    // The first load's outcome stays for the service's lifetime, failure included.
    if (m_baselineFailure)
        std::rethrow_exception(m_baselineFailure);
    if (!m_baseline) {
        try {
            m_baseline = m_options.loadBaseline();
        } catch (...) {
            // Keeping the exception means a later save fails at once with the same error instead
            // of reading the assets again. Pending evidence then remains in the buffer's save
            // failures for as long as this service lives.
            m_baselineFailure = std::current_exception();
            throw;
        }
    }
    return *m_baseline;
}

// Builds the complete record without touching the buffer or the database, so capture can still
// refuse it with nothing to undo. The attempt id is drawn anew on each call, which is why a record
// is built once per question and then reused for every retry.
json ScoringEvidenceService::buildRecord(const ScoringSessionBuffer& buffer, const ScoringCapture& in) const
{
    const json profile = ScoringTaskProfiles::profile(in.templateId);
    const double demand = profile.at("demandPrior").get<double>();
    const std::optional<ScoringTimingSample>& sample = in.timing;

    // Help counts whether the capture or the timing sample reports it. Either one also marks the
    // answer as revealed and makes the timing invalid.
    const bool hintUsed = in.assisted || (sample && sample->assisted);
    json reasons = json::array();
    bool readingUnknown = false;
    if (!sample) {
        reasons.push_back("not_instrumented");
    } else {
        for (const QString& r : sample->reasons)
            reasons.push_back(jsonText(r));
        if (in.field == QLatin1String("reading")) {
            // A reading time is usable only for a single required token in a template whose
            // profile allows it. With two required tokens, for instance, "unknown" is added to the
            // reasons and the timing is invalid even if the sample itself had no complaint.
            const bool singleWord = in.requiredTokenCount == 1 && profile.value("singleWordTimingEligible", false);
            readingUnknown = !singleWord;
            if (readingUnknown)
                reasons.push_back("unknown");
        }
    }
    // All conditions must hold together. The duration bounds are inclusive: 1 and 60000 ms pass, 0
    // and 60001 do not. The measured duration is still written to the record when the timing is
    // invalid.
    const bool valid = sample && sample->reasons.isEmpty() && !sample->assisted && sample->activeDurationMs &&
                       *sample->activeDurationMs >= 1 && *sample->activeDurationMs <= 60000 && !hintUsed &&
                       !readingUnknown;

    // A question with a presentation context or a probe draw keeps its own key as the question
    // instance id, because append links those documents to the attempt by comparing their
    // questionId with it. Other questions get a fresh id.
    const bool controlled = buffer.m_presentationContexts.contains(in.questionKey) ||
                            buffer.m_probeDraws.contains(in.questionKey);
    const QString questionInstanceId = controlled ? in.questionKey : m_options.uuids();

    const json language = jsonText(in.language);
    const json field = jsonText(in.field);
    // A supplied selection goes through the scoring encoder and decoder, so the record holds the
    // form that would be read back from storage.
    json selection = in.selection ? decodeScoringJsonUtf8(encodeScoringJsonUtf8(*in.selection))
                                  : defaultSelection(in.language);

    // The device id and sequence are placeholders that append fills in only in the stored copy.
    // The template version is derived from the template id and the presence of timing:
    // "rizuz.color-meaning-verification" becomes "rizuz-color-meaning-verification-v2" with a
    // sample and ends in "-v1" without one.
    return json{
        {"identity",
         {{"attemptId", jsonText(m_options.uuids())},
          {"sessionId", jsonText(buffer.sessionId())},
          {"questionInstanceId", jsonText(questionInstanceId)},
          {"deviceInstanceId", ""},
          {"deviceSequence", 0},
          {"attemptIndex", 0}}},
        {"versions",
         {{"evidenceSchema", 1},
          {"appBuild", "0.9.1+2"},
          {"kernel", "balanced-posterior-v1"},
          {"schedule", ScoringBaseline::kScheduleId},
          {"corpusRevision", "verse-occurrences-classified-lexicon-v1"},
          {"contentRevision", "2026.09.27-morphology-choice-contract"},
          {"templateVersion",
           jsonText(QString(in.templateId).replace(QLatin1Char('.'), QLatin1Char('-')) +
                    (sample ? QLatin1String("-v2") : QLatin1String("-v1")))},
          {"contributionProfileVersion", ScoringTaskProfiles::kProfileVersion}}},
        {"content",
         {{"gameId", jsonText(in.gameId)},
          {"templateId", jsonText(in.templateId)},
          {"contentIds", jsonTextList(in.contentIds ? *in.contentIds : QStringList{in.contentId})},
          {"languages", json::array({language})},
          {"knowledgeUnits",
           json::array({{{"unitId", jsonText(in.unitId)}, {"language", language}, {"field", field}, {"membership", 1}}})},
          {"requiredWordIds", jsonTextList(in.requiredWordIds)},
          {"requiredVerseIds", jsonTextList(in.requiredVerseIds)},
          {"requiredTokenCount", in.requiredTokenCount},
          {"requiredCharacterCount", in.requiredCharacterCount},
          {"candidateCount", in.candidateCount},
          {"choiceCount", in.choiceCount},
          {"mode", in.manual ? "manual" : "adaptive"},
          {"selectedTargets", json::array({{{"language", language}, {"field", field}, {"difficulty", in.difficulty}}})},
          {"actualDemand", json::array({{{"language", language}, {"field", field}, {"demand", demand}}})}}},
        {"outcome",
         {{"firstAttemptCorrect", in.correct ? json(*in.correct) : json(nullptr)},
          {"components", json::array()},
          {"hintUsed", hintUsed},
          {"retried", false},
          {"answerRevealed", hintUsed},
          {"reason", jsonText(in.reason)}}},
        {"timing",
         {{"activeDurationMs", sample && sample->activeDurationMs ? json(*sample->activeDurationMs) : json(nullptr)},
          {"valid", valid},
          {"invalidationReasons", reasons},
          {"inputClass", jsonText(sample ? sample->inputClass : QStringLiteral("unknown"))},
          {"deviceClass", jsonText(sample ? sample->deviceClass : QStringLiteral("unknown"))},
          {"occurredAt", jsonText(m_options.clock().toIso())}}},
        {"selection", std::move(selection)}};
}

// Returns nullopt for deck practice, which records nothing. Malformed input throws straight from
// the call, since this is not a coroutine, while save failures arrive through the returned task.
// The record is already in the buffer when the task is returned.
std::optional<QCoro::Task<>> ScoringEvidenceService::capture(ScoringSessionBuffer& buffer, ScoringCapture in)
{
    if (buffer.origin().source == PracticeSource::deck)
        return std::nullopt;
    if (isActivityOnlyScoringGame(in.gameId))
        throw ScoringFormatError(QStringLiteral("Activity-only game has no proficiency profile"));

    const QPointer<ScoringEvidenceService> self(this);
    const QPointer<ScoringSessionBuffer> target(&buffer);
    if (buffer.m_capturedEvidence.contains(in.questionKey)) {
        // A second answer to the same prompt: the first capture stands; retry what is pending.
        const json first = buffer.m_capturedEvidence.value(in.questionKey).at("outcome").at("firstAttemptCorrect");
        const json now = in.correct ? json(*in.correct) : json(nullptr);
        // While the first answer is still unsaved, a different result is refused, since accepting
        // it would suggest that the new answer had been recorded. Example: first true, now false,
        // save pending gives the error; first true, now true goes on to the retry.
        if (buffer.m_saveFailures.contains(in.questionKey) && first != now)
            return failWith(QStringLiteral("Please retry the original answer while local saving is pending."));
        return flushThenCheck(self, target, in.questionKey);
    }

    static const QStringList languages = {QStringLiteral("H"), QStringLiteral("A"), QStringLiteral("G")};
    // These checks come before the record is built and before the buffer changes. A prompt needs
    // at least two choices, a difficulty from 1 to 5 inclusive, a character count that is not
    // negative and one of the three listed language codes.
    if (!languages.contains(in.language) || in.choiceCount < 2 || in.difficulty < 1 || in.difficulty > 5 ||
        in.requiredCharacterCount < 0)
        throw ScoringArgumentError(QStringLiteral("Malformed scoring prompt"));

    const json record = buildRecord(buffer, in);
    const QString key = in.questionKey;
    const auto presentation = buffer.m_presentationContexts.constFind(key);
    const auto probe = buffer.m_probeDraws.constFind(key);
    const bool controlled = presentation != buffer.m_presentationContexts.constEnd() ||
                            probe != buffer.m_probeDraws.constEnd();
    // Bindings run before anything is recorded, so a mismatch leaves the buffer as it was.
    std::shared_ptr<const ScoringPracticeSelection> selection;
    // A practice selection is kept only for ordinary questions. Append refuses a selection next to
    // a presentation or probe, so storing one here for a controlled question would make its save
    // fail on every try.
    if (in.practiceSelection && !controlled && !record.at("selection").value("isProbe", false)) {
        in.practiceSelection->bind(record);
        selection = in.practiceSelection;
    }
    if (in.attemptDiagnostic)
        in.attemptDiagnostic->bind(record);

    // Copies the context and the draw under the captured maps, so a save or a retry works with
    // what was in force at the time of the answer, even if the live entries change afterwards.
    if (presentation != buffer.m_presentationContexts.constEnd())
        buffer.m_capturedPresentations.insert(key, *presentation);
    if (probe != buffer.m_probeDraws.constEnd())
        buffer.m_capturedProbes.insert(key, *probe);
    if (selection)
        buffer.m_practiceSelections.insert(key, selection);
    if (in.attemptDiagnostic)
        buffer.m_attemptDiagnostics.insert(key, in.attemptDiagnostic);
    buffer.m_capturedEvidence.insert(key, record);
    buffer.m_captureOrder.push_back(key);
    // The owner is fixed at the time of the answer. Append compares it with the account current at
    // save time, so evidence is not stored under an account that was switched to in between.
    buffer.m_captureOwners.insert(key, currentAccountId());

    // The new save waits for the previous chain step, which keeps saves in capture order. The
    // chain is replaced before the caller gets its task, so a following capture queues behind this
    // one.
    const SharedTask<void> previous = buffer.m_evidenceChain;
    buffer.m_evidenceChain = SharedTask<void>(chainedSave(self, target, previous, key));
    return awaitSave(target, buffer.m_evidenceChain, key);
}

// Takes its arguments by value because the coroutine can outlive the call that started it. The
// weak pointers are tested after the wait, as the service or the buffer may have been destroyed
// meanwhile; the save is then dropped.
QCoro::Task<> ScoringEvidenceService::chainedSave(QPointer<ScoringEvidenceService> self,
                                                  QPointer<ScoringSessionBuffer> buffer, SharedTask<void> previous,
                                                  QString key)
{
    try {
        co_await previous.get();
    } catch (...) {
        // An earlier save's outcome never stops a later one.
    }
    if (self && buffer)
        self->save(*buffer, key, {});
}

// Since save records errors instead of throwing them, the finished step says nothing about
// success. The buffer's failure entry for this key decides whether the caller sees an error.
QCoro::Task<> ScoringEvidenceService::awaitSave(QPointer<ScoringSessionBuffer> buffer, SharedTask<void> step,
                                                QString key)
{
    co_await step.get();
    if (buffer && buffer->m_saveFailures.contains(key))
        throw ScoringStateError(QString::fromLatin1(kSaveFailedMessage));
}

// Retries everything pending in the buffer but reports only on the given key. A failure of another
// question stays in the buffer without failing this caller.
QCoro::Task<> ScoringEvidenceService::flushThenCheck(QPointer<ScoringEvidenceService> self,
                                                     QPointer<ScoringSessionBuffer> buffer, QString key)
{
    co_await flushBuffer(self, buffer, {}, false);
    if (buffer && buffer->m_saveFailures.contains(key))
        throw ScoringStateError(QString::fromLatin1(kSaveFailedMessage));
}

QCoro::Task<> ScoringEvidenceService::flush(ScoringSessionBuffer& buffer)
{
    return flushBuffer(QPointer<ScoringEvidenceService>(this), QPointer<ScoringSessionBuffer>(&buffer), {}, false);
}

// The guard runs before and between saves and again inside each one. Thrown between saves, it ends
// the flush and reaches the caller; thrown inside a save, it rolls that save back and is recorded
// as its failure.
QCoro::Task<> ScoringEvidenceService::flushGuarded(ScoringSessionBuffer& buffer, std::function<void()> guard)
{
    return flushBuffer(QPointer<ScoringEvidenceService>(this), QPointer<ScoringSessionBuffer>(&buffer),
                       std::move(guard), true);
}

// Waits for the queued saves first, then goes through the captured keys in order and tries the
// unsaved ones again. Keys that fail again do not stop the loop.
QCoro::Task<> ScoringEvidenceService::flushBuffer(QPointer<ScoringEvidenceService> self,
                                                  QPointer<ScoringSessionBuffer> buffer,
                                                  std::function<void()> guard, bool guarded)
{
    if (!self || !buffer)
        co_return;
    if (guarded && guard)
        guard();
    try {
        co_await buffer->m_evidenceChain.get();
    } catch (...) {
        // Failures stay in the buffer's save failures.
    }
    if (!self || !buffer)
        co_return;
    if (guarded && guard)
        guard();
    // Records captured while this runs are saved by their own chain step as well.
    const std::vector<QString> order = buffer->m_captureOrder;
    for (const QString& key : order) {
        // Checked on every round because a save notifies listeners and the guard is caller code,
        // and either may destroy the service or the buffer.
        if (!self || !buffer)
            co_return;
        if (buffer->m_savedKeys.contains(key))
            continue;
        self->save(*buffer, key, guard);
        if (guarded && guard)
            guard();
    }
}

// Makes one attempt to store a key and turns any exception into an entry in the save failures. A
// key moves to the saved set only after the transaction has returned, and success clears an
// earlier failure. Listeners are told in both cases.
void ScoringEvidenceService::save(ScoringSessionBuffer& buffer, const QString& key,
                                  const std::function<void()>& guard)
{
    if (buffer.m_savedKeys.contains(key))
        return;
    try {
        if (buffer.m_writeGuard)
            buffer.m_writeGuard();
        if (guard)
            guard();
        append(buffer, key, guard);
        buffer.m_savedKeys.insert(key);
        buffer.m_saveFailures.remove(key);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcServices).noquote() << "scoring evidence not saved:" << currentExceptionText(error);
        buffer.m_saveFailures.insert(key, error);
    }
    notifyListeners();
}

// Stores one captured record, or recognises it as already stored. The key must have been captured
// before, as its record is dereferenced without a test. The baseline is obtained first, so a
// failed load ends the save before a transaction opens.
ScoringEvidenceService::AppendResult ScoringEvidenceService::append(ScoringSessionBuffer& buffer, const QString& key,
                                                                    const std::function<void()>& guard)
{
    const ScoringBaseline& base = baseline();
    const json& record = *buffer.m_capturedEvidence.constFind(key);
    const std::optional<QString> owner = buffer.m_captureOwners.value(key);
    const auto presentationIt = buffer.m_capturedPresentations.constFind(key);
    const json* presentation =
        presentationIt == buffer.m_capturedPresentations.constEnd() ? nullptr : &*presentationIt;
    const auto probeIt = buffer.m_capturedProbes.constFind(key);
    const json* probe = probeIt == buffer.m_capturedProbes.constEnd() ? nullptr : &*probeIt;
    const auto selection = buffer.m_practiceSelections.value(key);
    const auto diagnostic = buffer.m_attemptDiagnostics.value(key);

    sql::Database& db = m_database.database();
    AppendResult result = AppendResult::stored;
    // The immediate transaction takes SQLite's write lock at the start, so no other connection can
    // write between the reads of the replay, device and exposure rows and the inserts that depend
    // on them.
    db.transaction(
        [&] {
            // Two absent accounts compare equal, so evidence captured while signed out can be
            // saved while still signed out, but not after signing in.
            if (currentAccountId() != owner)
                refuse("Scoring account changed before local save");
            const json& identity = record.at("identity");
            const QString attemptId = textOf(identity.at("attemptId"));
            const QString questionId = textOf(identity.at("questionInstanceId"));
            // The payload is encoded before device fields are added. A retry therefore yields the
            // same text as the first save, although the stored payload carries a device id and
            // sequence.
            const QString sourcePayload = encodeScoringJson(record);
            if (selection && (presentation || probe))
                refuse("Controlled evidence cannot inherit practice selection");
            const std::optional<QString> selectionText =
                selection ? std::optional<QString>(selection->bind(record)) : std::nullopt;
            const std::optional<QString> diagnosticText =
                diagnostic ? std::optional<QString>(diagnostic->bind(record)) : std::nullopt;

            // Matches on either id, so a second attempt for a question that already has a row is
            // also found; its differing source payload then makes it a conflict.
            const auto existing = db.cachedQueryOne(
                QStringLiteral("SELECT source_payload FROM scoring_attempts WHERE attempt_id = ? OR question_id = ? LIMIT 1"),
                {attemptId, questionId});
            if (existing) {
                // A replay of an earlier save: it must be the very same record and checkpoints.
                if (existing->text(QStringLiteral("source_payload")) != sourcePayload)
                    refuse("Conflicting attempt or question identity");
                if (checkpoint(db, QStringLiteral("practice-selection:") + attemptId) != selectionText)
                    refuse("Conflicting immutable practice selection");
                if (checkpoint(db, ScoringAttemptDiagnostic::checkpointId(attemptId)) != diagnosticText)
                    refuse("Conflicting immutable attempt diagnostic");
                if (const auto stored = checkpoint(db, QStringLiteral("owner:") + attemptId)) {
                    if (decodeScoringJson(*stored).value("accountId", json()) != evidenceOptionalText(owner))
                        refuse("Scoring attempt belongs to another owner");
                }
                result = AppendResult::duplicate;
                return;
            }

            // The device's identity is drawn once, by its first save.
            const auto storedDevice = checkpoint(db, QString::fromLatin1(kDeviceCheckpoint));
            // A new device starts at sequence 0, so its first stored attempt gets 1. Duplicates
            // return before this point and use up no number.
            json device = storedDevice ? decodeScoringJson(*storedDevice)
                                       : json{{"id", jsonText(m_options.uuids())}, {"sequence", 0}, {"time", 0}};
            const int64_t sequence = device.at("sequence").get<int64_t>() + 1;
            // Device time never runs backwards. If the stored time is 5000 and the clock was set
            // back to 4000, this attempt is stamped 5000 while its sequence still rises.
            const int64_t deviceTime = std::max(nowMillis(), device.at("time").get<int64_t>());
            device["sequence"] = sequence;
            device["time"] = deviceTime;

            json stored = record;
            stored["identity"]["deviceInstanceId"] = device.at("id");
            stored["identity"]["deviceSequence"] = sequence;

            const QString templateId = textOf(record.at("content").at("templateId"));
            json exposureIds = json::array();
            for (const auto& id : record.at("content").at("contentIds")) {
                const QString text = textOf(id);
                // Stimulus ids are dropped for this template only. Content ids "a" and
                // "rizuz-stimulus-v1:x" give an exposure key built from "a" alone; under any other
                // template both would count.
                const bool stimulus =
                    templateId == QLatin1String("rizuz.color-meaning-verification") &&
                    std::any_of(rizuzStimulusPrefixes().begin(), rizuzStimulusPrefixes().end(),
                                [&](const QString& prefix) { return text.startsWith(prefix); });
                if (!stimulus)
                    exposureIds.push_back(id);
            }
            const QString exposureKey = QStringLiteral("exposure:") + templateId + QLatin1Char(':') +
                                        encodeScoringJson(exposureIds);
            std::optional<int64_t> lastExposure;
            if (const auto last = checkpoint(db, exposureKey)) {
                bool ok = false;
                // Text that does not parse as a number is treated as no earlier exposure, not as
                // an error.
                const qlonglong value = last->trimmed().toLongLong(&ok);
                if (ok)
                    lastExposure = value;
            }
            const QString canonicalKey =
                QStringLiteral("canonical-exposure:") +
                scoringFingerprint(json::array({jsonText(templateId), exposureIds}));
            // A second source for the last exposure, keyed by a fingerprint of the template and
            // the same ids. The later of the two times wins, and a time that is not an integer is
            // ignored.
            if (const auto canonical = checkpoint(db, canonicalKey)) {
                const json time = decodeScoringJson(*canonical).value("time", json());
                if (time.is_number_integer())
                    lastExposure = std::max(lastExposure.value_or(0), time.get<int64_t>());
            }
            // A repeat flag already set by the selection is kept. Otherwise the age decides: at
            // device time 90,000,000 a last exposure at 10,000,000 is 80,000,000 ms old and counts
            // as a repeat, while one at 3,600,000 is exactly at the limit and does not.
            const bool repeat = record.at("selection").value("repeatExposure", false) == true ||
                                (lastExposure && deviceTime - *lastExposure < kRepeatExposureWindowMs);
            stored["selection"]["repeatExposure"] = repeat;

            // Validation sees the final copy, with device fields and repeat flag filled in, and
            // comes before the first write of this transaction.
            base.validate(stored);

            const auto schedule =
                db.cachedQueryOne(QStringLiteral("SELECT checksum FROM grading_schedule_versions WHERE schedule_id = ?"),
                            {QString::fromLatin1(ScoringBaseline::kScheduleId)});
            // A schedule id stands for one baseline payload. If the database holds another
            // checksum under it, the save is refused, so attempts graded under different
            // definitions never share an id.
            if (schedule && schedule->text(QStringLiteral("checksum")) != base.checksum())
                refuse("Scoring schedule identity conflict");
            // The row is present after the first save; binding the 300 KB payload again is skipped.
            if (!schedule) {
                db.exec(QStringLiteral("INSERT OR IGNORE INTO grading_schedule_versions (schedule_id, payload, checksum) "
                                       "VALUES (?, ?, ?)"),
                        {QString::fromLatin1(ScoringBaseline::kScheduleId), base.payload(), base.checksum()});
            }

            const QVariant time = QVariant::fromValue<qint64>(deviceTime);
            // Keeps both forms: the completed payload, and the source payload that later replays
            // are compared with.
            db.cachedExec(QStringLiteral("INSERT INTO scoring_attempts (attempt_id, question_id, session_id, payload, "
                                   "source_payload, created_at, evaluated) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                    {attemptId, questionId, textOf(identity.at("sessionId")), encodeScoringJson(stored), sourcePayload,
                     time});
            db.cachedExec(QStringLiteral("INSERT INTO scoring_outbox (attempt_id, status, created_at) VALUES (?, 'local_only', ?)"),
                    {attemptId, time});
            if (selectionText)
                putCheckpoint(db, QStringLiteral("practice-selection:") + attemptId, *selectionText, false);
            if (diagnosticText)
                putCheckpoint(db, ScoringAttemptDiagnostic::checkpointId(attemptId), *diagnosticText, false);

            json ownerRecord = {{"accountId", evidenceOptionalText(owner)}};
            const json ownerId = evidenceOptionalText(owner);
            const json question = jsonText(questionId);
            // The context is linked only if its account and question agree with this attempt;
            // otherwise the link is left out and the save goes on. Without an account, a context
            // whose accountId is null or missing still matches.
            if (presentation && presentation->value("accountId", json()) == ownerId &&
                presentation->value("questionId", json()) == question)
                ownerRecord["presentationContextId"] = presentation->value("contextId", json());
            // A probe needs a signed-in owner and a matching session as well. Its delivery receipt
            // is added only when the delivery names the same draw, question and session, so a draw
            // can be linked without a receipt.
            if (owner && probe && probe->value("accountId", json()) == ownerId &&
                probe->value("questionId", json()) == question &&
                probe->value("sessionId", json()) == identity.at("sessionId")) {
                const json drawId = probe->value("drawId", json());
                ownerRecord["probeDrawId"] = drawId;
                const json delivery = probe->value("delivery", json());
                if (delivery.is_object() && delivery.value("drawId", json()) == drawId &&
                    delivery.value("questionId", json()) == question &&
                    delivery.value("sessionId", json()) == identity.at("sessionId"))
                    ownerRecord["probeDeliveryId"] = delivery.value("receiptId", json());
            }
            putCheckpoint(db, QStringLiteral("owner:") + attemptId, encodeScoringJson(ownerRecord), false);

            const QString reason = textOf(record.at("outcome").at("reason"));
            // A prompt that was invalid or unavailable does not refresh the exposure time, so the
            // next proper showing is not marked as a repeat because of it.
            if (reason != QLatin1String("invalid_prompt") && reason != QLatin1String("unavailable"))
                putCheckpoint(db, exposureKey, QString::number(deviceTime), true);
            db.cachedExec(QStringLiteral("INSERT INTO scoring_receipts (attempt_id, status, created_at) VALUES (?, 'collected', ?)"),
                    {attemptId, time});
            // The advanced sequence and time are committed together with the attempt. If anything
            // fails, they roll back too, and the retry takes the same next number.
            putCheckpoint(db, QString::fromLatin1(kDeviceCheckpoint), encodeScoringJson(device), true);

            // A stale session or a changed owner at the very end still rolls everything back.
            if (buffer.m_writeGuard)
                buffer.m_writeGuard();
            if (guard)
                guard();
        },
        sql::Database::TxKind::Immediate);
    return result;
}

} // namespace zyv

#include "moc_scoring_evidence_service.cpp"
