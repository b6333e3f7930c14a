/*
 * Checks how VIRI finds words that have a recording and turns them into listening rounds with four
 * written choices. Most tests build a pool of numbered items, then run either half of the path:
 * the availability walk, which asks a fake audio service for coverage and sources and returns
 * playable item ids, or the round builder, which takes those ids as a predicate and draws rounds
 * from the pool. The first test joins both halves and then walks again to show that found sources
 * are reused. The fake records its calls, so tests can assert which lookups were made as well as
 * what came back.
 */
#include "core/audio/audio_pack_repository.h"
#include "games/viri/viri_audio_availability.h"
#include "games/viri/viri_game.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

const QString kFourChoices =
    QStringLiteral("VIRI needs at least four audio-recognition choices. Broaden Study Scope and try again.");
const QString kNoRounds = QStringLiteral("VIRI could not build rounds from this Study Scope.");

// The installed recordings as a pack index would list them; every lookup and prefetch is noted.
class ListedAudio final : public LexiconAudioService {
public:
    // Coverage and playability are kept apart on purpose: a key may be listed for a language and
    // still have no file, which is how a test makes the walk pass over a covered word.
    std::map<BiblicalLanguage, QSet<QString>> covered;
    QSet<QString> playable;   // normalised keys with a file
    QStringList lookedUp;
    QStringList coverageAsked;
    std::vector<std::pair<BiblicalLanguage, QStringList>> prefetched;

    // The key is noted before the playable check, so failed lookups count in lookedUp too. Keys
    // are matched exactly as received, which means the caller must already have normalised them:
    // H40 has to arrive as H0040.
    QCoro::Task<std::optional<LexiconAudioSource>> audioFor(BiblicalLanguage language, QString key) override
    {
        lookedUp << key;
        if (!playable.contains(key))
            co_return std::nullopt;
        const QString folder = audioLanguageFolder(language);
        co_return LexiconAudioSource{QStringLiteral("lexicon.") + folder + QLatin1Char('.') + key,
                                     QStringLiteral("/packs/") + key + QStringLiteral(".mp3"), folder, key};
    }
    QCoro::Task<QSet<QString>> coverage(BiblicalLanguage language) override
    {
        coverageAsked << toWireId(language);
        const QSet<QString> keys = covered[language];   // a copy: co_return would move the member out
        co_return keys;
    }
    QCoro::Task<void> prefetchForStrongKeys(BiblicalLanguage language, int, QStringList keys) override
    {
        // Nothing is loaded here. The language and key list are kept in call order so that a test
        // can check how many prefetches were made and what the first one held.
        prefetched.emplace_back(language, keys);
        co_return;
    }
};

// Without a source word the id also serves as the recording key: item H40 is looked up as H0040.
// Ids in these pools are therefore written as Strong keys unless a test sets sourceWord itself.
StudyScopePoolItem item(const QString& key, const QString& word, const QString& gloss = QStringLiteral("gloss"),
                        BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    StudyScopePoolItem i;
    i.id = key;
    i.language = language;
    i.prompt = word;
    i.answer = gloss;
    return i;
}

// Four is both the least pool size and the number of choices in a round, so a pool of exactly four
// words leaves the builder no freedom over the distractors.
StudyScopePoolResult pool(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult r;
    r.items = std::move(items);
    r.minimumItems = 4;
    return r;
}

// n Hebrew lexical items H1…Hn, each its own word.
StudyScopePoolResult numbered(int n, int from = 1, BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    std::vector<StudyScopePoolItem> items;
    // Any language other than Greek gets the letter H. The letter has to suit the language because
    // the audio key is made from the id.
    const QChar letter = language == BiblicalLanguage::greek ? QLatin1Char('G') : QLatin1Char('H');
    for (int k = from; k < from + n; ++k)
        items.push_back(item(letter + QString::number(k), QStringLiteral("word%1").arg(k),
                             QStringLiteral("gloss %1").arg(k), language));
    return pool(std::move(items));
}

QString padded(const QString& key)
{
    // A key that cannot be normalised becomes an empty string, which matches none of the padded
    // keys used here.
    return normalizedLexiconAudioKey(key).value_or(QString());
}

QSet<QString> ids(const ViriRoundSet& set)
{
    QSet<QString> out;
    for (const auto& r : set.rounds)
        out.insert(r.id);
    return out;
}

