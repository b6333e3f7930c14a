// The Study Scope page over a real container: the fixture corpus (and the real one where it is
// built), a user database for decks and skills, and the controller that stores the scope.
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope_choices.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "features/play/study_scope/study_scope_focus.h"
#include "features/play/study_scope/study_scope_focus_builder.h"
#include "features/play/study_scope/study_scope_screen.h"
#include "features/play/study_scope/study_scope_widgets.h"
#include "platform/async/db_worker.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/chip_button.h"
#include "support/fake_account_server.h"
#include "support/fixture_corpus.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;
using namespace Qt::StringLiterals;

namespace tst_study_scope_screen {

namespace {

// An unset ZYV_DATA_DIR reads as an empty string, so the path then starts at /assets. The callers
// therefore test the file with QFileInfo::exists before they open it, and skip or fall back to the
// fixture corpus when it is absent.
QString realCorpusPath() { return qEnvironmentVariable("ZYV_DATA_DIR") + u"/assets/db/zyv.sqlite"_s; }

// The corpus, with counts the test may fix and option queries it may hold and answer itself.
class ScriptedBible final : public BibleRepository {
public:
    using BibleRepository::BibleRepository;
    using Options = std::vector<MorphFilterOption>;

    // While this is empty the count comes from the database. It is read at the moment of each
    // count, so a test can set it after the page is up and then ask for a refresh.
    std::optional<int64_t> fixedCount;
    // Checked before fixedCount, so a failure wins when both are set.
    bool failCount = false;
    // It must be set before the screen is built, because the screen asks for its options while it
    // is being set up. The fixture does this right after creating the repository.
    bool holdOptions = false;
    // Held queries in the order they were asked. Entries stay here after they are answered, so
    // code that answers the leftovers has to look at whether the future is finished first. The
    // promise is shared between this list and the coroutine that waits on it.
    std::vector<std::pair<MorphDimension, std::shared_ptr<QPromise<Options>>>> held;

    // Being a coroutine, it does not throw at the call: the exception is kept in the task and
    // comes out where the task is awaited, which is how a failing database query would reach the
    // controller too.
    QCoro::Task<int64_t> scopedWordPoolCount(StudyScopeFilter filter, std::optional<SupersedingRequests> group) override
    {
        if (failCount)
            throw std::runtime_error("database disk image is malformed");
        if (fixedCount)
            co_return *fixedCount;
        co_return co_await BibleRepository::scopedWordPoolCount(std::move(filter), std::move(group));
    }

    // With holdOptions off this is the plain repository query. With it on, the database is not
    // touched, and the caller stays suspended until a test puts a result into the held promise and
    // finishes it.
    QCoro::Task<Options> morphFilterOptions(MorphDimension dimension, StudyScopeFilter filter) override
    {
        if (!holdOptions)
            co_return co_await BibleRepository::morphFilterOptions(dimension, std::move(filter));
        auto promise = std::make_shared<QPromise<Options>>();
        // A QFuture relies on its promise having been started, so this comes before the promise is
        // handed out or awaited.
        promise->start();
        held.emplace_back(dimension, promise);
        // The coroutine's own copy of the shared pointer keeps the promise alive during the wait.
        // It resumes through the event loop once the promise is finished, so a test has to let
        // events run after answering.
        co_return co_await promise->future();
    }

