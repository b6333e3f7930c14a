#pragma once

#include "app/app_component.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "ui/app_navigation_controller.h"
#include "app/shell/app_shell.h"
#include "core/parental/parental_controls_controller.h"
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/http/zyv_api_config.h"
#include "shared/widgets/support_invitation.h"
#include "ui/snack_bar.h"
#include "core/auth/user_profile_controller.h"
#include "core/access/user_access_profile.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/preferences/preferences.h"
#include "data/bible_repository.h"
#include "platform/sqlite/database.h"
#include "support/fake_account_server.h"
#include "support/fixture_corpus.h"
#include "support/frame_harness.h"
#include "support/support_learner.h"
#include "support/task_runner.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace zyv::test {

// The deck repository and the study scope controller that the Study Scope page reads (entries 33
// and 34), over the process's user database and preferences of their own; for `more`.
inline void addStudyScopeEntries(ServiceContainer& services)
{
    services.addCreated<VocabDeckRepository>(entries::kVocabDeckRepository, [](ServiceContainer& s) {
        return std::make_shared<SqliteVocabDeckRepository>(s.get<UserDatabase>());
    });
    services.addNotifying<StudyScopeController>(entries::kStudyScopeController, [](ServiceContainer& s) {
        auto folder = std::make_shared<QTemporaryDir>();
        auto prefs = std::make_shared<Preferences>(folder->filePath(QStringLiteral("prefs.json")));
        auto scopes = std::make_shared<StudyScopeController>(s.get<BibleRepository>(), s.get<VocabDeckRepository>(), *prefs);
        // The preferences live as long as the controller.
        return std::shared_ptr<StudyScopeController>(scopes.get(), [scopes, prefs, folder](StudyScopeController*) mutable {
            scopes.reset();
        });
    });
}

// The frame in a window with the entries the shell reads: the navigation controller and observer,
// a profile controller with its derived profile, optional parental controls and, when asked, the
// display settings (the theme), the user database, a corpus repository over the fixture corpus; `more` may register
// further entries numbered above 17.
struct ShellHarness : FrameDriver {
    // The shell cross-fades to a new theme.
    static constexpr int kThemeSettleMs = AppComponent::kThemeAnimationMs + 100;

    std::shared_ptr<QTemporaryDir> corpusDir;
    // Sign-ins of the shell's profile go through this server.
    std::shared_ptr<FakeAccountServer> accounts = std::make_shared<FakeAccountServer>();
    static constexpr int kTestParentalIterations = 1000;
    static inline const QString kParentPassword = QStringLiteral("parent-pass");
    std::shared_ptr<QTemporaryDir> parentalDir = std::make_shared<QTemporaryDir>();
    std::shared_ptr<Preferences> parentalPreferences =
        std::make_shared<Preferences>(parentalDir->filePath(QStringLiteral("parental.json")));
    std::shared_ptr<Preferences> supportPreferences =
        std::make_shared<Preferences>(parentalDir->filePath(QStringLiteral("support.json")));
    std::shared_ptr<UtcTime> supportNow = std::make_shared<UtcTime>(*UtcTime::parse(QStringLiteral("2026-03-01T10:00:00Z")));
    ServiceContainer services;
    QWidget window;
    AppComponent* component = nullptr;

