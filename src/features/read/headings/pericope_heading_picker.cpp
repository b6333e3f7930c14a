/*
 * Lists the section headings of one book in a sheet and returns the one the user picks. open()
 * pushes the sheet as a route and waits for its result, which close() delivers through popRoute().
 * showBook() is the centre: it shows a loading message, asks the repository in a coroutine, and
 * replaces the body by a message or by the rows that showHeadings() builds. The rows for the
 * neighbouring books lead back into showBook(). It raises m_request, which the coroutine and the
 * delayed scroll compare with their own number to drop outdated work.
 */
#include "features/read/headings/pericope_heading_picker.h"

#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "shared/widgets/themed_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kUnavailable = QStringLiteral("Section headings are unavailable.");

// A 56-pixel row of the list: an optional icon and one line of text, cut with an ellipsis.
class PickerRow : public QAbstractButton {
public:
    PickerRow(QString icon, QString text, bool current) : m_icon(std::move(icon)), m_current(current)
    {
        setText(text);
        setAccessibleName(text);
        setToolTip(text);
        setFixedHeight(PericopeHeadingPickerSheet::kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setProperty("current", current);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& scheme = AppTheme::active().scheme;
        QColor fg = palette().color(QPalette::WindowText);
        if (m_current && scheme.secondaryContainer.isValid()) {
            p.fillRect(rect(), scheme.secondaryContainer);
            if (scheme.onSecondaryContainer.isValid())
                fg = scheme.onSecondaryContainer;
        }
        if (underMouse() || isDown()) {
            QColor hover = fg;
            hover.setAlphaF(isDown() ? 0.12f : 0.06f);
            p.fillRect(rect(), hover);
        }
        int x = 16;
        if (!m_icon.isEmpty()) {
            AppIcon::paint(p, QRectF(x, (height() - 24) / 2.0, 24, 24), m_icon, fg);
            x += 24 + 16;
        }
        p.setPen(fg);
        // In a row 400 wide the text starts at 16 and gets 368 pixels; with an icon it starts at
        // 56 and gets 328.
        const QRect textRect(x, 0, width() - x - 16, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }
    // paintEvent() tints the row while the mouse is over it, so entering and leaving must each ask
    // for a repaint.
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QString m_icon;
    bool m_current;
};

} // namespace

PericopeHeadingPickerSheet::PericopeHeadingPickerSheet(PericopeHeadingRepository& repository, std::vector<Book> books,
                                                       int bookId, QString currentHeadingId, QWidget* parent)
    : QFrame(parent), m_repository(repository), m_books(std::move(books)),
      m_currentHeadingId(std::move(currentHeadingId)), m_shownBookId(bookId)
{
    setObjectName(QStringLiteral("pericopeHeadingPicker"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 10, 0, 8);
    m_layout->setSpacing(0);
    addSheetDragHandle(m_layout);
    m_layout->addSpacing(4);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(20, 0, 8, 4);
    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("pericopePickerTitle"));
    m_header->setTextFormat(Qt::PlainText);
    // Ignoring the label's own width keeps a long book name from widening the sheet;
    // updateHeader() cuts the text to the width it gets.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont title = m_header->font();
    title.setPixelSize(20);
    title.setWeight(QFont::DemiBold);
    m_header->setFont(title);
    headerRow->addWidget(m_header, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("pericopePickerClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(24, 24));
    setThemedIcon(close, QStringLiteral("close"), 24);
    // The local variable close hides the method of that name, so the call has to go through this.
    connect(close, &QToolButton::clicked, this, [this] { this->close(std::nullopt); });
    headerRow->addWidget(close);
    m_layout->addLayout(headerRow);

    showBook(bookId, ScrollTarget::currentHeading);
}

QCoro::Task<std::optional<PericopeHeading>> PericopeHeadingPickerSheet::open(QWidget* context,
                                                                           PericopeHeadingRepository& repository,
                                                                           std::vector<Book> books, int bookId,
                                                                           QString currentHeadingId)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new PericopeHeadingPickerSheet(repository, std::move(books), bookId, std::move(currentHeadingId));
    auto route = std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::sheet, sheet);
    route->setHeightShare(kHeightShare);
    const QVariant result = co_await navigator->push(std::move(route));
    // Closing without a choice pops an empty QVariant, whose type does not match, so the caller
    // gets nullopt.
    if (result.metaType() != QMetaType::fromType<PericopeHeading>())
        co_return std::nullopt;
    co_return result.value<PericopeHeading>();
}

QString PericopeHeadingPickerSheet::headerText() const
{
    if (const Book* book = bookAt(0))
        return book->nameEn + QStringLiteral(" Headings");
    return QStringLiteral("Section Headings");
}

void PericopeHeadingPickerSheet::updateHeader()
{
    const QString text = headerText();
    m_header->setToolTip(text);
    m_header->setText(m_header->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, m_header->width())));
    // Without a width the elided text would be cut away, so the whole name is set until
    // resizeEvent() comes back here with a real width.
    if (m_header->width() <= 0)
        m_header->setText(text);
}

