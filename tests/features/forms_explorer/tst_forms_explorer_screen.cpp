// The Forms Explorer's data source and screen: fallbacks to the remote repository, loads,
// arguments, the chart, the controls and the copy; the real corpus's families when it is built.
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "ui/snack_bar.h"
#include "platform/http/network_errors.h"
#include "data/bible_repository.h"
#include "features/forms_explorer/forms_cell_button.h"
#include "features/forms_explorer/forms_explorer_controls.h"
#include "features/forms_explorer/forms_explorer_data_source.h"
#include "features/forms_explorer/forms_explorer_screen.h"
#include "features/forms_explorer/forms_explorer_tsv.h"
#include "forms_fixtures.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/forms_explorer_button.h"
#include "shared/widgets/tutorial_help_button.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using D = MorphLabelDimension;

namespace tst_forms_explorer_screen {

namespace {

// A failure of the Bible API with its HTTP status.
class StatusError : public UserFacingError {
public:
    // The status is kept as a number as well as in the message, so that statusOf can return it
    // without parsing text.
    explicit StatusError(int status) : UserFacingError(QStringLiteral("status %1").arg(status)), statusCode(status) {}
    int statusCode;
};

// An exception_ptr can't be inspected directly, so the error is thrown again and caught by type.
// Anything but a StatusError gives nullopt, which is how the "logic" row of the fallback test
// differs from a row with a status. The pointer must hold an exception, since rethrowing a null
// one is undefined.
std::optional<int> statusOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StatusError& e) {
        return e.statusCode;
    } catch (...) {
        return std::nullopt;
    }
}

// A repository whose answers the test scripts.
class ScriptedRepository : public BibleRepository {
public:
    // The base gets an empty pending connection, so there is no corpus behind this object. The two
    // reads overridden below answer from the scripted members and don't touch the connection.
    ScriptedRepository() : BibleRepository(PendingCorpusConnection()) {}

    // Returns nothing by default, which stands for a corpus without the requested family. A test
    // may also let it throw: it is called inside the coroutine below, so the exception reaches
    // whoever awaits the read.
    std::function<std::optional<FormsExplorerDetails>()> details = [] { return std::nullopt; };
    int interpretationReads = 0;
    int failInterpretations = 0;   // the next reads that fail
    int detailReads = 0;
    std::vector<MorphCodeInterpretation> rows;

    QCoro::Task<std::optional<FormsExplorerDetails>> formsExplorerDetails(StudyScopeFilter) override
    {
        // Counted before the script runs, so a read that ends in an exception still counts.
        ++detailReads;
        co_return details();
    }
    QCoro::Task<std::vector<MorphCodeInterpretation>> morphInterpretations(QStringList) override
    {
        ++interpretationReads;
        // The short wait makes the read suspend. Without it the read would finish within the call,
        // and a second load could not begin while the first was still under way, which is what the
        // sharing test needs.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
        // Counts down, so a value of 1 fails one read and lets the next succeed. The failure comes
        // after the wait, when several loads may already depend on this read.
        if (failInterpretations > 0) {
            --failInterpretations;
            throw StatusError(500);
        }
        co_return rows;
    }
};

// The form is the same whatever the key, so a test can give two repositories different keys and
// tell from the result which one answered.
FormsExplorerDetails greekDetails(const QString& key = QStringLiteral("G9999"))
{
    return details(key, {form(QStringLiteral("λόγος"), QStringLiteral("G:N-NSM"), 3)}, 2);
}

// Gives a connection whose task completes at once with an open read-only database. The lambda
// captures nothing and takes the worker as a parameter, because captures would not outlive the
// lambda object while the coroutine's own copy does.
PendingCorpusConnection openReady(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// Searches the whole tree below the root and gives nullptr when nothing has both the type and the
// name. Tests use that to check that a control is absent.
template <typename T>
T* find(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// Returns the texts of the labels with this object name at any depth. A null name, as in
// texts(dialog, QString()), matches labels of whatever name.
QStringList texts(QWidget* root, const QString& name)
{
    QStringList out;
    for (auto* label : root->findChildren<QLabel*>(name))
        out << label->text();
    return out;
}

// A page area with a navigator and a snack bar, holding one screen.
struct Page {
    QWidget window;
    Navigator* navigator;
    SnackBarHost* snackBar;
    ServiceContainer services;

    Page()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        snackBar = new SnackBarHost(navigator);
        // Named routes get a plain label instead of their real screen, so a test can follow a link
        // to "/read" or "/forms-explorer" and check the route's name and arguments without
        // building the destination.
        navigator->setRouteFactory([](const RouteSettings& s) {
            auto* page = new QLabel(s.name);
            page->setObjectName(QStringLiteral("pushed ") + s.name);
            return std::make_unique<Route>(s, RouteKind::page, page);
        });
        window.resize(1100, 800);
        window.show();
    }

    // The container's repository, and a data source over it with a remote one when given.
    void useRepositories(std::shared_ptr<BibleRepository> local, std::shared_ptr<BibleRepository> remote = nullptr)
    {
        // The shared pointer is captured by value, so the factory keeps the repository alive and
        // hands out the same object the test scripts and whose counters it reads.
        services.addCreated<BibleRepository>(entries::kBibleRepository, [local](ServiceContainer&) { return local; });
        // Without a remote repository no data source is registered, and the screen is left with
        // the container's repository.
        if (remote)
            services.addCreated<FormsExplorerDataSource>(entries::kFormsExplorerDataSource, [local, remote](ServiceContainer&) {
                // statusOf is what lets the data source see the HTTP status inside a StatusError
                // and decide on it.
                return std::make_shared<FormsExplorerDataSource>(local, remote, statusOf);
            });
    }

    // Pushes the screen without waiting for the push or for the load, so the returned screen may
    // still be loading. Call settle() before reading its result. The route takes the screen as its
    // content; the caller just borrows the pointer.
    FormsExplorerScreen* open(FormsExplorerRouteArgs args)
    {
        auto* screen = new FormsExplorerScreen(services, std::move(args));
        spawn(navigator->push(std::make_unique<Route>(RouteSettings{QStringLiteral("/forms-explorer"), {}},
                                                      RouteKind::page, screen)));
        return screen;
    }
};

// Runs the event loop until the load is no longer running, for ten seconds at most. True means the
// load has ended, not that it succeeded: a failed load settles too, so tests check the status, the
// message or the model afterwards.
bool settle(FormsExplorerScreen* screen)
{
    return QTest::qWaitFor([screen] { return screen->loadStatus() != FormsExplorerScreen::LoadStatus::running; },
                           10000);
}

FormsExplorerRouteArgs keyArgs(const QString& key, std::optional<BiblicalLanguage> language = std::nullopt)
{
    FormsExplorerRouteArgs args;
    args.strongsKey = key;
    args.language = language;
    return args;
}

} // namespace

