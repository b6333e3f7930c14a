#pragma once

#include "features/play/parse_steps/dik_duk_game.h"

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace zyv {

// How one tile of the code row is drawn.
enum class DikDukTileState { fixed, solved, wrong, current, pending };

// One tile as the row lays it out: its text (empty while the tile is not solved) and size.
struct DikDukTile {
    DikDukTileState state = DikDukTileState::pending;
    QString text;
    int width = 36;
};

// The morphology code of the shown word as a row of tiles, centred, scrolling sideways when it is
// wider than the page. Fixed tiles show their text in bold; an open tile shows its text only once
// it is solved, so no tile gives an answer away before it is asked.
class DikDukMorphCodeRow final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 42;
    static constexpr int kTileWidth = 36;
    static constexpr int kNarrowTileWidth = 18;   // a fixed tile without a letter or digit

    explicit DikDukMorphCodeRow(QWidget* parent = nullptr);

    void setState(const DikDukRound& round, int currentStep, const std::optional<QString>& revealedCode,
                  bool hasWrongAnswer, bool revealAll);
    const std::vector<DikDukTile>& tiles() const { return m_tiles; }

    // The tiles of a round at a step, as the row draws them.
    static std::vector<DikDukTile> tilesFor(const DikDukRound& round, int currentStep,
                                            const std::optional<QString>& revealedCode, bool hasWrongAnswer,
                                            bool revealAll);

private:
    class Strip;
    Strip* m_strip = nullptr;
    std::vector<DikDukTile> m_tiles;
};

} // namespace zyv
