/*
 * Opens the settings page in a frame harness and checks that its controls, DisplaySettings and the
 * service container agree. SettingsPage does the setup: it registers services, installs a route
 * factory, pushes "/settings" and keeps the resulting screen for lookups by object name. Tests
 * then work a widget and read the setting, or change the setting and read the widget. AnswerGate
 * holds back asynchronous sources so that a page can be destroyed while its answers are pending.
 * init() must have made the home and fixed the brightness before a page is built.
 */
#include "platform/display/screen_awake.h"
#include "platform/http/zyv_api_config.h"
#include "screens/about_settings_panel.h"
#include "screens/color_swatches.h"
#include "screens/display_settings_screen.h"
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/preferences/preferences.h"
#include "screens/play_settings_panel.h"
#include "screens/read_settings_panel.h"
#include "screens/settings_group.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_icon.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QCoroSignal>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace zyv;
using zyv::test::FrameHarness;

namespace {

// The page on a frame, from a route argument, over display settings and (when given) a server.
struct SettingsPage {
    explicit SettingsPage(QVariant argument = {}, std::optional<QString> baseUrl = std::nullopt,
                          AboutSources about = {}, Preferences* supportPreferences = nullptr)
        : config(baseUrl ? ZYVApiConfig::forBaseUrl(*baseUrl) : ZYVApiConfig(ZYVApiEnvironment::production, {})),
          harness(
              [this, supportPreferences](ServiceContainer& s) {
                  // The invitation engine is registered just for tests that pass preferences;
                  // without it the App group has no invitations switch.
                  if (supportPreferences) {
                      s.addNotifying<SupportPromptController>(
                          entries::kSupportPromptController, [this, supportPreferences](ServiceContainer&) {
                              auto engine = std::make_shared<SupportPromptController>(
                                  std::make_shared<SupportPromptService>(config), *supportPreferences);
                              // The profile is set before the engine is handed out, so whoever
                              // fetches it finds a signed-out user already in place.
                              engine->setProfile(UserAccessProfile::signedOut());
                              return engine;
                          });
                  }
                  s.addValue<ZYVApiConfig>(entries::kApiConfig, &config);
                  test::addDisplaySettings(s);
              },
              QSize(900, 1400))
    {
        // Any name other than "/settings" gets a blank widget. A test can thus see that something
        // was opened from the navigator's depth, without building the real screen.
        harness.navigator().setRouteFactory([this, argument, about](const RouteSettings& settings) {
            QWidget* page = nullptr;
            if (settings.name == QLatin1String("/settings")) {
                auto* screen = DisplaySettingsScreen::fromRouteArgument(harness.services, settings.arguments);
                // fromRouteArgument takes no about sources, so when a test supplies either one,
                // the screen just made is discarded and built again through the constructor that
                // accepts them.
                if (about.loadAsset || about.installedVersion) {
                    delete screen;
                    // Only a bare SettingsSection survives this second build; an argument of
                    // another type, SettingsRouteArgs included, leaves the section empty.
                    const auto section = settings.arguments.metaType() == QMetaType::fromType<SettingsSection>()
                                             ? std::optional(settings.arguments.value<SettingsSection>())
                                             : std::nullopt;
                    screen = new DisplaySettingsScreen(harness.services, section, section.has_value(), std::nullopt,
                                                       about);
                }
                page = screen;
            } else {
                page = new QWidget;
            }
            return std::make_unique<Route>(settings, RouteKind::page, page);
        });
        // The push must follow setRouteFactory, because the factory is what creates the page.
        harness.push(QStringLiteral("/settings"), argument);
        // The cast gives null when the top page is of another type. Throwing then stops the test
        // at once, before a lookup goes through a null screen.
        screen = qobject_cast<DisplaySettingsScreen*>(harness.top());
        if (!screen)
            throw std::runtime_error("the settings page did not open");
    }
    // The same settings object that the page's services hold, so tests can change a value here and
    // watch the page follow.
    DisplaySettings& display() { return harness.services.get<DisplaySettings>(); }
    template <typename T>
    T* find(const QString& name) const { return screen->findChild<T*>(name); }
    void expand(SettingsSection section)
    {
        screen->group(section)->setExpanded(true);
        QCoreApplication::processEvents();
    }
    void scrollTo(SettingsSection section)
    {
        auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        scroll->ensureWidgetVisible(screen->group(section), 0, 0);
        // Lets the scroll and any pending layout take effect before the caller goes on.
        QCoreApplication::processEvents();
    }