// Tests of loading and of the screen mostly script the repository. openingArguments,
// quickArgumentChanges and the end of button read a small fixture database, and realCorpusFamilies
// needs the built corpus. The tests of layouts, header, axis controls and helper chips build those
// widgets directly, with no screen and no load.
class TestFormsExplorerScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fallbackToRemote_data();
    void fallbackToRemote();
    void interpretationsReadOnceAndRetried();
    void openingArguments();
    void remoteAnswersForEmptyCorpus();
    void formsWithoutCodes();
    void quickArgumentChanges();
    void axesKeepSwitches();
    void cellsSummariesAndDetails();
    void simpleListAndReferences();
    void chartLayouts();
    void headerAndFixedDimensions();
    void axisControlChoices();
    void helperChips();
    void copyTable();
    void button();
    void realCorpusFamilies_data();
    void realCorpusFamilies();

private:
    // Holds the fixture database and deletes it with the test object, so the file outlives the
    // connections the test functions open.
    QTemporaryDir m_dir;
    QString m_fixture;
};

void TestFormsExplorerScreen::initTestCase()
{
    // Written once for the whole class. The tests can share the file because they open it
    // read-only.
    m_fixture = m_dir.filePath(QStringLiteral("corpus.sqlite"));
    writeFixtureCorpus(m_fixture);
}

void TestFormsExplorerScreen::fallbackToRemote_data()
{
    QTest::addColumn<QString>("local");   // "offline", a status, "none" or "data"
    QTest::addColumn<bool>("withRemote");
    QTest::addColumn<QString>("outcome"); // "remote", "local", "none" or "fails"
    // Being offline, a server error and an empty local answer each send the load to the remote
    // repository. A 404 or an unrelated exception does not, even though a remote one is there: the
    // error goes to the caller.
    QTest::newRow("offline") << "offline" << true << "remote";
    QTest::newRow("server error") << "503" << true << "remote";
    QTest::newRow("500") << "500" << true << "remote";
    QTest::newRow("not found stays") << "404" << true << "fails";
    QTest::newRow("other failure stays") << "logic" << true << "fails";
    QTest::newRow("nothing locally") << "none" << true << "remote";
    QTest::newRow("local answer") << "data" << true << "local";
    // With no remote repository the same local outcomes surface as they are: offline becomes a
    // failure, and a missing family stays a missing family.
    QTest::newRow("offline without remote") << "offline" << false << "fails";
    QTest::newRow("nothing anywhere") << "none" << false << "none";
}

void TestFormsExplorerScreen::fallbackToRemote()
{
    QFETCH(QString, local);
    QFETCH(bool, withRemote);
    QFETCH(QString, outcome);
    auto localRepo = std::make_shared<ScriptedRepository>();
    auto remoteRepo = std::make_shared<ScriptedRepository>();
    // Turns the row's word into behaviour. The words are tested first because what is left is read
    // as a number: "503" ends as StatusError(503).
    localRepo->details = [local]() -> std::optional<FormsExplorerDetails> {
        if (local == u"offline")
            throw ZYVNetworkException();
        if (local == u"logic")
            throw std::logic_error("fault");
        if (local == u"none")
            return std::nullopt;
        if (local == u"data")
            return greekDetails(QStringLiteral("LOCAL"));
        throw StatusError(local.toInt());
    };
    // The remote repository would answer in each row, so a row that expects "fails" shows that it
    // was not asked, not that it had nothing.
    remoteRepo->details = [] { return std::optional<FormsExplorerDetails>(greekDetails(QStringLiteral("REMOTE"))); };
    FormsExplorerDataSource source(localRepo, withRemote ? remoteRepo : nullptr, statusOf);
    QString got;
    try {
        const auto data = runTask(source.load(StudyScopeFilter{}));
        // The key in the summary tells the two sources apart, and an empty optional is reported as
        // "none", apart from the exception that gives "fails".
        got = data ? (data->details.summary.strongsKey == u"REMOTE" ? QStringLiteral("remote") : QStringLiteral("local"))
                   : QStringLiteral("none");
    } catch (const std::exception&) {
        got = QStringLiteral("fails");
    }
    QCOMPARE(got, outcome);
    // Checks the traffic as well as the answer. For the 404 row the count must be 0, and where the
    // remote one answers it must be exactly 1.
    QCOMPARE(remoteRepo->detailReads, outcome == u"remote" ? 1 : 0);
}

void TestFormsExplorerScreen::interpretationsReadOnceAndRetried()
{
    auto repo = std::make_shared<ScriptedRepository>();
    repo->details = [] { return std::optional<FormsExplorerDetails>(greekDetails()); };
    // One scripted failure is enough to prove the sharing: if the second load made a read of its
    // own, that read would succeed and the second load would not throw.
    repo->failInterpretations = 1;
    FormsExplorerDataSource source(repo);
    // Two loads at once share the one read, and both see it fail.
    QCoro::Task<std::optional<FormsExplorerData>> first = source.load(StudyScopeFilter{});
    // Both tasks are created before either is waited for. A QCoro task starts running when it is
    // called, so the first is already suspended in its read when the second one begins.
    QCoro::Task<std::optional<FormsExplorerData>> second = source.load(StudyScopeFilter{});
    // The task is moved because it can't be copied; first must not be used after this.
    QVERIFY_THROWS_EXCEPTION(StatusError, runTask(std::move(first)));
    QVERIFY_THROWS_EXCEPTION(StatusError, runTask(std::move(second)));
    QCOMPARE(repo->interpretationReads, 1);
    // The failure was forgotten: the next load reads again, and later ones reuse that read and
    // its resolver.
    const auto third = runTask(source.load(StudyScopeFilter{}));
    const auto fourth = runTask(source.load(StudyScopeFilter{}));
    QVERIFY(third.has_value() && fourth.has_value());
    QVERIFY(third->resolver);
    // Equal resolvers show that the fourth load did not build its own from the rows.
    QCOMPARE(third->resolver, fourth->resolver);
    // One failed read and one successful read make 2; the fourth load added none.
    QCOMPARE(repo->interpretationReads, 2);
}

