/*
 * Lets a test place an account or parental panel on a page and work it through its dialogs against
 * a local server. The constructor registers the services, installs the server's answers, loads the
 * parental controls unless told not to, and pushes the page. A test then settles the sign-in with
 * loadProfile or startSignedOut, places a panel, and reads the outcome from the open form, the
 * snack text or the controllers.
 */
#pragma once

// A settings-like page for the account and parental panels: the frame, the server configuration,
// real parental controls over preferences of their own, the user database, a profile controller
// over a fake account server with the account routes the panels call, and achievements as the
// test lists them.

#include "core/auth/remote_account_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/parental/parental_controls_controller.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/user_database.h"
#include "core/user_data/user_records.h"
#include "platform/http/zyv_api_config.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "screens/account_dialogs.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"

#include <httplib.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <mutex>

namespace zyv::test {

// achievements() returns the list as it stands at the call, so a test can change it after the
// services exist. Unlocking is refused and the single lookup finds nothing.
class ListedAchievements final : public AchievementRepository {
public:
    std::vector<UserAchievement> list;
    std::optional<UserAchievement> achievement(const QString&) override { return std::nullopt; }
    std::vector<UserAchievement> achievements() override { return list; }
    bool unlockAchievementGuarded(const UserAchievement&, const UserDataGuard&) override { return false; }
};

inline std::vector<UserAchievement> listedBadges(int count)
{
    std::vector<UserAchievement> out;
    // Ids count from 0 and titles from 1, so the first is badge-0 with the title "Badge 1". A
    // count of 0 gives an empty list.
    for (int i = 0; i < count; ++i) {
        UserAchievement a;
        a.achievementId = QStringLiteral("badge-%1").arg(i);
        a.title = QStringLiteral("Badge %1").arg(i + 1);
        out.push_back(a);
    }
    return out;
}

// The account routes the panels call beyond sign-in and the profile: register, magic-link and
// recovery confirm sign in as `signInAs` (with a token the fake server knows); the code requests
// answer a delivery hint (and, the server being local, debug codes); password change and profile
// saves succeed.
inline void installAccountFlowRoutes(FakeAccountServer& accounts, const UserAccessProfile& signInAs)
{
    FakeAccountServer* server = &accounts;
    // The handler keeps a pointer to the server but its own copy of the profile, so changing the
    // caller's profile later does not alter these answers.
    const auto signedIn = [server, signInAs](const httplib::Request&, httplib::Response& res) {
        // The account is added before the answer goes out, so the token built from its name is
        // already known when the client uses it.
        const QString name = server->add(signInAs);
        json answer = json::object();
        answer["accessToken"] = (QStringLiteral("token-") + name).toStdString();
        answer["profile"] = profileToJson(signInAs);
        res.set_content(answer.dump(), "application/json");
    };
    FakeHttpServer& http = accounts.http();
    http.on(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/register"), signedIn);
    http.on(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/magic-link/confirm"), signedIn);
    http.on(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/password/recovery/confirm"), signedIn);
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/magic-link/request"), 200,
                 R"({"deliveryHint":"Check your inbox.","debugCode":"ABC123"})");
    // This answer carries no debug code, unlike the magic-link request, and the change-code answer
    // below uses a different key for its code.
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/password/recovery/request"), 200,
                 R"({"deliveryHint":"Check your inbox."})");
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/me/password/change-code"), 200,
                 R"({"deliveryHint":"Code sent.","debugRecoveryCode":"CODE77"})");
    http.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/me/password/change"), 200, R"({})");
    http.respond(QStringLiteral("PATCH"), QStringLiteral("/api/v1/me/profile"), 200, R"({})");
}

struct AccountPanelFixture {
    static constexpr int kIterations = 1000;
    // The server, the preferences and the achievements are declared above harness, so they outlive
    // the services that use them.
    std::unique_ptr<FakeAccountServer> accounts = std::make_unique<FakeAccountServer>();
    QTemporaryDir prefsDir;
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(prefsDir.filePath(QStringLiteral("p.json")));
    std::shared_ptr<ListedAchievements> achievements = std::make_shared<ListedAchievements>();
    // The profile that register, magic-link and recovery confirm sign in as.
    UserAccessProfile signInAs;
    FrameHarness harness;
    QWidget* page = nullptr;

