/*
 * Maps a game's id to its colours, icon name and mark. Rows sit in one constant table of plain
 * values, built on first use, and a lookup converts the matching row into colour objects; an id
 * without a row gets a neutral grey identity. The mark is stored raw and adjusted only when asked
 * for in its shown form. Icon paths are composed from the id without consulting the table.
 */
#include "features/play/game_visuals.h"

#include <QHash>

#include <algorithm>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// The compact form of a table row. The colours are filled by position, so a row must keep the
// order background, accent, foreground, panel; two swapped values would still compile.
struct Identity {
    struct {
        QRgb background, accent, foreground, panel;
    } palette;
    QString icon;
    QString mark;
};

// Each game's own colours, icon and mark.
const QHash<QString, Identity>& identities()
{
    // A function-local static is initialised once, on the first call, and stays unchanged, so
    // references into it remain valid.
    static const QHash<QString, Identity> table = {
        {u"abagada"_s, {{0xa63030, 0xe79255, 0x521414, 0xf8e2e2}, u"abc"_s, u"A"_s}},
        {u"monochrome"_s, {{0x30a653, 0x55e7bc, 0x145226, 0xe2f8e9}, u"font_download"_s, u"א"_s}},
        {u"zozidivadi"_s, {{0x2f6fa8, 0x5fc3e8, 0x10304d, 0xe1eef8}, u"translate"_s, u"אα"_s}},
        {u"viri"_s, {{0xa69730, 0xbce755, 0x524a14, 0xf8f5e2}, u"hearing"_s, u"ש"_s}},
        {u"zadar"_s, {{0x3092a6, 0x5592e7, 0x144752, 0xe2f4f8}, u"music_note"_s, u"נ"_s}},
        {u"zuzedude"_s, {{0xa63070, 0xe75568, 0x521436, 0xf8e2ee}, u"mic"_s, u"ש"_s}},
        {u"dizo-viz"_s, {{0x4ea630, 0x55e76e, 0x245214, 0xe8f8e2}, u"graphic_eq"_s, u"ט"_s}},
        {u"diveve"_s, {{0x3530a6, 0x9855e7, 0x171452, 0xe3e2f8}, u"text_fields"_s, u"֑"_s}},
        {u"translit"_s, {{0xa65730, 0xe7c255, 0x522914, 0xf8eae2}, u"auto_stories"_s, u"T"_s}},
        {u"versus"_s, {{0x30a67a, 0x55e1e7, 0x14523b, 0xe2f8f0}, u"compare_arrows"_s, u"v"_s}},
        {u"ruzod"_s, {{0x9c30a6, 0xe755b6, 0x4c1452, 0xf6e2f8}, u"place"_s, u"איפה"_s}},
        {u"zizevo"_s, {{0x8da630, 0x8ce755, 0x455214, 0xf3f8e2}, u"grid_on"_s, u"9"_s}},
        {u"razezu"_s, {{0x306ba6, 0x5562e7, 0x143352, 0xe2edf8}, u"calculate"_s, u"="_s}},
        {u"dadadud"_s, {{0xa63049, 0xe77455, 0x521421, 0xf8e2e7}, u"sort"_s, u"סדר"_s}},
        {u"vevadiv"_s, {{0x30a63a, 0x55e79e, 0x145219, 0xe2f8e4}, u"psychology"_s, u"ז"_s}},
        {u"vov-aded"_s, {{0x5c30a6, 0xc855e7, 0x2b1452, 0xeae2f8}, u"account_tree"_s, u"דף"_s}},
        {u"do-du-do"_s, {{0xa67f30, 0xdbe755, 0x523d14, 0xf8f1e2}, u"extension"_s, u"מ"_s}},
        {u"zidiz"_s, {{0x30a6a1, 0x55b0e7, 0x14524f, 0xe2f8f7}, u"spellcheck"_s, u"אוצר"_s}},
        {u"vodavu"_s, {{0xa63089, 0xe75586, 0x521442, 0xf8e2f3}, u"image"_s, u"T"_s}},
        {u"zozizo"_s, {{0x66a630, 0x5be755, 0x305214, 0xecf8e2}, u"grid_view"_s, u"ק"_s}},
        {u"rizuz"_s, {{0x3044a6, 0x7a55e7, 0x141f52, 0xe2e6f8}, u"palette"_s, u"צ"_s}},
        {u"viv-iva"_s, {{0xa63f30, 0xe7a455, 0x521c14, 0xf8e5e2}, u"open_with"_s, u"לב"_s}},
        {u"bua-bua"_s, {{0x30a661, 0x55e7cf, 0x14522e, 0xe2f8eb}, u"bubble_chart"_s, u"בוע"_s}},
        {u"rerozari"_s, {{0x8430a6, 0xe755d5, 0x401452, 0xf2e2f8}, u"format_list_numbered"_s, u"ת"_s}},
        {u"divav"_s, {{0xa6a630, 0xaae755, 0x525214, 0xf8f8e2}, u"directions_car"_s, u"נהג"_s}},
        {u"vivevi"_s, {{0x3084a6, 0x5580e7, 0x144052, 0xe2f2f8}, u"call_split"_s, u"ש"_s}},
        {u"veraved"_s, {{0xa63061, 0xe75555, 0x52142e, 0xf8e2eb}, u"local_library"_s, u"שורש"_s}},
        {u"vedorar"_s, {{0x3fa630, 0x55e780, 0x1c5214, 0xe5f8e2}, u"rule"_s, u"משקל"_s}},
        {u"dik-duk"_s, {{0x4430a6, 0xaa55e7, 0x1f1452, 0xe6e2f8}, u"quiz"_s, u"דק"_s}},
        {u"ruror"_s, {{0xa66630, 0xe7d555, 0x523014, 0xf8ece2}, u"swap_horiz"_s, u"מ"_s}},
    };
    return table;
}

