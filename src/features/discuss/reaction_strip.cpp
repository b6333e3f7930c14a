/*
 * Draws the reaction chip under a post and the popup in which a reaction is picked. Types, counts
 * and reacted keys come in through the chip's constructor, which derives the label text and its
 * heart colouring once; a press then hands the same data to makeReactionMenu, which builds one
 * icon per type. Picking an icon closes the popup and passes the type to the caller's handler.
 * Counts and reacted marks share one key form: the prefix, a colon and the type id. Nothing here
 * changes a count, so new numbers need a new chip.
 */
#include "features/discuss/reaction_strip.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/popup_menu_style.h"
#include "ui/app_theme.h"

#include <QFontInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidgetAction>

namespace zyv {

namespace reactions {

namespace {

// One row of the table below. The colour is laid out as 0xAARRGGBB, so the leading FF keeps it
// opaque when read through fromRgba.
struct ReactionLook {
    const char* key;
    const char* glyph;
    QRgb color;
};

const ReactionLook kReactionLooks[] = {
    {"heart", "\u2665", 0xFFE53935},        {"smile", "\u263A", 0xFFFFB300},
    {"laugh", "\U0001F604", 0xFFFB8C00},    {"sad-tear-face", "\U0001F622", 0xFF4FC3F7},
    {"fire", "\U0001F525", 0xFFF4511E},     {"prayer-hands", "\U0001F64F", 0xFF5E35B1},
    {"curious", "\U0001F928", 0xFF3949AB},  {"nerd", "\U0001F913", 0xFF546E7A},
    {"silly-face", "\U0001F92A", 0xFFFF4081},
};

// Scans the table for an exact, case-sensitive match. The result points into static storage and is
// null for an unknown key, so callers have to supply a fallback.
const ReactionLook* reactionLookOf(const QString& iconKey)
{
    for (const ReactionLook& look : kReactionLooks) {
        if (iconKey == QLatin1String(look.key))
            return &look;
    }
    return nullptr;
}

} // namespace

// Decoded as UTF-8 because the table's escapes become multi-byte sequences. A key without a row
// gets the fallback glyph instead of an empty string, so its count still has a mark beside it.
QString reactionGlyph(const QString& iconKey)
{
    const ReactionLook* look = reactionLookOf(iconKey);
    return QString::fromUtf8(look ? look->glyph : "\u2726");
}

// A key without a row still gets a valid, opaque colour, so callers can set pens and brushes
// without checking.
QColor reactionColor(const QString& iconKey)
{
    const ReactionLook* look = reactionLookOf(iconKey);
    return QColor::fromRgba(look ? look->color : 0xFF00897B);
}

// With prefix "p7" and type id "t2" the key is "p7:t2". A missing entry counts as 0, and find
// leaves the map as it was.
int64_t reactionCount(const std::map<QString, int64_t>& counts, const QString& keyPrefix, const QString& typeId)
{
    const auto it = counts.find(keyPrefix + QLatin1Char(':') + typeId);
    return it == counts.end() ? 0 : it->second;
}

// The order follows `types`, not the size of the counts. Counts of 3, 0 and 1 give two parts, as
// zero and negative counts drop out. With nothing counted the result is empty, which sizeHint and
// paintEvent take as a chip with the icon alone.
QString reactionLabel(const std::vector<ForumReactionType>& types, const QString& keyPrefix,
                      const std::map<QString, int64_t>& counts)
{
    QStringList parts;
    for (const ForumReactionType& type : types) {
        const int64_t count = reactionCount(counts, keyPrefix, type.id);
        if (count > 0)
            parts << reactionGlyph(type.iconKey) + QLatin1Char(' ') + QString::number(count);
    }
    return parts.join(QLatin1Char(' '));
}

// Goes by the type's icon key, not its id, and needs a count above 0, so a heart that is merely on
// offer does not colour the label.
bool labelHasHeart(const std::vector<ForumReactionType>& types, const QString& keyPrefix,
                   const std::map<QString, int64_t>& counts)
{
    for (const ForumReactionType& type : types) {
        if (type.iconKey == QLatin1String("heart") && reactionCount(counts, keyPrefix, type.id) > 0)
            return true;
    }
    return false;
}

} // namespace reactions

ReactionStrip::ReactionStrip(std::vector<ForumReactionType> types, QString keyPrefix, std::map<QString, int64_t> counts,
                             std::set<QString> reactedKeys, bool enabled, ReactHandler onReact, QWidget* parent)
    : QAbstractButton(parent), m_types(std::move(types)), m_prefix(std::move(keyPrefix)), m_counts(std::move(counts)),
      m_reacted(std::move(reactedKeys)), m_onReact(std::move(onReact))
{
    // Read from the members: the parameters were already moved from in the initialiser list.
    m_label = reactions::reactionLabel(m_types, m_prefix, m_counts);
    m_red = reactions::labelHasHeart(m_types, m_prefix, m_counts);
    setToolTip(QStringLiteral("React"));
    setObjectName(QStringLiteral("reactionStrip"));
    setCursor(Qt::PointingHandCursor);
    setEnabled(enabled);
    connect(this, &QAbstractButton::clicked, this, [this] { showMenu(); });
}

// Returns null while disabled, so a direct call obeys the same rule as a click. popup() returns at
// once instead of blocking, and the menu frees itself after closing, so a caller must not keep the
// pointer beyond that.
QMenu* ReactionStrip::showMenu()
{
    if (!isEnabled())
        return nullptr;
    QMenu* menu = makeReactionMenu(m_types, m_prefix, m_counts, m_reacted, m_onReact, this);
    // The local point (0, height()) puts the menu's corner at the chip's lower left.
    menu->popup(mapToGlobal(QPoint(0, height())));
    return menu;
}

namespace {

// Measuring a label shapes it, and its emoji load their colour bitmaps each time: about a
// millisecond a label. A long topic measures a strip under every post, and their labels mostly
// repeat ("❤ 1"), so each label's width is kept per font (its pixel size stands for the screen's
// resolution, which the font's key leaves out).
int labelAdvance(const QFont& font, const QString& label)
{
    static QHash<QString, int> widths;
    const QString key = font.key() + u'|' + QString::number(QFontInfo(font).pixelSize()) + u'|' + label;
    if (const auto it = widths.constFind(key); it != widths.cend())
        return *it;
    // Dropping the whole table at 512 entries bounds its memory; labels still in use are simply
    // measured again.
    if (widths.size() >= 512)
        widths.clear();
    const int width = QFontMetrics(font).horizontalAdvance(label);
    widths.insert(key, width);
    return width;
}

} // namespace

QSize ReactionStrip::sizeHint() const
{
    if (m_sizeHint.isValid())
        return m_sizeHint;
    QFont f = font();
    f.setBold(true);
    // Measured in bold although paintEvent uses bold only for a label with a heart, so one width
    // serves both. A 30 px label gives 24 + 20 + 38 = 82, of which paintEvent has 82 - 4 - 36 = 42
    // px for the text. An empty label gives 44.
    const int labelWidth = m_label.isEmpty() ? 0 : labelAdvance(f, m_label) + 8;
    m_sizeHint = QSize(24 + 20 + labelWidth, 48);
    return m_sizeHint;
}

void ReactionStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // An invalid size marks the cache as empty, and updateGeometry makes the parent layout ask
        // again. The label is fixed at construction, so it never makes the cached size stale.
        m_sizeHint = QSize();
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

void ReactionStrip::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 8 above and below turns the 48 px height hint into a 32 px chip, while the full
    // height still takes presses.
    const QRectF chip = QRectF(rect()).adjusted(2, 8, -2, -8);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(underMouse() && isEnabled() ? scheme.surfaceContainerHighest : Qt::transparent);
    painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    const QColor ink = isEnabled() ? scheme.primary : palette().color(QPalette::Disabled, QPalette::WindowText);
    AppIcon::icon(QStringLiteral("add_reaction"), ink, 20)
        .paint(&painter, QRectF(chip.left() + 8, chip.center().y() - 10, 20, 20).toRect());
    if (m_label.isEmpty())
        return;
    QFont f = font();
    f.setBold(m_red);
    painter.setFont(f);
    painter.setPen(m_red ? reactions::reactionColor(QStringLiteral("heart")) : scheme.onSurfaceVariant);
    // The text starts 32 px into the chip: 8 px inset, 20 px icon, 4 px gap. Another 4 px stay
    // free on the right, hence the 36.
    m_drawnLabel.draw(painter, QRectF(chip.left() + 32, chip.top(), chip.width() - 36, chip.height()), m_label);
}