    explicit AccountPanelFixture(bool serverConfigured = true, QSize size = QSize(1000, 700), bool loadParental = true)
        : harness(
              [this, serverConfigured](ServiceContainer& s) {
                  s.addCreated<ZYVApiConfig>(entries::kApiConfig, [this, serverConfigured](ServiceContainer&) {
                      // Without a server the base URL is empty, and the profile controller below
                      // is the idle one, so both services agree that nothing is configured.
                      return std::make_shared<ZYVApiConfig>(serverConfigured
                                                                ? ZYVApiConfig::forBaseUrl(accounts->baseUrl())
                                                                : ZYVApiConfig(ZYVApiEnvironment::production, QString()));
                  });
                  addDisplaySettings(s);
                  s.addNotifying<ParentalControlsController>(entries::kParentalControlsController,
                                                             [this](ServiceContainer&) {
                      return std::make_shared<ParentalControlsController>(*prefs, kIterations);
                  });
                  // One database serves the whole process, so what one case stores can still be
                  // there in the next fixture.
                  s.addValue<UserDatabase>(entries::kUserDatabase, &UserDatabase::instance());
                  s.addNotifying<UserProfileController>(entries::kUserProfileController, [this, serverConfigured](ServiceContainer& c) {
                      // The account service knows the build's server as the rest of the app does.
                      auto controller = serverConfigured
                                            ? std::make_shared<UserProfileController>(accounts->service(c.get<UserDatabase>()))
                                            : idleAccountController(c.get<UserDatabase>(), false);
                      auto& parental = c.get<ParentalControlsController>();
                      // The parental controls ask for the user whenever they need one. The
                      // QPointer does not keep the profile controller alive, and once that is gone
                      // or signed out the answer is no user at all.
                      parental.setCurrentUserSource([p = QPointer<UserProfileController>(controller.get())] {
                          return p && p->profile().isSignedIn() ? p->profile().userId : std::optional<QString>();
                      });
                      return controller;
                  });
                  s.addCreated<AchievementRepository>(entries::kAchievementRepository,
                                                      [this](ServiceContainer&) { return achievements; });
              },
              size, false)
    {
        // The profile is filled in before the routes are installed, because their handlers copy it
        // at that moment.
        signInAs.status = AccountStatus::signedIn;
        signInAs.userId = QStringLiteral("new-user");
        signInAs.username = QStringLiteral("newcomer");
        signInAs.displayName = QStringLiteral("Newcomer");
        installAccountFlowRoutes(*accounts, signInAs);
        if (loadParental)
            runTask(parental().load());
        harness.push(QStringLiteral("/page"));
        page = harness.top();
        // The layout installs itself on the page; place() adds its panels through page->layout(),
        // which would be null without it.
        new QVBoxLayout(page);
    }

    ServiceContainer& services() { return harness.services; }
    UserProfileController& profiles() { return harness.services.get<UserProfileController>(); }
    ParentalControlsController& parental() { return harness.services.get<ParentalControlsController>(); }
    FakeHttpServer& http() { return accounts->http(); }
    void loadProfile() { runTask(profiles().load()); }
    // Loaded, and nobody signed in (an earlier case of the process may have left a sign-in).
    void startSignedOut()
    {
        // The profile is loaded first, since a sign-in left in the database shows up after that
        // and could not be signed out before.
        loadProfile();
        if (profiles().profile().isSignedIn())
            signOut(profiles());
    }
    template <typename Panel, typename... Args>
    Panel* place(Args&&... args)
    {
        // The panel's constructor takes the services first, then the given arguments, then the
        // page as its parent, which also owns it. Further panels go below earlier ones.
        auto* panel = new Panel(harness.services, std::forward<Args>(args)..., page);
        page->layout()->addWidget(panel);
        panel->show();
        QCoreApplication::processEvents();
        return panel;
    }
    QWidget* top() const { return harness.top(); }
    // Null when the top widget is not an account form, so it also tells whether one is open.
    AccountFormDialog* form() const { return qobject_cast<AccountFormDialog*>(harness.top()); }
    QString snack() const { return harness.snackText(); }
    bool waitForSnack(const QString& text) { return waitUntil([&] { return harness.snackText() == text; }); }
    // Types into the open form's fields in order and submits it.
    void answer(const QStringList& values)
    {
        AccountFormDialog* f = form();
        // QVERIFY returns from this helper alone: the test is marked as failed, but the caller
        // goes on with its next line.
        QVERIFY(f);
        // Fields beyond the given values keep their text, and an empty list submits the form as it
        // stands.
        for (int i = 0; i < values.size(); ++i)
            f->field(i)->setText(values[i]);
        f->submit();
        // One round of events may end before a server's answer arrives; waitForSnack keeps
        // checking until the text is there.
        QCoreApplication::processEvents();
    }
    void cancel()
    {
        AccountFormDialog* f = form();
        QVERIFY(f);
        f->cancel();
        QCoreApplication::processEvents();
    }

};

} // namespace zyv::test
