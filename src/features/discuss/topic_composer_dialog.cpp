/*
 * Builds the "New Topic" dialog and turns what is typed into either a stored draft or a topic
 * handed back to the caller. The constructor fills the fields before it connects their signals, so
 * opening the dialog starts no autosave. Later edits restart one countdown, and its expiry writes
 * localDraft() to the draft store. submit(), cancel() and the destructor write a pending draft
 * early through flushAutosave(). The answer leaves through onDone, which composeTopic() turns into
 * a value to await, and chooseSavedDraft() does the same for the list of saved drafts that
 * loadDraftFile() opens.
 */
#include "features/discuss/topic_composer_dialog.h"

#include "features/discuss/forum_edit_dialogs.h"
#include "features/discuss/forum_text.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/themed_icon.h"
#include "ui/snack_bar.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace zyv {

namespace {

// Used both as the field's maximum length and as the counter's right-hand number. QLineEdit also
// cuts text set from code, so a longer title in a loaded draft is shortened to 160 characters.
constexpr int kTitleMax = 160;

// These buttons show an icon and no text, so the tooltip doubles as the name a screen reader
// announces.
QToolButton* composerIconButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    setThemedIcon(button, icon, 20);
    return button;
}

// Each link once, first occurrence kept.
std::vector<QString> uniqueLinks(const std::vector<QString>& first, const std::vector<QString>& more)
{
    // The largest size_t as the last argument keeps any practical bound off the merged list.
    return forumtext::mergeLinks(first, more, std::numeric_limits<size_t>::max());
}

} // namespace

