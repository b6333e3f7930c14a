#pragma once

#include <QColor>
#include <QString>

namespace zyv {

// The colours of a game's picture fallback.
struct GameVisualPalette {
    QColor background;   // the tile's picture area and the emblem's icon
    QColor accent;       // the emblem's border and the icon badge
    QColor foreground;   // the mark's text
    QColor panel;        // the fill of the emblem's box
};

struct GameVisualIdentity {
    GameVisualPalette palette;
    QString icon;   // an AppIcon name
    QString mark;   // a short text, often Hebrew

    // The mark as an emblem draws it: a mark made only of combining signs (a cantillation accent)
    // sits on a dotted circle, as type specimens show such signs, instead of a dot on its own.
    QString shownMark() const;
};

// The emblem every game shows when its picture is missing.
class GameVisuals {
public:
    // The identity of a game id; an unknown id gets the default identity (mark "?").
    static GameVisualIdentity forGameId(const QString& id);
    static GameVisualIdentity defaultIdentity();
    // "assets/play/icons/<id>.webp"
    static QString iconAssetPath(const QString& id);
};

} // namespace zyv
