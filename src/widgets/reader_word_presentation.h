#pragma once

#include <QColor>
#include <QObject>
#include <QVariantAnimation>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class ReaderVocabulary;

struct ReaderVerseKey {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    friend bool operator==(const ReaderVerseKey&, const ReaderVerseKey&) = default;
};

// Reading-wide word data the Read screen hands to its views; every block reads it when painted.
struct ReaderWordPresentation {
    std::optional<ReaderVerseKey> currentVerse;
    std::optional<int64_t> selectedWordId;
    std::optional<int64_t> revealWordId;
    std::function<void(int64_t)> onRevealComplete;
    std::shared_ptr<const ReaderVocabulary> vocabulary;

    // Whether views must repaint for `other`: a new callback alone changes nothing drawn.
    bool differsFrom(const ReaderWordPresentation& other) const
    {
        return currentVerse != other.currentVerse || selectedWordId != other.selectedWordId
            || revealWordId != other.revealWordId || vocabulary != other.vocabulary;
    }
};

// Qt 6.4 offers no reduced-motion hint, so ZYV_REDUCED_MOTION=1 asks for it.
bool reducedMotionRequested();

// The selection fill: the primary colour at 0.1 + 0.12 × pulse opacity over the background.
QColor selectionFill(const QColor& primary, const QColor& background, double pulse);

// The reveal pulse of one word: three bright-dim cycles in one second. Painters read `value()`
// for the word being revealed; `tick` asks the view to repaint only that word.
class RevealPulse : public QObject {
    Q_OBJECT
public:
    explicit RevealPulse(QObject* parent = nullptr);

    // Runs the pulse for `wordId` from the start; with reduced motion it completes at once.
    void start(int64_t wordId);
    void stop();
    bool isRunning() const;
    std::optional<int64_t> wordId() const { return m_wordId; }
    // 0 unless the pulse runs for `wordId`.
    double value(int64_t wordId) const;

    static constexpr int kDurationMs = 1000;

signals:
    void tick(qint64 wordId);
    void finished(qint64 wordId);

private:
    QVariantAnimation* animation();

    QVariantAnimation* m_animation = nullptr;
    std::optional<int64_t> m_wordId;
};

} // namespace zyv