// A null `autosave` is replaced by a TimerCountdown; a caller that passes its own countdown
// decides when it expires and can reach it again through autosave(). The body runs in three steps
// whose order matters: build the widgets, fill them, then connect the listeners.
TopicComposerDialog::TopicComposerDialog(TopicComposerProps props, std::unique_ptr<Countdown> autosave, QWidget* parent)
    : QFrame(parent), m_props(std::move(props)), m_autosave(autosave ? std::move(autosave) : std::make_unique<TimerCountdown>())
{
    // Capturing `this` is enough because the dialog owns the countdown. Store errors are caught
    // here since an exception must not escape from a callback run by the event loop.
    m_autosave->setOnExpired([this] {
        try {
            m_props.draftStore->saveCurrentDraft(localDraft());
        } catch (const std::exception& error) {
            // Not shown: the next change tries again.
            qCWarning(lcServices).noquote() << "topic draft autosave failed:" << error.what();
        }
    });
    auto* outer = dialogFrame(this, QStringLiteral("topicComposerDialog"), QStringLiteral("New Topic"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(8);
    // The scroll area takes ownership of `content`, which was made without a parent. The layout
    // has to be installed on it before this call.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    layout->addWidget(new QLabel(QStringLiteral("Category"), content));
    m_category = new QComboBox(content);
    m_category->setObjectName(QStringLiteral("composerCategory"));
    // The title is what the user sees; the id travels as item data, where selectCategory() finds
    // it and the `activated` handler reads it back.
    for (const ForumCategory& category : m_props.categories)
        m_category->addItem(category.title, category.id);
    layout->addWidget(m_category);

    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(0);
    m_types = new QButtonGroup(this);
    m_types->setExclusive(true);
    for (ForumTopicType type : {ForumTopicType::discussion, ForumTopicType::question}) {
        auto* chip = new ChipButton(topicTypeLabel(type), /*checkable=*/true, content);
        chip->setObjectName(QStringLiteral("composerType-") + topicTypeName(type));
        chip->setShowsCheckMark(true);
        // The button's group id is the enum value itself, so typeButton(), setType() and the
        // idClicked handler convert with a plain cast.
        m_types->addButton(chip, int(type));
        typeRow->addWidget(chip);
    }
    typeRow->addStretch(1);
    layout->addLayout(typeRow);

    layout->addWidget(new QLabel(QStringLiteral("Title"), content));
    m_title = new QLineEdit(content);
    m_title->setObjectName(QStringLiteral("composerTitle"));
    m_title->setMaxLength(kTitleMax);
    m_title->setMinimumWidth(480);
    layout->addWidget(m_title);
    auto* titleFoot = new QHBoxLayout;
    m_titleError = forumdialogs::fieldErrorLabel(content);
    titleFoot->addWidget(m_titleError);
    titleFoot->addStretch(1);
    m_counter = new QLabel(content);
    m_counter->setObjectName(QStringLiteral("composerTitleCounter"));
    titleFoot->addWidget(m_counter);
    layout->addLayout(titleFoot);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    m_undo = composerIconButton(QStringLiteral("undo"), QStringLiteral("Undo body edit"), QStringLiteral("composerUndo"), content);
    tools->addWidget(m_undo);
    struct Format {
        const char* icon;
        const char* tooltip;
        const char* prefix;
        const char* suffix;
    };
    for (const Format& f : {Format{"format_bold", "Bold", "**", "**"}, Format{"format_italic", "Italic", "_", "_"},
                            Format{"format_underlined", "Underline", "<u>", "</u>"}}) {
        // The object name is built from the tooltip, for example "composerBold", so changing a
        // tooltip renames the button for lookups too.
        auto* button = composerIconButton(QString::fromLatin1(f.icon), QString::fromLatin1(f.tooltip),
                                          QStringLiteral("composer") + QString::fromLatin1(f.tooltip), content);
        // `f` is captured by copy because the loop's list is gone when the button is pressed. The
        // pointers inside it refer to string literals, which last as long as the program.
        connect(button, &QToolButton::clicked, this, [this, f] {
            wrapBodySelection(QString::fromLatin1(f.prefix), QString::fromLatin1(f.suffix));
        });
        tools->addWidget(button);
    }
    tools->addStretch(1);
    auto* save = composerIconButton(QStringLiteral("save"), QStringLiteral("Save draft"), QStringLiteral("composerSaveDraft"), content);
    auto* load = composerIconButton(QStringLiteral("folder_open"), QStringLiteral("Load draft"), QStringLiteral("composerLoadDraft"), content);
    auto* clear = composerIconButton(QStringLiteral("delete_sweep"), QStringLiteral("Clear draft"), QStringLiteral("composerClearDraft"), content);
    tools->addWidget(save);
    tools->addWidget(load);
    tools->addWidget(clear);
    layout->addLayout(tools);

    layout->addWidget(new QLabel(QStringLiteral("Post"), content));
    m_body = forumdialogs::forumTextField(4, 8, 5000, content);
    m_body->setObjectName(QStringLiteral("composerBody"));
    layout->addWidget(m_body);
    m_bodyError = forumdialogs::fieldErrorLabel(content);
    layout->addWidget(m_bodyError);
    layout->addWidget(new QLabel(QStringLiteral("App links"), content));
    m_links = forumdialogs::forumTextField(1, 3, 5000, content);
    m_links->setObjectName(QStringLiteral("composerLinks"));
    m_links->setPlaceholderText(QStringLiteral("zyv://verse/GEN/1/1, zyv://strongs/H7225"));
    layout->addWidget(m_links);
    layout->addStretch(1);

    auto* cancelButton = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("composerCancel"));
    m_post = dialogActionButton(QStringLiteral("Post"), this, true, QStringLiteral("composerPost"));
    outer->addLayout(dialogActionRow({cancelButton, m_post}));

    // Opening: category, kind, texts and links, before any listener is attached.
    const auto& initial = m_props.initialDraft;
    // The caller's category wins over the draft's. An initialCategoryId that is set but empty
    // still wins here, so the next step falls to the first category and not to the draft's.
    QString category = m_props.initialCategoryId.value_or(initial ? initial->categoryId : QString());
    if (category.isEmpty() && !m_props.categories.empty())
        category = m_props.categories.front().id;
    // On opening, an id that is not offered gives way to the first category. Loading a saved draft
    // later differs: applyLocalDraft() goes straight to selectCategory(), which keeps such an id.
    const bool offered = std::any_of(m_props.categories.begin(), m_props.categories.end(),
                                     [&](const ForumCategory& c) { return c.id == category; });
    if (!offered && !m_props.categories.empty())
        category = m_props.categories.front().id;
    selectCategory(category);
    setType(initial ? initial->topicType : ForumTopicType::discussion);
    if (initial) {
        m_title->setText(initial->title);
        m_body->setPlainText(initial->body);
    }
    // The draft's links come first, so a link in both lists keeps its place in the draft: A, B
    // merged with B, C gives A, B, C.
    setLinksText(uniqueLinks(initial ? initial->linkTargets : std::vector<QString>{}, m_props.initialLinkTargets));
    // Set by hand because the textChanged listener is not connected yet; an empty title shows
    // "0/160".
    m_counter->setText(QStringLiteral("%1/%2").arg(m_title->text().size()).arg(kTitleMax));
    refreshUndo();

    // `activated` is emitted for a choice by the user and not for setCurrentIndex(), so
    // selectCategory() does not come back through this handler.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        // A category alone starts no autosave: the next change stores it.
        m_categoryId = m_category->itemData(index).toString();
    });
    // idClicked follows a click, not setChecked(), so setType() alone starts no autosave.
    connect(m_types, &QButtonGroup::idClicked, this, [this](int id) {
        m_type = ForumTopicType(id);
        scheduleAutosave();
    });
    connect(m_title, &QLineEdit::textChanged, this, [this] {
        m_counter->setText(QStringLiteral("%1/%2").arg(m_title->text().size()).arg(kTitleMax));
        scheduleAutosave();
    });
    // Caret moves and selection changes count as activity too: they push a pending write back, and
    // start a countdown even where the text is unchanged.
    connect(m_title, &QLineEdit::cursorPositionChanged, this, &TopicComposerDialog::scheduleAutosave);
    connect(m_title, &QLineEdit::selectionChanged, this, &TopicComposerDialog::scheduleAutosave);
    for (QPlainTextEdit* field : {m_body, m_links}) {
        connect(field, &QPlainTextEdit::textChanged, this, &TopicComposerDialog::scheduleAutosave);
        connect(field, &QPlainTextEdit::cursorPositionChanged, this, &TopicComposerDialog::scheduleAutosave);
        connect(field, &QPlainTextEdit::selectionChanged, this, &TopicComposerDialog::scheduleAutosave);
    }
    connect(m_undo, &QToolButton::clicked, this, &TopicComposerDialog::undoBodyEdit);
    connect(save, &QToolButton::clicked, this, &TopicComposerDialog::saveDraftFile);
    connect(load, &QToolButton::clicked, this, [this] { spawn(loadDraftFile(), "load topic draft"); });
    connect(clear, &QToolButton::clicked, this, &TopicComposerDialog::clearDraft);
    connect(cancelButton, &QPushButton::clicked, this, &TopicComposerDialog::cancel);
    connect(m_post, &QPushButton::clicked, this, &TopicComposerDialog::submit);

    // The dialog is not on screen while it is being constructed, so the focus waits for the next
    // turn of the event loop and is skipped if the dialog is still hidden then.
    QPointer<TopicComposerDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->m_title->setFocus();
    });
}

