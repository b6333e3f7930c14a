/*
 * Builds the widgets of the discussion page: its header, the stack of topic lists, the empty and
 * offline notices, and the covered board a visitor sees. A read model enters DiscussCategoryBoard,
 * which picks the categories to stack and makes one CategoryTopicList for each; that list wraps
 * its topics in a TopicSummaryModel, whose rows TopicSummaryDelegate paints. Clicks travel the
 * other way through the callbacks in DiscussBoardActions, and an empty callback for opening or
 * creating topics disables the control it would serve. AnonymousDiscussPreview takes over a board
 * that is already built and stacks a wash and a sign-in panel on it.
 */
#include "features/discuss/discuss_board.h"

#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace discussboard {

QString categoryIcon(const QString& categoryId)
{
    if (categoryId == QLatin1String("bible_language"))
        return QStringLiteral("menu_book");
    if (categoryId == QLatin1String("community"))
        return QStringLiteral("groups");
    if (categoryId == QLatin1String("technical"))
        return QStringLiteral("support_agent");
    // An id without a case of its own still gets an icon, so a new category can be shown before
    // anything is added here.
    return QStringLiteral("forum");
}

QString topicIcon(const ForumTopic& topic)
{
    // Pinned is tested first: a topic that is both pinned and unread shows the pin.
    if (topic.isPinned)
        return QStringLiteral("push_pin");
    if (topic.isUnread)
        return QStringLiteral("mark_chat_unread");
    return QStringLiteral("chat_bubble_outline");
}

// Keeps the model's order and takes the first three categories that have an entry in
// topicsByCategory; an entry with an empty list counts. With categories A to E and entries for A,
// C, D and E the result is A, C, D. DiscussCategoryBoard looks up each result with at(), which
// throws for a missing key, so this filter must stay.
std::vector<ForumCategory> stackedCategories(const ForumReadModel& model)
{
    std::vector<ForumCategory> out;
    for (const ForumCategory& category : model.categories) {
        if (out.size() == 3)
            break;
        if (model.topicsByCategory.count(category.id))
            out.push_back(category);
    }
    return out;
}

// Layout stretch for one category. With three lists and one expanded the factors are 6, 1 and 1,
// so the expanded one is due three quarters of the height; with none expanded, or an id that is
// not on the board, all weigh 1 and share equally.
int stackWeight(const QString& categoryId, const std::optional<QString>& expandedCategoryId)
{
    return expandedCategoryId && *expandedCategoryId == categoryId ? 6 : 1;
}

} // namespace discussboard

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render text that looks like HTML. Titles and
    // messages come from data, so they are shown literally.
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel* iconLabel(const QString& icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Keeps the icon's name on the label as a dynamic property, where it can be read back.
    label->setProperty("iconName", icon);
    setThemedIcon(label, icon, size);
    return label;
}

// Expects a font sized in points, since pointSizeF() is -1 for one sized in pixels. A 10 pt font
// scaled by 1.15 becomes 11.5 pt.
QFont scaled(QFont font, double scale, QFont::Weight weight)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

QFrame* thinDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QString());
    // A plain HLine frame is drawn in the WindowText colour, so that role carries the divider's
    // tint. The colour is taken once, when the line is made, unlike the widgets below that ask the
    // theme at each paint.
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, AppTheme::active().scheme.outlineVariant);
    line->setPalette(p);
    return line;
}

// The tappable bar over a category's rows, in a light warm tint.
class CategoryHeaderBar : public QWidget {
public:
    // Reports taps through a callback rather than a signal, so the class needs no Q_OBJECT. The
    // callback may be empty and is tested before each call.
    CategoryHeaderBar(std::function<void()> onToggle, QWidget* parent) : QWidget(parent), m_onToggle(std::move(onToggle))
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt delivers the release to the widget that was pressed even after the pointer has left
        // it. Testing the position lets a user cancel a tap by dragging off the bar.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggle)
            m_onToggle();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor tint = AppTheme::active().scheme.primary;
        tint.setAlphaF(0.09);
        painter.fillRect(rect(), tint);
    }

private:
    std::function<void()> m_onToggle;
};

// The surface over the visitor's board: the board then reads at 48 %.
class SurfaceWash : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor wash = palette().color(QPalette::Window);
        wash.setAlphaF(0.4);
        painter.fillRect(rect(), wash);
    }
};

// Paints its own background and a line along the upper edge that sets it off from the board.
// QFrame's paintEvent is not called, so a frame shape set on this panel would not be drawn.
class PreviewPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor fill = AppTheme::active().scheme.surface;
        fill.setAlphaF(0.92);
        painter.fillRect(rect(), fill);
        painter.setPen(AppTheme::active().scheme.outlineVariant);
        painter.drawLine(0, 0, width(), 0);
    }
};

class PromptCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& scheme = AppTheme::active().scheme;
        painter.setPen(QPen(scheme.outlineVariant, 1));
        painter.setBrush(scheme.surfaceContainer);
        // A 1 px pen is centred on its path, so the half pixel inset puts the outline on whole
        // pixels and keeps it inside the widget. For a card 300 wide the path runs from 0.5 to
        // 299.5 and the stroke covers 0 to 300.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The card offering to start a topic about linked content. Without an onStart callback it still
// appears, but its button is disabled.
QWidget* linkedTopicPrompt(const LinkedTopicPromptProps& props, QWidget* parent)
{
    auto* card = new PromptCard(parent);
    card->setObjectName(QStringLiteral("linkedTopicPrompt"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("add_link"), 24, card));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = plainLabel(QStringLiteral("Start a discussion about ") + props.label, card,
                             QStringLiteral("linkedTopicTitle"));
    title->setFont(scaled(title->font(), 1.0, QFont::DemiBold));
    title->setWordWrap(true);
    column->addWidget(title);
    auto* subtitle = plainLabel(QStringLiteral("The content link will be attached to the topic."), card);
    subtitle->setFont(scaled(subtitle->font(), kSmallBodyScale, QFont::Normal));
    column->addWidget(subtitle);
    row->addLayout(column, 1);
    auto* start = new AppButton(QStringLiteral("Start"), QStringLiteral("add_comment"), AppButton::Style::filled, card);
    start->setObjectName(QStringLiteral("linkedTopicStart"));
    start->setEnabled(bool(props.onStart));
    // The callback is copied because props is only a reference and may be gone by the time of the
    // click. With the card as context, the connection ends when the card is destroyed.
    QObject::connect(start, &QPushButton::clicked, card, [onStart = props.onStart] {
        if (onStart)
            onStart();
    });
    row->addWidget(start);
    return card;
}

} // namespace

// Picks the sentence for the mark; an empty result means there is nothing to tell. The missing
// server is tested first, so it wins whatever the source is. After that a source that is unknown
// or remote gives no text, and previewUsed matters only for the cache: true adds the forum preview
// to the sentence about saved discussions.
QString forumSourceMarkText(std::optional<ForumReadSource> source, bool serverConfigured, bool previewUsed)
{
    // Without a server the panel over the board already says so; the mark says what the board is.
    if (!serverConfigured)
        return QStringLiteral("This is a preview of the forum.");
    if (!source || *source == ForumReadSource::remote)
        return {};
    if (*source == ForumReadSource::cache)
        return previewUsed ? QStringLiteral("Offline: showing discussions saved on this device and the forum preview.")
                           : QStringLiteral("Offline: showing discussions saved on this device.");
    return QStringLiteral("Offline: showing the forum preview.");
}

ForumSourceMark::ForumSourceMark(const QString& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("forumSourceMark"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 2, 16, 6);
    row->setSpacing(6);
    row->addWidget(iconLabel(QStringLiteral("cloud_off"), 16, this));
    m_label = plainLabel(text, this, QStringLiteral("forumSourceMarkText"));
    m_label->setFont(scaled(m_label->font(), kSmallBodyScale, QFont::Normal));
    m_label->setWordWrap(true);
    // Quiet, in the theme's own muted ink: it follows a theme switch as the palette does.
    m_label->setForegroundRole(QPalette::PlaceholderText);
    // The label takes all the width the icon leaves, and its text wraps within that.
    row->addWidget(m_label, 1);
}

QString ForumSourceMark::text() const { return m_label->text(); }

DiscussPageHeader::DiscussPageHeader(const UserAccessProfile& profile, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("discussPageHeader"));
    auto* row = new QHBoxLayout(this);
    // The right end leaves room for the page's floating search button.
    row->setContentsMargins(16, 12, 64, 8);
    row->setSpacing(10);
    row->addWidget(new TutorialHelpButton(QStringLiteral("discuss-basics"), QStringLiteral("Watch tutorial"), this));
    row->addWidget(iconLabel(QStringLiteral("forum"), 28, this));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* title = plainLabel(QStringLiteral("Discuss"), this, QStringLiteral("discussTitle"));
    title->setFont(scaled(title->font(), 1.55, QFont::DemiBold));
    column->addWidget(title);
    // The account state is read from the profile once, while the header is built.
    auto* state = plainLabel(profile.accountStateLabel(), this, QStringLiteral("discussAccountState"));
    state->setFont(scaled(state->font(), kSmallBodyScale, QFont::Medium));
    column->addWidget(state);
    row->addLayout(column);
    // The closing stretch takes up the spare width and keeps the button, icon and titles together
    // at the left.
    row->addStretch(1);
}

