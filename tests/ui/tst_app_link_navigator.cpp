#include "app/shell/placeholder_page.h"
#include "features/read/read_feature.h"
#include "support/shell_test_harness.h"
#include "ui/app_link_navigator.h"
#include "core/audio/audio_playback_service.h"
#include "core/audio/bible_audio_service.h"
#include "ui/service_entries.h"
#include "core/links/external_link_service.h"
#include "core/links/link_describe.h"
#include "platform/links/url_launcher.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_link_chip.h"
#include "shared/widgets/app_link_text.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QCoroTimer>
#include <QTest>

using namespace zyv;

namespace {

// Shared between a test and the lookup it injects: the test sets the answer and delay, even
// between calls, and reads back what was asked.
struct LookupLog {
    QStringList calls;
    std::optional<VerseReference> answer;
    int delayMs = 0;
};

// The parameters are taken by value because a coroutine outlives its caller's full expression once
// it suspends; the copied shared pointer also keeps the log alive until the lookup ends.
QCoro::Task<std::optional<VerseReference>> fakeLookup(std::shared_ptr<LookupLog> log, int book, int chapter,
                                                      int verse, std::optional<QString> label)
{
    // Logged before the delay, so a call is visible even while its answer is pending. A call for
    // 27, 51, 1 with label PSA 51:1 reads "27 51 1 [PSA 51:1]"; a missing label shows as "-".
    log->calls << QStringLiteral("%1 %2 %3 [%4]").arg(book).arg(chapter).arg(verse).arg(label.value_or("-"));
    // Zero delay skips the timer, so the lookup answers without suspending. A positive delay
    // leaves a window in which a test can change things under a running open.
    if (log->delayMs > 0) {
        QTimer timer;
        timer.start(log->delayMs);
        co_await timer;
    }
    // The answer is read after the delay, so a change made while the lookup waits would be
    // returned.
    co_return log->answer;
}

AppLinkNavigator::EnglishReferenceLookup lookupWith(std::shared_ptr<LookupLog> log)
{
    // The closure holds its own reference to the log, so navigators copied with this lookup all
    // write to the same one.
    return [log](int b, int c, int v, std::optional<QString> l) { return fakeLookup(log, b, c, v, std::move(l)); };
}

// An open that is still running (it ends when the opened page is popped).
struct PendingOpen {
    // Empty while the open is running; afterwards it holds what open returned, so "has a value" is
    // the sign of completion.
    std::optional<bool> result;
};

// Starts an open without waiting for it. Running it to the end in place would block, because an
// open that shows a page returns only after the pop, which the test itself must do.
std::shared_ptr<PendingOpen> startOpen(AppLinkNavigator navigator, QWidget* context, QString link)
{
    auto pending = std::make_shared<PendingOpen>();
    // The lambda captures nothing and gets its state as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary closure and be gone by the time the
    // coroutine resumes. The QPointer turns null if the widget is deleted before the open begins
    // to use it.
    spawn([](AppLinkNavigator n, QPointer<QWidget> c, QString l, std::shared_ptr<PendingOpen> p) -> QCoro::Task<> {
        p->result = co_await n.open(c, l);
    }(std::move(navigator), QPointer<QWidget>(context), std::move(link), pending));
    return pending;
}

class RecordingLauncher final : public UrlLauncher {
public:
    QList<QUrl> opened;
    bool accept = true;
    bool launch(const QUrl& url) override
    {
        // The URL is recorded before the answer is given, so a refused launch still appears in the
        // list.
        opened << url;
        return accept;
    }
};

// Turns the outcome into one comparable string: the exception's message on failure, "opened"
// otherwise. Only ExternalLinkException is caught, so another kind of error still fails the test.
QString errorOf(ExternalLinkService& service, const QString& url)
{
    try {
        test::runTask(service.openUrl(url));
    } catch (const ExternalLinkException& e) {
        return e.message();
    }
    return QStringLiteral("opened");
}

// Records what it is asked to play; fails when told to.
class RecordingPlayback final : public AudioPlaybackService {
public:
    std::vector<QString> played;
    bool fail = false;
    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds) override
    {
        // Thrown before the id is recorded, so the played list holds successful plays only. The
        // exception is stored in the task and rethrown to whoever awaits it.
        if (fail)
            throw AudioPlaybackException(QStringLiteral("No audio output device is available."));
        played.push_back(metadata.id);
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> setPlaybackSpeed(double) override { co_return; }
    double effectivePlaybackSpeed() const override { return 1.0; }
    void dispose() override {}
};

// Genesis 1:1 has a recording; nothing else does.
class GenesisOnlyAudio final : public BibleAudioService {
public:
    QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int book, int chapter, int verse) override
    {
        if (book == 1 && chapter == 1 && verse == 1)
            co_return VerseAudioMetadata{QStringLiteral("verse:heb:GEN:001:001"), 1000, {}, QStringLiteral("/x.mp3")};
        // No metadata is an ordinary answer rather than an error, and it leads to a different
        // message from a playback failure.
        co_return std::nullopt;
    }
    QCoro::Task<void> prefetchAroundVerse(int, int) override { co_return; }
};

} // namespace