// The flush reads the input fields, which is possible here because Qt deletes child widgets later,
// in the base class destructor. m_done is set by submit() and cancel(), which have already
// flushed.
TopicComposerDialog::~TopicComposerDialog()
{
    // Dismissed (Escape, the backdrop): what was typed in the last moments is kept too.
    if (!m_done)
        flushAutosave();
}

QAbstractButton* TopicComposerDialog::typeButton(ForumTopicType type) const
{
    return m_types->button(int(type));
}

// Title and body are taken as typed, without the trimming submit() does. updatedAt is the moment
// of the call, so two calls over the same fields can differ.
ForumTopicLocalDraft TopicComposerDialog::localDraft() const
{
    ForumTopicLocalDraft draft;
    draft.categoryId = m_categoryId;
    draft.title = m_title->text();
    draft.body = m_body->toPlainText();
    draft.topicType = m_type;
    draft.linkTargets = forumtext::parseLinks(m_links->toPlainText());
    if (m_props.initialDraft)
        draft.sourceAppLink = m_props.initialDraft->sourceAppLink;
    draft.updatedAt = UtcTime::now();
    return draft;
}

void TopicComposerDialog::scheduleAutosave()
{
    if (m_filling)
        return;
    // Each change starts the full wait again. Changes at 0, 300 and 600 ms lead to a single write
    // at 1050 ms.
    m_autosave->stop();
    m_autosave->start(std::chrono::milliseconds(kAutosaveMs));
}

