/*
 * Loads the forum's moderation queues, shows a card for each flagged topic and post, and sends the
 * moderator's decisions. refresh() fetches a snapshot and buildContent() turns it into cards; a
 * card button leads through reviewTopic() or reviewPost() to review(), which asks for a note,
 * sends the action and calls refresh() again. Loads are numbered by m_generation, so an overtaken
 * one changes nothing. The coroutines hold the section through a QPointer and test it after
 * waiting, because the section can be deleted while a request or dialog is open.
 */
#include "features/admin/discuss_moderation_section.h"

#include "core/forum/forum_repository.h"
#include "features/admin/admin_components.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/plain_text_field.h"
#include "shared/widgets/themed_icon.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// The buttons of a card, in their order on screen.
constexpr ForumModerationAction kCardActions[] = {ForumModerationAction::restore, ForumModerationAction::warn,
                                                  ForumModerationAction::suspend,
                                                  ForumModerationAction::clearRestriction,
                                                  ForumModerationAction::remove};

// Builds the card shared by topics and posts. Topics pass no body and get no body label, while a
// post with an empty text still gets one. The card only reports the chosen action through act;
// asking for the note and sending are left to review().
QWidget* moderationCard(const QString& icon, const QString& title, const QString& details,
                        const std::optional<QString>& body, std::function<void(ForumModerationAction)> act,
                        QWidget* parent)
{
    auto* card = new AdminTintedBox(AdminTintedBox::Tint::outlined, parent);
    card->setObjectName(QStringLiteral("admin.moderation.card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto* head = new QHBoxLayout;
    auto* glyph = new QLabel(card);
    setThemedIcon(glyph, icon, 22);
    head->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = adminPlainText(title, card);
    titleLabel->setObjectName(QStringLiteral("admin.moderation.cardTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    texts->addWidget(titleLabel);
    auto* detailLabel = adminEmptyLine(details, card);
    detailLabel->setObjectName(QStringLiteral("admin.moderation.cardDetails"));
    texts->addWidget(detailLabel);
    head->addLayout(texts, 1);
    column->addLayout(head);
    if (body) {
        auto* bodyLabel = adminPlainText(*body, card);
        bodyLabel->setObjectName(QStringLiteral("admin.moderation.cardBody"));
        column->addWidget(bodyLabel);
    }
    auto* buttons = new QWidget(card);
    auto* flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 4, 0, 0);
    for (const ForumModerationAction action : kCardActions) {
        // Only remove gets the filled style, which sets the deleting button apart from the
        // outlined ones.
        const bool destructive = action == ForumModerationAction::remove;
        auto* button = new AppButton(moderationActionLabel(action), QString(),
                                     destructive ? AppButton::Style::filled : AppButton::Style::outlined, buttons);
        button->setObjectName(QStringLiteral("admin.moderation.action.") + queryValue(action));
        button->setMinimumHeight(34);
        // The card is the context object, so the connection ends with it. Each button keeps its
        // own copy of act and needs nothing from this function's stack after it returns.
        QObject::connect(button, &QPushButton::clicked, card, [act, action] { act(action); });
        flow->addWidget(button);
    }
    column->addWidget(buttons);
    return card;
}

// Separates three outcomes: no value means cancelled, an empty string means applied without a
// note, and any other string is the note. Callers must test the optional and not the text, or
// applying without a note would count as a cancel.
QCoro::Task<std::optional<QString>> askModerationNote(QWidget* context, ForumModerationAction action)
{
    auto* dialog = new ModerationNoteDialog(action);
    // Shared between this coroutine and the dialog's onDone handler, so the handler can still
    // write to it for as long as either side holds it.
    auto answer = std::make_shared<std::optional<QString>>();
    // Dismissing the dialog (Escape, the backdrop) leaves the answer empty: cancel.
    co_await runDialogRoute(context, dialog, QStringLiteral("adminModerationNote"), [dialog, answer](auto close) {
        // The answer is written before close() is called, because closing ends the wait above and
        // the coroutine then reads the answer.
        dialog->onDone = [answer, close](std::optional<QString> note) {
            *answer = std::move(note);
            close(QVariant(true));
        };
    });
    co_return *answer;
}

} // namespace

// The text serves as button label, as title of the note dialog and as start of the confirmation,
// for example "Delete recorded.", so a new wording has to fit all three.
QString moderationActionLabel(ForumModerationAction action)
{
    switch (action) {
    case ForumModerationAction::restore: return QStringLiteral("Restore");
    case ForumModerationAction::remove: return QStringLiteral("Delete");
    case ForumModerationAction::warn: return QStringLiteral("Warn");
    case ForumModerationAction::suspend: return QStringLiteral("Suspend Discuss writing");
    case ForumModerationAction::clearRestriction: return QStringLiteral("Release Discuss freeze");
    }
    // Reached only by a value outside the listed enumerators. The switch has no default, which
    // lets the compiler warn when a new action lacks a label.
    return QStringLiteral("Warn");
}

// Gives one line such as "<status> - 2 active flags - 5 replies - <date>". Each number is filled
// into its own piece before joining, so a percent sign in the status or date cannot be taken for a
// placeholder.
QString moderationTopicDetails(const ForumModerationTopic& entry)
{
    return QStringList{moderationStatusLabel(entry.topic.status),
                       QStringLiteral("%1 active flags").arg(entry.openReportCount),
                       QStringLiteral("%1 replies").arg(entry.topic.replyCount), dateTimeLabel(entry.topic.createdAt)}
        .join(QStringLiteral(" - "));
}

QString moderationPostDetails(const ForumModerationPost& entry)
{
    QStringList parts{moderationStatusLabel(entry.post.status),
                      QStringLiteral("%1 open reports").arg(entry.openReportCount),
                      QStringLiteral("Discuss writing: ") + entry.authorDiscussStatus,
                      QStringLiteral("%1 author reports").arg(entry.authorReportCount)};
    // The reason is the only optional part; without it the line ends after the author's report
    // count.
    if (entry.post.hiddenReason)
        parts << *entry.post.hiddenReason;
    return parts.join(QStringLiteral(" - "));
}

// Runs the requests one after another and returns a snapshot only when all have succeeded. A
// single failing category or queue throws to the caller, so refresh() never shows half-filled
// queues.
QCoro::Task<ForumModerationSnapshot> loadForumModerationSnapshot(std::shared_ptr<ForumRepository> forum)
{
    // In a coroutine this exception surfaces where the caller awaits the task, so refresh()
    // catches it together with the request errors.
    if (!forum)
        throw UserFacingError(QStringLiteral("The forum is not available."));
    ForumModerationSnapshot snapshot;
    const std::vector<ForumCategory> categories = co_await forum->categories();
    for (const ForumCategory& category : categories) {
        const std::vector<ForumTopic> topics = co_await forum->topics(category.id);
        // Adds up the topics returned for each category: categories with 4 and 7 topics give 11.
        // This costs one request per category.
        snapshot.topicCount += static_cast<int64_t>(topics.size());
    }
    snapshot.topicQueue = co_await forum->moderationTopicQueue();
    snapshot.postQueue = co_await forum->moderationQueue();
    // Taken from the post queue just loaded, so it counts posts awaiting moderation and not all
    // posts of the forum.
    snapshot.postCount = static_cast<int64_t>(snapshot.postQueue.size());
    co_return snapshot;
}

ModerationNoteDialog::ModerationNoteDialog(ForumModerationAction action, QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("adminModerationNoteDialog"), moderationActionLabel(action));
    layout->addWidget(new QLabel(QStringLiteral("Audit note"), this));
    // The field and the counter below it must get the same kMaxNoteLength, or the displayed limit
    // would differ from the one given to the field.
    m_note = plainTextField(2, 4, kMaxNoteLength, this);
    m_note->setObjectName(QStringLiteral("admin.moderation.note"));
    m_note->setPlaceholderText(QStringLiteral("Optional reviewer note"));
    m_note->setMinimumWidth(380);
    layout->addWidget(m_note);
    auto* counter = plainTextFieldCounter(m_note, kMaxNoteLength, this);
    counter->setObjectName(QStringLiteral("admin.moderation.noteCounter"));
    layout->addWidget(counter);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("admin.moderation.cancel"));
    auto* apply = dialogActionButton(QStringLiteral("Apply"), this, true, QStringLiteral("admin.moderation.apply"));
    layout->addLayout(dialogActionRow({cancel, apply}));
    // onDone is assigned after construction, by askModerationNote(), so it is tested at each
    // click. While it is unset the buttons do nothing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(std::nullopt);
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        // A note of blanks becomes an empty string, which still counts as applied and is sent on;
        // only Cancel passes no value.
        if (onDone)
            onDone(m_note->toPlainText().trimmed());
    });
}