    // Declared before the harness on purpose: the services keep a pointer to config, and members
    // are destroyed in reverse order, so config outlives them.
    ZYVApiConfig config;
    FrameHarness harness;
    DisplaySettingsScreen* screen = nullptr;
};

// Holds slow sources' answers until the test opens it, after their page has gone: a source that
// never answered would stay suspended at exit.
class AnswerGate : public QObject {
    Q_OBJECT
public:
    // Resumes the coroutines that are waiting at this moment. A source that starts waiting
    // afterwards would need another call.
    void open() { emit opened(); }
    // Counts the answers that ran on after the gate opened, so a test can wait until none is left
    // suspended.
    int ended = 0;
signals:
    void opened();
};

// Parameters by value: the source's std::function may be gone with its page when this resumes.
template <typename T>
QCoro::Task<T> answerWhenOpened(AnswerGate* gate)
{
    // Suspends here until opened() is emitted. The gate is held by pointer, so it has to outlive
    // each waiting coroutine.
    co_await qCoro(gate, &AnswerGate::opened);
    ++gate->ended;
    // The answer is a default-constructed value, for example an empty QByteArray.
    co_return T();
}

} // namespace

class TestDisplaySettingsScreen : public QObject {
    Q_OBJECT

    // Each case in a home of its own: a reader colour one case stores must not tint the next.
    std::unique_ptr<test::TestHome> m_home;

private slots:
    // Qt Test calls init() and cleanup() around each data row as well as each test, so two rows of
    // one table do not share a home.
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        // Fixes the platform brightness at light, so the expected palette does not depend on the
        // desktop's own theme.
        DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
    }
    void cleanup() { m_home.reset(); }

    // A colour chosen in one case is not in the next case's home.
    void casesStartClean_data()
    {
        QTest::addColumn<bool>("store");
        // Rows run in table order. The storing row must come first, or the second would have
        // nothing that could leak into it.
        QTest::newRow("stores a navy page") << true;
        QTest::newRow("starts on the default page") << false;
    }
    void casesStartClean()
    {
        QFETCH(bool, store);
        const QColor navy(0x1a, 0x23, 0x7e);
        SettingsPage page;
        if (store) {
            page.display().setColor(QStringLiteral("background"), navy,
                                    page.display().readerColorPaletteForBrightness(Brightness::light));
            QCOMPARE(page.display().effectiveBackgroundColor(Brightness::light), navy);
            // The storing row ends here; the check below belongs to the row that must not find
            // navy.
            return;
        }
        QVERIFY(page.display().effectiveBackgroundColor(Brightness::light) != navy);
    }

    void invitationsSwitchFollowsTheEngine()
    {
        {
            // No preferences are passed, so no engine is registered, and the switch is left out
            // altogether and not merely disabled.
            SettingsPage plain(QVariant::fromValue(SettingsSection::app));
            QVERIFY(!plain.find<QCheckBox>(QStringLiteral("supportInvitationsSwitch")));
        }
        QTemporaryDir dir;
        // Declared before the page, so the preferences outlive the engine that is built on them.
        Preferences prefs(dir.filePath(QStringLiteral("p.json")));
        SettingsPage page(QVariant::fromValue(SettingsSection::app), std::nullopt, {}, &prefs);
        auto& engine = page.harness.services.get<SupportPromptController>();
        auto* box = page.find<QCheckBox>(QStringLiteral("supportInvitationsSwitch"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Occasional account invitations"));
        QStringList labels;
        for (auto* label : box->parentWidget()->findChildren<QLabel*>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Account invitations may appear after learning milestones.")));
        QVERIFY(box->isChecked());
        // Clicks near the left edge, on the indicator. A check box stretched by its layout does
        // not react in the empty space beside its text, where the centre might fall.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // The engine changes its state in a coroutine, so the result is awaited and not read
        // straight after the click.
        QVERIFY(test::waitUntil([&] { return !engine.enabled(); }));
        // The invitation's "Don't show these again" changes the engine elsewhere; the switch follows.
        test::runTask(engine.setEnabled(true));
        QVERIFY(test::waitUntil([&] { return box->isChecked(); }));
    }

    void routeArgumentsExpandGroups_data()
    {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<int>("expanded");   // a SettingsSection, or -1 for none
        QTest::addColumn<bool>("signup");
        QTest::newRow("none") << QVariant() << -1 << false;
        // A string that spells a section's name is still not a SettingsSection, so no group opens.
        QTest::newRow("other argument") << QVariant(QStringLiteral("read")) << -1 << false;
        QTest::newRow("read") << QVariant::fromValue(SettingsSection::read) << int(SettingsSection::read) << false;
        QTest::newRow("account") << QVariant::fromValue(SettingsSection::home) << int(SettingsSection::home) << false;
        // The one row whose argument carries an account action next to the section.
        QTest::newRow("route args") << QVariant::fromValue(SettingsRouteArgs{SettingsSection::home, true,
                                                                             AccountSettingsAction::signup})
                                    << int(SettingsSection::home) << true;
    }
    void routeArgumentsExpandGroups()
    {
        QFETCH(QVariant, argument);
        QFETCH(int, expanded);
        QFETCH(bool, signup);
        SettingsPage page(argument);
        // Walks the sections by number, which relies on them running without gaps from 0 to about.
        // The value -1 equals none of them, so those rows require each group to be closed.
        for (int s = 0; s <= int(SettingsSection::about); ++s)
            QCOMPARE(page.screen->group(SettingsSection(s))->isExpanded(), s == expanded);
        QCOMPARE(page.screen->accountAction().has_value(), signup);
    }

    void keepScreenOnWithoutTheDesktopsService()
    {
        // A desktop without a screen saver service on its bus.
        ScreenAwake::setShared(std::make_unique<ScreenAwake>(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-desktop"))));
        {
            // The inner scope destroys the page before the shared ScreenAwake is taken away below.
            SettingsPage page(QVariant::fromValue(SettingsSection::read));
            auto* keepOn = page.find<QCheckBox>(QStringLiteral("keepScreenOn"));
            QVERIFY(keepOn);
            QVERIFY(!keepOn->isEnabled());
            bool explained = false;
            // The explanation is looked for among the labels under the check box's parent; |=
            // keeps a match once one is found.
            for (auto* label : keepOn->parentWidget()->findChildren<QLabel*>())
                explained |= label->text() == QStringLiteral("This desktop does not let applications keep the screen on.");
            QVERIFY(explained);
        }
        // The shared instance lives beyond this test, so it is cleared to keep the unreachable bus
        // out of later cases.
        ScreenAwake::setShared(nullptr);
    }

    void dependentSwitchesKeepTheirChoice()
    {
        SettingsPage page(QVariant::fromValue(SettingsSection::read));
        auto& d = page.display();
        // Both parents and both children start switched on, set through the settings after the
        // page was built, so the widgets must follow changes made elsewhere.
        d.setContinuousVerseAudio(true);
        d.setContinuousVerseAudioAutoScroll(true);
        d.setShowPericopeHeadings(true);
        d.setAutoHidePericopeHeadings(true);
        auto* continuous = page.find<QCheckBox>(QStringLiteral("continuousVerseAudio"));
        auto* autoScroll = page.find<QCheckBox>(QStringLiteral("continuousVerseAudioAutoScroll"));
        auto* headings = page.find<QCheckBox>(QStringLiteral("showPericopeHeadings"));
        auto* autoHide = page.find<QCheckBox>(QStringLiteral("autoHidePericopeHeadings"));
        // Each pair goes through the same round: parent off leaves the child disabled and
        // unchecked, parent on brings the child's tick back.
        for (auto [parent, child] : {std::pair{continuous, autoScroll}, std::pair{headings, autoHide}}) {
            QVERIFY(child->isEnabled() && child->isChecked());
            parent->click();
            QVERIFY(!child->isEnabled());
            QVERIFY(!child->isChecked());   // shown off while its parent is off
            parent->click();
            QVERIFY(child->isEnabled() && child->isChecked());   // the stored choice is back
        }
        // Turning a parent off unticks the child on screen without storing false. If the display
        // change were written back, these two would have been lost.
        QVERIFY(d.continuousVerseAudioAutoScroll());
        QVERIFY(d.autoHidePericopeHeadings());
    }

    void swatchRingsAndAnUnknownColour()
    {
        SettingsPage page(QVariant::fromValue(SettingsSection::read));
        auto* row = page.find<ColorSwatches>(QStringLiteral("backgroundSwatches"));
        const auto swatches = row->swatches();
        // The cast matches the type of size(), as QCOMPARE needs both sides to be of one type.
        QCOMPARE(swatches.size(), size_t(8));
        QCOMPARE(swatches.front()->toolTip(), QStringLiteral("Mint green"));
        // The third swatch writes an opaque 0xFFFFF8DC to the background of the light palette.
        swatches[2]->click();
        QCOMPARE(page.display().colorFor(QStringLiteral("background"), ReaderColorPalette::light).rgba(),
                 QRgb(0xFFFFF8DC));
        int ringed = 0;
        for (auto* s : row->swatches())
            ringed += s->isRinged() ? 1 : 0;
        // Exactly one ring, and the next check puts it on the swatch that was clicked; a ring left
        // on the former choice would make two.
        QCOMPARE(ringed, 1);
        QVERIFY(row->swatches()[2]->isRinged());
        // 0x123456 is not among the offered colours, so no swatch may keep a ring, and its name
        // falls back to plain "Color".
        page.display().setColor(QStringLiteral("background"), QColor(0x12, 0x34, 0x56), ReaderColorPalette::light);
        for (auto* s : row->swatches())
            QVERIFY(!s->isRinged());
        QCOMPARE(swatchColorName(0xFF123456), QStringLiteral("Color"));
        // The dark theme edits and offers the dark palette.
        page.display().setThemePreference(AppThemePreference::dark);
        // The row is the same object as before; its first tooltip changes from "Mint green" to
        // "Deep plum black" without reopening the page.
        QCOMPARE(row->swatches().front()->toolTip(), QStringLiteral("Deep plum black"));
    }

    void sizeSlidersAndSwitches()
    {
        SettingsPage page(QVariant::fromValue(SettingsSection::read));
        for (const char* key : {"original", "transliteration", "gloss", "strongs", "morphology"}) {
            auto* box = page.find<QWidget>(QStringLiteral("component_") + key);
            auto* slider = box->findChild<QSlider*>(QStringLiteral("componentSize"));
            // The original text is the exception: its size goes up to 42 where the others stop at
            // 26, and it has no visibility switch.
            const bool original = QLatin1String(key) == QLatin1String("original");
            QCOMPARE(slider->minimum(), 10);
            QCOMPARE(slider->maximum(), original ? 42 : 26);
            // Compares "no switch found" with "is the original", so both a missing switch and a
            // surplus one fail.
            QCOMPARE(box->findChild<QCheckBox*>(QStringLiteral("componentVisible")) == nullptr, original);
        }
        auto* gloss = page.find<QWidget>(QStringLiteral("component_gloss"));
        // Setting the value in code takes the same path as dragging: 21 reaches the setting as
        // 21.0 and the label as "21".
        gloss->findChild<QSlider*>(QStringLiteral("componentSize"))->setValue(21);
        QCOMPARE(page.display().glossSize(), 21.0);
        QCOMPARE(gloss->findChild<QLabel*>(QStringLiteral("componentSizeText"))->text(), QStringLiteral("21"));
        gloss->findChild<QCheckBox*>(QStringLiteral("componentVisible"))->click();
        // One click gives false, which also shows that the gloss is visible by default.
        QCOMPARE(page.display().showGloss(), false);
    }

    void speedLabels_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("label");
        // The index is the slider step. Whole speeds are written without decimals, "1x" and "2x",
        // while the others keep two places, as in "1.50x".
        const char* labels[] = {"0.50x", "0.75x", "1x", "1.25x", "1.50x", "1.75x", "2x"};
        for (int i = 0; i < 7; ++i)
            QTest::newRow(labels[i]) << i << labels[i];
    }
    void speedLabels()
    {
        QFETCH(int, step);
        QFETCH(QString, label);
        SettingsPage page(QVariant::fromValue(SettingsSection::read));
        page.find<QSlider>(QStringLiteral("playbackSpeed"))->setValue(step);
        QCOMPARE(page.find<QLabel>(QStringLiteral("playbackSpeedText"))->text(), label);
        // Each step adds a quarter to 0.5: step 0 is 0.5, step 3 is 1.25 and step 6 is 2.0. Binary
        // floating point holds these values exactly.
        QCOMPARE(page.display().audioPlaybackSpeed(), 0.5 + 0.25 * step);
    }

    // The placement test needs an account, and a build without a server can have none: the entry
    // says so rather than inviting to sign in.
    void placementNeedsAnAccount()
    {
        SettingsPage page(QVariant::fromValue(SettingsSection::play));
        page.screen->findChild<PlaySettingsPanel*>()->placementEntry()->click();
        QCOMPARE(page.harness.snackText(), QStringLiteral("No server is configured for this build."));
        // A depth of 1 is the settings page alone.
        QCOMPARE(page.harness.navigator().depth(), 1);   // nothing opened
    }

    void aboutTiles()
    {
        int versionCalls = 0;
        AboutSources failing;
        // An asset of nothing but white space counts as a failed load, the same as no text.
        failing.loadAsset = [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray("   \n"); };
        failing.installedVersion = [&versionCalls]() -> QCoro::Task<std::pair<QString, QString>> {
            ++versionCalls;
            // The co_return below is not reached, but it makes this lambda a coroutine. The
            // exception is therefore stored in the task and appears when that is awaited, not at
            // the call.
            throw std::runtime_error("no package information");
            co_return std::pair<QString, QString>();
        };
        SettingsPage page({}, std::nullopt, failing);
        auto* about = page.find<AboutSettingsPanel>(QStringLiteral("aboutSettingsPanel"));
        // Direct children only, so that tiles nested deeper in the panel do not add to the count
        // of three.
        const auto tiles = about->findChildren<SettingsGroup*>(QStringLiteral("settingsNestedTile"),
                                                              Qt::FindDirectChildrenOnly);
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(tiles[0]->isExpanded(), true);
        QCOMPARE(tiles[1]->isExpanded(), false);
        QCOMPARE(tiles[2]->isExpanded(), false);
        auto* version = about->findChild<InstalledAppVersionInfo*>();
        // The version arrives asynchronously; QTRY_COMPARE keeps the event loop running until it
        // matches or times out.
        QTRY_COMPARE(version->versionText(), QStringLiteral("Unavailable"));
        QCOMPARE(version->buildText(), QStringLiteral("Unavailable"));
        auto* full = about->findChild<FullAttributionTextTile*>();
        // Expanding the tile sets off the loading of the text, so the failure message cannot be
        // expected before this.
        full->tile()->setExpanded(true);
        QTRY_COMPARE(full->shownText(), QStringLiteral("Full license text could not be loaded."));
        // The version source was asked once, and expanding the licence tile did not ask again.
        QCOMPARE(versionCalls, 1);

        // Declared outside the block below, so the gate is still alive when the suspended answers
        // resume.
        AnswerGate gate;
        AboutSources slow;
        slow.loadAsset = [&gate](QString) { return answerWhenOpened<QByteArray>(&gate); };
        slow.installedVersion = [&gate] { return answerWhenOpened<std::pair<QString, QString>>(&gate); };
        {
            // The block destroys this page while both of its answers are still pending.
            SettingsPage waiting({}, std::nullopt, slow);
            auto* pending = waiting.find<FullAttributionTextTile>(QStringLiteral("fullAttributionText"));
            pending->tile()->setExpanded(true);
            QCOMPARE(pending->shownText(), QStringLiteral("Loading license text..."));
            QCOMPARE(waiting.find<InstalledAppVersionInfo>(QStringLiteral("installedAppVersionInfo"))->versionText(),
                     QStringLiteral("Loading..."));
        }
        // Answers that arrive after the page has gone are dropped, and nothing is left waiting.
        gate.open();
        // Two answers were started, one for the licence text and one for the version, and both
        // must finish after their page is gone.
        QTRY_COMPARE(gate.ended, 2);
    }

    void bundledNoticesLoad()
    {
        // No about sources are passed, so the texts come from the page's own defaults, the bundled
        // notices.
        SettingsPage page;
        auto* full = page.find<FullAttributionTextTile>(QStringLiteral("fullAttributionText"));
        full->tile()->setExpanded(true);
        QTRY_VERIFY(full->shownText().contains(QStringLiteral("MorphGNT")));
        // The entries credit what this build is made from.
        QStringList titles;
        for (auto* entry : page.screen->findChildren<SettingsGroup*>(QStringLiteral("licenseAttribution")))
            titles << entry->title();
        QVERIFY(titles.contains(QStringLiteral("World English Bible")));
        // Joining the titles lets one search cover them all, including a match inside a longer
        // title.
        QVERIFY(!titles.join(' ').contains(QStringLiteral("Geocoding")));
    }

    void accountNoticeWithoutAServer()
    {
        SettingsPage page(QVariant::fromValue(SettingsSection::home));
        QCOMPARE(page.screen->accountNotice(),
                 QStringLiteral("No server is configured for this build. Everything on this device works without an "
                                "account; use Export backup in App to keep a copy."));
        // With the first flag true, the keyring warning appears when the second is true and the
        // third false; the other two combinations tried here give no text.
        QCOMPARE(accountNoticeText(true, false, false), QString());
        QCOMPARE(accountNoticeText(true, true, false),
                 QStringLiteral("No keyring is available: you will be signed out when the app closes."));
        QCOMPARE(accountNoticeText(true, true, true), QString());
    }

    // Every group and nested tile with an icon shows its own glyph, never the unknown name's link.
    void everyGroupHasAKnownIcon()
    {
        SettingsPage page(QVariant::fromValue(SettingsSection::about));
        int withIcon = 0;
        for (auto* group : page.screen->findChildren<SettingsGroup*>()) {
            // A group without an icon name has no glyph to look up.
            if (group->iconName().isEmpty())
                continue;
            ++withIcon;
            QVERIFY2(AppIcon::has(group->iconName()), qPrintable(group->title() + ": " + group->iconName()));
        }
        // The lower bound keeps the loop from passing with few or no icons checked.
        QVERIFY(withIcon >= 9);   // the seven groups, "About this app" and "Data and licenses"
    }

    void shots()
    {
        // Without the variable the test is skipped, so an ordinary run saves no pictures.
        if (qEnvironmentVariable("ZYV_TEST_SHOTS").isEmpty())
            QSKIP("ZYV_TEST_SHOTS not set");
        const std::pair<const char*, SettingsSection> pages[] = {
            {"settings-read", SettingsSection::read},
            {"settings-app", SettingsSection::app},
            {"settings-account", SettingsSection::home}};
        for (const auto& [name, section] : pages) {
            SettingsPage page(QVariant::fromValue(section));
            // The scroll goes in as a callback, which leaves it to saveThemeShots when the group
            // is brought into view.
            test::saveThemeShots(page.harness, QString::fromLatin1(name), [&] { page.scrollTo(section); });
        }
    }
};

// The .moc include below serves AnswerGate as well as the test class, since both are Q_OBJECT
// classes defined in this .cpp.
ZYV_TEST_MAIN(TestDisplaySettingsScreen)
#include "tst_display_settings_screen.moc"
