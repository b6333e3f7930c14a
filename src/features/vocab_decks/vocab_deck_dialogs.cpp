/*
 * Builds the deck dialogs (metadata, CSV import, CSV export, shared deck browser) and the
 * coroutines that show them. A dialog only emits signals; its show function connects these to the
 * navigator, so that a signal pops the route, and pushDialog() hands back the value the route
 * closed with. Cancelling carries no value, which the show functions return as nullopt. The
 * browser also talks to the shared deck service: it numbers its loads so that only the latest one
 * fills the result area, and allows one copy at a time.
 */
#include "features/vocab_decks/vocab_deck_dialogs.h"

#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "platform/async/spawn.h"
#include "shared/widgets/action_failure.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// The dialog's fields in a scrolling area, so that a short window still reaches every one.
QWidget* scrolling(QWidget* content, int width)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content.
    scroll->setWidget(content);
    scroll->setFixedWidth(width);
    // Content 300 high asks for 304, so it fits without a scroll bar; content 700 high asks for
    // 460 and scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 460));
    return scroll;
}

QLabel* plain(const QString& text, const QString& objectName = {})
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    // Deck names and service texts pass through here, so markup in them must appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPlainTextEdit* csvBox(const QString& objectName, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    const int line = edit->fontMetrics().lineSpacing();
    // Room for at least 12 and at most 18 lines: with a line spacing of 16 the box is between 204
    // and 300 high.
    edit->setMinimumHeight(line * 12 + 12);
    edit->setMaximumHeight(line * 18 + 12);
    return edit;
}

// Adds the values of an enumeration to a dropdown, the value kept as its data.
template <typename E>
void addChoices(QComboBox* box, std::initializer_list<E> values, E current)
{
    for (E v : values) {
        // Stored as a plain int, which chosen() and the draft() methods cast back to the
        // enumeration.
        box->addItem(label(v), QVariant::fromValue(int(v)));
        // The item just added is the last one, hence count() - 1. If no value matches, the box
        // keeps the selection it had.
        if (v == current)
            box->setCurrentIndex(box->count() - 1);
    }
}

// Reads back what addChoices() stored. The fallback covers a box with no current item and an item
// without data, both of which give an invalid QVariant.
template <typename E>
E chosen(const QComboBox* box, E fallback)
{
    const QVariant data = box->currentData();
    return data.isValid() ? E(data.toInt()) : fallback;
}

// Pushes the dialog as a route and waits until it closes; the route's value is what it closed with.
QCoro::Task<QVariant> pushDialog(QPointer<QWidget> context, QString name, QFrame* box,
                                 const std::function<void(Navigator*, const Route*)>& wire)
{
    // The context may have been destroyed before the dialog is asked for, and a widget may have no
    // navigator. No route owns the box yet in that case, so it is deleted here, and the invalid
    // QVariant reads as a cancelled dialog to the callers.
    QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        delete box;
        co_return QVariant();
    }
    auto route = std::make_unique<Route>(RouteSettings{name, {}}, RouteKind::dialog, box);
    // Must come before the push, which moves the route away: the raw pointer is taken while route
    // still owns the object, and the signal handlers keep it to name the route they pop.
    wire(navigator, route.get());
    co_return co_await navigator->push(std::move(route));
}

} // namespace

// ---- deck metadata ----

