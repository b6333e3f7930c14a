/*
 * Turns a role name into a one-character glyph of an icon font and draws it, either straight onto
 * a painter or into a cached QIcon. The name goes through the codepoint table to a QChar, the font
 * family comes from a file loaded on first request, and paint() joins the two; icon() runs paint()
 * on two pixmaps and keeps the result in a hash shared by the whole process. Table, family and
 * hash are function statics filled on first use. Fonts and pixmaps need the application object, so
 * drawing must wait until it exists.
 */
#include "shared/widgets/app_icon.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace zyv {

namespace {

// An absolute path read at run time. If the file is missing or unreadable, loadedFamily() ends up
// empty and fontAvailable() turns false. The path is decoded as Latin-1 below, so it must stay
// within that character set.
const char* const kFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Pixmaps go before the application object does, as Qt asks.
QHash<QString, QIcon>& drawnIcons()
{
    // The hash lives on the heap and is not deleted, so no static destructor touches it after the
    // application object has gone; the post routine below empties it in time instead. There is no
    // lock: callers must stay on the GUI thread, where QPixmap belongs anyway.
    static QHash<QString, QIcon>* icons = [] {
        auto* made = new QHash<QString, QIcon>;
        // Registered once, together with the hash. The lambda calls drawnIcons() again, which
        // works because it runs much later, when the static is already set; calling it during this
        // initialisation would re-enter the static.
        qAddPostRoutine([] { drawnIcons().clear(); });
        return made;
    }();
    return *icons;
}

// Role name to codepoint. The values lie in the private use area U+E000 to U+F8FF, so one char16_t
// holds each of them and glyph() can return a single QChar; a codepoint above 0xffff would not fit
// this type. Two names may share a glyph, as "warning" and "report_problem" do with 0xe002, but a
// name should appear once, because a later duplicate key replaces the earlier one. The "link"
// entry must stay: glyph() falls back to it.
const QHash<QString, char16_t>& codepoints()
{
    static const QHash<QString, char16_t> table = {
        {QStringLiteral("home"), 0xe88a},
        {QStringLiteral("format_bold"), 0xe238},
        {QStringLiteral("format_italic"), 0xe23f},
        {QStringLiteral("format_underlined"), 0xe249},
        {QStringLiteral("folder_open"), 0xe2c8},
        {QStringLiteral("delete_sweep"), 0xe16c},
        {QStringLiteral("mark_chat_unread"), 0xf189},
        {QStringLiteral("support_agent"), 0xf0e2},
        {QStringLiteral("groups"), 0xf233},
        {QStringLiteral("search_off"), 0xea76},
        {QStringLiteral("add_circle"), 0xe147},
        {QStringLiteral("add_link"), 0xe178},
        {QStringLiteral("person_add"), 0xe7fe},
        {QStringLiteral("clear"), 0xe14c},
        {QStringLiteral("topic"), 0xf1c8},
        {QStringLiteral("person"), 0xe7fd},
        {QStringLiteral("supervisor_account"), 0xe8d3},
        {QStringLiteral("block"), 0xe14b},
        {QStringLiteral("lock_open"), 0xe898},
        {QStringLiteral("vpn_key"), 0xe0da},
        {QStringLiteral("play_circle_outline"), 0xe039},
        {QStringLiteral("group"), 0xe7ef},
        {QStringLiteral("photo_camera"), 0xe412},
        {QStringLiteral("alternate_email"), 0xe0e6},
        {QStringLiteral("send"), 0xe163},
        {QStringLiteral("menu_book"), 0xea19},
        {QStringLiteral("public"), 0xe80b},
        {QStringLiteral("sports_esports"), 0xea28},
        {QStringLiteral("school"), 0xe80c},
        {QStringLiteral("videocam_off"), 0xe04c},
        {QStringLiteral("video_library"), 0xe04a},
        {QStringLiteral("schedule"), 0xe8b5},
        {QStringLiteral("play_arrow"), 0xe037},
        {QStringLiteral("touch_app"), 0xe913},
        {QStringLiteral("forum"), 0xe0bf},
        {QStringLiteral("admin_panel_settings"), 0xef3d},
        {QStringLiteral("arrow_back"), 0xe5c4},
        {QStringLiteral("search"), 0xe8b6},
        {QStringLiteral("abc"), 0xeb94},
        {QStringLiteral("emoji_events"), 0xea23},
        {QStringLiteral("volume_up"), 0xe050},
        {QStringLiteral("stop"), 0xe047},
        {QStringLiteral("link"), 0xe157},
        {QStringLiteral("style"), 0xe41d},
        {QStringLiteral("chat_bubble_outline"), 0xe0cb},
        {QStringLiteral("info"), 0xe88e},
        {QStringLiteral("close"), 0xe5cd},
        {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("settings"), 0xe8b8},
        {QStringLiteral("language"), 0xe894},
        {QStringLiteral("check"), 0xe5ca},
        {QStringLiteral("cancel"), 0xe5c9},
        {QStringLiteral("account_circle"), 0xe853},
        {QStringLiteral("smartphone"), 0xe32c},
        {QStringLiteral("gavel"), 0xe90e},
        {QStringLiteral("table_chart"), 0xe265},
        {QStringLiteral("content_copy"), 0xe14d},
        {QStringLiteral("help_outline"), 0xe8fd},
        {QStringLiteral("location_on"), 0xe0c8},
        {QStringLiteral("open_in_new"), 0xe89e},
        {QStringLiteral("playlist_add"), 0xe03b},
        {QStringLiteral("add_comment"), 0xe266},
        {QStringLiteral("translate"), 0xe8e2},
        {QStringLiteral("sell"), 0xf05b},
        {QStringLiteral("account_tree"), 0xe97a},
        {QStringLiteral("comment"), 0xe0b9},
        {QStringLiteral("chat"), 0xe0b7},
        {QStringLiteral("devices"), 0xe1b1},
        {QStringLiteral("bookmark"), 0xe866},
        {QStringLiteral("bookmark_border"), 0xe867},
        {QStringLiteral("note"), 0xe06f},
        {QStringLiteral("build"), 0xe869},
        {QStringLiteral("headset_mic"), 0xe311},
        {QStringLiteral("verified_user"), 0xe8e8},
        {QStringLiteral("storage"), 0xe1db},
        {QStringLiteral("report_problem"), 0xe002},
        {QStringLiteral("sync_problem"), 0xe629},
        {QStringLiteral("subject"), 0xe8d2},
        {QStringLiteral("rate_review"), 0xe560},
        {QStringLiteral("expand_more"), 0xe5cf},
        {QStringLiteral("expand_less"), 0xe5ce},
        {QStringLiteral("arrow_forward"), 0xe5c8},
        {QStringLiteral("history"), 0xe889},
        {QStringLiteral("radio_button_checked"), 0xe837},
        {QStringLiteral("more_vert"), 0xe5d4},
        {QStringLiteral("help"), 0xe887},
        {QStringLiteral("format_size"), 0xe245},
        {QStringLiteral("text_decrease"), 0xeadd},
        {QStringLiteral("text_increase"), 0xeae2},
        {QStringLiteral("tune"), 0xe429},
        {QStringLiteral("book"), 0xe865},
        {QStringLiteral("notes"), 0xe26c},
        {QStringLiteral("save"), 0xe161},
        {QStringLiteral("format_quote"), 0xe244},
        {QStringLiteral("article"), 0xef42},
        {QStringLiteral("looks_one"), 0xe400},
        {QStringLiteral("undo"), 0xe166},
        {QStringLiteral("backspace"), 0xe14a},
        {QStringLiteral("lightbulb"), 0xe0f0},
        {QStringLiteral("add"), 0xe145},
        {QStringLiteral("file_upload"), 0xe2c6},
        {QStringLiteral("arrow_upward"), 0xe5d8},
        {QStringLiteral("arrow_downward"), 0xe5db},
        {QStringLiteral("delete"), 0xe872},
        {QStringLiteral("edit"), 0xe3c9},
        {QStringLiteral("remove_circle_outline"), 0xe15d},
        // The play hub: game emblems, favourites and the study scope card.
        {QStringLiteral("font_download"), 0xe167},
        {QStringLiteral("hearing"), 0xe023},
        {QStringLiteral("music_note"), 0xe405},
        {QStringLiteral("mic"), 0xe029},
        {QStringLiteral("mic_none"), 0xe02a},
        {QStringLiteral("fiber_manual_record"), 0xe061},
        {QStringLiteral("fast_rewind"), 0xe020},
        {QStringLiteral("fast_forward"), 0xe01f},
        {QStringLiteral("slow_motion_video"), 0xe068},
        {QStringLiteral("self_improvement"), 0xea78},
        {QStringLiteral("graphic_eq"), 0xe1b8},
        {QStringLiteral("text_fields"), 0xe262},
        {QStringLiteral("auto_stories"), 0xe666},
        {QStringLiteral("compare_arrows"), 0xe915},
        {QStringLiteral("place"), 0xe55f},
        {QStringLiteral("grid_on"), 0xe3ec},
        {QStringLiteral("calculate"), 0xea5f},
        {QStringLiteral("sort"), 0xe164},
        {QStringLiteral("psychology"), 0xea4a},
        {QStringLiteral("extension"), 0xe87b},
        {QStringLiteral("spellcheck"), 0xe8ce},
        {QStringLiteral("image"), 0xe3f4},
        {QStringLiteral("grid_view"), 0xe9b0},
        {QStringLiteral("palette"), 0xe40a},
        {QStringLiteral("open_with"), 0xe89f},
        {QStringLiteral("bubble_chart"), 0xe6dd},
        {QStringLiteral("format_list_numbered"), 0xe242},
        {QStringLiteral("directions_car"), 0xe531},
        {QStringLiteral("call_split"), 0xe0b6},
        {QStringLiteral("local_library"), 0xe54b},
        {QStringLiteral("rule"), 0xf1c2},
        {QStringLiteral("quiz"), 0xf04c},
        {QStringLiteral("swap_horiz"), 0xe8d4},
        {QStringLiteral("favorite"), 0xe87d},
        {QStringLiteral("favorite_border"), 0xe87e},
        {QStringLiteral("filter_alt"), 0xef4f},
        {QStringLiteral("warning"), 0xe002},
        {QStringLiteral("chevron_right"), 0xe5cc},
        {QStringLiteral("toll"), 0xe8e0},
        {QStringLiteral("trending_up"), 0xe8e5},
        {QStringLiteral("list"), 0xe896},
        {QStringLiteral("timer"), 0xe425},
        {QStringLiteral("pause"), 0xe034},
        {QStringLiteral("check_circle"), 0xe86c},
        {QStringLiteral("update"), 0xe923},
        {QStringLiteral("error"), 0xe000},
        {QStringLiteral("cloud_done"), 0xe2bf},
        {QStringLiteral("cloud_off"), 0xe2c1},
        {QStringLiteral("sync"), 0xe627},
        {QStringLiteral("download"), 0xf090},
        {QStringLiteral("refresh"), 0xe5d5},
        // The controls of the placement test and the game pages.
        {QStringLiteral("skip_next"), 0xe044},
        {QStringLiteral("skip_previous"), 0xe045},
        {QStringLiteral("replay"), 0xe042},
        {QStringLiteral("lock_outline"), 0xe899},
        {QStringLiteral("map"), 0xe55b},
        {QStringLiteral("record_voice_over"), 0xe91f},
        {QStringLiteral("headphones"), 0xf01f},
        {QStringLiteral("inventory_2"), 0xe1a1},
        {QStringLiteral("download_for_offline"), 0xf000},
        {QStringLiteral("verified"), 0xef76},
        {QStringLiteral("system_update"), 0xe62a},
        {QStringLiteral("check_circle_outline"), 0xe92d},
        {QStringLiteral("error_outline"), 0xe001},
        {QStringLiteral("restart_alt"), 0xf053},
        {QStringLiteral("auto_fix_high"), 0xe663},
        {QStringLiteral("flag"), 0xe153},
        {QStringLiteral("timeline"), 0xe922},
        {QStringLiteral("view_week"), 0xe8f3},
        {QStringLiteral("broken_image"), 0xe3ad},
        // Forum topic page.
        {QStringLiteral("add_reaction"), 0xe1d3},
        {QStringLiteral("push_pin"), 0xf10d},
        {QStringLiteral("outlined_flag"), 0xe16e},
        {QStringLiteral("thumb_up"), 0xe8dc},
        {QStringLiteral("thumb_up_off_alt"), 0xe9f3},
        {QStringLiteral("reply"), 0xe15e},
        {QStringLiteral("person_search"), 0xf106},
        {QStringLiteral("chat_bubble"), 0xe0ca},
        // ZUZEDUDE entry.
        {QStringLiteral("auto_awesome"), 0xe65f},
        {QStringLiteral("info_outline"), 0xe88f},
        // Home's panels.
        {QStringLiteral("event"), 0xe878},
        {QStringLiteral("explore"), 0xe87a},
        {QStringLiteral("insights"), 0xf092},
        {QStringLiteral("share"), 0xe80d},
        {QStringLiteral("military_tech"), 0xea3f},
        // The maps page.
        {QStringLiteral("zoom_in"), 0xe8ff},
        {QStringLiteral("zoom_out"), 0xe900},
        {QStringLiteral("open_in_full"), 0xf1ce},
        {QStringLiteral("route"), 0xeacd},
        {QStringLiteral("history_edu"), 0xea3e},
        // Suggestion review and the audit log.
        {QStringLiteral("library_music"), 0xe030},
        {QStringLiteral("travel_explore"), 0xe2db},
        {QStringLiteral("fork_right"), 0xebac},
        {QStringLiteral("edit_location"), 0xe568},
        {QStringLiteral("manage_search"), 0xf02f},
        {QStringLiteral("checklist"), 0xe6b1},
        {QStringLiteral("edit_note"), 0xe745},
        {QStringLiteral("add_location_alt"), 0xef3a},
        {QStringLiteral("fact_check"), 0xf0c5},
        {QStringLiteral("pending_actions"), 0xf1bb},
        // DADADUD's tiles (its check uses "checklist" above).
        {QStringLiteral("drag_indicator"), 0xe945},
    };
    return table;
}

// The family name to ask QFont for, or an empty string when loading failed. The static keeps a
// failure as well as a success, so a font file installed while the program runs is not noticed
// until the next start.
QString loadedFamily()
{
    static const QString family = [] {
        // The system lists the same family from WOFF and WOFF2 copies too, and the font last
        // registered under it is the one drawn. Reading the system's fonts first (which the first
        // text does anyway) lets this file be that one; registered before them, a WOFF2 copy wins
        // and every start decompresses it, some fifteen milliseconds. The glyphs are the same.
        (void)QFontDatabase::families();
        // addApplicationFont gives -1 on failure, hence the test for id >= 0 before the families
        // are asked for. The name is taken from the font itself rather than written here, so it
        // matches what Qt registered.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace

// Looks the name up exactly, case included. An unknown name gives the codepoint of "link", 0xe157,
// so callers get something visible to draw; has() tells that fallback apart from a real entry.
QChar AppIcon::glyph(const QString& name)
{
    const auto& table = codepoints();
    // The inner lookup is an argument, so it runs on hits too. Without a "link" entry it would
    // yield 0, and unknown names would become a null character.
    return QChar(table.value(name, table.value(QStringLiteral("link"))));
}

// Asks the table, not the font: true means the name is mapped, even when the font file could not
// be loaded.
bool AppIcon::has(const QString& name) { return codepoints().contains(name); }

// The first call may do the loading itself, with the cost of listing the system's fonts; later
// calls read the stored name.
bool AppIcon::fontAvailable() { return !loadedFamily().isEmpty(); }

// Builds a fresh QFont per call around the family loaded once. pixelSize must be above 0, since Qt
// warns about other values and leaves the size as it was. With no family loaded, Qt picks a
// substitute font, which need not have these glyphs, so check fontAvailable() where that matters.
QFont AppIcon::font(int pixelSize)
{
    QFont f(loadedFamily());
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::PreferAntialias);
    // Hinting would shift outlines onto the pixel grid; without it a glyph keeps its shape across
    // sizes.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Draws the glyph centred in the rectangle, as large as the shorter side allows. Font, pen and
// render hint are changed between save() and restore(), so the caller's painter comes back as it
// was.
void AppIcon::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The cast drops the fraction: a rectangle of 40 by 18.7 gives an 18 pixel font, centred in
    // the full 40 by 18.7. A shorter side below 1 would give size 0, which font() cannot use.
    painter.setFont(font(static_cast<int>(std::min(rect.width(), rect.height()))));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(glyph(name)));
    painter.restore();
}

// Returns the cached icon or draws it at two densities and stores it. pixelSize counts logical
// pixels and must be above 0, as a painter cannot begin on an empty pixmap.
QIcon AppIcon::icon(const QString& name, const QColor& color, int pixelSize)
{
    // Drawn once per name, colour and size: a long list asks for the same few icons per row, and
    // paint events ask again on every frame. (The colours come from the theme: a handful at most.)
    QHash<QString, QIcon>& drawn = drawnIcons();
    // Opaque red "home" at 24 becomes "home/ffff0000/24". rgba() includes the alpha, so a faded
    // colour gets its own entry, and the slashes keep the colour digits from running into the
    // size. Anything new that alters the drawing must join this key, or callers would receive an
    // icon drawn for other settings.
    const QString key = name + QLatin1Char('/') + QString::number(color.rgba(), 16) + QLatin1Char('/')
                        + QString::number(pixelSize);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    // Bounds the cache at 2048 entries by dropping the lot rather than tracking age. Icons already
    // handed out stay valid, because QIcon shares its data by reference count; the dropped ones
    // are redrawn when next asked for.
    if (drawn.size() >= 2048)
        drawn.clear();
    QIcon result;
    // One pixmap for ordinary screens and one for double density, from which QIcon picks. At
    // pixelSize 24 they measure 24 by 24 and 48 by 48 device pixels.
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
        // Set before painting, so that the painter works in logical units and the same 0 to 24
        // rectangle covers both pixmaps. Left out, the glyph would fill just the top left quarter
        // of the larger one.
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined until filled, and the area around the glyph has to
        // stay see-through.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(p, QRectF(0, 0, pixelSize, pixelSize), name, color);
        // Ends painting before the pixmap is shared with the icon; copying a pixmap with an active
        // painter forces a deep copy.
        p.end();
        result.addPixmap(pixmap);
    }
    drawn.insert(key, result);
    return result;
}

} // namespace zyv
