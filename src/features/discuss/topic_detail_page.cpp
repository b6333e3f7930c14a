/*
 * Shows one discussion topic: a bar, a banner, an optional mark for replies not from the server,
 * and a scrolling list of reply tiles with an inline composer at its end. The page opens either
 * with complete parameters, which adopt() takes at once, or with a topic id, for which loadTopic()
 * first fetches the data. TopicDetailState then holds the data and carries out the actions, and
 * its stateChanged signal leads to rebuild(). rebuild() compares the new state with the tiles it
 * kept and replaces only what differs. Dialogs and requests run as coroutines that check whether
 * the page still exists after waiting.
 */
#include "features/discuss/topic_detail_page.h"

#include "core/access/access_control_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/forum_repository.h"
#include "features/discuss/discuss_board.h"
#include "features/discuss/discuss_screen_state.h"
#include "features/discuss/forum_action_rules.h"
#include "features/discuss/forum_post_flows.h"
#include "platform/http/network_errors.h"
#include "platform/http/zyv_api_config.h"
#include "features/discuss/forum_edit_dialogs.h"
#include "features/discuss/forum_report_dialogs.h"
#include "features/discuss/forum_snacks.h"
#include "features/discuss/inline_reply_composer.h"
#include "features/discuss/post_tile.h"
#include "features/discuss/reaction_strip.h"
#include "features/discuss/topic_banner.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_navigation_bar.h"
#include "ui/navigator.h"
#include "ui/route_table.h"
#include "ui/service_container.h"
#include "ui/app_theme.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace zyv {

namespace {

// Tells one theme from another.
QRgb themeInk()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    // The shift keeps two equal colours from cancelling out: x ^ x would be 0 for every such
    // theme, while x ^ (x << 1) still depends on x.
    return scheme.onSurface.rgba() ^ (scheme.primary.rgba() << 1);
}

// Returns a copy, or a default profile when none is registered, so callers need no null check.
UserAccessProfile topicPageProfile(ServiceContainer& services)
{
    const auto* profile = services.find<UserAccessProfile>();
    return profile ? *profile : UserAccessProfile();
}

AccessDecision topicPageWriteDecision(ServiceContainer& services)
{
    // Without a registered service a default AccessControlService makes the decision, so the page
    // always gets an answer.
    const auto* access = services.isRegistered<AccessControlService>() ? services.find<AccessControlService>() : nullptr;
    return (access ? *access : AccessControlService()).evaluate(topicPageProfile(services), AppFeature::discussWrite);
}

// Brings `layout` to `order` followed by a stretch, moving only what is out of place: the items
// of widgets that stay are kept, so a list rebuilt for one new tile inserts one item. (Refilling
// the layout would add every widget again, each with its own queued show.) The widgets stay in
// the tree either way: taking one out re-polishes all its children, seconds for a long thread.
void arrangeList(QBoxLayout& layout, const std::vector<QWidget*>& order)
{
    const std::set<QWidget*> wanted(order.begin(), order.end());
    // Walks backwards because takeAt() shifts the items behind it. The stretch from the previous
    // call has no widget and is dropped here too, then added anew at the end. Deleting a layout
    // item leaves its widget alive.
    for (int i = layout.count() - 1; i >= 0; --i) {
        QWidget* widget = layout.itemAt(i)->widget();
        if (!widget || !wanted.contains(widget))
            delete layout.takeAt(i);
    }
    // After step i, positions 0 to i match `order`. With A, C in the layout and A, N, C wanted, A
    // stays, N is inserted at 1, and C is then already in place.
    for (int i = 0; i < int(order.size()); ++i) {
        if (i < layout.count() && layout.itemAt(i)->widget() == order[size_t(i)])
            continue;
        // Earlier positions are settled, so the search starts behind i. As `from` is greater than
        // i, taking that item out does not shift the place it is inserted at.
        int from = i + 1;
        while (from < layout.count() && layout.itemAt(from)->widget() != order[size_t(i)])
            ++from;
        if (from < layout.count())
            layout.insertItem(i, layout.takeAt(from));
        else
            layout.insertWidget(i, order[size_t(i)]);
    }
    layout.addStretch(1);
}

} // namespace