// Neighbours follow the order of m_books, not the ids. With books 1, 2, 3 and book 3 shown, offset
// 1 gives index 3, past the end, and the result is null; it is also null when the shown book is
// not in the list. The signed index lets -1 be caught. The pointer refers into m_books and lasts
// as long as that vector is left alone.
const Book* PericopeHeadingPickerSheet::bookAt(std::ptrdiff_t offset) const
{
    const auto shown = std::find_if(m_books.begin(), m_books.end(),
                                    [this](const Book& b) { return b.bookId == m_shownBookId; });
    if (shown == m_books.end())
        return nullptr;
    const std::ptrdiff_t index = (shown - m_books.begin()) + offset;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(m_books.size()))
        return nullptr;
    return &m_books[static_cast<size_t>(index)];
}

void PericopeHeadingPickerSheet::showBook(int bookId, ScrollTarget target)
{
    m_shownBookId = bookId;
    // Forgets the last scroll, so showing the same book again positions the new list too.
    m_lastScrolledBookId.reset();
    m_target = target;
    m_loaded = false;
    m_headings.clear();
    updateHeader();
    setBody(new LoadingMessage(QStringLiteral("Loading verse notes..."), true));
    // Answers to earlier requests no longer match and are dropped, so quick steps through the
    // books end on the last one asked for.
    const uint64_t request = ++m_request;
    spawn([](QPointer<PericopeHeadingPickerSheet> self, uint64_t request, int book) -> QCoro::Task<> {
        std::optional<std::vector<PericopeHeading>> headings;
        try {
            headings = co_await self->m_repository.headingsInRange(book, book, kBookLimit);
        } catch (const std::exception&) {
            // Logged by the repository; the sheet says so instead of loading for ever.
        }
        if (!self || request != self->m_request)
            co_return;
        // An empty optional means the query threw; an empty vector means it worked but found
        // nothing.
        if (!headings)
            self->showMessage(kUnavailable, QStringLiteral("pericopePickerFailure"));
        else if (headings->empty())
            self->showMessage(QStringLiteral("No headings available for this book."),
                              QStringLiteral("pericopePickerEmpty"));
        else
            self->showHeadings(std::move(*headings));
    }(this, request, bookId), "section heading picker");
    emit bodyChanged();
}

void PericopeHeadingPickerSheet::setBody(QWidget* body)
{
    if (m_body) {
        m_layout->removeWidget(m_body);
        // A click on a book row arrives here while that row, part of the old body, is still
        // sending its signal. Deleting at once would destroy the sender in mid-call, so deletion
        // waits for the event loop.
        m_body->deleteLater();
    }
    m_body = body;
    // Null when the body is not a scroll area, as with the message labels; both scroll getters
    // then return 0.
    m_list = qobject_cast<QScrollArea*>(body);
    m_layout->addWidget(body, 1);
}

void PericopeHeadingPickerSheet::showMessage(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Counts as loaded even when the query failed: the wait is over.
    m_loaded = true;
    setBody(label);
    emit bodyChanged();
}

