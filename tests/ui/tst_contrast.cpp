// Every text of the application readable in both themes, measured from the rendered pixels: each
// route and state a learner reaches is opened in the application itself on the real corpus, in the
// light and the dark theme, and every visible label, button, field and check box is measured
// against what is painted behind it. Text needs 4.5:1 (3:1 when large); a check box's box, a
// field's edge and a selected chip need 3:1 against the page around them.
#include "app/app_component.h"
#include "app/shell/app_section.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_data_repositories.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "core/auth/user_profile_controller.h"
#include "features/admin/admin_screen.h"
#include "features/admin/admin_sections.h"
#include "features/discuss/discuss_screen.h"
#include "features/discuss/topic_composer_dialog.h"
#include "features/discuss/topic_detail_page.h"
#include "features/learn/lesson_detail_screen.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/play_screen_parts.h"
#include "features/play/services/play_feedback_service.h"
#include "features/vocab_decks/vocab_deck_library_screen.h"
#include "games/bua_bua/bua_bua_board.h"
#include "games/rizuz/ink_word_label.h"
#include "settings/display_settings.h"
#include "settings/settings_section.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/app_update_screen.h"
#include "shared/widgets/chip_button.h"
#include "support/fake_account_server.h"
#include "support/fake_forum_server.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/color_contrast.h"
#include "widgets/word_block.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <vector>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace zyv;
using namespace zyv::test;

namespace {

QString contrastCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite"); }

// What a learner reads on a widget, or nothing when it shows no text of its own.
QString shownText(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty())
            return {};
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            QTextDocument doc;
            doc.setHtml(label->text());
            return doc.toPlainText();
        }
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    return {};
}

// A widget faded out on purpose (a hint that appears later) is not shown yet, and one fading in is
// measured once it is there.
bool fadedOut(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()); effect && effect->opacity() < 0.99)
            return true;
    return false;
}

bool isLargeText(const QWidget* w)
{
    const QFont f = w->font();
    const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
    return px >= 24 || (px >= 18.66 && f.weight() >= QFont::Bold);
}

// The counts of the colours in a rectangle of the picture.
QHash<QRgb, int> colorCounts(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    return counts;
}

QRgb mostFrequent(const QHash<QRgb, int>& counts, const std::function<bool(QRgb)>& allowed = {})
{
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if ((!allowed || allowed(it.key())) && it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

int colorDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The colour of a ring of pixels just outside a widget: the page it stands on.
QRgb pageAround(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    for (const QRect& band : {QRect(rect.left() - 3, rect.top() - 3, rect.width() + 6, 2),
                              QRect(rect.left() - 3, rect.bottom() + 2, rect.width() + 6, 2),
                              QRect(rect.left() - 3, rect.top(), 2, rect.height()),
                              QRect(rect.right() + 2, rect.top(), 2, rect.height())}) {
        const auto part = colorCounts(image, band);
        for (auto it = part.cbegin(); it != part.cend(); ++it)
            counts[it.key()] += it.value();
    }
    return mostFrequent(counts);
}

// The strongest colour of a part (a box's border, a mark) against a background: the colour of
// at least `minimum` pixels that stands out most.
QRgb strongestAgainst(const QHash<QRgb, int>& counts, QRgb background, int minimum)
{
    QRgb best = background;
    double bestRatio = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() < minimum)
            continue;
        const double r = contrastRatio(QColor(it.key()), QColor(background));
        if (r > bestRatio) {
            bestRatio = r;
            best = it.key();
        }
    }
    return best;
}

// Shortfalls known and left to the change that owns the screen, each with its reason: reported,
// not failed. Matched by a part of the place's name and the widget's object name.
struct KnownShortfall {
    const char* where;
    const char* objectName;
    const char* reason;
};
const std::vector<KnownShortfall> kKnownShortfalls = {};

struct Audit {
    QStringList failures;
    QStringList known;
    int measured = 0;
    int blanks = 0;   // failures where the text's area held one colour only: nothing painted

