/*
 * Runs a discussion search screen in two stages: it first loads the categories needed for the
 * filter, then builds the form and shows results below it. Typing, the clear button and both
 * filters each lead to search(), which reads the current form, asks the repository and passes the
 * answer to showHits. m_requests marks older searches as stale, so a slow answer cannot replace a
 * newer one. The result area holds one widget at a time, swapped by showResultsState. Rows carry
 * an index into m_shown, so list and vector must be replaced together.
 */
#include "features/discuss/discuss_search_screen.h"

#include "core/forum/cache_backed_forum_repository.h"

#include "core/forum/forum_repository.h"
#include "features/discuss/discuss_board.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace discusssearch {

// Two passes put topics before replies and keep the given order within each group: reply A, topic
// B, reply C, topic D becomes B, D, A, C. showHits relies on this grouping to place its "Replies"
// header once.
std::vector<ForumSearchHit> orderedHits(const std::vector<ForumSearchHit>& hits)
{
    std::vector<ForumSearchHit> out;
    for (const ForumSearchHit& hit : hits) {
        if (!hit.post)
            out.push_back(hit);
    }
    for (const ForumSearchHit& hit : hits) {
        if (hit.post)
            out.push_back(hit);
    }
    return out;
}

// A reply reads like "author - 3 upvotes - body", a topic like "author - 2 replies - 5 upvotes".
// The body is added unshortened and may contain line breaks; the delegate flattens and elides it
// when painting.
QString hitSubtitle(const ForumSearchHit& hit)
{
    if (hit.post)
        return hit.post->authorName + QStringLiteral(" - ") + QString::number(hit.post->voteCount)
               + QStringLiteral(" upvotes - ") + hit.post->body;
    return hit.topic.authorName + QStringLiteral(" - ") + QString::number(hit.topic.replyCount)
           + QStringLiteral(" replies - ") + QString::number(hit.topic.voteCount) + QStringLiteral(" upvotes");
}

} // namespace discusssearch

namespace {

// headerRole is set on header rows only and the other three on hit rows only. A role that was not
// set reads as false, an empty string or 0, so code must test headerRole before trusting the
// index.
enum SearchRowRole { headerRole = Qt::UserRole + 1, subtitleRole, iconNameRole, hitIndexRole };

// Section headers in the small title style; hits as an icon, the title and one subtitle line.
class SearchHitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the entire row without calling the base class, so selection, focus and background
    // appear only where this method paints them.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ColorScheme& scheme = AppTheme::active().scheme;
        const QRect box = option.rect;
        painter->save();
        painter->setPen(scheme.outlineVariant);
        painter->drawLine(box.left(), box.bottom(), box.right(), box.bottom());
        QFont font = option.font;
        const QColor ink = option.palette.color(QPalette::WindowText);
        if (index.data(headerRole).toBool()) {
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(scheme.primary);
            painter->drawText(box.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              index.data(Qt::DisplayRole).toString());
            // This early exit needs its own restore. The view uses the same painter for the
            // following rows, and the bold font and changed pen would carry over to them.
            painter->restore();
            return;
        }
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = scheme.primary;
            hover.setAlphaF(0.06);
            painter->fillRect(box, hover);
        }
        AppIcon::paint(*painter, QRectF(box.left() + 16, box.center().y() - 11, 22, 22),
                       index.data(iconNameRole).toString(), scheme.primary);
        // Text starts 54 pixels from the left edge: a 16 pixel margin, the 22 pixel icon and a 16
        // pixel gap. The 8 pixels taken off above and below match the height reserved in sizeHint.
        const QRect text = box.adjusted(16 + 22 + 16, 8, -16, -8);
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(ink);
        const int half = text.height() / 2;
        painter->drawText(QRect(text.left(), text.top(), text.width(), half), Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        QFont small = font;
        small.setPointSizeF(font.pointSizeF() * kSmallBodyScale);
        painter->setFont(small);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        // Line breaks and runs of spaces in a reply's body become single spaces, so the body fits
        // the one line drawn here and the elision measures what is really shown.
        const QString subtitle = index.data(subtitleRole).toString().simplified();
        // The lower part takes the remainder of the division, so an odd height loses no pixel: 37
        // splits into 18 and 19.
        painter->drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half),
                          Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, text.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // With a 16 pixel font a hit row is 2 * 16 + 20 = 52 high. paint takes 16 off for margins,
        // leaving 36, or 18 for each line. A header row is 32. The width is constant because long
        // texts are elided rather than widening the row.
        const int line = option.fontMetrics.height();
        return {200, index.data(headerRole).toBool() ? line + 16 : line * 2 + 20};
    }
};

} // namespace

