#pragma once

#include "core/access/user_access_profile.h"
#include "core/support/support_prompt_claim.h"
#include "platform/json/json.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zyv {

class Preferences;
class SupportPromptService;

// Decides when the learner may be offered an occasional invitation: it counts learning time, active
// days and completed sessions per owner (the learner who is not signed in, or each account), keeps
// the policy state (cool-down, dismissals, opt-out), and at a safe point applies the local rules or
// asks the server. Routes are known only by an opaque identity that the route observer passes.
class SupportPromptController final : public ChangeNotifier {
    Q_OBJECT
public:
    using RouteId = quintptr;

    static constexpr const char* kDeviceKey = "zyv.support.device";
    static constexpr const char* kGuestOwnerKey = "zyv.support.guestOwner";
    static constexpr int64_t kMaxActivitySeconds = 30;
    static constexpr int64_t kCheckSpacingMinutes = 30;
    static constexpr int64_t kActiveDaySeconds = 60;

    SupportPromptController(std::shared_ptr<SupportPromptService> service, Preferences& preferences,
                            Clock clock = systemClock(), QObject* parent = nullptr);
    ~SupportPromptController() override;

    // Loads the owner's document when the owner (user id or account state) differs from the one
    // loaded; else only keeps the profile.
    void setProfile(const UserAccessProfile& profile);
    bool isLoaded() const { return !m_storageKey.isEmpty(); }

    bool enabled() const;
    QCoro::Task<> setEnabled(bool enabled);

    // The learning mark of the current route.
    bool learningActive() const;
    void setLearningActive(bool active);
    void forgetLearningRoute(RouteId route);

    // Set by the route observer: the route on top, and whether tracking pauses (the settings page
    // in the stack or a popup on top).
    std::optional<RouteId> currentRoute() const { return m_currentRoute; }
    void setCurrentRoute(std::optional<RouteId> route) { m_currentRoute = route; }
    bool trackingPaused() const { return m_trackingPaused; }
    void setTrackingPaused(bool paused) { m_trackingPaused = paused; }

    void recordActivity(std::chrono::milliseconds duration);
    void recordCompletedSession();

    // None when nothing may be offered now; never fails.
    QCoro::Task<std::optional<SupportPromptClaim>> safePoint(bool completedSession);
    bool ownsClaim(const SupportPromptClaim& claim) const;
    // "accept", "later" or "never"; only the owned claim changes anything.
    void respond(const SupportPromptClaim& claim, const QString& action);
    // Delivers a pending answer; failures are dropped.
    QCoro::Task<> syncOnly();

    // What tests and the settings read.
    const json& document() const { return m_record; }
    const json& policyState() const { return m_state; }
    const QString& deviceId() const { return m_deviceId; }
    bool lastSaveOk() const { return m_lastSaveOk; }

    // Replaces the clock (tests that walk the application through days).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Cuts off work in flight (the root going down).
    void dispose();

private:
    bool load(int64_t generation, const std::optional<QString>& userId);
    void save();
    QCoro::Task<json> request(QString endpoint, json body, QString method = QStringLiteral("POST"));
    QString storageKeyFor(const std::optional<QString>& userId) const;
    json readDocument(const QString& key) const;
    // The UTC dates with at least kActiveDaySeconds of learning.
    json activeDays() const;
    bool signedIn() const { return m_profile.accountState() != AccountLifecycleState::anonymous; }

    static QCoro::Task<std::optional<SupportPromptClaim>> runSafePoint(QPointer<SupportPromptController> self,
                                                                       bool completedSession);
    static QCoro::Task<> sendPreference(QPointer<SupportPromptController> self, bool enabled, int64_t generation);

    std::shared_ptr<SupportPromptService> m_service;
    Preferences& m_preferences;
    Clock m_clock;
    UserAccessProfile m_profile = UserAccessProfile::signedOut();
    QString m_storageKey;
    QString m_deviceId;
    int64_t m_generation = 0;
    bool m_checking = false;
    bool m_lastSaveOk = true;
    json m_record = json::object();
    json m_state = json::object();
    QHash<RouteId, bool> m_learningRoutes;
    std::optional<RouteId> m_currentRoute;
    bool m_trackingPaused = false;
    std::optional<UtcTime> m_lastCheckAt;
    std::optional<QString> m_claimedPromptId;
};

} // namespace zyv
