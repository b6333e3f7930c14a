/*
 * Shows a song pack as a searchable list and opens the chosen song on a page above it. The
 * constructor builds the widgets with a loading message in front and queues the load; when that
 * ends, showBody() picks the error view, the empty-pack view or the list. The tiles hold no state
 * worth keeping: rebuildList() throws them away and makes them anew from the pack, the recent ids
 * and the search text, so a change to one of these is followed by a rebuild. The recent ids are
 * read from the preferences at construction and written back when a song is opened.
 */
#include "games/zadar/zadar_game_play_screen.h"

#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_start_error.h"
#include "games/zadar/zadar_learn_screen.h"
#include "games/zadar/zadar_registration.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kZadarId = QStringLiteral("zadar");

// The icon is rendered once into a pixmap in the colour given, so a label does not follow a later
// theme change; the tiles get new colours by being rebuilt.
QLabel* iconLabel(const QString& icon, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Mouse events pass through to the row, so a press on the icon counts as a press on the tile.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFixedSize(size, size);
    label->setPixmap(AppIcon::icon(icon, color, size).pixmap(size, size));
    return label;
}

} // namespace

// ---- tile

ZadarSongTile::ZadarSongTile(ZadarSongPackEntry entry, bool recent, QWidget* parent)
    : PressableRow(parent), m_entry(std::move(entry)), m_recent(recent)
{
    setObjectName(QStringLiteral("zadarSongTile"));
    setAccessibleName(m_entry.title);
    const ColorScheme& scheme = AppTheme::active().scheme;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    row->addWidget(iconLabel(QStringLiteral("music_note"), scheme.primary, 26, this));
    m_title = rowLabel(m_entry.title, QStringLiteral("zadarSongTitle"));
    // An ignored width lets the row make the label narrower than its text. With the default policy
    // a long title would hold the tile at least that wide, and resizeEvent() would have nothing to
    // cut.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = m_title->font();
    font.setPixelSize(16);
    m_title->setFont(font);
    QPalette ink = m_title->palette();
    ink.setColor(QPalette::WindowText, scheme.onSurface);
    m_title->setPalette(ink);
    row->addWidget(m_title, 1);
    if (m_recent) {
        QLabel* history = iconLabel(QStringLiteral("history"), scheme.onSurfaceVariant, 22, this);
        history->setObjectName(QStringLiteral("zadarRecentMark"));
        history->setToolTip(QStringLiteral("Practised recently"));
        row->addWidget(history);
    }
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), scheme.onSurfaceVariant, 24, this));
}

// The cut starts from m_entry.title and not from the label's present text, so a tile that grows
// wider gets its letters back.
void ZadarSongTile::resizeEvent(QResizeEvent* event)
{
    PressableRow::resizeEvent(event);
    // One line, cut with an ellipsis.
    m_title->setText(m_title->fontMetrics().elidedText(m_entry.title, Qt::ElideRight, std::max(0, m_title->width())));
}

void ZadarSongTile::paintEvent(QPaintEvent*)
{
    paintCard();
}

// ---- screen

