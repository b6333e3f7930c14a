#pragma once

#include "core/links/link_route_args.h"
#include "features/play/models/game_metadata.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zyv {

class CourseCatalogRepository;

// The lesson that teaches a game: the first published lesson linked to the game's how-to-play
// page, else the first published lesson linked to the game itself, else none. The id and the
// links are compared trimmed and in lower case. Catalog failures reach the caller.
QCoro::Task<std::optional<LessonRouteArgs>> findGameHowToPlayRoute(CourseCatalogRepository& courseCatalog,
                                                                   QString gameId);

// Opens the game's lesson in Learn, or the built-in tutorial when the catalog has none or cannot
// be read, and completes when that page is closed. Opens nothing once `context` has left its
// navigator. Never throws.
QCoro::Task<> openGameHowToPlay(QWidget* context, GameMetadata metadata);

} // namespace zyv
