/*
 * Builds the Discuss page from a header and a swappable body, and runs the flows that start there:
 * opening a topic, composing one, searching, deleting and reporting. The state object holds what
 * is to be shown; its stateChanged signal, like a change of profile, leads to rebuild(), which
 * makes a new header and body from the state's current answers. Presses go back to the state or
 * start coroutines, which talk to the repository and then have the state refresh the board. Such a
 * coroutine can outlast the page, hence the QPointer to the screen that each one holds. The state
 * has to exist before the first rebuild(), and its signals are connected before start().
 */
#include "features/discuss/discuss_screen.h"

#include "core/auth/user_profile_controller.h"
#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/forum_event_service.h"
#include "core/forum/forum_repository.h"
#include "core/forum/forum_topic_draft_store.h"
#include "features/discuss/discuss_search_screen.h"
#include "features/discuss/forum_action_rules.h"
#include "features/discuss/forum_post_flows.h"
#include "features/discuss/forum_snacks.h"
#include "features/discuss/topic_composer_dialog.h"
#include "features/discuss/topic_detail_page.h"
#include "platform/async/spawn.h"
#include "platform/http/zyv_api_config.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/account_server.h"
#include "ui/navigator.h"
#include "ui/route_table.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// Looks the profile up anew on each call, so the callback given to the state follows profile
// changes. With none registered the answer is a default-constructed profile, not an error.
UserAccessProfile discussProfile(ServiceContainer& services)
{
    const auto* profile = services.find<UserAccessProfile>();
    return profile ? *profile : UserAccessProfile();
}

} // namespace

// The order matters: the state is made first because rebuild() reads it, the signals are connected
// next, and rebuild() puts a header and a body in the column before start() can report anything.
DiscussScreen::DiscussScreen(ServiceContainer& services, DiscussScreenProps props, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("discussScreen"));
    // The draft store is optional. Without it m_drafts stays null and createTopic() returns before
    // it opens the composer.
    if (services.isRegistered<ForumTopicDraftStore>())
        m_drafts = services.getShared<ForumTopicDraftStore>();
    m_state = std::make_unique<DiscussScreenState>(std::move(props), services.getShared<ForumRepository>(),
                                                   [s = &services] { return discussProfile(*s); },
                                                   services.find<UserProfileController>(),
                                                   services.isRegistered<AccessControlService>()
                                                       ? services.getShared<AccessControlService>()
                                                       : nullptr);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The search button is a child of the screen but is in no layout: resizeEvent() places it by
    // hand, and rebuild() keeps it while the header and body are replaced.
    m_search = new QToolButton(this);
    m_search->setObjectName(QStringLiteral("discussSearchButton"));
    m_search->setAutoRaise(true);
    m_search->setToolTip(QStringLiteral("Search discussions"));
    m_search->setAccessibleName(QStringLiteral("Search discussions"));
    m_search->setIconSize(QSize(24, 24));
    m_search->setFixedSize(40, 40);
    setThemedIcon(m_search, QStringLiteral("search"), 24);
    connect(m_search, &QToolButton::clicked, this, [this] { spawn(openSearchPage(), "discuss search"); });

    connect(m_state.get(), &DiscussScreenState::stateChanged, this, &DiscussScreen::rebuild);
    // The state's messages are background news: they never cover the answer to the learner's action.
    connect(m_state.get(), &DiscussScreenState::snackRequested, this,
            [this](const QString& text, int durationMs) { forumsnacks::showStatus(this, text, durationMs); });
    connect(m_state.get(), &DiscussScreenState::openTopicRequested, this,
            [this](const ForumTopic& topic, const QString& title, const std::optional<QString>& post) {
                spawn(showTopicDetails(topic, title, post), "discuss open topic");
            });
    if (m_services.isRegistered<UserAccessProfile>()) {
        // A new profile changes what the visitor, member or restricted member may do.
        m_profileConnection = connect(&m_services.changes<UserAccessProfile>(), &ServiceEntrySignal::changed, this,
                                      [this] { rebuild(); });
    }
    rebuild();
    m_state->start(m_services.find<ForumEventService>());
}

DiscussScreen::~DiscussScreen()
{
    // Cut before the state goes, because the profile slot runs rebuild(), which dereferences
    // m_state. Left to the QObject destructor, the connection would still be live after the reset.
    disconnect(m_profileConnection);
    m_state.reset();
}

