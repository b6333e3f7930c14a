/*
 * Exercises StudyScopeController against preferences and decks kept in a test home, with the
 * corpus replaced by scripted counts in all tests but one. A test usually pushes a scope parsed
 * from JSON through update() or load(), then reads back the scope, the pool count, its error and
 * the stored preference text. The scripted corpus also records the filters it was asked for, so a
 * test can tell a count made by the corpus from one the controller made by itself. runTask carries
 * a coroutine to its end; only the test of overlapping updates starts its tasks by hand and
 * releases their counts in a chosen order.
 */
#include "../../core/user_data/vocab_deck_fixture.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/user_data/user_data_backup_service.h"
#include "data/bible_repository.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "features/play/study_scope/study_scope_summary.h"
#include "platform/async/db_worker.h"
#include "platform/preferences/preferences.h"
#include "support/task_runner.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace Qt::StringLiterals;

namespace tst_study_scope_controller {

namespace {

// A corpus whose counts the test scripts: answered at once from `answer`, or, with `hold`, each
// held until the test opens its gate.
class ScriptedBible final : public BibleRepository {
public:
    // The base class gets a default-constructed pending connection. That is enough here because
    // the overridden count below answers without touching it.
    ScriptedBible() : BibleRepository(PendingCorpusConnection()) {}

    // One held count. The promise only ends the wait and the result travels in `value`, so the
    // same wait can end in a number or in a failure.
    struct Gate {
        QPromise<void> promise;
        std::optional<int64_t> value;   // none: the count fails
    };

    // Replaceable per test. An exception thrown from it passes through the coroutine to the
    // awaiting controller, which is how failedCount scripts a broken corpus.
    std::function<int64_t(const StudyScopeFilter&)> answer = [](const StudyScopeFilter&) { return 0; };
    bool hold = false;
    // Grows together with `grouped`, one entry per call and in call order, so the same index in
    // both means the same request. They are cleared together for that reason.
    std::vector<StudyScopeFilter> filters;
    std::vector<bool> grouped;
    // Shared with the suspended coroutine, which keeps its own pointer in its frame. Growth of
    // this vector therefore does not disturb a count that is still waiting.
    std::vector<std::shared_ptr<Gate>> gates;

    // Both parameters are taken by value, so they outlive the suspension. Only the presence of
    // `group` is recorded and nothing is cancelled for it: an overtaken count still returns its
    // number here, and the controller itself must refuse to show it.
    QCoro::Task<int64_t> scopedWordPoolCount(StudyScopeFilter filter, std::optional<SupersedingRequests> group) override
    {
        // Recorded before any wait, so a test sees a request as soon as it is made and not only
        // once it is answered.
        filters.push_back(filter);
        grouped.push_back(group.has_value());
        if (!hold)
            co_return answer(filter);
        auto gate = std::make_shared<Gate>();
        gate->promise.start();
        // Must come before the await. Once suspended, the coroutine can only be resumed through
        // this entry, and waiting for the size of `gates` tells the test that the request has
        // arrived.
        gates.push_back(gate);
        co_await gate->promise.future();
        // Read only after the wait, because open() fills it in just before it finishes the
        // promise.
        if (!gate->value)
            throw std::runtime_error("disk I/O error");
        co_return *gate->value;
    }

