/*
 * Paints and lays out the game tiles, the rows that hold them and the study scope card. A tile
 * looks up its visuals, its picture and whether it has a screen once, when it is built, and paints
 * from those copies. Sizes flow downwards: a section's resize picks one tile width, gives it to
 * its tiles, then sizes the row around them, and a tile moves its heart to match. Presses flow
 * upwards: a tile emits the game's id and the section passes the signal on unchanged. Favourite
 * state is pushed in from outside through a callback and is not decided here.
 */
#include "features/play/play_screen_parts.h"

#include "features/play/game_flow/game_dispatch.h"
#include "platform/assets/asset_bundle.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTileSpacing = 12;
constexpr int kRowExtraHeight = 62;   // the row is this much taller than a tile is wide
constexpr int kHeartSize = 26;
constexpr double kPictureRadius = 14;
constexpr int kCardIconLeft = 16;
constexpr int kCardIconSize = 28;
constexpr int kCardChevronSize = 24;

// The theme has no error container: a light wash of the error colour over the surface.
QColor errorContainer(const ColorScheme& scheme)
{
    // The share of the error colour in the mix, larger on a dark surface. In a light theme a
    // surface red of 1.0 and an error red of 0.7 give 1.0 * 0.84 + 0.7 * 0.16 = 0.952. No alpha is
    // passed, so the result is opaque.
    const double t = scheme.dark ? 0.32 : 0.16;
    const QColor a = scheme.surface, b = scheme.error;
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

QPixmap loadPicture(const QString& gameId)
{
    // A missing or unreadable picture falls back to the emblem, silently.
    const QString key = GameVisuals::iconAssetPath(gameId);
    // Stays null when the asset is absent or fails to load. That null is what showsPicture() and
    // paintEvent() test to choose between picture and emblem.
    QPixmap picture;
    if (AssetBundle::exists(key))
        picture.load(AssetBundle::pathOf(key));
    return picture;
}

} // namespace

void paintGameEmblem(QPainter& painter, const QRectF& area, const GameVisualIdentity& identity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every measure below is a fraction of this side, so the emblem scales with the tile. An area
    // 118 wide gives a box of about 85, centred, with a border of about 3.4. Only the width is
    // used, so the area is expected to be square.
    const double side = area.width() * 0.72;
    const QRectF box(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    painter.setPen(QPen(identity.palette.accent, std::max(2.0, side * 0.04)));
    painter.setBrush(identity.palette.panel);
    painter.drawRoundedRect(box, side * 0.16, side * 0.16);

    QFont font = painter.font();
    font.setWeight(QFont::Black);
    // Long marks ("שורש") get a smaller size so they stay on one line inside the box.
    const QString mark = identity.shownMark();
    // Counts code points, not UTF-16 units, so a character stored as a surrogate pair counts once.
    // In a box of 85 one letter is drawn at 42 pixels and four letters at 20. An empty mark counts
    // as 1.
    const int length = std::max<int>(1, static_cast<int>(mark.toUcs4().size()));
    font.setPixelSize(std::max(10, int(side * (length <= 1 ? 0.5 : length == 2 ? 0.4 : length == 3 ? 0.3 : 0.24))));
    painter.setFont(font);
    painter.setPen(identity.palette.foreground);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, mark);

    // The badge's centre lies 0.9 of its radius inside the box's right and bottom edges, so it
    // sticks out by a tenth of the radius. The icon's square has a half diagonal of 0.7 * 1.414,
    // about 0.99 of the radius, and so just fits in the circle.
    const double radius = side * 0.14;
    const QPointF centre(box.right() - radius * 0.9, box.bottom() - radius * 0.9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(identity.palette.accent);
    painter.drawEllipse(centre, radius, radius);
    const QRectF iconRect(centre.x() - radius * 0.7, centre.y() - radius * 0.7, radius * 1.4, radius * 1.4);
    AppIcon::paint(painter, iconRect, identity.icon, identity.palette.background);
    painter.restore();
}

int gameTileWidthFor(int availableWidth)
{
    // The 24 equals two gaps of kTileSpacing. A width of 390 gives 366 / 2.5 = 146; widths up to
    // 319 give 118 and widths from 464 give 176. A width of zero, before any layout, also gives
    // 118.
    return std::clamp(static_cast<int>((availableWidth - 24) / 2.5), 118, 176);
}

// The initialisers read m_game.id, not game.id, because the parameter has already been moved from.
// This relies on m_game being declared before the members built from it.
GameTile::GameTile(GameMetadata game, bool showHeart, QWidget* parent)
    : QAbstractButton(parent), m_game(std::move(game)), m_identity(GameVisuals::forGameId(m_game.id)),
      m_picture(loadPicture(m_game.id)), m_comingSoon(!gameHasOwnScreen(m_game.id))
{
    setObjectName(u"gameTile:"_s + m_game.id);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_comingSoon ? m_game.title + u" (Coming soon)"_s : m_game.title);
    setAccessibleName(m_comingSoon ? m_game.title + u", Coming soon"_s : m_game.title);
    connect(this, &QAbstractButton::clicked, this, [this] { emit opened(m_game.id); });
    if (showHeart) {
        // As a child button the heart takes its own mouse presses, so pressing it does not also
        // click the tile and open the game.
        m_heart = new QToolButton(this);
        m_heart->setObjectName(u"favoriteToggle:"_s + m_game.id);
        m_heart->setAutoRaise(true);
        m_heart->setFixedSize(kHeartSize, kHeartSize);
        m_heart->setIconSize(QSize(kHeartSize - 6, kHeartSize - 6));
        m_heart->setCursor(Qt::ArrowCursor);
        connect(m_heart, &QToolButton::clicked, this, [this] { emit favoriteToggled(m_game.id); });
        // Gives the heart its first icon and tooltip. It has to come after m_heart is set, since
        // setFavorite() leaves early without a heart.
        setFavorite(false);
    }
    // A starting size at the lower bound; the section replaces it in applyTileWidth().
    setTileWidth(118);
}