    // Returns a snapshot in asking order: back() is the newest query for the dimension, and the
    // one before it the second newest. Queries asked later need a new call.
    std::vector<std::shared_ptr<QPromise<Options>>> heldFor(MorphDimension dimension) const
    {
        std::vector<std::shared_ptr<QPromise<Options>>> out;
        for (const auto& [d, p] : held)
            if (d == dimension)
                out.push_back(p);
        return out;
    }
};

// The corpus is opened read-only, so a test pointed at the real file cannot change it.
PendingCorpusConnection connectionTo(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The worker is passed as a parameter rather than captured. A coroutine copies its parameters
    // into its own frame, while captures stay in the lambda object, here a temporary that is gone
    // after this statement.
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// Runs the event loop for a fixed time so that queued signals, awaited futures and rebuilds can
// take effect. It checks no condition; where the wait depends on the speed of the machine the
// tests use QTRY_VERIFY instead.
void settle(int ms = 30) { QTest::qWait(ms); }

// The member order is part of the design. Members are built top down and destroyed bottom up: the
// database exists before the repositories made from it, and the harness goes first at the end,
// while the accounts, profile and adder its container points to are still alive. Put a new
// dependency of the container above the harness.
struct ScreenFixture {
    TestHome home;
    QTemporaryDir corpusDir;
    std::unique_ptr<UserDatabase> database = UserDatabase::openAt(home.file(u"user.sqlite"_s));
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(home.file(u"prefs.json"_s));
    std::shared_ptr<ScriptedBible> bible;
    std::shared_ptr<SqliteVocabDeckRepository> decks = std::make_shared<SqliteVocabDeckRepository>(*database);
    std::shared_ptr<SqliteLanguageSkillRepository> skills = std::make_shared<SqliteLanguageSkillRepository>(*database);
    std::unique_ptr<BibleVocabDeckLexiconLookup> lookup;
    std::unique_ptr<LexiconAddToVocabDeckService> adder;
    UserAccessProfile profile;
    std::shared_ptr<UserProfileController> accounts;
    std::unique_ptr<FrameHarness> harness;
    // Not owned here: the page from the harness is its Qt parent and deletes it.
    StudyScopeScreen* screen = nullptr;

    // `stored` is the active scope as the preferences hold it; without `loadScope` the controller
    // neither reads it nor counts.
    explicit ScreenFixture(const StudyScope& stored = {}, std::optional<QString> corpusFile = std::nullopt,
                           bool holdOptions = false, bool loadScope = true, bool serverConfigured = true)
    {
        // serverConfigured decides whether the page offers the placement test at all, so it has to
        // be settled before the screen is built.
        accounts = idleAccountController(*database, serverConfigured);
        QString path = corpusFile.value_or(QString());
        // Without a corpus file the test writes its own small one into the temporary directory, so
        // the tests that use it need nothing built beforehand.
        if (path.isEmpty()) {
            path = corpusDir.filePath(u"corpus.sqlite"_s);
            writeFixtureCorpus(path);
        }
        bible = std::make_shared<ScriptedBible>(connectionTo(path));
        bible->holdOptions = holdOptions;
        lookup = std::make_unique<BibleVocabDeckLexiconLookup>(bible);
        adder = std::make_unique<LexiconAddToVocabDeckService>(*decks, *lookup);
        // The scope goes in as JSON text under the key the controller reads, so the tests also
        // cover the way back from stored text. It must be written before the factory below runs
        // load.
        prefs->setString(StudyScopeController::kActiveKey, stored.toJsonText());
        // A signed-in learner is the default. The container gets the address of this object, so a
        // test can replace the profile after construction and the page sees the new one.
        profile.status = AccountStatus::signedIn;
        profile.userId = u"learner-1"_s;
        // The factories capture this, so a fixture must not be copied or moved once it is built.
        // Each test keeps it as a local variable for that reason.
        harness = std::make_unique<FrameHarness>(
            [this, loadScope](ServiceContainer& s) {
                s.addCreated<BibleRepository>(entries::kBibleRepository, [this](ServiceContainer&) { return bible; });
                s.addValue<UserProfileController>(entries::kUserProfileController, accounts.get());
                s.addValue<UserAccessProfile>(entries::kUserAccessProfile, &profile);
                s.addCreated<LanguageSkillRepository>(entries::kLanguageSkillRepository,
                                                      [this](ServiceContainer&) { return skills; });
                s.addCreated<VocabDeckRepository>(entries::kVocabDeckRepository,
                                                  [this](ServiceContainer&) { return decks; });
                // The load runs inside the factory, before the controller is handed out, so the
                // screen is built from the stored scope. With loadScope off the controller keeps
                // its initial scope and an uncounted pool, which is the state the "not counted"
                // row needs.
                s.addNotifying<StudyScopeController>(entries::kStudyScopeController, [this, loadScope](ServiceContainer& c) {
                    auto scopes = std::make_shared<StudyScopeController>(c.get<BibleRepository>(),
                                                                         c.get<VocabDeckRepository>(), *prefs);
                    if (loadScope)
                        runTask(scopes->load());
                    return scopes;
                });
                s.addValue<AddToVocabDeckService>(entries::kAddToVocabDeckService, adder.get());
                // Fills in the dependencies this page's tests use and leaves the other fields of
                // the struct at their defaults. The repository is the scripted one, so held
                // options and fixed counts apply to the builder as well.
                s.addCreated<StudyScopePoolBuilder>(entries::kStudyScopePoolBuilder, [this](ServiceContainer&) {
                    StudyScopePoolDependencies d;
                    d.repository = bible;
                    d.languageSkills = skills;
                    d.deckRepository = decks;
                    return std::make_shared<StudyScopePoolBuilder>(std::move(d));
                });
            },
            QSize(1000, 900), /*displaySettings=*/true);
        // The screen is placed by hand in an otherwise empty page on the real navigator. That
        // gives the tests a route name to compare, and lets them tell when the page has come back
        // to the top.
        harness->push(routes::studyScope);
        auto* page = harness->top();
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new StudyScopeScreen(harness->services, page);
        layout->addWidget(screen);
        // Lets the first option queries and the deck list arrive, so a test body starts from a
        // filled page. Held option queries are still open after this.
        settle();
    }

    StudyScopeController& scopes() { return harness->services.get<StudyScopeController>(); }
    const StudyScope& scope() { return scopes().scope(); }
    QString topRoute() const { return harness->navigator().top()->name(); }

    // Gives null when the group or the label is missing. Tests use that as a result in its own
    // right, for example to show that a deck is not listed yet.
    ChipButton* chip(const QString& group, const QString& label) const
    {
        auto* chips = screen->chipGroup(group);
        return chips ? chips->chip(label) : nullptr;
    }
    // The chip is looked up for each tap, so no pointer is kept across a rebuild of the page. A
    // missing chip records a failure and returns from this helper only; the calling test goes on
    // to its own comparisons.
    void tap(const QString& group, const QString& label)
    {
        auto* c = chip(group, label);
        QVERIFY2(c, qPrintable(group + u": "_s + label));
        c->click();
        settle();
    }
    // Labels come in the order the chips stand in the row, not the order of the taps, so expected
    // lists must be written in row order. The group has to exist, since its pointer is used
    // unchecked.
    QStringList selected(const QString& group) const
    {
        QStringList out;
        for (auto* c : screen->chipGroup(group)->chips())
            if (c->isChecked())
                out << c->text();
        return out;
    }
    // isVisibleTo asks whether the section would show if the screen did, so the answer depends on
    // what the page has hidden and not on whether a window is on display. The section name must
    // exist.
    bool shown(const QString& section) const { return screen->section(section)->isVisibleTo(screen); }
    // Changes the scope through the controller, not through a chip, to show that the page follows
    // changes made elsewhere.
    void update(const StudyScope& next)
    {
        runTask(scopes().update(next));
        settle();
    }
};

// Starts from a default scope and lets the caller change just the fields a test is about. Despite
// the name the edit may turn it into a deck scope.
StudyScope focusScope(std::function<void(StudyScope&)> edit = {})
{
    StudyScope s;
    if (edit)
        edit(s);
    return s;
}

using Ranges = QList<QPair<int, int>>;   // -1 for an open bound

// Turns optional bounds into plain pairs that QCOMPARE can compare. The stored band "500 and up"
// becomes (500, -1), and "5 to 9" becomes (5, 9). The order of the ranges is kept, so the tests
// also pin that order.
Ranges rangesOf(const StudyScope& scope)
{
    Ranges out;
    for (const auto& r : scope.frequencyRanges)
        out << qMakePair(r.min.value_or(-1), r.max.value_or(-1));
    return out;
}

// Uses the wire ids, the text form in which a part is written out, so a test row can name parts as
// strings.
QStringList corporaOf(const StudyScope& scope)
{
    QStringList out;
    for (auto c : scope.corpora)
        out << toWireId(c);
    return out;
}

QStringList labelsOf(const std::vector<MorphRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.label;
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot once per row of its _data partner. The
// fixture is a local variable, so every row gets a new page, database and preferences.
// detailedRows, focusChanges, focusSummary and deckCandidates need no page and call the scope
// functions directly.
class TestStudyScopeScreen : public QObject {
    Q_OBJECT
private slots:
    void sectionsFollowTheSource();
    void summaryCard_data();
    void summaryCard();
    void summaryOfAnEmptyDeck();
    void commonness_data();
    void commonness();
    void storedBoundsSelectAPreset_data();
    void storedBoundsSelectAPreset();
    void corpus_data();
    void corpus();
    void customRange_data();
    void customRange();
    void lowerRowsSetTheirField();
    void savedScopes();
    void detailedRows_data();
    void detailedRows();
    void focusChanges_data();
    void focusChanges();
    void focusSummary_data();
    void focusSummary();
    void optionRowsKeepTheNewestAnswer();
    void patternFieldFollowsResetNotTyping();
    void deckCandidates();
    void addScopeToDeck_data();
    void addScopeToDeck();
    void placement_data();
    void placement();
    void placementWithoutServer();
    void realCorpusRows();
    void screenshots();
};

void TestStudyScopeScreen::sectionsFollowTheSource()
{
    VocabDeck deck;
    // The stored scope names a deck that does not exist yet. It is saved only after the page is
    // up, which is what makes the missing chip and its later arrival visible.
    ScreenFixture f(focusScope([](StudyScope& s) {
        s.source = StudyScopeSource::deck;
        s.deckId = u"deck-1"_s;
    }));
    deck.deckId = u"deck-1"_s;
    deck.name = u"Psalms words"_s;
    f.decks->saveDeck(deck);
    // The deck list is read when the page opens and again after the deck library closes.
    QVERIFY(!f.chip(u"Deck"_s, u"Psalms words"_s));
    // Opening the deck library pushes a route. Popping it makes the page read the decks again, and
    // the chip then appears already selected because the id in the scope matches.
    f.screen->findChild<QPushButton*>(u"manageDecks"_s)->click();
    settle();
    QCOMPARE(f.topRoute(), routes::vocabDecks);
    f.harness->navigator().pop();
    settle();
    QCOMPARE(f.selected(u"Deck"_s), QStringList{u"Psalms words"_s});
    QCOMPARE(f.screen->findChild<QLabel*>(u"deckNote"_s)->text(), u"Games will draw vocabulary from the selected deck."_s);
    for (const auto& hidden : {u"Focus"_s, u"Commonness"_s, u"Corpus"_s})
        QVERIFY2(!f.shown(hidden), qPrintable(hidden));
    // Adding a scope to a deck makes sense only for a focus, so the button is hidden while a deck
    // is the source.
    QVERIFY(!f.screen->addToDeckButton()->isVisibleTo(f.screen));

    f.tap(u"Source"_s, u"Focus"_s);
    QCOMPARE(f.scope().source, StudyScopeSource::focus);
    // Leaving deck mode drops the deck id, and coming back does not restore it: the learner has to
    // choose a deck again. The checks after the second switch rely on this.
    QVERIFY(!f.scope().deckId);
    QVERIFY(f.shown(u"Focus"_s) && f.shown(u"Commonness"_s) && f.shown(u"Corpus"_s) && !f.shown(u"Deck"_s));
    QVERIFY(f.screen->addToDeckButton()->isVisibleTo(f.screen));
    f.tap(u"Source"_s, u"Deck"_s);
    QCOMPARE(f.scope().source, StudyScopeSource::deck);
    QVERIFY(!f.scope().deckId);
    QVERIFY(f.selected(u"Deck"_s).isEmpty());
    f.tap(u"Deck"_s, u"Psalms words"_s);
    QCOMPARE(f.scope().deckId, std::optional(u"deck-1"_s));
}

void TestStudyScopeScreen::summaryCard_data()
{
    QTest::addColumn<int>("count");   // -1: not counted, -2: the count fails
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("warning");
    const QString narrow = u"\nThis focus is too narrow for a good game. Broaden the scope by expanding the corpus, "
                           "commonness, or morphology."_s;
    // The rows 9 and 10 pin the limit: a pool of 9 gets the advice and the warning look, a pool of
    // 10 gets neither.
    QTest::newRow("9 is too narrow") << 9 << u"9 matching terms"_s + narrow << true;
    QTest::newRow("10 is not") << 10 << u"10 matching terms"_s << false;
    QTest::newRow("not counted") << -1 << u"Matching terms not calculated yet."_s << false;
    QTest::newRow("count failed") << -2 << StudyScopeController::kCountFailedText << true;
}

void TestStudyScopeScreen::summaryCard()
{
    QFETCH(int, count);
    QFETCH(QString, subtitle);
    QFETCH(bool, warning);
    // For -1 the controller is not loaded, so nothing has been counted. In the other rows loading
    // the scope has already counted the fixture corpus, which is why a refresh is needed below.
    ScreenFixture f({}, std::nullopt, false, /*loadScope=*/count != -1);
    // The script is set only after the page is up, so the refresh replaces a real count with the
    // fixed one or with a failure. For -2 no fixed count is set and the repository throws.
    if (count >= 0)
        f.bible->fixedCount = count;
    f.bible->failCount = count == -2;
    if (count != -1) {
        runTask(f.scopes().refreshPoolCount());
        settle();
    }
    QCOMPARE(f.screen->summaryCard()->title(), f.scopes().summary());
    QCOMPARE(f.screen->summaryCard()->subtitle(), subtitle);
    QCOMPARE(f.screen->summaryCard()->isWarning(), warning);
}

// Deck mode hides the rows the focus line names: a deck too small is told how to grow.
void TestStudyScopeScreen::summaryOfAnEmptyDeck()
{
    // The scope points to a deck with no cards, and the count is fixed at 0, so the advice shown
    // depends on the source alone. Only the end of the subtitle is compared, which leaves its
    // opening words free.
    ScreenFixture f(focusScope([](StudyScope& s) {
        s.source = StudyScopeSource::deck;
        s.deckId = u"deck-1"_s;
    }));
    VocabDeck deck;
    deck.deckId = u"deck-1"_s;
    deck.name = u"Psalms words"_s;
    f.decks->saveDeck(deck);
    f.bible->fixedCount = 0;
    runTask(f.scopes().refreshPoolCount());
    settle();
    QVERIFY(f.screen->summaryCard()->isWarning());
    QVERIFY2(f.screen->summaryCard()->subtitle().endsWith(
                 u"This deck has too few cards for a good game. Add cards to the deck or choose another deck."_s),
             qPrintable(f.screen->summaryCard()->subtitle()));
}

void TestStudyScopeScreen::commonness_data()
{
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<Ranges>("ranges");
    // The single bounds repeat the range when exactly one band is chosen. After "500+" they are
    // 500 and none; after "5-9" joins it no single pair can describe both bands, so both are
    // empty.
    QTest::addColumn<int>("min");   // -1: none
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("one band") << QStringList{u"500+"_s} << Ranges{{500, -1}} << 500 << -1 << QStringList{u"500+"_s};
    QTest::newRow("two bands, no single bounds")
        << QStringList{u"500+"_s, u"5-9"_s} << Ranges{{500, -1}, {5, 9}} << -1 << -1 << QStringList{u"500+"_s, u"5-9"_s};
    // The third tap takes "5-9" away again, so the single bounds must come back with the one band
    // that is left, not stay empty.
    QTest::newRow("back to one band") << QStringList{u"500+"_s, u"5-9"_s, u"5-9"_s} << Ranges{{500, -1}} << 500 << -1
                                      << QStringList{u"500+"_s};
    QTest::newRow("last band off selects All")
        << QStringList{u"10-49"_s, u"10-49"_s} << Ranges{} << -1 << -1 << QStringList{u"All"_s};
    // Two separate bands are chosen first, so this shows that All removes the whole list and not
    // just the latest band.
    QTest::newRow("All clears") << QStringList{u"50-99"_s, u"200-499"_s, u"All"_s} << Ranges{} << -1 << -1
                                << QStringList{u"All"_s};
}

void TestStudyScopeScreen::commonness()
{
    QFETCH(QStringList, taps);
    QFETCH(Ranges, ranges);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QStringList, selected);
    ScreenFixture f;
    // The taps run one after another on the same page, each against the scope the one before it
    // left, so a repeated label means switching that band off.
    for (const auto& label : taps)
        f.tap(u"Commonness"_s, label);
    QCOMPARE(rangesOf(f.scope()), ranges);
    QCOMPARE(f.scope().minFrequency.value_or(-1), min);
    QCOMPARE(f.scope().maxFrequency.value_or(-1), max);
    QCOMPARE(f.selected(u"Commonness"_s), selected);
}

void TestStudyScopeScreen::storedBoundsSelectAPreset_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("a preset's pair") << 100 << 199 << QStringList{u"100-199"_s};
    QTest::newRow("only a minimum") << 500 << -1 << QStringList{u"500+"_s};
    // 20 to 30 matches no chip exactly. The row then shows no selection at all, not even All,
    // because a limit is still in force.
    QTest::newRow("a pair of no preset") << 20 << 30 << QStringList();
}

void TestStudyScopeScreen::storedBoundsSelectAPreset()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QStringList, selected);
    // Only the single bounds are stored here, without any ranges, so the chip has to be found from
    // the minimum and maximum alone. A max of -1 leaves the maximum unset.
    ScreenFixture f(focusScope([&](StudyScope& s) {
        s.minFrequency = min;
        if (max >= 0)
            s.maxFrequency = max;
    }));
    QCOMPARE(f.selected(u"Commonness"_s), selected);
}