    // Gates are numbered in the order the counts were asked. An index that has not been asked for
    // yet makes at() throw instead of reading past the end.
    void open(size_t index, std::optional<int64_t> value)
    {
        // The value goes in first, since finishing the promise may let the coroutine read it.
        gates.at(index)->value = value;
        gates.at(index)->promise.finish();
    }
};

// The member order matters: the controller takes references to the corpus, the decks and the
// preferences, so it is built last and destroyed first. The home directory and the decks come from
// the base and exist before all of these members.
struct Fixture : DeckFixture {
    ScriptedBible bible;
    Preferences prefs{home.file(u"prefs.json"_s)};
    StudyScopeController controller{bible, decks, prefs};
};

// A field of the wrong type throws, so such a slip in a test literal shows up at once. An unknown
// corpus name, by contrast, reads as "all" without complaint.
StudyScope scopeOf(const QString& text)
{
    return StudyScope::fromJson(jsonutil::parse(text));
}

} // namespace

// Holds no data of its own. Each slot that needs a controller builds a new one with its own
// preferences, so no scope or saved list passes from one test or data row to the next.
class TestStudyScopeController : public QObject {
    Q_OBJECT
private slots:
    void loadStoredValues_data();
    void loadStoredValues();
    void quickUpdatesShowTheLastCount();
    void failedCount();
    void deckCounts();
    void broadening_data();
    void broadening();
    void broadeningApplied();
    void broadeningRealCorpus();
    void summary_data();
    void summary();
    void savedScopes();
    void savedScopesStayWithinWhatABackupCarries();
};

// Each row stores at most one of the two keys, so the outcome can be put down to that value alone.
// An unreadable active scope has to give the default corpus "all", and an unreadable saved list an
// empty one.
void TestStudyScopeController::loadStoredValues_data()
{
    QTest::addColumn<QString>("active");   // empty: not stored
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("corpus");
    QTest::addColumn<QStringList>("savedNames");
    QTest::newRow("first start") << QString() << QString() << u"all"_s << QStringList();
    QTest::newRow("active not JSON") << u"{corpus: torah"_s << QString() << u"all"_s << QStringList();
    QTest::newRow("active an array") << u"[{\"corpus\":\"torah\"}]"_s << QString() << u"all"_s << QStringList();
    // One field of the wrong type rejects the whole scope. The readable "torah" beside it is not
    // kept, so the corpus is "all".
    QTest::newRow("active minFrequency text") << u"{\"corpus\":\"torah\",\"minFrequency\":\"5\"}"_s << QString()
                                              << u"all"_s << QStringList();
    QTest::newRow("active readable") << u"{\"corpus\":\"torah\"}"_s << QString() << u"torah"_s << QStringList();
    // An element that is no object at all is skipped, and the entry before it survives.
    QTest::newRow("saved with a number") << QString() << u"[{\"name\":\"A\",\"scope\":{}},5]"_s << u"all"_s
                                         << QStringList{u"A"_s};
    // Differs from the row above: the second element is an object, but its numeric name is a type
    // error. That drops the whole list, including the good entry "A".
    QTest::newRow("saved with a bad object")
        << QString() << u"[{\"name\":\"A\",\"scope\":{}},{\"name\":3}]"_s << u"all"_s << QStringList();
    QTest::newRow("saved not an array") << QString() << u"{\"name\":\"A\"}"_s << u"all"_s << QStringList();
    QTest::newRow("saved not JSON") << QString() << u"[{"_s << u"all"_s << QStringList();
}

void TestStudyScopeController::loadStoredValues()
{
    QFETCH(QString, active);
    QFETCH(QString, saved);
    QFETCH(QStringList, savedNames);
    // The controller is already built when the preferences are filled below. The test therefore
    // relies on load() reading them, not the constructor.
    Fixture f;
    if (!active.isEmpty())
        f.prefs.setString(StudyScopeController::kActiveKey, active);
    if (!saved.isEmpty())
        f.prefs.setString(StudyScopeController::kSavedKey, saved);
    // The same number for any filter: load() must end with a finished count in every row,
    // including those that fell back to the default scope.
    f.bible.answer = [](const StudyScopeFilter&) { return 15352; };
    runTask(f.controller.load());
    QTEST(toWireId(f.controller.scope().corpus), "corpus");
    QStringList names;
    for (const auto& s : f.controller.savedScopes())
        names << s.name;
    QCOMPARE(names, savedNames);
    QCOMPARE(f.controller.poolCount(), std::optional<int64_t>(15352));
    QVERIFY(!f.controller.isCountingPool());
    // Reading never rewrites what was stored.
    QCOMPARE(f.prefs.getString(StudyScopeController::kSavedKey).value_or(QString()), saved);
}

void TestStudyScopeController::quickUpdatesShowTheLastCount()
{
    // Two updates overlap and their counts end in the order they were asked. Only the later
    // scope's number may be shown, although the earlier one arrives while counting is still under
    // way.
    Fixture f;
    f.bible.hold = true;
    QSignalSpy told(&f.controller, &ChangeNotifier::changed);
    bool firstDone = false, secondDone = false;
    // Turns the end of a task into a flag that qWaitFor can poll. The task is moved into the
    // parameter, so it lives in the coroutine frame, and the lambda captures nothing that could go
    // out of scope before it ends.
    auto run = [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
        co_await std::move(t);
        *done = true;
    };
    auto first = run(f.controller.update(scopeOf(u"{\"corpus\":\"torah\"}"_s)), &firstDone);
    auto second = run(f.controller.update(scopeOf(u"{\"corpus\":\"gospels\"}"_s)), &secondDone);
    // Both requests must be waiting before either gate is opened, otherwise the counts would not
    // overlap.
    QVERIFY(QTest::qWaitFor([&] { return f.bible.gates.size() == 2; }));
    // The new scope is visible while its count is still held, so readers of the controller do not
    // wait for the corpus to see the choice.
    QCOMPARE(f.controller.scope().corpus, StudyCorpus::gospels);
    // Counts meant for display carry a superseding group, unlike the broadening counts checked
    // further down.
    QCOMPARE(f.bible.grouped, (std::vector<bool>{true, true}));

    // The overtaken count ends first: it shows nothing and counting goes on.
    const auto toldBefore = told.count();
    f.bible.open(0, 7);
    QVERIFY(QTest::qWaitFor([&] { return firstDone; }));
    // Listeners are told even though the 7 is thrown away, so a notification does not imply that a
    // new count is there.
    QVERIFY(told.count() > toldBefore);
    QVERIFY(f.controller.isCountingPool());
    // Neither the 7 nor an older number stands in while the second count runs.
    QCOMPARE(f.controller.poolCount(), std::nullopt);

    f.bible.open(1, 42);
    QVERIFY(QTest::qWaitFor([&] { return secondDone; }));
    QVERIFY(!f.controller.isCountingPool());
    QCOMPARE(f.controller.poolCount(), std::optional<int64_t>(42));
    // The stored text belongs to the last update, in the normalised form that toJsonText() writes
    // rather than the short literal passed in.
    QCOMPARE(f.prefs.getString(StudyScopeController::kActiveKey),
             std::optional(scopeOf(u"{\"corpus\":\"gospels\"}"_s).toJsonText()));
}

void TestStudyScopeController::failedCount()
{
    Fixture f;
    // The return type is spelled out because the body only throws, and a lambda deduced as void
    // would not fit the int64_t signature.
    f.bible.answer = [](const StudyScopeFilter&) -> int64_t { throw std::runtime_error("disk I/O error"); };
    runTask(f.controller.update(scopeOf(u"{\"corpus\":\"torah\"}"_s)));
    QVERIFY(!f.controller.isCountingPool());
    QCOMPARE(f.controller.poolCount(), std::nullopt);
    // The message shown is a general one. The cause, "disk I/O error", appears only in the debug
    // log, which is checked next.
    QCOMPARE(f.controller.poolCountError(), std::optional(u"Could not calculate matching terms."_s));
    QCOMPARE(f.controller.scope().corpus, StudyCorpus::torah);   // the scope stays

    QLoggingCategory::setFilterRules(u"zyv.play.debug=true"_s);
    // Has to be registered before the failing count. Qt Test fails the test if the expected
    // message does not turn up.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Study Scope pool count failed: disk I/O error"_s));
    runTask(f.controller.refreshPoolCount());
    // Filter rules apply to the whole process, so they are put back before the next step and the
    // tests that follow.
    QLoggingCategory::setFilterRules(QString());

    // The next good count clears the error.
    f.bible.answer = [](const StudyScopeFilter&) { return 12; };
    // Recounts the scope already set, so recovery from an error needs no change of scope.
    runTask(f.controller.refreshPoolCount());
    QCOMPARE(f.controller.poolCountError(), std::nullopt);
    QCOMPARE(f.controller.poolCount(), std::optional<int64_t>(12));
}

void TestStudyScopeController::deckCounts()
{
    Fixture f;
    f.deck(u"d1"_s);
    // The deck ends up with two distinct keys: the second entry is H430 again once its blanks are
    // trimmed, and H776 is removed below. H430 and G2316 remain.
    f.item(u"d1"_s, u"H430"_s, 0);
    f.item(u"d1"_s, u" H430 "_s, 1, u"dup"_s);
    f.item(u"d1"_s, u"G2316"_s, 2);
    f.item(u"d1"_s, u"H776"_s, 3);
    f.decks.removeItem(u"d1"_s, u"H776"_s);
    // Ten per key, so the result tells who counted: 2 means the controller counted the deck's
    // keys, 20 means it passed two keys to the corpus.
    f.bible.answer = [](const StudyScopeFilter& filter) { return filter.strongsKeys.size() * 10; };

    // A deck id made only of blanks counts as no deck chosen. The pool is then a finished count of
    // 0, not an absent one.
    runTask(f.controller.update(scopeOf(u"{\"source\":\"deck\",\"deckId\":\"  \"}"_s)));
    QCOMPARE(f.controller.poolCount(), std::optional<int64_t>(0));
    QCOMPARE(f.controller.summary(), u"Deck: Choose a vocabulary deck"_s);

    // Lexical forms: the deck's own distinct keys, without asking the corpus.
    runTask(f.controller.update(scopeOf(u"{\"source\":\"deck\",\"deckId\":\" d1 \"}"_s)));
    QCOMPARE(f.controller.poolCount(), std::optional<int64_t>(2));
    QVERIFY(f.bible.filters.empty());
    QCOMPARE(f.controller.summary(), u"Deck vocabulary"_s);

    // Verse forms: the corpus counts the forms of those keys wherever they stand.
    runTask(f.controller.update(scopeOf(u"{\"source\":\"deck\",\"deckId\":\"d1\",\"formSource\":\"context\"}"_s)));
    QCOMPARE(f.controller.poolCount(), std::optional<int64_t>(20));
    // Exactly one request after three updates, so the blank deck and the lexical deck were both
    // counted without the corpus.
    QCOMPARE(f.bible.filters.size(), size_t(1));
    // The keys arrive trimmed, without the repeat or the removed item, and in the order of their
    // positions in the deck.
    QCOMPARE(f.bible.filters[0].strongsKeys, (QStringList{u"H430"_s, u"G2316"_s}));
    QVERIFY(f.bible.filters[0].useContextForms);
    QVERIFY(!f.bible.filters[0].excludeProperNouns);
}

void TestStudyScopeController::broadening_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("counts");     // which filters reach 10 (see below)
    QTest::addColumn<QString>("expected");   // the broadened scope's JSON fields that matter
    // "corpus": only a filter without book bounds reaches 10; "corpus+frequency": it needs both
    // limits gone; "never": nothing, not even the default scope, reaches 10.
    QTest::newRow("single step keeps the nouns")
        << u"{\"corpus\":\"torah\",\"partOfSpeechCode\":\"N\"}"_s << u"corpus"_s
        << u"{\"partOfSpeechCode\":\"N\"}"_s;
    // The script gives 5 while either limit stands and 10 once both are gone. Dropping only the
    // corpus or only the frequency is not enough, so the steps have to add up to the default
    // scope.
    QTest::newRow("cumulative steps")
        << u"{\"corpora\":[\"torah\"],\"minFrequency\":100}"_s << u"corpus+frequency"_s << u"{}"_s;
    // When even the default scope stays at 3, the last resort is the default scope with proper
    // nouns allowed as well.
    QTest::newRow("default scope too small")
        << u"{\"corpus\":\"torah\",\"minFrequency\":100,\"stemCode\":\"q\",\"languageCode\":\"H\"}"_s
        << u"never"_s << u"{\"excludeProperNouns\":false}"_s;
    // A deck scope comes back as it was, however small its pool is.
    QTest::newRow("deck scope unchanged") << u"{\"source\":\"deck\",\"deckId\":\"d\"}"_s << u"never"_s
                                          << u"{\"source\":\"deck\",\"deckId\":\"d\"}"_s;
}