void DiscussScreen::setActive(bool active)
{
    // Works on a copy of the props, so the state takes the change through setProps() as a whole.
    // An unchanged flag returns early and causes no update.
    DiscussScreenProps props = m_state->props();
    if (props.isActive == active)
        return;
    props.isActive = active;
    m_state->setProps(std::move(props));
}

void DiscussScreen::showSnack(const QString& text, int durationMs)
{
    forumsnacks::showAnswer(this, text, durationMs);
}

bool DiscussScreen::serverConfigured() const
{
    // A missing config counts as configured; the answer is false only when a registered config
    // says that it is not.
    const auto* config = m_services.find<ZYVApiConfig>();
    return !config || config->isConfigured();
}

void DiscussScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 12 pixels from the right edge and 14 from the top. At a width of 400 the
    // 40-pixel button gets x = 400 - 40 - 12 = 348.
    m_search->move(width() - m_search->width() - 12, 14);
    m_search->raise();
}

// Makes the header and body afresh instead of updating them, so widgets from an earlier call must
// not be kept by callers. The body is chosen in order: load failure, no model yet, then the board,
// either bare or behind the visitor's panel.
void DiscussScreen::rebuild()
{
    const UserAccessProfile profile = m_state->profile();
    const AccessDecision read = m_state->readDecision();
    const AccessDecision write = m_state->writeDecision();
    auto* header = new DiscussPageHeader(profile, this);
    if (m_header) {
        // The layout hands back the item that held the old widget; it is ours to delete.
        delete m_column->replaceWidget(m_header, header);
        // Hidden at once because deleteLater() leaves the old widget alive until the event loop
        // runs, and out of the layout it would still be painted over the page.
        m_header->hide();
        m_header->deleteLater();
    } else {
        m_column->insertWidget(0, header);
    }
    m_header = header;
    m_search->setEnabled(read.allowed);

    QWidget* body = nullptr;
    const auto& model = m_state->model();
    // Failure is tested before the model, so a failed status shows the empty state even if a model
    // is held.
    if (m_state->status() == DiscussScreenState::LoadStatus::failed) {
        body = new ForumEmptyState(QStringLiteral("cloud_off"), QStringLiteral("Forum unavailable"),
                                   QStringLiteral("Remote forum data could not be loaded."),
                                   [this] { spawn(m_state->refreshForum(true), "discuss retry"); }, this);
    } else if (!model) {
        body = new LoadingMessage(QStringLiteral("Loading forum topics..."), false, this);
    } else {
        // Reached on each rebuild that has a model, not just the first one, so both calls have to
        // cope with being repeated.
        m_state->queueStatusSnack(m_state->statusMessages());
        m_state->maybeOpenInitialTopic();
        const DiscussScreenProps& props = m_state->props();
        std::optional<LinkedTopicPromptProps> prompt;
        if (props.linkedAppLink) {
            // The prompt is labelled with the link itself when no label came with it. The write
            // decision is captured by value and so is the one of this rebuild; a profile change
            // rebuilds the board and captures a new one.
            prompt = LinkedTopicPromptProps{props.linkedLabel.value_or(*props.linkedAppLink), [this, write] {
                                                if (write.allowed)
                                                    spawn(createTopic(m_state->props().linkedAppLink, std::nullopt),
                                                          "discuss new linked topic");
                                                else
                                                    showPostingLocked();
                                            }};
        }
        const bool withServer = serverConfigured();
        DiscussBoardActions actions;
        if (!read.allowed && !withServer) {
            // The preview is shown as what it is, not greyed: its rows read as rows (the panel over
            // it says why they do not open).
            actions.onOpenTopic = [](const ForumCategory&, const ForumTopic&) {};
        }
        if (read.allowed) {
            actions.onOpenTopic = [this](const ForumCategory& category, const ForumTopic& topic) {
                spawn(showTopicDetails(topic, category.title, std::nullopt), "discuss open topic");
            };
            // Depends on read access, not write access: someone who may read but not post still
            // gets a live button, and pressing it explains why posting is locked.
            actions.onCreateTopic = [this, write](const ForumCategory& category) {
                if (write.allowed)
                    spawn(createTopic(std::nullopt, category.id), "discuss new topic");
                else
                    showPostingLocked();
            };
        }
        // Set for visitors too, whatever the read decision. The lambda copies the category's id,
        // since the reference it is handed may not last until the timer fires.
        actions.onToggleCategory = [this](const ForumCategory& category) {
            // After the press has been handled: the toggle rebuilds the board under it.
            QTimer::singleShot(0, this, [this, id = category.id] { m_state->toggleCategory(id); });
        };
        auto* board = new DiscussCategoryBoard(*model, props.initialTopicId, prompt, actions,
                                               m_state->expandedCategoryId(), this);
        // Three cases: a reader gets the bare board; without an account server the panel gets a
        // changed message and an empty sign-in action; otherwise the panel keeps the decision's
        // own message and leads to the settings page.
        if (read.allowed) {
            body = board;
        } else if (!accountServerConfigured(m_services)) {
            // No account can be made in this build: say so instead of inviting to one.
            AccessDecision noServer = read;
            noServer.message = noAccountServerText();
            body = new AnonymousDiscussPreview(noServer, board, {}, this, /*greyed=*/false);
        } else {
            body = new AnonymousDiscussPreview(read, board, [this] {
                if (Navigator* navigator = Navigator::of(this))
                    spawn(navigator->pushNamed(QStringLiteral("/settings")), "settings");
            }, this, /*greyed=*/withServer);
        }
        // Where the board comes from, for as long as it is not the server's.
        const QString mark = forumSourceMarkText(m_state->isProvisional() ? std::nullopt : m_state->serverLoadSource(),
                                                 withServer, model->previewUsed);
        // The mark and the body are wrapped in one holder, which then becomes m_body, so the next
        // rebuild removes both together. Stretch 1 gives the body the height that the mark leaves.
        if (!mark.isEmpty()) {
            auto* holder = new QWidget(this);
            holder->setObjectName(QStringLiteral("discussBoardWithMark"));
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(new ForumSourceMark(mark, holder));
            body->setParent(holder);
            column->addWidget(body, 1);
            body = holder;
        }
    }
    if (m_body) {
        // The layout hands back the item that held the old widget; it is ours to delete.
        delete m_column->replaceWidget(m_body, body);
        // Deferred deletion matters here: a rebuild can be set off by a press inside the old body,
        // such as Retry, whose handler may still be running.
        m_body->hide();
        m_body->deleteLater();
    } else {
        m_column->addWidget(body, 1);
    }
    m_body = body;
    // The new header and body were created after the button and so are stacked above it; without
    // this they would cover it.
    m_search->raise();
}