DiscussModerationSection::DiscussModerationSection(ServiceContainer& services,
                                                   std::function<void(int64_t)> onPendingCountChanged,
                                                   QWidget* parent)
    : AdminRefreshablePanel(QStringLiteral("admin.discussModeration"), QStringLiteral("forum"),
                            QStringLiteral("Discuss Moderation"), QStringLiteral("Refresh moderation queues"), parent),
      m_services(services), m_onPendingCountChanged(std::move(onPendingCountChanged))
{
    // Loading starts at construction, after the initializer list has stored the services and the
    // callback that refresh() relies on. The callback can therefore run without the owner ever
    // calling refresh().
    refresh();
}

void DiscussModerationSection::refresh()
{
    // A newer call makes older loads stale: if load 2 answers after load 3 has started, it sees 3
    // and leaves the panel, the snapshot and the pending count alone.
    const int generation = ++m_generation;
    // A reload after a successful load keeps the last queues until the new ones replace them.
    if (!m_snapshot)
        showState(adminLoadingMessage());
    auto forum = m_services.isRegistered<ForumRepository>() ? m_services.getShared<ForumRepository>() : nullptr;
    // The section, repository and number are parameters rather than captures, since the lambda is
    // a temporary and its captures would be gone when the coroutine resumes. Parameters are kept
    // in the coroutine's frame.
    spawn([](QPointer<DiscussModerationSection> self, std::shared_ptr<ForumRepository> forum,
             int generation) -> QCoro::Task<> {
        std::optional<ForumModerationSnapshot> snapshot;
        QString failure;
        try {
            snapshot = co_await loadForumModerationSnapshot(std::move(forum));
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self || generation != self->m_generation)
            co_return;   // gone, or overtaken by a newer load
        if (!snapshot) {
            // Dropping the old queues makes the next refresh() show the loading line in place of
            // the error. The pending count callback is not called on this path, so the owner keeps
            // the last number it was given.
            self->m_snapshot.reset();
            self->showState(new AdminErrorMessage(QStringLiteral("Could not load moderation queues: ") + failure,
                                                    [self] {
                                                        if (self)
                                                            self->refresh();
                                                    }));
            emit self->loaded();
            co_return;
        }
        self->m_snapshot = std::move(snapshot);
        // Built from the stored member, so the cards and the count reported next come from the
        // same snapshot.
        self->showState(self->buildContent(*self->m_snapshot));
        if (self->m_onPendingCountChanged)
            self->m_onPendingCountChanged(self->m_snapshot->queueCount());
        emit self->loaded();
    }(this, std::move(forum), generation), "admin moderation queues");
}