void TestFormsExplorerScreen::openingArguments()
{
    Page page;
    page.services.addCreated<BibleRepository>(entries::kBibleRepository, [this](ServiceContainer&) {
        return std::make_shared<BibleRepository>(openReady(m_fixture));
    });
    // The ids are looked up in the fixture itself, since they are whatever the database gave the
    // rows. A fixed number would tie the test to the order in which the fixture is written.
    auto db = sql::Database::open(m_fixture, {sql::OpenMode::ReadOnly});
    const auto logos = db->queryOne(QStringLiteral("SELECT word_id FROM verse_words WHERE strongs_key = 'G3056' LIMIT 1"))
                           ->integer(QStringLiteral("word_id"));
    const auto bara = db->queryOne(QStringLiteral("SELECT lexicon_id FROM lexicon_entries WHERE dstr = 'H1254A'"))
                          ->integer(QStringLiteral("lexicon_id"));

    // With no word, entry or key there is no subject, and the screen settles on an explanation
    // instead of an error.
    auto* empty = page.open({});
    QVERIFY(settle(empty));
    QCOMPARE(empty->shownMessage(), QStringLiteral("Open Forms Explorer from a word, lexicon entry, or pattern."));

    // A word id that finds nothing and a blank key fall back to the lexicon entry.
    FormsExplorerRouteArgs viaEntry;
    // Three sources compete here: the id matches no word, the key is just spaces and counts as
    // absent, and the lexicon id is the one left that leads to a family.
    viaEntry.wordId = 999999;
    viaEntry.strongsKey = QStringLiteral("  ");
    viaEntry.lexiconId = bara;
    auto* entry = page.open(viaEntry);
    QVERIFY(settle(entry));
    // The model is checked before it is followed, so a failed load shows as a failed test rather
    // than a crash.
    QVERIFY(entry->result().model);
    QCOMPARE(entry->result().model->strongsKey, QStringLiteral("H1254A"));
    QCOMPARE(entry->result().model->language, BiblicalLanguage::hebrew);

    // The word's own key and language win over the arguments.
    FormsExplorerRouteArgs viaWord = keyArgs(QStringLiteral("H430"), BiblicalLanguage::hebrew);
    // The arguments name a Hebrew key, but the id belongs to a word of G3056. The model must come
    // out as G3056 and Greek, so neither argument may override what the word says.
    viaWord.wordId = logos;
    auto* word = page.open(viaWord);
    QVERIFY(settle(word));
    QCOMPARE(word->result().model->strongsKey, QStringLiteral("G3056"));
    QCOMPARE(word->result().model->language, BiblicalLanguage::greek);

    // A well-formed key without any forms in the fixture is an empty result with its own message,
    // distinct from having been given no subject.
    auto* unknown = page.open(keyArgs(QStringLiteral("H9")));
    QVERIFY(settle(unknown));
    QCOMPARE(unknown->shownMessage(), QStringLiteral("No attested forms found."));
}

void TestFormsExplorerScreen::remoteAnswersForEmptyCorpus()
{
    // Left on its default script, so it finds nothing and the load moves on to the remote
    // repository.
    auto local = std::make_shared<ScriptedRepository>();
    auto remote = std::make_shared<ScriptedRepository>();
    remote->details = [] { return std::optional<FormsExplorerDetails>(greekDetails(QStringLiteral("G3056"))); };
    {
        // This page lives in its own block, so it is gone before the remote repository is scripted
        // to fail for the second page.
        Page page;
        page.useRepositories(local, remote);
        auto* screen = page.open(keyArgs(QStringLiteral("G3056")));
        QVERIFY(settle(screen));
        QVERIFY(screen->result().model);
        QCOMPARE(screen->result().model->strongsKey, QStringLiteral("G3056"));
    }
    // Now the local repository has nothing and the remote one can't be reached. The screen must
    // report a failure here, not the "no attested forms" message of an empty answer.
    remote->details = []() -> std::optional<FormsExplorerDetails> { throw ZYVNetworkException(); };
    Page page;
    page.useRepositories(local, remote);
    auto* screen = page.open(keyArgs(QStringLiteral("G3056")));
    QVERIFY(settle(screen));
    QCOMPARE(screen->loadStatus(), FormsExplorerScreen::LoadStatus::failed);
    QCOMPARE(screen->shownMessage(), QStringLiteral("Unable to load Forms Explorer."));
    screen->reloadWithAxes({D::grammaticalCase});   // after a failure: nothing happens
    QCOMPARE(screen->shownMessage(), QStringLiteral("Unable to load Forms Explorer."));
}

void TestFormsExplorerScreen::formsWithoutCodes()
{
    auto repo = std::make_shared<ScriptedRepository>();
    repo->details = [] {
        // Neither form can be shown: the first has a blank code, and the second has a code but
        // consists of nothing but a punctuation mark. The model therefore exists but has no forms,
        // a different state from having no model.
        return std::optional<FormsExplorerDetails>(details(QStringLiteral("H1"), {form(QStringLiteral("x"), QStringLiteral(" "), 3),
                                                                                 form(QStringLiteral("׃"), QStringLiteral("HNcmsa"), 1)}));
    };
    Page page;
    page.useRepositories(repo);
    auto* screen = page.open(keyArgs(QStringLiteral("H1")));
    QVERIFY(settle(screen));
    QVERIFY(screen->result().model);
    QVERIFY(!screen->result().model->hasForms());
    QVERIFY(find<QLabel>(screen, QStringLiteral("formsNoForms")));
    // Copying still works with no forms and writes the heading row alone.
    screen->copyTable();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("\"dStrong\"\t\"Form\"\t\"Morphology\"\t\"Occurrences\""));
}