TopicDetailPage::TopicDetailPage(ServiceContainer& services, const QVariant& argument, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("topicDetailPage"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_bar = new AppNavigationBar(QString(), this);
    m_column->addWidget(m_bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("topicReplies"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 8, 16, 24);
    m_listLayout->setSpacing(4);
    m_scroll->setWidget(m_list);
    m_column->addWidget(m_scroll, 1);
    // Created once and then shown or hidden by rebuild(), so a reply being typed survives the
    // rebuilds that other changes cause.
    m_composer = new InlineReplyComposer(m_list);
    m_composer->hide();
    m_composer->onCancel = [this] { closeReplyComposer(); };
    m_composer->onSubmit = [this] { spawn(submitInlineReply(), "topic reply"); };

    if (m_services.isRegistered<UserAccessProfile>()) {
        // A new profile changes who may edit and write: the page is rebuilt with it.
        m_profileConnection = connect(&m_services.changes<UserAccessProfile>(), &ServiceEntrySignal::changed, this,
                                      [this] { rebuild(); });
    }
    // The exact type is checked because canConvert() alone would also accept values that merely
    // convert. Anything else is read as a topic id, and the label stands in until loadTopic()
    // finishes.
    if (argument.canConvert<TopicDetailParams>() && argument.userType() == qMetaTypeId<TopicDetailParams>()) {
        adopt(argument.value<TopicDetailParams>());
    } else {
        m_message = new QLabel(QStringLiteral("Loading..."), m_list);
        m_message->setAlignment(Qt::AlignCenter);
        m_listLayout->addWidget(m_message);
        spawn(loadTopic(argument.toString()), "topic page load");
    }
}

TopicDetailPage::~TopicDetailPage()
{
    // Cut first, so that no profile change can call rebuild() while the page is being taken down.
    disconnect(m_profileConnection);
    // The state goes first: its timer and event listener with it.
    m_state.reset();
}

void TopicDetailPage::adopt(TopicDetailParams params)
{
    // The highlight and the title are read before `params` is moved into the state below.
    m_highlightedPostId = params.highlightedPostId;
    m_bar->setTitle(params.categoryTitle);
    auto* profiles = m_services.find<UserProfileController>();
    // The state gets a function instead of a profile, so it can ask for the one registered at that
    // moment. The function captures the container, not the page.
    m_state = std::make_unique<TopicDetailState>(std::move(params), m_services.getShared<ForumRepository>(),
                                                 [services = &m_services] { return topicPageProfile(*services); },
                                                 profiles);
    if (auto* events = m_services.find<ForumEventService>())
        m_state->listenTo(events);
    connect(m_state.get(), &TopicDetailState::stateChanged, this, &TopicDetailPage::rebuild);
    connect(m_state.get(), &TopicDetailState::snackRequested, this, &TopicDetailPage::showSnack);
    connect(m_state.get(), &TopicDetailState::statusRequested, this,
            [this](const QString& text) { forumsnacks::showStatus(this, text); });
    connect(m_state.get(), &TopicDetailState::scrollRequested, this, &TopicDetailPage::scrollTo);
    connect(m_state.get(), &TopicDetailState::closeRequested, this, [this] {
        // Closes the route this page belongs to, which need not be the one on top. Outside a
        // navigator the request does nothing.
        if (Navigator* navigator = Navigator::of(this)) {
            if (const Route* route = navigator->routeOf(this))
                navigator->popRoute(route);
        }
    });
    // The reaction types arrive once; the tiles gain their strips then.
    QPointer<TopicDetailPage> self(this);
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine's frame. Captures would live in the temporary lambda, which is
    // gone when the coroutine resumes.
    spawn([](QPointer<TopicDetailPage> page, SharedTask<std::vector<ForumReactionType>> types) -> QCoro::Task<> {
        try {
            co_await types.get();
        } catch (const std::exception&) {
            // No reaction controls without types.
        }
        if (page)
            page->rebuild();
    }(self, m_state->reactionTypes()), "reaction types");
    // Draws the page without waiting for the reaction types; the coroutine above calls rebuild()
    // again after they arrive or fail.
    rebuild();
}

// The id is taken by value since the coroutine outlives its caller's argument. The shared
// repository is held locally too, so the requests can finish even if the page is closed meanwhile.
QCoro::Task<> TopicDetailPage::loadTopic(QString topicId)
{
    QPointer<TopicDetailPage> self(this);
    auto repository = m_services.getShared<ForumRepository>();
    try {
        const std::vector<ForumTopic> topics = co_await repository->topics();
        const auto found = std::find_if(topics.begin(), topics.end(), [&](const ForumTopic& t) { return t.id == topicId; });
        // Caught by this function's own handler, so a missing topic is reported in the label in
        // the same way as a failed request.
        if (found == topics.end())
            throw ForumRepositoryException(QStringLiteral("Topic not found."), 404);
        std::vector<ForumPost> posts = co_await repository->posts(topicId);
        // Taken at once: the repository's flag is the last read's, whoever made it.
        ForumReadSource postsSource = ForumReadSource::remote;
        if (auto* cached = dynamic_cast<CacheBackedForumRepository*>(repository.get()))
            postsSource = cached->lastReadSource();
        std::vector<ForumCategory> categories;
        try {
            categories = co_await repository->categories();
        } catch (const std::exception&) {
            // The bar then shows no category title.
        }
        // Up to here only locals were used after the first wait. Everything below needs the page,
        // so it has to still exist.
        if (!self)
            co_return;
        TopicDetailParams params;
        params.topic = *found;
        for (const ForumCategory& category : categories) {
            if (category.id == found->categoryId)
                params.categoryTitle = category.title;
        }
        params.initialPosts = std::move(posts);
        params.initialSource = postsSource;
        const UserAccessProfile profile = topicPageProfile(m_services);
        params.canWrite = params.canInteract = topicPageWriteDecision(m_services).allowed;
        params.isAdmin = forumrules::isAdminProfile(profile);
        // Why writing is locked for the profile of the moment the learner asks.
        params.onPostingLocked = [this] {
            showSnack(discussscreen::postingLockedText(topicPageWriteDecision(m_services)));
        };
        // The board's own flows, shown over this page.
        params.onReportPost = [self](ForumPost post) -> QCoro::Task<> {
            if (self)
                co_await forumflows::reportPost(self, self->m_services.getShared<ForumRepository>(), std::move(post));
        };
        params.onDeletePost = [self](ForumPost post) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            co_return co_await forumflows::deletePost(self, self->m_services.getShared<ForumRepository>(),
                                                      std::move(post));
        };
        // Removed before adopt(), whose rebuild() fills the same list. It also tells the handler
        // below that there is no longer a label to write to.
        delete m_message;
        m_message = nullptr;
        adopt(std::move(params));
    } catch (const std::exception& error) {
        if (self && m_message)
            m_message->setText(networkErrorMessage(error));
    }
}

void TopicDetailPage::showSnack(const QString& text)
{
    forumsnacks::showAnswer(this, text);
}

PostTile* TopicDetailPage::tileFor(const QString& postId) const
{
    // A linear search over the tiles shown; the result is null for a reply that has no tile, which
    // scrollTo() and scrollToHighlight() handle.
    for (PostTile* tile : tiles()) {
        if (tile->post().id == postId)
            return tile;
    }
    return nullptr;
}

// Reads the layout, not m_kept, so the tiles come in the order shown. The cast skips labels, the
// divider, the composer and the stretch.
QList<PostTile*> TopicDetailPage::tiles() const
{
    QList<PostTile*> out;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* tile = qobject_cast<PostTile*>(m_listLayout->itemAt(i)->widget()))
            out << tile;
    }
    return out;
}

