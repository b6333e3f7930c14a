/*
 * Checks how word frequencies become bands and text colours, how the frequency data is loaded and
 * shared, and how an example verse is picked for a word. The band and colour cases call the code
 * directly with literal inputs. The load and example cases go through a scripted repository, which
 * counts its reads, can fail on demand and stands for a new connection once its worker is
 * replaced. Loads and cached gradients outlive a single case: loads are cleared before each one,
 * while the gradient case has to allow for pairs left by others.
 */
#include "data/bible_repository.h"
#include "shared/widgets/reader_vocabulary.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace zyv;
using zyv::test::runTask;

namespace tst_reader_vocabulary {

namespace {

// A repository whose answers the test scripts; its connection can be replaced by a new one.
class ScriptedRepository : public BibleRepository {
public:
    ScriptedRepository() : BibleRepository(PendingCorpusConnection()) {}

    // Identifies the current connection. Putting in a new worker changes the generation reported
    // below, which makes earlier loads stale.
    CorpusConnection worker = newWorker();
    int frequencyReads = 0;
    // Number of coming frequency reads that are to throw; each failing read takes one off.
    int failReads = 0;
    ReaderLexicalFrequencies frequencies;
    std::optional<StrongsDetails> details;
    VerseWordsByReference verseWords;

    static CorpusConnection newWorker()
    {
        // The opener yields a null database, so the worker serves for its id and lifetime, not for
        // queries.
        return std::make_shared<DbWorker>(DbWorker::Opener([] { return std::unique_ptr<sql::Database>(); }));
    }

    QCoro::Task<CorpusConnectionGeneration> connectionGeneration() const override
    {
        co_return CorpusConnectionGeneration{worker->id(), worker};
    }
    QCoro::Task<ReaderLexicalFrequencies> readerLexicalFrequencies() override
    {
        // Counted before the wait and the possible throw, so failed reads count too.
        ++frequencyReads;
        // The 5 ms wait keeps the first load unfinished while a second one starts. If the read
        // answered at once, the second call would merely find a finished load and the sharing
        // would go untested.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
        if (failReads > 0) {
            --failReads;
            throw std::runtime_error("corpus unavailable");
        }
        auto copy = frequencies;
        co_return copy;
    }
    QCoro::Task<std::optional<StrongsDetails>> strongsDetails(QString) override
    {
        // The key is ignored, so every lookup gets the same details. Telling one key from another
        // is then left to the match against the verse words.
        auto copy = details;
        co_return copy;
    }
    QCoro::Task<VerseWordsByReference> verseWordsForReferences(std::vector<VerseCoordinates>) override
    {
        auto copy = verseWords;
        co_return copy;
    }
};

VerseWord word(int64_t id, int verse, const QString& key)
{
    VerseWord w;
    w.wordId = id;
    w.bookId = 40;
    w.chapter = 5;
    w.verse = verse;
    // An empty key leaves strongsKey as VerseWord sets it up.
    if (!key.isEmpty())
        w.strongsKey = key;
    return w;
}

} // namespace

class TestReaderVocabulary : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row as well as each plain case, so no case starts with
    // another's finished load.
    void init() { ReaderVocabulary::clearLoads(); }
    void bands_data();
    void bands();
    void gradientRules_data();
    void gradientRules();
    void oklabRoundTrip();
    void gradientCacheEmptiesAt128();
    void sharedLoadFailureAndGeneration();
    void exampleScore();
};

void TestReaderVocabulary::bands_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("band");   // -1: none
    // The rows fix points on each language's scale. The same count can differ by language: 8 is
    // band 1 in Aramaic, while 10 in Greek is only band 2. A count of 0 still gets band 4, but a
    // negative one gets none.
    QTest::newRow("hebrew family of 20 is band 1") << "H1254a" << 1;
    QTest::newRow("hebrew 70") << "H430" << 0;
    QTest::newRow("hebrew 2") << "H2" << 4;
    QTest::newRow("hebrew 0") << "H3" << 4;
    QTest::newRow("hebrew 6") << "H6" << 2;
    QTest::newRow("aramaic 17") << "H10" << 0;
    QTest::newRow("aramaic 8") << "H11" << 1;
    QTest::newRow("greek 40") << "G40" << 0;
    QTest::newRow("greek 10") << "G10" << 2;
    QTest::newRow("greek 3") << "G3" << 3;
    QTest::newRow("no language") << "H99" << -1;
    QTest::newRow("no count") << "G77" << -1;
    QTest::newRow("negative count") << "G5" << -1;
    QTest::newRow("unknown letter") << "H8" << -1;
}

