/*
 * Builds a settings page whose controls write straight into the shared display settings and read
 * everything back from them. User input goes through a slot into the settings, and their change
 * signal runs refresh(), which sets every control again with its signals blocked, so the settings
 * stay the one source of truth. The free functions build the repeated rows and append them to the
 * host's layout, so that layout must exist first. Every control must also exist before the first
 * refresh(), which uses them without null checks, apart from the Show switches.
 */
#include "screens/read_settings_panel.h"

#include "core/audio/audio_playback_service.h"
#include "platform/async/spawn.h"
#include "screens/color_swatches.h"
#include "screens/settings_group.h"
#include "settings/screen_awake_service.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

// The speed slider counts whole steps and these two values convert both ways: step 3 is 0.5 + 3 *
// 0.25 = 1.25, and refresh() turns 1.25 back into step 3.
constexpr double kSpeedMin = 0.5;
constexpr double kSpeedStep = 0.25;

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

bool isOriginal(const QString& key) { return key == QLatin1String("original"); }

// The order of the keys must match the case numbers. A key not in the list gives index -1 and
// falls to the morphology size, so a new component needs both an entry and a case.
double sizeOf(const DisplaySettings& s, const QString& key)
{
    static const QStringList keys{QStringLiteral("original"), QStringLiteral("transliteration"),
                                  QStringLiteral("gloss"), QStringLiteral("strongs"), QStringLiteral("morphology")};
    switch (keys.indexOf(key)) {
    case 0:
        return s.originalSize();
    case 1:
        return s.transliterationSize();
    case 2:
        return s.glossSize();
    case 3:
        return s.strongsSize();
    default:
        return s.morphologySize();
    }
}

// The original word has no stored visibility, so it ends at the final true, as does an unknown
// key.
bool visibleOf(const DisplaySettings& s, const QString& key)
{
    if (key == QLatin1String("transliteration"))
        return s.showTransliteration();
    if (key == QLatin1String("gloss"))
        return s.showGloss();
    if (key == QLatin1String("strongs"))
        return s.showStrongs();
    if (key == QLatin1String("morphology"))
        return s.showMorphology();
    return true;
}

} // namespace

QString formatPlaybackSpeed(double speed)
{
    // Rounding to hundredths comes before the whole-number test, so 1.999 gives "2x" rather than
    // "2.00x". Other speeds keep two decimals: 1.5 gives "1.50x".
    const double rounded = std::round(speed * 100.0) / 100.0;
    if (rounded == std::floor(rounded))
        return QString::number(static_cast<int>(rounded)) + QLatin1Char('x');
    return QString::number(rounded, 'f', 2) + QLatin1Char('x');
}

// Appends a row of mutually exclusive buttons to the host's layout. A segment's id is its index in
// the list, and callers rely on that both in onChosen and when they check a button by id. Nothing
// is checked at first, so the caller must set the state. The row owns the group.
QButtonGroup* segmentedControl(QWidget* host, const QString& objectName, const QStringList& segments,
                               std::function<void(int)> onChosen)
{
    auto* row = new QWidget(host);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        auto* segment = new QToolButton(row);
        segment->setObjectName(objectName + QStringLiteral("Segment"));
        segment->setText(segments[i]);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(segment);
        group->addButton(segment, i);
    }
    // idClicked reports clicks but not setChecked(), so selecting a segment from code does not
    // call onChosen. The callback is captured by copy because it must outlive this call, and
    // calling an empty std::function would throw.
    QObject::connect(group, &QButtonGroup::idClicked, row, [onChosen](int id) {
        if (onChosen)
            onChosen(id);
    });
    host->layout()->addWidget(row);
    return group;
}

// The returned box has no connection and no state yet: the caller connects it, and refresh() sets
// it. An empty subtitle adds no label.
QCheckBox* settingsSwitch(QWidget* host, const QString& objectName, const QString& title, const QString& subtitle,
                          bool indented)
{
    auto* row = new QWidget(host);
    auto* layout = new QVBoxLayout(row);
    // The indent marks a switch that depends on the one above it, while refresh() does the actual
    // enabling and disabling.
    layout->setContentsMargins(indented ? 28 : 0, 2, 0, 2);
    layout->setSpacing(0);
    auto* box = new QCheckBox(title, row);
    box->setObjectName(objectName);
    layout->addWidget(box);
    if (!subtitle.isEmpty()) {
        auto* sub = static_cast<QLabel*>(settingsParagraph(subtitle, row, true));
        sub->setContentsMargins(24, 0, 0, 0);
        sub->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(sub);
    }
    host->layout()->addWidget(row);
    return box;
}