QWidget* TopicDetailPage::reactionsFor(const std::vector<ForumReactionType>& types, const ForumPost& post)
{
    if (types.empty())
        return nullptr;
    // The chip reads only its own reply's keys: it keeps those, not the whole thread's.
    const QString prefix = QStringLiteral("post:") + post.id;
    // Keys have the form "post:<reply id>:<type id>"; reply 42 and type "like" give
    // "post:42:like". The trailing colon keeps reply 4 from sharing a start with reply 42. A type
    // without a count is left out of the map.
    const QString keyStart = prefix + QLatin1Char(':');
    std::map<QString, int64_t> counts;
    std::set<QString> reacted;
    for (const ForumReactionType& type : types) {
        const QString key = keyStart + type.id;
        if (const auto count = m_state->reactionCounts().find(key); count != m_state->reactionCounts().end())
            counts.insert(*count);
        if (m_state->reactedKeys().contains(key))
            reacted.insert(key);
    }
    QPointer<TopicDetailPage> self(this);
    return new ReactionStrip(types, prefix, std::move(counts), std::move(reacted), m_state->params().canInteract,
                             [self, post](const ForumReactionType& type) {
                                 if (self && self->m_state)
                                     spawn(self->m_state->toggleReaction(post, type), "reaction");
                             });
}