// Shows or removes the loading line. It doubles as the lock of showTopicDetails(), which refuses
// to start while m_opening is set. Asking for the present state does nothing.
void DiscussScreen::setOpening(bool opening)
{
    if (opening == bool(m_opening))
        return;
    if (!opening) {
        m_opening->hide();
        m_opening->deleteLater();
        // Cleared by hand because the QPointer becomes null only when the deferred deletion
        // happens. Until then a new tap would be taken for a second opening and ignored.
        m_opening = nullptr;
        return;
    }
    // At once, under the header: the replies may take the server's whole time-out to come.
    m_opening = new LoadingMessage(QStringLiteral("Loading replies..."), true, this);
    m_opening->setObjectName(QStringLiteral("discussOpeningTopic"));
    // Index 0 is the header, so the line sits between it and the body. A rebuild meanwhile swaps
    // those two in place and leaves the line where it is.
    m_column->insertWidget(1, m_opening);
    m_opening->show();
}

void DiscussScreen::showPostingLocked()
{
    showSnack(discussscreen::postingLockedText(m_state->writeDecision()));
}

// Loads the replies, marks the topic read, pushes the topic page and, once that push has finished,
// refreshes the board. The arguments are taken by value because the coroutine needs them after it
// has been suspended, when a caller's references may be gone.
QCoro::Task<> DiscussScreen::showTopicDetails(ForumTopic topic, QString categoryTitle,
                                              std::optional<QString> highlightedPostId)
{
    // One opening at a time: taps while the replies load open nothing more (a slow server would
    // otherwise push one copy of the page per tap).
    if (m_opening)
        co_return;
    QPointer<DiscussScreen> self(this);
    setOpening(true);
    // A local copy of the repository pointer, so the reads below need not go through the screen,
    // which may be gone when they resume.
    auto repository = m_state->repository();
    // Null when the repository is not the cache-backed one; the posts then count as coming from
    // the server.
    auto* cached = dynamic_cast<CacheBackedForumRepository*>(repository.get());
    std::vector<ForumPost> posts;
    ForumReadSource postsSource = ForumReadSource::remote;
    try {
        posts = co_await repository->posts(topic.id);
        // Taken at once: the repository's flag is the last read's, whoever made it.
        if (cached)
            postsSource = cached->lastReadSource();
    } catch (const std::exception& error) {
        // A failed load ends here and no page opens. The loading line has to go on this path too,
        // or m_opening would block later openings.
        if (self) {
            setOpening(false);
            showSnack(forumrules::forumActionError(QStringLiteral("Could not load replies"), error));
        }
        co_return;
    }
    if (!self)
        co_return;
    // Marking as read is a side step: if it fails the error is swallowed and the unread count is
    // not announced, but the page still opens with the replies loaded above.
    try {
        co_await repository->markTopicRead(topic.id);
        if (self)
            m_state->notifyUnreadChanged();
    } catch (const std::exception&) {
        // The page opens all the same.
    }
    if (!self)
        co_return;
    // Taken away before the navigator is looked up, so the lock is released even when there is
    // none to push on.
    setOpening(false);
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // Read after the waits, so a profile change during the load counts. The page receives the
    // result as fixed values.
    const AccessDecision write = m_state->writeDecision();
    TopicDetailParams params;
    params.topic = topic;
    params.categoryTitle = categoryTitle;
    params.initialPosts = std::move(posts);
    params.highlightedPostId = highlightedPostId;
    params.initialSource = postsSource;
    params.canWrite = params.canInteract = write.allowed;
    params.isAdmin = forumrules::isAdminProfile(m_state->profile());
    // The page's callbacks capture the QPointer instead of the bare screen, and turn into no-ops
    // once the screen is destroyed.
    params.onChanged = [self] {
        if (self)
            spawn(self->m_state->refreshForum(true), "discuss reload");
    };
    params.onUnreadChanged = [self] {
        if (self)
            self->m_state->notifyUnreadChanged();
    };
    params.onPostingLocked = [self] {
        if (self)
            self->showPostingLocked();
    };
    params.onReportPost = [self](ForumPost post) -> QCoro::Task<> {
        if (self)
            co_await self->reportPost(std::move(post));
    };
    params.onDeletePost = [self](ForumPost post) -> QCoro::Task<bool> {
        // With the screen gone nothing is deleted, and the page is told so by false.
        if (!self)
            co_return false;
        co_return co_await self->deletePost(std::move(post));
    };
    auto* page = new TopicDetailPage(m_services, QVariant::fromValue(params));
    co_await navigator->push(
        std::make_unique<Route>(RouteSettings{routes::discussTopic, {}}, RouteKind::page, page));
    if (self)
        co_await m_state->refreshForum(true);
}