void TestStudyScopeController::broadening()
{
    QFETCH(QString, active);
    QFETCH(QString, counts);
    QFETCH(QString, expected);
    Fixture f;
    f.bible.answer = [counts](const StudyScopeFilter& filter) -> int64_t {
        // Both fields are looked at because a single named corpus may set only the start and end
        // books, while several corpora set only the ranges.
        const bool bounded = filter.startBook || !filter.corpusRanges.empty();
        const bool frequency = filter.minFrequency || filter.maxFrequency || !filter.frequencyRanges.empty();
        if (counts == u"corpus"_s)
            return bounded ? 3 : 40;
        if (counts == u"corpus+frequency"_s)
            return bounded || frequency ? 5 : 10;
        return 3;
    };
    runTask(f.controller.update(scopeOf(active)));
    // Forgets the request made by update() above, which does carry a group, so that the last check
    // sees the broadening counts alone.
    f.bible.filters.clear();
    f.bible.grouped.clear();
    const StudyScope broadened = runTask(f.controller.minimalPlayableBroadening());
    // Compared as normalised JSON, so the short expected literal gets the same defaults as the
    // result. A limit left behind in any stored field shows as a difference.
    QCOMPARE(broadened.toJsonText(), scopeOf(expected).toJsonText());
    QCOMPARE(f.controller.scope().toJsonText(), scopeOf(active).toJsonText());   // nothing changed
    // Broadening counts neither overtake the shown count nor are overtaken by it.
    QVERIFY(std::none_of(f.bible.grouped.begin(), f.bible.grouped.end(), [](bool g) { return g; }));
}