// Brings the page in line with the state and can be called at any time; before the state exists it
// does nothing. It works in order: banner, source mark, a plan for each reply, the tiles, and
// finally the layout.
void TopicDetailPage::rebuild()
{
    if (!m_state)
        return;
    const TopicDetailParams& params = m_state->params();
    const UserAccessProfile profile = m_state->profile();
    const std::optional<ForumPost> opening = m_state->openingPost();
    const std::vector<ForumPost> replies = m_state->visibleReplies();
    // Read before anything changes and set again at the end, as hiding the list or changing its
    // contents can move the scroll bar.
    const int scrollValue = m_scroll->verticalScrollBar()->value();

    TopicBannerProps props;
    props.topic = m_state->topic();
    props.rootPost = opening;
    props.replyCount = int(replies.size());
    props.canInteract = params.canInteract;
    props.isAdmin = params.isAdmin;
    props.sortNewestFirst = m_state->sortNewestFirst();
    props.showReplyButton = !m_composerOpen;
    props.onToggleSort = [this] { m_state->toggleSort(); };
    props.onToggleFlag = [this] { spawn(toggleTopicFlag(), "topic flag"); };
    props.onTogglePin = [this] { spawn(m_state->toggleTopicPin(), "topic pin"); };
    if (opening)
        props.onReportRootPost = [this, post = *opening] { spawn(m_state->reportAndRefresh(post), "report"); };
    if (m_state->canEditTopic())
        props.onEditTopic = [this] { spawn(editTopic(), "topic edit"); };
    // Whether writing is possible is asked when the button is pressed, so the answer fits the
    // state at that time and not at the time the banner was built.
    props.onReply = [this] {
        if (m_state->writingPossible())
            openReplyComposer();
        else if (m_state->params().onPostingLocked)
            m_state->params().onPostingLocked();
    };
    const QRgb ink = themeInk();
    const bool themeChanged = ink != m_builtInk;
    if (m_banner && !themeChanged && m_banner->showsSameTopic(props)) {
        // The same topic in the same theme: a new reply changes only the count.
        m_banner->setReplyCount(props.replyCount);
    } else {
        auto* banner = new TopicBanner(std::move(props), m_clock, this);
        if (m_banner) {
            // The layout hands back the item that held the old widget; it is ours to delete.
            delete m_column->replaceWidget(m_banner, banner);
            // Deletion is deferred because a button on this very banner may be what led here, with
            // its click still being handled.
            m_banner->hide();
            m_banner->setParent(nullptr);
            m_banner->deleteLater();
        } else {
            m_column->insertWidget(1, banner);
        }
        m_banner = banner;
    }

    // Replies not from the server say so, for as long as they are shown.
    const auto* config = m_services.find<ZYVApiConfig>();
    // A missing configuration entry counts as configured.
    const QString mark = forumSourceMarkText(m_state->postsSource(), !config || config->isConfigured());
    // The first part is true when a mark is needed but absent, or present but no longer needed.
    // The second catches a changed text. With neither, the existing label stays untouched.
    if (mark.isEmpty() != !m_sourceMark || (m_sourceMark && m_sourceMark->text() != mark)) {
        delete m_sourceMark;
        m_sourceMark = nullptr;
        if (!mark.isEmpty()) {
            m_sourceMark = new ForumSourceMark(mark, this);
            // Inserted at the scroll area's index, which places it directly above the replies and
            // below the banner.
            m_column->insertWidget(m_column->indexOf(m_scroll), m_sourceMark);
        }
    }

    if (themeChanged) {
        // Empties m_kept, so every reply is planned as `build` below. The new ink is recorded
        // after the banner has made its own comparison with the old one.
        dropTiles();
        m_builtInk = ink;
    }
    // Which replies keep their tile, which only need another reaction chip, and which are new.
    const std::vector<ForumReactionType> reactionTypes = m_state->activeReactionTypes();
    enum class Plan { keep, restrip, build };
    std::vector<Plan> plans;
    std::vector<QString> signatures;
    int shows = 0;
    // The plans are made before any widget is touched, because their number decides whether the
    // list is hidden first. A changed reply or highlight needs a new tile, while a changed
    // signature alone needs just a new strip.
    for (const ForumPost& reply : replies) {
        const bool highlighted = m_highlightedPostId == reply.id;
        signatures.push_back(reactionSignature(reactionTypes, reply.id));
        const auto found = m_kept.find(reply.id);
        if (found == m_kept.end() || !(found->second.post == reply) || found->second.highlighted != highlighted)
            plans.push_back(Plan::build);
        else if (found->second.reactions != signatures.back())
            plans.push_back(Plan::restrip);
        else
            plans.push_back(Plan::keep);
        shows += plans.back() == Plan::keep ? 0 : 1;
    }
    // Each widget shown inside a shown list lays the whole list out again (Qt activates every
    // ancestor's layout on show): many are shown with the list hidden, then the list at once.
    const bool batch = m_list->isVisible() && shows > 2;
    // Hiding the list takes the focus away from a field inside it, such as the reply being typed.
    // The guarded pointer covers a focused widget that is deleted in between.
    QPointer<QWidget> focus = m_list->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    if (batch)
        m_list->hide();
    // The list's widgets in their new order; the layout is brought to it at the end.
    std::vector<QWidget*> order;
    if (m_message) {
        m_message->hide();
        m_message->deleteLater();
        m_message = nullptr;
    }
    if (replies.empty() && !m_composerOpen) {
        // The label is created once and reused: arrangeList() drops it from the layout when
        // replies exist, but it remains a hidden child of the list.
        if (!m_noReplies) {
            m_noReplies = new QLabel(QStringLiteral("No replies yet"), m_list);
            m_noReplies->setObjectName(QStringLiteral("noReplies"));
            m_noReplies->setAlignment(Qt::AlignCenter);
            m_noReplies->setContentsMargins(0, 32, 0, 32);
        }
        order.push_back(m_noReplies);
        m_noReplies->show();
    } else if (m_noReplies) {
        m_noReplies->hide();
    }
    PostTileActions actions;
    actions.onUpvote = [this](const ForumPost& post) { spawn(m_state->upvote(post), "upvote"); };
    actions.onReport = [this](const ForumPost& post) { spawn(m_state->reportAndRefresh(post), "report"); };
    actions.onFlag = [this](const ForumPost& post) { spawn(m_state->togglePostFlag(post), "reply flag"); };
    actions.onEdit = [this](const ForumPost& post) { spawn(editPost(post), "reply edit"); };
    actions.onPin = [this](const ForumPost& post) { spawn(m_state->togglePostPin(post), "reply pin"); };
    // Reused tiles move from m_kept into this map. What is then left in m_kept has no place in the
    // new list.
    std::map<QString, KeptTile> kept;
    for (size_t i = 0; i < replies.size(); ++i) {
        const ForumPost& reply = replies[i];
        const bool highlighted = m_highlightedPostId == reply.id;
        if (plans[i] != Plan::build) {
            const auto found = m_kept.find(reply.id);
            // Copied before the erase, which invalidates `found`.
            KeptTile entry = found->second;
            m_kept.erase(found);
            if (plans[i] == Plan::restrip) {
                if (QWidget* strip = reactionsFor(reactionTypes, reply)) {
                    entry.tile->setReactions(strip);
                    // A child added to a parent that is already visible stays hidden until it is
                    // shown explicitly.
                    strip->show();
                } else {
                    entry.tile->setReactions(nullptr);
                }
                entry.reactions = signatures[i];
            }
            order.push_back(entry.tile);
            kept.emplace(reply.id, entry);
            continue;
        }
        auto* tile = new PostTile(reply, highlighted, params.canInteract, params.isAdmin, actions, reactionsFor(reactionTypes, reply),
                                  m_clock, m_list);
        // A highlighted tile built again after the highlight has started goes straight to the
        // animation's end, so an edit or a theme switch does not play it a second time.
        if (highlighted && m_highlightStarted)
            tile->highlightAnimation().setCurrentTime(PostTile::kHighlightMs);
        order.push_back(tile);
        // Showing a tile lays it out at its size: a new one is 100 pixels wide, which would lay
        // its text out line by narrow line. In a list not shown yet, tiles wait for the list.
        if (m_list->isVisible()) {
            tile->resize(m_listLayout->contentsRect().width(), tile->height());
            tile->expectWidth(tile->width());
            tile->show();
        }
        kept.emplace(reply.id, KeptTile{tile, reply, highlighted, signatures[i]});
    }
    // Tiles of replies no longer shown, or shown differently.
    std::swap(m_kept, kept);
    // After the swap, `kept` holds the old map's leftovers: tiles of replies that are gone, and
    // the earlier tile of each reply that was built anew under the same id.
    for (auto& [id, entry] : kept) {
        // Deleted once idle, as a press on one of its buttons may be what rebuilt the page;
        // unnamed at once, so that lookups by name see only the new list.
        entry.tile->hide();
        entry.tile->setObjectName(QString());
        entry.tile->deleteLater();
    }
    // The divider and the composer come last in the order, which is why openReplyComposer()
    // scrolls to the bottom.
    if (m_composerOpen) {
        if (!m_divider) {
            m_divider = new QFrame(m_list);
            m_divider->setFrameShape(QFrame::HLine);
        }
        order.push_back(m_divider);
        m_divider->show();
        order.push_back(m_composer);
        m_composer->show();
        m_composer->setSubmitting(m_state->submittingReply());
    } else {
        if (m_divider)
            m_divider->hide();
        m_composer->hide();
    }
    // This also takes the hidden old tiles out of the layout, since they are not in `order`. It
    // runs before the list is shown again, so the list appears in its final arrangement.
    arrangeList(*m_listLayout, order);
    if (batch) {
        m_list->show();
        if (focus)
            focus->setFocus();
    }
    // The scroll bar limits the value to its range, so a list that became shorter ends at its new
    // bottom.
    m_scroll->verticalScrollBar()->setValue(scrollValue);
}