void TestFormsExplorerScreen::quickArgumentChanges()
{
    Page page;
    page.services.addCreated<BibleRepository>(entries::kBibleRepository, [this](ServiceContainer&) {
        return std::make_shared<BibleRepository>(openReady(m_fixture));
    });
    auto* screen = page.open(keyArgs(QStringLiteral("G3056")));
    QSignalSpy settled(screen, &FormsExplorerScreen::loadSettled);
    // Called while the first load is still under way, so two loads overlap, and the result of the
    // first must not replace that of the second.
    screen->setArguments(keyArgs(QStringLiteral("H1254A")));
    QVERIFY(settle(screen));
    QCOMPARE(screen->result().model->strongsKey, QStringLiteral("H1254A"));
    // Both loads report that they have settled, the outdated one too, so the count reaches 2. The
    // key is compared again afterwards because a late first result could have overwritten the
    // right one after the earlier check.
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 2, 5000);
    QCOMPARE(screen->result().model->strongsKey, QStringLiteral("H1254A"));
    // Opening the screen was the first load and the change of arguments the second. The same
    // number after the repeated arguments below shows that they started nothing.
    QCOMPARE(screen->loadGeneration(), 2);
    // Unchanged arguments load nothing.
    screen->setArguments(keyArgs(QStringLiteral("H1254A")));
    QCOMPARE(screen->loadGeneration(), 2);
}

void TestFormsExplorerScreen::axesKeepSwitches()
{
    auto repo = std::make_shared<ScriptedRepository>();
    const std::vector<StrongsForm> forms{form(QStringLiteral("λόγος"), QStringLiteral("G:N-NSM"), 9),
                                         form(QStringLiteral("λόγου"), QStringLiteral("G:N-GSM"), 8),
                                         form(QStringLiteral("λόγοι"), QStringLiteral("G:N-NPM"), 7)};
    // The interpretation rows are made from the codes of these very forms, so the codes resolve to
    // cases and numbers from which axes can be chosen.
    repo->rows = interpreterRows(codesOf(forms));
    repo->details = [forms] { return std::optional<FormsExplorerDetails>(details(QStringLiteral("G3056"), forms, 2)); };
    Page page;
    page.useRepositories(repo);
    auto* screen = page.open(keyArgs(QStringLiteral("G3056")));
    QVERIFY(settle(screen));
    // The axes picked without any request. The codes differ in case (N and G) and in number (S and
    // P), and number shows up as part of the subject PGN.
    QCOMPARE(screen->result().model->axes, (std::vector<D>{D::grammaticalCase, D::subjectPgn}));
    screen->setShowArticles(true);
    screen->setAbbreviatedLabels(true);
    screen->setFormsPerCell(5);
    QVERIFY(screen->showArticles());
    screen->setShowPronouns(true);   // one helper at a time
    QVERIFY(!screen->showArticles());
    screen->setShowArticles(true);
    QVERIFY(!screen->showPronouns());
    // Remembered so that the change of axes can be shown to work from the details already loaded.
    // The model is compared straight after the call, with no wait, so the rebuild must also be
    // immediate.
    const int reads = repo->detailReads;
    screen->reloadWithAxes({D::subjectPgn});
    QCOMPARE(screen->result().model->axes, std::vector<D>{D::subjectPgn});
    QCOMPARE(repo->detailReads, reads);
    QVERIFY(screen->showArticles());
    QVERIFY(screen->abbreviatedLabels());
    QCOMPARE(screen->formsPerCell(), 5);
    QCOMPARE(find<QLabel>(screen, QStringLiteral("formsLayoutCaption"))->text(), QStringLiteral("Layout"));
    // An empty choice counts as no choice, so the caption returns to the automatic wording.
    screen->reloadWithAxes({});
    QCOMPARE(find<QLabel>(screen, QStringLiteral("formsLayoutCaption"))->text(), QStringLiteral("Automatic layout"));
    // A new subject clears the axes and the helpers, not the label choice or the count.
    screen->setArguments(keyArgs(QStringLiteral("G3056"), BiblicalLanguage::greek));
    // Checked before the new load settles: the axes and the helpers are cleared when the arguments
    // change, not when the data arrives. The key is the same as before, but the added language
    // makes it a different set of arguments.
    QVERIFY(!screen->selectedAxes());
    QVERIFY(!screen->showArticles());
    QVERIFY(screen->abbreviatedLabels());
    QCOMPARE(screen->formsPerCell(), 5);
    // Lets the load finish before the page and its services go out of scope.
    QVERIFY(settle(screen));
}

