/*
 * Checks the lesson video player from its pure rules outward. Table-driven tests cover the URL
 * builder, the allow lists and the decoding of player messages. Other tests cover the fallback
 * texts, the late creation of the web engine profile, and a real page, served by a local fake
 * server, whose script message must come out as player signals. The engine environment is shared
 * by the whole process, so the tests that touch it reset it or build on what ran before, and their
 * order matters.
 */
#include "features/learn/learn_player_rules.h"
#include "features/learn/learn_video_player.h"
#include "features/learn/learn_web_view_environment.h"
#include "platform/orientation/orientation_platform.h"
#include "platform/paths/app_paths.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <QTest>

#include <limits>

using namespace zyv;

namespace {

// The scheme, port and path prefix all count: the allow-list rows change one at a time and expect
// a refusal.
const QString kBase = QStringLiteral("http://127.0.0.1:8123/api/v1");
// The loopback address is listed as an embed host too, which is what lets the plain http embed row
// through.
const QStringList kHosts{QStringLiteral("embed.example"), QStringLiteral("www.embed.example"), QStringLiteral("127.0.0.1")};

// A player page that reports one playing state as soon as it loads.
const char* kFakePlayerPage = "<html><body><script>"
                              "window.addEventListener('load', function () {"
                              "  zyvLearn.post('youtubePlayerState', {currentTime: 95.5, state: 1});"
                              "  zyvLearn.post('somethingElse', {currentTime: 1, state: 0});"
                              "});"
                              "</script></body></html>";

} // namespace

// Qt Test runs these slots in declaration order. environmentIsMadeOnFirstUse() expects that no
// profile exists yet, so a test that starts the engine has to come after it.
class TestLearnVideoPlayer : public QObject {
    Q_OBJECT
private slots:
    void playerUrl_data()
    {
        QTest::addColumn<QString>("videoId");
        QTest::addColumn<int>("start");   // -1: none
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "abc" << -1 << "http://127.0.0.1:8123/api/v1/learn/player/abc";
        // A start of zero gives the same URL as no start at all: the query is left out.
        QTest::newRow("start 0") << "abc" << 0 << "http://127.0.0.1:8123/api/v1/learn/player/abc";
        QTest::newRow("start 95") << "abc" << 95 << "http://127.0.0.1:8123/api/v1/learn/player/abc?start=95";
        // The slash becomes %2F, so the id stays one path segment instead of adding a second one.
        QTest::newRow("slash and space") << "a/b c" << -1 << "http://127.0.0.1:8123/api/v1/learn/player/a%2Fb%20c";
    }
    void playerUrl()
    {
        QFETCH(QString, videoId);
        QFETCH(int, start);
        QFETCH(QString, url);
        // Only negative starts become nullopt. Zero is passed on as a real value, so the "start 0"
        // row tests the builder and not this conversion.
        const auto built = learnPlayerUrlFor(kBase, videoId, start < 0 ? std::nullopt : std::optional<int>(start));
        // The default toString() would show %20 as a space, so the fully encoded form is needed
        // for the last row to match.
        QCOMPARE(built.toString(QUrl::FullyEncoded), url);
        // The builder and the shell check must agree: a URL built for an id has to be accepted for
        // that same id and base.
        QVERIFY(isAllowedLearnShellUrl(built, kBase, videoId));
    }