void TopicComposerDialog::flushAutosave()
{
    // A negative remaining time is read as no countdown running: nothing has changed since the
    // last write, so nothing is stored.
    if (m_autosave->remaining().count() < 0)
        return;
    m_autosave->stop();
    // Failures are logged and not passed on. This also runs from the destructor, where an escaping
    // exception would end the program.
    try {
        m_props.draftStore->saveCurrentDraft(localDraft());
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "topic draft save failed:" << error.what();
    }
}

void TopicComposerDialog::setLinksText(const std::vector<QString>& links)
{
    // One link to a line; localDraft() and submit() parse the field's text back into a list. Once
    // the listeners are connected, replacing the text here also starts the autosave countdown.
    m_links->setPlainText(QStringList(links.begin(), links.end()).join(QLatin1Char('\n')));
}

void TopicComposerDialog::setType(ForumTopicType type)
{
    // The member is set even if the group has no button for the type. Checking one button unchecks
    // the other, as the group is exclusive.
    m_type = type;
    if (QAbstractButton* button = m_types->button(int(type)))
        button->setChecked(true);
}

void TopicComposerDialog::selectCategory(const QString& id)
{
    m_categoryId = id;
    int index = m_category->findData(id);
    // An empty id that matches no item leaves the index at -1, which shows the box with nothing
    // selected.
    if (index < 0 && !id.isEmpty()) {
        // A saved draft's category that is not offered here: shown by its id, and kept.
        m_category->addItem(id, id);
        index = m_category->count() - 1;
    }
    m_category->setCurrentIndex(index);
}

void TopicComposerDialog::refreshUndo()
{
    m_undo->setEnabled(m_undoText.has_value());
}

// Wraps the selection by rebuilding the whole text. With "grace" selected at 0 to 5 and "**" on
// both sides, the replacement "**grace**" has 9 characters and the caret lands at 0 + 9. Without a
// selection the two marks go in at the caret, which ends up behind both.
void TopicComposerDialog::wrapBodySelection(const QString& prefix, const QString& suffix)
{
    QTextCursor cursor = m_body->textCursor();
    const QString text = m_body->toPlainText();
    // Cursor positions can index the plain text directly, because a paragraph break counts as one
    // position and becomes one newline in toPlainText().
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (start < 0 || end < 0 || !cursor.hasSelection()) {
        // No selection: at the caret, as typing would.
        start = end = cursor.position() < 0 ? int(text.size()) : cursor.position();
    }
    // setPlainText() clears the editor's own undo history, so the earlier text is kept here. There
    // is one step: the next wrap overwrites it.
    m_undoText = text;
    const QString replacement = prefix + text.mid(start, end - start) + suffix;
    QString next = text;
    next.replace(start, end - start, replacement);
    m_body->setPlainText(next);
    // setPlainText() puts the caret back at the start, so a new cursor is taken from the changed
    // document and moved behind the inserted text.
    QTextCursor caret = m_body->textCursor();
    caret.setPosition(start + int(replacement.size()));
    m_body->setTextCursor(caret);
    refreshUndo();
    scheduleAutosave();
}