void TestFormsExplorerScreen::cellsSummariesAndDetails()
{
    // Nominative singular has five groups (two read alike), genitive plural none.
    auto repo = std::make_shared<ScriptedRepository>();
    // μιᾶς occurs under two codes that both mean nominative masculine singular, yet the cell
    // counts it once. The cell so has ἕν, ἕνα, ἑνός, μία and μιᾶς: two shown and "+3" by default,
    // five when the limit is lifted.
    std::vector<StrongsForm> forms{
        form(QStringLiteral("ἕν"), QStringLiteral("G:A-NSM"), 20), form(QStringLiteral("ἕνα"), QStringLiteral("G:A-NSM"), 19),
        form(QStringLiteral("ἑνός"), QStringLiteral("G:A-NSM"), 18), form(QStringLiteral("μία"), QStringLiteral("G:A-NSM"), 17),
        form(QStringLiteral("μιᾶς"), QStringLiteral("G:A-NSM"), 16), form(QStringLiteral("μιᾶς"), QStringLiteral("G:N-NSM"), 1),
        form(QStringLiteral("ἑνί"), QStringLiteral("G:A-GPM"), 3),  form(QStringLiteral("ἑνί"), QStringLiteral("G:A-NSF"), 2),
    };
    repo->rows = interpreterRows(codesOf(forms));
    repo->details = [forms] { return std::optional<FormsExplorerDetails>(details(QStringLiteral("G1520"), forms, 2)); };
    Page page;
    page.useRepositories(repo);
    auto* screen = page.open(keyArgs(QStringLiteral("G1520")));
    QVERIFY(settle(screen));
    // The axes are set outright, so the cells looked up below don't depend on the automatic
    // choice.
    screen->reloadWithAxes({D::grammaticalCase, D::subjectPgn});
    // Finds a cell by the codes of its case and person-gender-number, so the lookup doesn't depend
    // on labels or on the position in the table. Gives nullptr when the table has no such slot,
    // which callers check.
    auto cellFor = [screen](const QString& caseCode, const QString& pgn) -> FormsCellButton* {
        for (auto* cell : screen->findChildren<FormsCellButton*>(QStringLiteral("formsCell"))) {
            if (cell->cell().values.code(D::grammaticalCase) == caseCode && cell->cell().values.code(D::subjectPgn) == pgn)
                return cell;
        }
        return nullptr;
    };
    auto* full = cellFor(QStringLiteral("N"), QStringLiteral("ms"));
    QVERIFY(full);
    QCOMPARE(full->shownForms(), (QStringList{"ἕν", "ἕνα"}));
    QCOMPARE(full->moreText(), QStringLiteral("+3"));
    // The old pointer is kept to compare identity: a change of the count must update the existing
    // cell, and a rebuilt table would give another address.
    auto* before = full;
    screen->setFormsPerCell(FormsExplorerScreen::kAllForms);
    QCOMPARE(cellFor(QStringLiteral("N"), QStringLiteral("ms")), before);   // the same cell, not rebuilt
    QCOMPARE(full->shownForms().size(), 5);
    QVERIFY(full->moreText().isEmpty());
    // Layout runs later, from the event loop, so the heights are polled. Five lines need more room
    // than two: the cell must reach its new size hint, and the table must still fit inside the
    // widget that holds it.
    QTRY_VERIFY(full->height() >= full->sizeHint().height());   // the table made room
    QTRY_VERIFY(full->parentWidget()->height() <= full->parentWidget()->parentWidget()->height());

    // Genitive comes from G:A-GPM and feminine singular from G:A-NSF, but no form has both. The
    // table still needs a cell where that row and column cross, with a dash and no groups.
    auto* slot = cellFor(QStringLiteral("G"), QStringLiteral("fs"));
    QVERIFY(slot);
    QVERIFY(slot->cell().groups.empty());
    QCOMPARE(slot->shownForms(), QStringList{"—"});
    // An empty slot can be clicked as well. Its dialog goes on the navigator above the screen,
    // which takes the depth from 1 to 2.
    QTest::mouseClick(slot, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&page] { return page.navigator->depth() == 2; }));
    QWidget* dialog = page.navigator->top()->content();
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("dialogTitle"))->text(), QStringLiteral("Form Details"));
    // The null name gathers the text of the dialog's labels whatever they are called, since the
    // message is looked for by its wording.
    const QString text = texts(dialog, QString()).join(u'\n');
    QVERIFY(text.contains(QStringLiteral("No attested form found for this slot.")));
    // With no form to describe, the details come from the slot's own axis values, in the order of
    // the axes.
    QCOMPARE(texts(dialog, QStringLiteral("formsDetailValue")),
             (QStringList{"Case: Genitive", "Subject PGN: fs"}));

    // Articles: the helper joins the forms, and the details say it is added.
    page.navigator->pop();
    screen->setShowArticles(true);
    // The cell is looked up afresh, so the check doesn't rely on the earlier pointer surviving the
    // switch.
    auto* withArticle = cellFor(QStringLiteral("N"), QStringLiteral("ms"));
    QCOMPARE(withArticle->shownForms().first(), QStringLiteral("ὁ ἕν"));
    QTest::mouseClick(withArticle, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&page] { return page.navigator->depth() == 2; }));
    QVERIFY(texts(page.navigator->top()->content(), QString())
                .contains(QStringLiteral("Article added for practice; this phrase is not necessarily attested.")));
    QCOMPARE(texts(page.navigator->top()->content(), QStringLiteral("formsDetailHelper")).first(), QStringLiteral("ὁ"));
    page.navigator->pop();
}

void TestFormsExplorerScreen::simpleListAndReferences()
{
    auto repo = std::make_shared<ScriptedRepository>();
    auto many = form(QStringLiteral("λόγος"), QStringLiteral("G:N-NSM"), 15, 15);
    // The second of the 15 references gets a count of 2 within its verse. It becomes the chip at
    // index 1, whose text must end in "(2)"; a count of 1 adds no such suffix.
    many.refs[1].occurrenceCountInVerse = 2;
    std::vector<StrongsForm> forms{many, form(QStringLiteral("λόγου"), QStringLiteral("G:N-GSM"), 2)};
    repo->rows = interpreterRows(codesOf(forms));
    repo->details = [forms] { return std::optional<FormsExplorerDetails>(details(QStringLiteral("G3056"), forms, 2)); };
    Page page;
    page.useRepositories(repo);
    auto* screen = page.open(keyArgs(QStringLiteral("G3056")));
    QVERIFY(settle(screen));
    // Without axes there is no table. The forms go into one list card, which holds both groups.
    screen->reloadWithAxes({});
    const auto cards = screen->findChildren<FormsCellButton*>(QStringLiteral("formsListCard"));
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards[0]->title().value_or(QString()), QStringLiteral("Forms"));
    QCOMPARE(cards[0]->cell().groups.size(), size_t(2));
    QTest::mouseClick(cards[0], Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&page] { return page.navigator->depth() == 2; }));
    QWidget* dialog = page.navigator->top()->content();
    const auto chips = dialog->findChildren<ChipButton*>(QStringLiteral("formsReferenceChip"));
    // The limit applies to each group by itself: 12 of the 15 references of λόγος and the single
    // one of λόγου make 13.
    QCOMPARE(chips.size(), 12 + 1);   // 12 of the first group's 15, and the second group's one
    QCOMPARE(chips[1]->text(), QStringLiteral("Gen 1:2 (2)"));
    // The other three of the 15 are a press away, not left out.
    auto* more = find<ChipButton>(dialog, QStringLiteral("formsReferenceMore"));
    QVERIFY(more);
    QCOMPARE(more->text(), QStringLiteral("Show 3 more"));
    more->click();
    // The press adds the remaining 3, giving 15 and 1, and the button goes away. Both are polled
    // because the dialog may change in a later turn of the event loop.
    QTRY_COMPARE(dialog->findChildren<ChipButton*>(QStringLiteral("formsReferenceChip")).size(), 15 + 1);
    QTRY_VERIFY(!find<ChipButton>(dialog, QStringLiteral("formsReferenceMore")));
    // The first line of the tooltip is the raw code; whatever follows it is left unchecked here.
    QCOMPARE(find<QLabel>(dialog, QStringLiteral("formsDetailMorphology"))->toolTip().section(u'\n', 0, 0),
             QStringLiteral("G:N-NSM"));
    // The list of chips was taken before the press on "Show 3 more", so this click relies on the
    // expansion adding chips and keeping those already there.
    QTest::mouseClick(chips[0], Qt::LeftButton);
    // Screen, dialog and reading page make a depth of 3. Index 1 is the middle one, so going back
    // from the reading page returns to the dialog.
    QVERIFY(QTest::qWaitFor([&page] { return page.navigator->depth() == 3; }));
    QCOMPARE(page.navigator->top()->name(), QStringLiteral("/read"));
    QCOMPARE(page.navigator->routeAt(1)->kind(), RouteKind::dialog);   // pushed over the dialog
}