    void fail(const QString& where, QWidget* w, const QString& what, QRgb fg, QRgb bg, double need)
    {
        for (const auto& k : kKnownShortfalls) {
            if (where.contains(QLatin1String(k.where)) && w->objectName() == QLatin1String(k.objectName)) {
                known << QStringLiteral("%1: %2 \"%3\" %4:1, known: %5")
                             .arg(where, w->objectName(), what.left(40))
                             .arg(contrastRatio(QColor(fg), QColor(bg)), 0, 'f', 2)
                             .arg(QLatin1String(k.reason));
                return;
            }
        }
        failures << QStringLiteral("%1: %2 %3 \"%4\" %5 on %6 = %7:1 (needs %8)")
                        .arg(where, QString::fromLatin1(w->metaObject()->className()),
                             w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName(),
                             what.left(40), QColor(fg).name(), QColor(bg).name())
                        .arg(contrastRatio(QColor(fg), QColor(bg)), 0, 'f', 2)
                        .arg(need)
                    + paintedState(w);
    }

    // What may have kept a widget's text from the picture: an effect part-way, or another widget
    // over its middle.
    static QString paintedState(QWidget* w)
    {
        qreal opacity = 1.0;
        for (const QWidget* p = w; p; p = p->parentWidget())
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(p->graphicsEffect()))
                opacity *= effect->opacity();
        QString state = QStringLiteral(" [opacity %1").arg(opacity, 0, 'f', 3);
        QWidget* window = w->window();
        QWidget* top = window->childAt(w->mapTo(window, w->rect().center()));
        if (top && top != w && !w->isAncestorOf(top))
            state += QStringLiteral(", under %1 %2").arg(QString::fromLatin1(top->metaObject()->className()), top->objectName());
        return state + QLatin1Char(']');
    }

    // The reader's words are painted by no widget of their own: their colours are the style the
    // blocks are laid out with, on the page of the active theme.
    void wordBlocks(const DisplaySettings& display, const QString& where)
    {
        const ThemeData& theme = AppTheme::active();
        const WordBlockStyle style = WordBlockStyle::from(display, theme.scheme);
        const std::pair<const char*, std::pair<QColor, double>> lines[] = {
            {"original", {style.original, 3.0}},   // 28 px and up: large text
            {"transliteration", {style.transliteration, 4.5}},
            {"gloss", {style.gloss, 4.5}},
            {"strongs", {style.strongs, 4.5}},
            {"morphology", {style.morphology, 4.5}}};
        for (const auto& [name, line] : lines) {
            ++measured;
            const double ratio = contrastRatio(line.first, theme.background);
            if (ratio < line.second)
                failures << QStringLiteral("%1: word block %2 %3 on %4 = %5:1 (needs %6)")
                                .arg(where, QString::fromLatin1(name), line.first.name(), theme.background.name())
                                .arg(ratio, 0, 'f', 2)
                                .arg(line.second);
        }
    }

    // Measures every widget of the window as painted now; with `only`, the widgets in it (a
    // dialog or sheet over a dimmed page: what is under the scrim is not in use).
    void run(QWidget& window, const QString& where, QWidget* only = nullptr)
    {
        const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = shot.devicePixelRatio();
        for (QWidget* w : (only ? only : &window)->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty() || fadedOut(w))
                continue;
            // The colour word paints its ink on a card of its own: both are exposed.
            if (auto* ink = qobject_cast<InkWordLabel*>(w); ink && !ink->text().isEmpty()) {
                ++measured;
                if (contrastRatio(ink->ink(), ink->cardColor()) < 3.0)
                    fail(where, w, ink->text(), ink->ink().rgb(), ink->cardColor().rgb(), 3.0);
                continue;
            }
            const QString text = shownText(w).trimmed();
            auto* checkBox = qobject_cast<QCheckBox*>(w);
            if (text.isEmpty() && !checkBox)
                continue;
            const QRect visible = w->visibleRegion().boundingRect();
            // Cut off by the edge of a scrolling area: measured where it is shown whole.
            if (visible.height() < w->height() || visible.width() * 2 < w->width())
                continue;
            const QPoint origin = w->mapTo(&window, QPoint(0, 0));
            auto toImage = [&](QRect r) {
                r = r.intersected(visible).translated(origin);
                return QRect((r.topLeft() * dpr), r.size() * dpr);
            };
            QRect textArea = w->rect();
            if (checkBox || qobject_cast<QRadioButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(w);
                option.text = static_cast<QAbstractButton*>(w)->text();
                const auto contents = checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
                textArea = w->style()->subElementRect(contents, &option, w);
                if (checkBox) {
                    const QRect box = toImage(w->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, w));
                    const QRgb page = pageAround(shot, box.adjusted(-1, -1, 1, 1));
                    const QRgb edge = strongestAgainst(colorCounts(shot, box), page, 4);
                    ++measured;
                    if (contrastRatio(QColor(edge), QColor(page)) < 3.0)
                        fail(where, w, QStringLiteral("box of ") + text, edge, page, 3.0);
                }
            } else if (qobject_cast<QAbstractButton*>(w)) {
                // Rounded ends show the page behind; the label sits in the middle.
                const int inset = std::min(w->height() / 2, 16);
                textArea = w->rect().adjusted(inset, 3, -inset, -3);
            } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
                textArea = w->rect().adjusted(4, 4, -4, -4);
                if (field->hasFrame()) {
                    const QRect outer = toImage(w->rect());
                    const QRgb page = pageAround(shot, outer);
                    QHash<QRgb, int> ring = colorCounts(shot, outer.adjusted(0, 0, 0, -outer.height() + 2));
                    const auto bottom = colorCounts(shot, outer.adjusted(0, outer.height() - 2, 0, 0));
                    for (auto it = bottom.cbegin(); it != bottom.cend(); ++it)
                        ring[it.key()] += it.value();
                    const QRgb edge = strongestAgainst(ring, page, outer.width() / 2);
                    ++measured;
                    if (contrastRatio(QColor(edge), QColor(page)) < 3.0)
                        fail(where, w, QStringLiteral("edge of ") + text, edge, page, 3.0);
                }
            }
            if (text.isEmpty())
                continue;
            const QRect area = toImage(textArea);
            if (area.width() < 2 || area.height() < 2)
                continue;
            const auto counts = colorCounts(shot, area);
            const QRgb back = mostFrequent(counts);
            // The palette's own text colour where it was painted; otherwise the colour that stands
            // out most from the background (the glyphs' fullest pixels).
            const QRgb expected = w->palette().color(w->foregroundRole()).rgb();
            bool expectedShown = false;
            for (auto it = counts.cbegin(); it != counts.cend() && !expectedShown; ++it)
                expectedShown = colorDistance(it.key(), expected) <= 24;
            QRgb ink = expectedShown && colorDistance(expected, back) > 6 ? expected : strongestAgainst(counts, back, 2);
            if (ink == back)
                ink = strongestAgainst(counts, back, 1);   // a small glyph ("›") may hit no colour twice
            // An icon-only tool button paints no text: its glyph is a graphic, held to 3:1.
            auto* tool = qobject_cast<QToolButton*>(w);
            const bool iconOnly = tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull();
            const double need = isLargeText(w) || iconOnly ? 3.0 : 4.5;
            ++measured;
            if (contrastRatio(QColor(ink), QColor(back)) + 0.005 < need) {
                blanks += counts.size() == 1;
                fail(where, w, text, ink, back, need);
            }
            // A chosen chip or segment (one of an exclusive group) stands out from the page.
            auto* button = qobject_cast<QAbstractButton*>(w);
            const bool segment = button && button->group() && button->group()->exclusive() && !checkBox
                                 && !qobject_cast<QRadioButton*>(w);
            if (button && button->isChecked() && (qobject_cast<ChipButton*>(w) || segment)) {
                const QRgb page = pageAround(shot, toImage(w->rect()));
                if (contrastRatio(QColor(back), QColor(page)) < 3.0)
                    fail(where, w, QStringLiteral("selected ") + text, back, page, 3.0);
            }
        }
    }
};

