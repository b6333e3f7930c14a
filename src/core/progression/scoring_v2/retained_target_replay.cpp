/*
 * Replays an owner's stored attempts in a strict order to rebuild practice targets per language
 * and skill, and on request a score projection. The public entry points go through replay, which
 * checks and filters rows into records, sorts them by device sequence or by an imported order,
 * then feeds every record that is not a repeated copy to its field's target and, when projecting,
 * to the accumulator. Running state lives in ReplayProgress, which callers of advance and
 * beginOrdered keep between calls. Rows of another account are passed over, while malformed or
 * conflicting evidence of the owner ends the replay with an exception.
 */
#include "core/progression/scoring_v2/retained_target_replay.h"

#include "core/progression/scoring_v2/field_scores.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_practice_selection.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "platform/sqlite/database.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace zyv {

namespace {

// Relies on failScoringFormat not returning: the checks below go straight on to use the value they
// have just tested.
[[noreturn]] void malformed()
{
    failScoringFormat("Malformed retained practice evidence");
}

// Callers test only the type of what comes back, so a missing member and one of the wrong type
// take the same path.
const json& member(const json& object, const char* key)
{
    return jsonutil::memberOrNull(object, key);
}

// The returned reference points into the given document, so it must not be kept longer than that
// document.
const json& objectAt(const json& object, const char* key)
{
    const json& value = member(object, key);
    if (!value.is_object())
        malformed();
    return value;
}

const json& listAt(const json& object, const char* key)
{
    const json& value = member(object, key);
    if (!value.is_array())
        malformed();
    return value;
}

// The one element of a list that must hold exactly one.
const json& single(const json& list)
{
    if (list.size() != 1)
        malformed();
    return list.front();
}

QString textAt(const json& object, const char* key)
{
    const json& value = member(object, key);
    if (!value.is_string())
        malformed();
    return textOf(value);
}

bool isText(const json& value, const QString& expected)
{
    return value.is_string() && textOf(value) == expected;
}

json replayOptionalText(const std::optional<QString>& text)
{
    return text ? jsonText(*text) : json(nullptr);
}

// Counts from the UTF-16 units without building a UTF-8 copy. A character outside the basic plane
// is two units: its high surrogate adds all 4 bytes and its low surrogate none. For example "a"
// adds 1, "א" adds 2 and "€" adds 3.
int64_t utf8Length(const QString& text)
{
    int64_t n = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c))
            n += 4;
        else if (!QChar::isLowSurrogate(c))
            n += 3;
    }
    return n;
}

// Owner checkpoint members that may not occur together with a practice diagnostic; replay fails
// when it finds such a pair.
const char* const kControlledKeys[] = {"catalogAssignmentId", "presentationContextId", "probeDrawId", "probeDeliveryId"};

// One attempt that came through the first pass of replay. The payload pointer leads into
// RetainedPayloads, not into the record, so sorting and moving records leaves it valid.
struct Record {
    // Index into the rows given to replay; the import order finds the record's place through it.
    size_t row = 0;
    const json* decodedPayload = nullptr;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::vocabulary;
    QString unitId;
    bool rejected = false;
    std::optional<QString> diagnosticPayload;
    // The band the practice target sees: the ceiling replayed from the diagnostics when there is
    // one, otherwise priorBand. The projection is given priorBand instead.
    int observedBand = 1;
    bool verifiedCeiling = false;
    int priorBand = 1;
    std::optional<int64_t> createdAt;

    const json& payload() const { return *decodedPayload; }
};

// The text that tells two records of one attempt apart: payload, practice record and rejection.
QString fingerprintText(const Record& record)
{
    // Builds a three-element array as text, such as [payload,null,false] for an accepted attempt
    // without diagnostics. Equal texts mean the same attempt stored twice.
    return QStringLiteral("[") + encodeScoringJson(record.payload()) + QLatin1Char(',') +
           encodeScoringJson(replayOptionalText(record.diagnosticPayload)) +
           (record.rejected ? QStringLiteral(",true]") : QStringLiteral(",false]"));
}

} // namespace