void TestStudyScopeScreen::corpus_data()
{
    QTest::addColumn<bool>("startCustom");   // a custom range Genesis 2 to Exodus 3 to begin with
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QString>("corpus");
    QTest::addColumn<QStringList>("corpora");
    QTest::addColumn<bool>("customKept");
    QTest::addColumn<QStringList>("selected");
    // With more than one part the single corpus field falls back to "all" and the list holds the
    // real choice. With one part, as in the Gospels row, both say the same.
    QTest::newRow("two parts") << false << QStringList{u"Torah"_s, u"Prophets"_s} << u"all"_s
                               << QStringList{u"torah"_s, u"prophets"_s} << false
                               << QStringList{u"Torah"_s, u"Prophets"_s};
    QTest::newRow("both off is All") << false << QStringList{u"Torah"_s, u"Prophets"_s, u"Torah"_s, u"Prophets"_s}
                                     << u"all"_s << QStringList() << false << QStringList{u"All"_s};
    QTest::newRow("one part") << false << QStringList{u"Gospels"_s} << u"gospels"_s << QStringList{u"gospels"_s}
                              << false << QStringList{u"Gospels"_s};
    // The Torah tap already drops the stored range, so the Custom tap after it selects an open
    // range: the corpus is custom but there is no start book.
    QTest::newRow("Custom keeps the range") << true << QStringList{u"Torah"_s, u"Custom"_s} << u"custom"_s
                                            << QStringList() << false << QStringList{u"Custom"_s};
    // Tapping Custom while it is selected changes nothing, so the stored bounds survive. In the
    // rows below, choosing a part or All removes them.
    QTest::newRow("Custom again") << true << QStringList{u"Custom"_s} << u"custom"_s << QStringList() << true
                                  << QStringList{u"Custom"_s};
    QTest::newRow("a part drops the range") << true << QStringList{u"Torah"_s} << u"torah"_s
                                            << QStringList{u"torah"_s} << false << QStringList{u"Torah"_s};
    QTest::newRow("All drops the range") << true << QStringList{u"All"_s} << u"all"_s << QStringList() << false
                                         << QStringList{u"All"_s};
}

