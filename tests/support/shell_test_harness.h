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
#include "data/bible_repository.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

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

// The frame in a window with the entries the shell reads: the navigation controller and observer,
// a profile controller with its derived profile, optional parental controls and, when asked, the
// display settings (the theme), the user database, a corpus repository over the fixture corpus; `more` may register
// further entries numbered above 17.
struct ShellHarness {
    std::shared_ptr<QTemporaryDir> corpusDir;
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
            services.addNotifying<DisplaySettings>(entries::kDisplaySettings, [](ServiceContainer&) { return std::make_shared<DisplaySettings>(); });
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
        services.addNotifying<UserProfileController>(entries::kUserProfileController, [](ServiceContainer&) {
            return std::make_shared<UserProfileController>();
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
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(component);
        window.resize(size);
        window.show();
    }

    ~ShellHarness() { delete component; }

    Navigator& navigator() { return component->navigator(); }
    AppNavigationController& controller() { return services.get<AppNavigationController>(); }
    FakeParentalBlocks& parental() { return static_cast<FakeParentalBlocks&>(services.get<ParentalSectionBlocks>()); }
    QString snackText() { return component->snackBar().currentText(); }

    // Pushes a route without waiting for it to be popped; the push itself is immediate.
    void push(const QString& name, const QVariant& args = {})
    {
        spawnPush(navigator(), name, args);
        QCoreApplication::processEvents();
    }
    static void spawnPush(Navigator& nav, QString name, QVariant args);

    QWidget* top() { return navigator().top() ? navigator().top()->content() : nullptr; }
    AppShell* topShell() { return qobject_cast<AppShell*>(top()); }

    void setAdmin(bool admin)
    {
        UserAccessProfile p;
        if (admin) {
            p.status = AccountStatus::signedIn;
            p.userId = QStringLiteral("u1");
            p.isAdmin = true;
        }
        services.get<UserProfileController>().setProfile(p);
        QCoreApplication::processEvents();
    }
};

// The window as shown, with the popups (menus) open over it drawn in.
inline QImage grabWithPopups(QWidget& window)
{
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible() && top->windowType() == Qt::Popup)
            painter.drawPixmap(window.mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
    }
    return image;
}

// With ZYV_TEST_SHOTS naming a folder, saves `<name>-light.png` and `<name>-dark.png` of the
// harness's window: `show` brings the state to picture (it runs once per theme) and `hide` takes it
// down again. Needs a harness made with display settings.
inline void saveThemeShots(ShellHarness& harness, const QString& name, const std::function<void()>& show,
                           const std::function<void()>& hide = {})
{
    const QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    auto* settings = harness.services.find<DisplaySettings>();
    if (folder.isEmpty() || !settings)
        return;
    QDir().mkpath(folder);
    for (const auto& [preference, suffix] : {std::pair{AppThemePreference::light, "light"},
                                             std::pair{AppThemePreference::dark, "dark"}}) {
        settings->setThemePreference(preference);
        QTest::qWait(AppComponent::kThemeAnimationMs + 100);
        show();
        QTest::qWait(150);
        grabWithPopups(harness.window).save(QDir(folder).filePath(name + "-" + suffix + ".png"));
        if (hide)
            hide();
        QCoreApplication::processEvents();
    }
}

inline void ShellHarness::spawnPush(Navigator& nav, QString name, QVariant args)
{
    spawn(nav.pushNamed(std::move(name), std::move(args)), "test push");
}

} // namespace zyv::test