void TestStudyScopeController::broadeningApplied()
{
    Fixture f;
    // "torah" sets a start book and gives 9. Without a corpus limit the count is 10, so the
    // smallest possible shortfall is tested.
    f.bible.answer = [](const StudyScopeFilter& filter) -> int64_t { return filter.startBook ? 9 : 10; };
    runTask(f.controller.update(scopeOf(u"{\"corpus\":\"torah\"}"_s)));
    QVERIFY(f.controller.isPoolTooSmall());   // 9 is too small, 10 is playable
    // Unlike minimalPlayableBroadening(), this also makes the result the active scope, stores it
    // and recounts it, as the checks below confirm one by one.
    const StudyScope applied = runTask(f.controller.applyMinimalPlayableBroadening());
    QCOMPARE(applied.corpus, StudyCorpus::all);
    QCOMPARE(f.controller.scope().toJsonText(), applied.toJsonText());
    QCOMPARE(f.prefs.getString(StudyScopeController::kActiveKey), std::optional(applied.toJsonText()));
    QCOMPARE(f.controller.poolCount(), std::optional<int64_t>(10));
    QVERIFY(!f.controller.isPoolTooSmall());
}

void TestStudyScopeController::broadeningRealCorpus()
{
    // The database is a build product, so the test is skipped where it has not been built.
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + u"/assets/db/zyv.sqlite"_s;
    if (!QFileInfo(path).isFile())
        QSKIP(qPrintable(u"real corpus not built at %1: run scripts/build-corpus"_s.arg(path)));
    DeckFixture decks;
    // Opened read-only, so the test cannot alter the corpus it shares with others.
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The worker is passed as an argument and not captured. A coroutine keeps its parameters in
    // its own frame, while captures would die with this temporary lambda.
    BibleRepository bible(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
    Preferences prefs(decks.home.file(u"prefs.json"_s));
    StudyScopeController controller(bible, decks.decks, prefs);

    const StudyScope active =
        scopeOf(u"{\"corpus\":\"torah\",\"partOfSpeechCode\":\"N\",\"morphologyPattern\":\"HX*\"}"_s);
    runTask(controller.update(active));
    // The starting point must be an empty pool, otherwise nothing would call for broadening.
    QCOMPARE(controller.poolCount(), std::optional<int64_t>(0));
    const StudyScope broadened = runTask(controller.minimalPlayableBroadening());
    // Removing the pattern alone is expected to make the pool playable, so the corpus and the part
    // of speech must both survive.
    QCOMPARE(broadened.toJsonText(), active.copyWith({.clearMorphologyPattern = true}).toJsonText());
}

void TestStudyScopeController::summary_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("summary");
    QTest::newRow("default") << u"{}"_s
                             << u"All Languages • All Forms • All • All Frequencies • No Proper Nouns • Lexical forms • "
                                "Adaptive • Play"_s;
    // The ranges take precedence: minFrequency 7 leaves no trace in the text. With
    // excludeProperNouns false that segment is left out, not replaced by another wording.
    QTest::newRow("two ranges")
        << u"{\"frequencyRanges\":[{\"max\":5},{\"min\":100}],\"minFrequency\":7,\"excludeProperNouns\":false}"_s
        << u"All Languages • All Forms • All • Up to 5 occurrences, 100+ occurrences • Lexical forms • Adaptive • Play"_s;
    // Codes without a known name, X and Q here, appear as they are. The pattern is trimmed, and a
    // band with both ends reads "1-5 occurrences".
    QTest::newRow("languages, parts, pattern, bounded band")
        << u"{\"languageCodes\":[\"H\",\"G\",\"X\"],\"partOfSpeechCodes\":[\"N\",\"PREP\",\"C\",\"Q\"],"
           "\"morphologyPattern\":\"  HV*  \",\"corpus\":\"generalEpistles\",\"minFrequency\":1,\"maxFrequency\":5,"
           "\"formSource\":\"context\",\"difficulty\":\"medium\",\"playMode\":\"study\"}"_s
        << u"Hebrew, Greek, X • Nouns, Prepositions, Conjunctions, Q • HV* • General Epistles • 1-5 occurrences • "
           "No Proper Nouns • Biblical context forms • Level 3 • Study Mode"_s;
    // A proper type replaces the plain "Nouns" that the code N would give, and a blank pattern
    // adds no empty segment between the bullets.
    QTest::newRow("proper nouns, blank pattern dropped")
        << u"{\"partOfSpeechCode\":\"N\",\"properTypeCode\":\"*\",\"morphologyPattern\":\"  \","
           "\"corpora\":[\"torah\",\"gospels\"],\"minFrequency\":50}"_s
        << u"All Languages • Proper Nouns • All • 50+ occurrences • No Proper Nouns • Lexical forms • Adaptive • Play"_s;
}