void GameTile::setTileWidth(int width)
{
    // The tile is 52 taller than wide, 10 less than the extra height of its row. At 118 it is 170
    // tall: a square picture with 52 below it for the title and the "Coming soon" line.
    setFixedSize(width, width + kRowExtraHeight - 10);
}

void GameTile::setFavorite(bool favorite)
{
    m_favorite = favorite;
    if (!m_heart)
        return;
    m_heart->setIcon(favorite ? AppIcon::icon(u"favorite"_s, QColor(0xd3, 0x2f, 0x2f), kHeartSize)
                              : AppIcon::icon(u"favorite_border"_s, QColor(0x8a, 0x8a, 0x8a), kHeartSize));
    m_heart->setToolTip(favorite ? u"Remove from favorites"_s : u"Add to favorites"_s);
    m_heart->setAccessibleName(m_heart->toolTip());
}

QRect GameTile::pictureRect() const
{
    return QRect(0, 0, width(), width());
}

void GameTile::resizeEvent(QResizeEvent*)
{
    if (m_heart) {
        // QRect::right() is the last pixel inside, not the edge. At width 118 it is 117, so the
        // heart starts at 87, covers pixels 87 to 112 and leaves 5 free beside it.
        const QRect p = pictureRect();
        m_heart->move(p.right() - kHeartSize - 4, p.bottom() - kHeartSize - 4);
    }
}

void GameTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF picture = pictureRect();
    QPainterPath rounded;
    rounded.addRoundedRect(picture, kPictureRadius, kPictureRadius);
    // Filled in both cases: it shows through the transparent parts of a picture, and around the
    // emblem, whose box covers only 72% of the width.
    painter.fillPath(rounded, m_identity.palette.background);
    if (!m_picture.isNull()) {
        painter.save();
        // The clip rounds the picture's corners. The save and restore around it matter, because
        // the title drawn later lies outside this path and would be cut away.
        painter.setClipPath(rounded);
        // The picture is scaled to fill the square, so one that is not square is stretched.
        painter.drawPixmap(picture.toRect(), m_picture);
        painter.restore();
    } else {
        paintGameEmblem(painter, picture, m_identity);
    }

    QFont font = this->font();
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(AppTheme::active().scheme.onSurface);
    // Unlike QRect, QRectF::bottom() is the true edge. At width 118 the title area starts at 124
    // and has 46 of the tile's 170 left.
    const QRect titleRect(0, int(picture.bottom()) + 6, width(), height() - int(picture.bottom()) - 6);
    const QString title = painter.fontMetrics().elidedText(m_game.title, Qt::ElideRight, width());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title);
    if (m_comingSoon) {
        const int titleHeight = painter.fontMetrics().height();
        QFont small = this->font();
        // A font set in points reports a pixel size of -1, so it has to be shrunk by its point
        // size instead.
        if (small.pixelSize() > 0)
            small.setPixelSize(std::max(10, small.pixelSize() - 2));
        else
            small.setPointSizeF(small.pointSizeF() * 0.85);
        painter.setFont(small);
        painter.setPen(AppTheme::active().scheme.onSurfaceVariant);
        painter.drawText(titleRect.adjusted(0, titleHeight + 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         u"Coming soon"_s);
    }
}

GameSection::GameSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    m_title = new QLabel(title, this);
    m_title->setObjectName(u"sectionTitle"_s);
    m_title->setAlignment(Qt::AlignHCenter);
    QFont font = m_title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Bold);
    m_title->setFont(font);
    layout->addWidget(m_title);

    m_row = new QScrollArea(this);
    m_row->setFrameShape(QFrame::NoFrame);
    // The content keeps its own size rather than the viewport's, which is what lets it be wider
    // and scroll. In return applyTileWidth() must resize it whenever the tiles change.
    m_row->setWidgetResizable(false);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row shows the page behind it, in either theme.
    m_row->setAutoFillBackground(false);
    m_rowContent = new QWidget;
    m_rowContent->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_rowContent);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(kTileSpacing);
    // The scroll area takes ownership of the content here. The layout is installed before this
    // call, as QScrollArea requires.
    m_row->setWidget(m_rowContent);
    m_row->viewport()->setAutoFillBackground(false);
    // The page scrolls under the wheel: only a sideways wheel, or Shift with it, moves the row.
    m_row->viewport()->installEventFilter(this);
    layout->addWidget(m_row);
}