// The application in a window, with the learner as a guest.
struct ContrastApp : FrameDriver {
    FakeAccountServer accounts;
    QWidget window;
    ZYVApp* app = nullptr;
    ServiceContainer* services = nullptr;
    AppShell* shell = nullptr;

    ContrastApp()
    {
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(1000, 1100));
        services = &app->services();
        waitUntil([this] { return (shell = window.findChild<AppShell*>()) != nullptr; }, std::chrono::seconds(20));
    }
    ~ContrastApp() { delete app; }

    void setTheme(AppThemePreference theme)
    {
        services->get<DisplaySettings>().setThemePreference(theme);
        QTest::qWait(AppComponent::kThemeAnimationMs + 100);
    }

    // Waits until the screen stops changing: two pictures a little apart are the same.
    void settle()
    {
        QImage last = stillPart();
        for (int i = 0; i < 80; ++i) {
            QTest::qWait(50);
            QImage now = stillPart();
            if (now == last)
                return;
            last = std::move(now);
        }
    }

    // The window's picture without the bubble board: its bubbles drift for as long as the round
    // runs, and it paints no widget's text, so the screen is still once all around it is. Any
    // other widget over the board (a snack, a menu) stays in the picture.
    QImage stillPart()
    {
        QImage picture = window.grab().toImage();
        const auto boards = window.findChildren<BuaBuaBoard*>();
        if (std::none_of(boards.begin(), boards.end(), [](const QWidget* board) { return board->isVisible(); }))
            return picture;
        const auto widgets = window.findChildren<QWidget*>();
        QPainter painter(&picture);
        for (auto* board : boards) {
            if (!board->isVisible())
                continue;
            QRegion hidden(QRect(board->mapTo(&window, QPoint(0, 0)), board->size()));
            for (QWidget* w : widgets)
                if (w != board && w->isVisible() && !w->isAncestorOf(board))
                    hidden -= QRect(w->mapTo(&window, QPoint(0, 0)), w->size());
            painter.setClipRegion(hidden);
            painter.fillRect(picture.rect(), Qt::black);
        }
        return picture;
    }

    void pushAndSettle(const QString& name, const QVariant& args = {})
    {
        push(name, args);
        settle();
    }

    // Back to the shell at once: a running round's leave prompt is not what is measured here. The
    // shell is not measured either: whatever is opened next is still before it is.
    void popToRoot()
    {
        navigator().popUntil([](const Route& route) { return route.name() == QStringLiteral("/"); });
        QCoreApplication::processEvents();
    }

    void openSection(AppSection section)
    {
        QTest::mouseClick(shell->findChild<QWidget*>(sectionDestinationName(section)), Qt::LeftButton);
        waitUntil([&] { return shell->sectionPage(section) && shell->sectionPage(section)->isVisible(); });
    }

    void showSection(AppSection section)
    {
        openSection(section);
        settle();
    }
};

