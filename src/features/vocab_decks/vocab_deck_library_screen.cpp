/*
 * Shows the learner's vocabulary decks as a list with a detail pane, and runs the deck actions
 * started from them. Data flows one way: refresh() draws the loading state, load() fills m_data
 * from the store, and render() rebuilds the body from m_data and m_selectedId. Buttons that start
 * a coroutine go through run(), which waits for it and reports what it throws. Actions that change
 * decks or items write through the store or a service, set m_selectedId where another deck should
 * be shown, then call refresh() instead of editing m_data. After a wait, a coroutine must check
 * that the screen still exists before using its members.
 */
#include "features/vocab_decks/vocab_deck_library_screen.h"

#include "core/links/app_link.h"
#include "core/links/app_link_route_target.h"
#include "core/user_data/vocab_deck_csv.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "features/vocab_decks/shared_deck_link_banner.h"
#include "features/vocab_decks/vocab_deck_dialogs.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/action_failure.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_navigation_bar.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/labeled_progress_bar.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace zyv {

namespace {

// Plain text is set because QLabel otherwise detects rich text by itself: a deck named
// "<b>Verbs</b>" has to show those characters as typed. The label is made without a parent and
// gets one from the layout it is put in.
QLabel* libraryLabel(const QString& text, const QString& objectName = {}, bool wrap = true)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    // Hebrew or Greek text (a deck name, a lemma) keeps to the left edge like the rest of the pane.
    label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    return label;
}

