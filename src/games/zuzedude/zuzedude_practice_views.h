#pragma once

#include "core/audio/audio_playback_service.h"
#include "core/audio/zuzedude_practice_state.h"

#include <QAbstractButton>
#include <QFrame>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace zyv {

class ChipButton;

// What the practice page knows at one refresh, as the controls read it.
struct ZuzedudeControlsState {
    AudioPlaybackState audio = AudioPlaybackState::idle;
    bool busy = false;
    bool slow = false;
    bool recording = false;
    bool listeningBack = false;
    bool readyToRecord = false;
    bool bibleAudioPlaying = false;   // the game's own verse audio, and the service playing
    bool hasNextVerse = false;
    bool canRestart = false;
    bool completed = false;
    int64_t totalPositionMs = 0;
};

// The header's state word: "Recording", "Listening back", ... "Ready to continue".
QString zuzedudeStateLabel(const ZuzedudeControlsState& state);
// The bottom hint that says what a tap on the primary button does now.
QString zuzedudeHintText(const ZuzedudeControlsState& state);

// The big round button whose icon and tooltip follow the one action it offers now.
class ZuzedudePrimaryPracticeButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 88;
    explicit ZuzedudePrimaryPracticeButton(QWidget* parent = nullptr);
    void setState(const ZuzedudeControlsState& state);
    const QString& iconName() const { return m_icon; }
    bool iconMirrored() const { return m_mirrored; }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    bool m_mirrored = false;
};

// A breathing circle in the error colour: recording or listening back is going on.
class ZuzedudePulseIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 52;
    ZuzedudePulseIndicator(QString icon, QString label, QWidget* parent = nullptr);
    const QString& iconName() const { return m_icon; }
    const QString& label() const { return m_label; }
    bool isPulsing() const { return m_animation.state() == QAbstractAnimation::Running; }
    // 0..1 within one forward half of the pulse.
    double phase() const { return m_phase; }
    QSize sizeHint() const override { return {int(kDiameter * 1.16) + 2, int(kDiameter * 1.16) + 2}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_icon;
    QString m_label;
    QVariantAnimation m_animation;
    double m_phase = 0;
};

// The raised bottom panel: pulse, "Slow" chip, skip / primary / restart and the hint line.
class ZuzedudePracticeControls : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 132;
    explicit ZuzedudePracticeControls(QWidget* parent = nullptr);
    void setState(const ZuzedudeControlsState& state);

    ZuzedudePrimaryPracticeButton* primaryButton() const { return m_primary; }
    QToolButton* skipButton() const { return m_skip; }
    QToolButton* restartButton() const { return m_restart; }
    ChipButton* slowChip() const { return m_slow; }
    QLabel* hintLabel() const { return m_hint; }
    ZuzedudePulseIndicator* pulse() const { return m_pulse; }
    // Whether a side control is shown and takes taps (its opacity moves to 1 or 0).
    static bool sideControlShown(const QToolButton* button);

signals:
    void primaryRequested();
    void skipRequested();
    void restartRequested();
    void slowRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSideControl(QToolButton* button, bool shown);
    void placePulse();

    ZuzedudePrimaryPracticeButton* m_primary = nullptr;
    QToolButton* m_skip = nullptr;
    QToolButton* m_restart = nullptr;
    ChipButton* m_slow = nullptr;
    QLabel* m_hint = nullptr;
    ZuzedudePulseIndicator* m_pulse = nullptr;
};

// "Label: value" in a small outlined box with an icon.
class ZuzedudePracticeChip : public QFrame {
    Q_OBJECT
public:
    ZuzedudePracticeChip(const QString& icon, const QString& label, const QString& value, QWidget* parent = nullptr);
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The entry screen's totals: minutes, last practice, replays, recordings and the last completion.
class ZuzedudePracticeSummaryCard : public QFrame {
    Q_OBJECT
public:
    explicit ZuzedudePracticeSummaryCard(std::optional<ZuzedudePracticeState> state, QWidget* parent = nullptr);
    QList<ZuzedudePracticeChip*> chips() const;
};

} // namespace zyv