void TestStudyScopeController::summary()
{
    // Calls the free function directly, without a controller. The wording for decks is checked in
    // deckCounts, where the controller supplies it.
    QFETCH(QString, scope);
    QTEST(studyScopeSummary(scopeOf(scope)), "summary");
}

// 10,000 stored scopes (an older version kept them all) open as the newest that a backup can
// carry, and a new save keeps the list within it.
void TestStudyScopeController::savedScopesStayWithinWhatABackupCarries()
{
    Fixture f;
    const json scope = jsonutil::parse(u"{\"corpus\":\"torah\"}"_s);
    json many = json::array();
    for (int i = 0; i < 10000; ++i)
        many.push_back(SavedStudyScope{u"scope-%1"_s.arg(i), StudyScope::fromJson(scope)}.toJson());
    // Written straight to the preferences, past the controller's own saving, because saving
    // through it would keep the list within the limit from the start.
    f.prefs.setString(StudyScopeController::kSavedKey, encodeScoringJson(many));
    StudyScopeController reopened(f.bible, f.decks, f.prefs);
    runTask(reopened.load());
    const auto saved = reopened.savedScopes();
    // The bounds are loose on purpose of the check: how many entries fit depends on their encoded
    // size, so only "some, but not all" is required.
    QVERIFY(saved.size() > 10);
    QVERIFY(saved.size() < 10000);
    QCOMPARE(saved.back().name, u"scope-9999"_s);

    runTask(reopened.saveCurrentScope(u"newest"_s));
    const QString stored = *f.prefs.getString(StudyScopeController::kSavedKey);
    // The limit is measured in UTF-8 bytes, which can exceed the number of UTF-16 units that
    // QString::size() returns.
    QVERIFY(size_t(stored.toUtf8().size()) <= UserDataBackupService::kPreferenceValueLimit);
    QCOMPARE(reopened.savedScopes().back().name, u"newest"_s);
    // The new entry is slightly shorter than an old one ("newest" against "scope-9999", "all"
    // against "torah"), so giving up a single old entry makes enough room.
    QCOMPARE(reopened.savedScopes().size(), saved.size());   // the oldest made room
}

