#pragma once

#include "core/progression/scoring_v2/scoring_baseline.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/scoring_uuid.h"
#include "platform/json/json.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class ScoringAttemptDiagnostic;
class ScoringPracticeSelection;
class UserDatabase;

// One scored prompt as a game hands it to the evidence service.
struct ScoringCapture {
    int candidateCount = 0;
    int requiredCharacterCount = 0;
    int choiceCount = 0;
    QString contentId;
    std::optional<bool> correct;            // none for a non-answer
    int difficulty = 1;                     // 1..5
    QString field;                          // "vocabulary", "reading", "morphology", "comprehension"
    QString gameId;
    QString language;                       // "H", "A" or "G"
    bool manual = false;
    QString questionKey;                    // the buffer's key of the prompt
    std::optional<json> selection;          // the leg's selection record, copied deeply
    QString templateId;
    std::optional<ScoringTimingSample> timing;
    QString unitId;                         // letter ":" field ":" local id
    bool assisted = false;
    std::shared_ptr<const ScoringAttemptDiagnostic> attemptDiagnostic;
    std::optional<QStringList> contentIds;
    std::shared_ptr<const ScoringPracticeSelection> practiceSelection;
    QString reason = QStringLiteral("answered");
    int requiredTokenCount = 1;
    QStringList requiredVerseIds;
    QStringList requiredWordIds;
};

// Turns each scored prompt into one immutable evidence record and stores it with its bookkeeping
// rows (attempt, outbox, receipt, owner, exposure and device checkpoints, schedule identity) in one
// transaction per record. Capture is synchronous bookkeeping in the session's buffer; saves run
// one after another per buffer and notify after every attempt, stored or not.
class ScoringEvidenceService final : public ChangeNotifier {
    Q_OBJECT
public:
    using AccountIdReader = std::function<std::optional<QString>()>;

    // Clocks and identifiers are replaceable for tests; the baseline sources too.
    struct Options {
        Clock clock;                                   // wall clock of capture and device time
        ScoringUuidSource uuids;                       // attempt, question and device ids
        std::function<ScoringBaseline()> loadBaseline; // default: the installed assets
    };

    enum class AppendResult { stored, duplicate };

    static constexpr const char* kSaveFailedMessage = "Local progress could not be saved. Please retry.";

    ScoringEvidenceService(AccountIdReader currentAccountId, UserDatabase& database, Options options = {},
                           QObject* parent = nullptr);
    ~ScoringEvidenceService() override;

    std::optional<QString> currentAccountId() const;

    // None for a deck-origin session. Input errors are thrown at once; storing errors arrive
    // through the returned operation as "Local progress could not be saved. Please retry.".
    std::optional<QCoro::Task<>> capture(ScoringSessionBuffer& buffer, ScoringCapture input);
    // Saves every unsaved captured record of the buffer; never fails because of a save.
    QCoro::Task<> flush(ScoringSessionBuffer& buffer);
    // Like flush, with a guard called around every step; a guard that throws ends the flush.
    QCoro::Task<> flushGuarded(ScoringSessionBuffer& buffer, std::function<void()> guard);

private:
    static QCoro::Task<> chainedSave(QPointer<ScoringEvidenceService> self, QPointer<ScoringSessionBuffer> buffer,
                                     SharedTask<void> previous, QString key);
    static QCoro::Task<> awaitSave(QPointer<ScoringSessionBuffer> buffer, SharedTask<void> step, QString key);
    static QCoro::Task<> flushThenCheck(QPointer<ScoringEvidenceService> self, QPointer<ScoringSessionBuffer> buffer,
                                        QString key);
    static QCoro::Task<> flushBuffer(QPointer<ScoringEvidenceService> self, QPointer<ScoringSessionBuffer> buffer,
                                     std::function<void()> guard, bool guarded);

    json buildRecord(const ScoringSessionBuffer& buffer, const ScoringCapture& input) const;
    void save(ScoringSessionBuffer& buffer, const QString& key, const std::function<void()>& guard);
    AppendResult append(ScoringSessionBuffer& buffer, const QString& key, const std::function<void()>& guard);
    const ScoringBaseline& baseline();
    int64_t nowMillis() const;

    AccountIdReader m_currentAccountId;
    UserDatabase& m_database;
    Options m_options;
    std::optional<ScoringBaseline> m_baseline;
    std::exception_ptr m_baselineFailure;
};

} // namespace zyv
