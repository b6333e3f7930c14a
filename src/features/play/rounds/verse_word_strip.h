#pragma once

#include "models/verse_word.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVariantAnimation>

#include <vector>

namespace zyv {

// One word of the verse strip: the original-language text on one line in a rounded chip whose
// colour says whether it is the word being asked about, already played, or still to come.
class VerseWordChip final : public QWidget {
    Q_OBJECT
public:
    enum class Role { upcoming, completed, current };

    VerseWordChip(VerseWord word, bool greek, QWidget* parent = nullptr);

    const VerseWord& word() const { return m_word; }
    Role role() const { return m_role; }
    void setRole(Role role, bool animate);
    // The fill now drawn (it moves towards the role's colour while the change animates).
    QColor fill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QColor fillFor(Role role);
    VerseWord m_word;
    bool m_greek;
    QFont m_font;
    Role m_role = Role::upcoming;
    QColor m_fillFrom;
    QVariantAnimation m_fade;
};

// The words of the verse being played, one scrolling line in reading direction (left to right as
// soon as one word is Greek, right to left otherwise). It marks the current and the completed
// words and keeps the current word scrolled to the middle.
class VerseWordStrip final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kColourMs = 160;
    static constexpr int kFollowMs = 260;

    VerseWordStrip(std::vector<VerseWord> words, int64_t currentWordId, QSet<int64_t> completedWordIds,
                   QWidget* parent = nullptr);

    // The game's rebuild after each word: a new current word and a larger completed set.
    void setProgress(int64_t currentWordId, QSet<int64_t> completedWordIds);

    // Whether a word's text is Greek (it has Greek letters). Hebrew and Aramaic share a script.
    static bool isGreekText(const QString& text);

    VerseWordChip* chipFor(int64_t wordId) const { return m_chips.value(wordId); }
    const QVariantAnimation& followAnimation() const { return m_follow; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyRoles(bool animate);
    void scheduleFollow();
    void follow();

    std::vector<VerseWord> m_words;
    int64_t m_currentWordId;
    QSet<int64_t> m_completed;
    QHash<int64_t, QPointer<VerseWordChip>> m_chips;
    QVariantAnimation m_follow;
    bool m_followScheduled = false;
};

} // namespace zyv
