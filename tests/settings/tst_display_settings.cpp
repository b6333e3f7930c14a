/*
 * Checks how DisplaySettings reads, limits, stores and migrates its values on top of a Preferences
 * store. Each test starts with a fresh home folder and store from init(), then either uses the
 * setters and looks at the stored keys, or plants keys first and looks at what a new
 * DisplaySettings makes of them. Keys are spelled out as text on purpose to pin the stored format:
 * renaming one in the code would lose users' saved values, and a test would fail. Signal counts
 * show that a change is announced once and that a call without effect is silent.
 */
#include "platform/preferences/preferences.h"
#include "settings/display_settings.h"
#include "support/test_home.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zyv;

class TestDisplaySettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void freshStoreGivesDefaults();
    void legacyDarkModeMigrates();
    void unknownThemeTextFollowsSystem();
    void setSizeClampsAndIgnoresUnknownNames_data();
    void setSizeClampsAndIgnoresUnknownNames();
    void adjustReaderTextSizes();
    void playbackSpeedClamps();
    void colours();
    void legacyColourKeysFeedTheLightPalette();
    void storedValuesFromOutsideAreClamped_data();
    void storedValuesFromOutsideAreClamped();
    void valuesSurviveARestart();

private:
    // Declared before m_prefs so that it is destroyed after it: the store's path points into this
    // home.
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<Preferences> m_prefs;
};

// Qt Test calls this before every test function and every data row. The old store is dropped
// before the home is replaced, so no Preferences outlives the folder its file is in. The
// brightness override is static and would carry over between tests, so it is set again each time;
// it also keeps the results independent of the desktop's own theme.
void TestDisplaySettings::init()
{
    m_prefs.reset();
    m_home = std::make_unique<test::TestHome>();
    m_prefs = std::make_unique<Preferences>(m_home->file("prefs.json"));
    DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
}

void TestDisplaySettings::freshStoreGivesDefaults()
{
    DisplaySettings s(*m_prefs);
    QCOMPARE(s.themeMode(), ThemeMode::system);
    QCOMPARE(s.readerDisplayMode(), ReaderDisplayMode::chapterView);
    QCOMPARE(s.originalSize(), 28.0);
    QCOMPARE(s.glossSize(), 14.0);
    QCOMPARE(s.morphologySize(), 12.0);
    QCOMPARE(s.audioPlaybackSpeed(), 1.0);
    QVERIFY(s.showTransliteration() && s.showGloss() && s.showStrongs() && s.showMorphology());
    QVERIFY(!s.keepScreenOn());
    // The theme mode is system here, so the brightness passed in picks the palette, even though
    // the platform override says light.
    QCOMPARE(s.effectiveBackgroundColor(Brightness::dark), QColor::fromRgba(0xFF15111D));
    QCOMPARE(s.readerColorPaletteForBrightness(Brightness::dark), ReaderColorPalette::dark);
    QCOMPARE(s.colorFor("title", ReaderColorPalette::light), QColor::fromRgba(0xFF000000));
}

void TestDisplaySettings::legacyDarkModeMigrates()
{
    m_prefs->setBool("display.darkMode", true);
    {
        // The inner block ends the first settings object before the old key is changed, so the
        // second one below has to work from the store alone.
        DisplaySettings s(*m_prefs);
        QCOMPARE(s.themePreference(), AppThemePreference::dark);
    }
    QCOMPARE(m_prefs->getString("display.themePreference").value_or(""), QString("dark"));
    // The next start reads only the new key.
    m_prefs->setBool("display.darkMode", false);
    DisplaySettings again(*m_prefs);
    QCOMPARE(again.themePreference(), AppThemePreference::dark);
}

void TestDisplaySettings::unknownThemeTextFollowsSystem()
{
    // A text that names no theme must neither fail nor pick a theme at random; it counts as the
    // system choice.
    m_prefs->setString("display.themePreference", "sepia");
    DisplaySettings s(*m_prefs);
    QCOMPARE(s.themePreference(), AppThemePreference::system);
}

// The rows fix an upper limit of 42 for the original text and a lower limit of 10 for the gloss. A
// stored value of -1 means that the key must not exist, which is how the unknown name is
// expressed.
void TestDisplaySettings::setSizeClampsAndIgnoresUnknownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("stored");
    QTest::newRow("original over") << "original" << 50.0 << "display.originalSize" << 42.0;
    QTest::newRow("gloss under") << "gloss" << 5.0 << "display.glossSize" << 10.0;
    QTest::newRow("strongs in range") << "strongs" << 18.0 << "display.strongsSize" << 18.0;
    QTest::newRow("unknown name") << "title" << 20.0 << "display.titleSize" << -1.0;
}

void TestDisplaySettings::setSizeClampsAndIgnoresUnknownNames()
{
    QFETCH(QString, name);
    QFETCH(double, size);
    QFETCH(QString, key);
    QFETCH(double, stored);
    DisplaySettings s(*m_prefs);
    // Delivers anything still queued from construction before the spy is attached, so that only
    // the effect of setSize is counted.
    QCoreApplication::processEvents();
    QSignalSpy spy(&s, &ChangeNotifier::changed);
    s.setSize(name, size);
    QCOMPARE(m_prefs->getDouble(key).value_or(-1.0), stored);
    // The count is read without returning to the event loop, so setSize has to emit the signal
    // before it returns.
    QCOMPARE(spy.count(), stored < 0 ? 0 : 1);
}