RetainedAttemptRow RetainedAttemptRow::fromMap(const sql::Row& row)
{
    RetainedAttemptRow r;
    r.attemptId = row.text(QStringLiteral("attempt_id"));
    r.questionId = row.text(QStringLiteral("question_id"));
    r.sessionId = row.text(QStringLiteral("session_id"));
    r.payload = row.text(QStringLiteral("payload"));
    r.sourcePayload = row.text(QStringLiteral("source_payload"));
    const sql::Value& created = row.value(QStringLiteral("created_at"));
    // A null, text or floating-point value leaves createdAt empty instead of being converted. A
    // projection later fails on such a row, while a plain reconstruction accepts it.
    if (created.typeId() == QMetaType::LongLong || created.typeId() == QMetaType::Int)
        r.createdAt = created.toLongLong();
    r.outboxStatus = row.optText(QStringLiteral("outbox_status"));
    r.ownerPayload = row.optText(QStringLiteral("owner_payload"));
    r.diagnosticPayload = row.optText(QStringLiteral("diagnostic_payload"));
    // The column may be absent from the row, so it is read only after asking for it.
    if (row.has(QStringLiteral("server_receipt")))
        r.serverReceipt = row.optText(QStringLiteral("server_receipt"));
    return r;
}

// Keeps a pointer to the rows, not a copy: the vector must outlive this object and stay unchanged.
// The payload list gets its full size here and does not grow, which is what keeps references from
// at() valid.
RetainedPayloads::RetainedPayloads(const std::vector<RetainedAttemptRow>& rows)
    : m_rows(&rows), m_payloads(rows.size()), m_decoded(rows.size(), false), m_validated(rows.size(), false)
{
}

json& RetainedPayloads::at(size_t i)
{
    if (!m_decoded[i]) {
        m_payloads[i] = decodeScoringJson((*m_rows)[i].payload);
        // Set only after decoding has succeeded, so a text that throws is tried again on the next
        // call instead of passing as an empty payload.
        m_decoded[i] = true;
    }
    return m_payloads[i];
}

// Only the shape is checked here. Whether the named attempts exist and match their fingerprints is
// settled in order(), and replay compares the account with its context.
RetainedPracticeImportOrder RetainedPracticeImportOrder::fromMap(const json& payload)
{
    auto require = [](bool ok) {
        if (!ok)
            failScoringFormat("Invalid retained practice import order");
    };
    require(payload.is_object());
    const json& schema = member(payload, "schema");
    require(schema.is_number_integer() && schema.get<int64_t>() == 1);
    require(member(payload, "accountId").is_string() && member(payload, "continuationDeviceId").is_string());
    const json& prefix = member(payload, "prefix");
    require(prefix.is_array());
    RetainedPracticeImportOrder order;
    order.m_accountId = textOf(payload.at("accountId"));
    order.m_continuationDeviceId = textOf(payload.at("continuationDeviceId"));
    for (const json& entry : prefix) {
        require(entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string());
        order.m_prefix.emplace_back(textOf(entry[0]), textOf(entry[1]));
    }
    return order;
}

// A missing or non-integer sequence fails here, but an empty device id or a sequence below 1 is
// returned as it is. validateSequences rejects both, and the main pass of replay rejects the low
// sequence.
std::pair<QString, int64_t> RetainedPracticeImportOrder::identity(const json& payload)
{
    const json& id = objectAt(payload, "identity");
    const json& sequence = member(id, "deviceSequence");
    if (!sequence.is_number_integer())
        malformed();
    return {textAt(id, "deviceInstanceId"), sequence.get<int64_t>()};
}

// Hashes the stored texts as they stand, so a payload with the same content but other spacing or
// member order gives another fingerprint. The outbox status and the checkpoints stay out, so a
// change in them does not unbind an import order.
QString RetainedPracticeImportOrder::fingerprint(const RetainedAttemptRow& row)
{
    return scoringFingerprint(json::array({jsonText(row.attemptId), jsonText(row.questionId), jsonText(row.sessionId),
                                           jsonText(row.payload), jsonText(row.sourcePayload),
                                           row.createdAt ? json(*row.createdAt) : json(nullptr)}));
}

