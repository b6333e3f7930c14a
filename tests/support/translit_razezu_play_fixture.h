#pragma once

// What the TRANSLIT and RAZEZU play-throughs share: the rows a leg leaves in the user database and
// a game opened on its page with its first round.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/round_game_controller.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <chrono>

namespace zyv::test {

inline int64_t count(const QString& sql)
{
    return UserDatabase::instance().database().queryOne(sql)->at(0).toLongLong();
}

inline int64_t scores(const QString& game)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = '%1'").arg(game));
}

inline int64_t attempts()
{
    return count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"));
}

template <typename Screen>
Screen* openGame(GamePageHarness& app, const QString& id, GamePlayMode mode)
{
    GamePlayScreen* page = app.open(id, mode);
    Screen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<Screen*>(page->game()) : nullptr;
        return game && !game->controller().loading() && game->round();
    }, std::chrono::seconds(60));
    return game && game->round() ? game : nullptr;
}

inline bool atOutro(GamePageHarness& app)
{
    return waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("gameOutro"); },
                     std::chrono::seconds(10));
}

} // namespace zyv::test