void TopicDetailPage::setVisible(bool visible)
{
    // Tiles made while the page was hidden are measured by the size pass that showing starts,
    // before the list is placed: at the width they will have, their bodies are laid out once.
    if (visible && !isVisible()) {
        // Done just on the change from hidden to visible; a repeated setVisible(true) leaves the
        // tiles alone.
        const int width = expectedTileWidth();
        for (auto& [id, entry] : m_kept)
            entry.tile->expectWidth(width);
    }
    QWidget::setVisible(visible);
}

int TopicDetailPage::expectedTileWidth() const
{
    // A thread long enough for its layout to matter is taller than the page: its scroll bar shows.
    const QMargins list = m_listLayout->contentsMargins();
    // For a page 400 wide, no frame, a scroll bar of 14 and margins of 16 on each side: 400 - 0 -
    // 14 - 32 = 354.
    return width() - 2 * m_scroll->frameWidth() - m_scroll->verticalScrollBar()->sizeHint().width() - list.left()
           - list.right();
}

void TopicDetailPage::dropTiles()
{
    for (auto& [id, entry] : m_kept) {
        // Taken out of the layout at once, so tiles() and tileFor() no longer find them although
        // the widgets live on until the event loop deletes them.
        m_listLayout->removeWidget(entry.tile);
        entry.tile->hide();
        entry.tile->setObjectName(QString());
        entry.tile->deleteLater();
    }
    m_kept.clear();
}

