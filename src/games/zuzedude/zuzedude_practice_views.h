#pragma once

#include "core/audio/audio_playback_service.h"
#include "core/audio/zuzedude_practice_state.h"

#include <QAbstractButton>
#include <QFrame>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zyv {

class ChipButton;
struct VerseWord;
struct ZuzedudePassage;
struct ZuzedudeVerseRef;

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

// The header: passage label and state word, a thin progress line, and "position / total".
class ZuzedudePracticeHeader : public QWidget {
    Q_OBJECT
public:
    explicit ZuzedudePracticeHeader(QWidget* parent = nullptr);
    void setValues(const QString& passageLabel, const QString& stateLabel, int64_t positionMs, int64_t totalMs);
    // 0..1
    double progress() const { return m_progress; }
    QString timeText() const;
    QString stateText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_passage = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_time = nullptr;
    double m_progress = 0;
};

// One verse of the passage, right to left: its number and its words; the current verse is tinted.
class ZuzedudeVerseLine : public QWidget {
    Q_OBJECT
public:
    ZuzedudeVerseLine(const ZuzedudeVerseRef& ref, const QList<VerseWord>& words, QWidget* parent = nullptr);
    void setCurrent(bool current, const QColor& highlight);
    bool isCurrent() const { return m_current; }
    QColor background() const { return m_background; }
    QStringList wordTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_number = nullptr;
    QList<QLabel*> m_words;
    bool m_current = false;
    QColor m_background = Qt::transparent;
    QVariantAnimation m_fade;
};

// The passage's verse lines in a right-to-left scrolling column with room below the last one.
class ZuzedudeHebrewPassageView : public QWidget {
    Q_OBJECT
public:
    explicit ZuzedudeHebrewPassageView(QWidget* parent = nullptr);
    // Rebuilds the lines when the passage changes; words are by verse number.
    void setPassage(const ZuzedudePassage& passage, const QHash<int, QList<VerseWord>>& wordsByVerse);
    void setVerseIndex(int index);
    // Brings the current line to 42% of the visible height.
    void scrollToActiveVerse(bool animated = true);
    ZuzedudeVerseLine* lineForVerse(int verseNumber) const { return m_lines.value(verseNumber); }
    QScrollArea* scrollArea() const { return m_area; }
    static QColor highlightColor();

private:
    QScrollArea* m_area = nullptr;
    QWidget* m_column = nullptr;
    QList<int> m_order;
    QHash<int, ZuzedudeVerseLine*> m_lines;
    QString m_passageKey;
    int m_index = -1;
};

} // namespace zyv
