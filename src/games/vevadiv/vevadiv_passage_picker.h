#pragma once

#include "models/book.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace zyv {

class FlowLayout;
class LabeledLinearProgressIndicator;

// What the picker closes with.
struct VevadivPassageSelection {
    int bookId = 0;
    int chapter = 0;
    std::optional<int> verse;   // none: the whole chapter
    std::vector<int> verses;    // the chapter's verse numbers
};

// Takes every item out of `layout` and deletes its widgets once control is back in the event loop.
void vevadivClearLayout(QLayout* layout);

// A book's colour in the picker: the Torah, the history books, the other books of the Hebrew
// Bible, the Greek corpus; lightened toward white in a dark theme.
QColor vevadivBookSelectorColor(int bookId, bool dark);

// One cell of the picker's grid: a label on one line and an optional smaller second line.
class VevadivSelectionTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 76;
    static constexpr int kHeight = 48;

    VevadivSelectionTile(QString label, QString secondLine, std::optional<QColor> labelColor, bool highlighted,
                         QWidget* parent = nullptr);
    bool highlighted() const { return m_highlighted; }
    const QString& secondLine() const { return m_second; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_second;
    std::optional<QColor> m_labelColor;
    bool m_highlighted;
};

// The page that picks a book, then a chapter, then a verse or the whole chapter. It always opens
// at the book level; its back button climbs one level and leaves from the book level.
class VevadivPassagePicker final : public QWidget {
    Q_OBJECT
public:
    using ChapterLoader = std::function<QCoro::Task<std::vector<int>>(int bookId)>;
    using VerseLoader = std::function<QCoro::Task<std::vector<int>>(int bookId, int chapter)>;
    enum class Level { book, chapter, verse };

    VevadivPassagePicker(std::vector<Book> books, std::optional<int> initialBook, std::optional<int> initialChapter,
                         std::optional<int> initialVerse, ChapterLoader chapters, VerseLoader verses,
                         QWidget* parent = nullptr);

    // Pushes the picker over `context`'s page; none when the learner backs out.
    static QCoro::Task<std::optional<VevadivPassageSelection>> open(QWidget* context, std::vector<Book> books,
                                                                   std::optional<int> initialBook,
                                                                   std::optional<int> initialChapter,
                                                                   std::optional<int> initialVerse,
                                                                   ChapterLoader chapters, VerseLoader verses);

    Level level() const { return m_level; }
    QString title() const;
    bool loading() const { return m_loading; }
    std::vector<VevadivSelectionTile*> tiles() const;
    // The tile whose label is `text`, or null.
    VevadivSelectionTile* tile(const QString& text) const;

    void chooseBook(int bookId);
    void chooseChapter(int chapter);
    void chooseVerse(std::optional<int> verse);   // none: "Whole"
    void back();

signals:
    void levelChanged();

private:
    static QCoro::Task<> loadChapters(QPointer<VevadivPassagePicker> self, int bookId);
    static QCoro::Task<> loadVerses(QPointer<VevadivPassagePicker> self, int bookId, int chapter);
    void rebuild();
    void close(std::optional<VevadivPassageSelection> result);
    const Book* book(int bookId) const;

    std::vector<Book> m_books;
    std::optional<int> m_initialBook;
    std::optional<int> m_initialChapter;
    std::optional<int> m_initialVerse;
    ChapterLoader m_loadChapters;
    VerseLoader m_loadVerses;
    Level m_level = Level::book;
    std::optional<int> m_book;
    std::optional<int> m_chapter;
    std::vector<int> m_chapters;
    std::vector<int> m_verses;
    bool m_loading = false;
    int m_generation = 0;   // a newer level's load drops an older one's answer

    QLabel* m_title = nullptr;
    QWidget* m_grid = nullptr;
    FlowLayout* m_flow = nullptr;
    LabeledLinearProgressIndicator* m_progress = nullptr;
};

} // namespace zyv

Q_DECLARE_METATYPE(zyv::VevadivPassageSelection)