DiscussSearchScreen::DiscussSearchScreen(std::shared_ptr<ForumRepository> repository, QWidget* parent)
    : QWidget(parent), m_repository(std::move(repository))
{
    setObjectName(QStringLiteral("discussSearchScreen"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(new AppNavigationBar(QStringLiteral("Search Discuss"), this));
    m_filtersState = new LoadingMessage(QStringLiteral("Loading search filters..."), false, this);
    m_column->addWidget(m_filtersState, 1);
    // By default a choice closes this screen's own route and returns the selection as its result.
    // The route is looked up at the moment of choosing, and without a navigator or route the
    // choice has no effect.
    onSelect = [this](const DiscussSearchSelection& selection) {
        if (Navigator* navigator = Navigator::of(this)) {
            if (const Route* route = navigator->routeOf(this))
                navigator->popRoute(route, QVariant::fromValue(selection));
        }
    };
    // Comes last because a QCoro task starts running immediately. If the categories arrive without
    // a suspension, loadCategories already replaces the loading message and adds to m_column
    // inside this constructor.
    spawn(loadCategories(), "forum search filters");
}

DiscussSearchScreen::~DiscussSearchScreen() = default;

QCoro::Task<> DiscussSearchScreen::loadCategories()
{
    QPointer<DiscussSearchScreen> self(this);
    std::vector<ForumCategory> categories;
    bool failed = false;
    try {
        categories = co_await m_repository->categories();
    } catch (const std::exception&) {
        // The failure is only noted here and handled after the `self` test below, so success and
        // failure share one check that the screen still exists.
        failed = true;
    }
    if (!self)
        co_return;
    delete m_filtersState;
    m_filtersState = nullptr;
    if (failed) {
        m_filtersState = new ForumEmptyState(QStringLiteral("cloud_off"), QStringLiteral("Search unavailable"),
                                             QStringLiteral("Discussion data could not be loaded."),
                                             [this] {
                                                 delete m_filtersState;
                                                 m_filtersState = new LoadingMessage(
                                                     QStringLiteral("Loading search filters..."), false, this);
                                                 m_column->addWidget(m_filtersState, 1);
                                                 spawn(loadCategories(), "forum search filters");
                                             },
                                             this);
        m_column->addWidget(m_filtersState, 1);
        co_return;
    }
    // The form is built only from here on. Until then m_query is null, which is what search()
    // tests before it touches any field.
    m_categories = std::move(categories);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(0);
    m_query = new QLineEdit(m_content);
    m_query->setObjectName(QStringLiteral("discussSearchField"));
    m_query->setPlaceholderText(QStringLiteral("Topic, reply, author, app link, Strong's"));
    m_query->setAccessibleName(QStringLiteral("Search discussions"));
    m_query->setToolTip(QStringLiteral("Search discussions"));
    m_query->setMinimumHeight(40);
    m_query->addAction(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 20),
                       QLineEdit::LeadingPosition);
    fieldRow->addWidget(m_query, 1);
    m_clear = new QToolButton(m_content);
    m_clear->setObjectName(QStringLiteral("discussSearchClear"));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    setThemedIcon(m_clear, QStringLiteral("clear"), 20);
    m_clear->hide();
    fieldRow->addWidget(m_clear);
    column->addLayout(fieldRow);

    auto* toggle = new QToolButton(m_content);
    toggle->setObjectName(QStringLiteral("advancedSearchToggle"));
    toggle->setText(QStringLiteral("Advanced search"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setThemedIcon(toggle, QStringLiteral("expand_more"), 20);
    m_advancedToggle = toggle;
    column->addWidget(toggle, 0, Qt::AlignLeft);
    m_advanced = new QWidget(m_content);
    m_advanced->setObjectName(QStringLiteral("advancedSearch"));
    auto* advanced = new QHBoxLayout(m_advanced);
    advanced->setContentsMargins(8, 0, 0, 0);
    advanced->addWidget(new QLabel(QStringLiteral("Category"), m_advanced));
    m_category = new QComboBox(m_advanced);
    m_category->setObjectName(QStringLiteral("searchCategory"));
    // The first entry carries an empty id, which search() turns into "no filter". The other
    // entries carry their category's id.
    m_category->addItem(QStringLiteral("All categories"), QString());
    for (const ForumCategory& category : m_categories)
        m_category->addItem(category.title, category.id);
    advanced->addWidget(m_category);
    advanced->addSpacing(16);
    m_includeReplies = new QCheckBox(QStringLiteral("Include replies"), m_advanced);
    m_includeReplies->setObjectName(QStringLiteral("searchIncludeReplies"));
    // Set before the toggled signal is connected below, so the initial value does not start a
    // search.
    m_includeReplies->setChecked(true);
    advanced->addWidget(m_includeReplies);
    advanced->addStretch(1);
    m_advanced->hide();
    column->addWidget(m_advanced);
    m_markArea = new QVBoxLayout;
    m_markArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_markArea);
    m_resultsArea = new QVBoxLayout;
    m_resultsArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_resultsArea, 1);
    m_column->addWidget(m_content, 1);

    connect(toggle, &QToolButton::toggled, this, [this, toggle](bool open) {
        m_advanced->setVisible(open);
        setThemedIcon(toggle, open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20);
    });
    // textEdited reports the user's typing only, not changes made by code. That is why the clear
    // button below starts its search itself, and why clearing does not search twice. There is no
    // delay between keystroke and search; older requests are discarded as stale instead.
    connect(m_query, &QLineEdit::textEdited, this, [this] { spawn(search(), "forum search"); });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_query->clear();
        spawn(search(), "forum search");
    });
    connect(m_category, &QComboBox::activated, this, [this] { spawn(search(), "forum search"); });
    connect(m_includeReplies, &QCheckBox::toggled, this, [this] { spawn(search(), "forum search"); });
    // The field is still empty, so this first run only puts the prompt in the result area. It
    // needs the whole form, including m_resultsArea, to be in place.
    spawn(search(), "forum search");
    m_query->setFocus();
}