void TestDisplaySettings::adjustReaderTextSizes()
{
    DisplaySettings s(*m_prefs);
    // Puts every size at its upper limit, 42 for the original text and 26 for the others, so that
    // a further increase can change nothing.
    s.setSize("original", 42);
    for (auto name : {"transliteration", "gloss", "strongs", "morphology"})
        s.setSize(name, 26);
    QCoreApplication::processEvents();
    QSignalSpy spy(&s, &ChangeNotifier::changed);
    m_prefs->remove("display.glossSize");   // a write would bring it back
    // Relies on the settings object keeping its own copy of the sizes: a gloss size read again
    // from the store would be the default 14, would grow to 16 and would be both written and
    // announced.
    s.adjustReaderTextSizes(2);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!m_prefs->contains("display.glossSize"));
    // 42 - 40 gives 2 and 26 - 40 gives -14, and both are raised to the lower limit of 10. Five
    // sizes change, but listeners hear of it once.
    s.adjustReaderTextSizes(-40);
    QCOMPARE(spy.count(), 1);
    for (double v : {s.originalSize(), s.transliterationSize(), s.glossSize(), s.strongsSize(), s.morphologySize()})
        QCOMPARE(v, 10.0);
    QCOMPARE(m_prefs->getDouble("display.glossSize").value_or(0), 10.0);
}

// Speeds are held between 0.5 and 2.0. One check reads the store and the other the getter, so the
// limited value has to reach both.
void TestDisplaySettings::playbackSpeedClamps()
{
    DisplaySettings s(*m_prefs);
    s.setAudioPlaybackSpeed(3);
    QCOMPARE(m_prefs->getDouble("display.audioPlaybackSpeed").value_or(0), 2.0);
    s.setAudioPlaybackSpeed(0.1);
    QCOMPARE(s.audioPlaybackSpeed(), 0.5);
}

void TestDisplaySettings::colours()
{
    DisplaySettings s(*m_prefs);
    s.setColor("background", QColor::fromRgba(0xFF202020), ReaderColorPalette::dark);
    // Colours are stored as whole numbers with the alpha byte on top. 0xFF202020 is 4280295456,
    // more than a signed 32-bit int can hold, hence the 64-bit type.
    QCOMPARE(m_prefs->getInt("display.darkBackgroundColor").value_or(0), int64_t(0xFF202020));
    QVERIFY(!m_prefs->contains("display.lightBackgroundColor"));
    QCOMPARE(s.colorFor("background", ReaderColorPalette::light), QColor::fromRgba(0xFFFFFFFF));
    s.setThemePreference(AppThemePreference::system);
    QCOMPARE(s.effectiveBackgroundColor(Brightness::dark), QColor::fromRgba(0xFF202020));
    // A fixed light theme wins over the brightness passed in; only the system choice lets that
    // brightness decide.
    s.setThemePreference(AppThemePreference::light);
    QCOMPARE(s.readerColorPaletteForBrightness(Brightness::dark), ReaderColorPalette::light);
    s.setColor("title", Qt::red, ReaderColorPalette::light);   // not a colour name: nothing stored
    QVERIFY(!m_prefs->contains("display.lightTitleColor"));
}

// A key without a palette name fills the light palette where no light key exists, as for the
// gloss. Where both exist, as for the original text, the light key wins. The dark palette ignores
// the old key and keeps its default.
void TestDisplaySettings::legacyColourKeysFeedTheLightPalette()
{
    m_prefs->setInt("display.glossColor", int64_t(0xFF112233));
    m_prefs->setInt("display.lightOriginalColor", int64_t(0xFF445566));
    m_prefs->setInt("display.originalColor", int64_t(0xFF000001));
    DisplaySettings s(*m_prefs);
    QCOMPARE(s.colorFor("gloss", ReaderColorPalette::light), QColor::fromRgba(0xFF112233));
    QCOMPARE(s.colorFor("original", ReaderColorPalette::light), QColor::fromRgba(0xFF445566));
    QCOMPARE(s.colorFor("gloss", ReaderColorPalette::dark), QColor::fromRgba(0xFFFF8FA3));
}

void TestDisplaySettings::storedValuesFromOutsideAreClamped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("expected");
    QTest::newRow("original too large") << "display.originalSize" << 60.0 << 42.0;
    QTest::newRow("gloss too small") << "display.glossSize" << 1.0 << 10.0;
    QTest::newRow("speed too fast") << "display.audioPlaybackSpeed" << 9.0 << 2.0;
}

void TestDisplaySettings::storedValuesFromOutsideAreClamped()
{
    QFETCH(QString, key);
    QFETCH(double, stored);
    QFETCH(double, expected);
    // Written straight to the store before the settings object exists, which bypasses the limits
    // in the setters and leaves the work to the loading code.
    m_prefs->setDouble(key, stored);
    DisplaySettings s(*m_prefs);
    // Picks the getter from the key text, and anything that is neither original nor gloss is read
    // as the playback speed. A new row for another key needs a branch here.
    const double value = key.contains("original") ? s.originalSize()
                         : key.contains("gloss")  ? s.glossSize()
                                                  : s.audioPlaybackSpeed();
    QCOMPARE(value, expected);
}

void TestDisplaySettings::valuesSurviveARestart()
{
    {
        DisplaySettings s(*m_prefs);
        // All three values differ from the defaults, so a store that lost them could not pass.
        s.setReaderDisplayMode(ReaderDisplayMode::verseAtATime);
        s.setVisible("gloss", false);
        s.setKeepScreenOn(true);
    }
    // m_prefs is still alive at this point, so the second store sees only what has already reached
    // the file; a write held back until destruction would fail here.
    Preferences reopened(m_home->file("prefs.json"));
    DisplaySettings s(reopened);
    QCOMPARE(s.readerDisplayMode(), ReaderDisplayMode::verseAtATime);
    QVERIFY(!s.showGloss());
    QVERIFY(s.keepScreenOn());
}

ZYV_TEST_MAIN(TestDisplaySettings)
#include "tst_display_settings.moc"