// Takes the rows in the order of the indices. Each device's sequences must rise strictly but may
// have gaps, and a question may occur only once across all devices. Devices A and B as A1, B1, A3
// pass; A3, A1 fails, and so does A1, A1.
void RetainedPracticeImportOrder::validateSequences(const std::vector<DecodedAttemptRow>& rows,
                                                    const std::vector<size_t>& indices)
{
    QHash<QString, int64_t> last;
    QSet<QString> questions;
    for (size_t i : indices) {
        const auto [device, sequence] = identity(*rows[i].payload);
        const QString& question = rows[i].row->questionId;
        const auto previous = last.constFind(device);
        if (device.isEmpty() || sequence < 1 || (previous != last.constEnd() && sequence <= *previous) ||
            questions.contains(question))
            failScoringFormat("Conflicting retained import sequence");
        last.insert(device, sequence);
        questions.insert(question);
    }
}

// Works on a copy of the indices and reuses it for the result. An empty list comes back empty.
// Sequences 5, 2, 9 at indices 0, 1, 2 give 1, 0, 2.
std::vector<size_t> RetainedPracticeImportOrder::deviceOrder(const std::vector<DecodedAttemptRow>& rows,
                                                             std::vector<size_t> indices)
{
    std::optional<QString> device;
    std::vector<std::pair<int64_t, size_t>> keyed;
    for (size_t i : indices) {
        const auto [id, sequence] = identity(*rows[i].payload);
        if (device && *device != id)
            failScoringFormat("Unordered native namespace");
        device = id;
        keyed.emplace_back(sequence, i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    indices.clear();
    for (const auto& [sequence, i] : keyed)
        indices.push_back(i);
    // Sorting puts equal sequences side by side, where this check rejects them, so no order is
    // made up for a tie.
    validateSequences(rows, indices);
    return indices;
}

// Puts the attempts named by the prefix first, in its order, then the remaining rows by device
// sequence. With rows X, Y, Z and a prefix of Y, X the result is 1, 0, 2. Every prefix entry must
// be among the rows with an unchanged fingerprint, so rows that hold only part of the prefix fail.
std::vector<size_t> RetainedPracticeImportOrder::order(const std::vector<DecodedAttemptRow>& rows) const
{
    QHash<QString, size_t> index;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (index.contains(rows[i].row->attemptId))
            failScoringFormat("Duplicate import order attempt");
        index.insert(rows[i].row->attemptId, i);
    }
    std::vector<size_t> ordered;
    for (const auto& [attemptId, fingerprintText] : m_prefix) {
        const auto it = index.constFind(attemptId);
        if (it == index.constEnd() || fingerprint(*rows[*it].row) != fingerprintText)
            failScoringFormat("Unbound retained practice import order");
        ordered.push_back(*it);
        // Whatever stays in the index is a leftover row. Erasing also makes a prefix that names
        // one attempt twice fail, since the second lookup finds nothing.
        index.erase(it);
    }
    std::vector<size_t> leftover;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (index.contains(rows[i].row->attemptId))
            leftover.push_back(i);
    }
    leftover = deviceOrder(rows, std::move(leftover));
    for (size_t i : leftover) {
        if (identity(*rows[i].payload).first != m_continuationDeviceId)
            failScoringFormat("Foreign continuation of local import order");
    }
    ordered.insert(ordered.end(), leftover.begin(), leftover.end());
    // The leftovers were checked only among themselves. This run over the joined list also rejects
    // a leftover whose sequence is not above the same device's last one in the prefix, or whose
    // question the prefix already holds.
    validateSequences(rows, ordered);
    return ordered;
}

RetainedVocabularyTargetReplay::RetainedVocabularyTargetReplay(ScoringBaseline baseline)
    : m_baseline(std::move(baseline))
{
}

// Runs without a projection on a fresh progress. In this mode only the two gloss-recognition
// templates reach the targets, and stored payloads are not compared with their source capture.
PracticeTargetVector RetainedVocabularyTargetReplay::reconstruct(
    const ScoreSnapshot& snapshot, const std::vector<RetainedAttemptRow>& rows,
    const std::optional<RetainedPracticeImportOrder>& importOrder) const
{
    ReplayProgress progress;
    ReplayResult result = replay(snapshot.context(), rows, importOrder, false, nullptr, progress, false);
    return PracticeTargetVector(snapshot.context(), std::move(result.targets), snapshot, result.reconstruction);
}

