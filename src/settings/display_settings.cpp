/*
 * Loads the learner's display choices from the preferences store into memory, and keeps store,
 * memory and listeners in step when a choice changes. Construction and reload both run load, which
 * checks stored numbers, carries over two older key formats and ends by notifying listeners. The
 * setters of stored choices update the member, write its preference and notify; unknown names and
 * non-finite numbers are dropped before anything is touched. Colours and sizes live in arrays
 * whose index order is shared with the name and key tables here, so a reordering must be made in
 * all of them together. Reader colours are looked up by first settling on a light or dark palette.
 */
#include "settings/display_settings.h"

#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "settings/screen_awake_service.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// These names serve twice: as the argument setSize accepts and as part of the stored key. Renaming
// one therefore orphans values already saved under it.
const char* const kSizeNames[5] = {"original", "transliteration", "gloss", "strongs", "morphology"};
// The first five entries follow the order of kSizeNames; background comes last because it has a
// colour but no text size.
const char* const kColorNames[6] = {"original", "transliteration", "gloss", "strongs", "morphology", "background"};
// Capitalised forms of kColorNames, index for index, for use in the middle of a camel-case key.
const char* const kColorKeys[6] = {"Original", "Transliteration", "Gloss", "Strongs", "Morphology", "Background"};
// Gloss and Strong's keys in text-safe shades of teal and orange: the brighter ones read at 3.7:1 and 2:1
// on the light page.
constexpr std::array<QRgb, 6> kLightDefaults{0xFF000000, 0xFF795548, 0xFF00796B, 0xFFA85800, 0xFF795548, 0xFFFFFFFF};
// Same index order as the light defaults, as 0xAARRGGBB values.
constexpr std::array<QRgb, 6> kDarkDefaults{0xFFFFFFFF, 0xFF9EC6D8, 0xFFFF8FA3, 0xFF64B5F6, 0xFFB8A7D9, 0xFF15111D};

// Holds the override in a function-local static, so it is shared by the whole process and not tied
// to one DisplaySettings. Returning a reference lets the setter assign through it.
std::optional<Brightness>& brightnessOverride()
{
    static std::optional<Brightness> value;
    return value;
}

// Index 0 is the original text, which has its own limits; indexes 1 to 4 share the secondary ones.
double sizeMin(int i) { return i == 0 ? DisplaySettings::kOriginalMin : DisplaySettings::kSecondaryMin; }
double sizeMax(int i) { return i == 0 ? DisplaySettings::kOriginalMax : DisplaySettings::kSecondaryMax; }

// Values that come back from the store (a restored backup, an import) may be anything: a
// non-finite value keeps the default, an out-of-range one is brought into range.
double clampStored(double value, double lo, double hi, double fallback)
{
    // This test has to come before the clamp: comparisons with NaN are false, so std::clamp would
    // hand NaN straight back.
    if (!std::isfinite(value))
        return fallback;
    // For example, a stored original size of 60 becomes 42, and a stored gloss size of 60 becomes
    // 26.
    return std::clamp(value, lo, hi);
}

// Index 0 gives "display.originalSize".
QString sizeKey(int i) { return QStringLiteral("display.%1Size").arg(QLatin1String(kSizeNames[i])); }

// Each palette has its own key per colour: strongs in the dark palette is
// "display.darkStrongsColor".
QString colorKey(ReaderColorPalette palette, int i)
{
    return QStringLiteral("display.%1%2Color")
        .arg(palette == ReaderColorPalette::light ? QLatin1String("light") : QLatin1String("dark"),
             QLatin1String(kColorKeys[i]));
}

// The older key without a palette, such as "display.strongsColor". It is only read, never written,
// and only for the light palette.
QString legacyColorKey(int i)
{
    QString name = QLatin1String(kColorKeys[i]);
    name[0] = name[0].toLower();
    return QStringLiteral("display.%1Color").arg(name);
}

} // namespace

// The returned words are what the store holds, and load compares against the same literals, so
// both places must change together.
QString toWireId(AppThemePreference value)
{
    switch (value) {
    case AppThemePreference::light:
        return QStringLiteral("light");
    case AppThemePreference::dark:
        return QStringLiteral("dark");
    case AppThemePreference::system:
        break;
    }
    // Reached for system, and also for a value outside the enum.
    return QStringLiteral("system");
}

