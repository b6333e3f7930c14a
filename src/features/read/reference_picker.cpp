/*
 * Leads the user from a book to a chapter to a verse on one page, swapping the grid of tiles in a
 * scroll area at each step. The level is not stored: it follows from which of m_book and m_chapter
 * are set, and refresh rebuilds title, grid, progress and failure from those fields. Choosing a
 * book or chapter clears what lies below it and starts a load, whose answer counts only while its
 * number still equals m_requestId. A chosen verse closes the route with a VerseSelection, which
 * open hands to its awaiting caller.
 */
#include "features/read/reference_picker.h"

#include "features/read/read_log.h"
#include "ui/app_theme.h"
#include "data/bible_repository.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {

// The tiles' label style: the small title (medium weight, body size).
QFont tileFont(QFont font)
{
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

// Finds the first range whose last id is not below the book's, so the table must stay in ascending
// order. Book 12 passes 5 and 11 and stops at 14, giving deepBlue; book 40 stops at 44, giving
// deepRed. Ids below 1 or above 66 fall back to deepBlue.
BookSelectorTone bookSelectorTone(int bookId)
{
    struct Range {
        int last;
        BookSelectorTone tone;
    };
    static constexpr Range ranges[] = {
        {5, BookSelectorTone::deepBlue},  {11, BookSelectorTone::brightBlue}, {14, BookSelectorTone::deepBlue},
        {26, BookSelectorTone::brightBlue}, {29, BookSelectorTone::deepBlue}, {34, BookSelectorTone::brightBlue},
        {39, BookSelectorTone::deepBlue}, {44, BookSelectorTone::deepRed},   {57, BookSelectorTone::brightRed},
        {65, BookSelectorTone::deepRed},  {66, BookSelectorTone::brightRed},
    };
    if (bookId < 1)
        return BookSelectorTone::deepBlue;
    for (const Range& range : ranges) {
        if (bookId <= range.last)
            return range.tone;
    }
    return BookSelectorTone::deepBlue;
}

// The dark theme takes the lighter shade of each tone, so that labels stand out from a dark tile.
QColor bookSelectorColor(int bookId, bool dark)
{
    switch (bookSelectorTone(bookId)) {
    case BookSelectorTone::deepBlue:
        return dark ? QColor(0xB8CDFB) : QColor(0x07306F);
    case BookSelectorTone::brightBlue:
        return dark ? QColor(0x65B7FF) : QColor(0x0D6FB8);
    case BookSelectorTone::deepRed:
        return dark ? QColor(0xF2B4C0) : QColor(0x84152B);
    case BookSelectorTone::brightRed:
        return dark ? QColor(0xFF8B7A) : QColor(0xC94135);
    }
    // Reached only for a value outside the enum; the result is then an invalid colour.
    return {};
}

// ---- SelectionTile ----

SelectionTile::SelectionTile(const QString& label, std::optional<QColor> color, bool scaleToFit, QWidget* parent)
    : QAbstractButton(parent), m_color(std::move(color)), m_scaleToFit(scaleToFit)
{
    setObjectName(QStringLiteral("selectionTile"));
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFont(tileFont(font()));
}

// Number tiles report this size too, but their grid sets their geometry itself from its metrics.
QSize SelectionTile::sizeHint() const { return BookSelectionGrid::kTileSize; }

// The hover wash is decided while painting, so entering and leaving must each ask for a repaint.
void SelectionTile::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void SelectionTile::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void SelectionTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    // A scheme without this surface colour falls back to the palette, so the tile still gets a
    // background.
    const QColor fill = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest
                                                                 : palette().color(QPalette::AlternateBase);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, fill);
    // A tile without its own colour takes the palette's text colour at each paint, and so follows
    // a theme change without being rebuilt.
    const QColor ink = m_color.value_or(palette().color(QPalette::WindowText));
    if (isDown() || underMouse() || hasFocus()) {
        QColor wash = ink;
        // Pressing doubles the strength of the wash used for hover and keyboard focus, and wins
        // when several apply.
        wash.setAlphaF(isDown() ? 0.16 : 0.08);
        p.fillPath(shape, wash);
    }
    p.setPen(ink);
    const QRectF inner = QRectF(rect()).adjusted(4, 2, -4, -2);
    QFont f = font();
    if (m_scaleToFit) {
        // Shrink the number until it fits the tile; never grow it.
        const qreal wide = QFontMetricsF(f).horizontalAdvance(text());
        // The point size shrinks in proportion to the overflow: a label 48 wide in 36 of room goes
        // from 12 to 9 points. The floor of 1 keeps the size valid for Qt, which rejects zero or
        // less.
        if (wide > inner.width() && wide > 0)
            f.setPointSizeF(std::max<qreal>(1, f.pointSizeF() * inner.width() / wide));
        p.setFont(f);
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text());
    } else {
        p.setFont(f);
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(inner.width()));
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
}