auto inSet(const QSet<QString>& available)
{
    // The set is captured by copy because callers pass temporaries such as inSet({...}), which are
    // gone before a stored predicate would be called.
    return [available](const StudyScopePoolItem& i) { return available.contains(i.id); };
}

} // namespace

class TestViriRounds : public QObject {
    Q_OBJECT

private slots:
    void theWalkStopsAtTheTenthPlayableWord()
    {
        // Numbering starts at 0, so item k has id Hk and index k in the pool. The counts and
        // fractions below rely on that match.
        const StudyScopePoolResult p = numbered(60, 0);
        auto audio = std::make_shared<ListedAudio>();
        // Items 0 to 2 are covered but have no file; among 3 to 40 ten are playable, 3 and 40 included.
        const QList<int> playableItems{3, 7, 11, 15, 19, 23, 27, 31, 35, 40};
        QSet<QString> expected;
        for (int k = 0; k < 60; ++k) {
            audio->covered[BiblicalLanguage::hebrew].insert(padded(QStringLiteral("H%1").arg(k)));
            // Everything after item 40 is playable as well, so stopping at 40 can come only from
            // reaching ten finds and not from running out of files.
            if (playableItems.contains(k) || k > 40)
                audio->playable.insert(padded(QStringLiteral("H%1").arg(k)));
            if (playableItems.contains(k))
                expected.insert(QStringLiteral("H%1").arg(k));
        }
        auto availability = std::make_shared<ViriAudioAvailability>(audio);
        QStringList messages;
        std::vector<std::optional<double>> fractions;
        // The empty set means that no id is excluded, and 10 is the number of finds wanted. The
        // callback gathers messages and fractions in step, so one index reads both lists.
        const QSet<QString> found = runTask(ViriAudioAvailability::availableCorrectAnswerIds(
            availability, p, {}, 10, [&](const QString& m, std::optional<double> f) {
                messages << m;
                fractions.push_back(f);
            }));
        QCOMPARE(found, expected);
        QCOMPARE(audio->coverageAsked, QStringList{QStringLiteral("hebrew")});
        QCOMPARE(audio->lookedUp.size(), 41);   // items 0 to 40, none after the tenth find
        QCOMPARE(audio->lookedUp.last(), QStringLiteral("H0040"));
        // The next ten candidates are fetched ahead.
        QCOMPARE(audio->prefetched.size(), size_t(1));
        QStringList next;
        for (int k = 41; k <= 50; ++k)
            next << padded(QStringLiteral("H%1").arg(k));
        QCOMPARE(audio->prefetched.front().second, next);
        QCOMPARE(messages.first(), QStringLiteral("Checking Hebrew lexicon audio..."));
        QCOMPARE(messages[1], QStringLiteral("Checking installed lexicon audio 0/10"));
        // Index 0 holds the coverage message and index 1 the report for item 0, so index 41
        // belongs to item 40. Nine words have been found by then, and 40 of the 60 items are
        // behind it.
        QCOMPARE(messages[41], QStringLiteral("Checking installed lexicon audio 9/10"));
        QCOMPARE(*fractions[41], 40.0 / 60.0);
        QCOMPARE(messages.last(), QStringLiteral("Building VIRI rounds..."));
        QCOMPARE(fractions.back(), std::optional<double>(1.0));

        // The rounds are drawn from those ten, in random order.
        const auto set = ViriRoundSet::fromPool(p, inSet(found), {}, 10);
        // Ten rounds asked from ten available ids must use each id once, so comparing sets gives a
        // firm result although the draw is random.
        QCOMPARE(ids(set), expected);

        // A second leg finds its sources cached and looks nothing up again.
        audio->lookedUp.clear();
        // Excluding H3 leaves nine of the earlier finds, H7 to H40. The walk has to go one
        // playable word further to reach ten again, which is why H0041 is looked up while H0007
        // comes from the cache.
        const QSet<QString> excluded{QStringLiteral("H3")};
        const QSet<QString> again =
            runTask(ViriAudioAvailability::availableCorrectAnswerIds(availability, p, excluded, 10, {}));
        QVERIFY(!again.contains(QStringLiteral("H3")));
        QCOMPARE(again.size(), 10);
        QVERIFY(!audio->lookedUp.contains(QStringLiteral("H0007")));
        QVERIFY(audio->lookedUp.contains(QStringLiteral("H0041")));
    }