// A centred notice: equal stretches above and below hold the icon and texts in the middle of
// whatever height it gets. The Retry button is created only when onRetry is set, so callers with
// nothing to retry pass an empty function.
ForumEmptyState::ForumEmptyState(const QString& icon, const QString& title, const QString& message,
                                 std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("forumEmptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    auto* glyph = iconLabel(icon, 48, this);
    glyph->setObjectName(QStringLiteral("emptyStateIcon"));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto* heading = plainLabel(title, this, QStringLiteral("emptyStateTitle"));
    heading->setFont(scaled(heading->font(), 1.15, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* text = plainLabel(message, this, QStringLiteral("emptyStateMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    if (onRetry) {
        auto* retry = new AppButton(QStringLiteral("Retry"), QStringLiteral("refresh"), AppButton::Style::outlined, this);
        retry->setObjectName(QStringLiteral("emptyStateRetry"));
        connect(retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// Takes the topics by value and sorts them for the board, so a row number refers to the sorted
// order and not to the caller's vector. Turn a row back into a topic through this model.
TopicSummaryModel::TopicSummaryModel(std::vector<ForumTopic> topics, std::optional<QString> highlightedTopicId,
                                     bool enabled, QObject* parent)
    : QAbstractListModel(parent), m_topics(sortTopicsForBoard(std::move(topics))),
      m_highlighted(std::move(highlightedTopicId)), m_enabled(enabled)
{
}

int TopicSummaryModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : int(m_topics.size());
}

QVariant TopicSummaryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_topics.size()))
        return {};
    const ForumTopic& topic = m_topics[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip gives the full title, which the delegate may have cut short with an ellipsis.
    case Qt::ToolTipRole:
        return topic.title;
    case topicIdRole:
        return topic.id;
    case iconRole:
        return discussboard::topicIcon(topic);
    case highlightedRole:
        // False for every row when no topic is highlighted.
        return m_highlighted && *m_highlighted == topic.id;
    default:
        return {};
    }
}

Qt::ItemFlags TopicSummaryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // When the model is not enabled its rows carry no flags, and the delegate reads that to choose
    // the disabled ink and to leave out the hover tint.
    return m_enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Draws a row from back to front: tint, divider, icon, title. The highlight takes precedence over
// hover, so a highlighted row looks the same under the pointer.
void TopicSummaryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    const QRect box = option.rect;
    // The view uses the same painter for the other rows, so pen and font changes must not leak out
    // of this call.
    painter->save();
    if (index.data(TopicSummaryModel::highlightedRole).toBool()) {
        // A theme without a valid primaryContainer falls back to its primary colour.
        QColor tint = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
        tint.setAlphaF(0.48);
        painter->fillRect(box, tint);
    } else if (enabled && (option.state & QStyle::State_MouseOver)) {
        QColor hover = scheme.primary;
        hover.setAlphaF(0.06);
        painter->fillRect(box, hover);
    }
    // The rows' thin dividers.
    painter->setPen(scheme.outlineVariant);
    // bottom() is the last pixel row inside the box, so the divider belongs to this row and is not
    // painted over by the next.
    painter->drawLine(box.left() + 16, box.bottom(), box.right() - 8, box.bottom());
    QColor ink = option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const QRectF iconBox(box.left() + 16, box.center().y() - 10, 20, 20);
    AppIcon::paint(*painter, iconBox, index.data(TopicSummaryModel::iconRole).toString(),
                   enabled ? scheme.primary : ink);
    painter->setPen(ink);
    painter->setFont(option.font);
    // The text starts after a 16 px margin, the 20 px icon and a 14 px gap, and ends 12 px before
    // the right edge. A row 300 wide leaves 238 for the title. The 16 and 20 must match the icon
    // box above.
    const QRect textBox = box.adjusted(16 + 20 + 14, 0, -12, 0);
    // Measured with the metrics of option.font, the font set on the painter above, so the
    // shortened title fits the box.
    const QString title = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        textBox.width());
    painter->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    painter->restore();
}

QSize TopicSummaryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Font height plus 20, but at least 40: a 16 px font gives 40, a 26 px font gives 46.
    // DiscussCategoryBoard repeats this formula for its minimum heights, so change both together.
    return {200, std::max(40, option.fontMetrics.height() + 20)};
}

