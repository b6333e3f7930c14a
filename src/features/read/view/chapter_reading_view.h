#pragma once

#include "features/read/view/reading_scroll_view.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace zyv {

class LoadingMessage;

// The whole chapter as verse rows: every row measured up front, painted only where it meets the
// viewport; a width change re-flows the cached sizes.
class ChapterReadingView : public ReadingScrollView {
    Q_OBJECT
public:
    static constexpr double kHorizontalPadding = 12;
    static constexpr double kVerticalPadding = 6;
    static constexpr double kNumberTop = 12;
    static constexpr double kNumberGap = 8;

    explicit ChapterReadingView(const DisplaySettings* settings, QWidget* parent = nullptr);

    using BlocksForWords = std::function<std::vector<ReadingBlock>(const std::vector<VerseWord>&)>;
    void setContent(bool rtl, std::optional<QString> abbreviation, std::optional<int> bookId, int currentVerse,
                    bool loading, std::vector<ChapterVerseWords> groups, QHash<int64_t, QString> notes,
                    BlocksForWords blocksForWords = {});
    void setCurrentVerse(int verse);
    int currentVerse() const { return m_currentVerse; }

    std::optional<QRect> rowRect(int verse) const;
    std::optional<int> rowIndexOfVerse(int verse) const;
    // The row's top at the viewport's top (clamped to the scroll range): over 260 ms with an
    // ease-out cubic curve, or at once when asked or when reduced motion is requested.
    void scrollToVerse(int verse, bool animated);

    bool isLoading() const { return m_loading; }
    // The text shown in place of rows: the loading or empty message, else empty.
    QString placeholderText() const;

protected:
    double placeRows(double width) override;
    void paintRowBackground(QPainter& painter, const ReadingRow& row, const QRectF& rect) const override;
    bool rowIsCurrent(const ReadingRow& row) const override { return row.verse == m_currentVerse; }
    std::optional<ContentActionTarget> verseTargetOfRow(int rowIndex) const override;
    void backgroundTapped(int rowIndex) override;
    void rowLineRequests(const ReadingRow& row, std::vector<ShapedLineRequest>& requests) const override;
    void takeRowLines() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePlaceholders();
    QFont numberFont(bool current) const;

    std::optional<int> m_bookId;
    int m_currentVerse = 0;
    bool m_loading = false;
    std::array<QFont, 2> m_numberFonts;   // regular and bold, as of the last content
    LoadingMessage* m_loadingMessage = nullptr;
    QLabel* m_emptyLabel = nullptr;
};

} // namespace zyv