void TestReaderVocabulary::bands()
{
    QFETCH(QString, key);
    QFETCH(int, band);
    // H1254 and H1254a are one family: 12 + 8 = 20.
    const ReaderVocabulary vocabulary(
        {{"H1254", 12}, {"H1254a", 8}, {"H0430", 70}, {"H2", 2}, {"H3", 0}, {"H6", 6}, {"H10", 17}, {"H11", 8},
         {"G40", 40}, {"G10", 10}, {"G3", 3}, {"H99", 500}, {"G5", -1}, {"H8", 100}},
        {{"H1254a", "H"}, {"H430", "H"}, {"H2", "H"}, {"H3", "H"}, {"H6", "H"}, {"H10", "A"}, {"H11", "A"}, {"G40", "G"},
         {"G10", "G"}, {"G3", "G"}, {"G77", "G"}, {"G5", "G"}, {"H8", "X"}});
    const auto got = vocabulary.band(key);
    QCOMPARE(got.value_or(-1), band);
    // A word without a key has no band, whatever the vocabulary holds.
    QVERIFY(!vocabulary.band(std::nullopt));
}

void TestReaderVocabulary::gradientRules_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("background");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("light on dark") << QColor(0xE0, 0xE0, 0xE0) << QColor(0x12, 0x12, 0x12);
    QTest::newRow("blue on cream") << QColor(0x10, 0x30, 0xC0) << QColor(0xFF, 0xF8, 0xE7);
}

void TestReaderVocabulary::gradientRules()
{
    QFETCH(QColor, base);
    QFETCH(QColor, background);
    const auto gradient = frequencyGradient(base, background);
    QCOMPARE(gradient[0], base);
    // A base that is itself below 4.5 need only keep its own contrast. Black on white has 21, so
    // its bands must reach 4.5. The 1e-9 absorbs rounding when a band sits right on the limit.
    const double required = std::min(contrastRatio(base, background), 4.5) - 1e-9;
    for (int i = 1; i < 5; ++i) {
        QVERIFY(contrastRatio(gradient[i], background) >= required);
        for (int j = 0; j < i; ++j)
            QVERIFY(gradient[i] != gradient[j]);
    }
    // Band 4 leans to the target hue: bluish bases turn warm, others turn blue.
    const Oklab last = Oklab::fromColor(gradient[4]);
    if (Oklab::fromColor(base).b < -0.04)
        QVERIFY(last.a > Oklab::fromColor(base).a);
    else
        QVERIFY(last.b < Oklab::fromColor(base).b);
    // The cached lookup must agree with the gradient computed directly.
    QCOMPARE(ReaderVocabulary::color(base, background, 4), gradient[4]);
}

void TestReaderVocabulary::oklabRoundTrip()
{
    const QColor c(0x33, 0x99, 0xCC);
    const auto back = Oklab::fromColor(c).toColor();
    QVERIFY(back);
    // Names are compared because they hold the 8-bit channels, the precision the round trip has to
    // keep.
    QCOMPARE(back->name(), c.name());
    // This strong red-orange lies outside sRGB, so there is no colour to return; the conversion
    // must report that and not clamp.
    const Oklab outside{0.9, 0.4, 0.4};
    QVERIFY(!outside.toColor());
    const Oklab white = Oklab::fromColor(Qt::white);
    QVERIFY(qAbs(white.L - 1.0) < 1e-4);
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
}

void TestReaderVocabulary::gradientCacheEmptiesAt128()
{
    // Earlier cases may have cached pairs already: fill up to the bound with fresh ones.
    const QColor background(0xFA, 0xF7, 0xF0);
    // Each red value makes a new pair with this background. The 255 possible values are more than
    // enough for 128, and the loop stops as soon as the bound is reached.
    for (int i = 0; i < 255 && ReaderVocabulary::cachedGradientCount() < 128; ++i)
        ReaderVocabulary::color(QColor(i, 0, 0), background, 0);
    QCOMPARE(ReaderVocabulary::cachedGradientCount(), qsizetype(128));
    ReaderVocabulary::color(QColor(0, 0, 0), background, 2);   // cached already: no change
    QCOMPARE(ReaderVocabulary::cachedGradientCount(), qsizetype(128));
    // Green is new to the cache, which is full. It is emptied first and then takes this pair,
    // hence a count of 1 and not 129.
    ReaderVocabulary::color(QColor(0, 200, 0), background, 1);  // the 129th pair
    QCOMPARE(ReaderVocabulary::cachedGradientCount(), qsizetype(1));
}