void TestStudyScopeController::savedScopes()
{
    Fixture f;
    QSignalSpy told(&f.controller, &ChangeNotifier::changed);
    runTask(f.controller.update(scopeOf(u"{\"corpus\":\"torah\"}"_s)));
    // Stored under the trimmed name "Torah", which is what lets the later save under that name
    // replace it.
    runTask(f.controller.saveCurrentScope(u"  Torah  "_s));
    runTask(f.controller.update(scopeOf(u"{\"corpus\":\"paul\"}"_s)));
    runTask(f.controller.saveCurrentScope(u"Paul"_s));
    runTask(f.controller.saveCurrentScope(u"   "_s));   // a blank name saves nothing
    runTask(f.controller.update(scopeOf(u"{\"corpus\":\"gospels\"}"_s)));
    const auto countsBefore = f.bible.filters.size();
    runTask(f.controller.saveCurrentScope(u"Torah"_s));   // replaces the first and moves to the end
    QCOMPARE(f.bible.filters.size(), countsBefore);        // saving does not recount

    // A copy of the list, so saved[0] can still be passed on after the controller has changed its
    // own.
    const auto saved = f.controller.savedScopes();
    QCOMPARE(saved.size(), size_t(2));
    QCOMPARE(saved[0].name, u"Paul"_s);
    QCOMPARE(saved[1].name, u"Torah"_s);
    // The replaced entry holds the scope active at the second save, gospels, and no longer the
    // torah of the first.
    QCOMPARE(saved[1].scope.corpus, StudyCorpus::gospels);
    const json stored = jsonutil::parse(*f.prefs.getString(StudyScopeController::kSavedKey));
    QCOMPARE(QString::fromStdString(stored.at(1).at("name").get<std::string>()), u"Torah"_s);
    QCOMPARE(QString::fromStdString(stored.at(1).at("scope").at("corpus").get<std::string>()), u"gospels"_s);

    // Applying makes the saved scope active. Deleting the entry afterwards leaves the active scope
    // alone, which the second controller confirms by still reading paul.
    runTask(f.controller.applySavedScope(saved[0]));
    QCOMPARE(f.controller.scope().corpus, StudyCorpus::paul);
    runTask(f.controller.deleteSavedScope(saved[0]));
    QCOMPARE(f.controller.savedScopes().size(), size_t(1));

    // A second controller over the same preferences reads both back.
    StudyScopeController again(f.bible, f.decks, f.prefs);
    runTask(again.load());
    QCOMPARE(again.scope().corpus, StudyCorpus::paul);
    QCOMPARE(again.savedScopes().size(), size_t(1));
    QCOMPARE(again.savedScopes()[0].name, u"Torah"_s);
}

// The test class is declared in this .cpp, so its moc output is included after it; without that
// the Q_OBJECT parts would not be defined.
ZYV_TEST_MAIN(TestStudyScopeController)
} // namespace tst_study_scope_controller
#include "tst_study_scope_controller.moc"