QWidget* DiscussModerationSection::buildContent(const ForumModerationSnapshot& snapshot)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new AdminNotice(
        QStringLiteral("Review hidden and reported topics and posts. Actions are audited on the DUV."), content));
    auto* chips = new QWidget(content);
    auto* chipRow = new FlowLayout(chips, 8, 8);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(new AdminMetricChip(QStringLiteral("forum"), QStringLiteral("Topics"),
                                           QString::number(snapshot.topicCount), chips));
    chipRow->addWidget(new AdminMetricChip(QStringLiteral("chat"), QStringLiteral("Posts"),
                                           QString::number(snapshot.postCount), chips));
    chipRow->addWidget(new AdminMetricChip(QStringLiteral("flag"), QStringLiteral("Queue"),
                                           QString::number(snapshot.queueCount()), chips));
    column->addWidget(chips);

    // The card handlers test this guarded pointer instead of using a raw this, so a click handler
    // that outlives the section does nothing.
    QPointer<DiscussModerationSection> self(this);
    column->addWidget(adminSubheading(QStringLiteral("Flagged topics"), content));
    if (snapshot.topicQueue.empty())
        column->addWidget(adminEmptyLine(QStringLiteral("No flagged or hidden topics."), content));
    for (const ForumModerationTopic& entry : snapshot.topicQueue)
        column->addWidget(moderationCard(QStringLiteral("subject"), entry.topic.title, moderationTopicDetails(entry),
                                         std::nullopt,
                                         [self, entry](ForumModerationAction action) {
                                             if (self)
                                                 self->reviewTopic(entry, action);
                                         },
                                         content));
    column->addWidget(adminSubheading(QStringLiteral("Flagged posts"), content));
    if (snapshot.postQueue.empty())
        column->addWidget(adminEmptyLine(QStringLiteral("No flagged, hidden, or deleted posts."), content));
    for (const ForumModerationPost& entry : snapshot.postQueue)
        column->addWidget(moderationCard(QStringLiteral("comment"), entry.post.authorName, moderationPostDetails(entry),
                                         entry.post.body,
                                         [self, entry](ForumModerationAction action) {
                                             if (self)
                                                 self->reviewPost(entry, action);
                                         },
                                         content));
    return content;
}