    void aShortWalkPrefetchesNothing()
    {
        auto audio = std::make_shared<ListedAudio>();
        audio->covered[BiblicalLanguage::greek] = {QStringLiteral("G0001")};
        audio->playable = {QStringLiteral("G0001")};
        auto availability = std::make_shared<ViriAudioAvailability>(audio);
        // Each report overwrites this value, so after a walk it holds the fraction of the last
        // message. The starting 0.5 is merely a value that is neither empty nor 1.0.
        std::optional<double> last = 0.5;
        const auto found = runTask(ViriAudioAvailability::availableCorrectAnswerIds(
            availability, numbered(6, 1, BiblicalLanguage::greek), {}, 10,
            [&](const QString&, std::optional<double> f) { last = f; }));
        QCOMPARE(found, QSet<QString>{QStringLiteral("G1")});
        // One covered word among six cannot reach the ten wanted, so the walk runs to the end of
        // the pool and no later candidates remain to fetch ahead.
        QVERIFY(audio->prefetched.empty());
        // Uncovered words are refused without a lookup.
        QCOMPARE(audio->lookedUp, QStringList{QStringLiteral("G0001")});

        audio->playable.clear();
        audio->lookedUp.clear();
        // A new object is needed because the first one has cached the source of G1 and would still
        // report it after the playable set is cleared.
        auto empty = std::make_shared<ViriAudioAvailability>(audio);
        QVERIFY(runTask(ViriAudioAvailability::availableCorrectAnswerIds(
                            empty, numbered(6, 1, BiblicalLanguage::greek), {}, 10,
                            [&](const QString&, std::optional<double> f) { last = f; }))
                    .isEmpty());
        // A walk that finds nothing ends on a report without a fraction, in contrast to the 1.0
        // that closes a successful walk.
        QCOMPARE(last, std::nullopt);
    }