void TestStudyScopeScreen::corpus()
{
    QFETCH(bool, startCustom);
    QFETCH(QStringList, taps);
    QFETCH(QString, corpus);
    QFETCH(QStringList, corpora);
    QFETCH(bool, customKept);
    QFETCH(QStringList, selected);
    ScreenFixture f(focusScope([&](StudyScope& s) {
        if (!startCustom)
            return;
        s.corpus = StudyCorpus::custom;
        s.customStartBook = 1;
        s.customStartChapter = 2;
        s.customEndBook = 2;
        s.customEndChapter = 3;
    }));
    for (const auto& label : taps)
        f.tap(u"Corpus"_s, label);
    QCOMPARE(toWireId(f.scope().corpus), corpus);
    QCOMPARE(corporaOf(f.scope()), corpora);
    // The start book stands for the whole range here: present when the bounds were kept, absent
    // when they were dropped.
    QCOMPARE(f.scope().customStartBook.has_value(), customKept);
    QCOMPARE(f.selected(u"Corpus"_s), selected);
    QCOMPARE(f.screen->customRangeFields()->isVisibleTo(f.screen), corpus == u"custom"_s);
}

void TestStudyScopeScreen::customRange_data()
{
    QTest::addColumn<QString>("action");
    // Each row changes one bound of the range that starts at book 1, chapter 2 and ends at book 2,
    // chapter 3. The other three values in the list show that the edit leaves them alone, even
    // where the result is an odd range.
    QTest::addColumn<QList<int>>("bounds");   // start book, start chapter, end book, end chapter; -1: none
    QTest::newRow("Any start book") << u"start book Any"_s << QList<int>{-1, 2, 2, 3};
    QTest::newRow("end book chosen") << u"end book 1"_s << QList<int>{1, 2, 1, 3};
    // The action ends in a space, so the value after it is empty: the field is cleared and nothing
    // is typed.
    QTest::newRow("start chapter emptied") << u"start chapter "_s << QList<int>{1, -1, 2, 3};
    QTest::newRow("start chapter typed") << u"start chapter 12"_s << QList<int>{1, 12, 2, 3};
    // Letters never make a chapter number, so the bound ends up unset instead of keeping the old
    // 3.
    QTest::newRow("end chapter abc") << u"end chapter abc"_s << QList<int>{1, 2, 2, -1};
}

void TestStudyScopeScreen::customRange()
{
    QFETCH(QString, action);
    QFETCH(QList<int>, bounds);
    ScreenFixture f(focusScope([](StudyScope& s) {
        s.corpus = StudyCorpus::custom;
        s.customStartBook = 1;
        s.customStartChapter = 2;
        s.customEndBook = 2;
        s.customEndChapter = 3;
    }));
    QTRY_VERIFY(f.screen->customRangeFields()->isVisibleTo(f.screen));
    QCOMPARE(f.screen->bookList(true)->currentText(), u"Gen"_s.left(f.screen->bookList(true)->currentText().size()));
    QCOMPARE(f.screen->chapterField(false)->text(), u"3"_s);
    const bool start = action.startsWith(u"start"_s);
    // The value is whatever follows the second space: "end chapter abc" gives "abc", "start book
    // Any" gives "Any" and "start chapter " gives an empty string.
    const QString value = action.section(u' ', 2);
    if (action.contains(u"book"_s)) {
        auto* list = f.screen->bookList(start);
        // Setting a combo box's index from code does not emit activated, the signal for a choice
        // by the user, so the test emits it. Index 0 is the open bound; a book is found by the id
        // stored as its item data.
        emit list->activated(value == u"Any"_s ? 0 : list->findData(value.toInt()));
    } else {
        auto* field = f.screen->chapterField(start);
        // Real key presses are used, since setting the text from code would not count as editing.
        // Backspace clears the selected text first, so the row with an empty value also makes an
        // edit. Typing 12 passes through 1 on the way.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, value);
    }
    settle();
    const auto& s = f.scope();
    // The outer parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    QCOMPARE((QList<int>{s.customStartBook.value_or(-1), s.customStartChapter.value_or(-1),
                         s.customEndBook.value_or(-1), s.customEndChapter.value_or(-1)}),
             bounds);
}

void TestStudyScopeScreen::lowerRowsSetTheirField()
{
    // Shows that each lower row writes its own field and that the fields do not disturb each
    // other: three rows are tapped before any value is checked.
    ScreenFixture f;
    f.tap(u"Forms"_s, u"Biblical context forms"_s);
    f.tap(u"Mode"_s, u"Study Mode"_s);
    f.tap(u"Difficulty"_s, u"Level 3"_s);
    QCOMPARE(f.scope().formSource, StudyFormSource::context);
    QCOMPARE(f.scope().playMode, StudyPlayMode::study);
    QCOMPARE(f.scope().difficulty, StudyDifficulty::medium);
    QCOMPARE(f.chip(u"Mode"_s, u"Study Mode"_s)->toolTip(), u"Lower points, no game-over, exit with Back"_s);
    // Tapping the chosen chip keeps the value.
    f.tap(u"Difficulty"_s, u"Level 3"_s);
    QCOMPARE(f.scope().difficulty, StudyDifficulty::medium);
    QCOMPARE(f.selected(u"Difficulty"_s), QStringList{u"Level 3"_s});
    // Reset is compared as a whole scope, so a new field that reset forgets makes this fail even
    // though no row here sets it.
    f.screen->findChild<QPushButton*>(u"resetStudyScope"_s)->click();
    settle();
    QCOMPARE(f.scope(), StudyScope());
    QCOMPARE(f.selected(u"Difficulty"_s), QStringList{u"Adaptive"_s});
}

