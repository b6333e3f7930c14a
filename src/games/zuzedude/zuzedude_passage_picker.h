#pragma once

#include "models/book.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;
class QStackedLayout;

namespace zyv {

class BibleRepository;
class LabeledLinearProgressIndicator;
class ServiceContainer;

// What the picker closes with: one chapter's verses from `firstVerse` to `lastVerse`.
struct ZuzedudePassageDraft {
    Book book;
    int chapter = 0;
    int firstVerse = 0;
    int lastVerse = 0;
};

// "Choose passage": a book of the Hebrew Bible, a chapter and a verse range, by drop-downs. A quick
// change of book or chapter is never overwritten by the answer of an earlier one.
class ZuzedudePassagePickerDialog final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    ZuzedudePassagePickerDialog(std::shared_ptr<BibleRepository> bible, QWidget* parent = nullptr);

    // Shows the picker as a dialog over `context`'s page inside a route boundary; none when cancelled.
    static QCoro::Task<std::optional<ZuzedudePassageDraft>> open(QWidget* context, ServiceContainer& services,
                                                                std::shared_ptr<BibleRepository> bible);

    bool loading() const { return m_loading; }
    const std::vector<Book>& books() const { return m_books; }
    const std::vector<int>& chapters() const { return m_chapters; }
    const std::vector<int>& verses() const { return m_verses; }
    std::optional<int> bookId() const { return m_book ? std::optional<int>(m_book->bookId) : std::nullopt; }
    std::optional<int> chapter() const { return m_chapter; }
    std::optional<int> startVerse() const { return m_start; }
    std::optional<int> endVerse() const { return m_end; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* cancelButton() const { return m_cancel; }

    void selectBook(const Book& book);
    void selectChapter(int chapter);
    void selectStartVerse(int verse);
    void selectEndVerse(int verse);
    // The draft when everything is chosen.
    std::optional<ZuzedudePassageDraft> draft() const;

signals:
    void submitted();
    void cancelled();
    void changed();

private:
    static QCoro::Task<> loadBooks(QPointer<ZuzedudePassagePickerDialog> self);
    static QCoro::Task<> loadChapters(QPointer<ZuzedudePassagePickerDialog> self, int bookId);
    static QCoro::Task<> loadVerses(QPointer<ZuzedudePassagePickerDialog> self, int bookId, int chapter);
    bool isActive() const;
    void refresh();
    void fill(QComboBox* box, const QStringList& items, int current);

    std::shared_ptr<BibleRepository> m_bible;
    std::vector<Book> m_books;
    std::vector<int> m_chapters;
    std::vector<int> m_verses;
    std::optional<Book> m_book;
    std::optional<int> m_chapter;
    std::optional<int> m_start;
    std::optional<int> m_end;
    bool m_loading = true;
    bool m_filling = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_form = nullptr;
    QComboBox* m_bookBox = nullptr;
    QComboBox* m_chapterBox = nullptr;
    QComboBox* m_startBox = nullptr;
    QComboBox* m_endBox = nullptr;
    LabeledLinearProgressIndicator* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_continue = nullptr;
};

} // namespace zyv
