#pragma once

#include "features/read/view/reading_blocks.h"
#include "features/read/view/reading_scroll.h"
#include "widgets/reader_word_presentation.h"
#include "widgets/word_block.h"
#include "widgets/word_flow.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPropertyAnimation;

namespace zyv {

class DisplaySettings;
class MorphCodeTooltip;

// What the reading views hand back to the screen. Unset actions do nothing.
struct ReadingViewActions {
    std::function<void(const VerseWord&)> wordTap;    // with the block's source word
    std::function<void(const VerseWord&)> noteTap;
    std::function<void()> backgroundTap;              // single verse: a tap that no word takes
    std::function<void(int verse)> verseTap;          // chapter: a tap on a row that no word takes
    std::function<std::vector<ContentActionMenuEntry>(int verse)> chapterTextActions;   // verse menu extras
};

// Where a point falls in a reading view.
struct ReadingHit {
    int row = -1;     // -1 outside every row
    int block = -1;   // -1 between words
    bool onNote = false;
    bool onMorphology = false;
};

// One run of blocks as a view holds it: measured once (shaped through the shared cache), placed
// again by WordFlow on every width change.
struct ReadingRow {
    int verse = 0;
    std::vector<ReadingBlock> blocks;
    std::vector<int64_t> sourceIds;   // the words the blocks were made of (chapter rows)
    std::vector<WordBlockGeometry> geometry;
    std::shared_ptr<const ShapedLine> number, numberBold;   // chapter rows
    WordFlow::Result flow;
    QRectF rect;        // content coordinates
    QPointF runOrigin;  // content coordinates of the flow's top-left
    QPointF numberPos;
};

// The painted surface the two reading views share: rows of word blocks without a widget per word,
// pointer input (taps on words, note markers and the background; right click or a 500 ms press
// for the content menu; drags with their end velocity), wheel overscroll at the ends, selection,
// frequency shading and the reveal pulse.
class ReadingScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kVelocityWindowMs = 100;
    // Gaps between word blocks and between their lines, in both views.
    static constexpr double kFlowSpacing = 4;
    static constexpr double kFlowRunSpacing = 4;

    void setPresentation(const ReaderWordPresentation& presentation);
    const ReaderWordPresentation& presentation() const { return m_presentation; }
    void setActions(ReadingViewActions actions) { m_actions = std::move(actions); }

    // Viewport coordinates. Variant blocks have their own (negative) ids.
    std::optional<QRect> wordRect(int64_t wordId) const;
    std::optional<VerseWord> wordAt(QPoint viewportPos) const;
    ReadingHit hitAt(QPoint viewportPos) const;
    // The rows meeting the viewport, tops relative to its top edge.
    std::vector<VisibleRow> visibleRows() const;
    int rowCount() const { return int(m_rows.size()); }
    const ReadingRow& row(int index) const { return m_rows[size_t(index)]; }
    bool isRightToLeft() const { return m_rtl; }

    // Paints what the viewport shows at the current offset (the paint event's work).
    void paintViewport(QPainter& painter, const QRect& area);

    // Opens the menu of what lies at a viewport point: the word's, else the verse's.
    QMenu* openMenuAt(QPoint viewportPos);
    // The word's morphology explanation, as a click on its morphology line opens it.
    MorphCodeTooltip* morphologyTooltip() const { return m_morphTooltip; }

signals:
    void userScrolled(double delta);
    void scrollEnded();
    void verticalDragEnded(double velocityY);
    void horizontalDragEnded(double velocityX);
    // A wheel step past an end: the distance it would have scrolled (positive past the bottom).
    void overscrolled(double amount);
    void wordActivated(qint64 wordId);

protected:
    ReadingScrollView(const DisplaySettings* settings, QWidget* parent);

    // Subclasses place rows at a viewport width and return the content height.
    virtual double placeRows(double width) = 0;
    virtual void paintRowBackground(QPainter& painter, const ReadingRow& row, const QRectF& rect) const;
    virtual bool rowIsCurrent(const ReadingRow&) const { return false; }
    virtual std::optional<ContentActionTarget> verseTargetOfRow(int rowIndex) const = 0;
    virtual int verseOfMenu(int rowIndex) const;
    virtual void backgroundTapped(int rowIndex) = 0;
    virtual bool layoutDependsOnHeight() const { return false; }
    // Lines of a view's own beside a row's words (verse numbers), measured in the words' batch
    // and taken from the cache into the rows before they are placed.
    virtual void rowLineRequests(const ReadingRow&, std::vector<ShapedLineRequest>&) const {}
    virtual void takeRowLines() {}

    void measureRows(bool rtl, std::optional<QString> abbreviation, QHash<int64_t, QString> notes);
    bool sameContent(bool rtl, const std::optional<QString>& abbreviation, const QHash<int64_t, QString>& notes,
                     const ReadingRow* row, int verse, const std::vector<ReadingBlock>& blocks) const;
    void relayout();
    void scrollToContentY(double y, bool animated, int durationMs);
    QColor readerBackground() const;
    const WordBlockStyle& style() const { return m_style; }

    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    const DisplaySettings* m_settings;
    std::vector<ReadingRow> m_rows;
    bool m_rtl = false;
    std::optional<QString> m_abbreviation;
    QHash<int64_t, QString> m_notes;
    ReadingViewActions m_actions;

private:
    WordBlockInput blockInput(const ReadingBlock& block) const;
    // Each block from its lines: block b's start at lines[firstLine[b]].
    void measureRow(ReadingRow& row, const std::shared_ptr<const ShapedLine>* lines, const size_t* firstLine) const;
    void updateScrollRange();
    void handleReveal();
    void repaintWord(int64_t wordId);
    void tap(QPoint pos);
    void wheel(class QWheelEvent* event);
    void trackDragSample(QPointF pos);
    double dragVelocity(bool vertical) const;
    void openMorphology(int row, int block);

    WordBlockStyle m_style;
    ReaderWordPresentation m_presentation;
    RevealPulse m_pulse;
    std::optional<int64_t> m_revealedId;
    double m_contentHeight = 0;
    double m_laidOutWidth = -1;
    double m_laidOutHeight = -1;
    QHash<int64_t, std::pair<int, int>> m_wordIndex;   // word id -> row, block
    QPointer<QPropertyAnimation> m_animation;
    QTimer m_scrollEndTimer;
    QTimer m_longPressTimer;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_longPressFired = false;
    int m_lastScrollValue = 0;
    bool m_programmaticScroll = false;
    QElapsedTimer m_clock;
    std::deque<std::pair<qint64, QPointF>> m_dragSamples;
    MorphCodeTooltip* m_morphTooltip = nullptr;
};

} // namespace zyv