// Starts from the label's own font and changes only size and weight, so the family still follows
// the application. It wraps unless the caller turns that off, as the empty state does.
QLabel* heading(const QString& text, const QString& objectName, int pixelSize)
{
    auto* label = libraryLabel(text, objectName);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// A chip that only shows a value.
ChipButton* infoChip(const QString& text)
{
    auto* chip = new ChipButton(text);
    chip->setObjectName(QStringLiteral("deckChip"));
    // Both settings are needed: no focus policy keeps the keyboard out, and mouse transparency
    // hands presses to the widget behind. The chip stays enabled, so it isn't drawn in the
    // disabled colours.
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    return chip;
}

// The button has an icon and no text, so the tooltip also serves as its name for screen readers.
// Used for the bar and, through itemAction(), for the item rows.
QToolButton* barAction(const QString& icon, const QString& tooltip, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    setThemedIcon(button, icon, 24);
    return button;
}

// The scroll area takes ownership of the content. With a resizable widget the content follows the
// viewport's width, which wrapped labels and flow layouts need to break their lines, as there is
// no horizontal bar to reach anything wider.
QScrollArea* scrollingArea(QWidget* content, const QString& objectName)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// One line of text cut with an ellipsis at the width it is given.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QString text) : m_text(std::move(text))
    {
        setObjectName(QStringLiteral("deckTileName"));
        // The ignored horizontal policy lets the layout give the label whatever width is left.
        // With a preferred width, one long deck name would ask for its full length.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }
    // A minimum width of zero lets the tile get narrower than its name; the height stays one line.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    // The text is cut here from the current width, so a resize needs only a repaint and text()
    // keeps returning the whole name.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// A deck of the list: a card with its name and subtitle; the shown deck is highlighted and ticked.
class DeckTile : public PressableRow {
public:
    // The child widgets let the mouse through, so a press anywhere on the card reaches the row
    // itself. The accessible name is set by hand because the visible one is painted by
    // ElidedLabel, which offers no text to screen readers.
    DeckTile(const VocabDeck& deck, const QString& subtitle, bool selected) : m_selected(selected)
    {
        setObjectName(QStringLiteral("deckTile"));
        setAccessibleName(deck.name);
        setProperty("deckId", deck.deckId);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        auto* icon = new QLabel;
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        setThemedIcon(icon, QStringLiteral("style"), 24);
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new ElidedLabel(deck.name);
        QFont f = name->font();
        f.setBold(true);
        name->setFont(f);
        texts->addWidget(name);
        texts->addWidget(PressableRow::rowLabel(subtitle, QStringLiteral("deckTileSubtitle")));
        row->addLayout(texts, 1);
        if (selected) {
            auto* check = new QLabel;
            check->setObjectName(QStringLiteral("deckTileCheck"));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            setThemedIcon(check, QStringLiteral("check"), 22);
            row->addWidget(check);
        }
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before the base class paints. Qt allows one active
            // painter on a widget at a time, so a painter still open here would make one opened in
            // the base fail.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = palette().color(QPalette::Text);
            fill.setAlphaF(0.04);
            QColor border = palette().color(QPalette::Mid);
            if (m_selected) {
                fill = palette().color(QPalette::Highlight);
                fill.setAlphaF(0.16);
                border = palette().color(QPalette::Highlight);
            }
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            // The half-pixel inset puts the 1-pixel pen on whole pixels: in a tile 200 wide the
            // outline runs from 0.5 to 199.5 and covers 0 to 1 and 199 to 200. Without it, half
            // the border would fall outside the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
        PressableRow::paintEvent(event);
    }

private:
    bool m_selected;
};

// An item's position on a disc of the theme's primary colour, read when painted: a style sheet's
// palette(highlight) is the default palette's blue, not the theme's.
class DeckItemBadge final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // QLabel's own painting is not called, so the number is drawn here after the disc. Each colour
    // falls back to the palette when the theme's scheme has no valid one.
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& scheme = AppTheme::active().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Highlight));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(scheme.onPrimary.isValid() ? scheme.onPrimary : palette().color(QPalette::HighlightedText));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The stored order counts from 0 and the badge from 1, so a sortOrder of 4 shows 5. The equal
// fixed sides are what make the painted ellipse a circle.
QWidget* itemBadge(int64_t sortOrder)
{
    auto* badge = new DeckItemBadge(QString::number(sortOrder + 1));
    badge->setObjectName(QStringLiteral("deckItemBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(32, 32);
    return badge;
}

// An action that doesn't apply is disabled instead of left out, so the buttons stay in the same
// columns from row to row.
QToolButton* itemAction(const QString& icon, const QString& tooltip, const QString& objectName, bool enabled)
{
    auto* button = barAction(icon, tooltip, objectName);
    button->setEnabled(enabled);
    return button;
}

} // namespace

// The services are kept as pointers, and a missing store or service is looked for where load(),
// creating, CSV and sharing need it. The screen therefore opens first, and the lack shows up as a
// logged load error or a reported action failure.
VocabDeckLibraryScreen::VocabDeckLibraryScreen(ServiceContainer& services, const QVariant& arguments, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabDeckLibraryScreen"));
    m_store = services.find<VocabDeckRepository>();
    m_adder = services.find<AddToVocabDeckService>();
    m_csv = services.find<VocabDeckCsvService>();
    m_shared = services.find<SharedVocabDeckService>();
    if (auto args = routeArgumentAs<VocabDeckRouteArgs>(arguments))
        m_args = *args;
    // A blank id counts as none, and " abc " selects "abc". Whether such a deck exists is not
    // known yet; load() checks it and falls back to the first deck.
    if (m_args.deckId && !m_args.deckId->trimmed().isEmpty())
        m_selectedId = m_args.deckId->trimmed();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tutorial = new TutorialHelpButton(QStringLiteral("first-deck"), QStringLiteral("Watch tutorial"));
    auto* import = barAction(QStringLiteral("file_upload"), QStringLiteral("Import CSV"), QStringLiteral("importCsvAction"));
    auto* browse = barAction(QStringLiteral("public"), QStringLiteral("Browse shared decks"), QStringLiteral("browseSharedAction"));
    auto* create = barAction(QStringLiteral("add"), QStringLiteral("Create deck"), QStringLiteral("createDeckAction"));
    // The name given to run() is only used to report a failure; the empty state's buttons use the
    // same ones for the same actions.
    connect(import, &QToolButton::clicked, this, [this] { run(importDeck(), "import a deck"); });
    connect(browse, &QToolButton::clicked, this, [this] { run(browseSharedDecks(), "browse shared decks"); });
    connect(create, &QToolButton::clicked, this, [this] { run(editDeck(), "create a deck"); });
    m_bar = new AppNavigationBar(QStringLiteral("Vocabulary Decks"), this, {tutorial, import, browse, create});
    layout->addWidget(m_bar);

    m_bodyArea = new QWidget(this);
    m_bodyArea->setObjectName(QStringLiteral("deckLibraryBody"));
    // The body's width, not the window's, decides between one and two panes, so eventFilter()
    // watches this widget's resizes.
    m_bodyArea->installEventFilter(this);
    m_bodyLayout = new QVBoxLayout(m_bodyArea);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    layout->addWidget(m_bodyArea, 1);

    // The banner is added before any content and render() appends below it. As render() replaces
    // only m_content, the banner and its state survive each rebuild.
    const QString sharedKey = m_args.sharedDeckKey.value_or(QString()).trimmed();
    if (!sharedKey.isEmpty()) {
        m_banner = new SharedDeckLinkBanner(m_shared, sharedKey, m_bodyArea);
        m_bodyLayout->addWidget(m_banner);
        connect(m_banner, &SharedDeckLinkBanner::deckCopied, this, [this](const VocabDeck& deck) {
            // Selected before the reload, so load() finds the copied deck in the fresh data and
            // keeps it shown.
            m_selectedId = deck.deckId;
            refresh();
        });
    }
    // Only the loading state is drawn now. The read waits for the event loop, so whoever creates
    // the screen can still connect to loaded() in time.
    refresh();
}

VocabDeckLibraryScreen::~VocabDeckLibraryScreen() = default;

// The selected deck if the loaded data has it, otherwise the first deck, otherwise nothing. An
// empty result is what makes render() choose the empty state. The deck is returned by value, so it
// doesn't depend on m_data staying the same.
std::optional<VocabDeck> VocabDeckLibraryScreen::shownDeck() const
{
    if (auto deck = m_data.deckById(m_selectedId))
        return deck;
    if (m_data.decks.empty())
        return std::nullopt;
    return m_data.decks.front();
}

void VocabDeckLibraryScreen::refresh()
{
    // Each call takes a new number and its timer acts only if that number is still the latest. Two
    // calls in a row take 1 and 2: the first timer sees 1 against 2 and does nothing, the second
    // loads.
    const int request = ++m_loadRequest;
    m_loading = true;
    render();
    // Once round the event loop: the loading state is drawn, and of loads started together only
    // the last one reads. The screen's own timer: a screen closed first leaves nothing waiting.
    QTimer::singleShot(0, this, [this, request] {
        if (request == m_loadRequest)
            load();
    });
}

void VocabDeckLibraryScreen::load()
{
    // Read into a local first, so m_data is replaced in one step and a load that throws halfway
    // leaves no mix of old and new decks.
    DeckLibraryData data;
    try {
        // Thrown inside the try on purpose of flow: a missing store takes the same path as a
        // failed read, a log entry and an empty library.
        if (!m_store)
            throw std::runtime_error("no deck store in the container");
        data = loadDeckLibrary(*m_store);
    } catch (const std::exception& e) {
        // A failed load shows the library as empty.
        qCWarning(lcUi).noquote() << "deck library load:" << errorText(e);
        data = DeckLibraryData{};
    }
    m_data = std::move(data);
    // The selection may name a deck that was deleted, or one the route asked for that isn't there.
    // With decks a and b and a selection of c, it becomes a; with no decks it becomes empty.
    if (!m_data.deckById(m_selectedId))
        m_selectedId = m_data.decks.empty() ? std::nullopt : std::optional<QString>(m_data.decks.front().deckId);
    // Must be cleared before render(), which would otherwise draw the loading message again.
    // loaded() follows the rebuild and is emitted after a failed load too.
    m_loading = false;
    render();
    emit loaded();
}

// Needs no reload, because m_data already holds the items and progress of the listed decks; only
// the body is rebuilt.
void VocabDeckLibraryScreen::selectDeck(const QString& deckId)
{
    m_selectedId = deckId;
    render();
}

// Waits for an action and reports its exception, which would otherwise stay unseen in the task.
// The action is already running when it gets here: a QCoro task starts when called and keeps what
// it throws until it is awaited.
void VocabDeckLibraryScreen::run(QCoro::Task<> action, const char* what)
{
    // Everything is passed as a parameter and nothing is captured. Parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement. The label is a bare pointer held across the wait, so callers must pass a string
    // literal or something that lives as long.
    [](QPointer<VocabDeckLibraryScreen> self, QCoro::Task<> task, const char* label) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            // The pointer is null by now if the screen was destroyed while the action waited.
            reportActionFailure(self, std::current_exception(), label);
        }
    }(QPointer(this), std::move(action), what);
}