// Puts back the whole body as it was before the last wrap, so anything typed after that wrap goes
// as well. The old caret position is not stored, hence the move to the end.
void TopicComposerDialog::undoBodyEdit()
{
    if (!m_undoText)
        return;
    // Copied out first, since reset() destroys the stored string.
    const QString text = *m_undoText;
    m_undoText.reset();
    m_body->setPlainText(text);
    m_body->moveCursor(QTextCursor::End);
    refreshUndo();
    scheduleAutosave();
}

// Writes the fields as a saved draft, separate from the current draft that autosave keeps. The
// confirmation appears only if the store did not throw.
void TopicComposerDialog::saveDraftFile()
{
    m_autosave->stop();
    try {
        m_props.draftStore->saveDraftFile(localDraft());
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "saving a topic draft failed:" << error.what();
        return;
    }
    SnackBarHost::show(this, QStringLiteral("Draft saved."));
}

QCoro::Task<> TopicComposerDialog::loadDraftFile()
{
    QPointer<TopicComposerDialog> self(this);
    std::vector<ForumTopicLocalDraft> drafts = m_props.draftStore->savedDrafts();
    if (drafts.empty()) {
        SnackBarHost::show(this, QStringLiteral("No saved drafts yet."));
        co_return;
    }
    const auto chosen = co_await forumdialogs::chooseSavedDraft(this, std::move(drafts));
    // The composer may have been destroyed while the list was open, so `self` is tested before any
    // member is touched. A dismissed list leaves the fields as they are.
    if (!self || !chosen)
        co_return;
    applyLocalDraft(*chosen);
    if (chosen->draftId)
        m_props.draftStore->loadSavedDraftAsCurrent(*chosen->draftId);
}

// Replaces what every field holds. The undo text belongs to the body that was just replaced, so it
// is dropped; otherwise Undo would bring the previous draft's body back.
void TopicComposerDialog::applyLocalDraft(const ForumTopicLocalDraft& draft)
{
    selectCategory(draft.categoryId);
    setType(draft.topicType);
    m_title->setText(draft.title);
    m_body->setPlainText(draft.body);
    setLinksText(draft.linkTargets);
    m_undoText.reset();
    refreshUndo();
}

void TopicComposerDialog::clearDraft()
{
    m_autosave->stop();
    try {
        m_props.draftStore->clearCurrentDraft();
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "clearing the topic draft failed:" << error.what();
    }
    // The fields are emptied even when the store failed to clear its draft. Links and category
    // return to what the caller asked for, not to those of the draft the dialog opened with.
    m_title->clear();
    m_body->clear();
    setLinksText(m_props.initialLinkTargets);
    selectCategory(m_props.initialCategoryId.value_or(m_props.categories.empty() ? QString()
                                                                                  : m_props.categories.front().id));
    setType(ForumTopicType::discussion);
    m_undoText.reset();
    refreshUndo();
}

void TopicComposerDialog::submit()
{
    // Both checks run before either result is shown, so two faulty fields are marked together, and
    // a corrected one is passed an empty problem. The body counts after trimming: " ok " has
    // length 2 and is refused.
    const auto titleProblem = forumdialogs::titleProblem(m_title->text());
    const auto bodyProblem =
        forumtext::trimmedLength(m_body->toPlainText()) < 3 ? std::optional<QString>(QStringLiteral("Enter a post."))
                                                              : std::nullopt;
    forumdialogs::showFieldError(m_titleError, titleProblem);
    forumdialogs::showFieldError(m_bodyError, bodyProblem);
    if (titleProblem || bodyProblem)
        return;
    // The draft is written now rather than dropped: should the post fail, it is what was typed.
    flushAutosave();
    // Set before onDone, because the callback closes the dialog and the destructor must then skip
    // its own flush. The answer is complete by that time, and no member is used after the call.
    m_done = true;
    ForumTopicDraft draft;
    draft.categoryId = m_categoryId;
    draft.title = m_title->text().trimmed();
    draft.body = m_body->toPlainText().trimmed();
    draft.topicType = m_type;
    draft.linkTargets = forumtext::parseLinks(m_links->toPlainText());
    if (onDone)
        onDone(draft);
}