class TestAppLinkNavigator : public QObject {
    Q_OBJECT
private slots:
    void labels_data();
    void labels();
    void icons_data();
    void icons();
    void opensVerseLinkOnTheReadSection();
    void unresolvableLinkSaysSo();
    void noPageStackMeansNothingOpened();
    void strongsAudioHasNoMetadata();
    void verseAudioPlays();
    void englishVerseIsConverted();
    void nothingOpensOnceTheScreenIsGone();
    void chipAndText();
    void externalLinks();
};

// A link that is unknown or lacks required parts is its own label, so the user sees the raw text.
// Slugs become words split at dashes and underscores, with capitals: hebrew_basics-01 gives
// "Hebrew Basics 01".
void TestAppLinkNavigator::labels_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("label");
    QTest::newRow("verse") << "zyv://verse/GEN/1/1" << "GEN 1:1";
    // The book code is upper-cased but the numbers keep their written form, so 01 stays 01.
    QTest::newRow("verse parts as written") << "zyv://verse/gen/01/1" << "GEN 01:1";
    QTest::newRow("verse with version") << "zyv://verse/lxx/GEN/1/1" << "LXX GEN 1:1";
    // The eng version is left out of the label, while another version such as lxx is put in front
    // in capitals.
    QTest::newRow("english verse") << "zyv://verse/ENG/GEN/1/1" << "GEN 1:1";
    QTest::newRow("verse too short") << "zyv://verse/GEN/1" << "zyv://verse/GEN/1";
    QTest::newRow("strongs") << "zyv://strongs/h430" << "H430";
    QTest::newRow("game") << "zyv://game/hebrew_basics-01" << "Hebrew Basics 01";
    QTest::newRow("course") << "zyv://course/biblical-hebrew" << "Biblical Hebrew";
    QTest::newRow("achievement") << "zyv://achievement/first__steps" << "First Steps";
    QTest::newRow("lesson") << "zyv://lesson/biblical-hebrew/week-01" << "Week 01";
    QTest::newRow("lesson without lesson") << "zyv://lesson/biblical-hebrew" << "zyv://lesson/biblical-hebrew";
    QTest::newRow("topic") << "zyv://forum/topic/42" << "Topic 42";
    // The label takes the last part, the post, not the topic before it, and leaves its case alone.
    QTest::newRow("post") << "zyv://post/t1/p9" << "Post p9";
    QTest::newRow("shared deck") << "zyv://deck/shared/abc-def" << "Shared deck: Abc Def";
    // Only lower-case "shared" marks a shared deck. With a capital it is read as the deck's own id
    // and the part after it is ignored.
    QTest::newRow("Shared compared exactly") << "zyv://deck/Shared/abc" << "Deck: Shared";
    QTest::newRow("deck") << "zyv://deck/my_deck" << "Deck: My Deck";
    QTest::newRow("word") << "zyv://word/42" << "42";
    QTest::newRow("word with version") << "zyv://word/wlc/42" << "WLC word 42";
    // Unlike the plain verse label, the audio label drops leading zeros, so 01 becomes 1. The heb
    // version is left out, but mt in the next row is shown.
    QTest::newRow("verse audio") << "zyv://audio/verse/heb/GEN/01/1" << "GEN 1:1 audio";
    QTest::newRow("verse audio version") << "zyv://audio/verse/mt/GEN/1/1" << "MT GEN 1:1 audio";
    QTest::newRow("strongs audio") << "zyv://audio/strongs/lxx/g3056" << "LXX G3056 audio";
    QTest::newRow("audio other") << "zyv://audio/x" << "zyv://audio/x";
    QTest::newRow("maps") << "zyv://maps" << "Maps";
    QTest::newRow("place") << "zyv://place/mount_sinai" << "Place: Mount Sinai";
    // The minus sign belongs to the year and must survive, although a dash in a slug is a word
    // separator.
    QTest::newRow("event with year") << "zyv://event/exodus/-1446" << "Event: Exodus (-1446)";
    QTest::newRow("unknown") << "zyv://nowhere/1" << "zyv://nowhere/1";
    QTest::newRow("not a link") << "hello" << "hello";
}