bool VocabDeckLibraryScreen::wantsTwoPanes() const { return m_bodyArea->width() >= kTwoPaneMinWidth; }

// The resize is only observed here and then passed on. Rebuilding happens when the layout changes,
// not on each pixel of a drag. The loading and empty states are excluded because render() doesn't
// update m_twoPane for them, so a mismatch there would rebuild on every resize.
bool VocabDeckLibraryScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A width that crosses the line lays the body out again from the data already loaded.
    if (watched == m_bodyArea && event->type() == QEvent::Resize && !m_loading && !m_data.decks.empty() &&
        wantsTwoPanes() != m_twoPane)
        render();
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole body with one of four: loading, empty, two panes or a single column. The
// widgets are new each time, so scroll positions start again from the top.
void VocabDeckLibraryScreen::render()
{
    // The old body goes later: a press inside it may be what asked for this.
    if (m_content) {
        // Hidden at once because deletion waits for the event loop: a hidden widget takes no room
        // in the layout, so the old and new bodies don't share the space meanwhile.
        m_content->hide();
        m_content->deleteLater();
    }
    QWidget* content = nullptr;
    const auto shown = shownDeck();
    // Checked before the decks, since during a refresh m_data still holds the previous load.
    if (m_loading) {
        content = new LoadingMessage(QStringLiteral("Loading vocabulary decks..."));
    } else if (!shown) {
        content = buildEmptyState();
    } else if ((m_twoPane = wantsTwoPanes())) {
        // The condition that led here also stored its result in m_twoPane, for this branch and for
        // the single column. eventFilter() compares later widths with it.
        content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Side by side, each pane has its own scroll area, so a long item list scrolls without
        // moving the deck list. The single column below puts both in one.
        auto* list = scrollingArea(buildDeckList(*shown, false), QStringLiteral("deckListPane"));
        list->setFixedWidth(kDeckListWidth);
        row->addWidget(list);
        auto* divider = new QFrame;
        divider->setObjectName(QStringLiteral("deckPaneDivider"));
        divider->setFrameShape(QFrame::VLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
        row->addWidget(divider);
        row->addWidget(scrollingArea(buildDetailPane(*shown), QStringLiteral("deckDetailPane")), 1);
    } else {
        auto* column = new QWidget;
        auto* v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(buildDeckList(*shown, true));
        v->addWidget(buildDetailPane(*shown));
        v->addStretch(1);
        content = scrollingArea(column, QStringLiteral("deckLibraryColumn"));
    }
    // Remembered so that the next render() can remove it. Adding it to the layout makes m_bodyArea
    // its owner.
    m_content = content;
    m_bodyLayout->addWidget(content, 1);
}

// Also what a failed load shows, since that leaves no decks either.
QWidget* VocabDeckLibraryScreen::buildEmptyState()
{
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("deckLibraryEmpty"));
    auto* center = new QVBoxLayout(outer);
    auto* block = new QWidget;
    block->setMaximumWidth(460);
    auto* v = new QVBoxLayout(block);
    v->setSpacing(14);
    auto* icon = new QLabel;
    setThemedIcon(icon, QStringLiteral("style"), 48);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = heading(QStringLiteral("No vocabulary decks yet"), QStringLiteral("deckLibraryEmptyTitle"), 20);
    // One line: wrapped inside the centred block it lost its last word below the label's height.
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* create = new AppButton(QStringLiteral("Create"), QStringLiteral("add"), AppButton::Style::filled);
    create->setObjectName(QStringLiteral("emptyCreateButton"));
    create->setDefault(true);
    auto* import = new AppButton(QStringLiteral("Import CSV"), QStringLiteral("file_upload"), AppButton::Style::outlined);
    import->setObjectName(QStringLiteral("emptyImportButton"));
    buttons->addWidget(create);
    buttons->addWidget(import);
    buttons->addStretch(1);
    v->addLayout(buttons);
    connect(create, &QPushButton::clicked, this, [this] { run(editDeck(), "create a deck"); });
    connect(import, &QPushButton::clicked, this, [this] { run(importDeck(), "import a deck"); });
    // The stretches of 1 and 2 place the block above the middle: of 300 spare pixels, about 100 go
    // above it and 200 below.
    center->addStretch(1);
    center->addWidget(block, 0, Qt::AlignHCenter);
    center->addStretch(2);
    return outer;
}

