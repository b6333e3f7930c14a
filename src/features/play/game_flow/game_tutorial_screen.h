#pragma once

#include "features/play/models/game_metadata.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace zyv {

class Route;

// The built-in how-to-play page of a game: a few numbered steps and a sample button that does
// nothing yet.
class GameTutorialScreen final : public QWidget {
    Q_OBJECT
public:
    explicit GameTutorialScreen(GameMetadata metadata, QWidget* parent = nullptr);

    const GameMetadata& metadata() const { return m_metadata; }
    // The steps shown for a game id.
    static QStringList steps(const QString& gameId);

private:
    GameMetadata m_metadata;
};

// The tutorial as a page to push.
std::unique_ptr<Route> makeGameTutorialRoute(GameMetadata metadata);

} // namespace zyv
