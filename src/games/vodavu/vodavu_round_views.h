#pragma once

#include "core/user_data/vocab_deck_candidate.h"
#include "games/vodavu/vodavu_game.h"

#include <QFrame>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zyv {

class VodavuImagePackRepository;

// The label of the feedback's lexicon button: the key, else the base key, else "Lexicon".
QString vodavuStrongsLabel(const VodavuImageEntry& entry);
// The entry as a word for a deck; none when its key is not a deck key.
std::optional<VocabDeckCandidate> vodavuCandidateForEntry(const VodavuImageEntry& entry);

// Read limits of a pack picture: a downloaded pack is outside text.
inline constexpr qint64 kVodavuMaxImageBytes = 8 * 1024 * 1024;
inline constexpr int kVodavuMaxImageSide = 4096;

// A framed square holding the picture, decoded at its size; a file that is missing, refused or
// unreadable shows the image-not-supported icon, labelled with the concept for screen readers.
class VodavuImage final : public QFrame {
    Q_OBJECT
public:
    VodavuImage(const QString& filePath, const QString& imageConcept, int size, QWidget* parent = nullptr);
    bool loaded() const { return m_loaded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_loaded = false;
};

// How a choice is marked while an answer shows.
enum class VodavuChoiceMark { neutral, right, wrong };

// A word to pick: the lemma on one line in the original-language font, 104 to 260 wide.
class VodavuWordChoice final : public QPushButton {
    Q_OBJECT
public:
    VodavuWordChoice(const VodavuImageEntry& entry, VodavuChoiceMark mark, bool locked, double fontSize,
                     QWidget* parent = nullptr);
    VodavuChoiceMark mark() const { return m_mark; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_lemma;
    Qt::LayoutDirection m_direction;
    VodavuChoiceMark m_mark;
};

// A picture to pick: a framed square of the cell size, its border marked while an answer shows.
class VodavuImageChoice final : public QWidget {
    Q_OBJECT
public:
    VodavuImageChoice(const QString& filePath, const VodavuImageEntry& entry, VodavuChoiceMark mark, bool locked,
                      int size, QWidget* parent = nullptr);
    VodavuChoiceMark mark() const { return m_mark; }
    VodavuImage* image() const { return m_image; }

signals:
    void picked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    VodavuChoiceMark m_mark;
    bool m_locked;
    VodavuImage* m_image = nullptr;
};

// "Checking VODAVU picture pack..." and the like, with a spinner, while the first leg loads.
class VodavuLoadingPanel final : public QWidget {
    Q_OBJECT
public:
    explicit VodavuLoadingPanel(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* m_message = nullptr;
};

// One round as the learner sees it: the picture above four words, or the word above four
// pictures, and the feedback under them. Stateless: the screen builds a new one whenever the
// round, the pick or the area changes.
class VodavuRoundView final : public QWidget {
    Q_OBJECT
public:
    struct State {
        VodavuRound round;
        std::optional<VodavuImageEntry> picked;
        bool answered = false;
        QSet<QString> missed;    // the keys picked wrong in this round: they stay marked and locked
        int gameWidth = 900;     // the whole game area
        int roundHeight = 600;   // the round's area under the status bar
    };
    struct Actions {
        std::function<void(const VodavuImageEntry&)> pick;
        std::function<void(const VodavuImageEntry&)> openLexicon;
    };

    VodavuRoundView(const State& state, const VodavuImagePackRepository& repository, Actions actions,
                    QWidget* parent = nullptr);

    bool pickedRight() const;
    // The picture of the prompt (picture-to-word) or of each choice (word-to-picture).
    QList<VodavuImage*> images() const;
    QList<VodavuWordChoice*> wordChoices() const;
    QList<VodavuImageChoice*> imageChoices() const;
    QWidget* feedback() const { return m_feedback; }
    int pictureSize() const { return m_pictureSize; }

    // The height the right pick's panel takes under the choices, kept free from the start so that
    // the picture keeps its size when the panel comes.
    int rightPanelHeight() const;

private:
    QWidget* buildFeedback(QWidget* parent);
    QWidget* buildRightPanel(QWidget* parent);
    void buildImageToWord(const VodavuImagePackRepository& repository);
    void buildWordToImage(const VodavuImagePackRepository& repository);

    State m_state;
    Actions m_actions;
    QWidget* m_feedback = nullptr;
    int m_pictureSize = 0;
};

} // namespace zyv