QWidget* VocabDeckLibraryScreen::buildDeckList(const VocabDeck& shown, bool withHeading)
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("deckList"));
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    if (withHeading)
        v->addWidget(heading(QStringLiteral("My Decks"), QStringLiteral("myDecksHeading"), 18));
    for (const auto& deck : m_data.decks) {
        const auto found = m_data.progress.find(deck.deckId);
        // A deck may have no progress entry; its subtitle is then built without a summary.
        const auto summary = found == m_data.progress.end() ? std::nullopt
                                                            : std::optional<VocabDeckProgressSummary>(found->second);
        // Compared with the deck actually shown, not with m_selectedId, so the highlight also fits
        // when shownDeck() fell back to the first deck.
        auto* tile = new DeckTile(deck, deckSubtitle(deck, summary), deck.deckId == shown.deckId);
        connect(tile, &QAbstractButton::clicked, this, [this, id = deck.deckId] { selectDeck(id); });
        v->addWidget(tile);
    }
    // In its own pane the list needs the stretch to keep its tiles at the top. In the single
    // column the detail follows directly, and render() adds the stretch after it.
    if (!withHeading)
        v->addStretch(1);
    return list;
}

QWidget* VocabDeckLibraryScreen::buildDetailPane(const VocabDeck& deck)
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("deckDetail"));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(20, 16, 20, 20);
    v->setSpacing(12);
    v->addWidget(heading(deck.name, QStringLiteral("deckDetailName"), 22));
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("deckSettingChips"));
    auto* chipFlow = new FlowLayout(chips);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    chipFlow->addWidget(infoChip(label(deck.studyOrderMode)));
    chipFlow->addWidget(infoChip(label(deck.visibility)));
    if (deck.language)
        chipFlow->addWidget(infoChip(label(*deck.language)));
    v->addWidget(chips);
    if (deck.description && !deck.description->trimmed().isEmpty())
        v->addWidget(libraryLabel(*deck.description, QStringLiteral("deckDetailDescription")));

    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("deckActions"));
    auto* actionFlow = new FlowLayout(actions);
    actionFlow->setContentsMargins(0, 0, 0, 0);
    // A non-empty slug is what counts as shared here. It turns "Publish" into "Update Share" and
    // adds "Unpublish" and "Copy Link".
    const bool shared = deck.shareSlug && !deck.shareSlug->isEmpty();
    // This helper captures by reference but is used only while the method runs. The handlers
    // outlive it: connect keeps its own copy of each, so they must capture the deck by value, as a
    // reference would dangle after the next load.
    auto action = [&](const QString& text, const QString& icon, auto&& onPressed, bool primary = false) {
        auto* button = new QPushButton(text);
        button->setObjectName(QStringLiteral("deckAction"));
        button->setDefault(primary);
        setThemedIcon(button, icon, 18);
        connect(button, &QPushButton::clicked, this, onPressed);
        actionFlow->addWidget(button);
    };
    action(QStringLiteral("Edit"), QStringLiteral("edit"), [this, deck] { run(editDeck(deck), "edit a deck"); }, true);
    action(QStringLiteral("Import"), QStringLiteral("file_upload"), [this, deck] { run(importDeck(deck), "import into a deck"); });
    action(QStringLiteral("Export"), QStringLiteral("table_chart"), [this, deck] { run(exportDeck(deck), "export a deck"); });
    action(shared ? QStringLiteral("Update Share") : QStringLiteral("Publish"), QStringLiteral("public"),
           [this, deck] { run(publishDeck(deck), "publish a deck"); });
    if (shared) {
        action(QStringLiteral("Unpublish"), QStringLiteral("lock"), [this, deck] { run(unpublishDeck(deck), "unpublish a deck"); });
        action(QStringLiteral("Copy Link"), QStringLiteral("link"), [this, deck] { copyDeckLink(deck); });
    }
    action(QStringLiteral("Delete"), QStringLiteral("delete"), [this, deck] { run(deleteDeck(deck), "delete a deck"); });
    v->addWidget(actions);

    if (const auto found = m_data.progress.find(deck.deckId); found != m_data.progress.end()) {
        const auto& summary = found->second;
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("deckMasteryBar"));
        bar->setRange(0, 1000);
        // A range of 1000 gives the bar steps of a tenth of a percent: a ratio of 0.4567 becomes
        // 457, where a range of 100 would round it to 46.
        bar->setValue(int(std::lround(summary.masteryRatio() * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        v->addWidget(bar);
        auto* progress = new QWidget;
        progress->setObjectName(QStringLiteral("deckProgressChips"));
        auto* flow = new FlowLayout(progress);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(infoChip(QStringLiteral("%1 items").arg(summary.totalItems)));
        flow->addWidget(infoChip(masteredPercentLabel(summary)));
        flow->addWidget(infoChip(QStringLiteral("%1 due").arg(summary.dueItems)));
        flow->addWidget(infoChip(QStringLiteral("%1 lapsed").arg(summary.lapsedItems)));
        v->addWidget(progress);
    }

    v->addWidget(heading(QStringLiteral("Items"), QStringLiteral("deckItemsHeading"), 17));
    const auto itemsFound = m_data.items.find(deck.deckId);
    // Named so that the reference below has an empty list to bind to when the deck has no entry.
    // Both choices are existing vectors, so no items are copied.
    const std::vector<VocabDeckItem> none;
    const auto& items = itemsFound == m_data.items.end() ? none : itemsFound->second;
    if (items.empty())
        v->addWidget(libraryLabel(QStringLiteral("No items in this deck."), QStringLiteral("deckNoItems")));
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("deckItemTile"));
        row->setProperty("strongsKey", item.strongsKey);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(12);
        // The badge shows the stored order, while the move buttons below are enabled by the row's
        // place in this list.
        h->addWidget(itemBadge(item.sortOrder), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A left-to-right mark first: the lemma then the key read from the left, whatever the script.
        texts->addWidget(libraryLabel(QChar(0x200E) + deckItemTitle(item), QStringLiteral("deckItemTitle")));
        if (const QString sub = deckItemSubtitle(item); !sub.isEmpty()) {
            auto* subtitle = libraryLabel(sub, QStringLiteral("deckItemSubtitle"));
            subtitle->setForegroundRole(QPalette::PlaceholderText);
            texts->addWidget(subtitle);
        }
        h->addLayout(texts, 1);
        // The first row can't move up and the last can't move down: with 3 items, the row at index
        // 2 fails 2 + 1 < 3. moveItem() checks the range again against the store.
        auto* up = itemAction(QStringLiteral("arrow_upward"), QStringLiteral("Move up"), QStringLiteral("moveUpButton"), i > 0);
        auto* down = itemAction(QStringLiteral("arrow_downward"), QStringLiteral("Move down"), QStringLiteral("moveDownButton"),
                                i + 1 < items.size());
        auto* remove = itemAction(QStringLiteral("remove_circle_outline"), QStringLiteral("Remove"),
                                  QStringLiteral("removeItemButton"), true);
        // The handlers hold copies of the deck and item as they were when the row was built, so
        // moveItem() looks the item up again by its id.
        connect(up, &QToolButton::clicked, this, [this, deck, item] { run(moveItem(deck, item, -1), "move a card"); });
        connect(down, &QToolButton::clicked, this, [this, deck, item] { run(moveItem(deck, item, +1), "move a card"); });
        connect(remove, &QToolButton::clicked, this, [this, deck, item] { run(removeItem(deck, item), "remove a card"); });
        h->addWidget(up);
        h->addWidget(down);
        h->addWidget(remove);
        v->addWidget(row);
    }
    v->addStretch(1);
    return pane;
}