    explicit ShellHarness(std::function<void(ServiceContainer&)> more = {}, QSize size = QSize(1000, 700),
                          bool displaySettings = false)
    {
        services.addNotifying<AppNavigationController>(entries::kAppNavigationController, [](ServiceContainer&) {
            return std::make_shared<AppNavigationController>();
        });
        services.addCreated<AppNavigationObserver>(entries::kAppNavigationObserver, [](ServiceContainer& s) {
            return std::make_shared<AppNavigationObserver>(s.get<AppNavigationController>());
        });
        // The real support engine over preferences of its own and the test's clock; its server is
        // the account server, which answers no invitation check, so only the local rules invite.
        services.addNotifying<SupportPromptController>(entries::kSupportPromptController,
                                                       [this](ServiceContainer&) {
            return std::make_shared<SupportPromptController>(
                std::make_shared<SupportPromptService>(ZYVApiConfig::forBaseUrl(accounts->baseUrl())),
                *supportPreferences, [now = supportNow] { return *now; });
        });
        services.addCreated<SupportLearningObserver>(entries::kSupportLearningObserver, [](ServiceContainer& s) {
            return std::make_shared<SupportLearningObserver>(s.get<SupportPromptController>());
        });
        if (displaySettings)
            addDisplaySettings(services);
        // The real parental controls over preferences of their own, hashing at a test's low cost.
        services.addNotifying<ParentalControlsController>(entries::kParentalControlsController,
                                                          [prefs = parentalPreferences](ServiceContainer&) {
            auto parental = std::make_shared<ParentalControlsController>(*prefs, kTestParentalIterations);
            runTask(parental->load());
            return parental;
        });
        // The process's user database, in the test's temporary home.
        services.addValue<UserDatabase>(entries::kUserDatabase, &UserDatabase::instance());
        // Screens that read the corpus (the Lexicon) get the small fixture, never the real one.
        {
            corpusDir = std::make_shared<QTemporaryDir>();
            const QString path = corpusDir->filePath(QStringLiteral("corpus.sqlite"));
            test::writeFixtureCorpus(path, true);
            services.addCreated<BibleRepository>(entries::kBibleRepository, [path](ServiceContainer&) {
                auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
                return std::make_shared<BibleRepository>(PendingCorpusConnection(
                    [](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
            });
        }
        services.addNotifying<UserProfileController>(entries::kUserProfileController,
                                                     [accounts = accounts](ServiceContainer& s) {
            return std::make_shared<UserProfileController>(accounts->service(s.get<UserDatabase>()));
        });
        services.addDerived<UserAccessProfile, UserProfileController>(
            entries::kUserAccessProfile,
            [](ServiceContainer& s) {
                return std::make_shared<UserAccessProfile>(s.get<UserProfileController>().profile());
            },
            [](const UserAccessProfile& a, const UserAccessProfile& b) { return a == b; });
        if (more)
            more(services);
        component = new AppComponent(
            services, {&services.get<AppNavigationObserver>(), &services.get<SupportLearningObserver>()}, &window);
        showFrame(window, component, size);
    }

    ~ShellHarness() { delete component; }

    AppNavigationController& controller() { return services.get<AppNavigationController>(); }
    SupportPromptController& support() { return services.get<SupportPromptController>(); }
    // A learner whom the local rules invite: three active days, half an hour, a week since the first use.
    void makeInvitable()
    {
        makeSupportInvitable(support(), [now = supportNow](int64_t s) { *now = now->addSeconds(s); });
    }
    ParentalControlsController& parental() { return services.get<ParentalControlsController>(); }
    // Sets the limits, then turns the lock on or off with the test's parent password.
    void setParental(bool on, bool play, bool learn = false, bool discuss = false)
    {
        auto& controls = parental();
        runTask(controls.setBlocked({play, learn, discuss, std::nullopt}));
        if (on && !controls.enabled())
            runTask(controls.enable(kParentPassword));
        if (!on && controls.enabled())
            QVERIFY(runTask(controls.disable(kParentPassword)));
        QCoreApplication::processEvents();
    }

    AppShell* topShell() { return qobject_cast<AppShell*>(top()); }

    void setAdmin(bool admin)
    {
        auto& profile = services.get<UserProfileController>();
        if (admin) {
            UserAccessProfile p;
            p.status = AccountStatus::signedIn;
            p.userId = QStringLiteral("u1");
            p.isAdmin = true;
            accounts->signIn(profile, p);
        } else {
            signOut(profile);
        }
        QCoreApplication::processEvents();
    }
};

} // namespace zyv::test
