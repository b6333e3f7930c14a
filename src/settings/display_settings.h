/*
 * Declares the observable store of display choices and the small enums it works with. Getters
 * answer from members filled by load, so reading a choice does not touch the preferences; setters
 * write through to them and notify listeners. Colours are kept as two full sets, and the palette
 * in use is worked out on each request from the theme preference and the platform brightness. The
 * inline colour getters all pass through colorFor and so follow that rule.
 */
#pragma once

#include "platform/notify/change_notifier.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace zyv {

class Preferences;

// What the learner chose; system defers to the platform. Brightness, by contrast, is always a
// settled light or dark.
enum class AppThemePreference { light, dark, system };
enum class ReaderDisplayMode { verseAtATime, chapterView };
enum class ReaderColorPalette { light, dark };
enum class Brightness { light, dark };
enum class ThemeMode { light, dark, system };

// Text forms used as stored preference values; load reads the same words back.
QString toWireId(AppThemePreference value);
QString toWireId(ReaderDisplayMode value);

// The learner's display choices: reader lines, text sizes, reader colours per palette, theme,
// reader mode, headings, continuous audio, playback speed and keep-screen-on. Every choice is a
// "display." preference, so backups carry them.
class DisplaySettings final : public ChangeNotifier {
    Q_OBJECT
public:
    DisplaySettings();                          // the process-wide preferences store
    // The store is held by reference and must live longer than this object.
    explicit DisplaySettings(Preferences& prefs);

    // Limits applied to sizes and speed both when set and when read back from the store.
    static constexpr double kOriginalMin = 10, kOriginalMax = 42;
    static constexpr double kSecondaryMin = 10, kSecondaryMax = 26;
    static constexpr double kSpeedMin = 0.5, kSpeedMax = 2.0;

    bool showTransliteration() const { return m_showTransliteration; }
    bool colorWordsByFrequency() const { return m_colorWordsByFrequency; }
    bool showGloss() const { return m_showGloss; }
    bool showStrongs() const { return m_showStrongs; }
    bool showMorphology() const { return m_showMorphology; }
    AppThemePreference themePreference() const { return m_themePreference; }
    bool keepScreenOn() const { return m_keepScreenOn; }
    bool continuousVerseAudio() const { return m_continuousVerseAudio; }
    bool continuousVerseAudioAutoScroll() const { return m_continuousVerseAudioAutoScroll; }
    bool showPericopeHeadings() const { return m_showPericopeHeadings; }
    bool autoHidePericopeHeadings() const { return m_autoHidePericopeHeadings; }
    ReaderDisplayMode readerDisplayMode() const { return m_readerDisplayMode; }
    // The index in each size getter must match the order noted at m_sizes.
    double originalSize() const { return m_sizes[0]; }
    double transliterationSize() const { return m_sizes[1]; }
    double glossSize() const { return m_sizes[2]; }
    double strongsSize() const { return m_sizes[3]; }
    double morphologySize() const { return m_sizes[4]; }
    double audioPlaybackSpeed() const { return m_audioPlaybackSpeed; }

    // Passes system through unresolved, unlike readerColorPaletteForBrightness, which settles on a
    // palette.
    ThemeMode themeMode() const;
    // The platform's brightness now; tests and the theme code may set it.
    static Brightness platformBrightness();
    // Applies to the whole process, not one instance; nullopt clears it.
    static void setPlatformBrightnessOverride(std::optional<Brightness> brightness);

    // The brightness matters only while the preference is system; without one, the platform's is
    // used.
    ReaderColorPalette readerColorPaletteForBrightness(std::optional<Brightness> brightness = std::nullopt) const;
    // An unknown name yields the original text's colour, not an invalid one.
    QColor colorFor(const QString& name, std::optional<ReaderColorPalette> palette = std::nullopt) const;
    QColor originalColor() const { return colorFor(QStringLiteral("original")); }
    QColor transliterationColor() const { return colorFor(QStringLiteral("transliteration")); }
    QColor glossColor() const { return colorFor(QStringLiteral("gloss")); }
    QColor strongsColor() const { return colorFor(QStringLiteral("strongs")); }
    QColor morphologyColor() const { return colorFor(QStringLiteral("morphology")); }
    // An explicit light or dark preference outranks the brightness given here.
    QColor effectiveBackgroundColor(Brightness brightness) const;

    // Accepts "transliteration", "gloss", "strongs" and "morphology"; other names are ignored.
    void setVisible(const QString& name, bool visible);
    void setSize(const QString& name, double size);
    // Adds delta to all five sizes, each clamped to its own range, and notifies once, and only if
    // a size changed.
    void adjustReaderTextSizes(double delta);
    // Changes one palette only; the other keeps its colour of that name.
    void setColor(const QString& name, const QColor& color, ReaderColorPalette palette);
    void setColorWordsByFrequency(bool value);
    void setShowPericopeHeadings(bool value);
    void setAutoHidePericopeHeadings(bool value);
    void setContinuousVerseAudio(bool value);
    // Independent of setContinuousVerseAudio: neither setter alters the other's value.
    void setContinuousVerseAudioAutoScroll(bool value);
    void setKeepScreenOn(bool value);
    void setReaderDisplayMode(ReaderDisplayMode mode);
    void setThemePreference(AppThemePreference preference);
    void setAudioPlaybackSpeed(double speed);

    // Reads every value again from the store (after a backup was restored).
    void reload();

private:
    void load();
    // Position of a name in the colour arrays, or -1 if unknown.
    static int colorIndex(const QString& name);

    Preferences& m_prefs;
    bool m_showTransliteration = true;
    bool m_colorWordsByFrequency = true;
    bool m_showGloss = true;
    bool m_showStrongs = true;
    bool m_showMorphology = true;
    AppThemePreference m_themePreference = AppThemePreference::system;
    bool m_keepScreenOn = false;
    bool m_continuousVerseAudio = false;
    bool m_continuousVerseAudioAutoScroll = false;
    bool m_showPericopeHeadings = true;
    bool m_autoHidePericopeHeadings = false;
    ReaderDisplayMode m_readerDisplayMode = ReaderDisplayMode::chapterView;
    // original, transliteration, gloss, strongs, morphology
    std::array<double, 5> m_sizes{28, 14, 14, 12, 12};
    double m_audioPlaybackSpeed = 1.0;
    // original, transliteration, gloss, strongs, morphology, background
    std::array<QRgb, 6> m_light{};
    // Both arrays start zeroed here, but the constructor fills them with the default colours
    // before load runs.
    std::array<QRgb, 6> m_dark{};
};

} // namespace zyv