// ---- actions ----

QCoro::Task<> VocabDeckLibraryScreen::editDeck(std::optional<VocabDeck> deck)
{
    // Taken before the wait because the screen can be destroyed while the dialog is open. It then
    // reads as null, and nothing of this object may be used after that.
    QPointer self(this);
    const auto draft = co_await showDeckMetadataDialog(QPointer<QWidget>(this), deck);
    if (!draft || !self)
        co_return;
    // Without a deck this creates one through the adding service and selects it; with a deck it
    // saves the changes to the store and leaves the selection alone.
    if (!deck) {
        if (!m_adder)
            throw std::runtime_error("no deck service in the container");
        VocabDeckSettings settings;
        settings.description = draft->description;
        settings.language = draft->language;
        settings.defaultPromptMode = draft->defaultPromptMode;
        settings.studyOrderMode = draft->studyOrderMode;
        settings.visibility = draft->visibility;
        const VocabDeck created = m_adder->createDeck(draft->name, settings);
        m_selectedId = created.deckId;
    } else {
        VocabDeck::Changes changes;
        changes.updatedAt = UtcTime::now();
        changes.visibility = draft->visibility;
        changes.name = draft->name;
        changes.description = draft->description;
        changes.language = draft->language;
        changes.defaultPromptMode = draft->defaultPromptMode;
        changes.studyOrderMode = draft->studyOrderMode;
        // An empty value alone can't tell "remove it" from "leave it as it was", so the flags say
        // it outright. Changing a deck from one language to mixed gives an empty language and
        // clearLanguage true.
        changes.clearDescription = !draft->description;
        changes.clearLanguage = !draft->language;
        m_store->saveDeck(deck->copyWith(changes));
    }
    refresh();
}