DeckMetadataDialog::DeckMetadataDialog(std::optional<VocabDeck> deck, QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("deckMetadataDialog"),
                               deck ? QStringLiteral("Edit Deck") : QStringLiteral("Create Deck"));
    auto* fields = new QWidget;
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 8, 0);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);

    m_name = new QLineEdit(deck ? deck->name : QString(), fields);
    m_name->setObjectName(QStringLiteral("deckNameField"));
    form->addRow(QStringLiteral("Name"), m_name);

    m_description = new QPlainTextEdit(deck ? deck->description.value_or(QString()) : QString(), fields);
    m_description->setObjectName(QStringLiteral("deckDescriptionField"));
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setMinimumHeight(line + 14);
    m_description->setMaximumHeight(line * 3 + 14);
    // Tab would otherwise be typed into the description and keyboard users could not leave the
    // field.
    m_description->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Description"), m_description);

    m_language = new QComboBox(fields);
    m_language->setObjectName(QStringLiteral("deckLanguageBox"));
    // Carries an invalid QVariant, which draft() reads as no language. It is added first, so its
    // index is 0.
    m_language->addItem(QStringLiteral("Mixed"), QVariant());
    addChoices(m_language, {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek},
               deck && deck->language ? *deck->language : BiblicalLanguage::hebrew);
    // addChoices() needs some current value and gets Hebrew when the deck has no language, which
    // selects Hebrew. This puts the selection back to Mixed; without it, saving a mixed deck
    // unchanged would make it a Hebrew one.
    if (!deck || !deck->language)
        m_language->setCurrentIndex(0);
    form->addRow(QStringLiteral("Language"), m_language);

    m_prompt = new QComboBox(fields);
    m_prompt->setObjectName(QStringLiteral("deckPromptBox"));
    addChoices(m_prompt, {VocabPromptMode::lexical, VocabPromptMode::context},
               deck ? deck->defaultPromptMode : VocabPromptMode::lexical);
    form->addRow(QStringLiteral("Default prompt"), m_prompt);

    m_order = new QComboBox(fields);
    m_order->setObjectName(QStringLiteral("deckStudyOrderBox"));
    // A new deck starts with random mastery, although curriculum is listed first. draft() uses the
    // same value as its fallback, and the prompt and sharing boxes follow the same pattern.
    addChoices(m_order, {VocabDeckStudyOrderMode::curriculum, VocabDeckStudyOrderMode::randomMastery},
               deck ? deck->studyOrderMode : VocabDeckStudyOrderMode::randomMastery);
    form->addRow(QStringLiteral("Study order"), m_order);

    m_sharing = new QComboBox(fields);
    m_sharing->setObjectName(QStringLiteral("deckSharingBox"));
    addChoices(m_sharing, {VocabDeckVisibility::privateDeck, VocabDeckVisibility::unlisted, VocabDeckVisibility::publicDeck},
               deck ? deck->visibility : VocabDeckVisibility::privateDeck);
    auto* sharing = new QWidget(fields);
    auto* sharingLayout = new QVBoxLayout(sharing);
    sharingLayout->setContentsMargins(0, 0, 0, 0);
    sharingLayout->setSpacing(4);
    sharingLayout->addWidget(m_sharing);
    auto* hint = plain(QStringLiteral("Public appears in Shared Decks; Unlisted is link-only."), QStringLiteral("sharingHint"));
    hint->setForegroundRole(QPalette::PlaceholderText);
    sharingLayout->addWidget(hint);
    form->addRow(QStringLiteral("Sharing"), sharing);

    layout->addWidget(scrolling(fields, 420));
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("deckMetadataCancel"));
    auto* save = dialogActionButton(QStringLiteral("Save"), this, true, QStringLiteral("deckMetadataSave"));
    layout->addLayout(dialogActionRow({cancel, save}));
    connect(cancel, &QPushButton::clicked, this, &DeckMetadataDialog::cancelled);
    // The draft is built at the moment of the press, so it holds what the fields show then.
    connect(save, &QPushButton::clicked, this, [this] { emit saved(draft()); });
    // Focus given to the dialog lands in the name field.
    setFocusProxy(m_name);
}

// Collects the fields without checking them. The name is passed on exactly as typed, while the
// description is trimmed and stays unset when nothing is left, so a description of blanks becomes
// none.
DeckMetadataDraft DeckMetadataDialog::draft() const
{
    DeckMetadataDraft d;
    d.name = m_name->text();
    const QString description = m_description->toPlainText().trimmed();
    if (!description.isEmpty())
        d.description = description;
    // Tested here rather than through chosen(), because an invalid value has a meaning of its own:
    // Mixed, which leaves the language unset.
    if (m_language->currentData().isValid())
        d.language = BiblicalLanguage(m_language->currentData().toInt());
    d.defaultPromptMode = chosen(m_prompt, VocabPromptMode::lexical);
    d.studyOrderMode = chosen(m_order, VocabDeckStudyOrderMode::randomMastery);
    d.visibility = chosen(m_sharing, VocabDeckVisibility::privateDeck);
    return d;
}