ZadarGamePlayScreen::ZadarGamePlayScreen(const GameBuildArgs& args, QWidget* parent)
    : QWidget(parent), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode)
{
    setObjectName(QStringLiteral("zadarGamePlayScreen"));
    // Shared, because the pages opened from here get the same repository and a running load holds
    // on to it as well.
    m_repository = std::make_shared<ZadarSongPackRepository>(ZadarSongPackRepository::servicesOf(m_services));
    m_recent = Preferences::shared().getStringList(kRecentKey).value_or(QStringList());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_searchToggle = new QToolButton(this);
    m_searchToggle->setObjectName(QStringLiteral("zadarSearchToggle"));
    m_searchToggle->setAutoRaise(true);
    m_searchToggle->setIconSize(QSize(24, 24));
    connect(m_searchToggle, &QToolButton::clicked, this, [this] { setSearchOpen(!m_searchOpen); });
    GameAppBar::Options bar;
    bar.playing = false;   // nothing plays here: the back button leaves the game
    bar.actions = {m_searchToggle};
    outer->addWidget(new GameAppBar(m_metadata.title, bar, this));

    m_stack = new QStackedLayout;
    // The first widget added to a stacked layout becomes its current one, so the loading message
    // stays in front until showBody() changes it.
    m_stack->addWidget(new LoadingMessage(QStringLiteral("Loading game..."), false, this));
    outer->addLayout(m_stack, 1);

    m_listView = new QWidget(this);
    auto* listColumn = new QVBoxLayout(m_listView);
    listColumn->setContentsMargins(20, 12, 20, 0);
    listColumn->setSpacing(10);
    m_searchField = new QLineEdit(m_listView);
    m_searchField->setObjectName(QStringLiteral("zadarSearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search songs"));
    // recolorSearch() finds the field's two actions by position, so the magnifier must be added
    // before the clear action.
    m_searchField->addAction(AppIcon::icon(QStringLiteral("search"), AppTheme::active().scheme.onSurfaceVariant, 20),
                             QLineEdit::LeadingPosition);
    QAction* clear = m_searchField->addAction(
        AppIcon::icon(QStringLiteral("close"), AppTheme::active().scheme.onSurfaceVariant, 20), QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Clear search"));
    clear->setObjectName(QStringLiteral("zadarClearSearch"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] { setSearchText(QString()); });
    // Typing and setSearchText() both end up here, so m_search and the list follow the field
    // whichever way it was changed.
    connect(m_searchField, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        if (text == m_search)
            return;
        m_search = text;
        rebuildList();
    });
    m_searchField->setVisible(false);
    listColumn->addWidget(m_searchField);
    auto* scroll = new QScrollArea(m_listView);
    scroll->setObjectName(QStringLiteral("zadarSongScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget;
    auto* centred = new QHBoxLayout(m_body);
    centred->setContentsMargins(0, 0, 0, 24);
    auto* inner = new QWidget(m_body);
    // The song column stops growing at 760 pixels; in a wider window the layout centres it in the
    // space left.
    inner->setMaximumWidth(760);
    centred->addWidget(inner);
    m_list = new QVBoxLayout(inner);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(10);
    scroll->setWidget(m_body);
    listColumn->addWidget(scroll, 1);
    m_stack->addWidget(m_listView);
    // Gives the toggle its first icon, tooltip and accessible name. It touches both the toggle and
    // the field, so it has to come after they are made.
    setSearchOpen(false);

    QPointer<ZadarGamePlayScreen> self(this);
    // The load starts from the event loop, after the constructor has returned, so whoever creates
    // the screen can connect to packLoaded() before it is emitted.
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawn(load(self), "zadar pack load");
    });
}

// The local shared_ptr keeps the repository alive while the load is suspended, even if the screen
// is closed. In that case self is null afterwards and the result is dropped.
QCoro::Task<> ZadarGamePlayScreen::load(QPointer<ZadarGamePlayScreen> self)
{
    std::shared_ptr<ZadarSongPackRepository> repository = self->m_repository;
    GameLoadOutcome<std::optional<ZadarSongPack>> loaded = co_await awaitGameLoad(repository->loadPack());
    if (!self)
        co_return;
    // A load without failure may still bring no pack, since its value is itself an optional.
    // m_pack then stays empty and showBody() shows the unavailable view.
    if (loaded.failure)
        self->m_failure = loaded.failure;
    else
        self->m_pack = std::move(*loaded.value);
    self->m_loading = false;
    self->showBody();
    // Emitted last, so a listener finds loading() false and the list or message already in place.
    emit self->packLoaded();
}