QCoro::Task<> VocabDeckLibraryScreen::deleteDeck(VocabDeck deck)
{
    QPointer self(this);
    const QVariant answer = co_await showAppDialog(
        this, QStringLiteral("Delete deck?"), QStringLiteral("Archive \"%1\" and remove it from your list?").arg(deck.name),
        {DialogAction{QStringLiteral("Cancel"), false, false}, DialogAction{QStringLiteral("Delete"), true, true}},
        QStringLiteral("deleteDeckDialog"));
    // Only a bool that is true goes on. A dialog closed without an answer gives no such value, so
    // it counts as "Cancel".
    if (!self || answer.metaType() != QMetaType::fromType<bool>() || !answer.toBool())
        co_return;
    m_store->softDeleteDeck(deck.deckId);
    // With no selection, load() picks the first of the remaining decks.
    m_selectedId.reset();
    refresh();
}

QCoro::Task<> VocabDeckLibraryScreen::moveItem(VocabDeck deck, VocabDeckItem item, int step)
{
    // The store's list, not the one on screen: the card may have moved or gone meanwhile.
    auto items = m_store->items(deck.deckId);
    const auto found = std::find_if(items.begin(), items.end(), [&](const VocabDeckItem& i) { return i.itemId == item.itemId; });
    if (found == items.end())
        co_return;
    const auto from = std::distance(items.begin(), found);
    const auto to = from + step;
    // The buttons were enabled for the list on screen, so the target can fall outside the store's
    // current one; the move is then dropped.
    if (to < 0 || to >= std::ssize(items))
        co_return;
    // Erasing first makes "to" the final index in both directions. From a, b, c, moving b up
    // erases to a, c and inserts at 0, giving b, a, c; moving it down inserts at 2, the end,
    // giving a, c, b.
    VocabDeckItem moving = std::move(items[size_t(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(moving));
    // The store is given the complete new order, as the items' keys and not their ids.
    QStringList keys;
    for (const auto& i : items)
        keys << i.strongsKey;
    m_store->reorderItems(deck.deckId, keys);
    refresh();
}

QCoro::Task<> VocabDeckLibraryScreen::removeItem(VocabDeck deck, VocabDeckItem item)
{
    m_store->removeItem(deck.deckId, item.strongsKey);
    refresh();
    // Nothing is awaited, but this makes the method a coroutine. An exception from the store is
    // then kept in the task for run() to report, instead of leaving the click handler.
    co_return;
}

QCoro::Task<> VocabDeckLibraryScreen::importDeck(std::optional<VocabDeck> targetDeck)
{
    QPointer self(this);
    const auto draft = co_await showCsvImportDialog(QPointer<QWidget>(this), targetDeck);
    if (!draft || !self)
        co_return;
    if (!m_csv)
        throw std::runtime_error("no deck CSV service in the container");
    VocabDeckCsvService& csv = *m_csv;
    const auto result = co_await csv.importCsv(draft->csvText, draft->deckName, draft->mode,
                                               targetDeck ? std::optional<QString>(targetDeck->deckId) : std::nullopt);
    // The import has finished by now even if the screen is gone; only the selection, reload and
    // message are skipped.
    if (!self)
        co_return;
    // An empty id in the result leaves the current selection as it is.
    if (!result.deckId.isEmpty())
        m_selectedId = result.deckId;
    refresh();
    // Updated rows count as imported, and invalid, failed and duplicate ones as skipped: 10 added,
    // 2 updated, 1 invalid and 3 duplicates read "Imported 12; skipped 4."
    SnackBarHost::show(this, QStringLiteral("Imported %1; skipped %2.")
                                 .arg(result.addedCount + result.updatedCount)
                                 .arg(result.invalidCount + result.failedCount + result.duplicateCount));
}

QCoro::Task<> VocabDeckLibraryScreen::exportDeck(VocabDeck deck)
{
    if (!m_csv)
        throw std::runtime_error("no deck CSV service in the container");
    // The text is made before the dialog opens, so a failed export is reported without showing
    // one. No check of the screen follows the wait, as nothing of it is used afterwards.
    const QString csv = m_csv->exportDeck(deck.deckId);
    co_await showCsvExportDialog(QPointer<QWidget>(this), deck.name, csv);
}

QCoro::Task<> VocabDeckLibraryScreen::publishDeck(VocabDeck deck)
{
    if (!m_shared)
        throw std::runtime_error("no shared deck service in the container");
    QPointer self(this);
    SharedVocabDeckService& shared = *m_shared;
    const VocabDeck published = co_await shared.publishDeck(deck);
    // Read from the returned deck, not the one passed in, which may have had no slug before
    // publishing. Without a slug the link is built from the deck's id.
    const QString key = published.shareSlug && !published.shareSlug->isEmpty() ? *published.shareSlug : published.deckId;
    const QString link = buildSharedVocabDeckAppLink(key);
    // Done before the check on the screen: the clipboard belongs to the application, so the link
    // is copied even if the screen closed while publishing.
    QGuiApplication::clipboard()->setText(link);
    if (!self)
        co_return;
    m_selectedId = published.deckId;
    refresh();
    SnackBarHost::show(this, published.visibility == VocabDeckVisibility::publicDeck
                                 ? QStringLiteral("Published in Shared Decks. Link copied: ") + link
                                 : QStringLiteral("Published as unlisted. Only people with the link can find it. Link copied: ") + link);
}

QCoro::Task<> VocabDeckLibraryScreen::unpublishDeck(VocabDeck deck)
{
    if (!m_shared)
        throw std::runtime_error("no shared deck service in the container");
    QPointer self(this);
    SharedVocabDeckService& shared = *m_shared;
    const VocabDeck saved = co_await shared.unpublishDeck(deck);
    if (!self)
        co_return;
    // Keeps this deck shown after the reload, even if another was selected during the wait.
    m_selectedId = saved.deckId;
    refresh();
    SnackBarHost::show(this, QStringLiteral("Stopped sharing \"%1\".").arg(deck.name));
}

// Changes no deck, so it needs no refresh() and is connected directly instead of through run().
// Unlike publishDeck() it has no fallback to the deck's id: without a slug it does nothing.
void VocabDeckLibraryScreen::copyDeckLink(const VocabDeck& deck)
{
    if (!deck.shareSlug || deck.shareSlug->isEmpty())
        return;
    const QString link = buildSharedVocabDeckAppLink(*deck.shareSlug);
    QGuiApplication::clipboard()->setText(link);
    SnackBarHost::show(this, QStringLiteral("Copied ") + link);
}

QCoro::Task<> VocabDeckLibraryScreen::browseSharedDecks()
{
    QPointer self(this);
    // The dialog itself does the copying and hands back the finished deck. What is left here is to
    // select it and reload; closing without a copy changes nothing.
    const auto copied = co_await showSharedDeckBrowser(QPointer<QWidget>(this), m_shared);
    if (!copied || !self)
        co_return;
    m_selectedId = copied->deckId;
    refresh();
}

} // namespace zyv

#include "moc_vocab_deck_library_screen.cpp"
