#pragma once

#include "app/app_component.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "ui/app_navigation_controller.h"
#include "app/shell/app_shell.h"
#include "app/shell/parental_section_blocks.h"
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

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace zyv::test {

// Parental controls as a test sets them.
class FakeParentalBlocks final : public ParentalSectionBlocks {
public:
    bool on = false, play = false, learn = false, discuss = false;
    bool enabled() const override { return on; }
    bool blocksPlay() const override { return play; }
    bool blocksLearn() const override { return learn; }
    bool blocksDiscussRead() const override { return discuss; }
    void set(bool enabledNow, bool playNow, bool learnNow = false, bool discussNow = false)
    {
        on = enabledNow;
        play = playNow;
        learn = learnNow;
        discuss = discussNow;
        notifyListeners();
    }
};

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
        if (displaySettings)
            addDisplaySettings(services);
        services.addNotifying<ParentalSectionBlocks>(entries::kParentalSectionBlocks, [](ServiceContainer&) {
            return std::make_shared<FakeParentalBlocks>();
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
        component = new AppComponent(services, {&services.get<AppNavigationObserver>()}, &window);
        showFrame(window, component, size);
    }

    ~ShellHarness() { delete component; }

    AppNavigationController& controller() { return services.get<AppNavigationController>(); }
    FakeParentalBlocks& parental() { return static_cast<FakeParentalBlocks&>(services.get<ParentalSectionBlocks>()); }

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