// ---- NumberSelectionGrid ----

NumberSelectionGrid::Metrics NumberSelectionGrid::metricsFor(int width, QSizeF measured)
{
    Metrics m;
    m.cellWidth = std::max(44, int(std::ceil(measured.width())) + 12);
    m.cellHeight = std::max(36, int(std::ceil(measured.height() + 8)));
    const int available = std::max(0, width - 16);
    m.columns = available >= 10 * m.cellWidth + 54 ? 10 : 5;
    // Cells narrow when even the chosen columns do not fit, and the clamps keep widths from going
    // negative. At width 240 there are 224 inside, less 24 for four gaps, so five cells of 40
    // instead of 44.
    const int fitting = std::max(0, (available - kSpacing * (m.columns - 1)) / m.columns);
    m.cellWidth = std::min(m.cellWidth, fitting);
    return m;
}

NumberSelectionGrid::NumberSelectionGrid(const std::vector<int>& numbers, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("numberSelectionGrid"));
    // One three-digit sample sizes every cell, so the layout does not depend on which numbers are
    // shown. It is measured once, in the same font style the tiles give themselves.
    const QFontMetricsF metrics(tileFont(font()));
    m_measured = QSizeF(metrics.horizontalAdvance(QStringLiteral("555")), metrics.height());
    for (int number : numbers) {
        auto* tile = new SelectionTile(QString::number(number), std::nullopt, true, this);
        // Each tile keeps its own copy of the callback and number, since the constructor's
        // arguments are gone by the time of a click.
        connect(tile, &QAbstractButton::clicked, this, [onTap, number] { onTap(number); });
        m_tiles.push_back(tile);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Must agree with place, or the last row would be cut or followed by a gap. For 31 numbers in ten
// columns there are 32 cells, so 4 rows: 16 of padding, 4 times 36 and 3 gaps of 6 make 178.
// Without numbers only the padding of 16 remains.
int NumberSelectionGrid::heightForWidth(int width) const
{
    const Metrics m = metricsFor(width, m_measured);
    const int cells = int(m_tiles.size()) + 1;   // the blank cell before the first number
    const int rows = m_tiles.empty() ? 0 : (cells + m.columns - 1) / m.columns;
    return 2 * kPadding + rows * m.cellHeight + std::max(0, rows - 1) * kSpacing;
}

QSize NumberSelectionGrid::sizeHint() const { return {400, heightForWidth(400)}; }

void NumberSelectionGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void NumberSelectionGrid::place()
{
    const Metrics m = metricsFor(width(), m_measured);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        // The offset by one leaves cell 0 blank. In a list counting up from 1, number 10 has index
        // 9 and cell 10, so with ten columns it opens row 1 at column 0.
        const int cell = int(i) + 1;
        const int row = cell / m.columns;
        const int column = cell % m.columns;
        int x = kPadding + column * (m.cellWidth + kSpacing);
        // Tiles are placed by hand, so Qt does not mirror them; in right-to-left layouts the
        // position is reflected about the grid's width, which puts the blank cell at the right.
        if (rtl)
            x = width() - x - m.cellWidth;
        m_tiles[i]->setGeometry(x, kPadding + row * (m.cellHeight + kSpacing), m.cellWidth, m.cellHeight);
    }
}

// ---- BookSelectionGrid ----

BookSelectionGrid::BookSelectionGrid(const std::vector<Book>& books, bool dark, std::function<void(const Book&)> onTap,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bookSelectionGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    FlowLayout* row = nullptr;
    std::optional<BookSelectorTone> previous;
    for (const Book& book : books) {
        const BookSelectorTone tone = bookSelectorTone(book.bookId);
        // Only neighbouring books are compared, so a tone that comes back later opens a new group:
        // books 1 to 5 and 12 to 14 are both deepBlue but stay apart, with the brightBlue books
        // between them. This relies on the list being in id order.
        if (!row || tone != previous) {
            auto* group = new QWidget(this);
            group->setObjectName(QStringLiteral("bookGroup"));
            row = new FlowLayout(group, 6, 6);
            row->setContentsMargins(0, 0, 0, 0);
            column->addWidget(group);
            m_groups.emplace_back();
            previous = tone;
        }
        auto* tile = new SelectionTile(book.abbrev, bookSelectorColor(book.bookId, dark), false);
        tile->setFixedSize(kTileSize);
        tile->setToolTip(book.nameEn);
        // The book is captured by value because the tile can outlive the list passed to the
        // constructor.
        connect(tile, &QAbstractButton::clicked, this, [onTap, book] { onTap(book); });
        row->addWidget(tile);
        m_groups.back().push_back(book.bookId);
    }
    // The stretch takes up spare height, keeping the groups together at the top of a tall page.
    column->addStretch(1);
}

