/*
 * Shows an English chapter in a dialog that loads its text asynchronously and closes by button or
 * by a drag to the right. open() finds a Navigator and pushes the dialog as a route; the
 * constructor builds three stacked pages (spinner, failure, text) and starts the first load
 * itself. startLoad() numbers the request and spawns runLoad(), which ends on the failure page or
 * hands the result to showChapter(). Retry and Next Chapter go back through startLoad(), so
 * m_loadId decides which answer still counts. The event filter feeds mouse events to SwipeToClose,
 * whose verdict leads to dismiss().
 */
#include "features/read/english_chapter_dialog.h"

#include "features/read/read_log.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "data/bible_repository.h"
#include "platform/async/spawn.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

// A drag stays undecided while it is under this many pixels on both axes, so a slightly shaky
// click is not taken for a swipe.
constexpr qreal kDragSlop = 4;

QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString chapterTitle(const Book& book, int chapter)
{
    return book.nameEn + QLatin1Char(' ') + QString::number(chapter);
}

// A verse's number and a blank before its text; a psalm's title (English verse 0) has none.
QString verseNumberText(int verse)
{
    return verse == 0 ? QString() : QString::number(verse) + QLatin1Char(' ');
}

} // namespace

// ---- SwipeToClose ----

void SwipeToClose::press(QPointF position, qint64 timestampMs)
{
    m_pressed = true;
    m_horizontal = false;
    // m_last stays at the press point until the drag turns horizontal, so the first counted step
    // includes the slop: press at x 100, ignore 103, accept 106, and the distance is 6.
    m_start = m_last = position;
    m_distance = 0;
    m_samples.clear();
    m_samples.push_back({position.x(), timestampMs});
}

void SwipeToClose::move(QPointF position, qint64 timestampMs)
{
    if (!m_pressed)
        return;
    if (!m_horizontal) {
        const QPointF moved = position - m_start;
        if (std::abs(moved.x()) < kDragSlop && std::abs(moved.y()) < kDragSlop)
            return;
        // A tie counts as vertical. Clearing m_pressed drops the gesture until the next press, so
        // a later sideways turn cannot revive it.
        if (std::abs(moved.x()) <= std::abs(moved.y())) {
            m_pressed = false;   // a vertical gesture: not ours
            return;
        }
        m_horizontal = true;
        m_distance = 0;
    }
    m_distance += position.x() - m_last.x();
    m_last = position;
    m_samples.push_back({position.x(), timestampMs});
}

bool SwipeToClose::release(QPointF position, qint64 timestampMs)
{
    if (!m_pressed)
        return false;
    m_pressed = false;
    if (!m_horizontal)
        return false;
    m_distance += position.x() - m_last.x();
    m_last = position;
    // The speed over the last moments of the drag, as a release velocity.
    qreal velocity = 0;
    // Samples run from oldest to newest, so the first one inside the window gives the longest
    // usable stretch. With samples at 0, 50 and 120 ms and a release at 200 ms, the one at 120 is
    // used: moving from x 100 to 160 in 80 ms is 750 pixels per second, enough to close.
    for (const Sample& sample : m_samples) {
        const qint64 dt = timestampMs - sample.at;
        if (dt > kVelocityWindowMs)
            continue;
        // Equal timestamps leave the velocity at 0 instead of dividing by zero.
        if (dt > 0)
            velocity = (position.x() - sample.x) * 1000.0 / qreal(dt);
        break;
    }
    // Both limits are strict and signed: exactly 80 pixels is not enough, and a drag to the left
    // gives negative values that do not pass.
    return m_distance > kDistance || velocity > kVelocity;
}

// ---- EnglishChapterDialog ----

