/*
 * Builds the page that lists the games by category, with a study scope card on top and a
 * favourites section that exists only while it has something to show. The constructor creates the
 * fixed sections once; afterwards the two controllers' change signals drive refreshScope() and
 * refreshFavorites(). A press on a heart first records where the pressed tile is, then changes the
 * favourites, and the refresh that follows scrolls the page so that the tile stays in place.
 * Either controller may be absent, and its part of the page is then inactive.
 */
#include "features/play/play_screen.h"

#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "features/play/models/game_catalog.h"
#include "features/play/play_favorites_controller.h"
#include "features/play/play_screen_parts.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

constexpr GameCategory kCategories[] = {GameCategory::reading, GameCategory::vocabulary, GameCategory::morphology,
                                        GameCategory::comprehension, GameCategory::context};

// The card's status line and whether it warns, from the controller's state.
std::pair<QString, bool> scopeCardState(const StudyScopeController& scopes)
{
    QString status;
    if (scopes.isCountingPool())
        status = u"Calculating available pool..."_s;
    else if (scopes.poolCountError())
        status = *scopes.poolCountError();
    else if (!scopes.poolCount())
        status = u"Matching terms not calculated yet"_s;
    else
        status = QString::number(*scopes.poolCount()) + u" matching terms"_s;
    // A pool that is too small replaces the scope summary by advice. With 3 terms the card would
    // read "3 matching terms" and, below it, the request to broaden the scope, shown as a warning.
    const bool tooSmall = scopes.isPoolTooSmall();
    const QString subtitle = tooSmall ? status + u"\nBroaden the scope before playing."_s
                                      : scopes.summary() + u'\n' + status;
    return {subtitle, tooSmall || scopes.poolCountError().has_value()};
}

} // namespace

