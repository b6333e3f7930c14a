/*
 * Lets the learner put words into a vocabulary deck: a button opens a sheet that lists decks and
 * can create a new one. A press leads to showAddToVocabDeckSheet, which normalizes the words,
 * finds the services through the app frame and pushes the sheet as a route. Within the sheet,
 * choosing a deck and creating one both end in addToDeck, the step that sets the busy flag and, on
 * success, emits finished, which pops the route. The adding is a coroutine, so the sheet may be
 * gone when it resumes.
 */
#include "shared/widgets/add_to_vocab_deck_button.h"

#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/action_failure.h"
#include "shared/widgets/add_to_deck_action.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_frame.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace zyv {

namespace {

// The format is fixed to plain text because QLabel otherwise guesses, and would render markup
// found in a word.
QLabel* plain(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Treats whitespace alone like a missing value, so that a caller can go on to its next choice.
std::optional<QString> notBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

QFrame* thinDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

// One deck of the sheet's list: icon, name, study order and an add icon, pressed as a whole.
PressableRow* deckRow(const VocabDeck& deck)
{
    auto* row = new PressableRow;
    row->setObjectName(QStringLiteral("addToDeckChoice"));
    row->setAccessibleName(deck.name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(14);
    auto* icon = new QLabel;
    setThemedIcon(icon, QStringLiteral("style"), 22);
    // The icon lets the mouse through, so a press on it lands on the row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(PressableRow::rowLabel(deck.name, QStringLiteral("deckName")));
    auto* order = PressableRow::rowLabel(label(deck.studyOrderMode), QStringLiteral("deckStudyOrder"));
    order->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(order);
    layout->addLayout(texts, 1);
    auto* add = new QLabel;
    setThemedIcon(add, QStringLiteral("add"), 22);
    add->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(add);
    return row;
}

} // namespace

// Goes through the candidates in order, storing each under its normalized key. For keys A, B and a
// second A the result has two entries: the second A in first place, then B.
std::vector<VocabDeckCandidate> distinctVocabCandidates(const std::vector<VocabDeckCandidate>& candidates)
{
    std::vector<VocabDeckCandidate> out;
    // Holds indexes into the result rather than pointers, which would dangle when the vector
    // grows.
    std::map<QString, size_t> placeOfKey;
    for (const auto& candidate : candidates) {
        const auto key = normalizeVocabStrongsKey(candidate.strongsKey);
        if (!key)
            continue;
        VocabDeckCandidate c = candidate;
        c.strongsKey = *key;
        // A repeated key replaces the earlier candidate whole, with no merging of their fields,
        // and keeps its position.
        if (auto found = placeOfKey.find(*key); found != placeOfKey.end()) {
            out[found->second] = std::move(c);
            continue;
        }
        placeOfKey.emplace(*key, out.size());
        out.push_back(std::move(c));
    }
    return out;
}

QString addToVocabDeckSheetTitle(const std::vector<VocabDeckCandidate>& candidates)
{
    // An empty list also takes this branch and reads "Add 0 words".
    if (candidates.size() != 1)
        return QStringLiteral("Add %1 words").arg(candidates.size());
    const auto& c = candidates.front();
    // A key that cannot be normalized is still shown, trimmed, so the title has something to name.
    const QString key = normalizeVocabStrongsKey(c.strongsKey).value_or(c.strongsKey.trimmed());
    auto form = notBlank(c.originalWord);
    if (!form)
        form = notBlank(c.lemma);
    return form ? QStringLiteral("Add ") + *form + u' ' + key : QStringLiteral("Add ") + key;
}

// Builds the fixed parts once: title, list area, new-deck button and hidden form. Only the list
// area's content is replaced later, by reload and showDecks. Both service references must outlive
// the sheet.
AddToVocabDeckSheet::AddToVocabDeckSheet(VocabDeckRepository& decks, AddToVocabDeckService& service,
                                         std::vector<VocabDeckCandidate> candidates, QWidget* parent)
    : QWidget(parent), m_decks(decks), m_service(service), m_candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("addToVocabDeckSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 10, 24, 16);
    outer->setSpacing(10);
    addSheetDragHandle(outer);
    outer->addSpacing(6);

    m_title = plain(addToVocabDeckSheetTitle(m_candidates), this);
    m_title->setObjectName(QStringLiteral("addToVocabDeckTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(22);
    m_title->setFont(tf);
    outer->addWidget(m_title);

    m_listArea = new QVBoxLayout;
    m_listArea->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_listArea, 1);

    m_newDeck = new AppButton(QStringLiteral("New deck"), QStringLiteral("add"), AppButton::Style::text, this);
    m_newDeck->setObjectName(QStringLiteral("newDeckButton"));
    connect(m_newDeck, &QPushButton::clicked, this, [this] { showNewDeckForm(true); });
    outer->addWidget(m_newDeck, 0, Qt::AlignLeft);

    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    m_newName = new QLineEdit(m_form);
    m_newName->setObjectName(QStringLiteral("newDeckName"));
    m_newName->setPlaceholderText(QStringLiteral("New deck name"));
    m_newName->setAccessibleName(QStringLiteral("New deck name"));
    form->addWidget(m_newName);
    auto* formButtons = new QHBoxLayout;
    formButtons->addStretch(1);
    m_cancel = new AppButton(QStringLiteral("Cancel"), QString(), AppButton::Style::text, m_form);
    m_cancel->setObjectName(QStringLiteral("newDeckCancel"));
    m_create = new AppButton(QStringLiteral("Create and add"), QString(), AppButton::Style::filled, m_form);
    m_create->setObjectName(QStringLiteral("createDeckAndAdd"));
    m_create->setDefault(true);
    formButtons->addWidget(m_cancel);
    formButtons->addWidget(m_create);
    form->addLayout(formButtons);
    outer->addWidget(m_form);
    m_form->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] { showNewDeckForm(false); });
    // The button and the Return key share one start; createAndAdd itself turns away a blank name
    // or a second start during an add.
    auto startCreate = [this] { spawn(createAndAdd(), "create a deck and add"); };
    connect(m_create, &QPushButton::clicked, this, startCreate);
    connect(m_newName, &QLineEdit::returnPressed, this, startCreate);

    // Comes last because it fills the list area laid out above.
    reload();
}

QString AddToVocabDeckSheet::title() const { return m_title->text(); }

void AddToVocabDeckSheet::reload()
{
    m_loading = true;
    // The old widget is hidden at once, since deleteLater removes it only when control is back in
    // the event loop.
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    // This message is also the context of the timer below: if it is destroyed first, the pending
    // read is dropped with it and never touches a dead sheet.
    auto* loading = new LoadingMessage(QStringLiteral("Loading vocabulary decks..."), /*compact=*/true);
    m_list = loading;
    m_listArea->addWidget(loading);
    // The list is read after the sheet is up, so that a slow store never holds the tap that opened it.
    QTimer::singleShot(0, loading, [this] { loadDecks(); });
}

// A read that throws is logged and leaves the list empty, so the learner sees the same text as
// with no decks and can still create one.
void AddToVocabDeckSheet::loadDecks()
{
    std::vector<VocabDeck> decks;
    try {
        decks = m_decks.decks();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "deck list for the add-to-deck sheet:" << errorText(e);
    }
    showDecks(decks);
}

// Replaces whatever fills the list area, normally the loading message, with either the empty text
// or a scrolling list of rows.
void AddToVocabDeckSheet::showDecks(const std::vector<VocabDeck>& decks)
{
    if (m_list) {
        m_list->hide();
        m_list->deleteLater();
    }
    m_loading = false;
    if (decks.empty()) {
        auto* empty = plain(QStringLiteral("Create a deck to save this word."));
        empty->setObjectName(QStringLiteral("addToDeckEmpty"));
        m_list = empty;
        m_listArea->addWidget(empty);
        return;
    }
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    bool first = true;
    for (const auto& deck : decks) {
        if (!first)
            rows->addWidget(thinDivider());
        first = false;
        auto* row = deckRow(deck);
        // The list can arrive while an add is running. setBusy reaches only the rows that exist
        // when it is called, so new ones take the current state here.
        row->setEnabled(!m_busy);
        // The deck is captured by value, because the vector it comes from is gone by the time a
        // row is pressed.
        connect(row, &QAbstractButton::clicked, this,
                [this, deck] { spawn(addToDeck(deck), "add to a deck"); });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("addToDeckList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // A short list asks for just its own height and a long one for at most 240 pixels: rows
    // totalling 150 give 150, while 600 give 240 and the rest scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 240));
    m_list = scroll;
    m_listArea->addWidget(scroll);
}

void AddToVocabDeckSheet::showNewDeckForm(bool shown)
{
    // While an add runs the form stays as it is, whichever way the caller wants to switch it.
    if (m_busy)
        return;
    m_formShown = shown;
    m_form->setVisible(shown);
    m_newDeck->setVisible(!shown);
    if (shown)
        m_newName->setFocus();
}

void AddToVocabDeckSheet::setBusy(bool busy)
{
    m_busy = busy;
    // Rows are found by the object name that deckRow gives them, so the two strings must stay the
    // same.
    for (auto* row : findChildren<PressableRow*>(QStringLiteral("addToDeckChoice")))
        row->setEnabled(!busy);
    m_newDeck->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_create->setEnabled(!busy);
}

// Creates the deck synchronously and hands it to addToDeck. The busy flag is only checked here and
// is set there; setting it here as well would make addToDeck return without adding anything.
QCoro::Task<> AddToVocabDeckSheet::createAndAdd()
{
    const QString name = m_newName->text().trimmed();
    if (name.isEmpty() || m_busy)
        co_return;
    VocabDeck deck;
    try {
        deck = m_service.createDeck(name, VocabDeckSettings{});
    } catch (...) {
        // Nothing has been suspended yet, so the sheet itself can serve as the context.
        reportActionFailure(this, std::current_exception(), "create a deck");
        co_return;
    }
    co_await addToDeck(std::move(deck));
}

// Takes the deck by value so that it lives in the coroutine frame, whatever happens to the
// caller's copy during the wait.
QCoro::Task<> AddToVocabDeckSheet::addToDeck(VocabDeck deck)
{
    if (m_busy)
        co_return;
    setBusy(true);
    // The sheet can be closed during the wait below. Whatever is needed afterwards is therefore a
    // local, and the sheet is reached only through this pointer once it has been checked.
    QPointer self(this);
    AddToVocabDeckService& service = m_service;
    const auto candidates = m_candidates;
    std::vector<VocabDeckItem> stored;
    try {
        stored = co_await service.addCandidates(deck.deckId, candidates);
    } catch (...) {
        const auto error = std::current_exception();
        // Cards stored before the failure stay; the learner may try again.
        reportActionFailure(self, error, "add to a deck");
        if (self)
            self->setBusy(false);
        co_return;
    }
    if (!self)
        co_return;
    // The counts can differ: two cards stored out of three words reads "Added 2 of 3".
    SnackBarHost::show(self, QStringLiteral("Added %1 of %2 to %3.").arg(stored.size()).arg(candidates.size()).arg(deck.name));
    // Busy is left set, so no second add can start while the sheet is closing.
    emit self->finished();
}

void AddToVocabDeckSheet::paintEvent(QPaintEvent* event)
{
    paintSheetBackground(this);
    (void)event;
}

QCoro::Task<> showAddToVocabDeckSheet(QPointer<QWidget> context, std::vector<VocabDeckCandidate> candidates)
{
    if (!context)
        co_return;
    // Normalizing comes before the service lookup, so a call with no usable word ends silently,
    // without the notice about missing decks.
    auto usable = distinctVocabCandidates(candidates);
    if (usable.empty())
        co_return;
    auto* app = AppFrame::of(context);
    auto* service = app ? app->services().find<AddToVocabDeckService>() : nullptr;
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!service || !navigator) {
        SnackBarHost::show(context, kVocabDecksUnavailable);
        co_return;
    }
    VocabDeckRepository* decks = app->services().find<VocabDeckRepository>();
    // A repository that is not registered by itself is taken from the deck service, so only the
    // service is required.
    if (!decks)
        decks = &service->decks();
    auto* sheet = new AddToVocabDeckSheet(*decks, *service, std::move(usable));
    auto route = std::make_unique<Route>(RouteSettings{AddToVocabDeckSheet::kRouteName, {}}, RouteKind::sheet, sheet);
    // Taken before the route is moved into push, so that finished can name exactly this route to
    // pop.
    const Route* routePtr = route.get();
    QObject::connect(sheet, &AddToVocabDeckSheet::finished, navigator, [navigator, routePtr] {
        if (navigator)
            navigator->popRoute(routePtr);
    });
    co_await navigator->push(std::move(route));
}

// A candidate whose key cannot be normalized leaves the button disabled, because
// distinctVocabCandidates would drop it and no sheet would open.
AddToVocabDeckButton::AddToVocabDeckButton(std::optional<VocabDeckCandidate> candidate, int iconSize, bool compact,
                                           QString tooltip, QWidget* parent)
    : QToolButton(parent), m_candidate(std::move(candidate)), m_iconSize(iconSize)
{
    setObjectName(QStringLiteral("addToVocabDeckButton"));
    setToolTip(tooltip);
    setAccessibleName(tooltip.isEmpty() ? QStringLiteral("Add to vocabulary deck") : tooltip);
    setAutoRaise(true);
    setIconSize(QSize(iconSize, iconSize));
    // Compact: a fixed square with the icon centred. No style sheet: a style-sheeted button keeps
    // the application's palette, and its icon would stay black on a dark page.
    if (compact)
        setFixedSize(28, 28);
    setEnabled(m_candidate && normalizeVocabStrongsKey(m_candidate->strongsKey).has_value());
    refreshIcon();
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_candidate)
            spawn(showAddToVocabDeckSheet(QPointer<QWidget>(this), {*m_candidate}), "add-to-deck sheet");
    });
}

void AddToVocabDeckButton::changeEvent(QEvent* event)
{
    // The icon is drawn in a fixed colour, so it must be made again when the palette or the
    // enabled state changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
    QToolButton::changeEvent(event);
}

void AddToVocabDeckButton::refreshIcon()
{
    // The colour is picked for the button's state here, since the icon is given one explicit
    // colour.
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    setIcon(AppIcon::icon(QStringLiteral("playlist_add"), palette().color(group, QPalette::ButtonText), m_iconSize));
}

} // namespace zyv

#include "moc_add_to_vocab_deck_button.cpp"