// The failure is tested first, because m_pack is empty then too and the learner would otherwise be
// told to install a pack. The two message views are created only when needed and added to the
// stack; the list view has been there since the constructor.
void ZadarGamePlayScreen::showBody()
{
    if (m_failure) {
        m_stack->addWidget(new GameStartError(m_services, *m_failure, this));
        m_stack->setCurrentIndex(m_stack->count() - 1);
        return;
    }
    if (!m_pack || m_pack->songs.empty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("zadarPackUnavailable"));
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch(1);
        auto* title = new QLabel(QStringLiteral("ZADAR song pack unavailable."), empty);
        QFont font = title->font();
        font.setPixelSize(20);
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        auto* hint = new QLabel(
            QStringLiteral("Install or generate a ZADAR song pack before starting singalong playback."), empty);
        hint->setWordWrap(true);
        for (QLabel* label : {title, hint}) {
            label->setAlignment(Qt::AlignCenter);
            column->addWidget(label);
        }
        column->addStretch(1);
        m_stack->addWidget(empty);
        m_stack->setCurrentWidget(empty);
        return;
    }
    m_stack->setCurrentWidget(m_listView);
    rebuildList();
}

// Example: songs a "Tide", b "alba", c "Echo" and d "Bora" with recent ids c, x, a. c and a come
// first in that order, x has no song in the pack and is skipped, and the rest follow as d, b,
// since a capital B sorts before a small a.
std::vector<ZadarSongPackEntry> ZadarGamePlayScreen::orderedSongs(const std::vector<ZadarSongPackEntry>& songs,
                                                                  const QStringList& recent)
{
    std::vector<ZadarSongPackEntry> ordered;
    for (const QString& id : recent) {
        // The later row of an id listed twice.
        auto found = std::find_if(songs.rbegin(), songs.rend(), [&id](const ZadarSongPackEntry& e) { return e.songId == id; });
        if (found != songs.rend())
            ordered.push_back(*found);
    }
    std::vector<ZadarSongPackEntry> rest;
    // Songs already placed as recent are left out here, so none is listed in both parts. An id
    // that is listed twice in the pack but is not recent keeps both rows.
    for (const auto& entry : songs)
        if (!recent.contains(entry.songId))
            rest.push_back(entry);
    // The stable sort leaves songs with equal titles in pack order.
    std::stable_sort(rest.begin(), rest.end(), [](const ZadarSongPackEntry& a, const ZadarSongPackEntry& b) {
        return QString::compare(a.title, b.title, Qt::CaseSensitive) < 0;
    });
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    return ordered;
}

// Matches without regard to case in the title, the id or the category, so a song can turn up
// although its visible title lacks the text. A query of blanks counts as none and returns the
// whole list; the order of the input is kept.
std::vector<ZadarSongPackEntry> ZadarGamePlayScreen::filteredSongs(const std::vector<ZadarSongPackEntry>& songs,
                                                                   const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return songs;
    std::vector<ZadarSongPackEntry> kept;
    for (const auto& entry : songs)
        if (entry.title.toLower().contains(needle) || entry.songId.toLower().contains(needle)
            || entry.category.toLower().contains(needle))
            kept.push_back(entry);
    return kept;
}

// Reads the tiles back from the layout in display order. The cast drops the "no match" label, and
// also the closing stretch, whose widget() is null.
QList<ZadarSongTile*> ZadarGamePlayScreen::tiles() const
{
    QList<ZadarSongTile*> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* tile = qobject_cast<ZadarSongTile*>(m_list->itemAt(i)->widget()))
            out << tile;
    return out;
}

