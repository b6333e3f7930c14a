#include "features/play/game_flow/game_dispatch.h"

#include "features/play/game_flow/razezu_game_play_screen.h"
#include "features/play/game_flow/rizuz_game_play_screen.h"
#include "features/play/game_flow/ruror_game_play_screen.h"
#include "features/play/game_flow/ruzod_game_play_screen.h"
#include "features/play/game_flow/scaffolded_game_play_screen.h"
#include "features/play/game_flow/translit_game_play_screen.h"
#include "features/play/game_flow/vedorar_game_play_screen.h"
#include "features/play/game_flow/veraved_game_play_screen.h"
#include "features/play/game_flow/versus_game_play_screen.h"
#include "features/play/game_flow/viri_game_play_screen.h"
#include "features/play/game_flow/vivevi_game_play_screen.h"
#include "features/play/game_flow/zidiz_game_play_screen.h"
#include "features/play/game_flow/zozidivadi_game_play_screen.h"

#include <QHash>

#include <array>

namespace zyv {

namespace {

QWidget* scaffolded(const GameBuildArgs& args)
{
    return new ScaffoldedGamePlayScreen(args.services, args.metadata);
}

// A game's own screen, built from the page's arguments.
template <class Screen>
QWidget* screen(const GameBuildArgs& args)
{
    return new Screen(args);
}

struct GameDispatchRow {
    const char* id;
    QWidget* (*build)(const GameBuildArgs&);
};

// A game whose own screen is not built opens the scaffolded screen. The first matching id wins.
const std::array<GameDispatchRow, 29>& dispatchTable()
{
    static const std::array<GameDispatchRow, 29> rows = {{
        {"abagada", scaffolded},
        {"zidiz", screen<ZidizGamePlayScreen>},
        {"vodavu", scaffolded},
        {"zozidivadi", screen<ZozidivadiGamePlayScreen>},
        {"viri", screen<ViriGamePlayScreen>},
        {"zadar", scaffolded},
        {"zuzedude", scaffolded},
        {"rizuz", screen<RizuzGamePlayScreen>},
        {"viv-iva", scaffolded},
        {"zozizo", scaffolded},
        {"bua-bua", scaffolded},
        {"rerozari", scaffolded},
        {"divav", scaffolded},
        {"do-du-do", scaffolded},
        {"vivevi", screen<ViveviGamePlayScreen>},
        {"veraved", screen<VeravedGamePlayScreen>},
        {"vedorar", screen<VedorarGamePlayScreen>},
        {"dik-duk", scaffolded},
        {"ruror", screen<RurorGamePlayScreen>},
        {"translit", screen<TranslitGamePlayScreen>},
        {"razezu", screen<RazezuGamePlayScreen>},
        {"zizevo", scaffolded},
        {"versus", screen<VersusGamePlayScreen>},
        {"ruzod", screen<RuzodGamePlayScreen>},
        {"dadadud", scaffolded},
        {"vevadiv", scaffolded},
        {"vov-aded", scaffolded},
        {"dizo-viz", scaffolded},
        {"diveve", scaffolded},
    }};
    return rows;
}

QHash<QString, GameScreenBuilder>& overrides()
{
    static QHash<QString, GameScreenBuilder> table;
    return table;
}

} // namespace

QWidget* buildGame(const GameBuildArgs& args)
{
    const QString& id = args.metadata.id;
    if (const auto it = overrides().constFind(id); it != overrides().constEnd())
        return (*it)(args);
    for (const auto& row : dispatchTable()) {
        if (id == QLatin1String(row.id))
            return row.build(args);
    }
    return scaffolded(args);
}

QStringList gameDispatchIds()
{
    QStringList ids;
    for (const auto& row : dispatchTable())
        ids << QString::fromLatin1(row.id);
    return ids;
}

ScopedGameScreenOverride::ScopedGameScreenOverride(QString id, GameScreenBuilder builder) : m_id(std::move(id))
{
    auto& table = overrides();
    if (const auto it = table.constFind(m_id); it != table.constEnd())
        m_previous = *it;
    table.insert(m_id, std::move(builder));
}

ScopedGameScreenOverride::~ScopedGameScreenOverride()
{
    if (m_previous)
        overrides().insert(m_id, std::move(*m_previous));
    else
        overrides().remove(m_id);
}

} // namespace zyv
