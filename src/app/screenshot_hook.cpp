/*
 * Drives the application from environment variables to one saved picture and then ends it. The
 * work is laid out on timers that start together: the route step signs in, seeds decks and opens
 * the page at 200 ms, optional presses and dialogs follow at half the delay, and the picture is
 * taken at the full delay. The timers do not wait for one another, so the delay has to cover
 * whatever the earlier steps still do. Window and component are held through QPointers, which the
 * steps check before use. Results go to stderr as name=value lines and into the exit code.
 */
#include "app/screenshot_hook.h"

#include "app/app_component.h"
#include "app/shell/app_shell.h"
#include "features/admin/admin_screen.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_data_enums.h"
#include "features/discuss/topic_detail_page.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_state.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "features/vocab_decks/vocab_deck_dialogs.h"
#include "features/vocab_decks/vocab_deck_library_screen.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "ui/service_container.h"
#include "features/read/verse_screen.h"
#include "platform/async/spawn.h"
#include "settings/settings_section.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTimer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <cstdio>

namespace zyv {

namespace {

// "/forms-explorer?strongsKey=H1254A&language=hebrew" opens the Forms Explorer with those
// arguments (also wordId, lexiconId, morphology); "/lexicon?strongsKey=H1254A" opens the Lexicon
// on that entry; any other route name is pushed as it stands.
RouteSettings screenshotRoute(const QString& route)
{
    // Parsing the route as a URL separates the path, which is compared with the route names, from
    // the query, which becomes the page's arguments. A known path without a query matches no case
    // and is pushed unchanged, so "/lexicon" opens with no arguments.
    const QUrl url(route);
    // "/settings?section=read" opens the settings page with that group expanded.
    if (url.path() == routes::settings && url.hasQuery()) {
        const QString name = QUrlQuery(url).queryItemValue(QStringLiteral("section"));
        // The query's names are not all the enum's names: "account" stands for
        // SettingsSection::home. A name that is not in this table falls through to the plain
        // return below, which pushes the whole text, query included, as the route name.
        const std::pair<const char*, SettingsSection> sections[] = {
            {"app", SettingsSection::app},     {"read", SettingsSection::read},   {"account", SettingsSection::home},
            {"learn", SettingsSection::learn}, {"play", SettingsSection::play},   {"discuss", SettingsSection::discuss},
            {"about", SettingsSection::about}};
        for (const auto& [text, section] : sections) {
            if (name == QLatin1String(text))
                return {routes::settings, QVariant::fromValue(section)};
        }
    }
    // "/game?gameId=zidiz" opens that game's home.
    if (url.path() == routes::game && url.hasQuery())
        return {routes::game, QVariant::fromValue(GameRouteArgs{QUrlQuery(url).queryItemValue(QStringLiteral("gameId"))})};
    // "/learn?courseId=c&lessonId=l" opens that lesson's page, "/learn?courseId=c" Learn on that course.
    if (url.path() == routes::learn && url.hasQuery()) {
        const QUrlQuery query(url);
        const QString course = query.queryItemValue(QStringLiteral("courseId"));
        // The test is for the key, not for a value: "lessonId=" with nothing after it still makes
        // a lesson route, with an empty lesson id.
        if (query.hasQueryItem(QStringLiteral("lessonId")))
            return {routes::learn, QVariant::fromValue(LessonRouteArgs{course, query.queryItemValue(QStringLiteral("lessonId")),
                                                                       std::nullopt})};
        return {routes::learn, QVariant::fromValue(CourseRouteArgs{course})};
    }
    // "/forum/topic?topicId=t1" opens that topic's page, loaded from the forum.
    if (url.path() == routes::discussTopic && url.hasQuery())
        return {routes::discussTopic, QUrlQuery(url).queryItemValue(QStringLiteral("topicId"))};
    // "/discuss?topicId=t1&postId=p2" and "/discuss?appLink=zyv://…&label=…" open Discuss with those
    // arguments.
    if (url.path() == routes::discuss && url.hasQuery()) {
        const QUrlQuery query(url);
        // Full decoding matters for a link or label carried inside the query: "label=A%26B"
        // arrives as "A&B", while the default decoding would leave the "%26" in place.
        auto item = [&query](const char* key) { return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
        // The order decides when several keys are given: appLink wins over postId, and a bare
        // topicId is the last choice.
        if (query.hasQueryItem(QStringLiteral("appLink")))
            return {routes::discuss, QVariant::fromValue(ForumLinkedTopicRouteArgs{item("appLink"), item("label")})};
        if (query.hasQueryItem(QStringLiteral("postId")))
            return {routes::discuss, QVariant::fromValue(ForumPostRouteArgs{item("topicId"), item("postId")})};
        return {routes::discuss, QVariant::fromValue(ForumTopicRouteArgs{item("topicId")})};
    }
    // Past this point the path is the Forms Explorer or the Lexicon and has a query; the other
    // routes have returned by now.
    if ((url.path() != routes::formsExplorer && url.path() != routes::lexicon) || !url.hasQuery())
        return {route, {}};
    const QUrlQuery query(url);
    if (url.path() == routes::lexicon)
        return {routes::lexicon, query.queryItemValue(QStringLiteral("strongsKey"), QUrl::FullyDecoded)};
    FormsExplorerRouteArgs args;
    // Keeps a missing key apart from an empty one: without "morphology" the result is nullopt,
    // with "morphology=" it is an empty string.
    auto text = [&query](const char* key) -> std::optional<QString> {
        const QString k = QString::fromLatin1(key);
        if (!query.hasQueryItem(k))
            return std::nullopt;
        return query.queryItemValue(k, QUrl::FullyDecoded);
    };
    // A missing key and text that is not a whole number both end as nullopt: "wordId=12" gives 12,
    // "wordId=x" gives nothing, because toLongLong clears ok for an empty or unreadable string.
    auto number = [&text](const char* key) -> std::optional<int64_t> {
        bool ok = false;
        const qlonglong n = text(key).value_or(QString()).toLongLong(&ok);
        return ok ? std::optional<int64_t>(n) : std::nullopt;
    };
    args.strongsKey = text("strongsKey");
    args.morphology = text("morphology");
    args.wordId = number("wordId");
    args.lexiconId = number("lexiconId");
    if (auto language = text("language")) {
        // Compared by wire id, so a language that matches none of the three leaves args.language
        // as it was constructed.
        for (auto l : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek}) {
            if (toWireId(l) == *language)
                args.language = l;
        }
    }
    return {routes::formsExplorer, QVariant::fromValue(args)};
}

// Two decks of real words for pictures of the deck screens (ZYV_SCREENSHOT_DECKS=1).
QCoro::Task<> seedScreenshotDecks(QPointer<AppComponent> component)
{
    // Without a component or a deck service no deck is made, but the caller still goes on to open
    // the route.
    auto* adder = component ? component->services().find<AddToVocabDeckService>() : nullptr;
    if (!adder)
        co_return;
    VocabDeckSettings psalms;
    psalms.language = BiblicalLanguage::hebrew;
    psalms.description = QStringLiteral("Words of the first psalms, for the morning reading.");
    const VocabDeck first = adder->createDeck(QStringLiteral("Psalms 1-2"), psalms);
    // Only the Strong's key is set; the candidate's other fields keep their defaults.
    auto word = [](const char* key) {
        VocabDeckCandidate c;
        c.strongsKey = QString::fromLatin1(key);
        return c;
    };
    std::vector<VocabDeckCandidate> words;
    for (const char* key : {"H835", "H376", "H1980", "H6098", "H7563"})
        words.push_back(word(key));
    // Awaited so that this deck's words are dealt with before the vector is reused, and both decks
    // before the caller opens the page that shows them.
    co_await adder->addCandidates(first.deckId, words);
    VocabDeckSettings genesis;
    genesis.studyOrderMode = VocabDeckStudyOrderMode::curriculum;
    const VocabDeck second = adder->createDeck(QStringLiteral("Genesis 1:1"), genesis);
    // Without this the five words of the first deck would go into the second as well.
    words.clear();
    for (const char* key : {"H7225", "H1254A", "H430", "H853", "H8064", "H776"})
        words.push_back(word(key));
    co_await adder->addCandidates(second.deckId, words);
}

// Signs in as "NAME:PASSWORD" and waits (at most 10 s) until the signed-in profile is there.
QCoro::Task<> signInForScreenshot(QPointer<AppComponent> component, QString account)
{
    // The first colon splits the text, so a password may contain more of them: "NAME:A:B" gives
    // "NAME" and "A:B". The check for colon <= 0 below rejects both a missing colon (-1) and an
    // empty name (0).
    const qsizetype colon = account.indexOf(QLatin1Char(':'));
    auto* controller = component ? component->services().find<UserProfileController>() : nullptr;
    if (!controller || colon <= 0) {
        std::fprintf(stderr, "signIn=failed: expected NAME:PASSWORD and an account service\n");
        co_return;
    }
    // A failed sign-in ends this coroutine but not the run: the message is printed, the route is
    // still opened and the picture still taken.
    bool failed = false;
    try {
        co_await controller->signIn(account.left(colon), account.mid(colon + 1));
    } catch (const std::exception& error) {
        failed = true;
        std::fprintf(stderr, "signIn=failed: %s\n", error.what());
    }
    if (failed)
        co_return;
    for (int waited = 0; waited < 10000; waited += 100) {
        // Looked up afresh in each round, because the component can be destroyed while the
        // coroutine sleeps. A lost component ends the wait at once.
        auto* profile = component ? component->services().find<UserAccessProfile>() : nullptr;
        if (!component || (profile && profile->isSignedIn()))
            break;
        // Sleeping in a coroutine returns control to the event loop, so the profile can arrive in
        // the meantime. There are at most 100 rounds of 100 ms.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    // The loop also ends on a timeout or a lost component, so the state is read once more to tell
    // "ok" from "no profile".
    auto* profile = component ? component->services().find<UserAccessProfile>() : nullptr;
    std::fprintf(stderr, "signIn=%s\n", profile && profile->isSignedIn() ? "ok" : "no profile");
}

} // namespace

namespace {

// "/admin?section=users": the shell's Admin section (shown to admins only) with that section open.
bool openAdminForScreenshot(QWidget* window, const QString& route)
{
    const QUrl url(route);
    if (url.path() != QLatin1String("/admin"))
        return false;
    // From here on the result is true even if nothing could be opened: it says that the route was
    // an admin one, not that the section is showing.
    auto* shell = window ? window->findChild<AppShell*>() : nullptr;
    if (!shell)
        return true;
    // The tap takes a position in the list of sections the shell offers now, so the index is
    // searched for and not fixed; with admin in third place it is 2.
    const auto sections = shell->sections();
    const auto it = std::find(sections.begin(), sections.end(), AppSection::admin);
    if (it == sections.end()) {
        std::fprintf(stderr, "admin=not offered\n");
        return true;
    }
    shell->tapDestination(static_cast<int>(it - sections.begin()));
    // If the shell has no page there or one of another class, the cast gives null and no section
    // is picked. An empty section id leaves the admin page as it opened.
    if (auto* admin = qobject_cast<AdminScreen*>(shell->sectionPage(AppSection::admin))) {
        const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("section"));
        if (!id.isEmpty())
            admin->openSectionById(id);
    }
    return true;
}

} // namespace

void scheduleScreenshotIfRequested(QWidget* window, AppComponent& root)
{
    // An unset and an empty variable both give an empty string, and then nothing is scheduled and
    // an ordinary run is left as it is.
    const QString file = qEnvironmentVariable("ZYV_SCREENSHOT");
    if (file.isEmpty())
        return;
    const QString route = qEnvironmentVariable("ZYV_SCREENSHOT_ROUTE");
    bool ok = false;
    // Counted from this call, not from the opening of the page. With the default 1500 the route
    // step starts at 200 ms, the halfway steps run at 750 ms and the picture is taken at 1500 ms.
    // Only an unset or unreadable value gets the default; a given 0 is kept.
    int delay = qEnvironmentVariableIntValue("ZYV_SCREENSHOT_DELAY_MS", &ok);
    if (!ok)
        delay = 1500;
    QPointer<QWidget> target(window);
    // The timers below use the window as their context and are dropped with it, but that does not
    // cover the component, so the lambdas test this pointer themselves.
    QPointer<AppComponent> component(&root);
    // "1280x720": the window's size for the picture (a narrow layout).
    const QStringList size = qEnvironmentVariable("ZYV_SCREENSHOT_SIZE").split(u'x');
    // Text that is not a number converts to 0, so "1280", "0x720" and "widexhigh" all leave the
    // window's size alone.
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        window->resize(size[0].toInt(), size[1].toInt());
    // The decks are seeded inside the route step, so this setting takes effect when a route or a
    // sign-in is given too.
    const bool decks = qEnvironmentVariableIntValue("ZYV_SCREENSHOT_DECKS") == 1;
    // Every snack bar message as it is shown, for pictures whose point is a message.
    QObject::connect(&root.snackBar(), &SnackBarHost::messageShown, window, [](const QString& text) {
        std::fprintf(stderr, "snack=%s\n", qPrintable(text));
    });
    // "NAME:PASSWORD" signs in against the configured server first (ZYV_API_BASE_URL).
    const QString signIn = qEnvironmentVariable("ZYV_SCREENSHOT_SIGN_IN");
    if (!route.isEmpty() || !signIn.isEmpty()) {
        QTimer::singleShot(200, window, [component, route, decks, signIn, target] {
            if (!component)
                return;
            std::optional<RouteSettings> settings;
            // The admin page is a section inside the shell and not a route to push, so its route
            // skips screenshotRoute and goes to openAdminForScreenshot.
            const bool admin = QUrl(route).path() == QLatin1String("/admin");
            if (!route.isEmpty() && !admin)
                settings = screenshotRoute(route);
            // The coroutine lambda captures nothing and gets its values as parameters, which are
            // copied into the coroutine's frame. Captures would live in the temporary lambda
            // object, which is gone once this statement ends, while the coroutine may still be
            // suspended.
            spawn([](QPointer<AppComponent> c, std::optional<RouteSettings> s, bool seed, QString account,
                     QPointer<QWidget> w, QString adminRoute) -> QCoro::Task<> {
                // The order counts: the admin section may be offered only after the sign-in, and
                // the decks have to exist before a page that lists them opens.
                if (!account.isEmpty())
                    co_await signInForScreenshot(c, account);
                if (seed)
                    co_await seedScreenshotDecks(c);
                // The component is tested again because it can disappear during the awaits above.
                // A pushed route and an admin route exclude each other, so waiting here does not
                // hold up the admin step.
                if (c && s)
                    co_await c->navigator().pushNamed(s->name, s->arguments);
                if (w && !adminRoute.isEmpty())
                    openAdminForScreenshot(w, adminRoute);
            }(component, settings, decks, signIn, target, admin ? route : QString()),
                  "screenshot route");
        });
    }
    // "/game?gameId=rerozari&start=1" presses the game home's Play (or Study) once the home is shown,
    // for pictures of a game's own screen: its start error or its first round.
    const QUrl routeUrl(route);
    if (routeUrl.path() == routes::game && QUrlQuery(routeUrl).queryItemValue(QStringLiteral("start")) == u"1") {
        QTimer::singleShot(delay / 2, window, [component] {
            // The button is found by its object name on the current page, so a page that is not up
            // yet, or has no button of that name, is simply not pressed.
            QWidget* page = component ? component->navigator().currentPage() : nullptr;
            if (auto* start = page ? page->findChild<QAbstractButton*>(QStringLiteral("gameStartButton")) : nullptr)
                start->click();
        });
    }
    // "deck-metadata" opens the deck library's edit dialog for its shown deck; "deck-sheet" the
    // add-to-deck sheet for the first word of Genesis over the page.
    const QString decksView = qEnvironmentVariable("ZYV_SCREENSHOT_DECK_VIEW");
    if (!decksView.isEmpty()) {
        QTimer::singleShot(delay / 2, window, [component, decksView] {
            QWidget* page = component ? component->navigator().currentPage() : nullptr;
            if (!page)
                return;
            // The dialog needs the library itself as the current page, while the sheet below opens
            // over whatever page is shown.
            if (auto* library = qobject_cast<VocabDeckLibraryScreen*>(page); library && decksView == QLatin1String("deck-metadata"))
                spawn(library->editDeck(library->shownDeck()), "screenshot deck dialog");
            if (decksView == QLatin1String("deck-sheet")) {
                VocabDeckCandidate word;
                word.strongsKey = QStringLiteral("H7225");
                word.originalWord = QStringLiteral("בְּרֵאשִׁ֖ית");
                spawn(showAddToVocabDeckSheet(QPointer<QWidget>(page), {word}), "screenshot deck sheet");
            }
        });
    }
    // "versions" opens the Read screen's Versions tab, "english-chapter" its English chapter dialog.
    const QString reader = qEnvironmentVariable("ZYV_SCREENSHOT_READER");
    if (!reader.isEmpty()) {
        QTimer::singleShot(delay / 2, window, [target, reader] {
            // Searched for in the whole window, so the Read screen is also found inside the shell.
            // Without a current verse neither view is opened.
            auto* screen = target ? target->findChild<VerseScreen*>() : nullptr;
            if (!screen || !screen->currentVerse())
                return;
            if (reader == QLatin1String("versions"))
                screen->selectCurrentVerseEnglish();
            else if (const auto actions = screen->chapterTextActions(*screen->currentVerse()); !actions.empty())
                spawn(actions.front().onSelected(screen), "screenshot English chapter");
        });
    }
    QTimer::singleShot(delay, window, [target, file, component] {
        if (!target)
            return;
        // The grab renders the window and its child widgets, not the screen, so other windows
        // lying over it do not show in the picture. A file that cannot be written makes save
        // return false, which also sets the exit code below.
        const bool saved = target->grab().save(file, "PNG");
        std::fprintf(stderr, "screenshot %s: %s\n", saved ? "saved" : "failed", qPrintable(file));
        const Route* top = component ? component->navigator().top() : nullptr;
        const QWidget* page = top ? top->content() : nullptr;
        std::fprintf(stderr, "page=%s\n", page ? page->metaObject()->className() : "none");
        // A game route's start: its first screen, or the start error the learner reads.
        if (const auto* game = qobject_cast<const GamePlayScreen*>(page))
            std::fprintf(stderr, "gameStart=%s\n", qPrintable(gameStartState(game).text().simplified()));
        // The shell is searched for under the window, so the badge is printed even when another
        // page lies on top. The section lines below need the shell itself to be the top page.
        if (const auto* badgeShell = target->findChild<AppShell*>())
            std::fprintf(stderr, "discussBadge=%d\n", badgeShell->unreadCount());
        // A shell names the section it shows and the page class there (PlayScreen, ReadFeature …).
        if (const auto* shell = qobject_cast<const AppShell*>(page)) {
            const QWidget* sectionPage = shell->sectionPage(shell->shownSection());
            std::fprintf(stderr, "section=%s %s\n", qPrintable(sectionTitle(shell->shownSection())),
                         sectionPage ? sectionPage->metaObject()->className() : "none");
            // Home's scores card: figures read, or the failure card with its Retry.
            const QWidget* home = sectionPage && sectionPage->objectName() == u"homeScreen"
                                      ? sectionPage
                                      : (sectionPage ? sectionPage->findChild<QWidget*>(QStringLiteral("homeScreen")) : nullptr);
            // A dynamic property that was not set reads as invalid, so the line is left out until
            // Home has set one.
            if (home && home->property("homeScores").isValid())
                std::fprintf(stderr, "homeScores=%s\n", qPrintable(home->property("homeScores").toString()));
        }
        // Ends the event loop with 0 for a saved picture and 1 for a failed one, so a calling
        // script can tell them apart without reading the output.
        QApplication::exit(saved ? 0 : 1);
    });
}

} // namespace zyv