void ZadarGamePlayScreen::rebuildList()
{
    // A search or a theme change can ask for a rebuild before the pack has arrived.
    if (!m_pack)
        return;
    // takeAt() hands the item over, and a layout item does not own its widget, so both are
    // deleted. For the closing stretch widget() is null and deleting it does nothing.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Ordering comes first and the filter keeps that order, so recent songs lead among the search
    // hits too.
    const auto songs = filteredSongs(orderedSongs(m_pack->songs, m_recent), m_search);
    QWidget* inner = m_list->parentWidget();
    if (songs.empty()) {
        auto* none = new QLabel(QStringLiteral("No songs match your search."), inner);
        none->setObjectName(QStringLiteral("zadarNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none);
    }
    for (const auto& entry : songs) {
        auto* tile = new ZadarSongTile(entry, m_recent.contains(entry.songId), inner);
        // The handler needs its own copy of the entry: the loop variable refers into a local
        // vector that is gone when this method returns.
        connect(tile, &QAbstractButton::clicked, this, [this, entry] { openSong(entry); });
        m_list->addWidget(tile);
    }
    // Takes up the spare height, so a short list sits at the top instead of being spread out.
    m_list->addStretch(1);
}

void ZadarGamePlayScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The null test covers a palette change that arrives before the constructor has made the
    // toggle.
    if (event->type() != QEvent::PaletteChange || !m_searchToggle)
        return;
    recolorSearch();
    rebuildList();
}

void ZadarGamePlayScreen::recolorSearch()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    m_searchToggle->setIcon(
        AppIcon::icon(m_searchOpen ? QStringLiteral("close") : QStringLiteral("search"), scheme.onSurface, 24));
    const QList<QAction*> actions = m_searchField->actions();
    // Position 0 is the magnifier and 1 the clear action, in the order the constructor added them.
    // With any other number of actions the positions would mean nothing, so the icons are left
    // alone.
    if (actions.size() == 2) {
        actions[0]->setIcon(AppIcon::icon(QStringLiteral("search"), scheme.onSurfaceVariant, 20));
        actions[1]->setIcon(AppIcon::icon(QStringLiteral("close"), scheme.onSurfaceVariant, 20));
    }
}

// Closing also empties the text, so a hidden field cannot go on filtering the list. m_searchOpen
// is set first because recolorSearch() chooses the toggle's icon by it.
void ZadarGamePlayScreen::setSearchOpen(bool open)
{
    m_searchOpen = open;
    recolorSearch();
    m_searchToggle->setToolTip(open ? QStringLiteral("Close search") : QStringLiteral("Search songs"));
    m_searchToggle->setAccessibleName(m_searchToggle->toolTip());
    m_searchField->setVisible(open);
    if (open)
        m_searchField->setFocus(Qt::OtherFocusReason);
    else
        setSearchText(QString());
}

// Sets only the field; its textChanged handler updates m_search and rebuilds. Setting the text it
// already has emits nothing and costs no rebuild.
void ZadarGamePlayScreen::setSearchText(const QString& text)
{
    m_searchField->setText(text);
}

// Moves the id to the front without repeating it: a, b, c becomes c, a, b when c is opened. A new
// id on a full list of 12 makes 13, and the cut drops the one practised longest ago.
void ZadarGamePlayScreen::markPracticed(const QString& songId)
{
    QStringList next{songId};
    for (const QString& id : m_recent)
        if (id != songId)
            next << id;
    m_recent = next.mid(0, kRecentLimit);
    rebuildList();
    Preferences::shared().setStringList(kRecentKey, m_recent);
}

void ZadarGamePlayScreen::openSong(const ZadarSongPackEntry& entry)
{
    Navigator* navigator = Navigator::of(this);
    // Tested before anything changes, so a song that cannot be opened is not marked as practised.
    if (!navigator || !isGameWidgetMounted(this))
        return;
    ZadarPageArgs args;
    args.services = &m_services;
    args.metadata = m_metadata;
    args.mode = m_mode;
    args.repository = m_repository;
    args.entry = entry;
    // The hook travels with the arguments as well, because the learn page applies it again when it
    // makes the challenge page.
    args.setup = m_pageSetup;
    // Runs after the fields above are filled, so it can replace any of them.
    if (m_pageSetup)
        m_pageSetup(args);
    auto* learn = new ZadarLearnScreen(std::move(args));
    // m_page keeps the learn page itself, while the route gets the widget returned by the guard.
    // As a QPointer it turns null when the page is destroyed.
    m_page = learn;
    QWidget* page = guardNestedGameRoute(m_services, learn);
    markPracticed(entry.songId);
    spawn(navigator->push(std::make_unique<Route>(RouteSettings{QStringLiteral("zadarLearn"), {}}, RouteKind::page, page)),
          "zadar learn page");
}

void registerZadarGame(GameScreens& screens)
{
    screens.add(kZadarId, gameScreen<ZadarGamePlayScreen>);
}

} // namespace zyv

#include "moc_zadar_game_play_screen.cpp"