// Settles which draft to start from, lets the composer edit it, then posts the result. A link
// comes from the linked-topic prompt, a category from a board header; either may be absent.
// Without a draft store or a loaded model nothing happens.
QCoro::Task<> DiscussScreen::createTopic(std::optional<QString> initialAppLink, std::optional<QString> initialCategoryId)
{
    QPointer<DiscussScreen> self(this);
    if (!m_drafts || !m_state->model())
        co_return;
    // Copied, because a refresh may replace the state's model while a dialog is open.
    const std::vector<ForumCategory> categories = m_state->model()->categories;
    std::optional<ForumTopicLocalDraft> draft;
    try {
        draft = m_drafts->currentDraft();
    } catch (const std::exception&) {
        // An unreadable draft: the composer starts empty.
    }
    if (initialAppLink) {
        // Asks only if the saved draft has content and lacks this link. A draft that links to A
        // opens without a question for A, but for B the learner has to choose.
        if (draft && draft->hasContent()
            && std::find(draft->linkTargets.begin(), draft->linkTargets.end(), *initialAppLink)
                   == draft->linkTargets.end()) {
            const QVariant answer = co_await showAppDialog(
                this, QStringLiteral("Replace current draft?"),
                QStringLiteral("You already have a topic draft. Replace it with a new draft for this app link?"),
                {{QStringLiteral("Cancel"), QVariant(), false},
                 {QStringLiteral("Keep Draft"), false, false},
                 {QStringLiteral("Replace"), true, true}},
                QStringLiteral("replaceTopicDraftDialog"));
            // Cancel carries an invalid QVariant and stops the flow. Keep Draft carries false,
            // which is valid, so the flow goes on with the old draft. Replace carries true and
            // clears the stored draft, so a fresh one is made below.
            if (!self || !answer.isValid())
                co_return;
            if (answer.toBool()) {
                m_drafts->clearCurrentDraft();
                draft.reset();
            }
        }
        if (!draft) {
            ForumTopicLocalDraft fresh;
            // The category asked for wins, then the first one on the board; with no categories at
            // all the id is empty.
            fresh.categoryId = initialCategoryId.value_or(categories.empty() ? QString() : categories.front().id);
            fresh.linkTargets = {*initialAppLink};
            fresh.sourceAppLink = initialAppLink;
            fresh.updatedAt = UtcTime::now();
            draft = fresh;
        }
    }
    TopicComposerProps props;
    props.categories = categories;
    props.initialCategoryId = initialCategoryId;
    props.draftStore = m_drafts;
    props.initialDraft = draft;
    // Handed over apart from the draft, so the composer learns of the link even when an older
    // draft without it was kept.
    if (initialAppLink)
        props.initialLinkTargets = {*initialAppLink};
    const std::optional<ForumTopicDraft> result = co_await forumdialogs::composeTopic(this, std::move(props));
    if (!self || !result)
        co_return;
    auto repository = m_state->repository();
    try {
        co_await repository->createTopic(*result);
    } catch (const std::exception& error) {
        // A failed post returns before the draft is cleared, so this flow does not discard the
        // learner's text.
        if (self)
            showSnack(forumrules::forumActionError(QStringLiteral("Could not post topic"), error));
        co_return;
    }
    // The server has the topic: the draft goes, whatever the page does now.
    try {
        m_drafts->clearCurrentDraft();
    } catch (const std::exception&) {
        // Left for the learner to clear.
    }
    if (!self)
        co_return;
    showSnack(QStringLiteral("Topic posted."));
    co_await m_state->refreshForum(false);
}