// Copies the id out of the entry, which belongs to the card's handler and may disappear with the
// card while the note dialog is open. The repository is fetched at the click and held by the
// lambda until the request ends.
void DiscussModerationSection::reviewTopic(const ForumModerationTopic& entry, ForumModerationAction action)
{
    const QString id = entry.topic.id;
    review(action, [forum = m_services.getShared<ForumRepository>(), id, action](QString note) -> QCoro::Task<> {
        co_await forum->reviewTopic(id, action, note);
    });
}

// The counterpart of reviewTopic() for posts: same order and same ownership, but with the post's
// id and the repository's post request.
void DiscussModerationSection::reviewPost(const ForumModerationPost& entry, ForumModerationAction action)
{
    const QString id = entry.post.id;
    review(action, [forum = m_services.getShared<ForumRepository>(), id, action](QString note) -> QCoro::Task<> {
        co_await forum->reviewPost(id, action, note);
    });
}

// Carries out one decision: ask for the note, send it, report the result and reload. The request
// itself comes in as send, so topics and posts share the handling of cancelling and of errors.
void DiscussModerationSection::review(ForumModerationAction action, std::function<QCoro::Task<>(QString note)> send)
{
    spawn([](QPointer<DiscussModerationSection> self, ForumModerationAction action,
             std::function<QCoro::Task<>(QString)> send) -> QCoro::Task<> {
        const std::optional<QString> note = co_await askModerationNote(self, action);
        if (!self || !note)
            co_return;   // cancelled: nothing is sent
        try {
            // send is a parameter of this coroutine and so outlives the wait. That is required,
            // because the lambda inside it is itself a coroutine whose captured repository, id and
            // action live in the lambda object and not in its own frame.
            co_await send(*note);
        } catch (const std::exception& e) {
            // A failure leaves the cards as they are, so the moderator can choose the action
            // again. The message needs the section as its context and is skipped when the section
            // is gone.
            if (self)
                SnackBarHost::show(self, QStringLiteral("Moderation action failed: ") + errorText(e));
            co_return;
        }
        // The action has already been sent at this point; a deleted section loses only the
        // confirmation and the reload.
        if (!self)
            co_return;
        SnackBarHost::show(self, moderationActionLabel(action) + QStringLiteral(" recorded."));
        // Reloads both queues instead of removing the card by hand, which also passes the new
        // queue count to the owner's callback once the load succeeds.
        self->refresh();
    }(this, action, std::move(send)), "admin moderation review");
}

} // namespace zyv

#include "moc_discuss_moderation_section.cpp"
