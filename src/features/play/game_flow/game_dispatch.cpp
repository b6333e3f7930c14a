/*
 * Maps game ids to the functions that build their screens. The GameScreens constructor lays down
 * one empty row per id, add fills a row, and build looks first at the overrides, then at the row,
 * and ends at UnavailableGameScreen. The overrides live in a table of their own, so a
 * ScopedGameScreenOverride never touches the rows and can also stand for an id that has none. Both
 * tables are function statics, made at first use.
 */
#include "features/play/game_flow/game_dispatch.h"

#include "features/play/game_flow/game_screen_column.h"
#include "features/play/game_flow/game_start_error.h"

#include <QHash>

#include <array>
#include <stdexcept>

namespace zyv {

namespace {

// The page of a game whose row holds no screen: it cannot start, and says so with a way back.
class UnavailableGameScreen final : public QWidget {
public:
    explicit UnavailableGameScreen(const GameBuildArgs& args) : m_column(this, args.metadata.title)
    {
        setObjectName(QStringLiteral("unavailableGameScreen"));
        auto* error = new GameStartError(args.services, unavailableGameMessage(args.metadata.title), this);
        error->hideActions();
        m_column.showBody(error);
    }

private:
    GameScreenColumn m_column;
};

// The catalog's games in its order; the first matching id wins.
constexpr std::array<const char*, 29> kGameIds = {
    "abagada",  "zidiz",   "vodavu", "zozidivadi", "viri",   "zadar",    "zuzedude", "rizuz",
    "viv-iva",  "zozizo",  "bua-bua", "rerozari",  "divav",  "do-du-do", "vivevi",   "veraved",
    "vedorar",  "dik-duk", "ruror",  "translit",   "razezu", "zizevo",   "versus",   "ruzod",
    "dadadud",  "vevadiv", "vov-aded", "dizo-viz",  "diveve",
};

QHash<QString, GameScreenBuilder>& overrides()
{
    static QHash<QString, GameScreenBuilder> table;
    return table;
}

} // namespace

QString unavailableGameMessage(const QString& title)
{
    // An empty title gives "This game cannot be played in this version."
    return (title.isEmpty() ? QStringLiteral("This game") : title) + QStringLiteral(" cannot be played in this version.");
}

GameScreens::GameScreens()
{
    m_rows.reserve(kGameIds.size());
    for (const char* id : kGameIds)
        m_rows.push_back({QString::fromLatin1(id), {}, {}});
}

// The pointer stays good because m_rows gets no more rows after the constructor.
GameScreens::Row* GameScreens::find(const QString& id)
{
    for (auto& row : m_rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

const GameScreens::Row* GameScreens::find(const QString& id) const
{
    // The cast only shares the search loop, which changes nothing, and the result is const again.
    return const_cast<GameScreens*>(this)->find(id);
}

void GameScreens::add(const QString& id, GameScreenBuilder builder, GameHomeAdditions home)
{
    // A second call for the same id replaces the builder and the home additions alike, so leaving
    // out `home` empties them.
    Row* row = find(id);
    if (!row)
        throw std::logic_error("game screens: no row for the game " + id.toStdString());
    row->builder = std::move(builder);
    row->home = std::move(home);
}

QWidget* GameScreens::build(const GameBuildArgs& args) const
{
    const QString& id = args.metadata.id;
    if (const auto it = overrides().constFind(id); it != overrides().constEnd())
        return (*it)(args);
    // Calling an empty std::function throws, so a row not yet filled must fall through to the page
    // below.
    if (const Row* row = find(id); row && row->builder)
        return row->builder(args);
    return new UnavailableGameScreen(args);
}

bool GameScreens::hasOwnScreen(const QString& id) const
{
    // Checks in the same order as build, so the two agree on which ids open a screen.
    if (overrides().contains(id))
        return true;
    const Row* row = find(id);
    return row && row->builder;
}

GameHomeAdditions GameScreens::homeAdditions(const QString& id) const
{
    const Row* row = find(id);
    // An unknown id gets additions with every function unset, not an error.
    return row ? row->home : GameHomeAdditions{};
}

QStringList GameScreens::ids() const
{
    QStringList ids;
    for (const auto& row : m_rows)
        ids << row.id;
    return ids;
}

GameScreens& gameScreens()
{
    static GameScreens table;
    return table;
}

QWidget* buildGame(const GameBuildArgs& args) { return gameScreens().build(args); }

QStringList gameDispatchIds() { return gameScreens().ids(); }

bool gameHasOwnScreen(const QString& id) { return gameScreens().hasOwnScreen(id); }

ScopedGameScreenOverride::ScopedGameScreenOverride(QString id, GameScreenBuilder builder) : m_id(std::move(id))
{
    auto& table = overrides();
    // The older builder is saved before insert overwrites it. If there is none, m_previous stays
    // unset, which tells the destructor to remove the entry.
    if (const auto it = table.constFind(m_id); it != table.constEnd())
        m_previous = *it;
    table.insert(m_id, std::move(builder));
}

ScopedGameScreenOverride::~ScopedGameScreenOverride()
{
    // Right only when overrides of one id end in the reverse order of their making, as nested
    // scopes do.
    if (m_previous)
        overrides().insert(m_id, std::move(*m_previous));
    else
        overrides().remove(m_id);
}

} // namespace zyv
