/*
 * Shows a page of tiles that narrows from book to chapter to verse, then hands the choice to the
 * coroutine that opened it. A choice stores its number, moves to the next level, redraws through
 * one shared routine and starts a load whose answer redraws again. Loads and the back button share
 * a generation counter, so an answer counts only while its number is still the latest. The page
 * ends by popping its own route, with a selection or with an empty QVariant that the waiting
 * coroutine turns into nullopt.
 */
#include "games/vevadiv/vevadiv_passage_picker.h"

#include "platform/async/spawn.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kPickerRouteName = QStringLiteral("vevadivPassagePicker");

} // namespace

void vevadivClearLayout(QLayout* layout)
{
    // Index 0 is taken each time because the remaining items shift down; the loop ends when takeAt
    // returns null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion has to wait, since a redraw can run inside the click of a tile that is
            // being removed. Hiding at once keeps the old tiles from being painted among the new
            // ones meanwhile.
            w->hide();
            w->deleteLater();
        }
        // The taken item now belongs to this function, and deleting it does not delete the widget
        // it wrapped.
        delete item;
    }
}

QColor vevadivBookSelectorColor(int bookId, bool dark)
{
    // The corpus numbers Joshua to 2 Kings 6 to 11 (1 Samuel is 8, Isaiah 12).
    QRgb rgb = 0xFFA33A3A;
    // An id outside the three ranges keeps the red set above: 12 is past 11 and below 40, so it
    // matches none of them.
    if (bookId >= 1 && bookId <= 5)
        rgb = 0xFF0B2F6B;
    else if (bookId >= 6 && bookId <= 11)
        rgb = 0xFF24538F;
    else if (bookId >= 40)
        rgb = 0xFF7A1020;
    QColor color = QColor::fromRgba(rgb);
    if (dark) {
        // Moves a channel 65% of the way to 255, rounded to the nearest integer. A red of 11 gains
        // int(244 * 0.65 + 0.5) = 159 and becomes 170.
        const auto toWhite = [](int c) { return c + int((255 - c) * 0.65 + 0.5); };
        color = QColor(toWhite(color.red()), toWhite(color.green()), toWhite(color.blue()));
    }
    return color;
}

VevadivSelectionTile::VevadivSelectionTile(QString label, QString secondLine, std::optional<QColor> labelColor,
                                           bool highlighted, QWidget* parent)
    : QAbstractButton(parent), m_second(std::move(secondLine)), m_labelColor(labelColor), m_highlighted(highlighted)
{
    setText(label);
    setAccessibleName(m_second.isEmpty() ? label : label + QLatin1Char(' ') + m_second);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kWidth, kHeight);
}

void VevadivSelectionTile::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel outline inside the widget, so its edges are not
    // clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, m_highlighted ? scheme.primaryContainer : scheme.surface);
    p.setPen(QPen(m_highlighted ? scheme.primary : scheme.outlineVariant, 1));
    p.drawPath(path);
    // The tint lies over the fill and under the text; a pressed tile takes the stronger tint even
    // though the mouse is also over it.
    if (isDown() || underMouse()) {
        QColor hover = scheme.onSurface;
        hover.setAlphaF(isDown() ? 0.12f : 0.06f);
        p.fillPath(path, hover);
    }
    // Highlighting wins over the tile's own label colour, which keeps the text readable on the
    // primary container.
    const QColor ink = m_highlighted ? scheme.onPrimaryContainer : m_labelColor.value_or(scheme.onSurface);
    QFont labelFont = font();
    labelFont.setPixelSize(14);
    labelFont.setWeight(QFont::DemiBold);
    const QRect inner = rect().adjusted(4, 2, -4, -2);
    const QFontMetrics metrics(labelFont);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, inner.width());
    p.setFont(labelFont);
    p.setPen(ink);
    if (m_second.isEmpty()) {
        p.drawText(inner, Qt::AlignCenter, label);
        return;
    }
    QFont small = font();
    small.setPixelSize(11);
    const int total = metrics.height() + QFontMetrics(small).height();
    // Centres the two lines as one block. With line heights of 17 and 13 the block is 30 of the 44
    // pixels inside, so it starts at 2 + 7 = 9.
    const int top = inner.top() + (inner.height() - total) / 2;
    p.drawText(QRect(inner.left(), top, inner.width(), metrics.height()), Qt::AlignCenter, label);
    p.setFont(small);
    p.drawText(QRect(inner.left(), top + metrics.height(), inner.width(), QFontMetrics(small).height()),
               Qt::AlignCenter, QFontMetrics(small).elidedText(m_second, Qt::ElideRight, inner.width()));
}

