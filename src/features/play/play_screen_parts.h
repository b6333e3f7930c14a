#pragma once

#include "features/play/game_visuals.h"
#include "features/play/models/game_metadata.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace zyv {

// The width of a tile: about two and a half tiles across, held between 118 and 176.
int gameTileWidthFor(int availableWidth);

// The emblem a game shows without its picture: its mark in a bordered box and its icon in a
// round badge, on the game's own colours.
void paintGameEmblem(QPainter& painter, const QRectF& area, const GameVisualIdentity& identity);

// One game: its square picture (or emblem), the favourite heart in the picture's corner and the
// title under it. A press anywhere but the heart opens the game.
class GameTile final : public QAbstractButton {
    Q_OBJECT
public:
    GameTile(GameMetadata game, bool showHeart, QWidget* parent = nullptr);

    const QString& gameId() const { return m_game.id; }
    const QString& title() const { return m_game.title; }
    bool showsPicture() const { return !m_picture.isNull(); }
    // The game has no screen of its own yet: the tile says "Coming soon" under its title.
    bool isComingSoon() const { return m_comingSoon; }
    QToolButton* heart() const { return m_heart; }
    void setTileWidth(int width);
    void setFavorite(bool favorite);

signals:
    void opened(const QString& gameId);
    void favoriteToggled(const QString& gameId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect pictureRect() const;
    GameMetadata m_game;
    GameVisualIdentity m_identity;
    QPixmap m_picture;
    QToolButton* m_heart = nullptr;
    bool m_favorite = false;
    bool m_comingSoon = false;
};

// A titled, horizontally scrolling row of game tiles, about two and a half tiles wide.
class GameSection final : public QWidget {
    Q_OBJECT
public:
    GameSection(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QStringList gameIds() const;
    const std::vector<GameTile*>& tiles() const { return m_tiles; }
    int tileWidth() const { return m_tileWidth; }
    // Replaces the tiles; `favorite` tells each heart its state (none: no hearts).
    void setGames(const std::vector<GameMetadata>& games, const std::function<bool(const QString&)>& favorite);
    void setFavorites(const std::function<bool(const QString&)>& favorite);

signals:
    void opened(const QString& gameId);
    void favoriteToggled(const QString& gameId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTileWidth();
    QLabel* m_title = nullptr;
    QScrollArea* m_row = nullptr;
    QWidget* m_rowContent = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    std::vector<GameTile*> m_tiles;
    int m_tileWidth = 0;
};

// The active study scope and its pool count; warns when the pool is too small or the count
// failed. A press opens the study scope screen.
class StudyScopeCard final : public QAbstractButton {
    Q_OBJECT
public:
    explicit StudyScopeCard(QWidget* parent = nullptr);

    void setState(const QString& subtitle, bool warning);
    QString subtitle() const;
    bool isWarning() const { return m_warning; }

signals:
    void opened();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_subtitle = nullptr;
    bool m_warning = false;
};

} // namespace zyv