void DiscussSearchScreen::showResultsState(QWidget* state)
{
    if (m_resultsState) {
        // The old widget may be the one whose retry button led here, so it must outlive the
        // current call. It is hidden at once and deleted when control returns to the event loop.
        m_resultsState->hide();
        m_resultsState->deleteLater();
    }
    // The list may be the widget just discarded. Clearing the pointer for every new state makes
    // m_list non-null only while hits are on show, which search() uses to decide about the loading
    // message.
    m_list = nullptr;
    m_resultsState = state;
    m_resultsArea->addWidget(state, 1);
}

QCoro::Task<> DiscussSearchScreen::search()
{
    if (!m_query)
        co_return;
    QPointer<DiscussSearchScreen> self(this);
    // Taken before the empty-query exit, so clearing the field also outdates a running search.
    // Otherwise its late hits would replace the prompt.
    const StaleCheck stale = m_requests.begin();
    const QString query = m_query->text().trimmed();
    m_clear->setVisible(!query.isEmpty());
    if (query.isEmpty()) {
        // Cleared together with the list, since its row indexes point into this vector.
        m_shown.clear();
        showResultsState(new ForumEmptyState(
            QStringLiteral("search"), QStringLiteral("Search discussions"),
            QStringLiteral("Enter a word, phrase, author, app link, reference, or Strong's number."), {}, this));
        co_return;
    }
    // The shown results stay while a newer search runs.
    if (!m_list)
        showResultsState(new LoadingMessage(QStringLiteral("Searching discussions..."), false, this));
    // The filters are read when the search starts. Changing one during the wait starts another
    // search, and this one's answer is then dropped.
    const QString categoryId = m_category->currentData().toString();
    const std::optional<QString> filter = categoryId.isEmpty() ? std::nullopt : std::optional<QString>(categoryId);
    ++m_searchesStarted;
    std::vector<ForumSearchHit> hits;
    try {
        hits = co_await m_repository->search(query, filter, m_includeReplies->isChecked());
    } catch (const std::exception&) {
        // A failure of an outdated search is dropped as well; it must not put an error over the
        // results of a newer one.
        if (!self || stale())
            co_return;
        m_shown.clear();
        showResultsState(new ForumEmptyState(QStringLiteral("cloud_off"), QStringLiteral("Search unavailable"),
                                             QStringLiteral("Discussion search could not be loaded."),
                                             [this] { retrySearch(); }, this));
        co_return;
    }
    if (!self || stale())
        co_return;
    // Hits from the device's cache are what it saved, not the server's answer: say so.
    if (auto* cached = dynamic_cast<CacheBackedForumRepository*>(m_repository.get()))
        showSourceMark(forumSourceMarkText(cached->lastReadSource(), true));
    showHits(std::move(hits));
}