PlayScreen::PlayScreen(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_scopes(services.find<StudyScopeController>()),
      m_favoritesController(services.find<PlayFavoritesController>())
{
    setObjectName(u"playScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(u"playScreenList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(16, 16, 16, 24);
    m_list->setSpacing(8);
    scroll->setWidget(content);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    if (m_scopes) {
        m_card = new StudyScopeCard(content);
        connect(m_card, &StudyScopeCard::opened, this, &PlayScreen::openStudyScope);
        top->addWidget(m_card, 1);
    } else {
        top->addStretch(1);
    }
    auto* tutorial = new TutorialHelpButton(u"first-focus-game"_s, u"Watch tutorial"_s, content);
    tutorial->setObjectName(u"playTutorialButton"_s);
    top->addWidget(tutorial, 0, Qt::AlignVCenter);
    m_list->addLayout(top);

    const auto games = GameCatalog::games();
    // Stays empty without a favourites controller, and the sections receive it in that state.
    std::function<bool(const QString&)> favorite;
    if (m_favoritesController)
        favorite = [c = m_favoritesController](const QString& id) { return c->isFavorite(id); };
    for (GameCategory category : kCategories) {
        std::vector<GameMetadata> inCategory;
        for (const auto& game : games)
            if (game.category == category)
                inCategory.push_back(game);
        auto* section = new GameSection(gameCategoryTitle(category), content);
        section->setObjectName(u"categorySection:"_s + gameCategoryTitle(category));
        section->setGames(inCategory, favorite);
        connect(section, &GameSection::opened, this, &PlayScreen::openGame);
        connect(section, &GameSection::favoriteToggled, this,
                [this, section](const QString& id) { toggleFavorite(section, id); });
        m_list->addWidget(section);
        // The map is keyed by title, so category titles must differ; a repeated one would replace
        // the earlier section here, and refreshes would miss it.
        m_categories[section->title()] = section;
    }
    m_list->addStretch(1);

    if (m_scopes)
        connect(m_scopes, &ChangeNotifier::changed, this, &PlayScreen::refreshScope);
    if (m_favoritesController)
        connect(m_favoritesController, &ChangeNotifier::changed, this, &PlayScreen::refreshFavorites);
    // The signals report only later changes, so the first state is fetched here.
    refreshScope();
    refreshFavorites();
}

int PlayScreen::tileWidthFor(int availableWidth)
{
    return gameTileWidthFor(availableWidth);
}

GameSection* PlayScreen::categorySection(const QString& title) const
{
    const auto it = m_categories.find(title);
    return it == m_categories.end() ? nullptr : it->second;
}

void PlayScreen::refreshScope()
{
    if (!m_scopes || !m_card)
        return;
    const auto [subtitle, warning] = scopeCardState(*m_scopes);
    m_card->setState(subtitle, warning);
}

// Updates the hearts in the category sections, then creates, updates or removes the favourites
// section to match. Each way out after that passes through holdAnchor(), so a recorded position is
// used up by the refresh it was meant for.
void PlayScreen::refreshFavorites()
{
    if (!m_favoritesController)
        return;
    auto favorite = [c = m_favoritesController](const QString& id) { return c->isFavorite(id); };
    for (auto& [title, section] : m_categories)
        section->setFavorites(favorite);

    // Favourites in catalog order; stored ids that name no game stay stored and are not shown.
    std::vector<GameMetadata> favorites;
    QStringList ids;
    for (const auto& game : GameCatalog::games()) {
        if (favorite(game.id)) {
            favorites.push_back(game);
            ids << game.id;
        }
    }
    if (favorites.empty()) {
        // Later: the press that emptied the section may come from one of its own hearts.
        if (m_favorites) {
            m_list->removeWidget(m_favorites);
            m_favorites->hide();
            m_favorites->deleteLater();
            m_favorites = nullptr;
        }
        holdAnchor();
        return;
    }
    if (!m_favorites) {
        m_favorites = new GameSection(u"My Favorites"_s, m_list->parentWidget());
        m_favorites->setObjectName(u"favoritesSection"_s);
        connect(m_favorites, &GameSection::opened, this, &PlayScreen::openGame);
        connect(m_favorites, &GameSection::favoriteToggled, this,
                [this, section = m_favorites](const QString& id) { toggleFavorite(section, id); });
        // Index 0 is the row with the scope card and the tutorial button, so the favourites come
        // directly below it and above the categories.
        m_list->insertWidget(1, m_favorites);
        // A layout gives no room to hidden widgets, so the section must be visible before
        // holdAnchor() measures the page.
        m_favorites->show();
    }
    // Tiles are rebuilt only if the list of ids differs. Otherwise updating the hearts is enough
    // and the existing tiles survive.
    if (m_favorites->gameIds() != ids)
        m_favorites->setGames(favorites, favorite);
    else
        m_favorites->setFavorites(favorite);
    holdAnchor();
}

QWidget* PlayScreen::tileOf(GameSection* section, const QString& gameId) const
{
    if (!section)
        return nullptr;
    for (auto* tile : section->tiles())
        if (tile->gameId() == gameId)
            return tile;
    return nullptr;
}

// Restores the position recorded by toggleFavorite() after the page has changed its height.
// Without a recorded position it does nothing, so a refresh from elsewhere leaves the scroll
// position alone.
void PlayScreen::holdAnchor()
{
    if (!m_anchor)
        return;
    const ScrollAnchor anchor = *m_anchor;
    // Cleared before the layout events are sent, so the anchor serves once and cannot affect a
    // later refresh.
    m_anchor.reset();
    if (!anchor.tile || !m_scroll->widget())
        return;
    // Lay the page out now, so that the scroll range and the tile's place are the new ones before
    // anything is painted.
    m_list->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* content = m_scroll->widget();
    // The content may still have its old height, which would limit the scroll range and cut the
    // correction short.
    if (content->height() < content->sizeHint().height())
        content->resize(content->width(), content->sizeHint().height());
    const int y = anchor.tile->mapTo(m_scroll->viewport(), QPoint(0, 0)).y();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // If a tile was at 300 and a new section above pushed it to 420, a scroll value of 200 becomes
    // 320 and the tile is back at 300. At the ends of the range the bar limits the value.
    bar->setValue(bar->value() + y - anchor.y);
}

// Opens the game's route with its id as argument; without a navigator above this widget the press
// has no effect.
void PlayScreen::openGame(const QString& gameId)
{
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::game, QVariant::fromValue(GameRouteArgs{gameId})), "open game");
}

void PlayScreen::openStudyScope()
{
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::studyScope), "open study scope");
}

void PlayScreen::toggleFavorite(GameSection* from, const QString& gameId)
{
    // A heart in "My Favorites" rebuilds that row: the row itself is what stays under the pointer.
    QWidget* tile = from == m_favorites ? static_cast<QWidget*>(from) : tileOf(from, gameId);
    if (tile && m_scroll->viewport())
        m_anchor = ScrollAnchor{tile, tile->mapTo(m_scroll->viewport(), QPoint(0, 0)).y()};
    // The position has to be recorded before this call, because toggle() notifies the listeners
    // while it runs and the refresh then looks for the anchor.
    if (m_favoritesController)
        spawn(m_favoritesController->toggle(gameId), "toggle favourite");
}

} // namespace zyv

#include "moc_play_screen.cpp"