void TestFormsExplorerScreen::chartLayouts()
{
    // Fills in the model by hand instead of using the builder, so the groups and axes are exactly
    // the ones listed and forms with missing values can be tried. The builder gets no
    // interpretations and is there because the load result carries one. The chart is built without
    // display options.
    auto chartOf = [](std::vector<FormsExplorerFormGroupPtr> groups, std::vector<D> axes) {
        FormsExplorerLoadResult result;
        result.builder = std::make_shared<FormsExplorerBuilder>(std::vector<MorphCodeInterpretation>{});
        auto model = std::make_shared<FormsExplorerModel>();
        model->language = BiblicalLanguage::greek;
        model->formGroups = groups;
        model->axes = axes;
        model->cells = forms_explorer::cellsFor(groups, axes);
        result.model = model;
        return std::unique_ptr<QWidget>(buildFormsChart(result, {}, nullptr));
    };
    // Row headings show which rows survived, since a row with nothing to place must not appear.
    auto rowsOf = [](QWidget* chart) { return texts(chart, QStringLiteral("formsRowHeading")); };

    // Two axes: a row whose forms all lack the column has no row; without any row, no table.
    auto two = chartOf({group({{D::grammaticalCase, "N"}, {D::number, "s"}}), group({{D::grammaticalCase, "G"}})},
                       {D::grammaticalCase, D::number});
    // The N form has a number and fills a cell. The G form has none, so it fits no column and its
    // row is dropped.
    QCOMPARE(rowsOf(two.get()), QStringList{"N"});
    auto none = chartOf({group({{D::grammaticalCase, "G"}})}, {D::grammaticalCase, D::number});
    QVERIFY(none->findChildren<QWidget*>(QStringLiteral("formsTable")).isEmpty());

    // Three axes: a table, a list by the row axis, a value with neither skipped, no third value
    // not shown.
    auto three = chartOf({group({{D::gender, "m"}, {D::grammaticalCase, "N"}, {D::number, "s"}}, 5, "a"),
                          group({{D::gender, "f"}, {D::grammaticalCase, "G"}}, 4, "b"),
                          group({{D::gender, "n"}, {D::person, "1"}}, 3, "c"),
                          group({{D::grammaticalCase, "D"}, {D::number, "p"}}, 2, "d")},
                         {D::grammaticalCase, D::number, D::gender});
    // Gender is the third axis. "m" has case and number and gets a table. "f" has a case but no
    // number and gets a list card headed G. "n" has neither and is skipped, and the D form has no
    // gender, so it belongs under no title. That leaves two titles, one table and one card.
    QCOMPARE(texts(three.get(), QStringLiteral("formsTableTitle")), (QStringList{"m", "f"}));
    QCOMPARE(three->findChildren<QWidget*>(QStringLiteral("formsTable")).size(), 1);
    const auto cards = three->findChildren<FormsCellButton*>(QStringLiteral("formsListCard"));
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards[0]->title().value_or(QString()), QStringLiteral("G"));
    QCOMPARE(rowsOf(three.get()), QStringList{"N"});

    // Four axes: forms without the fourth form their own group, headed "UNSPECIFIED".
    auto four = chartOf({group({{D::state, "a"}, {D::grammaticalCase, "N"}, {D::number, "s"}, {D::gender, "m"}}),
                         group({{D::grammaticalCase, "G"}, {D::number, "s"}, {D::gender, "m"}})},
                        {D::grammaticalCase, D::number, D::gender, D::state});
    // The fourth value heads its group in capitals, which turns the label "a" into "A".
    QCOMPARE(texts(four.get(), QStringLiteral("formsTableGroupTitle")), (QStringList{"A", "UNSPECIFIED"}));
    QCOMPARE(four->findChildren<QWidget*>(QStringLiteral("formsTable")).size(), 2);
}

void TestFormsExplorerScreen::headerAndFixedDimensions()
{
    FormsExplorerModel model;
    model.summary.strongsKey = QStringLiteral("H1254A");
    // A lemma of nothing but spaces counts as missing, so the title falls back to the key. The
    // gloss has spaces around it to show that the chip is trimmed.
    model.summary.lemma = QStringLiteral("   ");
    model.summary.totalFrequency = 48;
    model.summary.gloss = QStringLiteral(" create ");
    // The header goes by the number of family members: one gives chips for key, frequency and
    // gloss, several give a block of lines instead.
    model.familySummaries = {model.summary};
    std::unique_ptr<QWidget> single(forms_controls::header(model, 14));
    QCOMPARE(find<QLabel>(single.get(), QStringLiteral("formsHeaderTitle"))->text(), QStringLiteral("H1254A"));
    QStringList chipTexts;
    for (auto* chip : single->findChildren<ChipButton*>())
        chipTexts << chip->text();
    QCOMPARE(chipTexts, (QStringList{"H1254A", "48x", "create"}));

    // The other two members have no gloss, and c is copied from b after its reset. The block must
    // still hold nine labels, so a missing gloss must not upset its count.
    StrongsSummary b = model.summary;
    b.strongsKey = QStringLiteral("H1254B");
    b.gloss.reset();
    StrongsSummary c = b;
    c.strongsKey = QStringLiteral("H1254C");
    model.familySummaries = {model.summary, b, c};
    model.summary.lemma = QStringLiteral("בָּרָא");
    std::unique_ptr<QWidget> family(forms_controls::header(model, 14));
    QCOMPARE(find<QLabel>(family.get(), QStringLiteral("formsHeaderTitle"))->text(), QStringLiteral("בָּרָא"));
    QVERIFY(family->findChildren<ChipButton*>().isEmpty());
    auto* lines = find<QWidget>(family.get(), QStringLiteral("formsHeaderFamily"));
    QVERIFY(lines);
    QCOMPARE(lines->findChildren<QLabel*>().size(), 9);

    model.fixedDimensions.set({D::language, QStringLiteral("H"), QStringLiteral("Hebrew")});
    model.fixedDimensions.set({D::stem, QStringLiteral("q"), QStringLiteral("Qal")});
    // Stem is both fixed and an axis. An axis already shows in the chart, so it is left out of the
    // summary and Language alone remains.
    model.axes = {D::stem};
    std::unique_ptr<QWidget> fixed(forms_controls::fixedDimensionSummary(model, false));
    QStringList fixedTexts;
    for (auto* chip : fixed->findChildren<ChipButton*>())
        fixedTexts << chip->text();
    QCOMPARE(fixedTexts, QStringList{"Language: Hebrew"});
    model.fixedDimensions = {};
    // With nothing fixed there is no widget at all, not an empty one, so the result has to be
    // tested for null.
    QVERIFY(!forms_controls::fixedDimensionSummary(model, true));
}

