#include "app/app_router.h"
#include "app/shell/placeholder_page.h"
#include "features/read/read_feature.h"
#include "core/links/link_describe.h"
#include "features/learn/learn_screen.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/lexicon/lexicon_screen.h"
#include "features/forms_explorer/forms_explorer_screen.h"
#include "features/play/game_flow/game_home_screen.h"
#include "features/vocab_decks/vocab_deck_library_screen.h"
#include "support/shell_test_harness.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using zyv::test::describeTarget;

namespace {

// "shell Read [GEN 1:1]" or "lexiconScreen [H430]": which page opened and what it shows.
QString describePage(QWidget* content)
{
    if (auto* shell = qobject_cast<AppShell*>(content)) {
        QWidget* page = shell->sectionPage(shell->shownSection());
        const auto* placeholder = qobject_cast<PlaceholderPage*>(page);
        const auto* read = qobject_cast<ReadFeature*>(page);
        const auto* learn = qobject_cast<LearnScreen*>(page);
        const auto* maps = qobject_cast<MapsScreen*>(page);
        return QStringLiteral("shell %1 [%2]")
            .arg(sectionTitle(shell->shownSection()),
                 placeholder ? PlaceholderPage::describeArgument(placeholder->arguments())
                 : read      ? PlaceholderPage::describeArgument(read->arguments())
                 : maps      ? PlaceholderPage::describeArgument(QVariant::fromValue(maps->arguments()))
                 : learn     ? learn->initialCourseId().value_or(QString())
                             : QString());
    }
    if (const auto* lexicon = qobject_cast<LexiconScreen*>(content))
        return QStringLiteral("lexiconScreen [%1]").arg(const_cast<LexiconScreen*>(lexicon)->state().text());
    if (const auto* forms = qobject_cast<FormsExplorerScreen*>(content))
        return QStringLiteral("formsExplorerScreen [%1]").arg(forms->arguments().strongsKey.value_or(QString()));
    if (const auto* game = qobject_cast<GameHomeScreen*>(content))
        return QStringLiteral("gameHomeScreen [%1]").arg(game->metadata().id);
    if (const auto* decks = qobject_cast<VocabDeckLibraryScreen*>(content))
        return QStringLiteral("vocabDeckLibraryScreen [%1]")
            .arg(PlaceholderPage::describeArgument(QVariant::fromValue(decks->arguments())));
    const auto* placeholder = qobject_cast<PlaceholderPage*>(content);
    return QStringLiteral("%1 [%2]").arg(content ? content->objectName() : QStringLiteral("nothing"),
                                         placeholder ? PlaceholderPage::describeArgument(placeholder->arguments())
                                                     : QString());
}

VerseReference exodus()
{
    VerseReference r;
    r.bookId = 2;
    r.chapter = 3;
    r.verse = 14;
    r.label = QStringLiteral("EXO 3:14");
    return r;
}

} // namespace

class TestAppRouter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void routeTable_data();
    void routeTable();
    void playBlocked_data();
    void playBlocked();

private:
    std::unique_ptr<test::ShellHarness> m_app;
    QString open(const QString& name, const QVariant& args, QString* settings);
};

void TestAppRouter::init() { m_app = std::make_unique<test::ShellHarness>(test::addStudyScopeEntries); }
void TestAppRouter::cleanup() { m_app.reset(); }

QString TestAppRouter::open(const QString& name, const QVariant& args, QString* settings)
{
    m_app->push(name, args);
    const Route* route = m_app->navigator().top();
    if (!route)
        return QStringLiteral("no route");
    *settings = describeTarget(AppLinkRouteTarget{route->name(), route->arguments()});
    return describePage(route->content());
}

