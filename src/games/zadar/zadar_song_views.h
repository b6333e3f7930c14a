#pragma once

#include "games/zadar/zadar_challenge_game.h"
#include "games/zadar/zadar_song.h"
#include "models/verse_word.h"

#include <QCoroTask>
#include <QHash>
#include <QPixmap>
#include <QVariantAnimation>
#include <QPointer>
#include <QScrollArea>
#include <QStaticText>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zyv {

class BibleRepository;
class ChipButton;
class ServiceContainer;

// The position in whole milliseconds, kept within the song.
int64_t zadarDisplayPositionMs(const ZadarSong& song, int64_t positionMs);
// "1:05": whole minutes and two-digit seconds.
QString zadarClockText(int64_t ms);
// The lyric font at a scale: the small headline size (24) times 1.5 times the scale.
QFont zadarLyricFont(double scale);
// True when the platform asks for less motion.
bool zadarReduceMotion();
// The play triangle pointing left, used whatever the song's direction.
QIcon zadarRtlPlayIcon(const QColor& color, int size = 24);

// One word of the lyrics: its text, or "____" while it is an open blank; the active word is filled.
class ZadarWordChip final : public QWidget {
    Q_OBJECT
public:
    ZadarWordChip(ZadarWord word, QWidget* parent = nullptr);

    void setState(bool active, std::optional<ZadarChallengeBlank> blank, double scale);
    const ZadarWord& word() const { return m_word; }
    bool isActive() const { return m_active; }
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool openBlank() const { return m_blank && m_blank->open(); }
    // The fill and ink of the active (true) or another word.
    std::pair<QColor, QColor> colors(bool active) const;

    ZadarWord m_word;
    QStaticText m_text;   // laid out once per text and scale: pointed Hebrew is slow to shape
    QFont m_font;
    QSize m_hint;
    // The chip as last drawn: a frame repaints many chips, and their rounded fills are the cost.
    QPixmap m_picture;
    QString m_pictureKey;
    // 0 to 1 over 160 ms after the chip became active or stopped being so; 1 when motion is reduced.
    QVariantAnimation* m_fade = nullptr;
    bool m_active = false;
    std::optional<ZadarChallengeBlank> m_blank;
    double m_scale = 1.0;
};

// The song's lines, each a centred, wrapping row of word chips in the song's direction; it scrolls
// the active word's line into view once per new word.
class ZadarLyricsView final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kScrollAlignment = 0.33;
    static constexpr int kScrollMs = 360;

    explicit ZadarLyricsView(QWidget* parent = nullptr);

    void setSong(const ZadarSong& song);
    void setScale(double scale);
    void setBlanks(const std::vector<ZadarChallengeBlank>& blanks);
    // Recolours the chips; none clears the highlight.
    void setActiveWord(const std::optional<ZadarWord>& word);
    // Scrolls the active word in when it or its line changed since the last scroll.
    void scrollToActive();
    void forgetScrolled();

    ZadarWordChip* chip(const QString& wordId) const { return m_chips.value(wordId); }
    QWidget* line(const QString& lineId) const { return m_lines.value(lineId); }
    std::optional<ZadarWord> activeWord() const { return m_active; }
    const QString& lastScrolledWordId() const { return m_scrolledWord; }

private:
    void restyle();

    std::optional<ZadarSong> m_song;
    std::optional<ZadarWord> m_active;
    QHash<QString, ZadarChallengeBlank> m_blanks;
    double m_scale = 1.0;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHash<QString, ZadarWordChip*> m_chips;
    QHash<QString, QWidget*> m_lines;
    QString m_scrolledLine;
    QString m_scrolledWord;
};

// The song's position as a thin rounded bar. Setting the value only schedules a paint, and only
// when the filled width moves: a stock progress bar repaints at once on every change, in the
// middle of the tick that moved the highlight.
class ZadarProgressBar final : public QWidget {
    Q_OBJECT
public:
    explicit ZadarProgressBar(QWidget* parent = nullptr);
    // Per mille of the song, kept in 0..1000.
    void setValue(int perMille);
    int value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int filledWidth(int value) const;

    int m_value = 0;
};

// The song's Bible references as chips (book icon, label or reference, note as tooltip); a tap opens one.
class ZadarReferenceChips final : public QWidget {
    Q_OBJECT
public:
    ZadarReferenceChips(ServiceContainer& services, const ZadarSong& song, QWidget* parent = nullptr);
    QList<ChipButton*> chips() const;

private:
    ServiceContainer& m_services;
};

// "Lyric font size": a dialog with a slider from 75 % to 180 % that applies every change at once.
class ZadarFontSizeButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr double kMin = 0.75;
    static constexpr double kMax = 1.8;

    explicit ZadarFontSizeButton(QWidget* parent = nullptr);
    void setScale(double scale) { m_scale = scale; }
    void recolor();

signals:
    void scaleChanged(double scale);

private:
    void openDialog();
    double m_scale = 1.0;
};

// "Audio speed": 0.8x, 0.9x, 1x.
class ZadarPlaybackSpeedButton final : public QToolButton {
    Q_OBJECT
public:
    explicit ZadarPlaybackSpeedButton(QWidget* parent = nullptr);
    void setSpeed(double speed);
    static QString speedText(double speed);

signals:
    void speedChosen(double speed);
};

// What opening a reference does: a zyv:// link goes to the link navigator, anything else is read as
// a plain verse reference and opens the reader, or says it cannot.
void openZadarReference(QWidget* context, ServiceContainer& services, const ZadarSongReference& reference);
// "Psalms 23:1–6" → Psalm 23:1 of the corpus; none without a chapter and verse or a known book.
QCoro::Task<std::optional<VerseReference>> parseZadarPlainVerseReference(std::shared_ptr<BibleRepository> bible,
                                                                         QString text);
// Lower case, only a–z and 0–9, one trailing "s" dropped.
QString zadarBookKey(const QString& text);

} // namespace zyv