void TestFormsExplorerScreen::axisControlChoices()
{
    using forms_controls::axesAfterChoice;
    const std::vector<D> offered{D::grammaticalCase, D::number, D::gender};
    // Collects what the controls ask for; the last entry is the latest request.
    std::vector<std::vector<D>> asked;
    auto record = [&asked](std::vector<D> axes) { asked.push_back(std::move(axes)); };

    std::unique_ptr<QWidget> none(forms_controls::axisControls(offered, {}, record));
    const auto combos = none->findChildren<QComboBox*>();
    // With no axis chosen there is a single box without a selection. Its first item is an axis,
    // not "None", because there is nothing to remove yet.
    QCOMPARE(combos.size(), 1);
    QCOMPARE(combos[0]->currentIndex(), -1);
    QCOMPARE(combos[0]->itemText(0), QStringLiteral("Case"));
    // Setting the index from code doesn't emit activated, which Qt keeps for choices made by the
    // user, so the signal is sent by hand.
    combos[0]->setCurrentIndex(1);
    emit combos[0]->activated(1);
    QCOMPARE(asked.back(), std::vector<D>{D::number});

    std::unique_ptr<QWidget> two(forms_controls::axisControls(offered, {D::grammaticalCase, D::number}, record));
    const auto slots2 = two->findChildren<QComboBox*>();
    // Two boxes for the chosen axes and one more to add the third of those on offer.
    QCOMPARE(slots2.size(), 3);
    QCOMPARE(slots2[1]->itemText(0), QStringLiteral("None"));
    QCOMPARE(slots2[1]->currentText(), QStringLiteral("Number"));

    // Picking an axis that another slot already holds must not produce it twice: Number chosen in
    // slot 0 gives Number, Case.
    QCOMPARE(axesAfterChoice({D::grammaticalCase, D::number}, 0, D::number), (std::vector<D>{D::number, D::grammaticalCase}));
    // A nullopt choice is "None" and removes the axis from its slot.
    QCOMPARE(axesAfterChoice({D::grammaticalCase, D::number}, 1, std::nullopt), std::vector<D>{D::grammaticalCase});
    // Slot 1 is still empty here, so choosing Case again has nothing to trade places with and the
    // list stays as it was. A new axis in the same slot is appended.
    QCOMPARE(axesAfterChoice({D::grammaticalCase}, 1, D::grammaticalCase), std::vector<D>{D::grammaticalCase});
    QCOMPARE(axesAfterChoice({D::grammaticalCase}, 1, D::gender), (std::vector<D>{D::grammaticalCase, D::gender}));

    const std::vector<D> four{D::grammaticalCase, D::number, D::gender, D::state};
    std::unique_ptr<QWidget> full(forms_controls::axisControls({D::grammaticalCase, D::number, D::gender, D::state, D::stem},
                                                               four, record));
    // A fifth dimension is on offer, yet no fifth box appears: four axes are the limit.
    QCOMPARE(full->findChildren<QComboBox*>().size(), 4);
    std::unique_ptr<QWidget> one(forms_controls::axisControls({D::number}, {D::number}, record));
    // The one axis on offer is already chosen, so there is no box for adding another.
    QCOMPARE(one->findChildren<QComboBox*>().size(), 1);
}

void TestFormsExplorerScreen::helperChips()
{
    forms_controls::HelperToggleState state;
    // The two states differ in their second flag: false for the article, whose chip must be
    // missing, and true for the pronoun, whose chip must be there with its message as tooltip.
    state.article = {FormsExplorerHelperKind::article, true, false, QStringLiteral("Case, number, and gender are required.")};
    state.pronoun = {FormsExplorerHelperKind::pronoun, true, true, QStringLiteral("Add compatible independent pronouns for practice.")};
    bool pronouns = false;
    // Optional, so that a callback that was not called can be told from one called with false.
    std::optional<bool> abbreviated;
    std::unique_ptr<QWidget> box(forms_controls::helperToggles(
        state, [](bool) {}, [&pronouns](bool on) { pronouns = on; }, [&abbreviated](bool on) { abbreviated = on; }));
    QVERIFY(!find<ChipButton>(box.get(), QStringLiteral("formsAddArticle")));
    auto* pronoun = find<ChipButton>(box.get(), QStringLiteral("formsAddPronoun"));
    QVERIFY(pronoun);
    QCOMPARE(pronoun->toolTip(), state.pronoun.message);
    QTest::mouseClick(pronoun, Qt::LeftButton);
    QVERIFY(pronouns);
    // Explicit labels are the starting choice, so the click below on the abbreviated chip is a
    // real change and must report true.
    QVERIFY(find<ChipButton>(box.get(), QStringLiteral("formsExplicit"))->isChecked());
    QTest::mouseClick(find<ChipButton>(box.get(), QStringLiteral("formsAbbreviated")), Qt::LeftButton);
    QCOMPARE(abbreviated, std::optional<bool>(true));
}