// The settings are used by reference and must outlive the panel. The audio service may be null, in
// which case a speed change is only stored.
ReadSettingsPanel::ReadSettingsPanel(DisplaySettings& settings, AudioPlaybackService* audio, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_audio(audio)
{
    setObjectName(QStringLiteral("readSettingsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    layout->addWidget(heading(QStringLiteral("Reader display"), this));
    // Id 0 is verse at a time and 1 is chapter view; refresh() uses the same mapping in the other
    // direction.
    m_mode = segmentedControl(this, QStringLiteral("readerDisplayMode"),
                              {QStringLiteral("Verse at a time"), QStringLiteral("Chapter view")}, [this](int id) {
                                  m_settings.setReaderDisplayMode(id == 0 ? ReaderDisplayMode::verseAtATime
                                                                          : ReaderDisplayMode::chapterView);
                              });
    layout->addWidget(settingsDivider(this));

    // Asked once: a desktop does not gain or lose its screen saver service while the page is open.
    m_canKeepAwake = ScreenAwakeService::available();
    // Without the service the box is disabled and the subtitle says why, but it still shows the
    // stored value.
    m_keepScreenOn = settingsSwitch(this, QStringLiteral("keepScreenOn"), QStringLiteral("Keep screen on"),
                                    m_canKeepAwake
                                        ? QString()
                                        : QStringLiteral("This desktop does not let applications keep the screen on."));
    connect(m_keepScreenOn, &QCheckBox::toggled, this, [this](bool on) { m_settings.setKeepScreenOn(on); });

    // Bible audio speed: 0.5 to 2 in steps of 0.25.
    layout->addWidget(heading(QStringLiteral("Bible audio speed"), this));
    auto* speedRow = new QWidget(this);
    auto* speedLayout = new QHBoxLayout(speedRow);
    speedLayout->setContentsMargins(0, 0, 0, 0);
    m_speed = new QSlider(Qt::Horizontal, speedRow);
    m_speed->setObjectName(QStringLiteral("playbackSpeed"));
    // Seven positions, 0 to 6, cover 0.5 to 2.0. A wider range would let the slot store speeds
    // above 2.
    m_speed->setRange(0, 6);
    // Qt's default page step of 10 would jump across the whole slider.
    m_speed->setPageStep(1);
    m_speedText = new QLabel(speedRow);
    m_speedText->setObjectName(QStringLiteral("playbackSpeedText"));
    m_speedText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_speedText->setMinimumWidth(48);
    speedLayout->addWidget(m_speed, 1);
    speedLayout->addWidget(m_speedText);
    layout->addWidget(speedRow);
    connect(m_speed, &QSlider::valueChanged, this, [this](int step) {
        const double speed = kSpeedMin + step * kSpeedStep;
        m_settings.setAudioPlaybackSpeed(speed);
        // Audio already playing changes speed at once.
        if (m_audio)
            spawn(m_audio->setPlaybackSpeed(speed), "playback speed");
    });

    m_continuous = settingsSwitch(this, QStringLiteral("continuousVerseAudio"), QStringLiteral("Continuous verse audio"),
                                  QStringLiteral("Keep playing and advance to the next verse until paused or audio is unavailable."));
    connect(m_continuous, &QCheckBox::toggled, this, [this](bool on) { m_settings.setContinuousVerseAudio(on); });
    m_autoScroll = settingsSwitch(this, QStringLiteral("continuousVerseAudioAutoScroll"),
                                  QStringLiteral("Auto-scroll long verses"),
                                  QStringLiteral("Scroll a verse during continuous audio when the whole verse is not visible."),
                                  true);
    connect(m_autoScroll, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setContinuousVerseAudioAutoScroll(on); });
    m_headings = settingsSwitch(this, QStringLiteral("showPericopeHeadings"), QStringLiteral("Pericope headings"),
                                QStringLiteral("Show section headings above the reader text."));
    connect(m_headings, &QCheckBox::toggled, this, [this](bool on) { m_settings.setShowPericopeHeadings(on); });
    m_autoHide = settingsSwitch(this, QStringLiteral("autoHidePericopeHeadings"), QStringLiteral("Auto Hide Heading"),
                                QStringLiteral("Hide the heading after scrolling down in chapter view."), true);
    connect(m_autoHide, &QCheckBox::toggled, this, [this](bool on) { m_settings.setAutoHidePericopeHeadings(on); });
    m_frequency = settingsSwitch(this, QStringLiteral("colorWordsByFrequency"),
                                 QStringLiteral("Color active verse words by frequency"));
    connect(m_frequency, &QCheckBox::toggled, this, [this](bool on) { m_settings.setColorWordsByFrequency(on); });
    layout->addWidget(settingsDivider(this));

    // Which palette the colours below edit; it follows the theme, so choosing here changes nothing.
    layout->addWidget(heading(QStringLiteral("Reader colors"), this));
    // The click has already checked the segment when the callback runs, so refresh() is needed to
    // put the selection back. With the light palette in force, clicking Dark ends with Light
    // checked again.
    m_palette = segmentedControl(this, QStringLiteral("readerColorPalette"),
                                 {QStringLiteral("Light"), QStringLiteral("Dark")}, [this](int) { refresh(); });
    layout->addSpacing(8);
    layout->addWidget(heading(QStringLiteral("Background"), this));
    // palette() is called when a colour is picked, not when the panel is built, so the colour goes
    // to the palette in force at that moment.
    m_background = new ColorSwatches(
        [this](QRgb c) { m_settings.setColor(QStringLiteral("background"), QColor::fromRgba(c), palette()); }, this);
    m_background->setObjectName(QStringLiteral("backgroundSwatches"));
    layout->addWidget(m_background);
    layout->addWidget(settingsDivider(this));

    // These keys must match the ones sizeOf() and visibleOf() compare against, as well as the
    // settings' own. The order here is the order on the page.
    const std::pair<const char*, const char*> components[] = {{"Original word", "original"},
                                                              {"Transliteration", "transliteration"},
                                                              {"Gloss", "gloss"},
                                                              {"Strong's", "strongs"},
                                                              {"Morphology", "morphology"}};
    for (const auto& [label, key] : components)
        layout->addWidget(componentControls(QString::fromUtf8(label), QString::fromLatin1(key),
                                            !isOriginal(QString::fromLatin1(key))));

    connect(&m_settings, &ChangeNotifier::changed, this, &ReadSettingsPanel::refresh);
    refresh();
}

// Builds one component's controls and records them in m_components, through which refresh()
// reaches them. The caller places the returned box in a layout.
QWidget* ReadSettingsPanel::componentControls(const QString& label, const QString& key, bool showVisibilitySwitch)
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("component_") + key);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    Component c;
    c.key = key;
    auto* top = new QHBoxLayout();
    c.label = heading(label, box);
    c.label->setObjectName(QStringLiteral("componentLabel"));
    top->addWidget(c.label, 1);
    if (showVisibilitySwitch) {
        c.visible = new QCheckBox(QStringLiteral("Show"), box);
        c.visible->setObjectName(QStringLiteral("componentVisible"));
        c.visible->setAccessibleName(QStringLiteral("Show ") + label);
        // The key is captured by value because the parameter refers to a temporary in the
        // constructor that is gone before any toggle.
        connect(c.visible, &QCheckBox::toggled, this, [this, key](bool on) { m_settings.setVisible(key, on); });
        top->addWidget(c.visible);
    }
    layout->addLayout(top);
    auto* sizeRow = new QHBoxLayout();
    c.size = new QSlider(Qt::Horizontal, box);
    c.size->setObjectName(QStringLiteral("componentSize"));
    c.size->setAccessibleName(label + QStringLiteral(" size"));
    // The range is set before valueChanged is connected. Raising the minimum moves the slider from
    // 0 to 10 and emits the signal, which would otherwise overwrite the stored size with 10.
    c.size->setRange(10, isOriginal(key) ? 42 : 26);   // one unit a step
    c.size->setPageStep(1);
    c.sizeText = new QLabel(box);
    c.sizeText->setObjectName(QStringLiteral("componentSizeText"));
    c.sizeText->setMinimumWidth(32);
    c.sizeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(c.size, &QSlider::valueChanged, this, [this, key](int v) { m_settings.setSize(key, v); });
    sizeRow->addWidget(c.size, 1);
    sizeRow->addWidget(c.sizeText);
    layout->addLayout(sizeRow);
    c.swatches = new ColorSwatches(
        [this, key](QRgb color) { m_settings.setColor(key, QColor::fromRgba(color), palette()); }, box);
    layout->addWidget(c.swatches);
    // The list receives a copy, so every pointer must be filled in before this.
    m_components.push_back(c);
    return box;
}

