/*
 * Guards reads of locally stored scoring state so that a result is returned only while the account
 * and score snapshot it belongs to are still current. A prompt is looked up by its encoded JSON to
 * find its owner, the owner is validated, syncGuard consults the stored preferences, and only then
 * is the assignment checkpoint read and matched to the prompt. Credentials are fetched
 * asynchronously, so ownership is tested again after a suspension instead of being assumed to
 * hold. Lost ownership travels as StaleScoreSnapshot, which catalogResponseState turns into an
 * empty result. The static JSON builders at the end use no instance state.
 */
#include "core/sync/scoring_evidence_sync_service.h"

#include "core/auth/access_token_store.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

namespace zyv {

ScoringEvidenceSyncService::ScoringEvidenceSyncService(UserDatabase& database, HttpScoringTransport transport,
                                                       CredentialsProvider credentials, LifecycleProvider lifecycle,
                                                       QObject* parent)
    : ChangeNotifier(parent), m_database(&database), m_transport(std::move(transport)),
      m_credentials(std::move(credentials)), m_lifecycle(std::move(lifecycle))
{
}

QCoro::Task<std::optional<ScoringSyncCredentials>> ScoringEvidenceSyncService::credentials(
    std::optional<QString> accountId, CredentialStore* store)
{
    if (!accountId || accountId->isEmpty())
        co_return std::nullopt;
    const std::optional<QString> token = co_await readAccessToken(store);
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return ScoringSyncCredentials{*accountId, *token};
}

// Throws when there is no provider or it returns null, so callers can use the reference untested;
// ownerLifecycle() hands the null back instead.
ScoreSnapshotLifecycle& ScoringEvidenceSyncService::lifecycle() const
{
    ScoreSnapshotLifecycle* lifecycle = m_lifecycle ? m_lifecycle() : nullptr;
    if (!lifecycle)
        throw StaleScoreSnapshot();
    return *lifecycle;
}

ScoreSnapshotLifecycle* ScoringEvidenceSyncService::ownerLifecycle() const
{
    return m_lifecycle ? m_lifecycle() : nullptr;
}

ScoreSnapshotContext ScoringEvidenceSyncService::captureOwnerContext() const
{
    if (m_disposed)
        throw StaleScoreSnapshot();
    ScoreSnapshotLifecycle& l = lifecycle();
    ScoreSnapshotContext context = l.context();
    l.snapshots().requireContext(context);
    return context;
}

void ScoringEvidenceSyncService::requireOwnerContext(const std::optional<ScoreSnapshotContext>& context) const
{
    // Tested before lifecycle(), so a disposed service does not call the provider.
    if (m_disposed || !context)
        throw StaleScoreSnapshot();
    lifecycle().snapshots().requireContext(*context);
}

QCoro::Task<std::optional<json>> ScoringEvidenceSyncService::preparePresentation(QString, QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<json>> ScoringEvidenceSyncService::acknowledgeProbeDelivery(json)
{
    co_return std::nullopt;
}

QCoro::Task<bool> ScoringEvidenceSyncService::saveCatalogResponse(json, std::optional<QString>, std::optional<QString>)
{
    co_return false;
}

QCoro::Task<> ScoringEvidenceSyncService::uploadPendingEvidence()
{
    co_return;
}

QCoro::Task<> ScoringEvidenceSyncService::uploadCatalogResponse(ScoreSnapshotContext)
{
    co_return;
}

void ScoringEvidenceSyncService::dispose()
{
    // A stateFor() that starts later finds no owner and fails as stale; one already suspended
    // works on its own copy of the owner, so clearing the hash is harmless to it.
    m_disposed = true;
    m_promptOwners.clear();
}

json ScoringEvidenceSyncService::checkpoint(const QString& id) const
{
    if (!m_database)
        throw StaleScoreSnapshot();
    const auto row = m_database->database().queryOne(
        QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"), {id});
    // A missing row reads as an empty object, which syncGuard() takes as "nothing recorded"; a
    // stored payload of another JSON type throws instead.
    if (!row)
        return json::object();
    json payload = decodeScoringJson(row->text(QStringLiteral("payload")));
    if (!payload.is_object())
        throw ScoringFormatError(QStringLiteral("Expected a JSON object checkpoint."));
    return payload;
}

QCoro::Task<bool> ScoringEvidenceSyncService::syncGuard(ScoringSyncCredentials credentials)
{
    // The service may be destroyed while the credentials are awaited, so after the co_await self
    // is tested before a member is touched.
    QPointer<ScoringEvidenceSyncService> self(this);
    const json preferences = checkpoint(QStringLiteral("sync-preferences:") + credentials.accountId);
    const json owner = checkpoint(QStringLiteral("canonical-owner"));
    if (m_disposed)
        co_return false;
    const std::optional<ScoringSyncCredentials> now = co_await m_credentials();
    // Id and token must both match: a sign-out, another account or the same account with a new
    // token refuses the sync.
    if (!self || self->m_disposed || now != std::optional<ScoringSyncCredentials>(credentials))
        co_return false;
    // Only an explicit false refuses. A missing key, null or a non-boolean such as 0 leaves the
    // sync allowed.
    for (const char* key : {"personalSync", "calibration"}) {
        const json& value = jsonutil::memberOrNull(preferences, key);
        if (value.is_boolean() && !value.get<bool>())
            co_return false;
    }
    // With no canonical owner recorded, the account is accepted; once one is recorded, its
    // accountId must be a string equal to this account's.
    if (owner.empty())
        co_return true;
    const json& account = jsonutil::memberOrNull(owner, "accountId");
    co_return account.is_string() && textOf(account) == credentials.accountId;
}

// Static with parameters by value, so the coroutine frame holds its own guard and pointer even if
// the service goes away. The guard returns nothing and can refuse only by throwing; it runs on
// both sides of the co_await because the snapshot can change during the wait. Two absent
// credentials compare equal here, so stateFor() rejects an owner without credentials itself.
QCoro::Task<> ScoringEvidenceSyncService::validateOwner(QPointer<ScoringEvidenceSyncService> self, PromptOwner owner)
{
    owner.guard();
    if (!self)
        throw StaleScoreSnapshot();
    const std::optional<ScoringSyncCredentials> now = co_await self->m_credentials();
    if (!self || now != owner.credentials)
        throw StaleScoreSnapshot();
    owner.guard();
}

QCoro::Task<std::optional<json>> ScoringEvidenceSyncService::catalogResponseState(json prompt)
{
    // Only staleness becomes an empty result; exceptions of other types, such as a malformed
    // checkpoint's, still reach the caller.
    try {
        co_return co_await stateFor(QPointer<ScoringEvidenceSyncService>(this), std::move(prompt));
    } catch (const StaleScoreSnapshot&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<json>> ScoringEvidenceSyncService::stateFor(QPointer<ScoringEvidenceSyncService> self,
                                                                      json prompt)
{
    if (!self)
        throw StaleScoreSnapshot();
    // The whole prompt is the key, so it must encode to the same text under which its owner was
    // stored.
    const auto found = self->m_promptOwners.constFind(encodeScoringJson(prompt));
    if (found == self->m_promptOwners.constEnd())
        throw StaleScoreSnapshot();
    // Copied, because dispose() can clear the hash during a later suspension and leave the
    // iterator dangling.
    const PromptOwner owner = *found;
    co_await validateOwner(self, owner);
    const json& promptAccount = jsonutil::memberOrNull(prompt, "accountId");
    if (!owner.credentials || !promptAccount.is_string() || textOf(promptAccount) != owner.credentials->accountId)
        co_return std::nullopt;
    co_await validateOwner(self, owner);
    if (!self)
        throw StaleScoreSnapshot();
    const bool allowed = co_await self->syncGuard(*owner.credentials);
    if (!allowed)
        co_return std::nullopt;
    if (!self)
        throw StaleScoreSnapshot();
    const json state = self->checkpoint(QStringLiteral("catalog-assignment:") + owner.credentials->accountId);
    // Validated once more after the read, so the state is dropped if the owner changed in the
    // meantime.
    co_await validateOwner(self, owner);
    // The prompt must stem from the stored assignment: generation 4 against a localGeneration of 3
    // gives none.
    if (!(jsonutil::memberOrNull(state, "generation") == jsonutil::memberOrNull(prompt, "localGeneration")))
        co_return std::nullopt;
    co_return state;
}

// Each choice is hashed separately and in order, so reordering the choices changes the content. No
// choices give an empty array, not null.
json ScoringEvidenceSyncService::probeDeliveryContent(const QString& promptText, const QStringList& choiceTexts)
{
    json choices = json::array();
    for (const QString& choice : choiceTexts)
        choices.push_back(jsonText(crypto::sha256Hex(choice.toUtf8())));
    return json{{"promptHash", jsonText(crypto::sha256Hex(promptText.toUtf8()))}, {"choiceHashes", std::move(choices)}};
}

json ScoringEvidenceSyncService::catalogResponseObservation(const ScoringTimingSample& sample, const UtcTime& at)
{
    // Both bounds are inclusive: 1 and 60000 ms count, 0 and 60001 do not. An invalid sample is
    // still reported with its measurement, and the range test adds no reason: 75000 ms, unassisted
    // and without reasons, yields valid false, activeDurationMs 75000 and empty
    // invalidationReasons.
    const bool valid = sample.reasons.isEmpty() && !sample.assisted && sample.activeDurationMs &&
                       *sample.activeDurationMs >= 1 && *sample.activeDurationMs <= 60000;
    json reasons = json::array();
    for (const QString& reason : sample.reasons)
        reasons.push_back(jsonText(reason));
    return json{{"policy", "native-active-first-response-v1"},
                {"assisted", sample.assisted},
                {"timing",
                 {{"activeDurationMs", sample.activeDurationMs ? json(*sample.activeDurationMs) : json(nullptr)},
                  {"valid", valid},
                  {"invalidationReasons", std::move(reasons)},
                  {"inputClass", jsonText(sample.inputClass)},
                  {"deviceClass", jsonText(sample.deviceClass)},
                  {"occurredAt", jsonText(at.toIso())}}}};
}

} // namespace zyv

#include "moc_scoring_evidence_sync_service.cpp"