// ---- ReferencePickerScreen ----

ReferencePickerScreen::ReferencePickerScreen(BibleRepository* repository, std::vector<Book> books, QWidget* parent)
    : QWidget(parent), m_repository(repository), m_books(std::move(books))
{
    setObjectName(QStringLiteral("referencePicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppNavigationBar(QStringLiteral("Select Book"), this);
    layout->addWidget(m_bar);

    // The grid, with the progress bar over its top edge and the failure over its middle.
    auto* area = new QWidget(this);
    // All three children share cell 0,0 and so overlap; those created later lie on top, which is
    // why the scroll area comes first.
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(area);
    m_scroll->setObjectName(QStringLiteral("referencePickerScroll"));
    // The grid is resized to the viewport's width, which lets it choose its columns and wrap its
    // rows; with the horizontal bar off, content must fit that width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack->addWidget(m_scroll, 0, 0);

    m_progress = new LabeledLinearProgressIndicator(QStringLiteral("Loading picker options..."), true, 2.0, area);
    m_progressBox = new QWidget(area);
    auto* progressLayout = new QVBoxLayout(m_progressBox);
    progressLayout->setContentsMargins(16, 12, 16, 0);
    progressLayout->addWidget(m_progress);
    stack->addWidget(m_progressBox, 0, 0, Qt::AlignTop);

    m_failure = new QWidget(area);
    m_failure->setObjectName(QStringLiteral("referencePickerFailure"));
    auto* failureLayout = new QVBoxLayout(m_failure);
    auto* failureText = new QLabel(QStringLiteral("Unable to load picker options."), m_failure);
    failureText->setTextFormat(Qt::PlainText);
    failureText->setAlignment(Qt::AlignCenter);
    failureLayout->addWidget(failureText);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_failure);
    m_retry->setObjectName(QStringLiteral("referencePickerRetry"));
    connect(m_retry, &QPushButton::clicked, this, &ReferencePickerScreen::retry);
    failureLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    stack->addWidget(m_failure, 0, 0, Qt::AlignCenter);
    layout->addWidget(area, 1);

    // Comes last because refresh uses the bar, the scroll area and both overlays.
    refresh();
}

QString ReferencePickerScreen::title() const { return m_bar->title(); }

// The lower levels are cleared before the request, so the previous book's chapters never appear
// under the new title.
void ReferencePickerScreen::chooseBook(const Book& book)
{
    m_book = book;
    m_chapter.reset();
    m_chapters.clear();
    m_verses.clear();
    request(Request::chapters);
}

void ReferencePickerScreen::chooseChapter(int chapter)
{
    if (!m_book)
        return;
    // The chapter list is kept, both for stepping back without another load and for the final
    // selection.
    m_chapter = chapter;
    m_verses.clear();
    request(Request::verses);
}

void ReferencePickerScreen::chooseVerse(int verse)
{
    if (!m_book || !m_chapter)
        return;
    // The selection copies the book and both lists, so it stays valid after this page is
    // destroyed.
    VerseSelection selection{*m_book, *m_chapter, verse, m_chapters, m_verses};
    if (Navigator* navigator = Navigator::of(this)) {
        // The page closes its own route by identity instead of whichever route happens to be on
        // top.
        if (const Route* route = navigator->routeOf(this))
            navigator->popRoute(route, QVariant::fromValue(selection));
    }
}

bool ReferencePickerScreen::stepBack()
{
    if (!m_chapter && !m_book)
        return false;
    // Whatever was loading for the level left is no longer wanted.
    ++m_requestId;
    m_loading = false;
    m_failed = false;
    // Leaving the verses keeps m_chapters, so the chapter grid returns at once; leaving the
    // chapters brings back the books, which were given at construction.
    if (m_chapter) {
        m_chapter.reset();
        m_verses.clear();
    } else {
        m_book.reset();
        m_chapters.clear();
    }
    refresh();
    return true;
}

QCoro::Task<bool> ReferencePickerScreen::willPop()
{
    // A step back uses up the close request, so with a chapter chosen it takes two steps to reach
    // the books and a third request to close the page.
    co_return !stepBack();
}

// The failure flag is cleared by stepping back or by a new request, so while it is set, the last
// request still matches the current book and chapter.
void ReferencePickerScreen::retry()
{
    if (m_failed)
        request(m_lastRequest);
}

void ReferencePickerScreen::request(Request what)
{
    if (what == Request::none || !m_book)
        return;
    // State is set and shown before the load starts, so that an answer arriving at once is not
    // overwritten by the loading state.
    m_lastRequest = what;
    m_loading = true;
    m_failed = false;
    refresh();
    // The new number outdates any earlier load still running. Loading chapters passes 0 as the
    // chapter, which that branch does not use.
    spawn(runRequest(++m_requestId, what, *m_book, m_chapter.value_or(0)), "reference picker load");
}

// Book and chapter are taken by value, so they live in the coroutine's frame and survive the user
// choosing something else during the wait.
QCoro::Task<> ReferencePickerScreen::runRequest(int id, Request what, Book book, int chapter)
{
    // The page may be destroyed while the load is suspended; this guarded pointer then turns null,
    // and members are reached through it after the wait.
    QPointer<ReferencePickerScreen> self(this);
    BibleRepository* repository = m_repository;
    // Stays without a value when the load throws. An empty list is a value, so it counts as
    // success and shows an empty grid, not the failure.
    std::optional<std::vector<int>> numbers;
    try {
        numbers = what == Request::chapters ? co_await repository->chapters(book.bookId)
                                            : co_await repository->verses(book.bookId, chapter);
    } catch (const std::exception& error) {
        qCWarning(lcRead, "Reference picker could not load the %s of %s %d: %s",
                 what == Request::chapters ? "chapters" : "verses", qPrintable(book.nameEn), chapter, error.what());
    }
    // Answers for a level the learner has left, or a page already closed, are dropped.
    if (!self || self->m_requestId != id)
        co_return;
    self->m_loading = false;
    if (!numbers) {
        self->m_failed = true;
    } else if (what == Request::chapters) {
        self->m_chapters = std::move(*numbers);
    } else {
        self->m_verses = std::move(*numbers);
    }
    self->refresh();
}

// Rebuilds the view from the fields, so each change of state must be followed by a call. While a
// load runs the list for the new level is still empty, so the number grid has no tiles and the
// progress bar shows above it.
void ReferencePickerScreen::refresh()
{
    if (!m_book)
        m_bar->setTitle(QStringLiteral("Select Book"));
    else if (!m_chapter)
        m_bar->setTitle(m_book->nameEn);
    else
        m_bar->setTitle(m_book->nameEn + QLatin1Char(' ') + QString::number(*m_chapter));

    // The grid's callbacks hold a guarded pointer, so a click that reaches a grid after the page
    // is gone does nothing.
    QPointer<ReferencePickerScreen> self(this);
    if (!m_book) {
        m_grid = new BookSelectionGrid(m_books, AppTheme::active().isDark(), [self](const Book& book) {
            if (self)
                self->chooseBook(book);
        });
    } else if (!m_chapter) {
        m_grid = new NumberSelectionGrid(m_chapters, [self](int chapter) {
            if (self)
                self->chooseChapter(chapter);
        });
    } else {
        m_grid = new NumberSelectionGrid(m_verses, [self](int verse) {
            if (self)
                self->chooseVerse(verse);
        });
    }
    // The old grid may hold the tile whose click led here: it goes once that click is done.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(m_grid);
    m_progressBox->setVisible(m_loading);
    m_failure->setVisible(m_failed);
}

// Book tiles receive their colours when built, so they need a new grid. Number tiles read the
// palette when painting and are left alone. The check on m_grid covers a palette change that comes
// before the first grid exists.
void ReferencePickerScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The book colours follow the theme.
    if (event->type() == QEvent::PaletteChange && !m_book && m_grid)
        refresh();
}

QCoro::Task<std::optional<VerseSelection>> ReferencePickerScreen::open(QWidget* context, BibleRepository* repository,
                                                                       std::vector<Book> books)
{
    // The context may be the navigator itself or a widget inside one, so the cast is tried before
    // the lookup.
    QPointer<Navigator> navigator = qobject_cast<Navigator*>(context);
    if (!navigator)
        navigator = Navigator::of(context);
    if (!navigator || books.empty())
        co_return std::nullopt;
    auto* page = new ReferencePickerScreen(repository, std::move(books));
    // Suspends until the route is closed, so the caller resumes with the route's result.
    const QVariant result =
        co_await navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::page, page));
    // A route closed without choosing a verse carries no VerseSelection, so comparing the type
    // separates a cancelled pick from a real one.
    if (result.metaType() != QMetaType::fromType<VerseSelection>())
        co_return std::nullopt;
    co_return result.value<VerseSelection>();
}

} // namespace zyv

#include "moc_reference_picker.cpp"
