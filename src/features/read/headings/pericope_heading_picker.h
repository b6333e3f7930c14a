#pragma once

#include "core/pericope/pericope_headings.h"
#include "models/book.h"

#include <QCoroTask>
#include <QFrame>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

// Every heading of one book in a tall bottom sheet, with rows that step to the book before and
// after; choosing a heading closes the sheet with it.
class PericopeHeadingPickerSheet : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("pericope-headings");
    static constexpr double kHeightShare = 0.72;
    static constexpr int kRowHeight = 56;
    static constexpr int kBookLimit = 1000;

    // Where the list scrolls once a book's headings are shown.
    enum class ScrollTarget { currentHeading, start, end };

    PericopeHeadingPickerSheet(PericopeHeadingRepository& repository, std::vector<Book> books, int bookId,
                               QString currentHeadingId, QWidget* parent = nullptr);

    // Shows the sheet over the navigator of `context`; the chosen heading, or none when the sheet
    // was closed otherwise. The repository must outlive the sheet.
    static QCoro::Task<std::optional<PericopeHeading>> open(QWidget* context, PericopeHeadingRepository& repository,
                                                            std::vector<Book> books, int bookId,
                                                            QString currentHeadingId);

    int shownBookId() const { return m_shownBookId; }
    QString headerText() const;
    ScrollTarget scrollTarget() const { return m_target; }
    // The list's scroll position and its largest value (both 0 without a list).
    int scrollOffset() const;
    int maxScrollOffset() const;
    // Whether the shown book's headings (or its empty or failed state) are on screen.
    bool isLoaded() const { return m_loaded; }

    // A heading row's tap: closes the sheet with it. The book rows' taps.
    void choose(const PericopeHeading& heading);
    void showPreviousBook();
    void showNextBook();

signals:
    // The shown book's body was rebuilt (loading, list, empty or failure) and, for a list, scrolled.
    void bodyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showBook(int bookId, ScrollTarget target);
    void setBody(QWidget* body);
    void showHeadings(std::vector<PericopeHeading> headings);
    void showMessage(const QString& text, const QString& objectName);
    void scrollOnce();
    void close(std::optional<PericopeHeading> result);
    const Book* bookAt(std::ptrdiff_t offset) const;
    void updateHeader();

    PericopeHeadingRepository& m_repository;
    std::vector<Book> m_books;
    QString m_currentHeadingId;
    int m_shownBookId;
    std::optional<int> m_lastScrolledBookId;
    ScrollTarget m_target = ScrollTarget::currentHeading;
    std::vector<PericopeHeading> m_headings;
    bool m_leadingRow = false;
    bool m_loaded = false;
    uint64_t m_request = 0;

    QLabel* m_header;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QScrollArea* m_list = nullptr;
};

} // namespace zyv
