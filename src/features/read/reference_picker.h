#pragma once

#include "ui/navigator.h"
#include "models/book.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QMetaType>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace zyv {

class AppNavigationBar;
class BibleRepository;
class LabeledLinearProgressIndicator;

// What the picker returns: the verse and the two lists it loaded on the way, so that the Read
// screen need not load them again.
struct VerseSelection {
    Book book;
    int chapter = 0;
    int verse = 0;
    std::vector<int> chapters;
    std::vector<int> verses;
};

enum class BookSelectorTone { deepBlue, brightBlue, deepRed, brightRed };

// Fixed ranges of book ids, blue up to Malachi and red after it, deep and bright alternating.
BookSelectorTone bookSelectorTone(int bookId);
QColor bookSelectorColor(int bookId, bool dark);

// A rounded tile with one label: numbers shrink to fit, book abbreviations are cut with an ellipsis.
class SelectionTile : public QAbstractButton {
    Q_OBJECT
public:
    SelectionTile(const QString& label, std::optional<QColor> color, bool scaleToFit, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    std::optional<QColor> labelColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QColor> m_color;
    bool m_scaleToFit;
};

// The tiles of numbers in rows of ten, or five on a narrow page, after one blank cell so that
// every row starts at a multiple of the column count.
class NumberSelectionGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 6;
    static constexpr int kPadding = 8;

    struct Metrics {
        int columns = 10;
        int cellWidth = 44;
        int cellHeight = 36;
    };
    // The cells for a width, given the size of "555" in the tiles' font.
    static Metrics metricsFor(int width, QSizeF measured);

    NumberSelectionGrid(const std::vector<int>& numbers, std::function<void(int)> onTap, QWidget* parent = nullptr);

    Metrics metrics() const { return metricsFor(width(), m_measured); }
    const std::vector<SelectionTile*>& tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::vector<SelectionTile*> m_tiles;
    QSizeF m_measured;
};

// The books in groups of one tone each, every group a wrapping row of tiles.
class BookSelectionGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kTileSize{58, 36};

    BookSelectionGrid(const std::vector<Book>& books, bool dark, std::function<void(const Book&)> onTap,
                      QWidget* parent = nullptr);
    // The book ids of each group, in order.
    const std::vector<std::vector<int>>& groups() const { return m_groups; }

private:
    std::vector<std::vector<int>> m_groups;
};

// The full-screen page that picks a book, then a chapter, then a verse.
class ReferencePickerScreen : public QWidget, public PopGuard {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("referencePicker");

    ReferencePickerScreen(BibleRepository* repository, std::vector<Book> books, QWidget* parent = nullptr);

    // Pushes the picker over the navigator of `context`; none when closed without a verse (or
    // when there are no books to pick from).
    static QCoro::Task<std::optional<VerseSelection>> open(QWidget* context, BibleRepository* repository,
                                                           std::vector<Book> books);

    // ---- state, as tests read it ----
    QString title() const;
    const std::optional<Book>& chosenBook() const { return m_book; }
    std::optional<int> chosenChapter() const { return m_chapter; }
    const std::vector<int>& chapters() const { return m_chapters; }
    const std::vector<int>& verses() const { return m_verses; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    QWidget* grid() const { return m_grid; }
    LabeledLinearProgressIndicator* progress() const { return m_progress; }
    QPushButton* retryButton() const { return m_retry; }

    void chooseBook(const Book& book);
    void chooseChapter(int chapter);
    void chooseVerse(int verse);
    // One level back; false when nothing is chosen (the page may close).
    bool stepBack();
    void retry();

    QCoro::Task<bool> willPop() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class Request { none, chapters, verses };
    void request(Request what);
    QCoro::Task<> runRequest(int id, Request what, Book book, int chapter);
    void refresh();

    BibleRepository* m_repository;
    std::vector<Book> m_books;
    std::optional<Book> m_book;
    std::optional<int> m_chapter;
    std::vector<int> m_chapters;
    std::vector<int> m_verses;
    bool m_loading = false;
    bool m_failed = false;
    Request m_lastRequest = Request::none;
    int m_requestId = 0;

    AppNavigationBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    LabeledLinearProgressIndicator* m_progress = nullptr;
    QWidget* m_progressBox = nullptr;
    QWidget* m_failure = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace zyv

Q_DECLARE_METATYPE(zyv::VerseSelection)
