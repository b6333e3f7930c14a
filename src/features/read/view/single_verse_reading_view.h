/*
 * Shows one verse as a single row. New words are measured and scrolled to the top, while unchanged
 * words keep their layout and scroll position.
 */
#pragma once

#include "features/read/view/reading_scroll_view.h"

#include <optional>
#include <vector>

namespace zyv {

// One verse as a flowing run of word blocks, scrolling vertically.
class SingleVerseReadingView : public ReadingScrollView {
    Q_OBJECT
public:
    explicit SingleVerseReadingView(const DisplaySettings* settings, QWidget* parent = nullptr);

    void setContent(bool rtl, std::optional<QString> abbreviation, std::optional<ContentActionTarget> verseTarget,
                    int verse, std::vector<ReadingBlock> blocks, QHash<int64_t, QString> notes);

protected:
    double placeRows(double width) override;
    std::optional<ContentActionTarget> verseTargetOfRow(int rowIndex) const override;
    void backgroundTapped(int rowIndex) override;
    // The row's rectangle is at least as tall as the viewport, so a change of height alone must
    // place it again.
    bool layoutDependsOnHeight() const override { return true; }

private:
    std::optional<ContentActionTarget> m_verseTarget;
};

} // namespace zyv