void TestStudyScopeScreen::savedScopes()
{
    ScreenFixture f;
    auto* name = f.screen->savedScopeNameField();
    auto* save = f.screen->findChild<QPushButton*>(u"saveScope"_s);
    // Reads the list from the controller in stored order, which matters because replacing a scope
    // moves it to the end.
    const auto savedNames = [&] {
        QStringList out;
        for (const auto& s : f.scopes().savedScopes())
            out << s.name;
        return out;
    };
    name->setText(u"Torah verbs"_s);
    save->click();
    f.tap(u"Difficulty"_s, u"Level 5"_s);
    name->setText(u"Hard"_s);
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    // The spaces around the name are removed before it is compared, so this replaces the first
    // "Torah verbs" instead of adding a third entry. The difficulty was changed in between, so the
    // replaced entry now carries Level 5.
    name->setText(u"  Torah verbs "_s);
    save->click();
    settle();
    // The same name replaces the earlier scope and moves to the end.
    QCOMPARE(savedNames(), (QStringList{u"Hard"_s, u"Torah verbs"_s}));
    QCOMPARE(f.scopes().savedScopes().back().scope.difficulty, StudyDifficulty::expert);
    QVERIFY(name->text().isEmpty());
    // A name of spaces saves nothing, but the field is still emptied.
    name->setText(u"   "_s);
    save->click();
    settle();
    QCOMPARE(savedNames().size(), 2);
    QVERIFY(name->text().isEmpty());

    auto* hard = f.screen->findChild<DeletableChip*>(u"savedScope:Hard"_s);
    QVERIFY(hard);
    // Puts the scope back to its defaults first, so that applying the saved one has an effect to
    // see. The chip is then looked up again, since the page may have rebuilt the list and a
    // pointer from before the update may be stale.
    f.update(StudyScope());
    hard = f.screen->findChild<DeletableChip*>(u"savedScope:Hard"_s);
    hard->chip()->click();
    settle();
    QCOMPARE(f.scope().difficulty, StudyDifficulty::expert);
    // Deleting is done with the chip's own small button. It removes the entry from the list and
    // does not apply it.
    f.screen->findChild<DeletableChip*>(u"savedScope:Torah verbs"_s)->deleteButton()->click();
    settle();
    QCOMPARE(savedNames(), QStringList{u"Hard"_s});
}

void TestStudyScopeScreen::detailedRows_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("rows");
    const QStringList hebrewVerb{u"Stem/Binyan"_s, u"Form"_s, u"Person"_s, u"Gender"_s, u"Number"_s};
    // Detailed rows depend on exactly one part of speech. With none or with two there is no single
    // set of properties to offer, so the list is empty.
    QTest::newRow("no part of speech") << QStringList() << QStringList{u"H"_s} << QStringList();
    QTest::newRow("two parts of speech") << QStringList{u"N"_s, u"V"_s} << QStringList{u"H"_s} << QStringList();
    QTest::newRow("Hebrew verb") << QStringList{u"V"_s} << QStringList{u"H"_s} << hebrewVerb;
    // Without a language, and with Hebrew and Greek together, a verb gets the Hebrew rows. Only
    // Greek on its own brings the Greek ones.
    QTest::newRow("verb, no language") << QStringList{u"V"_s} << QStringList() << hebrewVerb;
    QTest::newRow("verb, Hebrew and Greek") << QStringList{u"V"_s} << QStringList{u"H"_s, u"G"_s} << hebrewVerb;
    QTest::newRow("Greek verb") << QStringList{u"V"_s} << QStringList{u"G"_s}
                                << QStringList{u"Tense"_s, u"Voice"_s, u"Mood"_s, u"Person"_s, u"Gender"_s, u"Number"_s};
    QTest::newRow("Greek noun") << QStringList{u"N"_s} << QStringList{u"G"_s}
                                << QStringList{u"Case"_s, u"Gender"_s, u"Number"_s, u"Proper/common"_s};
    QTest::newRow("Aramaic adjective") << QStringList{u"A"_s} << QStringList{u"A"_s}
                                       << QStringList{u"Gender"_s, u"Number"_s, u"State"_s, u"Proper/common"_s};
}

void TestStudyScopeScreen::detailedRows()
{
    QFETCH(QStringList, parts);
    QFETCH(QStringList, languages);
    QFETCH(QStringList, rows);
    StudyScope scope;
    scope.partOfSpeechCodes = parts;
    scope.languageCodes = languages;
    QCOMPARE(labelsOf(activeMorphRows(scope)), rows);
}

// Each row starts from a scope and makes one change through the section's rules.
void TestStudyScopeScreen::focusChanges_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");   // the fields compared, as JSON of toJson's keys
    // The common start for many rows: one part of speech, two detailed codes and a pattern. It
    // lets a row show which of these a change clears and which it leaves.
    const QString detailed = uR"({"partOfSpeechCode":"V","partOfSpeechCodes":["V"],"stemCode":"q","personCode":"3","morphologyPattern":"HV*"})"_s;
    // The codes of the detailed rows depend on the language, so a change clears them. The pattern
    // is the learner's own text and stays.
    QTest::newRow("language change clears detailed codes")
        << detailed << u"languages H"_s
        << uR"({"languageCode":"H","languageCodes":["H"],"stemCode":null,"personCode":null,"morphologyPattern":"HV*"})"_s;
    QTest::newRow("part of speech change clears detailed codes")
        << detailed << u"parts N"_s
        << uR"({"partOfSpeechCodes":["V","N"],"stemCode":null,"morphologyPattern":"HV*"})"_s;
    QTest::newRow("no part of speech")
        << detailed << u"parts"_s << uR"({"partOfSpeechCode":null,"partOfSpeechCodes":[]})"_s;
    // The choice of every proper noun has no code of its own in the scope: it is stored as part of
    // speech N with proper type "*", and the exclusion is off.
    const QString proper = uR"({"partOfSpeechCode":"N","partOfSpeechCodes":["N"],"properTypeCode":"*","excludeProperNouns":false})"_s;
    QTest::newRow("Proper Nouns then Verbs keeps proper nouns")
        << proper << u"parts __proper_nouns V"_s << proper;
    QTest::newRow("Proper Nouns replaces Nouns and Verbs")
        << uR"({"partOfSpeechCodes":["N","V"],"excludeProperNouns":true})"_s << u"parts N V __proper_nouns"_s << proper;
    QTest::newRow("exclusion on drops the proper-noun choice")
        << proper << u"exclude on"_s
        << uR"({"partOfSpeechCode":null,"partOfSpeechCodes":[],"properTypeCode":null,"excludeProperNouns":true})"_s;
    QTest::newRow("exclusion off clears nothing")
        << uR"({"partOfSpeechCode":"N","properTypeCode":"c"})"_s << u"exclude off"_s
        << uR"({"partOfSpeechCode":"N","properTypeCode":"c","excludeProperNouns":false})"_s;
    // Asking for a proper type and excluding proper nouns contradict each other, so setting the
    // type wins. The next row shows that clearing the type does not touch the switch.
    QTest::newRow("a proper type turns the exclusion off")
        << uR"({"partOfSpeechCode":"N","excludeProperNouns":true})"_s << u"row Proper/common p"_s
        << uR"({"properTypeCode":"p","excludeProperNouns":false})"_s;
    QTest::newRow("clearing the proper type leaves the switch")
        << uR"({"partOfSpeechCode":"N","properTypeCode":"c","excludeProperNouns":true})"_s << u"row Proper/common"_s
        << uR"({"properTypeCode":null,"excludeProperNouns":true})"_s;
    // A detailed row holds one value. Given two codes, as when a second chip is tapped while one
    // is on, the scope stays as it was.
    QTest::newRow("a second value leaves the row unchanged")
        << detailed << u"row Stem/Binyan q p"_s << uR"({"stemCode":"q"})"_s;
    QTest::newRow("the selected value tapped off")
        << detailed << u"row Stem/Binyan"_s << uR"({"stemCode":null,"personCode":"3"})"_s;
    QTest::newRow("pattern of spaces removes it") << detailed << u"pattern    "_s << uR"({"morphologyPattern":null})"_s;
    QTest::newRow("pattern trimmed") << detailed << u"pattern  HN* "_s << uR"({"morphologyPattern":"HN*"})"_s;
}