void TopicDetailPage::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // The banner and the tiles show times: all are built again.
    m_builtInk = 0;
    rebuild();
}

void TopicDetailPage::changeEvent(QEvent* event)
{
    // A theme switch: the tiles and the banner take the new colours. (An animated switch sends
    // many palette changes: only the first finds another theme.)
    if (event->type() == QEvent::PaletteChange && m_state && themeInk() != m_builtInk)
        rebuild();
    QWidget::changeEvent(event);
}

// Sums up what a reply's strip displays, so that rebuild() can compare strings. With two "like"
// reactions, one of them the user's, and no "pray", the result is "like=2*;pray=0;". The order of
// the types counts as well.
QString TopicDetailPage::reactionSignature(const std::vector<ForumReactionType>& types, const QString& postId) const
{
    QString signature;
    const QString prefix = QStringLiteral("post:") + postId;
    for (const ForumReactionType& type : types) {
        const QString key = prefix + QLatin1Char(':') + type.id;
        signature += type.id + QLatin1Char('=')
                     + QString::number(reactions::reactionCount(m_state->reactionCounts(), prefix, type.id))
                     + (m_state->reactedKeys().count(key) ? QStringLiteral("*;") : QStringLiteral(";"));
    }
    return signature;
}

void TopicDetailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs once per page, however often it is shown. The flag also tells rebuild() that the
    // highlight has begun. The zero timer lets the list be laid out before a position is read from
    // it.
    if (m_state && m_highlightedPostId && !m_highlightStarted) {
        m_highlightStarted = true;
        QTimer::singleShot(0, this, [this] { scrollToHighlight(3); });
    }
}