ReactionMenuIcon::ReactionMenuIcon(ForumReactionType type, int64_t count, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_type(std::move(type)), m_count(count), m_selected(selected)
{
    setToolTip(m_type.label);
    setAccessibleName(m_type.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("reactionIcon-") + m_type.id);
}

void ReactionMenuIcon::keyPressEvent(QKeyEvent* event)
{
    // The menu's rows are widgets, not actions: the arrows walk the icons and Enter picks one, as
    // they would in any menu.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (auto* sibling = neighbour(event->key()))
            sibling->setFocus(Qt::TabFocusReason);
        // Accepted even when there is no neighbour, so the arrow does not travel on to the menu.
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

// Works on laid-out positions, not on row and column numbers, so it holds for whatever wrapping
// the flow layout chose. Left and Right first consider icons whose centres differ by less than
// half a height vertically, which means the same row; Up and Down consider all rows on that side.
// Returns null when there is nowhere to go.
QWidget* ReactionMenuIcon::neighbour(int key) const
{
    const QList<ReactionMenuIcon*> icons =
        parentWidget()->findChildren<ReactionMenuIcon*>(QString(), Qt::FindDirectChildrenOnly);
    const QPoint here = geometry().center();
    ReactionMenuIcon* best = nullptr;
    int bestDistance = 0;
    for (ReactionMenuIcon* icon : icons) {
        if (icon == this)
            continue;
        const QPoint there = icon->geometry().center();
        const int dx = there.x() - here.x();
        const int dy = there.y() - here.y();
        const bool inDirection = (key == Qt::Key_Left && dx < 0 && std::abs(dy) < height() / 2)
            || (key == Qt::Key_Right && dx > 0 && std::abs(dy) < height() / 2) || (key == Qt::Key_Up && dy < 0)
            || (key == Qt::Key_Down && dy > 0);
        if (!inDirection)
            continue;
        // Vertical distance weighs double, which favours near rows. With icons 48 px apart, Down
        // scores 96 for the icon right below, 144 for the one diagonal to it and 192 for the one
        // two rows down.
        const int distance = std::abs(dx) + 2 * std::abs(dy);
        if (!best || distance < bestDistance) {
            best = icon;
            bestDistance = distance;
        }
    }
    if (best || key == Qt::Key_Up || key == Qt::Key_Down)
        return best;
    // Left of the first and right of the last wrap round the row's ends.
    const int index = icons.indexOf(const_cast<ReactionMenuIcon*>(this));
    const int next = key == Qt::Key_Right ? index + 1 : index - 1;
    return next >= 0 && next < icons.size() ? icons[next] : nullptr;
}

void ReactionMenuIcon::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor color = reactions::reactionColor(m_type.iconKey);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle ends at 39 of the hinted 44 px, leaving an edge at the right and bottom into
    // which the count badge reaches.
    const QRectF circle(1, 1, 38, 38);
    if (hasFocus()) {
        painter.setPen(QPen(scheme.primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(-0.5, -0.5, 2.5, 2.5));
    }
    QColor fill = color;
    fill.setAlphaF(m_selected ? 0.24 : 0.12);
    painter.setBrush(fill);
    painter.setPen(m_selected ? QPen(color, 1.5) : Qt::NoPen);
    painter.drawEllipse(circle);
    const bool heart = m_type.iconKey == QLatin1String("heart");
    QFont glyphFont(QStringLiteral("Noto Color Emoji"));
    // setFamilies replaces the family named above, so the symbols font is tried first and the
    // emoji font supplies glyphs it lacks.
    glyphFont.setFamilies({QStringLiteral("Noto Sans Symbols2"), QStringLiteral("Noto Color Emoji"), font().family()});
    glyphFont.setPixelSize(heart ? 28 : 21);
    glyphFont.setWeight(heart ? QFont::ExtraBold : QFont::Normal);
    painter.setFont(glyphFont);
    painter.setPen(color);
    painter.drawText(circle, Qt::AlignCenter, reactions::reactionGlyph(m_type.iconKey));
    if (m_count <= 0)
        return;
    QFont badgeFont = font();
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    const QString text = QString::number(m_count);
    // Short counts keep the badge 16 px square; longer ones widen it to the left. A number 18 px
    // wide gives a side of 24, so the badge starts at width() - 24.
    const qreal side = std::max<qreal>(16, QFontMetricsF(badgeFont).horizontalAdvance(text) + 6);
    const QRectF badge(width() - side, height() - 16, side, 16);
    QColor ring = color;
    ring.setAlphaF(0.45);
    painter.setPen(QPen(ring, 1));
    painter.setBrush(scheme.surface);
    painter.drawRoundedRect(badge, 8, 8);
    painter.setFont(badgeFont);
    painter.setPen(color);
    painter.drawText(badge, Qt::AlignCenter, text);
}

// Ownership runs down from the menu: it holds the row and the action, the row holds the icons, and
// closing the menu deletes them all. The menu comes back unshown, and the caller pops it up.
QMenu* makeReactionMenu(const std::vector<ForumReactionType>& types, const QString& keyPrefix,
                        const std::map<QString, int64_t>& counts, const std::set<QString>& reactedKeys,
                        ReactHandler onReact, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("reactionMenu"));
    // A popup is a window of its own: it takes the page's theme only when given it.
    if (parent)
        stylePopupMenu(menu, parent);
    auto* row = new QWidget(menu);
    row->setObjectName(QStringLiteral("discuss-reaction-popup-row"));
    auto* flow = new FlowLayout(row, 4, 4);
    flow->setContentsMargins(6, 6, 6, 6);
    ReactionMenuIcon* first = nullptr;
    for (const ForumReactionType& type : types) {
        const int64_t count = reactions::reactionCount(counts, keyPrefix, type.id);
        const bool selected = reactedKeys.contains(keyPrefix + QLatin1Char(':') + type.id);
        auto* icon = new ReactionMenuIcon(type, count, selected, row);
        flow->addWidget(icon);
        if (!first)
            first = icon;
        QObject::connect(icon, &QAbstractButton::clicked, menu, [menu, type, onReact] {
            // close() only schedules the deletion, so the captured type and handler are still
            // alive for the call that follows.
            menu->close();
            if (onReact)
                onReact(type);
        });
    }
    // A menu sizes a widget entry by its size hint, which for a wrapping row is one long line: fix the
    // row at the width that fits in 220 and at the height its wrapped rows take, so every type shows.
    const int iconSide = ReactionMenuIcon(ForumReactionType{}, 0, false).sizeHint().width();
    // Icons in a row have one gap fewer than their number, hence the + 4. With a side of 44, 212 /
    // 48 gives 4 per row and a width of 12 + 176 + 12 = 200, so nine types take three rows. The
    // lower bounds of 1 keep the width positive for an empty type list.
    const int perRow = std::max(1, (220 - 12 + 4) / (iconSide + 4));
    const int columns = std::min<int>(perRow, std::max<int>(1, int(types.size())));
    const int width = 12 + columns * iconSide + (columns - 1) * 4;
    row->setFixedSize(width, flow->heightForWidth(width));
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(row);
    menu->addAction(action);
    // The arrow keys only work from a focused icon, so the first one takes the focus on opening.
    // With no types there is nothing to focus.
    if (first)
        QObject::connect(menu, &QMenu::aboutToShow, first, [first] { first->setFocus(Qt::PopupFocusReason); });
    return menu;
}

} // namespace zyv

#include "moc_reaction_strip.cpp"