void TestStudyScopeScreen::focusChanges()
{
    QFETCH(QString, start);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    const StudyScope scope = StudyScope::fromJson(json::parse(start.toStdString()));
    // The first word names the rule to call, the rest are its arguments. split keeps empty parts,
    // so extra spaces give empty words.
    QStringList words = change.split(u' ');
    const QString kind = words.takeFirst();
    StudyScope next;
    if (kind == u"languages"_s) {
        next = withLanguages(scope, words);
    } else if (kind == u"parts"_s) {
        words.removeAll(QString());
        // The selection as the row builds it: the shown one with the taps appended.
        QStringList selection = partOfSpeechSelection(scope);
        for (const auto& w : words)
            selection = toggledCodes(selection, w, true);
        // A bare "parts" means that the learner cleared the row, so an empty list is passed on and
        // not the selection the scope already had.
        next = withPartsOfSpeech(scope, words.isEmpty() ? QStringList{} : selection);
    } else if (kind == u"exclude"_s) {
        next = withExcludeProperNouns(scope, words.value(0) == u"on"_s);
    } else if (kind == u"row"_s) {
        // Row labels used in the test data must be a single word such as "Stem/Binyan", because
        // only one word is taken as the label. No codes after it means that the selected value was
        // switched off.
        const QString label = words.takeFirst();
        const auto rows = activeMorphRows(scope);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const MorphRow& r) { return r.label == label; });
        QVERIFY(row != rows.end());
        next = withMorphRowCodes(scope, *row, words);
    } else {
        // Takes the raw text after the keyword and one space, so the spaces reach the function
        // under test: for "pattern  HN* " it gets " HN* " and must trim it.
        next = withMorphologyPattern(scope, change.mid(kind.size() + 1));
    }
    const json got = next.toJson();
    const json want = json::parse(expected.toStdString());
    // Only the fields named in the expected JSON are compared. A null there must be present as
    // null in the output, because at() throws for a key that is missing.
    for (auto it = want.begin(); it != want.end(); ++it)
        QVERIFY2(got.at(it.key()) == it.value(), qPrintable(QString::fromStdString(it.key() + ": " + got.at(it.key()).dump())));
}

void TestStudyScopeScreen::focusSummary_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nothing") << u"{}"_s << u"All detailed values"_s;
    QTest::newRow("stem, person, pattern")
        << uR"({"stemCode":"q","personCode":"3","morphologyPattern":"  HV* "})"_s << u"stem q | person 3 | HV*"_s;
    QTest::newRow("pattern of spaces") << uR"({"genderCode":"m","morphologyPattern":"   "})"_s << u"gender m"_s;
    // The JSON lists the codes in a different order from the text, which shows that the summary
    // has an order of its own. The proper type comes last and without a label.
    QTest::newRow("every code in order")
        << uR"({"stateCode":"a","caseCode":"N","numberCode":"s","genderCode":"f","moodCode":"I","voiceCode":"A","tenseFormCode":"P","properTypeCode":"p"})"_s
        << u"form P | voice A | mood I | gender f | number s | case N | state a | p"_s;
    // The "*" marker is shown in words, since it stands for a choice of the part-of-speech row.
    QTest::newRow("every proper noun") << uR"({"partOfSpeechCode":"N","properTypeCode":"*"})"_s << u"Proper Nouns"_s;
}

void TestStudyScopeScreen::focusSummary()
{
    QFETCH(QString, scope);
    QFETCH(QString, summary);
    // The qualification is needed: inside the class the plain name would find this test slot and
    // not the free function.
    QCOMPARE(zyv::focusSummary(StudyScope::fromJson(json::parse(scope.toStdString()))), summary);
}

void TestStudyScopeScreen::optionRowsKeepTheNewestAnswer()
{
    // With the options held, the test decides when and in which order the answers arrive, which a
    // real database would leave to timing.
    ScreenFixture f({}, std::nullopt, /*holdOptions=*/true);
    auto* row = f.screen->focusBuilder()->languageRow();
    // Finishing is what wakes the waiting coroutine, so the result must be added before it. The
    // row changes only after events have run, hence a settle after an answer before it is checked.
    const auto answer = [](const std::shared_ptr<QPromise<ScriptedBible::Options>>& p, ScriptedBible::Options o) {
        p->addResult(std::move(o));
        p->finish();
    };
    auto first = f.bible->heldFor(MorphDimension::language);
    QVERIFY(!first.empty());
    QVERIFY(!row->isVisibleTo(f.screen));   // nothing yet, nothing selected
    answer(first.back(), {{u"H"_s, u"Hebrew"_s}, {u"G"_s, u"Greek"_s}});
    settle();
    QVERIFY(row->isVisibleTo(f.screen));
    QCOMPARE(row->options().size(), size_t(2));

    // Two rebuilds ask twice; the older answer comes last and is dropped, the earlier options
    // stay shown while both are open.
    f.tap(u"Difficulty"_s, u"Level 1"_s);
    // Changing the difficulty does not concern the language row, but each change of scope makes
    // the builder ask again. The two taps leave at least two more open queries than before.
    f.tap(u"Difficulty"_s, u"Level 2"_s);
    const auto later = f.bible->heldFor(MorphDimension::language);
    QVERIFY(later.size() >= first.size() + 2);
    QCOMPARE(row->options().size(), size_t(2));
    answer(later.back(), {{u"A"_s, u"Aramaic"_s}});
    settle();
    // The second newest query is answered after the newest. If the row took answers in the order
    // they arrive, it would now show "Old answer" in place of Aramaic.
    answer(later[later.size() - 2], {{u"X"_s, u"Old answer"_s}});
    settle();
    QCOMPARE(row->options().size(), size_t(1));
    QCOMPARE(row->options().front().code, u"A"_s);
    QVERIFY(row->chips()->chip(u"Aramaic"_s));
    // Closes the queries that are still open, for all dimensions, so that no coroutine of the page
    // is left suspended when the fixture goes away. Those already answered are skipped.
    for (const auto& p : f.bible->held)
        if (!p.second->future().isFinished())
            answer(p.second, {});
}