QString toWireId(ReaderDisplayMode value)
{
    return value == ReaderDisplayMode::verseAtATime ? QStringLiteral("verseAtATime") : QStringLiteral("chapterView");
}

DisplaySettings::DisplaySettings() : DisplaySettings(Preferences::shared()) {}

// Keeps a reference to prefs, which must outlive this object. Constructing is not passive: load
// may write a migrated theme and also applies the keep-screen-on choice.
DisplaySettings::DisplaySettings(Preferences& prefs) : m_prefs(prefs), m_light(kLightDefaults), m_dark(kDarkDefaults)
{
    load();
}

void DisplaySettings::reload() { load(); }

void DisplaySettings::load()
{
    auto readBool = [this](const char* key, bool& target) {
        if (auto v = m_prefs.getBool(QString::fromLatin1(key)))
            target = *v;
    };
    readBool("display.showTransliteration", m_showTransliteration);
    readBool("display.colorWordsByFrequency", m_colorWordsByFrequency);
    readBool("display.showGloss", m_showGloss);
    readBool("display.showStrongs", m_showStrongs);
    readBool("display.showMorphology", m_showMorphology);
    readBool("display.keepScreenOn", m_keepScreenOn);
    readBool("display.continuousVerseAudio", m_continuousVerseAudio);
    readBool("display.continuousVerseAudioAutoScroll", m_continuousVerseAudioAutoScroll);
    readBool("display.showPericopeHeadings", m_showPericopeHeadings);
    readBool("display.autoHidePericopeHeadings", m_autoHidePericopeHeadings);

    // A stored theme wins over the older dark-mode flag. A string that is neither "light" nor
    // "dark" counts as system.
    if (auto theme = m_prefs.getString(QStringLiteral("display.themePreference"))) {
        if (*theme == QLatin1String("light"))
            m_themePreference = AppThemePreference::light;
        else if (*theme == QLatin1String("dark"))
            m_themePreference = AppThemePreference::dark;
        else
            m_themePreference = AppThemePreference::system;
    } else if (auto legacyDark = m_prefs.getBool(QStringLiteral("display.darkMode"))) {
        m_themePreference = *legacyDark ? AppThemePreference::dark : AppThemePreference::light;
        // Saves the migrated choice under the new key, so the next load takes the first branch and
        // the old flag is no longer consulted.
        m_prefs.setString(QStringLiteral("display.themePreference"), toWireId(m_themePreference));
    } else {
        m_themePreference = AppThemePreference::system;
    }

    // Anything but an exact "verseAtATime", including a missing key, gives the chapter view.
    const auto mode = m_prefs.getString(QStringLiteral("display.readerDisplayMode"));
    m_readerDisplayMode = mode && *mode == QLatin1String("verseAtATime") ? ReaderDisplayMode::verseAtATime
                                                                         : ReaderDisplayMode::chapterView;

    constexpr std::array<double, 5> defaults{28, 14, 14, 12, 12};
    for (int i = 0; i < 5; ++i) {
        // The default is set first so that a size missing from the store after a reload does not
        // keep its previous value.
        m_sizes[i] = defaults[i];
        if (auto v = m_prefs.getDouble(sizeKey(i)))
            m_sizes[i] = clampStored(*v, sizeMin(i), sizeMax(i), defaults[i]);
    }
    m_audioPlaybackSpeed = 1.0;
    if (auto v = m_prefs.getDouble(QStringLiteral("display.audioPlaybackSpeed")))
        m_audioPlaybackSpeed = clampStored(*v, kSpeedMin, kSpeedMax, 1.0);

    // The cast to uint32_t keeps the low 32 bits, so 4294967295 and -1 both read as opaque white,
    // 0xFFFFFFFF.
    auto storedColor = [this](const QString& key) -> std::optional<QRgb> {
        if (auto v = m_prefs.getInt(key))
            return static_cast<QRgb>(static_cast<uint32_t>(*v));
        return std::nullopt;
    };
    // Light colours fall back from the palette key to the older key and then to the default. The
    // older value is not copied over; once setColor writes the palette key, that one wins.
    for (int i = 0; i < 6; ++i) {
        if (auto v = storedColor(colorKey(ReaderColorPalette::light, i)))
            m_light[i] = *v;
        else if (auto legacy = storedColor(legacyColorKey(i)))
            m_light[i] = *legacy;
        else
            m_light[i] = kLightDefaults[i];
        // The dark palette has no older key to fall back on.
        m_dark[i] = storedColor(colorKey(ReaderColorPalette::dark, i)).value_or(kDarkDefaults[i]);
    }

    // The stored choice has to be applied to the screen as well as remembered, both at start and
    // after a reload.
    spawn(ScreenAwakeService::setKeepScreenOn(m_keepScreenOn), "keep screen on");
    notifyListenersCoalesced();
}