// The scroll area a page reads in: the largest one shown.
QScrollArea* mainScroll(QWidget* page)
{
    QScrollArea* best = nullptr;
    for (auto* area : page ? page->findChildren<QScrollArea*>() : QList<QScrollArea*>())
        if (area->isVisible() && (!best || area->width() * area->height() > best->width() * best->height()))
            best = area;
    return best;
}

// Measures the window as it is now under a theme's name; a page that scrolls, view by view.
struct Looker {
    ContrastApp& app;
    Audit& audit;
    QString theme;

    // A text painted as nothing at all was caught between two pictures (a line fading in, a round
    // changing under load): that screen is measured again once it is still. Text in its
    // background's own colour stays blank and still fails.
    void measure(const QString& where, QWidget* only)
    {
        const qsizetype failuresBefore = audit.failures.size();
        const int measuredBefore = audit.measured;
        audit.blanks = 0;
        audit.run(app.window, theme + QStringLiteral(" ") + where, only);
        if (audit.blanks == 0)
            return;
        audit.failures.erase(audit.failures.begin() + failuresBefore, audit.failures.end());
        audit.measured = measuredBefore;
        app.settle();
        audit.run(app.window, theme + QStringLiteral(" ") + where, only);
    }
    void look(const QString& where) { measure(where, nullptr); }
    void lookAtTop(const QString& where) { measure(where, app.navigator().top()->content()); }
    // A long page, view by view: a widget is measured where it is shown whole.
    void lookThrough(const QString& where, QWidget* page)
    {
        QScrollArea* scroll = mainScroll(page);
        if (!scroll) {
            look(where);
            return;
        }
        QScrollBar* bar = scroll->verticalScrollBar();
        const int step = std::max(120, scroll->viewport()->height() * 2 / 3);
        for (int view = 0, value = 0; view < 12; ++view, value += step) {
            bar->setValue(value);
            app.settle();
            look(where + QStringLiteral(" view %1").arg(view + 1));
            if (bar->value() >= bar->maximum())
                break;
        }
        bar->setValue(0);
    }
};

