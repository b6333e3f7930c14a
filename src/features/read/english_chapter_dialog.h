#pragma once

#include "features/read/web_chapter_loader.h"
#include "models/book.h"
#include "shared/widgets/content_action_target.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointF>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace zyv {

class BibleRepository;

// A horizontal drag measured from mouse events: the distance it covered since it turned
// horizontal and its speed at release. A drag to the right far or fast enough asks to close.
class SwipeToClose {
public:
    static constexpr qreal kDistance = 80;     // pixels
    static constexpr qreal kVelocity = 500;    // pixels per second
    static constexpr qint64 kVelocityWindowMs = 100;

    void press(QPointF position, qint64 timestampMs);
    void move(QPointF position, qint64 timestampMs);
    // Whether the released drag closes.
    bool release(QPointF position, qint64 timestampMs);
    qreal distance() const { return m_distance; }

private:
    struct Sample {
        qreal x;
        qint64 at;
    };
    bool m_pressed = false;
    bool m_horizontal = false;
    QPointF m_start;
    QPointF m_last;
    qreal m_distance = 0;
    std::vector<Sample> m_samples;
};

// The whole English chapter of the corpus chapter on screen, verse by verse, in the World
// English Bible, with a step to the chapter after it.
class EnglishChapterDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 820;
    static constexpr int kHorizontalInset = 20;
    static constexpr int kVerticalInset = 28;
    static constexpr double kHeightShare = 0.85;
    static constexpr double kLineHeight = 1.65;
    static inline const QString kRouteName = QStringLiteral("englishChapterDialog");

    EnglishChapterDialog(BibleRepository* repository, Book book, int corpusChapter, int corpusVerse,
                         QWidget* parent = nullptr);

    // Shows the dialog over the navigator of `context`.
    // (Hides QWidget::show for this class: show the widget through a QWidget pointer.)
    static void show(QWidget* context, BibleRepository* repository, Book book, int chapter, int verse);
    static QCoro::Task<> open(QWidget* context, BibleRepository* repository, Book book, int chapter, int verse);

    // ---- state, as tests read it ----
    QString title() const;
    const std::optional<WebChapter>& chapter() const { return m_loaded; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    // The paragraphs shown, "12 text" each; a psalm's title has no number.
    QStringList paragraphs() const;
    QPushButton* nextChapterButton() const { return m_next; }
    QPushButton* retryButton() const { return m_retry; }

    QSize sizeHint() const override;

    void retry();
    void openNextChapter();
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startLoad();
    QCoro::Task<> runLoad(int id);
    void showChapter();
    void watchSwipes(QWidget* widget);

    WebChapterLoader m_loader;
    Book m_book;
    int m_chapter;
    int m_verse;
    bool m_fromReader = true;
    int m_loadId = 0;
    bool m_loading = false;
    bool m_failed = false;
    std::optional<WebChapter> m_loaded;
    SwipeToClose m_swipe;

    QLabel* m_title = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_retry = nullptr;
};

// The Read screen's chapter text entry: "English Chapter Text", opening the dialog.
ContentActionMenuEntry englishChapterAction(Book book, int chapter, BibleRepository* repository, int verse);

} // namespace zyv