ThemeMode DisplaySettings::themeMode() const
{
    switch (m_themePreference) {
    case AppThemePreference::light:
        return ThemeMode::light;
    case AppThemePreference::dark:
        return ThemeMode::dark;
    case AppThemePreference::system:
        break;
    }
    return ThemeMode::system;
}

Brightness DisplaySettings::platformBrightness()
{
    // An override wins over the palette test below.
    if (brightnessOverride())
        return *brightnessOverride();
    // Qt 6.4 has no colour-scheme hint; a dark system palette is the platform's dark mode.
    if (qGuiApp) {
        const QPalette palette = QGuiApplication::palette();
        // Dark means the window background is darker than its text. Equal lightness, or no
        // application object yet, gives light.
        if (palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness())
            return Brightness::dark;
    }
    return Brightness::light;
}

void DisplaySettings::setPlatformBrightnessOverride(std::optional<Brightness> brightness)
{
    // Passing nullopt removes the override and returns to the palette test. No listener is
    // notified here, since the method is static.
    brightnessOverride() = brightness;
}

ReaderColorPalette DisplaySettings::readerColorPaletteForBrightness(std::optional<Brightness> brightness) const
{
    // An explicit light or dark preference ignores the brightness passed in; only system looks at
    // it, falling back to the platform's.
    switch (m_themePreference) {
    case AppThemePreference::dark:
        return ReaderColorPalette::dark;
    case AppThemePreference::light:
        return ReaderColorPalette::light;
    case AppThemePreference::system:
        break;
    }
    return brightness.value_or(platformBrightness()) == Brightness::dark ? ReaderColorPalette::dark
                                                                         : ReaderColorPalette::light;
}

int DisplaySettings::colorIndex(const QString& name)
{
    for (int i = 0; i < 6; ++i) {
        if (name == QLatin1String(kColorNames[i]))
            return i;
    }
    // The callers treat -1 differently: colorFor falls back to the original text's colour, while
    // setColor ignores the call.
    return -1;
}

QColor DisplaySettings::colorFor(const QString& name, std::optional<ReaderColorPalette> palette) const
{
    // Without a palette argument the choice follows the theme preference and the platform
    // brightness at the moment of the call.
    const ReaderColorPalette p = palette.value_or(readerColorPaletteForBrightness());
    const auto& colors = p == ReaderColorPalette::dark ? m_dark : m_light;
    const int i = colorIndex(name);
    return QColor::fromRgba(colors[i < 0 ? 0 : i]);
}

QColor DisplaySettings::effectiveBackgroundColor(Brightness brightness) const
{
    return colorFor(QStringLiteral("background"), readerColorPaletteForBrightness(brightness));
}

void DisplaySettings::setVisible(const QString& name, bool visible)
{
    // Pointer and key are chosen together so that one write path below serves all four lines. The
    // original text has no switch, so "original" ends in the early return.
    bool* target = nullptr;
    QString key;
    if (name == QLatin1String("transliteration")) {
        target = &m_showTransliteration;
        key = QStringLiteral("display.showTransliteration");
    } else if (name == QLatin1String("gloss")) {
        target = &m_showGloss;
        key = QStringLiteral("display.showGloss");
    } else if (name == QLatin1String("strongs")) {
        target = &m_showStrongs;
        key = QStringLiteral("display.showStrongs");
    } else if (name == QLatin1String("morphology")) {
        target = &m_showMorphology;
        key = QStringLiteral("display.showMorphology");
    } else {
        return;
    }
    *target = visible;
    m_prefs.setBool(key, visible);
    notifyListeners();
}

void DisplaySettings::setSize(const QString& name, double size)
{
    for (int i = 0; i < 5; ++i) {
        if (name != QLatin1String(kSizeNames[i]))
            continue;
        // Rejects NaN and infinity before the clamp, leaving both memory and store as they were.
        if (!std::isfinite(size))
            return;
        m_sizes[i] = std::clamp(size, sizeMin(i), sizeMax(i));
        m_prefs.setDouble(sizeKey(i), m_sizes[i]);
        notifyListeners();
        return;
    }
}