// Worked out again on each call from the platform's brightness. The name hides QWidget::palette(),
// so an unqualified call in this class gives the reader palette, while c.label->palette() is still
// Qt's.
ReaderColorPalette ReadSettingsPanel::palette() const
{
    return m_settings.readerColorPaletteForBrightness(DisplaySettings::platformBrightness());
}

// Copies the settings into the controls and never the other way. Without the blockers,
// setChecked() and setValue() would fire the slots and write shown values back as if the user had
// chosen them.
void ReadSettingsPanel::refresh()
{
    const DisplaySettings& s = m_settings;
    const ReaderColorPalette p = palette();
    QSignalBlocker modeBlock(m_mode);
    m_mode->button(s.readerDisplayMode() == ReaderDisplayMode::verseAtATime ? 0 : 1)->setChecked(true);
    const auto setBox = [](QCheckBox* box, bool checked, bool enabled = true) {
        // This is what preserves a dependent switch's choice: it can be shown as off without
        // toggled storing that off.
        QSignalBlocker block(box);
        box->setChecked(checked);
        box->setEnabled(enabled);
    };
    setBox(m_keepScreenOn, s.keepScreenOn(), m_canKeepAwake);
    {
        QSignalBlocker block(m_speed);
        // Picks the nearest step and the slider clamps the rest: 1.1 gives 2.4, so step 2, and 3.0
        // gives 10, held at 6. The stored speed is left as it is.
        m_speed->setValue(static_cast<int>(std::lround((s.audioPlaybackSpeed() - kSpeedMin) / kSpeedStep)));
    }
    // The text is computed from the slider's position rather than the stored speed, so the two
    // agree even after rounding: a stored 1.1 reads "1x".
    const QString speed = formatPlaybackSpeed(kSpeedMin + m_speed->value() * kSpeedStep);
    m_speedText->setText(speed);
    m_speed->setToolTip(speed);
    m_speed->setAccessibleName(QStringLiteral("Bible audio speed ") + speed);
    setBox(m_continuous, s.continuousVerseAudio());
    // A disabled switch shows off but keeps the stored choice for when its parent is on again.
    setBox(m_autoScroll, s.continuousVerseAudio() && s.continuousVerseAudioAutoScroll(), s.continuousVerseAudio());
    setBox(m_headings, s.showPericopeHeadings());
    setBox(m_autoHide, s.showPericopeHeadings() && s.autoHidePericopeHeadings(), s.showPericopeHeadings());
    setBox(m_frequency, s.colorWordsByFrequency());
    {
        QSignalBlocker block(m_palette);
        m_palette->button(p == ReaderColorPalette::light ? 0 : 1)->setChecked(true);
    }
    m_background->setColors(backgroundSwatches(p), s.colorFor(QStringLiteral("background"), p).rgba());
    for (auto& c : m_components) {
        const QColor color = s.colorFor(c.key, p);
        // The label previews the component's colour. Changing one role in a copy of its palette
        // keeps the other roles.
        QPalette labelPalette = c.label->palette();
        labelPalette.setColor(QPalette::WindowText, color);
        c.label->setPalette(labelPalette);
        if (c.visible)
            setBox(c.visible, visibleOf(s, c.key));
        {
            QSignalBlocker block(c.size);
            // Rounded to a whole unit, then clamped to the slider's range: a gloss size of 17.6
            // shows 18, and 30 shows 26. The text below reads the slider, so it shows the same
            // number.
            c.size->setValue(static_cast<int>(std::lround(sizeOf(s, c.key))));
        }
        c.sizeText->setText(QString::number(c.size->value()));
        c.size->setToolTip(c.sizeText->text());
        c.swatches->setColors(componentSwatches(p), color.rgba());
    }
}

} // namespace zyv

#include "moc_read_settings_panel.cpp"