void PericopeHeadingPickerSheet::showHeadings(std::vector<PericopeHeading> headings)
{
    m_headings = std::move(headings);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pericopePickerList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // scrollOnce() multiplies a row index by kRowHeight, so margins or spacing here would put it
    // off target.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Book* previous = bookAt(-1);
    const Book* next = bookAt(1);
    // The extra row on top shifts the headings down by one, which scrollOnce() has to add.
    m_leadingRow = previous != nullptr;
    if (previous) {
        auto* row = new PickerRow(QStringLiteral("expand_less"), QStringLiteral("Previous Book: ") + previous->nameEn,
                                  false);
        row->setObjectName(QStringLiteral("pericopePreviousBookRow"));
        connect(row, &QAbstractButton::clicked, this, &PericopeHeadingPickerSheet::showPreviousBook);
        column->addWidget(row);
    }
    for (const PericopeHeading& heading : m_headings) {
        const bool current = heading.id() == m_currentHeadingId;
        // The chapter goes in first, so a percent sign and digit inside the heading text are not
        // replaced by a later arg(). Chapter 3 and "The Fall" give "3 The Fall".
        auto* row = new PickerRow(QString(), QStringLiteral("%1 %2").arg(heading.startChapter).arg(heading.heading),
                                  current);
        row->setObjectName(QStringLiteral("pericopeHeadingRow"));
        row->setProperty("headingId", heading.id());
        // The heading is captured by value because showBook() empties m_headings while the old
        // rows may still await deletion.
        connect(row, &QAbstractButton::clicked, this, [this, heading] { choose(heading); });
        column->addWidget(row);
    }
    if (next) {
        auto* row = new PickerRow(QStringLiteral("expand_more"), QStringLiteral("Next Book: ") + next->nameEn, false);
        row->setObjectName(QStringLiteral("pericopeNextBookRow"));
        connect(row, &QAbstractButton::clicked, this, &PericopeHeadingPickerSheet::showNextBook);
        column->addWidget(row);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    m_loaded = true;
    setBody(scroll);
    scrollOnce();
}

void PericopeHeadingPickerSheet::scrollOnce()
{
    if (m_lastScrolledBookId == m_shownBookId) {
        emit bodyChanged();
        return;
    }
    m_lastScrolledBookId = m_shownBookId;
    // After the frame: the list must have its size before its largest offset is known.
    QTimer::singleShot(0, this, [this, request = m_request] {
        if (request != m_request || !m_list)
            return;
        // Forces pending layout work now, so the scroll bar's maximum reflects the full list.
        if (QLayout* layout = m_list->widget()->layout())
            layout->activate();
        m_layout->activate();
        QScrollBar* bar = m_list->verticalScrollBar();
        int offset = 0;
        switch (m_target) {
        case ScrollTarget::end:
            offset = bar->maximum();
            break;
        case ScrollTarget::start:
            offset = 0;
            break;
        case ScrollTarget::currentHeading: {
            const auto it = std::find_if(m_headings.begin(), m_headings.end(),
                                         [this](const PericopeHeading& h) { return h.id() == m_currentHeadingId; });
            if (it != m_headings.end()) {
                // With a leading row, the heading at index 5 is at row index 6 and starts at 336
                // for 56-pixel rows; if the bar ends at 300, the offset is 300. A current heading
                // that is not in this list leaves the offset at 0.
                const int index = static_cast<int>(it - m_headings.begin()) + (m_leadingRow ? 1 : 0);
                offset = std::clamp(index * kRowHeight, 0, std::max(0, bar->maximum()));
            }
            break;
        }
        }
        bar->setValue(offset);
        emit bodyChanged();
    });
}

int PericopeHeadingPickerSheet::scrollOffset() const { return m_list ? m_list->verticalScrollBar()->value() : 0; }

int PericopeHeadingPickerSheet::maxScrollOffset() const
{
    return m_list ? m_list->verticalScrollBar()->maximum() : 0;
}

void PericopeHeadingPickerSheet::choose(const PericopeHeading& heading) { close(heading); }

void PericopeHeadingPickerSheet::showPreviousBook()
{
    // Going back opens the earlier book at its end, next to where the user came from;
    // showNextBook() opens at the start for the same reason.
    if (const Book* book = bookAt(-1))
        showBook(book->bookId, ScrollTarget::end);
}

void PericopeHeadingPickerSheet::showNextBook()
{
    if (const Book* book = bookAt(1))
        showBook(book->bookId, ScrollTarget::start);
}

void PericopeHeadingPickerSheet::close(std::optional<PericopeHeading> result)
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Popping the route is what hands open() its result: a chosen heading travels as a QVariant,
    // and an empty one stands for no choice.
    if (const Route* route = navigator->routeOf(this))
        navigator->popRoute(route, result ? QVariant::fromValue(*result) : QVariant());
}

void PericopeHeadingPickerSheet::paintEvent(QPaintEvent* event)
{
    paintSheetBackground(this);
    (void)event;
}

void PericopeHeadingPickerSheet::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    updateHeader();
}

} // namespace zyv

#include "moc_pericope_heading_picker.cpp"