bool GameSection::eventFilter(QObject* watched, QEvent* event)
{
    // The filter installed last runs first, so this sees the wheel before the scroll area does.
    if (watched == m_row->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // On a tie the wheel counts as vertical and goes on to the checks below.
        if (std::abs(delta.x()) > std::abs(delta.y()))
            return QWidget::eventFilter(watched, event);   // the row's own sideways scroll
        if (wheel->modifiers().testFlag(Qt::ShiftModifier)) {
            QScrollBar* bar = m_row->horizontalScrollBar();
            bar->setValue(bar->value() - delta.y());   // a notch (120) moves about one tile
            return true;
        }
        // Not taken here: the event goes on to the page around the row.
        wheel->ignore();
        // Returning true keeps the scroll area from handling the wheel as well; the ignored flag
        // is what lets Qt offer it to the parent widgets.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString GameSection::title() const
{
    return m_title->text();
}

QStringList GameSection::gameIds() const
{
    QStringList ids;
    for (auto* tile : m_tiles)
        ids << tile->gameId();
    return ids;
}

void GameSection::setGames(const std::vector<GameMetadata>& games,
                           const std::function<bool(const QString&)>& favorite)
{
    // Later: a tile may be the one whose heart is being pressed.
    for (auto* tile : m_tiles) {
        m_rowLayout->removeWidget(tile);
        // Hidden at once, because deletion waits for the event loop and the old tile must not stay
        // visible beside the new ones until then.
        tile->hide();
        tile->deleteLater();
    }
    // Pointers taken earlier from tiles() must not be kept past this point: those tiles are about
    // to be deleted.
    m_tiles.clear();
    for (const auto& game : games) {
        // An empty callback converts to false, which builds the tiles without hearts;
        // setFavorites() below then returns at once.
        auto* tile = new GameTile(game, bool(favorite), m_rowContent);
        connect(tile, &GameTile::opened, this, &GameSection::opened);
        connect(tile, &GameTile::favoriteToggled, this, &GameSection::favoriteToggled);
        m_rowLayout->addWidget(tile);
        // Shown now, not when the layout gets to it: a tile still hidden adds no width to the row
        // sized below, and the row would stay empty until the next resize.
        tile->show();
        m_tiles.push_back(tile);
    }
    setFavorites(favorite);
    m_row->setVisible(!m_tiles.empty());   // an empty section shows only its title
    // Needed even if the section's width has not changed: the new tiles are still 118 wide and the
    // content has its old size.
    applyTileWidth();
}

void GameSection::setFavorites(const std::function<bool(const QString&)>& favorite)
{
    if (!favorite)
        return;
    // Changes the hearts in place, so tiles and scroll position survive a change of favourites.
    for (auto* tile : m_tiles)
        tile->setFavorite(favorite(tile->gameId()));
}

void GameSection::resizeEvent(QResizeEvent*)
{
    applyTileWidth();
}

void GameSection::applyTileWidth()
{
    m_tileWidth = gameTileWidthFor(width());
    for (auto* tile : m_tiles)
        tile->setTileWidth(m_tileWidth);
    // Must follow the new tile widths, since it measures them. Three tiles of 146 with two gaps of
    // 12 make a content 462 wide.
    m_rowContent->adjustSize();
    // Room for the scroll bar is always reserved, so the row keeps its height whether or not the
    // bar is showing. At a tile width of 146 that is 208 plus the bar.
    m_row->setFixedHeight(m_tileWidth + kRowExtraHeight + m_row->horizontalScrollBar()->sizeHint().height());
}

StudyScopeCard::StudyScopeCard(QWidget* parent) : QAbstractButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, &StudyScopeCard::opened);
    setObjectName(u"studyScopeCard"_s);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"Study Scope"_s);
    // The icon and the chevron are painted (in the theme's colours of the moment) in the margins.
    auto* texts = new QVBoxLayout(this);
    // Leaves 58 free on the left and 44 on the right. paintEvent() places the icon and chevron
    // with the same constants, so both places must change together.
    texts->setContentsMargins(kCardIconLeft + kCardIconSize + 14, 12, 12 + kCardChevronSize + 8, 12);
    texts->setSpacing(4);
    auto* title = new QLabel(u"Study Scope"_s, this);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    texts->addWidget(title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(u"studyScopeSubtitle"_s);
    // A subtitle containing markup characters is shown as written, not read as rich text.
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    // Must come after m_subtitle exists, because setState() writes to it.
    setState(QString(), false);
}

void StudyScopeCard::setState(const QString& subtitle, bool warning)
{
    m_warning = warning;
    m_subtitle->setText(subtitle);
    // Setting the text repaints only the label; the card's background and icon also depend on the
    // warning flag.
    update();
}

QString StudyScopeCard::subtitle() const
{
    return m_subtitle->text();
}

void StudyScopeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_warning ? errorContainer(scheme) : scheme.surfaceContainer);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Both icons are centred on this line, so they stay in the middle when a wrapped subtitle
    // makes the card taller. At height 64 the icon starts at 18 and the chevron at 20.
    const int middle = height() / 2;
    AppIcon::paint(painter, QRectF(kCardIconLeft, middle - kCardIconSize / 2, kCardIconSize, kCardIconSize),
                   m_warning ? u"warning"_s : u"filter_alt"_s, m_warning ? scheme.error : scheme.primary);
    AppIcon::paint(painter,
                   QRectF(width() - 12 - kCardChevronSize, middle - kCardChevronSize / 2, kCardChevronSize,
                          kCardChevronSize),
                   u"chevron_right"_s, scheme.onSurfaceVariant);
}

} // namespace zyv

#include "moc_play_screen_parts.cpp"