    // Each row is judged for the video id "abc".
    void allowList_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("own player page") << "http://127.0.0.1:8123/api/v1/learn/player/abc?start=5" << true;
        // Accepted for the id "abc", so the letter case of the id does not count on this page.
        QTest::newRow("player page, capitals") << "http://127.0.0.1:8123/api/v1/learn/player/ABC" << true;
        QTest::newRow("player of another video") << "http://127.0.0.1:8123/api/v1/learn/player/xyz" << false;
        QTest::newRow("player on another port") << "http://127.0.0.1:9999/api/v1/learn/player/abc" << false;
        QTest::newRow("player over https") << "https://127.0.0.1:8123/api/v1/learn/player/abc" << false;
        QTest::newRow("embed page") << "https://www.embed.example/embed/abc" << true;
        QTest::newRow("embed of another video") << "https://embed.example/embed/xyz" << false;
        QTest::newRow("watch page") << "https://embed.example/watch?v=abc" << false;
        QTest::newRow("embed over http") << "http://embed.example/embed/abc" << false;
        // Plain http is accepted on loopback, here on port 7000, while the row above refuses it
        // for embed.example.
        QTest::newRow("loopback embed over http") << "http://127.0.0.1:7000/embed/abc" << true;
        QTest::newRow("other site") << "https://elsewhere.example/embed/abc" << false;
    }
    void allowList()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const QUrl u(url);
        // A refused row proves that both checks say no; an accepted row needs just one of them to
        // say yes.
        QCOMPARE(isAllowedLearnShellUrl(u, kBase, QStringLiteral("abc")) || isAllowedLearnPlayerUrl(u, QStringLiteral("abc"), kHosts),
                 allowed);
    }

    void embedHostsFromTheEnvironment()
    {
        // The value has outer spaces, capitals and a blank entry: names come back trimmed and in
        // lower case, the blank one is dropped and the order is kept.
        qputenv("ZYV_VIDEO_EMBED_HOSTS", " Embed.Example , ,127.0.0.1");
        QCOMPARE(learnVideoEmbedHosts(), (QStringList{"embed.example", "127.0.0.1"}));
        qunsetenv("ZYV_VIDEO_EMBED_HOSTS");
        QCOMPARE(learnVideoEmbedHosts(), QStringList());   // this build names none
    }

    void fallbacks()
    {
        // The server is valid here, so the message comes from the id alone: one made of spaces
        // counts as no video.
        LearnVideoPlayer noVideo(QStringLiteral("  "), QStringLiteral("T"), std::nullopt, kBase);
        QCOMPARE(noVideo.fallbackMessage(), QStringLiteral("This lesson does not have an embedded video yet."));
        LearnVideoPlayer noServer(QStringLiteral("abc"), QStringLiteral("T"), std::nullopt, QString());
        QCOMPARE(noServer.fallbackMessage(), QStringLiteral("No server is configured for this build."));
        QVERIFY(!noServer.webView());
        // Clears the shared environment, so the next player is built with no initialize() call
        // before it.
        LearnWebViewEnvironment::resetForTests();
        LearnVideoPlayer noEngine(QStringLiteral("abc"), QStringLiteral("T"), std::nullopt, kBase);
        QCOMPARE(noEngine.fallbackMessage(), QStringLiteral("The embedded web view is not available for video playback."));

        // The engine's helper program is missing: no environment, now or on first use.
        const QByteArray helper = qgetenv("QTWEBENGINEPROCESS_PATH");
        qputenv("QTWEBENGINEPROCESS_PATH", QDir(AppPaths::applicationSupportDir()).filePath("none/QtWebEngineProcess").toUtf8());
        test::runTask(LearnWebViewEnvironment::initialize());
        // qgetenv() gives an empty array for an unset variable, so an empty copy means the
        // variable is removed again instead of being set to nothing.
        if (helper.isEmpty())
            qunsetenv("QTWEBENGINEPROCESS_PATH");
        else
            qputenv("QTWEBENGINEPROCESS_PATH", helper);
        // The variable has been put back by now, so a null result shows that the failure was
        // settled during initialize() and is not tried again on use.
        QVERIFY(!LearnWebViewEnvironment::environment());
        LearnVideoPlayer noRuntime(QStringLiteral("abc"), QStringLiteral("T"), std::nullopt, kBase);
        QCOMPARE(noRuntime.fallbackMessage(), QStringLiteral("The embedded web view is not available for video playback."));
        // Drops the failed attempt, because the next test calls initialize() and expects a working
        // profile.
        LearnWebViewEnvironment::resetForTests();
    }

    void environmentIsMadeOnFirstUse()
    {
        // Start-up prepares the folder only; the engine starts with the first lesson video.
        test::runTask(LearnWebViewEnvironment::initialize());
        const QString folder = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("webview2"));
        QVERIFY(QFileInfo(folder).isDir());
        // Counting the profiles below the application object shows when one is made: none after
        // initialize(), one after the first environment() call.
        QVERIFY(qApp->findChildren<QWebEngineProfile*>().isEmpty());
        QWebEngineProfile* profile = LearnWebViewEnvironment::environment();
        QVERIFY(profile);
        QCOMPARE(profile->persistentStoragePath(), folder);
        test::runTask(LearnWebViewEnvironment::initialize());   // once per process
        QCOMPARE(LearnWebViewEnvironment::environment(), profile);
        QCOMPARE(qApp->findChildren<QWebEngineProfile*>().size(), 1);
    }

    // Runs the whole path: the page posts through zyvLearn, the player decodes the message and
    // emits its signals, and the spies count them.
    void fakePlayerPageReportsPlayback()
    {
        test::FakeHttpServer server;
        server.respond("GET", "/api/v1/learn/player/abc", 200, kFakePlayerPage, QStringLiteral("text/html"));
        test::runTask(LearnWebViewEnvironment::initialize());
        QVERIFY(LearnWebViewEnvironment::environment());
        // Made without a parent, because the test deletes it by hand at the end to see what
        // closing does in full screen.
        auto* player = new LearnVideoPlayer(QStringLiteral("abc"), QStringLiteral("T"), 95, server.baseUrl());
        // The spies are attached before the event loop runs, so the page's first report cannot be
        // missed.
        QSignalSpy positions(player, &LearnVideoPlayer::positionChanged);
        QSignalSpy started(player, &LearnVideoPlayer::playbackStarted);
        QSignalSpy ended(player, &LearnVideoPlayer::playbackEnded);
        player->resize(640, 360);
        player->show();
        QVERIFY(player->webView());
        // Polls with a long limit, since the engine has to start and load the page before its
        // script can report.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
        QCOMPARE(positions.count(), 1);
        QCOMPARE(positions.first().first().toDouble(), 95.5);
        QCOMPARE(ended.count(), 0);   // only "youtubePlayerState" is served
        QCOMPARE(server.lastRequest(QStringLiteral("/api/v1/learn/player/abc")).query.value(QStringLiteral("start")),
                 QStringLiteral("95"));
        player->pause();

        // Full screen twice, then once out: one override, ended once; closing ends what is open.
        player->setFullscreen(true);
        player->setFullscreen(true);
        QCOMPARE(OrientationPlatform::fullscreenOverrides(), 1);
        player->setFullscreen(false);
        QCOMPARE(OrientationPlatform::fullscreenOverrides(), 0);
        player->setFullscreen(true);
        delete player;
        QCOMPARE(OrientationPlatform::fullscreenOverrides(), 0);
    }

    void playerStates_data()
    {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<double>("position");   // -1: none
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("ended");
        // An invalid QVariant leaves its key out of the map, so a row can tell a missing value
        // from a bad one. The map is wrapped in a list because the decoder takes the list of
        // posted arguments.
        const auto state = [](QVariant time, QVariant code) {
            QVariantMap map;
            if (time.isValid())
                map.insert(QStringLiteral("currentTime"), time);
            if (code.isValid())
                map.insert(QStringLiteral("state"), code);
            return QVariant(QVariantList{map});
        };
        QTest::newRow("playing") << state(95.5, 1) << 95.5 << true << false;
        // State 0 means ended and 1 means started, while 2 in the next row sets neither. The large
        // time is passed on without a cap.
        QTest::newRow("ended") << state(100000, 0) << 100000.0 << false << true;
        QTest::newRow("NaN time") << state(std::numeric_limits<double>::quiet_NaN(), 2) << -1.0 << false << false;
        // A time that is not finite loses only the position; the state beside it is still read, so
        // playback counts as started.
        QTest::newRow("infinite time") << state(std::numeric_limits<double>::infinity(), 1) << -1.0 << true << false;
        // Text is not converted, although QVariant could turn "12" into a number.
        QTest::newRow("time as text") << state(QStringLiteral("12"), QVariant()) << -1.0 << false << false;
        QTest::newRow("no state") << state(3.0, QVariant()) << 3.0 << false << false;
        QTest::newRow("a text") << QVariant(QVariantList{QStringLiteral("x")}) << -1.0 << false << false;
        // With no first argument to look at, the result is the empty state.
        QTest::newRow("empty list") << QVariant(QVariantList{}) << -1.0 << false << false;
    }
    void playerStates()
    {
        QFETCH(QVariant, argument);
        QFETCH(double, position);
        QFETCH(bool, started);
        QFETCH(bool, ended);
        const auto s = learnPlayerStateFrom(argument);
        // -1.0 stands for no position, so a decoder that let a bad time through would not match.
        QCOMPARE(s.position.value_or(-1.0), position);
        QCOMPARE(s.started, started);
        QCOMPARE(s.ended, ended);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
ZYV_TEST_MAIN(TestLearnVideoPlayer)
#include "tst_learn_video_player.moc"
