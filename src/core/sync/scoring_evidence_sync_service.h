#pragma once

#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/sync/http_scoring_transport.h"
#include "platform/json/json.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zyv {

class CredentialStore;
class ScoreSnapshotLifecycle;
class UserDatabase;

// The signed-in account's id and bearer token, compared by value.
struct ScoringSyncCredentials {
    QString accountId;
    QString token;

    bool operator==(const ScoringSyncCredentials&) const = default;
};

// The scoring engine's face towards the server's scoring state (catalog prompts, presentation
// contexts, probe deliveries, evidence upload). This build works locally only: every operation that
// would need the server completes at once without a result, nothing is uploaded, and the evidence
// outbox keeps its "local_only" rows. What it does implement are the owner checks that tie a prompt
// to the signed-in account and the current score snapshot, the guarded read of stored
// catalog-assignment state, and the signed-in account's credentials. It never notifies. The
// server-facing operations are virtual so that the prompts built on them can be exercised with a
// service that saves, grades or fails.
class ScoringEvidenceSyncService : public ChangeNotifier {
    Q_OBJECT
public:
    using CredentialsProvider = std::function<QCoro::Task<std::optional<ScoringSyncCredentials>>()>;
    using LifecycleProvider = std::function<ScoreSnapshotLifecycle*()>;

    ScoringEvidenceSyncService(UserDatabase& database, HttpScoringTransport transport, CredentialsProvider credentials,
                               LifecycleProvider lifecycle, QObject* parent = nullptr);

    // None for no or an empty account id (the credential store is not read); otherwise the stored
    // access token with the id, or none when no or an empty token is stored. The token is never logged.
    static QCoro::Task<std::optional<ScoringSyncCredentials>> credentials(std::optional<QString> accountId,
                                                                          CredentialStore* store = nullptr);

    // StaleScoreSnapshot when disposed or when the lifecycle's context is not current.
    ScoreSnapshotContext captureOwnerContext() const;
    // StaleScoreSnapshot when disposed, for none, or when the context is no longer current.
    void requireOwnerContext(const std::optional<ScoreSnapshotContext>& context) const;
    // The lifecycle whose notifications announce a change of owner; null when there is none.
    ScoreSnapshotLifecycle* ownerLifecycle() const;

    // Catalog prompts and presentation contexts come from the server: none here.
    virtual QCoro::Task<std::optional<json>> preparePresentation(QString first, QString second, QString third);
    virtual QCoro::Task<std::optional<json>> acknowledgeProbeDelivery(json deliveryContent);
    // The stored catalog-assignment state of the prompt's owner; none when the prompt has no
    // current owner (always, since no prompt is registered in this build).
    virtual QCoro::Task<std::optional<json>> catalogResponseState(json prompt);
    virtual QCoro::Task<bool> saveCatalogResponse(json prompt, std::optional<QString> choiceId,
                                                  std::optional<QString> deliveryReceiptId);
    // Nothing is uploaded: both complete at once.
    QCoro::Task<> uploadPendingEvidence();
    virtual QCoro::Task<> uploadCatalogResponse(ScoreSnapshotContext ownerContext);

    // Whether the account's stored sync preferences and the canonical owner allow a sync with
    // these credentials. A checkpoint that is not a JSON object fails with the decoder's error.
    QCoro::Task<bool> syncGuard(ScoringSyncCredentials credentials);

    void dispose();
    bool isDisposed() const { return m_disposed; }
    const HttpScoringTransport& transport() const { return m_transport; }

    // {"promptHash", "choiceHashes"}: lower-case hex SHA-256 of each UTF-8 text.
    static json probeDeliveryContent(const QString& promptText, const QStringList& choiceTexts);
    // The observation a catalog prompt builds from its timing when the learner answers.
    static json catalogResponseObservation(const ScoringTimingSample& sample, const UtcTime& at);

private:
    struct PromptOwner {
        std::optional<ScoringSyncCredentials> credentials;
        std::function<void()> guard;
    };

    static QCoro::Task<std::optional<json>> stateFor(QPointer<ScoringEvidenceSyncService> self, json prompt);
    static QCoro::Task<> validateOwner(QPointer<ScoringEvidenceSyncService> self, PromptOwner owner);
    json checkpoint(const QString& id) const;
    ScoreSnapshotLifecycle& lifecycle() const;

    QPointer<UserDatabase> m_database;
    HttpScoringTransport m_transport;
    CredentialsProvider m_credentials;
    LifecycleProvider m_lifecycle;
    bool m_disposed = false;
    // Owners of the prompts issued under the server's catalog; nothing registers one in this build.
    QHash<QString, PromptOwner> m_promptOwners;
};

} // namespace zyv