void TopicDetailPage::scrollToHighlight(int attemptsRemaining)
{
    if (!m_highlightedPostId)
        return;
    // Called with 3, this looks for the tile up to four times, 16 ms apart, and then gives up
    // without a message.
    ++m_highlightTries;
    if (tileFor(*m_highlightedPostId)) {
        // Places the tile's top at 32 percent of the visible height, so some of the preceding
        // replies stay in view.
        scrollTo(m_highlightedPostId, 0.32, 320);
        return;
    }
    if (attemptsRemaining > 0) {
        QPointer<TopicDetailPage> self(this);
        QTimer::singleShot(16, this, [self, attemptsRemaining] {
            if (self)
                self->scrollToHighlight(attemptsRemaining - 1);
        });
    }
}

// Without a post id the target is the bottom of the list; with an id that has no tile it is the
// top.
void TopicDetailPage::scrollTo(const std::optional<QString>& postId, double fraction, int durationMs)
{
    // After the layout has settled: the next turn of the event loop.
    QPointer<TopicDetailPage> self(this);
    QTimer::singleShot(0, this, [self, postId, fraction, durationMs] {
        if (!self)
            return;
        QScrollBar* bar = self->m_scroll->verticalScrollBar();
        // Gives the list the size its present contents ask for before the bar's range and the
        // tile's position are read.
        self->m_list->adjustSize();
        int target = bar->maximum();
        if (postId) {
            PostTile* tile = self->tileFor(*postId);
            if (!tile)
                target = bar->minimum();
            else
                target = tile->y() - int(self->m_scroll->viewport()->height() * fraction);
        }
        // A tile near the top can give a negative target: y = 50 in a view 600 high at 0.32 is 50
        // - 192 = -142, which becomes the minimum.
        target = std::clamp(target, bar->minimum(), bar->maximum());
        // No start value is set, so the movement begins wherever the bar stands. The animation
        // deletes itself when it stops.
        auto* animation = new QPropertyAnimation(bar, "value", self);
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void TopicDetailPage::openReplyComposer()
{
    m_composerOpen = true;
    // The composer has to be in the list and visible before it can take the focus; the focus and
    // the scrolling therefore follow in the next turn.
    rebuild();
    QPointer<TopicDetailPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_composer->bodyField()->setFocus();
        self->scrollTo(std::nullopt, 0, 220);
    });
}

void TopicDetailPage::closeReplyComposer()
{
    // While a reply is being sent the composer stays open with its text, so nothing is lost if
    // sending fails.
    if (m_state && m_state->submittingReply())
        return;
    m_composerOpen = false;
    m_composer->clear();
    rebuild();
}

QCoro::Task<> TopicDetailPage::submitInlineReply()
{
    if (!m_state || !m_composer->validate())
        co_return;
    QPointer<TopicDetailPage> self(this);
    const bool posted =
        co_await m_state->submitReply(m_composer->bodyField()->toPlainText(), m_composer->linksField()->toPlainText());
    // If the reply was not posted, the composer keeps its text and stays open for another attempt.
    if (!self || !posted)
        co_return;
    self->m_composerOpen = false;
    self->m_composer->clear();
    self->rebuild();
}

QCoro::Task<> TopicDetailPage::editTopic()
{
    QPointer<TopicDetailPage> self(this);
    const std::optional<ForumPost> opening = m_state->openingPost();
    const bool allowed = m_state->canEditTopic();
    const auto result = co_await forumdialogs::editTopic(this, m_state->topic(), opening ? opening->body : QString(), allowed);
    // The dialog can stay open for a long time, so both the page and its state are checked again
    // before the answer is used.
    if (!self || !result || !self->m_state)
        co_return;
    if (result->deleteRequested) {
        const bool confirmed = co_await forumdialogs::confirmDeleteTopic(self);
        if (!confirmed || !self)
            co_return;
        // Nothing follows the deletion, as the state may ask for this page to be closed while
        // carrying it out.
        co_await self->m_state->deleteTopic();
        co_return;
    }
    co_await self->m_state->applyTopicEdit(*result);
}

// The post is taken by value, because a rebuild during the dialog can replace the tile whose post
// was passed in.
QCoro::Task<> TopicDetailPage::editPost(ForumPost post)
{
    QPointer<TopicDetailPage> self(this);
    const auto result = co_await forumdialogs::editPost(this, post, post.canDelete || post.canEdit);
    if (!self || !result || !self->m_state)
        co_return;
    co_await self->m_state->applyPostEdit(post, *result);
}

QCoro::Task<> TopicDetailPage::toggleTopicFlag()
{
    QPointer<TopicDetailPage> self(this);
    QString reason;
    // A reason is asked for only when the flag is being set. Removing it goes straight to the
    // state with an empty reason, and dismissing the dialog changes nothing.
    if (!forumrules::isFlagged(m_state->topic().status)) {
        const auto answer = co_await forumdialogs::reportTopic(this, m_state->topic());
        if (!answer || !self)
            co_return;
        reason = *answer;
    }
    co_await self->m_state->toggleTopicFlag(reason);
}

void registerDiscussRoutes(RouteTable& table)
{
    // The route's arguments go on unchanged; the constructor tells full parameters from a topic
    // id. The page holds the container by reference, so the container must outlive it.
    table.add(routes::discussTopic, [](const RouteSettings& settings, ServiceContainer& services) -> QWidget* {
        return new TopicDetailPage(services, settings.arguments);
    });
}

} // namespace zyv

#include "moc_topic_detail_page.cpp"