// One category as a header bar over its topics. isExpanded only picks the arrow here; the height
// comes from the weight the board assigns, and a tap on the bar merely reports the category
// through onToggleCategory. The callbacks and the category are copied into the lambdas, because
// the arguments are references that need not outlive the constructor.
CategoryTopicList::CategoryTopicList(const ForumCategory& category, const std::vector<ForumTopic>& topics,
                                     const std::optional<QString>& highlightedTopicId, const DiscussBoardActions& actions,
                                     bool isExpanded, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("categoryList-") + category.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new CategoryHeaderBar(
        [onToggle = actions.onToggleCategory, category] {
            if (onToggle)
                onToggle(category);
        },
        this);
    bar->setObjectName(QStringLiteral("categoryHeader-") + category.id);
    m_header = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 8, 4);
    auto* expand = iconLabel(isExpanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22, bar);
    expand->setObjectName(QStringLiteral("categoryExpand"));
    row->addWidget(expand);
    // This stretch and the one after the title centre the icon and title between the arrow and the
    // add button.
    row->addStretch(1);
    auto* icon = iconLabel(discussboard::categoryIcon(category.id), 20, bar);
    icon->setObjectName(QStringLiteral("categoryIcon"));
    row->addWidget(icon);
    // Upper case is for display only; the tooltip below uses the title as it came.
    auto* title = plainLabel(category.title.toUpper(), bar, QStringLiteral("categoryTitle"));
    QFont titleFont = scaled(title->font(), 1.0, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(titleFont);
    row->addWidget(title);
    row->addStretch(1);
    m_add = new QToolButton(bar);
    m_add->setObjectName(QStringLiteral("categoryNewTopic"));
    m_add->setAutoRaise(true);
    m_add->setToolTip(QStringLiteral("New ") + category.title + QStringLiteral(" topic"));
    m_add->setAccessibleName(m_add->toolTip());
    setThemedIcon(m_add, QStringLiteral("add_circle"), 22);
    m_add->setEnabled(bool(actions.onCreateTopic));
    connect(m_add, &QToolButton::clicked, this, [onCreate = actions.onCreateTopic, category] {
        if (onCreate)
            onCreate(category);
    });
    row->addWidget(m_add);
    column->addWidget(bar);
    column->addWidget(thinDivider(this));

    // An empty category keeps its header, so a first topic can still be started, and returns
    // before a list view or model is made.
    if (topics.empty()) {
        auto* none = plainLabel(QStringLiteral("No topics yet"), this, QStringLiteral("noTopics"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return;
    }
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("topicList-") + category.id);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and reuse the size. That holds because the delegate's size
    // depends on the font alone and not on the topic.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // Rows are not selected: a click only opens a topic, and the marked row comes from the model's
    // highlightedRole.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // setModel() and setItemDelegate() do not take ownership, so both objects are made children of
    // the list and go with it. The click handler can therefore hold the bare model pointer, as the
    // model lives as long as the view that sends the signal.
    auto* model = new TopicSummaryModel(topics, highlightedTopicId, bool(actions.onOpenTopic), m_list);
    m_list->setModel(model);
    m_list->setItemDelegate(new TopicSummaryDelegate(m_list));
    connect(m_list, &QListView::clicked, this, [model, category, onOpen = actions.onOpenTopic](const QModelIndex& index) {
        if (onOpen && index.isValid())
            onOpen(category, model->topicAt(index.row()));
    });
    column->addWidget(m_list, 1);
}

// Lays out the optional prompt and then either the stacked lists or a notice. The prompt is added
// first, so it also appears above the notice when there are no categories.
DiscussCategoryBoard::DiscussCategoryBoard(const ForumReadModel& model, const std::optional<QString>& highlightedTopicId,
                                           std::optional<LinkedTopicPromptProps> prompt,
                                           const DiscussBoardActions& actions,
                                           const std::optional<QString>& expandedCategoryId, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("discussBoard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 12);
    column->setSpacing(0);
    if (prompt) {
        column->addWidget(linkedTopicPrompt(*prompt, this));
        column->addSpacing(10);
    }
    const std::vector<ForumCategory> stacked = discussboard::stackedCategories(model);
    // The second test covers a model that names categories but has no topic entry for any of them.
    if (model.categories.empty() || stacked.empty()) {
        column->addWidget(new ForumEmptyState(QStringLiteral("forum"), QStringLiteral("No forum categories"),
                                              QStringLiteral("No visible discussion categories are available."), {},
                                              this),
                          1);
        return;
    }
    for (size_t i = 0; i < stacked.size(); ++i) {
        if (i > 0)
            column->addWidget(thinDivider(this));
        const ForumCategory& category = stacked[i];
        const bool expanded = expandedCategoryId && *expandedCategoryId == category.id;
        auto* list = new CategoryTopicList(category, model.topicsByCategory.at(category.id), highlightedTopicId,
                                           actions, expanded, this);
        // Heights share by weight, whatever the rows would like; in a low window a list beside the
        // expanded one still shows its bar and two rows rather than a sliver.
        list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        // The bar's 44, 1 for the divider and two rows: with rows of 40 that makes 125.
        list->setMinimumHeight(list->headerBar()->minimumHeight() + 1
                               + 2 * std::max(40, list->fontMetrics().height() + 20));
        // Minimum heights win over weights. For 800 px and weights 6, 1, 1 the plain shares would
        // be 600, 100 and 100; with a minimum of 125 the two small lists get 125 each and the
        // expanded one about 550, leaving the dividers aside.
        column->addWidget(list, discussboard::stackWeight(category.id, expandedCategoryId));
    }
}

QList<CategoryTopicList*> DiscussCategoryBoard::lists() const
{
    // Reads the lists from the direct children instead of keeping a second record. They come in
    // the order they were created, which is top to bottom, and the result is empty when the board
    // shows its notice.
    return findChildren<CategoryTopicList*>(QString(), Qt::FindDirectChildrenOnly);
}

// Takes ownership of the board, which must not be null, and places the wash and the visitor panel
// over it. No layout holds these three, since they overlap; resizeEvent sets their geometry.
AnonymousDiscussPreview::AnonymousDiscussPreview(const AccessDecision& readDecision, QWidget* board,
                                                 std::function<void()> onSignIn, QWidget* parent, bool greyed)
    : QWidget(parent), m_board(board)
{
    setObjectName(QStringLiteral("anonymousDiscussPreview"));
    board->setParent(this);
    // Inert: no pointer reaches it; greyed, no keyboard either and it reads dimmed.
    board->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (greyed) {
        board->setEnabled(false);
        // Inert, not faded twice: the wash alone dims it, and what it shows stays readable.
        QPalette readable = board->palette();
        // Copies each active colour into the disabled group. Labels, and rows that the delegate
        // inks from the disabled group, then look as they would on an enabled board.
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            readable.setColor(QPalette::Disabled, r, readable.color(QPalette::Active, r));
        }
        board->setPalette(readable);
    } else {
        board->setFocusPolicy(Qt::NoFocus);
    }
    m_wash = new SurfaceWash(this);
    m_wash->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The wash is created even when it is not wanted and merely hidden, so resizeEvent can use it
    // without a test.
    m_wash->setVisible(greyed);
    auto* panel = new PreviewPanel(this);
    panel->setObjectName(QStringLiteral("visitorPanel"));
    m_panel = panel;
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    // The panel's height is set from the window and not from its content, so in a low window the
    // content scrolls instead of being cut off.
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(holder);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(420);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);
    column->addWidget(iconLabel(QStringLiteral("lock"), 32, content), 0, Qt::AlignHCenter);
    auto* title = plainLabel(QStringLiteral("Discuss Page for registered users only"), content, QStringLiteral("visitorTitle"));
    title->setFont(scaled(title->font(), 1.15, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* message = plainLabel(readDecision.message, content, QStringLiteral("visitorMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    // The panel lies above the inert board and takes clicks itself. Without a sign-in callback it
    // shows only the lock and the texts.
    if (onSignIn) {
        auto* button = new AppButton(QStringLiteral("Sign in or create account"), QStringLiteral("person_add"),
                                     AppButton::Style::filled, content);
        button->setObjectName(QStringLiteral("visitorSignIn"));
        connect(button, &QPushButton::clicked, this, [onSignIn] { onSignIn(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    centre->addStretch(1);
    // Content gets four sixths of the width up to its 420 limit. Margins aside, a 480 wide panel
    // gives it 320; at 900 its share would be 600, so it stops at 420 and the rest is split evenly
    // on both sides.
    centre->addWidget(content, 4, Qt::AlignVCenter);
    centre->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
}

void AnonymousDiscussPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_board->setGeometry(rect());
    m_wash->setGeometry(rect());
    const int windowHeight = window() ? window()->height() : height();
    // About a third of the whole window's height, but never more than this widget has: a 900 px
    // window gives 306, and a widget only 250 high is covered completely.
    const int panelHeight = std::min(height(), int(windowHeight * 0.34));
    m_panel->setGeometry(0, height() - panelHeight, width(), panelHeight);
    // Order matters: the wash goes above the board, then the panel above the wash, so the panel is
    // not dimmed.
    m_wash->raise();
    m_panel->raise();
}

} // namespace zyv

#include "moc_discuss_board.cpp"