// ---- CSV import ----

CsvImportDialog::CsvImportDialog(std::optional<VocabDeck> target, QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("csvImportDialog"), QStringLiteral("Import CSV"));
    auto* fields = new QWidget;
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 8, 0);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    // Only a new deck needs a name. With a target the field is not created, so later code has to
    // test m_name before using it.
    if (!target) {
        m_name = new QLineEdit(fields);
        m_name->setObjectName(QStringLiteral("csvDeckNameField"));
        form->addRow(QStringLiteral("Deck name"), m_name);
    }
    m_mode = new QComboBox(fields);
    m_mode->setObjectName(QStringLiteral("csvImportModeBox"));
    // The target decides the modes: without one, creating a deck is the single choice; with one,
    // the import either appends and updates or replaces the active items. Creating a deck can
    // therefore never be chosen for an existing one.
    if (!target) {
        m_mode->addItem(QStringLiteral("Create new deck"), int(VocabDeckCsvImportMode::createDeck));
    } else {
        m_mode->addItem(QStringLiteral("Append or update"), int(VocabDeckCsvImportMode::appendOrUpdate));
        m_mode->addItem(QStringLiteral("Replace active items"), int(VocabDeckCsvImportMode::replaceActiveItems));
    }
    form->addRow(QStringLiteral("Import mode"), m_mode);
    m_csv = csvBox(QStringLiteral("csvImportField"), fields);
    m_csv->setPlaceholderText(QStringLiteral("strongs_key,lemma,gloss"));
    form->addRow(QStringLiteral("CSV"), m_csv);
    layout->addWidget(scrolling(fields, 640));

    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("csvImportCancel"));
    auto* import = dialogActionButton(QStringLiteral("Import"), this, true, QStringLiteral("csvImportSubmit"));
    setThemedIcon(import, QStringLiteral("file_upload"), 18);
    layout->addLayout(dialogActionRow({cancel, import}));
    connect(cancel, &QPushButton::clicked, this, &CsvImportDialog::cancelled);
    connect(import, &QPushButton::clicked, this, [this] { emit imported(draft()); });
    // The cast gives both branches of the conditional a common type. With a target, the focus goes
    // to the CSV box.
    setFocusProxy(m_name ? static_cast<QWidget*>(m_name) : m_csv);
}

// The CSV text is handed over untouched, blanks and line ends included as the field gives them.
// The name is trimmed, and a missing field or a blank name both leave deckName unset, so the
// receiver sees no difference between the two.
CsvImportDraft CsvImportDialog::draft() const
{
    CsvImportDraft d;
    d.csvText = m_csv->toPlainText();
    d.mode = VocabDeckCsvImportMode(m_mode->currentData().toInt());
    if (m_name && !m_name->text().trimmed().isEmpty())
        d.deckName = m_name->text().trimmed();
    return d;
}

// ---- CSV export ----

CsvExportDialog::CsvExportDialog(const QString& deckName, const QString& csv, QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("csvExportDialog"), QStringLiteral("Export ") + deckName);
    m_csv = csvBox(QStringLiteral("csvExportField"), this);
    m_csv->setPlainText(csv);
    m_csv->setReadOnly(true);
    m_csv->setFixedWidth(640);
    layout->addWidget(m_csv);
    auto* close = dialogActionButton(QStringLiteral("Close"), this, false, QStringLiteral("csvExportClose"));
    auto* copy = dialogActionButton(QStringLiteral("Copy"), this, true, QStringLiteral("csvExportCopy"));
    setThemedIcon(copy, QStringLiteral("content_copy"), 18);
    layout->addLayout(dialogActionRow({close, copy}));
    connect(close, &QPushButton::clicked, this, &CsvExportDialog::closed);
    // The text as exported, not as the field shows it: the field turns the CR LF row ends into LF.
    connect(copy, &QPushButton::clicked, this, [this, csv] {
        // The text was captured by value, so the handler does not depend on the constructor's
        // argument. Copying also closes the dialog.
        QGuiApplication::clipboard()->setText(csv);
        emit closed();
    });
}