VevadivPassagePicker::VevadivPassagePicker(std::vector<Book> books, std::optional<int> initialBook,
                                           std::optional<int> initialChapter, std::optional<int> initialVerse,
                                           ChapterLoader chapters, VerseLoader verses, QWidget* parent)
    : QWidget(parent), m_books(std::move(books)), m_initialBook(initialBook), m_initialChapter(initialChapter),
      m_initialVerse(initialVerse), m_loadChapters(std::move(chapters)), m_loadVerses(std::move(verses))
{
    setObjectName(QStringLiteral("vevadivPassagePicker"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 16, 4);
    row->setSpacing(4);
    auto* backButton = new QToolButton(bar);
    backButton->setObjectName(QStringLiteral("vevadivPickerBack"));
    backButton->setAutoRaise(true);
    setThemedIcon(backButton, QStringLiteral("arrow_back"), 24);
    backButton->setToolTip(QStringLiteral("Back"));
    backButton->setAccessibleName(QStringLiteral("Back"));
    connect(backButton, &QToolButton::clicked, this, &VevadivPassagePicker::back);
    row->addWidget(backButton);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("vevadivPickerTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    m_title->setFont(titleFont);
    row->addWidget(m_title, 1);
    column->addWidget(bar);

    m_progress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, this);
    m_progress->setObjectName(QStringLiteral("vevadivPickerProgress"));
    m_progress->hide();
    column->addWidget(m_progress);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The grid follows the scroll area's width, which is what lets the flow layout wrap its tiles.
    scroll->setWidgetResizable(true);
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("vevadivPickerGrid"));
    m_flow = new FlowLayout(m_grid, 6, 6);
    m_flow->setContentsMargins(8, 8, 8, 8);
    scroll->setWidget(m_grid);
    column->addWidget(scroll, 1);
    // Has to come last, because it uses the title, the progress bar and the flow created above.
    rebuild();
}

QCoro::Task<std::optional<VevadivPassageSelection>> VevadivPassagePicker::open(
    QWidget* context, std::vector<Book> books, std::optional<int> initialBook, std::optional<int> initialChapter,
    std::optional<int> initialVerse, ChapterLoader chapters, VerseLoader verses)
{
    QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto* picker = new VevadivPassagePicker(std::move(books), initialBook, initialChapter, initialVerse,
                                            std::move(chapters), std::move(verses));
    // Suspends here until the picker's route is popped. Backing out gives an empty QVariant, which
    // fails the conversion test below and becomes nullopt.
    const QVariant result =
        co_await navigator->push(std::make_unique<Route>(RouteSettings{kPickerRouteName, {}}, RouteKind::page, picker));
    if (!result.canConvert<VevadivPassageSelection>())
        co_return std::nullopt;
    co_return result.value<VevadivPassageSelection>();
}

const Book* VevadivPassagePicker::book(int bookId) const
{
    // The returned pointer refers into m_books, which is filled in the constructor and not changed
    // afterwards.
    for (const Book& b : m_books)
        if (b.bookId == bookId)
            return &b;
    return nullptr;
}

QString VevadivPassagePicker::title() const
{
    if (m_level == Level::book || !m_book)
        return QStringLiteral("Select Book");
    const Book* b = book(*m_book);
    // A book id that is not in the list is shown as its number, so the title is never empty.
    const QString name = b ? b->nameEn : QString::number(*m_book);
    if (m_level == Level::chapter || !m_chapter)
        return name;
    return name + QLatin1Char(' ') + QString::number(*m_chapter);
}

std::vector<VevadivSelectionTile*> VevadivPassagePicker::tiles() const
{
    // Reads the layout and not the grid's child widgets, because removed tiles remain children
    // until the event loop deletes them.
    std::vector<VevadivSelectionTile*> out;
    for (int i = 0; i < m_flow->count(); ++i)
        if (auto* t = qobject_cast<VevadivSelectionTile*>(m_flow->itemAt(i)->widget()))
            out.push_back(t);
    return out;
}

VevadivSelectionTile* VevadivPassagePicker::tile(const QString& text) const
{
    for (VevadivSelectionTile* t : tiles())
        if (t->text() == text)
            return t;
    return nullptr;
}