// Cancelling gives up the post but not the text: a pending draft is written first, then the caller
// receives an empty answer.
void TopicComposerDialog::cancel()
{
    flushAutosave();
    m_done = true;
    if (onDone)
        onDone(std::nullopt);
}

namespace forumdialogs {

QCoro::Task<std::optional<ForumTopicDraft>> composeTopic(QWidget* context, TopicComposerProps props)
{
    auto* dialog = new TopicComposerDialog(std::move(props));
    // Shared between this coroutine and the callback stored in the dialog. If the dialog is
    // dismissed without onDone being called, it stays empty, the same answer as Cancel.
    auto result = std::make_shared<std::optional<ForumTopicDraft>>();
    co_await runForumDialog(context, dialog, QStringLiteral("newTopic"), [dialog, result](auto close) {
        // The answer is stored before close(), since closing is what lets the awaiting coroutine
        // go on and read it.
        dialog->onDone = [result, close](std::optional<ForumTopicDraft> answer) {
            *result = std::move(answer);
            close(QVariant(true));
        };
    });
    co_return *result;
}

// Rows are added in the order of `drafts`, and a click is resolved by row number. The list must
// therefore stay unsorted and unfiltered, or a click would return another draft.
QCoro::Task<std::optional<ForumTopicLocalDraft>> chooseSavedDraft(QWidget* context,
                                                                   std::vector<ForumTopicLocalDraft> drafts)
{
    auto* box = new QFrame;
    auto* layout = dialogFrame(box, QStringLiteral("loadDraftDialog"), QStringLiteral("Load Draft"));
    auto* list = new QListWidget(box);
    list->setObjectName(QStringLiteral("savedDraftList"));
    list->setMinimumWidth(420);
    list->setTextElideMode(Qt::ElideRight);
    list->setWordWrap(false);
    for (const ForumTopicLocalDraft& draft : drafts) {
        const QString title = draft.title.trimmed().isEmpty() ? QStringLiteral("Untitled draft") : draft.title.trimmed();
        // Only the first line of the body is shown under the title: "Hello\nworld" gives "Hello".
        const QString body = draft.body.trimmed().section(QLatin1Char('\n'), 0, 0);
        auto* item = new QListWidgetItem(title + QLatin1Char('\n') + body, list);
        item->setData(Qt::UserRole, draft.draftId.value_or(QString()));
        item->setToolTip(title);
    }
    layout->addWidget(list);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), box, false, QStringLiteral("loadDraftCancel"));
    layout->addLayout(dialogActionRow({cancel}));
    auto result = std::make_shared<std::optional<ForumTopicLocalDraft>>();
    co_await runForumDialog(context, box, QStringLiteral("loadDraft"), [list, cancel, result, drafts](auto close) {
        // The slot keeps its own copy of the drafts, so looking up the row does not depend on the
        // function's parameter. Cancel closes without touching `result`, which leaves it empty.
        QObject::connect(list, &QListWidget::itemClicked, list, [list, close, result, drafts](QListWidgetItem* item) {
            *result = drafts.at(size_t(list->row(item)));
            close(QVariant(true));
        });
        QObject::connect(cancel, &QPushButton::clicked, cancel, [close] { close(QVariant()); });
    });
    co_return *result;
}

} // namespace forumdialogs

} // namespace zyv

#include "moc_topic_composer_dialog.cpp"