EnglishChapterDialog::EnglishChapterDialog(BibleRepository* repository, Book book, int corpusChapter, int corpusVerse,
                                           QWidget* parent)
    : QFrame(parent), m_loader(repository), m_book(std::move(book)), m_chapter(corpusChapter), m_verse(corpusVerse)
{
    setObjectName(QStringLiteral("englishChapterDialog"));
    // English text, whatever the application's direction.
    setLayoutDirection(Qt::LeftToRight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("englishChapterHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 12, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = plainLabel(chapterTitle(m_book, m_chapter), QStringLiteral("englishChapterTitle"), header);
    QFont headline = m_title->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.5);
    m_title->setFont(headline);
    titles->addWidget(m_title);
    auto* source = plainLabel(QStringLiteral("World English Bible (WEB)"), QStringLiteral("englishChapterSource"), header);
    source->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(source);
    headerRow->addLayout(titles, 1);
    auto* closeButton = new QToolButton(header);
    closeButton->setObjectName(QStringLiteral("englishChapterClose"));
    closeButton->setAutoRaise(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setToolTip(QStringLiteral("Close"));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    setThemedIcon(closeButton, QStringLiteral("close"), 22);
    connect(closeButton, &QToolButton::clicked, this, &EnglishChapterDialog::dismiss);
    headerRow->addWidget(closeButton, 0, Qt::AlignTop);
    outer->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("englishChapterDivider"));
    divider->setFixedHeight(1);
    // Without this the widget would not paint its Window colour and the line would stay invisible.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    const ColorScheme& scheme = AppTheme::active().scheme;
    dividerPalette.setColor(QPalette::Window,
                            scheme.outlineVariant.isValid() ? scheme.outlineVariant : dividerPalette.color(QPalette::Mid));
    divider->setPalette(dividerPalette);
    outer->addWidget(divider);

    // startLoad(), runLoad() and showChapter() select pages by index, so the order of the
    // addWidget calls matters: 0 loading, 1 failure, 2 text.
    m_body = new QStackedWidget(this);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressSpinner(false, loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto* failure = new QWidget;
    failure->setObjectName(QStringLiteral("englishChapterFailure"));
    auto* failureLayout = new QVBoxLayout(failure);
    failureLayout->addStretch(1);
    auto* failureText = plainLabel(QStringLiteral("Unable to load WEB chapter text."), QStringLiteral("englishChapterError"),
                                   failure);
    failureText->setAlignment(Qt::AlignCenter);
    failureText->setWordWrap(true);
    failureLayout->addWidget(failureText);
    m_retry = new QPushButton(QStringLiteral("Retry"), failure);
    m_retry->setObjectName(QStringLiteral("englishChapterRetry"));
    connect(m_retry, &QPushButton::clicked, this, &EnglishChapterDialog::retry);
    failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    failureLayout->addStretch(1);
    m_body->addWidget(failure);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("englishChapterScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 16, 20, 20);
    columnLayout->setSpacing(8);
    m_text = new QLabel(column);
    m_text->setObjectName(QStringLiteral("englishChapterText"));
    m_text->setTextFormat(Qt::RichText);   // built from escaped text only
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setOpenExternalLinks(false);
    QFont bodyLarge = m_text->font();
    bodyLarge.setPointSizeF(bodyLarge.pointSizeF() * 1.15);
    m_text->setFont(bodyLarge);
    columnLayout->addWidget(m_text);
    m_next = new QPushButton(QStringLiteral("Next Chapter"), column);
    m_next->setObjectName(QStringLiteral("englishChapterNext"));
    connect(m_next, &QPushButton::clicked, this, &EnglishChapterDialog::openNextChapter);
    columnLayout->addWidget(m_next, 0, Qt::AlignLeft);
    columnLayout->addStretch(1);
    m_scroll->setWidget(column);
    m_body->addWidget(m_scroll);
    outer->addWidget(m_body, 1);

    // The text itself keeps its drags for selection; everything around it swipes.
    for (QWidget* w : {static_cast<QWidget*>(this), header, static_cast<QWidget*>(divider), loading, failure,
                       m_scroll->viewport(), column})
        watchSwipes(w);

    // Comes last because it switches m_body to page 0, and the result goes into the widgets built
    // above.
    startLoad();
}

void EnglishChapterDialog::watchSwipes(QWidget* widget) { widget->installEventFilter(this); }

QSize EnglishChapterDialog::sizeHint() const
{
    // Sized against the area it is shown over (the navigator's overlay), as a window-sized dialog.
    const QWidget* area = parentWidget();
    // In a 1000 by 700 area the width is min(820, 960) = 820 and the height min(595, 644) = 595.
    // In one only 300 high the inset wins: min(255, 244) = 244. The outer max with 0 keeps a tiny
    // area from giving a negative size. Without a parent the fallback area yields 820 by 680.
    const QSize room = area ? area->size() : QSize(kMaxWidth + 2 * kHorizontalInset, 800);
    const int width = std::max(0, std::min(kMaxWidth, room.width() - 2 * kHorizontalInset));
    const int height = std::max(0, std::min(int(std::lround(room.height() * kHeightShare)),
                                            room.height() - 2 * kVerticalInset));
    return {width, height};
}

QString EnglishChapterDialog::title() const { return m_title->text(); }

QStringList EnglishChapterDialog::paragraphs() const
{
    QStringList out;
    // m_loaded keeps the previous chapter while a new one loads or after that load fails, so its
    // presence alone does not mean its text is on screen.
    if (m_loaded && !m_loading && !m_failed) {
        for (const auto& verse : m_loaded->verses)
            out << verseNumberText(verse.verse) + verse.text;
    }
    return out;
}

void EnglishChapterDialog::startLoad()
{
    // Raising the id makes runLoad() calls still waiting drop their results, so a slow old answer
    // cannot overwrite a newer one.
    const int id = ++m_loadId;
    m_loading = true;
    m_failed = false;
    m_body->setCurrentIndex(0);
    spawn(runLoad(id), "English chapter load");
}

QCoro::Task<> EnglishChapterDialog::runLoad(int id)
{
    // The dialog may be closed while the load is suspended. After the co_await, members are
    // reached through this guarded pointer, once it is known to be non-null.
    QPointer<EnglishChapterDialog> self(this);
    // m_verse is needed only while the place given by the reader is loaded, retries included;
    // after a step to the next chapter, book and chapter are enough.
    auto task = m_fromReader ? m_loader.fromReader(m_book, m_chapter, m_verse) : m_loader.load(m_book, m_chapter);
    std::optional<WebChapter> loaded;
    try {
        loaded = co_await std::move(task);
    } catch (const std::exception& error) {
        // An outdated failure is dropped without a log entry. A current one falls through with
        // loaded still empty and ends on the failure page, as an empty answer does.
        if (!self || self->m_loadId != id)
            co_return;
        qCWarning(lcRead, "English chapter %d of %s failed to load: %s", self->m_chapter, qPrintable(self->m_book.nameEn),
                 error.what());
    }
    if (!self || self->m_loadId != id)
        co_return;
    self->m_loading = false;
    if (!loaded) {
        self->m_failed = true;
        self->m_body->setCurrentIndex(1);
        co_return;
    }
    self->m_loaded = std::move(loaded);
    self->showChapter();
}

void EnglishChapterDialog::showChapter()
{
    m_title->setText(chapterTitle(m_loaded->book, m_loaded->chapter));
    QString html;
    const QString paragraph = QStringLiteral("<p style=\"line-height:%1%; margin-top:0; margin-bottom:12px\">")
                                  .arg(int(std::lround(kLineHeight * 100)));
    // Escaping makes angle brackets and ampersands in a verse appear as written; the rich-text
    // label would otherwise read them as markup. The number comes from an int and needs none.
    for (const auto& verse : m_loaded->verses) {
        const QString number = verseNumberText(verse.verse);
        html += paragraph + (number.isEmpty() ? QString() : QStringLiteral("<b>") + number + QStringLiteral("</b>")) +
                verse.text.toHtmlEscaped() + QStringLiteral("</p>");
    }
    m_text->setText(html);
    m_next->setVisible(m_loaded->next.has_value());
    m_body->setCurrentIndex(2);
}

// Repeats the request held in m_book, m_chapter and m_fromReader, so after a failed step it asks
// for that next chapter again, not for the one shown before.
void EnglishChapterDialog::retry()
{
    startLoad();
}

void EnglishChapterDialog::openNextChapter()
{
    // Until the answer arrives m_loaded is still the old chapter, so a second call asks for the
    // same next chapter rather than skipping one.
    if (!m_loaded || !m_loaded->next)
        return;
    m_scroll->verticalScrollBar()->setValue(0);
    m_book = m_loaded->next->book;
    m_chapter = m_loaded->next->chapter;
    m_fromReader = false;
    m_title->setText(chapterTitle(m_book, m_chapter));
    startLoad();
}

void EnglishChapterDialog::dismiss()
{
    if (Navigator* navigator = Navigator::of(this)) {
        if (const Route* route = navigator->routeOf(this))
            navigator->popRoute(route);
    }
}

// One mouse event can pass here several times as it travels from a child to its watched parents.
// Global coordinates make the repeats harmless: a second press restarts at the same point, a
// second move adds 0 to the distance, and a second release finds the gesture already ended.
bool EnglishChapterDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            m_swipe.press(mouse->globalPosition(), qint64(mouse->timestamp()));
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton)
            m_swipe.move(mouse->globalPosition(), qint64(mouse->timestamp()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_swipe.release(mouse->globalPosition(), qint64(mouse->timestamp()))) {
            dismiss();
            // The release that closes is consumed and does not reach the watched widget.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void EnglishChapterDialog::show(QWidget* context, BibleRepository* repository, Book book, int chapter, int verse)
{
    spawn(open(context, repository, std::move(book), chapter, verse), "English chapter dialog");
}

QCoro::Task<> EnglishChapterDialog::open(QWidget* context, BibleRepository* repository, Book book, int chapter, int verse)
{
    QPointer<Navigator> navigator = qobject_cast<Navigator*>(context);
    if (!navigator)
        navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    auto* dialog = new EnglishChapterDialog(repository, std::move(book), chapter, verse);
    co_await navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::dialog, dialog));
}

ContentActionMenuEntry englishChapterAction(Book book, int chapter, BibleRepository* repository, int verse)
{
    return {QStringLiteral("English Chapter Text"), QStringLiteral("menu_book"),
            [book = std::move(book), chapter, repository, verse](QWidget* context) {
                // The captured book is copied per call, so the entry can be triggered repeatedly;
                // the repository is held as a bare pointer and has to outlive the entry.
                return EnglishChapterDialog::open(context, repository, book, chapter, verse);
            }};
}

} // namespace zyv

#include "moc_english_chapter_dialog.cpp"