void TestAppRouter::routeTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("args");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("settings");

    const QVariant none;
    const QVariant verse = QVariant::fromValue(exodus());
    HistoricalMapRouteArgs haran;
    haran.kind = HistoricalMapTargetKind::place;
    haran.entityId = QStringLiteral("haran");
    haran.openDetails = true;

    QTest::newRow("root") << "/" << none << "shell Read []" << "/ no argument";
    QTest::newRow("missing name") << "" << none << "shell Read []" << " no argument";
    QTest::newRow("verse link") << "zyv://verse/GEN/1/1" << none << "shell Read [GEN 1:1]"
                                << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("friendly verse") << "/read/GEN/1/1" << none << "shell Read [GEN 1:1]"
                                    << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("link drops given args") << "zyv://verse/GEN/1/1" << verse << "shell Read [GEN 1:1]"
                                           << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("read keeps its verse") << "/read" << verse << "shell Read [EXO 3:14]"
                                          << "/read verse 2 3 14 [EXO 3:14] -";
    QTest::newRow("read ignores other args") << "/read" << QVariant(QStringLiteral("x")) << "shell Read []"
                                             << "/read text x";
    QTest::newRow("not a friendly path") << "/read/GEN/1" << none << "shell Read []" << "/read/GEN/1 no argument";
    QTest::newRow("book that does not exist") << "zyv://verse/99/1/1" << none << "shell Read []"
                                              << "zyv://verse/99/1/1 no argument";
    QTest::newRow("web strongs") << "https://example.org/strongs/H430" << none << "lexiconScreen [H430]"
                                 << "/lexicon text H430";
    QTest::newRow("query wins") << "https://example.org/strongs/H430?to=verse/GEN/1/1" << none
                                << "shell Read [GEN 1:1]" << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("word link") << "zyv://word/42" << none << "shell Read [Word 42]" << "/read word 42 -";
    QTest::newRow("read keeps its word") << "/read" << QVariant::fromValue(BibleWordReference{7, std::nullopt})
                                         << "shell Read [Word 7]" << "/read word 7 -";
    QTest::newRow("maps alone") << "/maps" << none << "shell Maps []" << "/maps map explorer - - -";
    QTest::newRow("maps keeps args") << "/maps" << QVariant::fromValue(haran) << "shell Maps [place haran]"
                                     << "/maps map place haran - details";
    QTest::newRow("map link") << "zyv://place/haran" << none << "shell Maps [place haran]"
                              << "/maps map place haran - details";
    QTest::newRow("play") << "/play" << none << "shell Play []" << "/play no argument";
    QTest::newRow("home") << "/home" << none << "shell Home []" << "/home no argument";
    QTest::newRow("achievement") << "zyv://achievement/first" << none << "shell Home []" << "/home text first";
    QTest::newRow("course link") << "zyv://course/c1" << none << "shell Learn [c1]" << "/learn course c1";
    QTest::newRow("learn") << "/learn" << none << "shell Learn []" << "/learn no argument";
    QTest::newRow("discuss topic") << "/discuss/topic/42" << none << "shell Discuss [Topic 42]"
                                   << "/discuss topic 42";
    QTest::newRow("discuss topic alone") << "/discuss/topic" << none << "shell Read []"
                                         << "/discuss/topic no argument";
    QTest::newRow("admin for a learner") << "/admin" << none << "shell Home []" << "/admin no argument";
    QTest::newRow("unknown game") << "/game" << QVariant::fromValue(GameRouteArgs{QStringLiteral("nope")})
                                  << "shell Play []" << "/game game nope";
    QTest::newRow("known game") << "/game" << QVariant::fromValue(GameRouteArgs{QStringLiteral("zidiz")})
                                << "gameHomeScreen [zidiz]" << "/game game zidiz";
    QTest::newRow("game by bare id") << "/game" << QVariant(QStringLiteral("ruror")) << "gameHomeScreen [ruror]"
                                     << "/game text ruror";
    QTest::newRow("game id is case-sensitive") << "/game" << QVariant::fromValue(GameRouteArgs{QStringLiteral("ZIDIZ")})
                                               << "shell Play []" << "/game game ZIDIZ";
    QTest::newRow("game without argument") << "/game" << none << "shell Play []" << "/game no argument";
    QTest::newRow("game link") << "zyv://game/zidiz" << none << "gameHomeScreen [zidiz]" << "/game game zidiz";
    QTest::newRow("study scope") << "/study-scope" << none << "studyScopeScreen []" << "/study-scope no argument";
    QTest::newRow("decks") << "/vocab-decks" << none << "vocabDeckLibraryScreen []" << "/vocab-decks no argument";
    QTest::newRow("shared deck link") << "zyv://deck/shared/abc" << none << "vocabDeckLibraryScreen [Shared deck abc]"
                                      << "/vocab-decks deck - shared abc";
    QTest::newRow("placement") << "/placement-test" << none << "placementTestScreen []"
                               << "/placement-test no argument";
    QTest::newRow("lexicon") << "/lexicon" << none << "lexiconScreen []" << "/lexicon no argument";
    QTest::newRow("forms explorer") << "/forms-explorer" << none << "formsExplorerScreen []"
                                    << "/forms-explorer no argument";
    FormsExplorerRouteArgs formsArgs;
    formsArgs.strongsKey = QStringLiteral("H430");
    QTest::newRow("forms explorer args") << "/forms-explorer" << QVariant::fromValue(formsArgs)
                                         << "formsExplorerScreen [H430]" << "/forms-explorer other";
    QTest::newRow("forms explorer other args") << "/forms-explorer" << QVariant(QStringLiteral("H430"))
                                               << "formsExplorerScreen []" << "/forms-explorer text H430";
    QTest::newRow("settings") << "/settings" << none << "displaySettingsScreen []" << "/settings no argument";
    QTest::newRow("updates") << "/updates" << none << "updateStatusScreen []" << "/updates no argument";
    QTest::newRow("app updates") << "/app-updates" << none << "appUpdateScreen []" << "/app-updates no argument";
    QTest::newRow("names are case-sensitive") << "/Lexicon" << none << "shell Read []" << "/Lexicon no argument";
    QTest::newRow("anything else") << "/nowhere" << verse << "shell Read [EXO 3:14]"
                                   << "/nowhere verse 2 3 14 [EXO 3:14] -";
}

void TestAppRouter::routeTable()
{
    QFETCH(QString, name);
    QFETCH(QVariant, args);
    QFETCH(QString, page);
    QFETCH(QString, settings);
    QString actualSettings;
    QCOMPARE(open(name, args, &actualSettings), page);
    QCOMPARE(actualSettings, settings);
}

void TestAppRouter::playBlocked_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("game") << "/game";
    QTest::newRow("game link") << "zyv://game/zidiz";
    QTest::newRow("study scope") << "/study-scope";
    QTest::newRow("placement test") << "/placement-test";
    QTest::newRow("play") << "/play";
}

void TestAppRouter::playBlocked()
{
    QFETCH(QString, name);
    m_app->setParental(true, true);
    QString settings;
    // The shell opens for Play and, Play being blocked, shows Home.
    QCOMPARE(open(name, QVariant(QStringLiteral("zidiz")), &settings), QStringLiteral("shell Home []"));
    QCOMPARE(m_app->topShell()->selectedIndex(), 3);   // Play stays selected

    // Controls switched off: the study scope opens as itself again.
    m_app->setParental(false, true);
    QCOMPARE(open(QStringLiteral("/study-scope"), {}, &settings), QStringLiteral("studyScopeScreen []"));
}

ZYV_TEST_MAIN(TestAppRouter)
#include "tst_app_router.moc"