void VevadivPassagePicker::rebuild()
{
    m_title->setText(title());
    m_progress->setVisible(m_loading);
    vevadivClearLayout(m_flow);
    const bool dark = AppTheme::active().isDark();
    // The picker is the connection's context, so a click does nothing once it is gone. The
    // callbacks below capture their numbers by value because they outlive the loops that make
    // them.
    const auto add = [this](VevadivSelectionTile* t, std::function<void()> onClick) {
        connect(t, &QAbstractButton::clicked, this, std::move(onClick));
        m_flow->addWidget(t);
    };
    if (m_level == Level::book) {
        for (const Book& b : m_books)
            add(new VevadivSelectionTile(b.abbrev, {}, vevadivBookSelectorColor(b.bookId, dark),
                                         m_initialBook == b.bookId, m_grid),
                [this, id = b.bookId] { chooseBook(id); });
    } else if (m_level == Level::chapter) {
        for (const int c : m_chapters)
            add(new VevadivSelectionTile(QString::number(c), {}, std::nullopt, m_initialChapter == c, m_grid),
                [this, c] { chooseChapter(c); });
    } else {
        // "Whole" is highlighted only when the picker was opened with a chapter but no verse, and
        // that chapter number is the one chosen. Opened on chapter 3, choosing 3 highlights it and
        // choosing 4 does not.
        const bool wholeShown = !m_initialVerse && m_initialChapter && m_chapter == m_initialChapter;
        add(new VevadivSelectionTile(QStringLiteral("Whole"), QStringLiteral("chapter"), std::nullopt, wholeShown,
                                     m_grid),
            [this] { chooseVerse(std::nullopt); });
        for (const int v : m_verses)
            add(new VevadivSelectionTile(QString::number(v), {}, std::nullopt, m_initialVerse == v, m_grid),
                [this, v] { chooseVerse(v); });
    }
    m_grid->updateGeometry();
    emit levelChanged();
}

void VevadivPassagePicker::chooseBook(int bookId)
{
    m_book = bookId;
    m_chapter.reset();
    // Both lists are emptied before the redraw, so the new level starts blank under the progress
    // bar and does not show the previous book's numbers.
    m_chapters.clear();
    m_verses.clear();
    m_level = Level::chapter;
    m_loading = true;
    rebuild();
    // Started after the redraw, so that the load's own redraw is the later one even if its answer
    // comes at once.
    spawn(loadChapters(this, bookId), "vevadiv picker chapters");
}

void VevadivPassagePicker::chooseChapter(int chapter)
{
    if (!m_book)
        return;
    m_chapter = chapter;
    m_verses.clear();
    m_level = Level::verse;
    m_loading = true;
    rebuild();
    spawn(loadVerses(this, *m_book, chapter), "vevadiv picker verses");
}

QCoro::Task<> VevadivPassagePicker::loadChapters(QPointer<VevadivPassagePicker> self, int bookId)
{
    // Takes a new number, which makes every earlier load stale. If this load gets 5 and the
    // learner then goes back, the counter becomes 6 and the answer to 5 is dropped. The page must
    // exist here, as self is used before the first suspension.
    const int generation = ++self->m_generation;
    std::vector<int> chapters;
    try {
        chapters = co_await self->m_loadChapters(bookId);
    } catch (const std::exception& error) {
        // An unreadable list shows an empty level; the learner can go back and choose again.
        qWarning("VEVADIV picker: %s", error.what());
    }
    // The page may have been destroyed during the wait, so self is tested before it is used. A
    // stale answer leaves m_loading alone, since the flag now belongs to whatever replaced this
    // load.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_chapters = std::move(chapters);
    self->m_loading = false;
    self->rebuild();
}

QCoro::Task<> VevadivPassagePicker::loadVerses(QPointer<VevadivPassagePicker> self, int bookId, int chapter)
{
    // Shares the counter with the chapter loads, so starting either kind of load cancels the
    // other.
    const int generation = ++self->m_generation;
    std::vector<int> verses;
    try {
        verses = co_await self->m_loadVerses(bookId, chapter);
    } catch (const std::exception& error) {
        // An unreadable list shows an empty level; the learner can go back and choose again.
        qWarning("VEVADIV picker: %s", error.what());
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_verses = std::move(verses);
    self->m_loading = false;
    self->rebuild();
}

void VevadivPassagePicker::chooseVerse(std::optional<int> verse)
{
    // The "Whole" tile is already on screen while verses load. Ignoring it until then avoids
    // closing with a verse list that has not arrived.
    if (!m_book || !m_chapter || m_loading)
        return;
    close(VevadivPassageSelection{*m_book, *m_chapter, verse, m_verses});
}

void VevadivPassagePicker::back()
{
    ++m_generation;   // whatever is loading belongs to the level being left
    // Must be cleared here, because the dropped load returns without touching it and the progress
    // bar would stay visible.
    m_loading = false;
    if (m_level == Level::verse) {
        m_level = Level::chapter;
        // m_chapters is kept, so the chapter grid is drawn again without a new load.
        m_chapter.reset();
        m_verses.clear();
        rebuild();
        return;
    }
    if (m_level == Level::chapter) {
        m_level = Level::book;
        m_book.reset();
        m_chapters.clear();
        rebuild();
        return;
    }
    close(std::nullopt);
}

void VevadivPassagePicker::close(std::optional<VevadivPassageSelection> result)
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Pops the route that holds this picker, found from the widget itself, and does nothing when
    // the picker is in no route.
    const Route* route = navigator->routeOf(this);
    if (!route)
        return;
    navigator->popRoute(route, result ? QVariant::fromValue(*result) : QVariant());
}

} // namespace zyv

#include "moc_vevadiv_passage_picker.cpp"
