/*
 * Puts a PromoBanner on a page of the test frame, over real profile, link and campaign services,
 * and checks what it shows, when it rotates, who sees it, which picture it uses and which links a
 * click opens. Each test passes campaign JSON to a BannerFixture, whose service factories read the
 * fixture's asset, clock, launcher and account server. Time moves in two separate places: tick()
 * advances the rotation countdown, while now is the repository's clock. After changing now or the
 * site variable a test calls refresh(), then waits for the banner to catch up.
 */
#include "core/auth/user_profile_controller.h"
#include "core/links/external_link_service.h"
#include "core/promotions/promo_campaign_repository.h"
#include "core/user_data/user_database.h"
#include "platform/assets/asset_bundle.h"
#include "platform/http/zyv_api_config.h"
#include "platform/links/url_launcher.h"
#include "shared/widgets/promo_banner.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/manual_countdown.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

class BannerLauncher final : public UrlLauncher {
public:
    // Holds every address passed to launch(), refused ones included, so its size counts attempts
    // and not successes.
    QList<QUrl> opened;
    bool accept = true;
    bool launch(const QUrl& url) override
    {
        opened << url;
        return accept;
    }
};

QByteArray bannerCampaign(const QString& id, const QByteArray& more = {})
{
    return QByteArray(R"({"id": ")") + id.toUtf8() + R"(", "name": "Campaign )" + id.toUtf8() +
           R"(", "targetUrl": "https://)" + id.toUtf8() + R"(.test/")" + (more.isEmpty() ? "" : ", " + more) + "}";
}

// An empty list gives {"campaigns": []}, a valid asset without campaigns.
QByteArray bannerAsset(const QList<QByteArray>& campaigns)
{
    return QByteArray(R"({"campaigns": [)") + campaigns.join(',') + "]}";
}

// The strip on a page of the test frame, over the real profile controller (signed in through a
// fake account server), a recording browser, a manual rotation timer and a clock the test moves.
struct BannerFixture {
    // The service factories below capture this and read accounts, asset, now and launcher. These
    // are declared before harness so that they exist when it is built and are destroyed after it.
    FakeAccountServer accounts;
    QByteArray asset;
    UtcTime now = *UtcTime::parse(QStringLiteral("2026-03-01T12:00:00Z"));
    std::shared_ptr<BannerLauncher> launcher = std::make_shared<BannerLauncher>();
    // Borrowed: the banner owns the countdown once the constructor has moved it in, so this
    // pointer is good no longer than the banner.
    ManualCountdown* rotation = nullptr;
    FrameHarness harness;
    PromoBanner* banner = nullptr;