void DiscussSearchScreen::showSourceMark(const QString& text)
{
    // An unchanged mark is left alone, so repeated searches answered from the same source do not
    // rebuild the widget for every keystroke.
    if (m_sourceMark && m_sourceMark->text() == text)
        return;
    delete m_sourceMark;
    if (!text.isEmpty()) {
        m_sourceMark = new ForumSourceMark(text, m_content);
        m_markArea->addWidget(m_sourceMark);
    }
}

void DiscussSearchScreen::retrySearch()
{
    // Searches with what the field and filters hold now, which need not be the query that failed.
    spawn(search(), "forum search");
}

void DiscussSearchScreen::showHits(std::vector<ForumSearchHit> hits)
{
    m_shown = discusssearch::orderedHits(hits);
    if (m_shown.empty()) {
        showResultsState(new ForumEmptyState(QStringLiteral("search_off"), QStringLiteral("No matching discussions"),
                                             QStringLiteral("Try another term or broaden the advanced filters."), {},
                                             this));
        return;
    }
    // Each answer gets a new list instead of refilling the old one, so the former rows and their
    // indexes disappear along with it.
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("discussSearchResults"));
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setItemDelegate(new SearchHitDelegate(list));
    // Neither the viewport nor the list fills its background, so the page shows through behind the
    // rows the delegate draws.
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    auto header = [list](const QString& title) {
        auto* item = new QListWidgetItem(title, list);
        item->setData(headerRole, true);
        item->setFlags(Qt::NoItemFlags);
    };
    header(QStringLiteral("Topics"));
    bool repliesHeaded = false;
    // Row numbers and hit indexes differ because of the headers. With two topics and one reply the
    // rows are header, 0, 1, header, 2, so the reply is row 4 but hit 2. Hence the index is stored
    // on the item.
    for (size_t i = 0; i < m_shown.size(); ++i) {
        const ForumSearchHit& hit = m_shown[i];
        if (hit.post && !repliesHeaded) {
            header(QStringLiteral("Replies"));
            repliesHeaded = true;
        }
        auto* item = new QListWidgetItem(hit.topic.title, list);
        item->setData(subtitleRole, discusssearch::hitSubtitle(hit));
        item->setData(iconNameRole, hit.post ? QStringLiteral("reply") : QStringLiteral("topic"));
        item->setData(hitIndexRole, int(i));
        item->setToolTip(hit.topic.title);
    }
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Header rows have no hit index, and the missing value would read as 0. Without this test,
        // a click reported for a header would open the first hit.
        if (!item->data(headerRole).toBool())
            select(item->data(hitIndexRole).toInt());
    });
    showResultsState(list);
    // Must follow showResultsState, which resets m_list. Set earlier, it would be lost, and the
    // next search would replace the visible hits with a loading message.
    m_list = list;
}

void DiscussSearchScreen::select(int index)
{
    // The bounds test covers an index that no longer fits m_shown, and calling an empty
    // std::function would throw.
    if (index < 0 || index >= int(m_shown.size()) || !onSelect)
        return;
    const ForumSearchHit& hit = m_shown[size_t(index)];
    // Both kinds of hit select a topic. Only a reply adds its post id; for a topic the id stays
    // empty, so the receiver can tell the two apart.
    DiscussSearchSelection selection{hit.topic, hit.categoryTitle, std::nullopt};
    if (hit.post)
        selection.postId = hit.post->id;
    onSelect(selection);
}

} // namespace zyv

#include "moc_discuss_search_screen.cpp"