void TestAppLinkNavigator::labels()
{
    QFETCH(QString, link);
    QFETCH(QString, label);
    QCOMPARE(AppLinkNavigator::labelFor(link), label);
}

void TestAppLinkNavigator::icons_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("icon");
    QTest::newRow("verse") << "zyv://verse/GEN/1/1" << "menu_book";
    QTest::newRow("strongs") << "zyv://strongs/H1" << "search";
    QTest::newRow("word") << "zyv://word/1" << "abc";
    QTest::newRow("game") << "zyv://game/x" << "sports_esports";
    QTest::newRow("lesson") << "zyv://lesson/a/b" << "school";
    QTest::newRow("post") << "zyv://post/p" << "forum";
    QTest::newRow("deck") << "zyv://deck/d" << "style";
    // The icon follows from the kind of link alone, so a link without an id still gets one; its
    // label would need the id.
    QTest::newRow("achievement") << "zyv://achievement" << "emoji_events";
    QTest::newRow("audio") << "zyv://audio/strongs/heb/h1" << "volume_up";
    QTest::newRow("maps") << "zyv://region/x" << "public";
    QTest::newRow("unknown") << "zyv://nowhere" << "link";
    QTest::newRow("not a link") << "hello" << "link";
}

void TestAppLinkNavigator::icons()
{
    QFETCH(QString, link);
    QFETCH(QString, icon);
    QCOMPARE(AppLinkNavigator::iconFor(link), icon);
    // Comparing names isn't enough: a name AppIcon doesn't know would match here and still have no
    // icon to draw.
    QVERIFY(AppIcon::has(icon));
}

void TestAppLinkNavigator::opensVerseLinkOnTheReadSection()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    // The link is opened from inside a section page, not from the shell itself, so the navigator
    // has to find the page stack from a nested widget.
    QWidget* context = app.topShell()->sectionPage(AppSection::read);
    auto pending = startOpen(AppLinkNavigator(), context, QStringLiteral("zyv://verse/JHN/3/16"));
    // There is no wait before this check, so the page must already be pushed when startOpen
    // returns. The two pages are "/" and the one just opened.
    QCOMPARE(app.navigator().depth(), 2);
    // Fetched again after the push, so the checks below look at the page now on top and not at the
    // one the link was opened from.
    AppShell* shell = app.topShell();
    QVERIFY(shell);
    QCOMPARE(shell->shownSection(), AppSection::read);
    auto* read = qobject_cast<ReadFeature*>(shell->sectionPage(AppSection::read));
    QVERIFY(read);
    QCOMPARE(read->objectName(), QStringLiteral("readFeature"));
    QVERIFY(read->isVisible());
    QVERIFY(read->isSectionShown());
    const auto ref = routeArgumentAs<VerseReference>(read->arguments());
    QVERIFY(ref);
    QCOMPARE(ref->bookId, 43);
    QCOMPARE(ref->chapter, 3);
    QCOMPARE(ref->verse, 16);
    QCOMPARE(ref->label, QStringLiteral("JHN 3:16"));
    // The link names no version, so none may be filled in; describeTarget prints that as the final
    // "-".
    QVERIFY(!ref->versionId);
    // The page reads the same from its route.
    QCOMPARE(test::describeTarget(AppLinkRouteTarget{app.navigator().top()->name(), app.navigator().top()->arguments()}),
             QStringLiteral("/read verse 43 3 16 [JHN 3:16] -"));

    // The open ends when that page is closed.
    QVERIFY(!pending->result);
    app.navigator().pop();
    // The pop only lets the open continue; its result arrives later through the event loop, so it
    // has to be waited for.
    QVERIFY(test::waitUntil([&] { return pending->result.has_value(); }));
    QCOMPARE(*pending->result, true);
}