    explicit BannerFixture(QByteArray campaigns)
        : asset(std::move(campaigns)),
          harness(
              [this](ServiceContainer& s) {
                  s.addCreated<ZYVApiConfig>(entries::kApiConfig, [this](ServiceContainer&) {
                      return std::make_shared<ZYVApiConfig>(ZYVApiConfig::forBaseUrl(accounts.baseUrl()));
                  });
                  addDisplaySettings(s);
                  // The database is one instance for the whole process, not one per fixture, so
                  // what an earlier test left in it can still be there.
                  s.addValue<UserDatabase>(entries::kUserDatabase, &UserDatabase::instance());
                  s.addNotifying<UserProfileController>(entries::kUserProfileController, [this](ServiceContainer& c) {
                      return std::make_shared<UserProfileController>(accounts.service(c.get<UserDatabase>()));
                  });
                  s.addCreated<ExternalLinkService>(entries::kExternalLinkService, [this](ServiceContainer&) {
                      return std::make_shared<UrlLauncherExternalLinkService>(launcher);
                  });
                  s.addCreated<PromoCampaignRepository>(entries::kPromoCampaignRepository, [this](ServiceContainer&) {
                      // The reader returns the fixture's asset whatever path is asked for. The
                      // clock lambda reads now on each call, so a test can move time after the
                      // repository exists.
                      return std::make_shared<PromoCampaignRepository>(
                          [this](const QString&) { return asset; },
                          QString::fromLatin1(PromoCampaignRepository::kAssetPath), [this] { return now; });
                  });
              },
              QSize(900, 600), false)
    {
        auto& profiles = harness.services.get<UserProfileController>();
        runTask(profiles.load());
        // Loading may bring back an account from the shared database. Every test is to start
        // signed out, since the account decides whether the strip shows.
        if (profiles.profile().isSignedIn())
            signOut(profiles);
        harness.push(QStringLiteral("/page"));
        QWidget* page = harness.top();
        auto* layout = new QVBoxLayout(page);
        // The stretch takes the spare height, which leaves the strip at the bottom of the page
        // with its own 60 pixels.
        layout->addStretch(1);
        auto timer = std::make_unique<ManualCountdown>();
        // The raw pointer has to be taken before the move, which leaves timer empty.
        rotation = timer.get();
        banner = new PromoBanner(harness.services, 60, 45s, std::move(timer), page);
        layout->addWidget(banner);
    }
    UserProfileController& profiles() { return harness.services.get<UserProfileController>(); }
    // An empty string stands for no campaign, so callers can compare ids without a null check.
    QString shownId() const { return banner->shownCampaign() ? banner->shownCampaign()->id : QString(); }
    // Polls, because a new campaign need not be shown by the time the triggering call returns. The
    // result is false if it never appears, so wrap the call in QVERIFY.
    bool waitForShown(const QString& id)
    {
        return waitUntil([&] { return shownId() == id; });
    }
    // Moves the rotation countdown and leaves now alone: a campaign doesn't reach its end through
    // ticks.
    void tick(std::chrono::milliseconds by)
    {
        rotation->advance(by);
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestPromoBanner : public QObject {
    Q_OBJECT
private slots:
    void rotatesInIdOrderEveryInterval();
    void oneCampaignRunsNoTimer();
    void threeToTwoWhileTheThirdShows();
    void noStripForAdministratorsAndRestrictedAccounts_data();
    void noStripForAdministratorsAndRestrictedAccounts();
    void brokenImagesFallBack_data();
    void brokenImagesFallBack();
    void onlyWebLinksOpen_data();
    void onlyWebLinksOpen();
    void withoutASiteTheStripCollapses();
};

void TestPromoBanner::rotatesInIdOrderEveryInterval()
{
    // Given as b, a but expected as a, b: the order comes from the ids, not from the asset.
    BannerFixture f(bannerAsset({bannerCampaign("b"), bannerCampaign("a")}));
    QVERIFY(f.waitForShown(QStringLiteral("a")));
    QVERIFY(f.banner->rotating());
    QCOMPARE(f.banner->height(), 60);
    QCOMPARE(f.banner->accessibleName(), QStringLiteral("Campaign a"));
    // The interval is 45 seconds. At 44 the first campaign must still show, and one more second
    // brings the second; another 45 wrap round to the first.
    f.tick(44s);
    QCOMPARE(f.shownId(), QStringLiteral("a"));
    f.tick(1s);
    QVERIFY(f.waitForShown(QStringLiteral("b")));
    f.tick(45s);
    QVERIFY(f.waitForShown(QStringLiteral("a")));
}

void TestPromoBanner::oneCampaignRunsNoTimer()
{
    BannerFixture f(bannerAsset({bannerCampaign("only")}));
    QVERIFY(f.waitForShown(QStringLiteral("only")));
    QVERIFY(!f.banner->rotating());
    // A negative remaining time marks a countdown that isn't running.
    QVERIFY(f.rotation->remaining().count() < 0);
}

void TestPromoBanner::threeToTwoWhileTheThirdShows()
{
    // The third campaign ends at 12:01:40, 100 seconds after the fixture's start time. The two
    // ticks add up to 90 seconds of rotation, but now stays at 12:00:00, so the campaign is still
    // running when its turn comes.
    BannerFixture f(bannerAsset(
        {bannerCampaign("a"), bannerCampaign("b"), bannerCampaign("c", R"("endAtUtc": "2026-03-01T12:01:40Z")")}));
    QVERIFY(f.waitForShown(QStringLiteral("a")));
    f.tick(45s);
    QVERIFY(f.waitForShown(QStringLiteral("b")));
    f.tick(45s);
    QVERIFY(f.waitForShown(QStringLiteral("c")));
    QCOMPARE(f.banner->currentIndex(), 2);
    // The third ends; the next rebuild finds two.
    f.now = f.now.addSeconds(100);
    // Now equals the end time exactly, and the campaign must already be gone: the end is
    // exclusive. Index 2 no longer exists in a list of two, so the strip starts over at 0.
    f.banner->refresh();
    QVERIFY(f.waitForShown(QStringLiteral("a")));
    QVERIFY(waitUntil([&] { return f.banner->currentIndex() == 0; }));
    QCOMPARE(f.banner->campaignCount(), 2);
    QVERIFY(f.banner->rotating());
}

void TestPromoBanner::noStripForAdministratorsAndRestrictedAccounts_data()
{
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrator") << true;
    QTest::newRow("restricted") << false;
}

void TestPromoBanner::noStripForAdministratorsAndRestrictedAccounts()
{
    QFETCH(bool, admin);
    // Campaign "a" names no audience, so when the strip goes away below it is because of the
    // account and not because of an audience list.
    BannerFixture f(bannerAsset({bannerCampaign("a"), bannerCampaign("free-only", R"("audiences": ["free"])")}));
    QVERIFY(f.waitForShown(QStringLiteral("a")));
    QVERIFY(f.banner->isVisible());
    // Attached after the strip has appeared, so the signal for showing it isn't counted and the
    // single one expected is the change to false.
    QSignalSpy presence(f.banner, &PromoBanner::presenceChanged);
    UserAccessProfile profile;
    // Each row has one reason to hide the strip: a normally signed-in account that is an
    // administrator, or a flagged account that isn't.
    profile.status = admin ? AccountStatus::signedIn : AccountStatus::flagged;
    profile.userId = QStringLiteral("u-1");
    profile.username = QStringLiteral("someone");
    profile.isAdmin = admin;
    f.accounts.signIn(f.profiles(), profile);
    QVERIFY(waitUntil([&] { return !f.banner->present(); }));
    QVERIFY(!f.banner->isVisible());
    QVERIFY(!f.banner->rotating());
    QCOMPARE(presence.count(), 1);
    QCOMPARE(presence.at(0).at(0).toBool(), false);

    // Signed out again: the strip returns.
    signOut(f.profiles());
    QVERIFY(f.waitForShown(QStringLiteral("a")));
    QVERIFY(f.banner->isVisible());
}

void TestPromoBanner::brokenImagesFallBack_data()
{
    // Holds a raw JSON member for bannerCampaign, or nothing for the row without a picture.
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("source");
    const QByteArray logo = PromoCampaignRepository::kFallbackImage;
    QTest::newRow("installed picture") << QByteArray(R"("imageAsset": ")") + logo + "\""
                                       << int(PromoBanner::ImageSource::asset);
    // An unusable imageAsset ends in text, as does having no picture at all. An imageUrl that
    // can't be used ends in the fallback image instead.
    QTest::newRow("missing picture") << QByteArray(R"("imageAsset": "assets/content/promotions/banners/none.png")")
                                     << int(PromoBanner::ImageSource::text);
    QTest::newRow("a path out of the assets") << QByteArray(R"("imageAsset": "assets/../../logo.png")")
                                              << int(PromoBanner::ImageSource::text);
    QTest::newRow("no picture") << QByteArray() << int(PromoBanner::ImageSource::text);
    // SERVER is replaced in the test, because the fake server's address is known only once it
    // runs.
    QTest::newRow("plain http address") << QByteArray(R"("imageUrl": "SERVER/banner.png")")
                                        << int(PromoBanner::ImageSource::fallbackImage);
    // A loopback address, so the row needs no outside network.
    QTest::newRow("unreachable https address") << QByteArray(R"("imageUrl": "https://127.0.0.1:9/banner.png")")
                                               << int(PromoBanner::ImageSource::fallbackImage);
}

void TestPromoBanner::brokenImagesFallBack()
{
    QFETCH(QByteArray, image);
    QFETCH(int, source);
    // Checked up front: without the installed file, the rows that expect a picture would fail for
    // a reason unrelated to the banner.
    QVERIFY2(AssetBundle::exists(QString::fromLatin1(PromoCampaignRepository::kFallbackImage)),
             "the fallback picture is installed with the build");
    FakeHttpServer server;
    server.serveFile(QStringLiteral("/banner.png"), QByteArray("not a picture"));
    // Changes the plain http row alone; no other row contains the word.
    image.replace("SERVER", server.origin().toUtf8());
    BannerFixture f(bannerAsset({bannerCampaign("a", image)}));
    QVERIFY(f.waitForShown(QStringLiteral("a")));
    QCOMPARE(int(f.banner->imageSource()), source);
    QTest::qWait(0);
    // Compared again after pending events have run, so a source that is right at first and then
    // replaced is caught too.
    QCOMPARE(int(f.banner->imageSource()), source);
    // No picture is fetched over plain HTTP, and none with the learner's token.
    QCOMPARE(server.requestsTo(QStringLiteral("/banner.png")), 0);
    f.banner->grab();   // paints without failing
}

void TestPromoBanner::onlyWebLinksOpen_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("browserAccepts");
    // False covers two cases: the address is rejected before the launcher is asked, or the
    // launcher is asked and refuses. The browserAccepts column tells them apart in the last check.
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://shop.test/offer" << true << true;
    QTest::newRow("http") << "http://shop.test/offer" << true << true;
    QTest::newRow("browser refuses") << "https://shop.test/offer" << false << false;
    QTest::newRow("file") << "file:///etc/passwd" << true << false;
    QTest::newRow("a program's own scheme") << "zyv-app://run" << true << false;
    QTest::newRow("mail") << "mailto:someone@shop.test" << true << false;
    QTest::newRow("script") << "javascript:alert(1)" << true << false;
    // QUrl reads this as a relative address with an empty scheme, so it doesn't count as a web
    // link.
    QTest::newRow("no scheme") << "shop.test/offer" << true << false;
}

void TestPromoBanner::onlyWebLinksOpen()
{
    QFETCH(QString, url);
    QFETCH(bool, browserAccepts);
    QFETCH(bool, opened);
    // The JSON is written out here because bannerCampaign derives the target address from the id
    // and can't take one from the row.
    BannerFixture f(QByteArray(R"({"campaigns": [{"id": "a", "name": "A", "targetUrl": ")") + url.toUtf8() + "\"}]}");
    f.launcher->accept = browserAccepts;
    QVERIFY(f.waitForShown(QStringLiteral("a")));
    QTest::mouseClick(f.banner, Qt::LeftButton);
    if (opened) {
        QVERIFY(waitUntil([&] { return f.launcher->opened.size() == 1; }));
        QCOMPARE(f.launcher->opened.first(), QUrl(url));
        // Gives a wrongly posted error message the chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        QCOMPARE(f.harness.snackText(), QString());
        return;
    }
    // Waiting for the message first means the click has been dealt with when the launches are
    // counted. The refusing browser was asked once, the rejected addresses never reached it.
    QVERIFY(waitUntil([&] { return f.harness.snackText() == QStringLiteral("Unable to open promotion link."); }));
    QCOMPARE(f.launcher->opened.size(), browserAccepts ? 0 : 1);
}

void TestPromoBanner::withoutASiteTheStripCollapses()
{
    // Cleared before the fixture is built, so that a value from the surrounding environment can't
    // supply a campaign.
    qunsetenv("ZYV_PUBLIC_SITE_URL");
    BannerFixture f(bannerAsset({}));
    QCoreApplication::processEvents();
    // Before the repository exists the banner has had no campaigns to look at, and an absent strip
    // would prove nothing. Waiting for its creation makes the checks below meaningful.
    QVERIFY(waitUntil([&] { return f.harness.services.isCreated<PromoCampaignRepository>(); }));
    QTest::qWait(0);
    QVERIFY(!f.banner->present());
    QVERIFY(!f.banner->isVisible());

    // With the build's site the own campaign shows, with its picture.
    qputenv("ZYV_PUBLIC_SITE_URL", "https://morrowlark.test/");
    // The asset is still empty, so the campaign now shown is built from the site variable, and its
    // click target is that same address. Refreshing is what makes the running banner notice the
    // change.
    f.banner->refresh();
    QVERIFY(f.waitForShown(QStringLiteral("fallback-zyv-home")));
    QCOMPARE(f.banner->accessibleName(), QStringLiteral("Morrowlark"));
    QCOMPARE(int(f.banner->imageSource()), int(PromoBanner::ImageSource::asset));
    QTest::mouseClick(f.banner, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return f.launcher->opened.size() == 1; }));
    QCOMPARE(f.launcher->opened.first(), QUrl(QStringLiteral("https://morrowlark.test/")));
    // The variable belongs to the process and not to the fixture, so it is removed again here.
    qunsetenv("ZYV_PUBLIC_SITE_URL");
}

ZYV_TEST_MAIN(TestPromoBanner)
#include "tst_promo_banner.moc"