VocabularyScoreProjection RetainedVocabularyTargetReplay::project(
    const ScoreSnapshotContext& context, const std::vector<RetainedAttemptRow>& rows,
    const std::optional<RetainedPracticeImportOrder>& importOrder, int64_t importOrderBytes,
    RetainedPayloads* payloads) const
{
    ReplayProgress progress;
    const ReplayResult result = replay(context, rows, importOrder, true, payloads, progress, false);
    // The row count and the bytes cover all rows passed in, including those that replay skipped as
    // another owner's.
    return progress.accumulator.freeze(context, result.targets, result.reconstruction, int(rows.size()),
                                       importOrderBytes + retainedBytes(rows));
}

// The progress is updated in place with no rollback. The attempt count already grows in the first
// pass, so after an exception the progress may be partly advanced and must not be used further.
void RetainedVocabularyTargetReplay::advance(const ScoreSnapshotContext& context,
                                             const std::vector<RetainedAttemptRow>& rows, ReplayProgress& progress,
                                             RetainedPayloads* payloads) const
{
    replay(context, rows, std::nullopt, true, payloads, progress, true);
}

void RetainedVocabularyTargetReplay::beginOrdered(const ScoreSnapshotContext& context,
                                                  const std::vector<RetainedAttemptRow>& rows,
                                                  const RetainedPracticeImportOrder& importOrder,
                                                  ReplayProgress& progress, RetainedPayloads* payloads) const
{
    replay(context, rows, importOrder, true, payloads, progress, false);
}

// Ids, the creation time and the outbox status are not counted. The import order belongs to no
// row, so project adds its size separately.
int64_t RetainedVocabularyTargetReplay::retainedBytes(const std::vector<RetainedAttemptRow>& rows)
{
    int64_t bytes = 0;
    for (const RetainedAttemptRow& row : rows) {
        bytes += utf8Length(row.payload) + utf8Length(row.sourcePayload);
        for (const auto* optional : {&row.ownerPayload, &row.diagnosticPayload, &row.serverReceipt}) {
            if (*optional)
                bytes += utf8Length(**optional);
        }
    }
    return bytes;
}