void TestAppLinkNavigator::unresolvableLinkSaysSo()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    // Three ways to fail: a verse without its number, a book that doesn't exist, and text that is
    // no link. The message contains the link, so one left over from the previous round can't
    // satisfy the check.
    for (const QString& link : {QStringLiteral("zyv://verse/GEN/1"), QStringLiteral("zyv://verse/99/1/1"),
                               QStringLiteral("hello")}) {
        QCOMPARE(test::runTask(AppLinkNavigator().open(app.top(), link)), false);
        QTRY_COMPARE_WITH_TIMEOUT(app.snackText(), QStringLiteral("Unable to open link: ") + link, 3000);
        QCOMPARE(app.navigator().depth(), 1);
    }
    // A pasted megabyte is neither parsed nor shown whole.
    const QString huge = QStringLiteral("zyv://verse/GEN/1/1#") + QString(1 << 20, QLatin1Char('x'));
    QCOMPARE(test::runTask(AppLinkNavigator().open(app.top(), huge)), false);
    QTRY_COMPARE_WITH_TIMEOUT(app.snackText(), QStringLiteral("Unable to open link: ") + huge.left(200) + QChar(0x2026), 3000);
}

void TestAppLinkNavigator::noPageStackMeansNothingOpened()
{
    // A widget outside any page stack: the link resolves, but no page can be shown.
    QWidget loose;
    loose.show();
    QCOMPARE(test::runTask(AppLinkNavigator().open(&loose, QStringLiteral("zyv://verse/GEN/1/1"))), false);
    // Goes straight to the step that shows a route, so the missing page stack is reported there
    // too and not only by open.
    QCOMPARE(test::runTask(AppLinkNavigator::openRouteTarget(&loose, {QStringLiteral("/lexicon"), {}})), false);
    // Guards against a page that appears as a window of its own: apart from the loose widget, no
    // top-level widget may be visible.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(w == &loose || !w->isVisible());
}

void TestAppLinkNavigator::strongsAudioHasNoMetadata()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    // True means the link was dealt with, not that sound was played: the user was told there is no
    // audio, and no page was pushed.
    QCOMPARE(test::runTask(AppLinkNavigator().open(app.top(), QStringLiteral("zyv://audio/strongs/heb/H7225"))), true);
    QCOMPARE(app.snackText(), QStringLiteral("No audio metadata for strongs:heb:H7225."));
    QCOMPARE(app.navigator().depth(), 1);
}

