#pragma once

#include "core/user_data/user_data_enums.h"
#include "games/rerozari/rerozari_game.h"

#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace zyv {

// The font of a crossword letter: "SBL Hebrew" (else "Ezra SIL") for Hebrew and Aramaic, "Noto
// Serif" for Greek.
QFont rerozariLetterFont(BiblicalLanguage language, const QFont& base, int pixelSize, bool bold);

// One square of the grid. A block is transparent and cannot be tapped; a letter square fades
// between its colours.
class RerozariCellTile final : public QToolButton {
    Q_OBJECT
public:
    enum class Tone { plain, focus, selected };
    static constexpr int kFadeMs = 200;

    explicit RerozariCellTile(int index, QWidget* parent = nullptr);

    int index() const { return m_index; }
    Tone tone() const { return m_tone; }
    bool isBlock() const { return m_block; }
    void setCell(const RerozariCell& cell, Tone tone, BiblicalLanguage language);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundFor(Tone tone) const;
    QColor inkFor(Tone tone) const;

    int m_index;
    bool m_block = true;
    Tone m_tone = Tone::plain;
    Tone m_fromTone = Tone::plain;
    BiblicalLanguage m_language = BiblicalLanguage::hebrew;
    QVariantAnimation m_fade;   // 0: the previous tone, 1: the current one
};

// The ten-by-ten grid, always left to right, square.
class RerozariGrid final : public QWidget {
    Q_OBJECT
public:
    explicit RerozariGrid(QWidget* parent = nullptr);

    void setPuzzle(const RerozariPuzzle& puzzle);
    RerozariCellTile* tile(int index) const { return m_tiles[size_t(index)]; }

signals:
    void cellTapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<RerozariCellTile*> m_tiles;
};

// A key of the letter row; a letter already refused for the cell is shown in the error colours.
class RerozariKey final : public QToolButton {
    Q_OBJECT
public:
    RerozariKey(const QString& letter, BiblicalLanguage language, QWidget* parent = nullptr);
    const QString& letter() const { return m_letter; }
    void setRejected(bool rejected);
    bool isRejected() const { return m_rejected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_letter;
    BiblicalLanguage m_language;
    bool m_rejected = false;
};

// The letters the puzzle offers, in one centred row: right to left for Hebrew and Aramaic.
class RerozariKeyboard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeyHeight = 48;

    explicit RerozariKeyboard(QWidget* parent = nullptr);

    void setLetters(const QStringList& letters, BiblicalLanguage language);
    void setRejected(const QSet<QString>& rejected);
    const std::vector<RerozariKey*>& keys() const { return m_keys; }
    // Key width for the given width: the gap is 6 between at most 8 keys, else 4.
    static int keyWidth(int available, int keys);
    static int gapFor(int keys) { return keys <= 8 ? 6 : 4; }

signals:
    void letterPressed(const QString& letter);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutKeys();

    QStringList m_letters;
    BiblicalLanguage m_language = BiblicalLanguage::hebrew;
    std::vector<RerozariKey*> m_keys;
};

} // namespace zyv