void TestStudyScopeScreen::patternFieldFollowsResetNotTyping()
{
    SavedStudyScope saved{u"Verbs"_s, focusScope([](StudyScope& s) { s.morphologyPattern = u"HV*"_s; })};
    ScreenFixture f(focusScope([](StudyScope& s) { s.morphologyPattern = u"HN*"_s; }));
    auto* builder = f.screen->focusBuilder();
    QVERIFY(!builder->isDetailExpanded());
    QCOMPARE(builder->detailSummary(), u"HN*"_s);
    builder->setDetailExpanded(true);
    auto* field = builder->patternField();
    QCOMPARE(field->text(), u"HN*"_s);
    field->setFocus();
    field->selectAll();
    // The typed text replaces the selection and ends in a space. The scope stores the trimmed
    // "HVq" while the field keeps "HVq ": writing the stored value back while typing would eat the
    // space and move the cursor.
    QTest::keyClicks(field, u"HVq "_s);
    settle();
    QCOMPARE(f.scope().morphologyPattern, std::optional(u"HVq"_s));
    QCOMPARE(field->text(), u"HVq "_s);   // the learner's typing stays as typed
    // A saved scope comes from outside the field, so this time its text must follow, although the
    // learner has typed in it before.
    runTask(f.scopes().applySavedScope(saved));
    settle();
    QCOMPARE(field->text(), u"HV*"_s);
    f.screen->findChild<QPushButton*>(u"resetStudyScope"_s)->click();
    settle();
    QCOMPARE(field->text(), QString());
    QCOMPARE(builder->detailSummary(), u"All detailed values"_s);
}

void TestStudyScopeScreen::deckCandidates()
{
    // Builds a corpus word with a position in Genesis 1, using the id as the verse too, so each
    // word is distinct. Its morphology is fixed, which makes it easy to tell from one set on the
    // pool item.
    const auto word = [](int id, const QString& key, const QString& form) {
        VerseWord w;
        w.wordId = id;
        w.strongsKey = key;
        w.originalWord = form;
        w.bookId = 1;
        w.chapter = 1;
        w.verse = id;
        w.morphology = u"HNcmpa"_s;
        return w;
    };
    StudyScopePoolResult pool;
    const auto item = [](QString id, QString prompt, std::optional<QString> answer) {
        StudyScopePoolItem i;
        i.id = std::move(id);
        i.prompt = std::move(prompt);
        i.answer = std::move(answer);
        return i;
    };
    auto a = item(u"H430"_s, u"אֱלֹהִים"_s, u"God"_s);
    a.sourceWord = word(1, u"H430"_s, u"אֱלֹהִים"_s);
    auto b = item(u"lex:H776"_s, u"אֶרֶץ"_s, u"land"_s);
    b.detail = u"Gen 1:1"_s;
    auto c = item(u"H430b"_s, u"אֵל"_s, u"gods"_s);
    // The item id is H430b but the word's key is " h430 ". It has to end up under the same key as
    // the first item, so the key is trimmed and put in upper case.
    c.sourceWord = word(3, u" h430 "_s, u"הָאֱלֹהִים"_s);
    // No key can be read from this item, so it gives no candidate and causes no error.
    auto d = item(u"no key"_s, u"?"_s, std::nullopt);
    auto e = item(u"H776"_s, u"אֶרֶץ"_s, u"earth"_s);
    e.morphology = u"HNcbsa"_s;
    // Five items become two candidates. H430 comes first because of a, but its gloss, word and
    // sample id 3 are those of c, the later item with the same key.
    pool.items = {a, b, c, d, e};
    const auto candidates = vocabCandidatesForPool(pool);
    QCOMPARE(candidates.size(), size_t(2));
    // The first key's place, the last item's content.
    QCOMPARE(candidates[0].strongsKey, u"H430"_s);
    QCOMPARE(candidates[0].gloss, std::optional(u"gods"_s));
    QCOMPARE(candidates[0].originalWord, std::optional(u"הָאֱלֹהִים"_s));
    // An item with a source word fills originalWord and leaves the lemma empty. The H776 item has
    // no source word, so its prompt becomes the lemma, its own morphology is used and there is no
    // sample word id.
    QVERIFY(!candidates[0].lemma);
    QCOMPARE(candidates[0].sampleWordId, std::optional(3));
    QCOMPARE(candidates[0].morphology, std::optional(u"HNcmpa"_s));
    QCOMPARE(candidates[0].source, VocabDeckCandidateSource::studyScope);
    QCOMPARE(candidates[1].strongsKey, u"H776"_s);
    QCOMPARE(candidates[1].lemma, std::optional(u"אֶרֶץ"_s));
    QCOMPARE(candidates[1].morphology, std::optional(u"HNcbsa"_s));
    QVERIFY(!candidates[1].sampleWordId);
}

void TestStudyScopeScreen::addScopeToDeck_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("outcome");   // the snack bar, or the route on top
    QTest::newRow("words") << QString() << AddToVocabDeckSheet::kRouteName;
    // No word's morphology matches this pattern, so the pool is empty and the page answers with a
    // message instead of opening the sheet.
    QTest::newRow("no words") << u"XX*"_s << u"No deck-ready Strong entries in this Study Scope."_s;
}

void TestStudyScopeScreen::addScopeToDeck()
{
    QFETCH(QString, pattern);
    QFETCH(QString, outcome);
    ScreenFixture f(focusScope([&](StudyScope& s) {
        if (!pattern.isEmpty())
            s.morphologyPattern = pattern;
    }));
    // The button waits for the scope's options, which a loaded machine may still be reading.
    QTRY_VERIFY(f.screen->addToDeckButton()->isEnabled());
    f.screen->addToDeckButton()->click();
    // An empty scope whose pool the screen has already counted may finish within the press; while
    // an add runs (the sheet holds it open), the button is off and a second press does nothing.
    QTRY_VERIFY(f.topRoute() == outcome || f.harness->snackText() == outcome);
    if (outcome == AddToVocabDeckSheet::kRouteName) {
        auto* sheet = qobject_cast<AddToVocabDeckSheet*>(f.harness->navigator().top()->content());
        QVERIFY(sheet && !sheet->candidates().empty());
        QVERIFY(f.screen->isAdding());   // until the sheet closes
        QVERIFY(!f.screen->addToDeckButton()->isEnabled());
        const int depth = f.harness->navigator().depth();
        // Called directly, since a click on a disabled button does nothing and would not reach the
        // guard inside the method. An unchanged navigator depth shows that no second sheet was
        // opened.
        f.screen->addCurrentScopeToDeck();
        QTest::qWait(50);
        QCOMPARE(f.harness->navigator().depth(), depth);
        // Closing the sheet ends the add, after which the button must be usable again. The row
        // without words reaches that state with no sheet.
        f.harness->navigator().pop();
    }
    QTRY_VERIFY(!f.screen->isAdding());
    QVERIFY(f.screen->addToDeckButton()->isEnabled());
}

void TestStudyScopeScreen::placement_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("score");   // -1: no skill stored
    QTest::addColumn<QString>("answer");   // the dialog's button, empty when no dialog comes
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("snack");
    // A score is stored here as well, yet no retake dialog appears: the sign-in check comes before
    // the look at the skills.
    QTest::newRow("signed out") << false << 300 << QString() << routes::studyScope
                                << u"Sign in before taking a placement test."_s;
    QTest::newRow("no skills") << true << -1 << QString() << routes::placementTest << QString();
    // Stored skills with a score of 0 count as not yet tested, so the test opens at once, as it
    // does with no skills. Only a score above 0 brings the question whether to retake.
    QTest::newRow("every score 0") << true << 0 << QString() << routes::placementTest << QString();
    QTest::newRow("a score, Cancel") << true << 420 << u"Cancel"_s << routes::studyScope << QString();
    QTest::newRow("a score, Continue") << true << 420 << u"Continue"_s << routes::placementTest << QString();
}