void TestAppLinkNavigator::verseAudioPlays()
{
    auto playback = std::make_shared<RecordingPlayback>();
    // Replaces the two audio services when the harness is set up. The playback fake is captured so
    // that the test can inspect it and switch it to failing; the metadata fake has no state, so
    // the container can create its own.
    test::ShellHarness app([playback](ServiceContainer& c) {
        c.addNotifying<AudioPlaybackService>(entries::kAudioPlaybackService, [playback](ServiceContainer&) -> std::shared_ptr<AudioPlaybackService> {
            return playback;
        });
        c.addCreated<BibleAudioService>(entries::kBibleAudioService, [](ServiceContainer&) -> std::shared_ptr<BibleAudioService> {
            return std::make_shared<GenesisOnlyAudio>();
        });
    });
    app.push(QStringLiteral("/"));
    QVERIFY(test::runTask(AppLinkNavigator().open(app.top(), QStringLiteral("zyv://audio/verse/heb/GEN/1/1"))));
    // The link's 1/1 arrives as the padded id with 001:001, which comes from the metadata rather
    // than from the link text.
    QCOMPARE(playback->played, std::vector<QString>{QStringLiteral("verse:heb:GEN:001:001")});
    // Genesis 4:1 has no metadata, so the open reports it with the padded id and still returns
    // true.
    QVERIFY(test::runTask(AppLinkNavigator().open(app.top(), QStringLiteral("zyv://audio/verse/heb/GEN/4/1"))));
    QTRY_COMPARE_WITH_TIMEOUT(app.snackText(), QStringLiteral("No audio metadata for verse:heb:GEN:004:001."), 3000);
    // From here the metadata is found but playing throws, which must end in a message and a true
    // result, not in an exception leaving open.
    playback->fail = true;
    QVERIFY(test::runTask(AppLinkNavigator().open(app.top(), QStringLiteral("zyv://audio/verse/heb/GEN/1/1"))));
    QTRY_COMPARE_WITH_TIMEOUT(app.snackText(), QStringLiteral("Unable to play audio: verse:heb:GEN:001:001."), 3000);
    QCOMPARE(app.navigator().depth(), 1);
}

void TestAppLinkNavigator::englishVerseIsConverted()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    auto log = std::make_shared<LookupLog>();
    VerseReference hebrew;
    // English Psalm 51:1 corresponds to verse 3 in Hebrew numbering, where the heading is counted
    // as verses. The label keeps the English number the user saw, so verse and label differ on
    // purpose.
    hebrew.bookId = 27;
    hebrew.chapter = 51;
    hebrew.verse = 3;
    hebrew.label = QStringLiteral("PSA 51:1");
    log->answer = hebrew;
    AppLinkNavigator navigator(AppLinkResolver::instance(), lookupWith(log));

    // targetForOpen does the conversion without showing a page, so the target can be checked by
    // itself. The lookup gets the label without the ENG prefix.
    auto converted = test::runTask(navigator.targetForOpen(QStringLiteral("zyv://verse/eng/PSA/51/1")));
    QCOMPARE(log->calls, QStringList{QStringLiteral("27 51 1 [PSA 51:1]")});
    QCOMPARE(test::describeTarget(converted), QStringLiteral("/read verse 27 51 3 [PSA 51:1] -"));

    // Without a mapping the reader opens the unconverted reference, which keeps its version.
    log->answer.reset();
    auto unconverted = test::runTask(navigator.targetForOpen(QStringLiteral("zyv://verse/eng/PSA/51/1")));
    QCOMPARE(test::describeTarget(unconverted), QStringLiteral("/read verse 27 51 1 [ENG PSA 51:1] eng"));
    // Other versions are not looked up.
    test::runTask(navigator.targetForOpen(QStringLiteral("zyv://verse/lxx/PSA/51/1")));
    // The two calls are those for the eng links, the second of which found no mapping; the lxx
    // link added none.
    QCOMPARE(log->calls.size(), 2);

    log->answer = hebrew;
    auto pending = startOpen(navigator, app.top(), QStringLiteral("zyv://verse/eng/PSA/51/1"));
    // With an eng link the lookup is awaited before the page is pushed, so the depth is polled
    // rather than read at once.
    QVERIFY(test::waitUntil([&] { return app.navigator().depth() == 2; }));
    QCOMPARE(test::describeTarget(AppLinkRouteTarget{app.navigator().top()->name(), app.navigator().top()->arguments()}),
             QStringLiteral("/read verse 27 51 3 [PSA 51:1] -"));
    app.navigator().pop();
    QVERIFY(test::waitUntil([&] { return pending->result.has_value(); }));
}