GameVisualIdentity toIdentity(const Identity& i)
{
    // The table's literals carry no alpha byte. fromRgb ignores alpha and makes an opaque colour,
    // 0xa63030 becoming red 166, green 48, blue 48; fromRgba would make every one transparent.
    return {{QColor::fromRgb(i.palette.background), QColor::fromRgb(i.palette.accent),
             QColor::fromRgb(i.palette.foreground), QColor::fromRgb(i.palette.panel)},
            i.icon,
            i.mark};
}

} // namespace

QString GameVisualIdentity::shownMark() const
{
    // A combining sign needs a base to sit on, so a mark made only of such signs, like that of
    // "diveve", gets the dotted circle U+25CC in front, while "א" is returned as it is. The
    // isEmpty test matters because all_of is true for an empty range and would yield a lone
    // circle.
    const bool onlySigns = !mark.isEmpty() && std::all_of(mark.cbegin(), mark.cend(), [](QChar c) { return c.isMark(); });
    return onlySigns ? QString(QChar(0x25CC)) + mark : mark;
}

GameVisualIdentity GameVisuals::forGameId(const QString& id)
{
    // The match is exact and case-sensitive, so "Viri" would get the default identity.
    const auto it = identities().constFind(id);
    return it == identities().constEnd() ? defaultIdentity() : toIdentity(*it);
}

GameVisualIdentity GameVisuals::defaultIdentity()
{
    return {{QColor(0x5f6b7a), QColor(0x9fb0c4), QColor(0x1f2630), QColor(0xeef1f5)}, u"help_outline"_s, u"?"_s};
}

QString GameVisuals::iconAssetPath(const QString& id)
{
    // "viri" gives "assets/play/icons/viri.webp"; neither the id nor the file's existence is
    // checked here.
    return u"assets/play/icons/"_s + id + u".webp"_s;
}

} // namespace zyv