void TestReaderVocabulary::sharedLoadFailureAndGeneration()
{
    ScriptedRepository repo;
    repo.frequencies.counts = {{"H430", 2600}};
    repo.frequencies.languages = {{"H430", "H"}};

    // Concurrent loads share one query.
    auto both = [](BibleRepository* r) -> QCoro::Task<std::pair<std::shared_ptr<const ReaderVocabulary>,
                                                                 std::shared_ptr<const ReaderVocabulary>>> {
        // Both loads start before either is awaited. Awaiting the first here would turn the second
        // into a plain cache hit.
        auto first = ReaderVocabulary::load(r);
        auto second = ReaderVocabulary::load(r);
        auto a = co_await std::move(first);
        auto b = co_await std::move(second);
        co_return std::make_pair(a, b);
    };
    const auto [a, b] = runTask(both(&repo));
    QCOMPARE(repo.frequencyReads, 1);
    QCOMPARE(a.get(), b.get());
    // A load after the shared one has finished still gets the same object, without another read.
    QCOMPARE(runTask(ReaderVocabulary::load(&repo)).get(), a.get());
    QCOMPARE(a->band(QStringLiteral("H430")).value_or(-1), 0);

    // A new connection reloads.
    repo.worker = ScriptedRepository::newWorker();
    const auto fresh = runTask(ReaderVocabulary::load(&repo));
    QCOMPARE(repo.frequencyReads, 2);
    // Since a is still held, its address cannot be reused, so different pointers do mean a new
    // object.
    QVERIFY(fresh.get() != a.get());

    // A failure reaches the caller and is not cached.
    repo.worker = ScriptedRepository::newWorker();
    // The new worker set just before is needed: with the old one the finished load would answer
    // and the scripted failure would never be reached.
    repo.failReads = 1;
    bool threw = false;
    try {
        runTask(ReaderVocabulary::load(&repo));
    } catch (const std::exception&) {
        threw = true;
    }
    QVERIFY(threw);
    QVERIFY(runTask(ReaderVocabulary::load(&repo)));
    // One shared read, one for the new connection, one that failed and one retry on the same
    // connection make 4.
    QCOMPARE(repo.frequencyReads, 4);
}

void TestReaderVocabulary::exampleScore()
{
    ScriptedRepository repo;
    StrongsDetails details;
    StrongsForm common, rare;
    // Verses by book, chapter and verse alone: the rest of a reference is not scored.
    auto at = [](int verse) { return StrongsFormRef{40, 5, verse, {}, 0}; };
    // Verse 1 is listed twice, so the candidates include a duplicate.
    common.refs = {at(1), at(2), at(1)};
    rare.refs = {at(3), at(4)};
    details.forms = {common, rare};
    repo.details = details;
    const QString key = QStringLiteral("G3056");
    // 5:1 lacks the key; 5:2 has 3 words with one rare neighbour (3 + 3 = 6); 5:3 has two words
    // and a frequent neighbour (2); 5:4 ties 5:3 and loses to the earlier verse.
    repo.verseWords.keys = {"40:5:1", "40:5:2", "40:5:3", "40:5:4"};
    repo.verseWords.words = {
        {VerseWordsByReference::keyFor(40, 5, 1), {word(1, 1, "G1")}},
        {VerseWordsByReference::keyFor(40, 5, 2), {word(2, 2, key), word(3, 2, "G2"), word(4, 2, "G1")}},
        {VerseWordsByReference::keyFor(40, 5, 3), {word(5, 3, "G1"), word(6, 3, key)}},
        {VerseWordsByReference::keyFor(40, 5, 4), {word(7, 4, key), word(8, 4, "G1")}},
    };
    // The counts sit on either side of the limit for a rare neighbour: G2 with 9 is rare, G1 with
    // 10 is not. The lowest score wins, so 5:3 with 2 beats 5:2 with 6.
    repo.frequencies.counts = {{"G1", 10}, {"G2", 9}};
    auto found = runTask(findVocabularyExample(&repo, key));
    QVERIFY(found);
    QCOMPARE(found->label, QStringLiteral("40 5:3"));
    // The id is that of the word carrying the key, the second in its verse, not of the verse's
    // first word.
    QCOMPARE(found->wordId, std::optional<int64_t>(6));

    // Without counts every neighbour is rare: 5:3 and 5:4 both score 5, the first stays.
    ReaderVocabulary::clearLoads();
    repo.worker = ScriptedRepository::newWorker();
    // The frequency read fails this time, yet an example must still come back. Now 5:2 scores 3 +
    // 3 + 3 = 9, and 5:3 scores 2 + 3 = 5.
    repo.failReads = 1;
    found = runTask(findVocabularyExample(&repo, key));
    QCOMPARE(found->label, QStringLiteral("40 5:3"));

    // A padded key finds the corpus's unpadded spelling; another sense letter is another word.
    found = runTask(findVocabularyExample(&repo, QStringLiteral("G03056")));
    QVERIFY(found);
    QCOMPARE(found->wordId, std::optional<int64_t>(6));
    QVERIFY(!runTask(findVocabularyExample(&repo, QStringLiteral("G3056a"))));

    // Without details there are no references to try, so there is no example even though the verse
    // words are still scripted.
    repo.details.reset();
    QVERIFY(!runTask(findVocabularyExample(&repo, key)));
}

ZYV_TEST_MAIN(TestReaderVocabulary)
} // namespace tst_reader_vocabulary
#include "tst_reader_vocabulary.moc"
