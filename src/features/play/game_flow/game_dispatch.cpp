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

QWidget* rizuz(const GameBuildArgs& args)
{
    return new RizuzGamePlayScreen(args);
}

QWidget* viri(const GameBuildArgs& args)
{
    return new ViriGamePlayScreen(args);
}

QWidget* zidiz(const GameBuildArgs& args)
{
    return new ZidizGamePlayScreen(args);
}

struct GameDispatchRow {
    const char* id;
    QWidget* (*build)(const GameBuildArgs&);
};

// Until a game's own screen lands, its row opens the scaffolded screen. The first matching id wins.
const std::array<GameDispatchRow, 29>& dispatchTable()
{
    static const std::array<GameDispatchRow, 29> rows = {{
        {"abagada", scaffolded},     // metadata only
        {"zidiz", zidiz},            // metadata, mode, verse selection
        {"vodavu", scaffolded},
        {"zozidivadi", [](const GameBuildArgs& a) -> QWidget* { return new ZozidivadiGamePlayScreen(a); }},
        {"viri", viri},
        {"zadar", scaffolded},
        {"zuzedude", scaffolded},
        {"rizuz", rizuz},
        {"viv-iva", scaffolded},
        {"zozizo", scaffolded},
        {"bua-bua", scaffolded},
        {"rerozari", scaffolded},
        {"divav", scaffolded},
        {"do-du-do", scaffolded},
        {"vivevi", [](const GameBuildArgs& a) -> QWidget* { return new ViveviGamePlayScreen(a); }},
        {"veraved", buildVeravedGame},
        {"vedorar", buildVedorarGame},
        {"dik-duk", scaffolded},
        {"ruror", buildRurorGame},
        {"translit", buildTranslitGame},
        {"razezu", buildRazezuGame},
        {"zizevo", scaffolded},
        {"versus", buildVersusGame},
        {"ruzod", buildRuzodGame},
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