void TestStudyScopeScreen::placement()
{
    QFETCH(bool, signedIn);
    QFETCH(int, score);
    QFETCH(QString, answer);
    QFETCH(QString, route);
    QFETCH(QString, snack);
    ScreenFixture f;
    // The profile is replaced after the page was built, so the press has to read the current one
    // and not a state remembered from opening.
    if (!signedIn)
        f.profile = UserAccessProfile::signedOut();
    if (score >= 0) {
        for (auto skill : {LanguageSkill::reading, LanguageSkill::vocabulary}) {
            UserLanguageSkill row;
            row.skill = skill;
            // Reading keeps 0 and only vocabulary gets the score, so one scored skill among
            // several is enough to bring the dialog.
            row.score = skill == LanguageSkill::vocabulary ? score : 0;
            f.skills->saveLanguageSkill(row);
        }
    }
    f.screen->findChild<QPushButton*>(u"study-scope-placement-test-button"_s)->click();
    settle();
    if (!answer.isEmpty()) {
        QCOMPARE(f.topRoute(), u"retakePlacement"_s);
        bool pressed = false;
        // The dialog's buttons share one object name, so the right one is picked by its text. At
        // most one is clicked, since the first click may already close the dialog.
        for (auto* b : f.harness->navigator().findChildren<QPushButton*>(u"dialogAction"_s))
            if (b->isVisible() && b->text() == answer && !pressed) {
                b->click();
                pressed = true;
            }
        QVERIFY(pressed);
        settle();
    }
    QCOMPARE(f.topRoute(), route);
    QCOMPARE(f.harness->snackText(), snack);
}

// A build without a server has no accounts, so no placement test to invite to: the place says why.
void TestStudyScopeScreen::placementWithoutServer()
{
    // The learner is signed out as well, yet the page must show the note about the server and not
    // a button that asks for a sign-in which cannot happen.
    ScreenFixture f({}, std::nullopt, false, true, /*serverConfigured=*/false);
    f.profile = UserAccessProfile::signedOut();
    QVERIFY(!f.screen->findChild<QPushButton*>(u"study-scope-placement-test-button"_s));
    auto* note = f.screen->findChild<QLabel*>(u"placementNoServer"_s);
    QVERIFY(note);
    QCOMPARE(note->text(), u"Placement Test: No server is configured for this build."_s);
}

void TestStudyScopeScreen::realCorpusRows()
{
    if (!QFileInfo::exists(realCorpusPath()))
        QSKIP("the real corpus is not built");
    // The language and the part of speech are set both as single code and as list, the form a
    // scope has after one choice in each row.
    ScreenFixture f(focusScope([](StudyScope& s) {
        s.languageCode = u"H"_s;
        s.languageCodes = {u"H"_s};
        s.partOfSpeechCode = u"V"_s;
        s.partOfSpeechCodes = {u"V"_s};
    }), realCorpusPath());
    auto* builder = f.screen->focusBuilder();
    // The real corpus is large, so the options may take longer than the fixed wait of the fixture.
    // QTRY_VERIFY polls until they are there.
    QTRY_VERIFY(builder->languageRow()->options().size() >= 2);
    builder->setDetailExpanded(true);
    QCOMPARE(builder->detailRows().size(), size_t(5));
    // For a Hebrew verb the first of the five rows is Stem/Binyan.
    auto* stem = builder->detailRows().front();
    QTRY_VERIFY(stem->options().size() > 3);
    // The language row leaves its own condition out; the stems are Hebrew ones, most frequent first.
    QVERIFY(std::any_of(builder->languageRow()->options().begin(), builder->languageRow()->options().end(),
                        [](const MorphFilterOption& o) { return o.code == u"G"_s; }));
    QCOMPARE(stem->options().front().code, u"q"_s);
    stem->chips()->chip(stem->options().front().label)->click();
    settle();
    QCOMPARE(f.scope().stemCode, std::optional(u"q"_s));
    QCOMPARE(builder->detailSummary(), u"stem q"_s);
    // Proper nouns through the part-of-speech row.
    builder->partOfSpeechChips()->chip(u"Proper Nouns"_s)->click();
    settle();
    QCOMPARE(f.scope().properTypeCode, std::optional(u"*"_s));
    QVERIFY(!builder->excludeProperNouns()->isChecked());
    // Moving from verbs to proper nouns clears the stem, which has no meaning for a noun, and
    // swaps the verb rows for the noun ones.
    QVERIFY(!f.scope().stemCode);
    QCOMPARE(labelsOf(activeMorphRows(f.scope())), (QStringList{u"Gender"_s, u"Number"_s, u"State"_s, u"Proper/common"_s}));
    runTask(f.scopes().refreshPoolCount());
    settle();
    QVERIFY(f.scopes().poolCount().value_or(0) > 10);
}

// With ZYV_TEST_SHOTS set: the page with a focus and with a deck, light and dark.
void TestStudyScopeScreen::screenshots()
{
    // Falls back to the fixture corpus, so the page can be drawn without the real database, with
    // fewer matching words.
    const QString corpus = QFileInfo::exists(realCorpusPath()) ? realCorpusPath() : QString();
    ScreenFixture f(focusScope([](StudyScope& s) {
        s.languageCode = u"H"_s;
        s.languageCodes = {u"H"_s};
        s.partOfSpeechCode = u"V"_s;
        s.partOfSpeechCodes = {u"V"_s};
        s.stemCode = u"q"_s;
        // Two bands and a range of books without chapters are chosen to fill the rows that stay
        // small in a plain scope.
        s.frequencyRanges = {{500, std::nullopt}, {5, 9}};
        s.corpus = StudyCorpus::custom;
        s.customStartBook = 1;
        s.customEndBook = 5;
    }), corpus.isEmpty() ? std::nullopt : std::optional(corpus));
    runTask(f.scopes().saveCurrentScope(u"Torah verbs"_s));
    runTask(f.scopes().refreshPoolCount());
    f.screen->focusBuilder()->setDetailExpanded(true);
    settle(300);
    saveThemeShots(*f.harness, u"study-scope-focus"_s, [] {});
    VocabDeck deck;
    deck.deckId = u"d1"_s;
    deck.name = u"Psalm 23"_s;
    f.decks->saveDeck(deck);
    StudyScopeChanges c;
    c.source = StudyScopeSource::deck;
    c.deckId = u"d1"_s;
    f.update(f.scope().copyWith(c));
    // The deck was saved while the page was open. Opening and closing the library makes the page
    // read its decks again, so the picture shows the chip.
    f.screen->findChild<QPushButton*>(u"manageDecks"_s)->click();
    settle();
    f.harness->navigator().pop();
    settle(300);
    saveThemeShots(*f.harness, u"study-scope-deck"_s, [] {});
}

// The moc include stands after the end of the namespace, because the code moc generates names the
// class with its namespace and must be compiled at global scope.
ZYV_QTEST_MAIN(TestStudyScopeScreen)
} // namespace tst_study_scope_screen
#include "tst_study_scope_screen.moc"