void TestFormsExplorerScreen::copyTable()
{
    auto repo = std::make_shared<ScriptedRepository>();
    const std::vector<StrongsForm> forms{form(QStringLiteral("λόγος"), QStringLiteral("G:N-NSM"), 9),
                                         form(QStringLiteral("λόγου"), QStringLiteral("G:N-GSM"), 8)};
    repo->rows = interpreterRows(codesOf(forms));
    repo->details = [forms] {
        auto d = details(QStringLiteral("G3056"), forms, 2);
        // Marks the details as cut short, which is what brings up the notice about too many
        // matching forms.
        d.truncated = true;
        return std::optional<FormsExplorerDetails>(d);
    };
    Page page;
    page.useRepositories(repo);
    auto* screen = page.open(keyArgs(QStringLiteral("G3056")));
    QVERIFY(settle(screen));
    QCOMPARE(find<QLabel>(screen, QStringLiteral("formsTooBroadNotice"))->text(),
             QStringLiteral("This pattern has many matching forms. Showing the most frequent groups first."));
    QTest::mouseClick(find<QPushButton>(screen, QStringLiteral("formsCopyTable")), Qt::LeftButton);
    // The clipboard is compared with the exporter's text for the same model, which shows that the
    // button copies the whole table. The check of the first columns then pins down the exporter's
    // own format, which the comparison alone would let change unnoticed.
    QCOMPARE(QGuiApplication::clipboard()->text(), formsExplorerTsv(*screen->result().model));
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("\"dStrong\"\t\"Case\"\t\"Subject PGN\"\t\"Form\"")));
    QCOMPARE(page.snackBar->currentText(), QStringLiteral("Table copied for pasting into a spreadsheet."));
}

void TestFormsExplorerScreen::button()
{
    FormsExplorerRouteArgs blank;
    blank.strongsKey = QStringLiteral("  ");
    // A key of spaces is no subject, so the button has nothing to open. A word id alone is enough
    // to enable it, as the next case shows.
    QVERIFY(!FormsExplorerButton(blank).isEnabled());
    FormsExplorerRouteArgs word;
    word.wordId = 7;
    FormsExplorerButton enabled(word, QStringLiteral("Explore forms"));
    QVERIFY(enabled.isEnabled());
    QCOMPARE(enabled.accessibleName(), QStringLiteral("Explore forms"));
    // Without a label of its own the button still needs a name for assistive technology and falls
    // back to the feature's title.
    QCOMPARE(FormsExplorerButton(keyArgs(QStringLiteral("H430"))).accessibleName(), QStringLiteral("Forms Explorer"));

    Page page;
    auto* host = new QWidget;
    auto* pushed = new FormsExplorerButton(keyArgs(QStringLiteral("H430")), std::nullopt, host);
    // The button is placed on a page inside the navigator before it is clicked, since the click
    // has to push a route there.
    spawn(page.navigator->push(std::make_unique<Route>(RouteSettings{QStringLiteral("/x"), {}}, RouteKind::page, host)));
    // The click is sent once the window is exposed; before that the button may not be laid out
    // yet.
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    QTest::mouseClick(pushed, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&page] { return page.navigator->depth() == 2; }));
    // The route comes from the page's factory, so its content is just a label. What is tested is
    // the name and that the key travels along in the arguments.
    QCOMPARE(page.navigator->top()->name(), QStringLiteral("/forms-explorer"));
    QCOMPARE(page.navigator->top()->arguments().value<FormsExplorerRouteArgs>().strongsKey.value_or(QString()),
             QStringLiteral("H430"));

    // The screen's help opens the Forms Explorer tutorial, as every screen's help does.
    page.services.addCreated<BibleRepository>(entries::kBibleRepository, [this](ServiceContainer&) {
        return std::make_shared<BibleRepository>(openReady(m_fixture));
    });
    auto* screen = page.open({});
    QVERIFY(settle(screen));
    auto* help = screen->findChild<TutorialHelpButton*>(QStringLiteral("tutorialHelpButton"));
    QVERIFY(help);
    QCOMPARE(help->tutorialLessonId(), QStringLiteral("forms-explorer"));
    QCOMPARE(help->toolTip(), QStringLiteral("Watch tutorial"));
}

void TestFormsExplorerScreen::realCorpusFamilies_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    // The names are compared with name(axis), so they are the internal names of the dimensions and
    // not the labels shown to the user.
    QTest::addColumn<QStringList>("axes");   // the leading axes
    QTest::newRow("H1254A") << "H1254A" << "hebrew" << QStringList{"subjectPgn", "tenseForm", "stem"};
    QTest::newRow("G3056") << "G3056" << "greek" << QStringList{"grammaticalCase", "subjectPgn"};
    QTest::newRow("G3004") << "G3004" << "greek" << QStringList{"subjectPgn", "tenseForm", "voice", "mood"};
    QTest::newRow("H430") << "H430" << "hebrew" << QStringList{"suffixPgn", "number", "state"};
    QTest::newRow("G846") << "G846" << "greek" << QStringList{"grammaticalCase"};
}

void TestFormsExplorerScreen::realCorpusFamilies()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    // The check sits in the test and not in initTestCase, so a missing corpus skips these rows
    // while the tests on scripted data still run.
    if (!QFileInfo(path).isFile())
        QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
    QFETCH(QString, key);
    QFETCH(QString, language);
    QFETCH(QStringList, axes);
    Page page;
    page.services.addCreated<BibleRepository>(entries::kBibleRepository, [path](ServiceContainer&) {
        return std::make_shared<BibleRepository>(openReady(path));
    });
    auto* screen = page.open(keyArgs(key, biblicalLanguageFromId(language)));
    // Waits up to thirty seconds instead of using settle(), whose limit is ten, because the full
    // corpus takes longer to read than the fixture.
    QVERIFY(QTest::qWaitFor([screen] { return screen->loadStatus() != FormsExplorerScreen::LoadStatus::running; },
                            30000));
    QVERIFY(screen->result().model);
    QStringList got;
    for (auto a : screen->result().model->axes)
        got << name(a);
    // Compares just as many axes as the row lists, so a family may have further ones: for G846 the
    // first must be the case and the rest is open.
    QCOMPARE(got.mid(0, axes.size()), axes);
    // For this family the row lists four axes, so the extra check rules out a fifth and makes the
    // comparison exact.
    if (key == u"G3004")
        QCOMPARE(got.size(), 4);
    QVERIFY(!screen->findChildren<FormsCellButton*>().isEmpty());
}

ZYV_TEST_MAIN(TestFormsExplorerScreen)
} // namespace tst_forms_explorer_screen
#include "tst_forms_explorer_screen.moc"