// Works in three stages: check and filter the rows into records, order the records, then feed them
// one by one into the progress. With continuing set, the counters, seen units and targets already
// in the progress are built upon.
RetainedVocabularyTargetReplay::ReplayResult RetainedVocabularyTargetReplay::replay(
    const ScoreSnapshotContext& context, const std::vector<RetainedAttemptRow>& rows,
    const std::optional<RetainedPracticeImportOrder>& importOrder, bool projecting, RetainedPayloads* given,
    ReplayProgress& progress, bool continuing) const
{
    // An import order ranks its whole prefix from the start, so it cannot be applied to a tail of
    // the history.
    if (continuing && importOrder)
        throw ReplayDiscontinuity("an import order is replayed whole");
    // Null means no projection; the code below uses this pointer as its test for projecting.
    VocabularyProjectionAccumulator* projection = projecting ? &progress.accumulator : nullptr;
    const VocabularyPracticeSelector selector(m_baseline);
    const json contextAccount = replayOptionalText(context.accountId);
    const json plainOwner = {{"accountId", contextAccount}};
    const QString plainOwnerText = encodeScoringJson(plainOwner);

    // Payloads are decoded at most once; rows of the owner that the first pass skips are decoded
    // too when an import order needs their identity.
    std::optional<RetainedPayloads> own;
    // Without payloads from the caller, a local set is made that lives until the end of this call.
    // The records point into it.
    RetainedPayloads& payloads = given ? *given : own.emplace(rows);
    std::vector<bool> owned(rows.size(), false);
    auto payloadOf = [&payloads](size_t i) -> const json& { return payloads.at(i); };

    // Keeps the demand of each template for this call, so rows sharing a template look it up once.
    QHash<QString, double> demandPriors;
    auto demandPrior = [&demandPriors](const QString& templateId) {
        auto it = demandPriors.constFind(templateId);
        if (it == demandPriors.constEnd())
            it = demandPriors.insert(templateId, ScoringTaskProfiles::demand(templateId));
        return *it;
    };

    std::vector<Record> records;
    // Owners decoded from their text; a plain owner checkpoint points at plainOwner instead.
    std::vector<json> ownerDocuments(rows.size());
    int& retainedAttempts = progress.retainedAttempts;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RetainedAttemptRow& row = rows[i];
        // An attempt without an owner checkpoint cannot be tied to an account and is left out, not
        // treated as an error.
        if (!row.ownerPayload)
            continue;
        // Most owner checkpoints are exactly the plain record of the owner; others are decoded.
        const bool plain = *row.ownerPayload == plainOwnerText;
        if (!plain)
            ownerDocuments[i] = decodeScoringJson(*row.ownerPayload);
        const json& owner = plain ? plainOwner : ownerDocuments[i];
        if (!owner.is_object() || !owner.contains("accountId"))
            continue;
        const json& account = owner.at("accountId");
        // Null is a valid account and matches only a context without one; a context with an
        // account does not pick up such rows.
        if (!(account.is_null() || account.is_string()) || !(account == contextAccount))
            continue;
        // Marked before the template and unit filters below, because an import order may name
        // attempts that yield no record.
        owned[i] = true;

        const json& payload = payloadOf(i);
        if (!payloads.validated(i))
            m_baseline.validate(payload);
        const json& versions = objectAt(payload, "versions");
        const json& identity = objectAt(payload, "identity");
        // An attempt of the owner with other versions is not skipped: it fails the whole replay.
        // The three ids in the payload must also equal the row's columns, since later steps use
        // either side.
        if (!isJsonText(member(versions, "kernel"), "balanced-posterior-v1") ||
            !isJsonText(member(versions, "schedule"), "baseline-phase1-identity-v2") ||
            !isJsonText(member(versions, "corpusRevision"), "verse-occurrences-classified-lexicon-v1") ||
            !isJsonText(member(versions, "contentRevision"), "2026.09.27-morphology-choice-contract") ||
            !member(identity, "attemptId").is_string() || textOf(identity.at("attemptId")) != row.attemptId ||
            !member(identity, "questionInstanceId").is_string() ||
            textOf(identity.at("questionInstanceId")) != row.questionId ||
            !member(identity, "sessionId").is_string() || textOf(identity.at("sessionId")) != row.sessionId)
            failScoringFormat("Incompatible retained practice evidence");

        std::optional<int> retainedBand;
        if (projection) {
            // The scorers are asked in turn and the first band found wins. Without a projection
            // none is asked, so the band stays empty and the template test below lets only gloss
            // recognition through.
            retainedBand = SimpleReadingScore::retainedBand(payload);
            if (!retainedBand)
                retainedBand = SimpleMorphologyScore::retainedBand(payload);
            if (!retainedBand)
                retainedBand = SimpleComprehensionScore::retainedBand(payload);
        }
        // Counted before the template and unit filters, so the total includes owned attempts that
        // never reach a target.
        ++retainedAttempts;

        const json& content = objectAt(payload, "content");
        const QString templateId = textAt(content, "templateId");
        if (!retainedBand && templateId != QLatin1String("zidiz.gloss-recognition") &&
            templateId != QLatin1String("placement.gloss-recognition"))
            continue;

        const json& letterValue = single(listAt(content, "languages"));
        if (!letterValue.is_string())
            malformed();
        const QString letter = textOf(letterValue);
        const json& units = listAt(content, "knowledgeUnits");
        QString skillId = QStringLiteral("vocabulary");
        QString unitId;
        if (retainedBand) {
            // Here the unit itself names its field and id. In the other branch the id is built
            // from the content: letter "H" and content id "42" give "H:vocabulary:42", which the
            // stored unit must then match.
            const json& unit = single(units);
            skillId = textAt(unit, "field");
            unitId = textAt(unit, "unitId");
        } else {
            const json& contentId = single(listAt(content, "contentIds"));
            if (!contentId.is_string())
                malformed();
            unitId = letter + QStringLiteral(":vocabulary:") + textOf(contentId);
        }
        // There must be exactly one unit, agreeing in id, field and language, with a membership of
        // exactly 1. Evidence shared among several units fails rather than being split.
        const bool unitResolved = units.size() == 1 && units.front().is_object() &&
                                  isText(member(units.front(), "unitId"), unitId) &&
                                  isText(member(units.front(), "field"), skillId) &&
                                  isText(member(units.front(), "language"), letter) &&
                                  member(units.front(), "membership").is_number() &&
                                  member(units.front(), "membership").get<double>() == 1.0;
        if (!unitResolved)
            failScoringFormat("Unresolved lexical practice evidence");
        // Comes after the unit check on purpose of order: a unit without a baseline weight is
        // skipped quietly, but only once its evidence has proved consistent.
        if (!retainedBand && !m_baseline.weights().contains(unitId))
            continue;

        const json& demands = listAt(content, "actualDemand");
        const json& components = listAt(objectAt(payload, "outcome"), "components");
        // The stored demand must equal the template's demand exactly, with no tolerance, and the
        // outcome must have no components.
        const bool demandSupported =
            demands.size() == 1 && demands.front().is_object() &&
            isText(member(demands.front(), "language"), letter) &&
            isText(member(demands.front(), "field"), skillId) &&
            member(demands.front(), "demand").is_number() &&
            member(demands.front(), "demand").get<double>() == demandPrior(templateId) &&
            components.empty();
        if (!demandSupported)
            failScoringFormat("Unsupported lexical practice demand");
        const auto language = scoringLanguageFromLetter(letter);
        if (!language)
            failScoringFormat("Unknown practice language");

        Record record;
        record.row = i;
        record.decodedPayload = &payload;
        record.language = *language;
        record.skill = languageSkillFromId(skillId);
        record.unitId = unitId;
        // A rejected attempt still becomes a record. It takes its place in the sequence and marks
        // its unit as seen, but is not eligible.
        record.rejected = row.outboxStatus == QLatin1String("rejected");
        record.diagnosticPayload = row.diagnosticPayload;
        record.createdAt = row.createdAt;
        if (retainedBand) {
            record.priorBand = *retainedBand;
        } else {
            const auto band = selector.bandOfUnit(unitId);
            // A unit for which the selector has no band counts as band 1.
            record.priorBand = band.value_or(1);
        }

        // The diagnostics need the decoded source, so it is decoded at once for them. Otherwise it
        // stays empty and the projection first tries to bind the row without decoding.
        std::optional<json> source;
        if (row.diagnosticPayload)
            source = decodeScoringJson(row.sourcePayload);
        if (projection) {
            // A capture holds no device identity yet; when the stored payload with the values a
            // capture has gives the source text, the source holds those values, and decoding it
            // would only confirm them. A source text that is the payload with one repeat value
            // holds that member as written, so a value it does not hold is not encoded to compare.
            bool bound = false;
            for (bool repeat : {false, true}) {
                if (!bound && !source) {
                    static const json captured[] = {
                        {{"identity", {{"deviceInstanceId", ""}, {"deviceSequence", 0}}}, {"selection", {{"repeatExposure", false}}}},
                        {{"identity", {{"deviceInstanceId", ""}, {"deviceSequence", 0}}}, {"selection", {{"repeatExposure", true}}}}};
                    static const QLatin1StringView written[] = {QLatin1StringView("\"repeatExposure\":false"),
                                                                QLatin1StringView("\"repeatExposure\":true")};
                    if (row.sourcePayload.contains(written[repeat ? 1 : 0]))
                        bound = ScoringPracticeSelection::storedMatchesSourceInPlace(
                            payloads.at(i), captured[repeat ? 1 : 0], row.sourcePayload);
                }
            }
            // Reached when the shortcut did not match or was not tried because the source is
            // already decoded; this full comparison decides.
            if (!bound) {
                if (!source)
                    source = decodeScoringJson(row.sourcePayload);
                bound = ScoringPracticeSelection::storedMatchesSourceInPlace(payloads.at(i), *source, row.sourcePayload);
            }
            // The creation time is required here because the main pass dereferences it when it
            // feeds the projection.
            if (!bound || !row.createdAt)
                failScoringFormat("Unbound retained projection capture");
        }
        std::optional<int> ceiling;
        if (row.diagnosticPayload) {
            for (const char* key : kControlledKeys) {
                if (owner.contains(key))
                    failScoringFormat("Controlled evidence has practice diagnostics");
            }
            // A projection has just bound the stored payload to this source above.
            ceiling = ScoringPracticeSelection::replayCeiling(*row.diagnosticPayload, row.sourcePayload, *source,
                                                              payloads.at(i), record.priorBand, m_baseline.checksum(),
                                                              projection != nullptr);
        }
        // With a prior band of 3 and a replayed ceiling of 2 the observed band is 2; without
        // diagnostics it stays 3.
        record.observedBand = ceiling.value_or(record.priorBand);
        record.verifiedCeiling = ceiling.has_value();
        records.push_back(std::move(record));
    }

    // Ordering.
    if (!importOrder) {
        // A reference into the progress: the first record of a fresh history fixes the device, and
        // records of a later advance must come from the same one.
        std::optional<QString>& device = progress.deviceId;
        std::vector<std::pair<int64_t, size_t>> keyed;
        for (size_t r = 0; r < records.size(); ++r) {
            const auto [id, sequence] = RetainedPracticeImportOrder::identity(records[r].payload());
            if (device && *device != id)
                failScoringFormat("Unordered multi-device practice history");
            // Going on from a checkpoint needs every later record to come later on the device.
            if (continuing && sequence <= progress.lastSequence)
                throw ReplayDiscontinuity("an attempt comes before the checkpoint's last one");
            device = id;
            keyed.emplace_back(sequence, r);
        }
        // Being stable, the sort keeps equal sequences in row order. The main pass then drops an
        // identical copy or fails on a conflict.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Record> sorted;
        sorted.reserve(records.size());
        for (const auto& [sequence, r] : keyed)
            sorted.push_back(std::move(records[r]));
        records = std::move(sorted);
    } else {
        // A context without an account cannot use an import order at all.
        if (!context.accountId || importOrder->accountId() != *context.accountId)
            failScoringFormat("Foreign retained import order");
        // Takes every owned row, also those that gave no record, since the prefix must find all
        // its attempts. rowOf leads from this shorter list back to the original row index.
        std::vector<DecodedAttemptRow> orderRows;
        std::vector<size_t> rowOf;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!owned[i])
                continue;
            orderRows.push_back({&rows[i], &payloadOf(i)});
            rowOf.push_back(i);
        }
        const std::vector<size_t> order = importOrder->order(orderRows);
        // What follows the order comes from its continuation device alone, each attempt later on
        // it than every one before: the progress goes on as that device's history.
        progress.deviceId = importOrder->continuationDeviceId();
        for (const size_t o : order) {
            const auto [device, sequence] = RetainedPracticeImportOrder::identity(*orderRows[o].payload);
            if (device == importOrder->continuationDeviceId())
                if (!importOrder || device == importOrder->continuationDeviceId())
            progress.lastSequence = std::max(progress.lastSequence, sequence);
        }
        // Turns the order around, from place to row into row to place. If rowOf is 1, 3, 4 and the
        // order is 2, 0, 1, then row 4 gets place 0, row 1 place 1 and row 3 place 2. Rows without
        // an owner match keep 0, but no record refers to them.
        std::vector<size_t> position(rows.size(), 0);
        for (size_t p = 0; p < order.size(); ++p)
            position[rowOf[order[p]]] = p;
        std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
            return position[a.row] < position[b.row];
        });
    }

    // Main pass.
    QHash<QString, const Record*> attempts;
    QSet<QString> positions;
    QHash<QString, const Record*> questions;
    // Part of the progress, so a unit met in an earlier call counts as already seen when advance
    // goes on.
    QSet<QString>& seenUnits = progress.seenUnits;
    ScoreFieldMap<FieldPracticeTarget>& targets = progress.targets;
    int& eligibleResponses = progress.eligibleResponses;
    int& verifiedCeilingResponses = progress.verifiedCeilingResponses;
    for (const Record& record : records) {
        const json& payload = record.payload();
        const json& identity = payload.at("identity");
        const json& content = payload.at("content");
        const json& outcome = payload.at("outcome");
        const QString attemptId = textOf(identity.at("attemptId"));
        // Attempt ids repeat only in doubtful histories, so the texts are compared only then.
        if (const auto seen = attempts.constFind(attemptId); seen != attempts.constEnd()) {
            if (fingerprintText(**seen) == fingerprintText(record))
                continue;
            failScoringFormat("Conflicting practice attempt");
        }
        attempts.insert(attemptId, &record);

        const auto [device, sequence] = RetainedPracticeImportOrder::identity(payload);
        // The null character keeps device and number apart: without it, device "a1" with sequence
        // 2 and device "a" with sequence 12 would both read "a12".
        const QString position = device + QChar(0) + QString::number(sequence);
        if (sequence < 1 || positions.contains(position))
            failScoringFormat("Conflicting practice sequence");
        positions.insert(position);
        progress.lastSequence = std::max(progress.lastSequence, sequence);

        const QString questionId = textOf(identity.at("questionInstanceId"));
        // The same question under another attempt id is dropped if session, content and
        // diagnostics agree. The outcome is not compared, so the first answer in replay order
        // stands. With an import order, a repeated question has already failed in
        // validateSequences.
        if (const auto earlier = questions.constFind(questionId); earlier != questions.constEnd()) {
            const json& before = (*earlier)->payload();
            if (before.at("identity").at("sessionId") == identity.at("sessionId") &&
                encodeScoringJsonUtf8(before.at("content")) == encodeScoringJsonUtf8(content) &&
                (*earlier)->diagnosticPayload == record.diagnosticPayload)
                continue;
            failScoringFormat("Conflicting semantic practice question");
        }
        questions.insert(questionId, &record);

        // Set before eligibility is looked at, so a rejected or unanswered attempt also uses up
        // the unit's first exposure.
        const bool firstExposure = !seenUnits.contains(record.unitId);
        seenUnits.insert(record.unitId);

        const json& correct = member(outcome, "firstAttemptCorrect");
        // A rejected attempt, one with another reason than "answered" or one without a true or
        // false result is not eligible.
        const bool eligible = !record.rejected && isJsonText(member(outcome, "reason"), "answered") && correct.is_boolean();
        const bool assisted = jsonutil::isTrue(outcome, "hintUsed") || jsonutil::isTrue(outcome, "answerRevealed");
        // A unit seen before is a repeat whatever the payload says. The stored flag matters only
        // at the first exposure in this replay, where it can still report an earlier one.
        const bool repeat = firstExposure ? jsonutil::isTrue(objectAt(payload, "selection"), "repeatExposure") : true;
        const json& attemptIndex = member(identity, "attemptIndex");
        // Both signs must be present: index 0 and retried stored as false. A missing retried
        // member does not count as a first attempt.
        const bool firstAttempt = attemptIndex.is_number_integer() && attemptIndex.get<int64_t>() == 0 &&
                                  member(outcome, "retried") == json(false);
        const bool manual = isJsonText(member(content, "mode"), "manual");

        if (projection) {
            // Manual and repeated attempts can still count here; the flag passed on leaves out
            // only ineligible, assisted and later attempts.
            projection->observe(*record.createdAt, record.priorBand, eligible && !assisted && firstAttempt, payload,
                                record.language, record.unitId);
        }

        // Every record left is passed to the target, including ineligible ones; the flags travel
        // along with it. A missing result becomes not correct, which eligible then marks as not a
        // real answer.
        PracticeResponse response;
        response.assisted = assisted;
        response.band = record.observedBand;
        response.correct = correct == json(true);
        response.firstAttempt = firstAttempt;
        response.manual = manual;
        response.questionInstanceId = questionId;
        response.repeatExposure = repeat;
        response.eligible = eligible;
        const ScoreFieldKey key{record.language, record.skill};
        if (FieldPracticeTarget* target = targets.find(key))
            *target = std::move(*target).observe(response);
        else
            targets.insert(key, FieldPracticeTarget().observe(response));

        // Stricter than eligible alone: manual, assisted, repeated and later attempts are left
        // out. The ceiling count is a part of this count and so cannot grow faster than it.
        if (eligible && !manual && !assisted && !repeat && firstAttempt) {
            ++eligibleResponses;
            if (record.verifiedCeiling)
                ++verifiedCeilingResponses;
        }
    }

    // Taken from the progress, so after a continued replay the result also covers what earlier
    // calls added, not just the rows of this one.
    ReplayResult result;
    result.targets = progress.keptTargets();
    result.reconstruction = progress.reconstruction();
    return result;
}

} // namespace zyv