// The flow's result goes back to the topic page, which is waiting for it. The board's reload is
// spawned, not awaited, so it does not hold up that answer.
QCoro::Task<bool> DiscussScreen::deletePost(ForumPost post)
{
    QPointer<DiscussScreen> self(this);
    const bool deleted = co_await forumflows::deletePost(this, m_state->repository(), std::move(post));
    if (deleted && self)
        spawn(m_state->refreshForum(true), "discuss reload");
    co_return deleted;
}

QCoro::Task<> DiscussScreen::reportPost(ForumPost post)
{
    QPointer<DiscussScreen> self(this);
    const bool reported = co_await forumflows::reportPost(this, m_state->repository(), std::move(post));
    // The board is reloaded only after a report that went through and only if the screen still
    // exists.
    if (reported && self)
        spawn(m_state->refreshForum(true), "discuss reload");
}

QCoro::Task<> DiscussScreen::openSearchPage()
{
    // Checked here as well as through the button's enabled state, since this method is public and
    // can be called without the button.
    if (!m_state->readDecision().allowed)
        co_return;
    QPointer<DiscussScreen> self(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto* page = new DiscussSearchScreen(m_state->repository());
    const QVariant result =
        co_await navigator->push(std::make_unique<Route>(RouteSettings{routes::discussSearch, {}}, RouteKind::page, page));
    // The exact type is required, not just a convertible one: closing the search without a choice
    // yields no selection, and then no topic opens.
    if (!self || !result.canConvert<DiscussSearchSelection>() || result.userType() != qMetaTypeId<DiscussSearchSelection>())
        co_return;
    const auto selection = result.value<DiscussSearchSelection>();
    // A search hit takes the same path as a tap on the board, including the one-at-a-time lock,
    // and adds the post to highlight.
    co_await showTopicDetails(selection.topic, selection.categoryTitle, selection.postId);
}

DiscussScreen* discussScreenFromArgs(ServiceContainer& services, const QVariant& argument, bool isActive,
                                     std::function<void()> onUnreadChanged, QWidget* parent)
{
    // The argument is parsed first; the active flag and the unread callback are then overwritten
    // with the caller's, so the argument cannot set either.
    DiscussScreenProps props = discussscreen::propsFromArgs(argument);
    props.isActive = isActive;
    props.onUnreadChanged = std::move(onUnreadChanged);
    return new DiscussScreen(services, std::move(props), parent);
}

void registerDiscussSearchRoute(RouteTable& table)
{
    // Lets the search page be built by route name from the registered repository; the route's
    // settings are ignored. openSearchPage() does not use this factory but builds the page itself,
    // with the state's repository.
    table.add(routes::discussSearch, [](const RouteSettings&, ServiceContainer& services) -> QWidget* {
        return new DiscussSearchScreen(services.getShared<ForumRepository>());
    });
}

} // namespace zyv

#include "moc_discuss_screen.cpp"