    void coverage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("covered");
        const int he = int(BiblicalLanguage::hebrew), gr = int(BiblicalLanguage::greek);
        // The match works in one direction. A key without a letter is satisfied by a recorded
        // variant, so H430 finds H0430B, but a key that names variant A is not satisfied by
        // variant B.
        QTest::newRow("base key by its variant") << "H430" << he << true;
        QTest::newRow("other variant") << "H0430A" << he << false;
        QTest::newRow("exact variant") << "H0430B" << he << true;
        QTest::newRow("padded zeros") << "H00001" << he << true;
        QTest::newRow("lower case stays") << "h1" << he << false;
        QTest::newRow("blank") << "  " << he << false;
        QTest::newRow("greek") << "G25" << gr << true;
        QTest::newRow("language not read") << "G25" << int(BiblicalLanguage::aramaic) << false;
        // Padding gives H0043, which must not match H0430B merely because the unpadded digits
        // begin alike.
        QTest::newRow("a longer number") << "H43" << he << false;
    }
    void coverage()
    {
        QFETCH(QString, key);
        QFETCH(int, language);
        QFETCH(bool, covered);
        const ViriAudioAvailability::Coverage map{
            {BiblicalLanguage::hebrew, {QStringLiteral("H0430B"), QStringLiteral("H0001")}},
            {BiblicalLanguage::greek, {QStringLiteral("G0025")}},
        };
        // The language travels through the data table as an int and is cast back here. Aramaic has
        // no entry in the map, so that row also covers a language missing from it.
        QCOMPARE(ViriAudioAvailability::isCovered(key, map, BiblicalLanguage(language)), covered);
    }

    void sourcesAreKeptByLanguageAndNormalisedKey()
    {
        auto audio = std::make_shared<ListedAudio>();
        audio->covered[BiblicalLanguage::hebrew] = {QStringLiteral("H0430")};
        audio->playable = {QStringLiteral("H0430")};
        auto availability = std::make_shared<ViriAudioAvailability>(audio);
        // The id is no Strong key here, so the lookup must take its key from the source word:
        // H00430 is normalised to H0430. The result still names the item by its own id.
        auto withSource = item(QStringLiteral("lexicon:77"), QStringLiteral("אֱלֹהִים"));
        withSource.sourceWord = VerseWord();
        withSource.sourceWord->strongsKey = QStringLiteral("H00430");
        const auto found =
            runTask(ViriAudioAvailability::availableCorrectAnswerIds(availability, pool({withSource}), {}, 10, {}));
        QCOMPARE(found, QSet<QString>{QStringLiteral("lexicon:77")});
        QCOMPARE(audio->lookedUp, QStringList{QStringLiteral("H0430")});
        QCOMPARE(ViriAudioAvailability::cacheKey(QStringLiteral("H0430"), BiblicalLanguage::aramaic),
                 QStringLiteral("aramaic/H0430"));
        // The cache is asked with the unpadded H430 and still finds the entry stored for H0430, so
        // the key is normalised on reading as well. The same key under Aramaic is a separate entry
        // and stays empty.
        QCOMPARE(availability->cachedSource(QStringLiteral("H430"), BiblicalLanguage::hebrew)->id,
                 QStringLiteral("lexicon.hebrew.H0430"));
        QVERIFY(!availability->cachedSource(QStringLiteral("H430"), BiblicalLanguage::aramaic));
        QVERIFY(!availability->cachedSource(QString(), BiblicalLanguage::hebrew));
    }

    void marksDoNotMakeAnotherWord()
    {
        const QString plain = QStringLiteral("אֱלֹהִים");
        // This spelling differs from the plain one by a right-to-left mark, a zero-width joiner
        // and a trailing space. None of them shows on screen, so a learner would see two identical
        // choices.
        const QString marked = QStringLiteral("\u200Fאֱלֹ\u200Dהִים ");
        const auto p = pool({item(QStringLiteral("H1"), plain), item(QStringLiteral("H2"), marked),
                             item(QStringLiteral("H3"), QStringLiteral("אֶרֶץ")), item(QStringLiteral("H4"), QStringLiteral("מַיִם")),
                             item(QStringLiteral("H5"), QStringLiteral("יוֹם")), item(QStringLiteral("H6"), QStringLiteral("שָׁמַיִם"))});
        QCOMPARE(ViriRoundSet::normalizedWrittenWord(marked), plain);
        for (unsigned seed = 0; seed < 20; ++seed) {
            std::mt19937 random(seed);
            // H1 and H2 are one written word, which leaves five distinct words for six items.
            // Opening H2 and H3 gives two rounds, and twenty seeds vary which distractors are
            // drawn.
            const auto set = ViriRoundSet::fromPool(p, inSet({QStringLiteral("H2"), QStringLiteral("H3")}), {}, 10, &random);
            QCOMPARE(set.rounds.size(), size_t(2));
            for (const auto& r : set.rounds) {
                QCOMPARE(r.choices.size(), 4);
                QVERIFY(r.choices.count(plain) <= 1);
                QVERIFY(!r.choices.contains(marked));
                QVERIFY(r.choices.contains(r.answer));
                QCOMPARE(QSet<QString>(r.choices.begin(), r.choices.end()).size(), 4);
                if (r.id == QLatin1String("H2"))
                    QCOMPARE(r.answer, plain);   // the first spelling, as the choices show it
            }
        }
    }

    void languagesWithFourWords()
    {
        std::vector<StudyScopePoolItem> items = numbered(3).items;
        for (auto& i : numbered(6, 1, BiblicalLanguage::greek).items)
            items.push_back(i);
        // An empty predicate lets each item through, unlike inSet({}), which refuses each one. The
        // three Hebrew words drop out because their language cannot fill four choices, so six
        // Greek rounds remain of the ten asked.
        const auto set = ViriRoundSet::fromPool(pool(items), {}, {}, 10);
        QCOMPARE(set.rounds.size(), size_t(6));
        for (const auto& r : set.rounds)
            QCOMPARE(r.language, BiblicalLanguage::greek);

        std::vector<StudyScopePoolItem> three = numbered(3).items;
        for (auto& i : numbered(3, 1, BiblicalLanguage::greek).items)
            three.push_back(i);
        try {
            // Six words in total are not enough, since the four choices must share a language and
            // each language has three. The QFAIL after the call is reached only if no exception is
            // thrown.
            ViriRoundSet::fromPool(pool(three), {}, {}, 10);
            QFAIL("built");
        } catch (const ViriRoundBuildException& e) {
            QCOMPARE(e.message(), kFourChoices);
        }
    }

    void roundCounts_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rounds");
        QTest::newRow("10 of 25") << 25 << 10 << 10;
        QTest::newRow("4 of 4") << 4 << 10 << 4;
        // The number of rounds is the smaller of the playable words and the count, with the count
        // raised to at least one. So 25 and 10 give 10, 4 and 10 give 4, and 25 and 0 give 1.
        QTest::newRow("count 0 still one") << 25 << 0 << 1;
    }
    void roundCounts()
    {
        QFETCH(int, available);
        QFETCH(int, count);
        QFETCH(int, rounds);
        QSet<QString> open;
        for (int k = 1; k <= available; ++k)
            open.insert(QStringLiteral("H%1").arg(k));
        // The pool holds 30 words, more than are open in any row, so even the row with four
        // playable words has others to draw distractors from.
        const auto set = ViriRoundSet::fromPool(numbered(30), inSet(open), {}, count);
        QCOMPARE(int(set.rounds.size()), rounds);
        QCOMPARE(int(ids(set).size()), rounds);
    }

    void excludedAndUnplayableWordsStayDistractors()
    {
        const auto p = numbered(4);
        // H2 is playable but excluded, and H3 and H4 have no audio, so H1 is the one possible
        // answer. With four words in the pool, the other three must all appear as its choices.
        const auto set = ViriRoundSet::fromPool(p, inSet({QStringLiteral("H1"), QStringLiteral("H2")}),
                                                {QStringLiteral("H2")}, 10);
        QCOMPARE(set.rounds.size(), size_t(1));
        const ViriRound& r = set.rounds.front();
        QCOMPARE(r.id, QStringLiteral("H1"));
        QCOMPARE(r.gloss, QStringLiteral("gloss 1"));
        QCOMPARE(QSet<QString>(r.choices.begin(), r.choices.end()),
                 (QSet<QString>{"word1", "word2", "word3", "word4"}));
        QVERIFY(r.isCorrect(QStringLiteral("word1")));

        try {
            // There are enough words for four choices here but none may be the answer, so the
            // second message is expected instead of the one about too few choices.
            ViriRoundSet::fromPool(p, inSet({}), {}, 10);
            QFAIL("built");
        } catch (const ViriRoundBuildException& e) {
            QCOMPARE(e.message(), kNoRounds);
        }
    }

    // A two-word name beside one-word choices gives itself away: choices of the answer's word
    // count come first, others only where too few are left.
    void choicesShareTheAnswersWordCount_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("alike");   // choices besides the answer with its word count
        QTest::newRow("one word among many") << "word1" << 3;
        // The pool holds two names of two words. When one is the answer just one alike is left,
        // and the other two places fall to single words.
        QTest::newRow("two words, two alike in the pool") << "נֵרְגַל שַׂרְאֶצֶר" << 1;
    }

    void choicesShareTheAnswersWordCount()
    {
        QFETCH(QString, answer);
        QFETCH(int, alike);
        StudyScopePoolResult p = numbered(8);
        p.items.push_back(item(QStringLiteral("H5371"), QStringLiteral("נֵרְגַל שַׂרְאֶצֶר")));
        p.items.push_back(item(QStringLiteral("H5372"), QStringLiteral("בֵּית לֶחֶם")));
        for (unsigned seed = 1; seed <= 30; ++seed) {
            std::mt19937 random(seed);
            // Eight numbered words and two names make ten items for ten rounds, so each word is an
            // answer once per seed and the loop below meets the wanted one.
            const auto set = ViriRoundSet::fromPool(p, {}, {}, 10, &random);
            for (const ViriRound& r : set.rounds) {
                if (r.answer != answer)
                    continue;
                // Words are counted as spaces plus one: word1 gives 1 and a two-word name gives 2.
                // This relies on single spaces and none at the ends.
                const auto words = [](const QString& text) { return text.count(QLatin1Char(' ')) + 1; };
                int same = 0;
                for (const QString& choice : r.choices)
                    if (choice != r.answer && words(choice) == words(r.answer))
                        ++same;
                QCOMPARE(r.choices.size(), 4);
                QVERIFY2(same == alike, qPrintable(r.choices.join(QStringLiteral(" | "))));
            }
        }
    }

    void theRecordingKeyIsTheSourceWordsAsGiven()
    {
        auto p = numbered(4);
        p.items[0].sourceWord = VerseWord();
        // The trailing space is deliberate. The round must carry the key unchanged, since
        // normalising is left to the audio lookup, while the playable check still goes by the item
        // id H1.
        p.items[0].sourceWord->strongsKey = QStringLiteral("H0430 ");
        p.items[0].detail = QStringLiteral("Gen 1:1");
        const auto set = ViriRoundSet::fromPool(p, inSet({QStringLiteral("H1")}), {}, 10);
        QCOMPARE(set.rounds.front().strongKey, QStringLiteral("H0430 "));
        QCOMPARE(set.rounds.front().reference, QStringLiteral("Gen 1:1"));
        QVERIFY(set.rounds.front().sourceWord);
    }
};

ZYV_QTEST_GUILESS_MAIN(TestViriRounds)
#include "tst_viri_rounds.moc"
