#pragma once

#include "settings/display_settings.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;

namespace zyv {

class AudioPlaybackService;
class ColorSwatches;

// "1x", "0.50x", "1.25x": rounded to hundredths, no decimals when whole.
QString formatPlaybackSpeed(double speed);

// The Read group's controls: every one reads DisplaySettings and writes through its setters; the
// panel redraws on each notification and keeps no value of its own.
class ReadSettingsPanel : public QWidget {
    Q_OBJECT
public:
    ReadSettingsPanel(DisplaySettings& settings, AudioPlaybackService* audio, QWidget* parent = nullptr);

    void refresh();

private:
    struct Component {
        QString key;
        QLabel* label = nullptr;
        QCheckBox* visible = nullptr;
        QSlider* size = nullptr;
        QLabel* sizeText = nullptr;
        ColorSwatches* swatches = nullptr;
    };

    QWidget* componentControls(const QString& label, const QString& key, bool showVisibilitySwitch);
    ReaderColorPalette palette() const;

    DisplaySettings& m_settings;
    QPointer<AudioPlaybackService> m_audio;
    QButtonGroup* m_mode = nullptr;
    QCheckBox* m_keepScreenOn = nullptr;
    bool m_canKeepAwake = false;
    QSlider* m_speed = nullptr;
    QLabel* m_speedText = nullptr;
    QCheckBox* m_continuous = nullptr;
    QCheckBox* m_autoScroll = nullptr;
    QCheckBox* m_headings = nullptr;
    QCheckBox* m_autoHide = nullptr;
    QCheckBox* m_frequency = nullptr;
    QButtonGroup* m_palette = nullptr;
    ColorSwatches* m_background = nullptr;
    std::vector<Component> m_components;
};

// A single-choice row of checkable segments; `onChosen` gets the index of a segment the user picks.
QButtonGroup* segmentedControl(QWidget* host, const QString& objectName, const QStringList& segments,
                               std::function<void(int)> onChosen);
// A switch row: the title, an optional subtitle below it, indented when nested.
QCheckBox* settingsSwitch(QWidget* host, const QString& objectName, const QString& title,
                          const QString& subtitle = QString(), bool indented = false);

} // namespace zyv