void DisplaySettings::adjustReaderTextSizes(double delta)
{
    if (!std::isfinite(delta))
        return;
    bool changed = false;
    // Works on a copy, so the members change only if some size really moves. From the defaults, a
    // delta of 20 gives 42, 26, 26, 26, 26, since each size stops at its own limit.
    std::array<double, 5> next = m_sizes;
    for (int i = 0; i < 5; ++i) {
        next[i] = std::clamp(m_sizes[i] + delta, sizeMin(i), sizeMax(i));
        changed = changed || next[i] != m_sizes[i];
    }
    // With every size already at its limit, or a delta of 0, nothing is written and listeners are
    // not disturbed.
    if (!changed)
        return;
    m_sizes = next;
    for (int i = 0; i < 5; ++i)
        m_prefs.setDouble(sizeKey(i), m_sizes[i]);
    notifyListeners();
}

void DisplaySettings::setColor(const QString& name, const QColor& color, ReaderColorPalette palette)
{
    const int i = colorIndex(name);
    if (i < 0)
        return;
    auto& colors = palette == ReaderColorPalette::dark ? m_dark : m_light;
    // rgba keeps the alpha channel, which colorFor restores through fromRgba.
    colors[i] = color.rgba();
    // Going through uint32_t stores the colour as a non-negative number: opaque white is saved as
    // 4294967295.
    m_prefs.setInt(colorKey(palette, i), static_cast<int64_t>(static_cast<uint32_t>(colors[i])));
    notifyListeners();
}

void DisplaySettings::setColorWordsByFrequency(bool value)
{
    m_colorWordsByFrequency = value;
    notifyListeners();
    m_prefs.setBool(QStringLiteral("display.colorWordsByFrequency"), value);
}

void DisplaySettings::setShowPericopeHeadings(bool value)
{
    m_showPericopeHeadings = value;
    m_prefs.setBool(QStringLiteral("display.showPericopeHeadings"), value);
    notifyListeners();
}

void DisplaySettings::setAutoHidePericopeHeadings(bool value)
{
    m_autoHidePericopeHeadings = value;
    m_prefs.setBool(QStringLiteral("display.autoHidePericopeHeadings"), value);
    notifyListeners();
}

void DisplaySettings::setContinuousVerseAudio(bool value)
{
    m_continuousVerseAudio = value;
    m_prefs.setBool(QStringLiteral("display.continuousVerseAudio"), value);
    notifyListeners();
}

void DisplaySettings::setContinuousVerseAudioAutoScroll(bool value)
{
    m_continuousVerseAudioAutoScroll = value;
    m_prefs.setBool(QStringLiteral("display.continuousVerseAudioAutoScroll"), value);
    notifyListeners();
}

void DisplaySettings::setKeepScreenOn(bool value)
{
    m_keepScreenOn = value;
    // The setter does not wait for the screen request; the choice is saved and announced whatever
    // its outcome.
    spawn(ScreenAwakeService::setKeepScreenOn(value), "keep screen on");
    m_prefs.setBool(QStringLiteral("display.keepScreenOn"), value);
    notifyListeners();
}

void DisplaySettings::setReaderDisplayMode(ReaderDisplayMode mode)
{
    m_readerDisplayMode = mode;
    m_prefs.setString(QStringLiteral("display.readerDisplayMode"), toWireId(mode));
    notifyListeners();
}

void DisplaySettings::setThemePreference(AppThemePreference preference)
{
    m_themePreference = preference;
    m_prefs.setString(QStringLiteral("display.themePreference"), toWireId(preference));
    notifyListeners();
}

void DisplaySettings::setAudioPlaybackSpeed(double speed)
{
    if (!std::isfinite(speed))
        return;
    // A speed of 3.0 is stored as 2.0, and 0.1 as 0.5.
    m_audioPlaybackSpeed = std::clamp(speed, kSpeedMin, kSpeedMax);
    m_prefs.setDouble(QStringLiteral("display.audioPlaybackSpeed"), m_audioPlaybackSpeed);
    notifyListeners();
}

} // namespace zyv

#include "moc_display_settings.cpp"