// A forum of one category with one topic and its posts, for a member's Discuss.
const QByteArray kForumCategories = "{\"categories\":[{\"id\":\"community\",\"title\":\"Community\"}]}";
const QByteArray kForumTopics =
    "[{\"id\":\"t1\",\"categoryId\":\"community\",\"title\":\"In the beginning\",\"authorName\":\"Ana\","
    "\"authorUserId\":\"u-ana\",\"createdAt\":\"2026-06-01T10:00:00.000Z\",\"replyCount\":1,"
    "\"linkTargets\":[\"zyv:\\/\\/verse\\/GEN\\/1\\/1\"]}]";
const QByteArray kForumPosts =
    "{\"posts\":[{\"id\":\"p0\",\"topicId\":\"t1\",\"authorName\":\"Ana\",\"authorUserId\":\"u-ana\","
    "\"body\":\"What does bara mean here?\",\"createdAt\":\"2026-06-01T10:00:00.000Z\"},"
    "{\"id\":\"p1\",\"topicId\":\"t1\",\"authorName\":\"Keeper\",\"authorUserId\":\"u-admin\","
    "\"body\":\"It is said of God alone.\",\"createdAt\":\"2026-06-01T11:00:00.000Z\",\"canEdit\":true,\"voteCount\":2}]}";

} // namespace