// ---- shared deck browser ----

SharedDeckBrowseDialog::SharedDeckBrowseDialog(SharedVocabDeckService* service, QWidget* parent)
    : QFrame(parent), m_service(service)
{
    auto* layout = dialogFrame(this, QStringLiteral("sharedDeckBrowseDialog"), QStringLiteral("Shared Decks"));
    setFixedWidth(560 + 48);
    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("sharedDeckSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    auto* go = new QToolButton(this);
    go->setObjectName(QStringLiteral("sharedDeckSearchButton"));
    go->setToolTip(QStringLiteral("Search shared decks"));
    go->setAccessibleName(QStringLiteral("Search shared decks"));
    go->setAutoRaise(true);
    setThemedIcon(go, QStringLiteral("search"), 22);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(go);
    layout->addLayout(searchRow);
    m_results = new QVBoxLayout;
    layout->addLayout(m_results, 1);
    auto* close = dialogActionButton(QStringLiteral("Close"), this, false, QStringLiteral("sharedDeckBrowseClose"));
    layout->addLayout(dialogActionRow({close}));
    connect(close, &QPushButton::clicked, this, &SharedDeckBrowseDialog::closed);
    connect(go, &QToolButton::clicked, this, &SharedDeckBrowseDialog::search);
    connect(m_search, &QLineEdit::returnPressed, this, &SharedDeckBrowseDialog::search);
    // No query at all, unlike search(), which passes the text of the field.
    spawn(load(std::nullopt), "shared deck list");
}

// An empty field sends an empty string, not nullopt; the service receives the two as different
// values.
void SharedDeckBrowseDialog::search() { spawn(load(m_search->text()), "shared deck search"); }

// There is a status label only while a message is shown; during loading and above a list of decks
// the text is empty.
QString SharedDeckBrowseDialog::statusText() const { return m_status ? m_status->text() : QString(); }

// Swaps the result area to a loading message, asks the service, then shows either the decks or a
// status text. The query is taken by value so that it lives in the coroutine's frame throughout
// the wait.
QCoro::Task<> SharedDeckBrowseDialog::load(std::optional<QString> query)
{
    // Typing "a" and then "ab" may start requests 2 and 3; if 2 answers last, it no longer matches
    // m_request and changes nothing.
    const int request = ++m_request;
    m_loading = true;
    if (m_shown) {
        // deleteLater() acts only when control is back in the event loop, so the old widget is
        // hidden now to keep it from showing beside the new one.
        m_shown->hide();
        m_shown->deleteLater();
    }
    // The status label is the same widget as m_shown when a message is up, so the pointer must not
    // survive its deletion.
    m_status = nullptr;
    m_shown = new LoadingMessage(QStringLiteral("Loading deck details..."));
    m_results->addWidget(m_shown);
    QPointer self(this);
    std::vector<SharedVocabDeck> decks;
    bool failed = false;
    try {
        // Thrown inside the try, so a missing service shows the same status as a failed request.
        if (!m_service)
            throw UserFacingError(kSomethingWentWrong);
        decks = co_await m_service->sharedDecks(query);
    } catch (const std::exception&) {
        failed = true;
    }
    // A newer search has replaced this one.
    if (!self || request != self->m_request)
        co_return;
    self->m_loading = false;
    // Failure is tested before emptiness, because decks is empty after a failure too and would
    // read as "No shared decks found."
    if (failed)
        self->showStatus(QStringLiteral("Unable to load shared decks."));
    else if (decks.empty())
        self->showStatus(QStringLiteral("No shared decks found."));
    else
        self->showDecks(decks);
}

void SharedDeckBrowseDialog::showStatus(const QString& text)
{
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_copyButtons.clear();
    m_status = plain(text, QStringLiteral("sharedDeckBrowseStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setMinimumHeight(80);
    // The label is both the status and the shown widget: statusText() reads the one, and the next
    // load removes the other.
    m_shown = m_status;
    m_results->addWidget(m_shown);
}

void SharedDeckBrowseDialog::showDecks(const std::vector<SharedVocabDeck>& decks)
{
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_copyButtons.clear();
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (size_t i = 0; i < decks.size(); ++i) {
        const auto& deck = decks[i];
        // A line goes above each row but the first, so three decks get two lines.
        if (i > 0) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("color: palette(mid);"));
            rows->addWidget(line);
        }
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("sharedDeckRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 8, 8, 8);
        h->setSpacing(14);
        auto* icon = new QLabel;
        setThemedIcon(icon, QStringLiteral("style"), 22);
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = plain(deck.name, QStringLiteral("sharedDeckName"));
        texts->addWidget(name);
        auto* count = plain(QStringLiteral("%1 items").arg(deck.itemCount), QStringLiteral("sharedDeckCount"));
        count->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(count);
        h->addLayout(texts, 1);
        auto* copy = new QToolButton;
        copy->setObjectName(QStringLiteral("copySharedDeckButton"));
        copy->setToolTip(QStringLiteral("Copy shared deck"));
        copy->setAccessibleName(QStringLiteral("Copy shared deck"));
        copy->setAutoRaise(true);
        // A list may arrive while a copy is still running. Its buttons then start disabled,
        // without a spinner, and setCopying(false) enables them.
        copy->setEnabled(!m_copying);
        setThemedIcon(copy, QStringLiteral("content_copy"), 22);
        connect(copy, &QToolButton::clicked, this,
                [this, id = deck.sharedDeckId] { spawn(copyDeck(id), "copy a shared deck"); });
        h->addWidget(copy);
        m_copyButtons.push_back(copy);
        rows->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sharedDeckList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // Rows 200 high in total ask for 204; a long list stops at 360 and scrolls.
    scroll->setMinimumHeight(std::min(list->sizeHint().height() + 4, 360));
    m_shown = scroll;
    m_results->addWidget(scroll);
}

// Switches all copy buttons together, not just the pressed one. Each spinner is a child of its
// button and is looked up there, so calling this twice with the same value neither adds a second
// spinner nor removes one that is not there.
void SharedDeckBrowseDialog::setCopying(bool copying)
{
    m_copying = copying;
    for (auto* button : m_copyButtons) {
        button->setEnabled(!copying);
        auto* spinner = button->findChild<ProgressSpinner*>();
        if (copying && !spinner) {
            spinner = new ProgressSpinner(/*compact=*/true, button);
            spinner->setFixedSize(18, 18);
            // Centred by hand, as the button has no layout: in a button 32 by 32 the spinner sits
            // at 7, 7.
            spinner->move((button->width() - 18) / 2, (button->height() - 18) / 2);
            button->setIcon(QIcon());
            spinner->show();
        } else if (!copying && spinner) {
            delete spinner;
            setThemedIcon(button, QStringLiteral("content_copy"), 22);
        }
    }
}

QCoro::Task<> SharedDeckBrowseDialog::copyDeck(QString sharedDeckId)
{
    // One copy at a time: a press during a running copy does nothing.
    if (m_copying || !m_service)
        co_return;
    setCopying(true);
    QPointer self(this);
    SharedVocabDeckService& service = *m_service;
    try {
        const VocabDeck deck = co_await service.copySharedDeckToLocal(sharedDeckId);
        if (!self)
            co_return;
        // Has to precede the copied signal, whose handler in showSharedDeckBrowser() pops the
        // route; the dialog must not be touched after that.
        self->setCopying(false);
        // The snack bar belongs to the window: it outlives this dialog.
        SnackBarHost::show(self, QStringLiteral("Copied \"%1\" to My Decks.").arg(deck.name));
        // The last use of the dialog. Returning at once skips the setCopying(false) at the end,
        // which is there for failures.
        emit self->copied(deck);
        co_return;
    } catch (...) {
        reportActionFailure(self, std::current_exception(), "copy a shared deck");
    }
    // The dialog may have been closed during the wait, in which case there are no buttons left to
    // restore.
    if (self)
        self->setCopying(false);
}

// ---- routes ----

QCoro::Task<std::optional<DeckMetadataDraft>> showDeckMetadataDialog(QPointer<QWidget> context,
                                                                    std::optional<VocabDeck> deck)
{
    // Created without a parent: pushDialog() either puts it in the route or deletes it.
    auto* box = new DeckMetadataDialog(std::move(deck));
    const QVariant answer = co_await pushDialog(context, DeckMetadataDialog::kRouteName, box,
                                                [box](Navigator* nav, const Route* route) {
        // The navigator is the receiver, so the connection ends when either it or the dialog is
        // destroyed.
        QObject::connect(box, &DeckMetadataDialog::cancelled, nav, [nav, route] { nav->popRoute(route); });
        QObject::connect(box, &DeckMetadataDialog::saved, nav, [nav, route](const DeckMetadataDraft& d) {
            nav->popRoute(route, QVariant::fromValue(d));
        });
        // Once the dialog is up, the name takes the keyboard.
        QTimer::singleShot(0, box->nameField(), [field = box->nameField()] { field->setFocus(); });
    });
    // Only the saved handler closes the route with this type. A cancelled dialog, or one that
    // found no navigator, gives another type and so no draft.
    if (answer.metaType() != QMetaType::fromType<DeckMetadataDraft>())
        co_return std::nullopt;
    co_return answer.value<DeckMetadataDraft>();
}

QCoro::Task<std::optional<CsvImportDraft>> showCsvImportDialog(QPointer<QWidget> context, std::optional<VocabDeck> target)
{
    auto* box = new CsvImportDialog(std::move(target));
    const QVariant answer =
        co_await pushDialog(context, CsvImportDialog::kRouteName, box, [box](Navigator* nav, const Route* route) {
            QObject::connect(box, &CsvImportDialog::cancelled, nav, [nav, route] { nav->popRoute(route); });
            QObject::connect(box, &CsvImportDialog::imported, nav, [nav, route](const CsvImportDraft& d) {
                nav->popRoute(route, QVariant::fromValue(d));
            });
        });
    if (answer.metaType() != QMetaType::fromType<CsvImportDraft>())
        co_return std::nullopt;
    co_return answer.value<CsvImportDraft>();
}

QCoro::Task<> showCsvExportDialog(QPointer<QWidget> context, QString deckName, QString csv)
{
    auto* box = new CsvExportDialog(deckName, csv);
    // The answer is dropped, since Close and Copy end the dialog in the same way; awaiting it
    // makes the task last until the dialog is gone.
    co_await pushDialog(context, CsvExportDialog::kRouteName, box, [box](Navigator* nav, const Route* route) {
        QObject::connect(box, &CsvExportDialog::closed, nav, [nav, route] { nav->popRoute(route); });
    });
}

// Returns the deck that was copied. The first successful copy closes the browser, so at most one
// deck comes back; closing it without a copy gives none. A failed copy emits nothing and leaves
// the browser open for another try.
QCoro::Task<std::optional<VocabDeck>> showSharedDeckBrowser(QPointer<QWidget> context, SharedVocabDeckService* service)
{
    auto* box = new SharedDeckBrowseDialog(service);
    const QVariant answer = co_await pushDialog(context, SharedDeckBrowseDialog::kRouteName, box,
                                                [box](Navigator* nav, const Route* route) {
        QObject::connect(box, &SharedDeckBrowseDialog::closed, nav, [nav, route] { nav->popRoute(route); });
        QObject::connect(box, &SharedDeckBrowseDialog::copied, nav, [nav, route](const VocabDeck& deck) {
            nav->popRoute(route, QVariant::fromValue(deck));
        });
    });
    if (answer.metaType() != QMetaType::fromType<VocabDeck>())
        co_return std::nullopt;
    co_return answer.value<VocabDeck>();
}

} // namespace zyv

#include "moc_vocab_deck_dialogs.cpp"