void TestAppLinkNavigator::nothingOpensOnceTheScreenIsGone()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    auto log = std::make_shared<LookupLog>();
    log->delayMs = 30;
    // A child of the top page that can be deleted alone. The page stack itself stays usable, so a
    // page could still be pushed and the depth check below has something to catch.
    auto* screen = new QWidget(app.top());
    auto pending = startOpen(AppLinkNavigator(AppLinkResolver::instance(), lookupWith(log)), screen,
                             QStringLiteral("zyv://verse/eng/GEN/1/1"));
    // Happens while the lookup is still in its 30 ms delay. When the open resumes, its context is
    // gone, and it must notice that before touching the widget.
    delete screen;
    QVERIFY(test::waitUntil([&] { return pending->result.has_value(); }));
    QCOMPARE(*pending->result, false);
    QCOMPARE(app.navigator().depth(), 1);
    // No message either: a screen that has been closed is not a failure to tell the user about.
    QCOMPARE(app.snackText(), QString());
}

void TestAppLinkNavigator::chipAndText()
{
    test::ShellHarness app;
    app.push(QStringLiteral("/"));
    // Without a label of its own the chip derives one from the link, so h430 shows as H430. It
    // belongs to the page it sits on, which frees it.
    auto* chip = new AppLinkChip(QStringLiteral("zyv://strongs/h430"), std::nullopt, AppLinkNavigator(), app.top());
    QCOMPARE(chip->label(), QStringLiteral("H430"));
    chip->show();
    QTest::mouseClick(chip, Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return app.navigator().depth() == 2; }));
    QCOMPARE(app.top()->objectName(), QStringLiteral("lexiconScreen"));
    app.navigator().pop();

    // A given label wins over the derived one, which would be "Maps".
    AppLinkChip named(QStringLiteral("zyv://maps"), QStringLiteral("Maps and Timeline"));
    QCOMPARE(named.label(), QStringLiteral("Maps and Timeline"));

    auto* text = new AppLinkText(QStringLiteral("zyv://deck/shared/abc"), QStringLiteral("a deck"), std::nullopt,
                                 AppLinkNavigator(), app.top());
    text->show();
    QVERIFY(text->font().underline());
    // The link goes to the shared deck abc, and the page that opens is the deck library.
    QTest::mouseClick(text, Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return app.navigator().depth() == 2; }));
    QCOMPARE(app.top()->objectName(), QStringLiteral("vocabDeckLibraryScreen"));
    app.navigator().pop();
}

void TestAppLinkNavigator::externalLinks()
{
    auto launcher = std::make_shared<RecordingLauncher>();
    UrlLauncherExternalLinkService service(launcher);
    QCOMPARE(errorOf(service, QStringLiteral("https://example.org/give?x=1")), QStringLiteral("opened"));
    QCOMPARE(errorOf(service, QStringLiteral("http://example.org")), QStringLiteral("opened"));
    QCOMPARE(errorOf(service, QStringLiteral("mailto:help@example.org")), QStringLiteral("opened"));
    // The base count for the refusals below: it has to be the same after them, which proves that
    // they were stopped before the launcher and not by it.
    QCOMPARE(launcher->opened.size(), 3);
    QCOMPARE(launcher->opened[0], QUrl(QStringLiteral("https://example.org/give?x=1")));

    QCOMPARE(errorOf(service, QStringLiteral("example")), QStringLiteral("Invalid URL: example"));
    QCOMPARE(errorOf(service, QStringLiteral("")), QStringLiteral("Invalid URL: "));
    // Nothing but web and mail addresses reaches the platform.
    for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                              QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("https:///nohost"),
                              QStringLiteral("smb://server/share")})
        QCOMPARE(errorOf(service, url), QStringLiteral("Could not open URL: ") + url);
    QCOMPARE(launcher->opened.size(), 3);

    // An allowed URL that the platform refuses gives the same message as a scheme that is not
    // allowed, so callers can't tell the two apart.
    launcher->accept = false;
    QCOMPARE(errorOf(service, QStringLiteral("https://example.org")),
             QStringLiteral("Could not open URL: https://example.org"));
}

ZYV_TEST_MAIN(TestAppLinkNavigator)
#include "tst_app_link_navigator.moc"