class TestContrast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(contrastCorpusPath()))
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(contrastCorpusPath())));
    }

    void everyScreenInBothThemes()
    {
        ContrastApp app;
        Audit audit;
        for (const auto& [theme, themeName] : {std::pair{AppThemePreference::light, "light"},
                                              std::pair{AppThemePreference::dark, "dark"}}) {
            app.setTheme(theme);
            const QString t = QString::fromLatin1(themeName);
            // A text painted as nothing at all was caught between two pictures (a line fading in,
            // a round changing under load): that screen is measured again once it is still. Text
            // in its background's own colour stays blank and still fails.
            Looker looker{app, audit, t};
            auto look = [&](const QString& where) { looker.look(where); };
            auto lookAtTop = [&](const QString& where) { looker.lookAtTop(where); };
            auto lookThrough = [&](const QString& where, QWidget* page) { looker.lookThrough(where, page); };

            // Home with every panel, Learn's list, a course open, the lesson to continue, and the
            // lesson pages of each kind the course pack holds.
            app.showSection(AppSection::home);
            lookThrough(QStringLiteral("/home"), app.shell->sectionPage(AppSection::home));
            if (theme == AppThemePreference::light) {
                UserLessonProgress started;
                started.courseId = QStringLiteral("app-essentials");
                started.lessonId = QStringLiteral("zidiz-how-to-play");
                started.status = QStringLiteral("inProgress");
                started.startedAt = started.updatedAt = UtcTime::now();
                app.services->get<LessonProgressRepository>().saveLessonProgress(started);
            }
            app.showSection(AppSection::learn);
            lookThrough(QStringLiteral("/learn with a lesson to continue"), app.shell->sectionPage(AppSection::learn));
            app.pushAndSettle(routes::learn, QVariant::fromValue(CourseRouteArgs{QStringLiteral("hebrew-first-100-words")}));
            lookThrough(QStringLiteral("/learn a course open"), app.top());
            app.popToRoot();
            for (const auto& [course, lesson] : {std::pair{"hebrew-first-100-words", "hebrew-first-100-words-1"},
                                                 std::pair{"greek-first-100-words", "greek-first-100-words-1"},
                                                 std::pair{"app-essentials", "zidiz-how-to-play"},
                                                 std::pair{"app-essentials", "first-look"},
                                                 std::pair{"genesis-1-3-read-along", "genesis-1-3-read-along-2-1"}}) {
                app.pushAndSettle(routes::learn, QVariant::fromValue(LessonRouteArgs{QString::fromLatin1(course),
                                                                                     QString::fromLatin1(lesson), std::nullopt}));
                waitUntil([&] { return qobject_cast<LessonDetailScreen*>(app.top()) != nullptr; });
                app.settle();
                lookThrough(QStringLiteral("/learn lesson ") + QString::fromLatin1(lesson), app.top());
                app.popToRoot();
            }

            // Discuss as a guest of a build without a server; Maps with a place's card, then with
            // the timeline open.
            app.showSection(AppSection::discuss);
            look(QStringLiteral("/discuss"));
            HistoricalMapRouteArgs place;
            place.kind = HistoricalMapTargetKind::place;
            place.entityId = QStringLiteral("jerusalem");
            place.openDetails = true;
            app.pushAndSettle(routes::maps, QVariant::fromValue(place));
            look(QStringLiteral("/maps a place's card"));
            if (auto* maps = app.top() ? app.top()->findChild<MapsScreen*>() : nullptr; maps || qobject_cast<MapsScreen*>(app.top())) {
                if (!maps)
                    maps = qobject_cast<MapsScreen*>(app.top());
                maps->state()->setTimelineExpanded(true);
                app.settle();
                look(QStringLiteral("/maps timeline open"));
            }
            app.popToRoot();

            app.showSection(AppSection::read);
            look(QStringLiteral("/read chapter"));
            audit.wordBlocks(app.services->get<DisplaySettings>(), t + QStringLiteral(" /read word blocks"));
            app.services->get<DisplaySettings>().setReaderDisplayMode(ReaderDisplayMode::verseAtATime);
            app.settle();
            look(QStringLiteral("/read verse"));
            app.services->get<DisplaySettings>().setReaderDisplayMode(ReaderDisplayMode::chapterView);

            app.pushAndSettle(routes::lexicon, QStringLiteral("H1254A"));
            look(QStringLiteral("/lexicon H1254A"));
            app.popToRoot();
            FormsExplorerRouteArgs forms;
            forms.strongsKey = QStringLiteral("H1254A");
            app.pushAndSettle(routes::formsExplorer, QVariant::fromValue(forms));
            look(QStringLiteral("/forms-explorer"));
            app.popToRoot();

            app.showSection(AppSection::play);
            look(QStringLiteral("/play"));
            QStringList games;
            for (auto* tile : app.shell->sectionPage(AppSection::play)->findChildren<GameTile*>())
                if (!games.contains(tile->gameId()))
                    games << tile->gameId();
            for (const QString& id : games) {
                app.pushAndSettle(routes::game, QVariant::fromValue(GameRouteArgs{id}));
                look(QStringLiteral("/game ") + id);
                if (auto* start = app.top() ? app.top()->findChild<QPushButton*>(QStringLiteral("gameStartButton")) : nullptr;
                    start && start->isVisible() && start->isEnabled()) {
                    start->click();
                    app.settle();
                    look(QStringLiteral("/game ") + id + QStringLiteral(" round"));
                    // A wrong pick settles the round where the game asks by answer buttons.
                    auto choices = app.top() ? app.top()->findChildren<AnswerChoiceButton*>() : QList<AnswerChoiceButton*>();
                    for (auto* choice : choices) {
                        if (choice->isVisible() && choice->isEnabled() && !choice->choice().isCorrect()) {
                            choice->click();
                            app.settle();
                            look(QStringLiteral("/game ") + id + QStringLiteral(" answered"));
                            break;
                        }
                    }
                }
                app.popToRoot();
                app.openSection(AppSection::play);   // the next game is opened from it
            }

            app.pushAndSettle(routes::studyScope);
            look(QStringLiteral("/study-scope"));
            app.popToRoot();
            app.pushAndSettle(routes::placementTest);
            look(QStringLiteral("/placement-test"));
            app.popToRoot();
            for (auto section : {SettingsSection::app, SettingsSection::read, SettingsSection::home, SettingsSection::learn,
                                 SettingsSection::play, SettingsSection::discuss, SettingsSection::about}) {
                app.pushAndSettle(routes::settings, QVariant::fromValue(section));
                look(QStringLiteral("/settings %1").arg(static_cast<int>(section)));
                app.popToRoot();
            }
            for (const QString& route : {routes::updates, kAppUpdatesRoute, routes::vocabDecks}) {
                app.pushAndSettle(route);
                look(route);
                app.popToRoot();
            }

            // A deck of real words: the library with it, its edit dialog and the add-to-deck sheet.
            if (theme == AppThemePreference::light) {
                auto& adder = app.services->get<AddToVocabDeckService>();
                const VocabDeck deck = adder.createDeck(QStringLiteral("Genesis 1:1"));
                std::vector<VocabDeckCandidate> words;
                for (const char* key : {"H7225", "H1254A", "H430"}) {
                    VocabDeckCandidate word;
                    word.strongsKey = QString::fromLatin1(key);
                    words.push_back(word);
                }
                runTask(adder.addCandidates(deck.deckId, words));
            }
            app.pushAndSettle(routes::vocabDecks);
            look(QStringLiteral("/vocab-decks with a deck"));
            if (auto* library = qobject_cast<VocabDeckLibraryScreen*>(app.top())) {
                spawn(library->editDeck(library->shownDeck()), "test edit deck");
                app.settle();
                lookAtTop(QStringLiteral("/vocab-decks edit dialog"));
            }
            app.popToRoot();
            VocabDeckCandidate word;
            word.strongsKey = QStringLiteral("H7225");
            word.originalWord = QStringLiteral("בְּרֵאשִׁ֖ית");
            spawn(showAddToVocabDeckSheet(QPointer<QWidget>(app.shell), {word}), "test deck sheet");
            app.settle();
            lookAtTop(QStringLiteral("add-to-deck sheet"));
            app.popToRoot();
        }
        QVERIFY2(audit.measured > 200, qPrintable(QStringLiteral("only %1 measured").arg(audit.measured)));
        qInfo().noquote() << "contrast:" << audit.measured << "measured," << audit.failures.size() << "below the rule";
        for (const QString& failure : audit.failures)
            qInfo().noquote() << "contrast:" << failure;
        for (const QString& shortfall : audit.known)
            qInfo().noquote() << "contrast:" << shortfall;
        QVERIFY2(audit.failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 measured fail (each named above)").arg(audit.failures.size()).arg(audit.measured)));
    }

    // What a signed-in administrator reads: the Discuss board, a topic and the composer, and
    // every section of Admin, against a server of the test's own.
    void memberAndAdminScreensInBothThemes()
    {
        FakeHttpServer http;
        FakeAccountServer accounts(http);
        FakeForumServer forum(http);
        forum.setTopics(kForumTopics);
        http.respond("GET", "/api/v1/forum/categories", 200, kForumCategories);
        http.respond("GET", "/api/v1/forum/topics/t1/posts", 200, kForumPosts);
        qputenv("ZYV_API_BASE_URL", http.baseUrl().toUtf8());
        Audit audit;
        {
            ContrastApp app;
            auto& profiles = app.services->get<UserProfileController>();
            QVERIFY(waitUntil([&] { return profiles.loaded(); }));
            UserAccessProfile keeper;
            keeper.status = AccountStatus::signedIn;
            keeper.userId = QStringLiteral("u-admin");
            keeper.username = QStringLiteral("keeper");
            keeper.displayName = QStringLiteral("Keeper");
            keeper.isAdmin = true;
            accounts.signIn(profiles, keeper);
            // The games visited earlier left guest progress, so signing in asks what becomes of it:
            // keep it apart, as a learner trying an account would.
            auto* frame = app.window.findChild<AppComponent*>();
            QVERIFY(frame);
            const auto signInQuestionOpen = [&] {
                const Route* top = frame->navigator().top();
                return top && (top->name() == QLatin1String("claimProgressDialog") ||
                               top->name() == QLatin1String("restoreProgressDialog"));
            };
            QPushButton* answer = nullptr;
            waitUntil([&] {
                if (!signInQuestionOpen() || !frame->navigator().top()->content())
                    return false;
                for (auto* b : frame->navigator().top()->content()->findChildren<QPushButton*>())
                    if (b->text() == QLatin1String("Start fresh") || b->text() == QLatin1String("Continue"))
                        answer = b;
                return answer != nullptr;
            }, std::chrono::seconds(3));
            if (answer)
                answer->click();
            QVERIFY(waitUntil([&] {
                const auto sections = app.shell->sections();
                return std::find(sections.begin(), sections.end(), AppSection::admin) != sections.end() &&
                       !signInQuestionOpen();
            }));
            app.settle();
            for (const auto& [theme, themeName] : {std::pair{AppThemePreference::light, "light"},
                                                  std::pair{AppThemePreference::dark, "dark"}}) {
                app.setTheme(theme);
                Looker looker{app, audit, QString::fromLatin1(themeName)};
                app.showSection(AppSection::discuss);
                looker.look(QStringLiteral("/discuss board"));
                app.pushAndSettle(routes::discussTopic, QStringLiteral("t1"));
                looker.lookThrough(QStringLiteral("/forum/topic"), app.top());
                app.popToRoot();
                if (auto* discuss = app.shell->sectionPage(AppSection::discuss)->findChild<DiscussScreen*>()
                                        ? app.shell->sectionPage(AppSection::discuss)->findChild<DiscussScreen*>()
                                        : qobject_cast<DiscussScreen*>(app.shell->sectionPage(AppSection::discuss))) {
                    spawn(discuss->createTopic(std::nullopt, QStringLiteral("community")), "test composer");
                    QVERIFY(waitUntil([&] { return app.window.findChild<TopicComposerDialog*>() != nullptr; }));
                    app.settle();
                    looker.lookAtTop(QStringLiteral("/discuss composer"));
                    app.window.findChild<TopicComposerDialog*>()->cancel();
                    app.settle();
                }
                app.popToRoot();
                app.showSection(AppSection::admin);
                auto* admin = qobject_cast<AdminScreen*>(app.shell->sectionPage(AppSection::admin));
                QVERIFY(admin);
                looker.look(QStringLiteral("/admin"));
                for (const auto& section : adminSections()) {
                    admin->openSectionById(section.id);
                    app.settle();
                    looker.lookThrough(QStringLiteral("/admin ") + section.id, admin);
                }
                app.popToRoot();
            }
        }
        qunsetenv("ZYV_API_BASE_URL");
        qInfo().noquote() << "contrast:" << audit.measured << "measured," << audit.failures.size() << "below the rule";
        for (const QString& failure : audit.failures)
            qInfo().noquote() << "contrast:" << failure;
        for (const QString& shortfall : audit.known)
            qInfo().noquote() << "contrast:" << shortfall;
        QVERIFY2(audit.measured > 100, qPrintable(QStringLiteral("only %1 measured").arg(audit.measured)));
        QVERIFY2(audit.failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 measured fail (each named above)").arg(audit.failures.size()).arg(audit.measured)));
    }
};

ZYV_TEST_MAIN(TestContrast)

#include "tst_contrast.moc"
