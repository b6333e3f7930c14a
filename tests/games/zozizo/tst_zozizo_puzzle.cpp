// The ZOZIZO board: pairs from a pool and from LXX entries, the fair choice of pairs, the cards
// and their match rule, and the grid the cards are laid out in.
#include "core/user_data/vocab_deck_records.h"
#include "games/zozizo/zozizo_game.h"
#include "support/test_home.h"

#include <QTest>

#include <random>

using namespace zyv;

namespace tst_zozizo_puzzle {

namespace {

// Text goes in exactly as given, with no trimming, so a test can pass padded or blank strings and
// see what the puzzle code makes of them. The gloss is optional because a missing gloss and a
// blank one are separate cases below.
StudyScopePoolItem item(const QString& key, const QString& word, const std::optional<QString>& gloss,
                        BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    StudyScopePoolItem i;
    i.id = key;
    i.language = language;
    i.prompt = word;
    i.answer = gloss;
    return i;
}

// Target ids and required keys stay at their defaults here; a test that needs them sets them on
// the returned result.
StudyScopePoolResult pool(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult r;
    r.items = std::move(items);
    r.minimumItems = 1;
    return r;
}

// Sets only the id and the two texts; kind and languages keep the defaults of the type.
ZozizoPair pair(const QString& id, const QString& left, const QString& right)
{
    ZozizoPair p;
    p.id = id;
    p.leftText = left;
    p.rightText = right;
    return p;
}

// The ids run from H100 upwards in list order, so the tests can name a pair by its position: H104
// is the fifth and H109 the tenth. The count must not pass ten, since the word list is indexed
// without a bounds check. Glosses must stay unlike each other, or boards built from them could
// fall short of fair pairs.
std::vector<ZozizoPair> distinctPairs(int count)
{
    const std::vector<std::pair<QString, QString>> words = {
        {"בַּיִת", "house"}, {"מַיִם", "water"}, {"לֶחֶם", "bread"}, {"מֶלֶךְ", "king"},  {"אֶבֶן", "stone"},
        {"נָהָר", "river"},  {"חֶרֶב", "sword"}, {"לַיְלָה", "night"}, {"זָהָב", "gold"}, {"עָנָן", "cloud"}};
    std::vector<ZozizoPair> out;
    for (int i = 0; i < count; ++i)
        out.push_back(pair(QStringLiteral("H%1").arg(100 + i), words[size_t(i)].first, words[size_t(i)].second));
    return out;
}

// The defaults describe a Hebrew entry: corpus 1 with a morphology code starting "H:". Lemma and
// equivalent are optional so that a test can leave either one out.
LexiconEntry lxxEntry(const QString& dstr, const std::optional<QString>& lemma, const std::optional<QString>& lxx,
                      int corpus = 1, const QString& morphology = QStringLiteral("H:V"))
{
    LexiconEntry e;
    e.dstr = dstr;
    e.corpusId = corpus;
    e.lemma = lemma;
    e.lxx = lxx;
    e.morphology = morphology;
    return e;
}

// Runs the build and hands back the message of a puzzle build failure, or an empty string when
// nothing was thrown. An exception of another type passes through and fails the test, so a wrong
// kind of failure is not mistaken for the expected one.
QString failureOf(const std::function<void()>& build)
{
    try {
        build();
    } catch (const ZozizoPuzzleBuildException& e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name, so the two must be renamed together. The slots share no fields; each
// builds its own input. Because Q_OBJECT stands in a source file, the generated moc file has to be
// included at the end.
class TestZozizoPuzzle : public QObject {
    Q_OBJECT

private slots:
    // Seven items go in and three pairs come out, in pool order: the repeated key, the missing
    // gloss, the blank gloss and the blank word each drop one item. The verse word and the Greek
    // word both mean "word" and both stay, so equal glosses are not filtered at this stage.
    void vocabularyPairsFromThePool()
    {
        VerseWord source;
        // The padding checks that a key taken from the source word is trimmed, just as the item's
        // own id is.
        source.strongsKey = QStringLiteral(" H1697 ");
        StudyScopePoolItem fromVerse = item(QStringLiteral("w:12"), QStringLiteral("דָּבָר"), QStringLiteral("word"));
        fromVerse.sourceWord = source;
        const auto pairs = ZozizoPuzzle::pairsFromPool(pool({
            item(QStringLiteral(" H1004 "), QStringLiteral(" בַּיִת "), QStringLiteral(" house ")),
            item(QStringLiteral("H1004"), QStringLiteral("בָּתִּים"), QStringLiteral("houses")),   // same key
            item(QStringLiteral("H4325"), QStringLiteral("מַיִם"), std::nullopt),                  // no gloss
            item(QStringLiteral("H3899"), QStringLiteral("לֶחֶם"), QStringLiteral("  ")),          // blank gloss
            item(QStringLiteral("H4428"), QStringLiteral(" "), QStringLiteral("king")),            // no word
            fromVerse,
            item(QStringLiteral("G3056"), QStringLiteral("λόγος"), QStringLiteral("word"), BiblicalLanguage::greek),
        }));
        QCOMPARE(int(pairs.size()), 3);
        QCOMPARE(pairs[0].id, QStringLiteral("H1004"));
        // The first item with a key wins: this is the trimmed singular, not the plural that came
        // later under the same H1004.
        QCOMPARE(pairs[0].leftText, QStringLiteral("בַּיִת"));
        QCOMPARE(pairs[0].rightText, QStringLiteral("house"));
        QVERIFY(!pairs[0].rightLanguage);
        // The verse word's key names the pair, not the item's own id.
        QCOMPARE(pairs[1].id, QStringLiteral("H1697"));
        QCOMPARE(pairs[2].leftLanguage, BiblicalLanguage::greek);
        QVERIFY(pairs[0].kind == ZozizoPairKind::vocabulary);
    }

    void onlyTheTargetsMakePairs()
    {
        StudyScopePoolResult p = pool({item(QStringLiteral("H1"), QStringLiteral("א"), QStringLiteral("one")),
                                       item(QStringLiteral("H2"), QStringLiteral("ב"), QStringLiteral("two"))});
        // The target is the second item, so taking simply the first item of the pool would not
        // pass.
        p.targetIds = QSet<QString>{QStringLiteral("H2")};
        const auto pairs = ZozizoPuzzle::pairsFromPool(p);
        QCOMPARE(int(pairs.size()), 1);
        QCOMPARE(pairs[0].id, QStringLiteral("H2"));
    }

    void lxxEquivalent_data()
    {
        QTest::addColumn<QString>("lxx");
        QTest::addColumn<QString>("equivalent");   // empty: no pair
        QTest::newRow("one") << "λέγω" << "λέγω";
        QTest::newRow("comma list") << "λέγω, φημί" << "λέγω";
        QTest::newRow("semicolon list") << "ἄρτος; σῖτος" << "ἄρτος";
        QTest::newRow("arabic comma first") << " \u060C ἔργον" << "ἔργον";
        QTest::newRow("separators only") << " , ; \u060C ," << "";
        QTest::newRow("blank") << "   " << "";
    }

    void lxxEquivalent()
    {
        QFETCH(QString, lxx);
        QFETCH(QString, equivalent);
        const auto pairs = ZozizoPuzzle::lxxPairsFromEntries({lxxEntry(QStringLiteral("H559"), QStringLiteral("אָמַר"), lxx)});
        if (equivalent.isEmpty()) {
            QVERIFY(pairs.empty());
            return;
        }
        QCOMPARE(int(pairs.size()), 1);
        // The "lxx:" prefix keeps this id apart from a vocabulary pair for the same word, which
        // would be plain H559.
        QCOMPARE(pairs[0].id, QStringLiteral("lxx:H559"));
        QCOMPARE(pairs[0].rightText, equivalent);
        QVERIFY(pairs[0].kind == ZozizoPairKind::lxx);
    }

    // H1 has no lemma, H2 a blank one and H3 no equivalent, so only H4 is left. Its second entry
    // is dropped even though the Greek differs, because repeats are judged by the key.
    void lxxPairsSkipMissingLemmasAndRepeats()
    {
        const auto pairs = ZozizoPuzzle::lxxPairsFromEntries({
            lxxEntry(QStringLiteral("H1"), std::nullopt, QStringLiteral("λόγος")),
            lxxEntry(QStringLiteral("H2"), QStringLiteral("  "), QStringLiteral("λόγος")),
            lxxEntry(QStringLiteral("H3"), QStringLiteral("בֵּן"), std::nullopt),
            lxxEntry(QStringLiteral("H4"), QStringLiteral("אָב"), QStringLiteral("πατήρ")),
            lxxEntry(QStringLiteral("H4"), QStringLiteral("אָב"), QStringLiteral("γονεύς")),
        });
        QCOMPARE(int(pairs.size()), 1);
        QCOMPARE(pairs[0].rightText, QStringLiteral("πατήρ"));
    }

    // Each side in its own language: a Hebrew lemma with a Greek equivalent and the other way round.
    void lxxLanguages_data()
    {
        // Languages travel as integers so that the rows need no metatype for the enum; the test
        // casts its results the same way before comparing.
        QTest::addColumn<int>("corpus");
        QTest::addColumn<QString>("morphology");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("hebrew entry") << 1 << "H:V" << int(BiblicalLanguage::hebrew) << int(BiblicalLanguage::greek);
        QTest::newRow("aramaic entry") << 1 << "A:V" << int(BiblicalLanguage::aramaic) << int(BiblicalLanguage::greek);
        QTest::newRow("greek entry") << 2 << "G:V" << int(BiblicalLanguage::greek) << int(BiblicalLanguage::hebrew);
    }

    void lxxLanguages()
    {
        // The key "X1" and the Latin placeholder texts give no hint of a language, so the expected
        // sides can come only from the corpus number and the morphology code.
        QFETCH(int, corpus);
        QFETCH(QString, morphology);
        QFETCH(int, left);
        QFETCH(int, right);
        const auto pairs =
            ZozizoPuzzle::lxxPairsFromEntries({lxxEntry(QStringLiteral("X1"), QStringLiteral("lemma"),
                                                        QStringLiteral("equivalent"), corpus, morphology)});
        QCOMPARE(int(pairs.size()), 1);
        QCOMPARE(int(pairs[0].leftLanguage), left);
        // Checked before the next line dereferences the optional; a failed QVERIFY leaves the slot
        // at once.
        QVERIFY(pairs[0].rightLanguage);
        QCOMPARE(int(*pairs[0].rightLanguage), right);
    }

    // Three pairs are enough for a board even when six are asked for: the board is smaller, with
    // six cards, and is not filled up with repeats. The fixed seed makes every run draw the same
    // board.
    void threeDistinctPairsMakeABoard()
    {
        std::mt19937 random(3);
        const std::vector<ZozizoPair> pairs = distinctPairs(3);
        const ZozizoPuzzle board = ZozizoPuzzle::fromPairs(pairs, {}, 6, &random);
        QCOMPARE(int(board.pairs.size()), 3);
        QCOMPARE(int(board.cards.size()), 6);
        QSet<QString> ids;
        QHash<QString, int> perPair;
        for (const ZozizoCard& card : board.cards) {
            QVERIFY(!ids.contains(card.id));
            ids.insert(card.id);
            perPair[card.pairId] += 1;
            // A card shares its pair id with itself, so the match rule must also ask for two
            // different cards; otherwise one card could count as a pair.
            QVERIFY(!isMatchingPair(card, card));
            const ZozizoPair* p = board.pairById(card.pairId);
            QVERIFY(p);
            const bool left = card.id == p->id + QStringLiteral(":left");
            QVERIFY(left || card.id == p->id + QStringLiteral(":right"));
            QCOMPARE(card.text, left ? p->leftText : p->rightText);
        }
        for (int n : perPair)
            QCOMPARE(n, 2);
        // These point into the board's own card list, so the board must outlive them. Cards may
        // come in any order, hence the search by id; "other" ends as the last card that is not
        // from H100, and any of those four would serve.
        const ZozizoCard* left = nullptr;
        const ZozizoCard* right = nullptr;
        const ZozizoCard* other = nullptr;
        for (const ZozizoCard& card : board.cards) {
            if (card.id == QStringLiteral("H100:left"))
                left = &card;
            else if (card.id == QStringLiteral("H100:right"))
                right = &card;
            else
                other = &card;
        }
        QVERIFY(left && right && other);
        QVERIFY(isMatchingPair(*left, *right));
        QVERIFY(isMatchingPair(*right, *left));
        QVERIFY(!isMatchingPair(*left, *other));
    }

    void boardsStopAtThePairCount()
    {
        std::mt19937 random(5);
        const ZozizoPuzzle board = ZozizoPuzzle::fromPairs(distinctPairs(10), {}, 6, &random);
        QCOMPARE(int(board.pairs.size()), 6);
        QCOMPARE(int(board.cards.size()), 12);
    }

    // Each row starts from the four pairs H100 to H103 and takes some away. The first two rows
    // leave two pairs, below the minimum of three. The last leaves three, "house", "the house" and
    // "bread", but the first two are too alike to share a board, so the failure has its own
    // message.
    void tooFewPairs_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<bool>("confusable");
        QTest::newRow("two pairs") << ZozizoPuzzle::kTooFewPairs << QStringList{"H102", "H103"} << false;
        // Excluded ids stay off even when that leaves too few.
        QTest::newRow("excluded down to two") << ZozizoPuzzle::kTooFewPairs << QStringList{"H100", "H101"} << false;
        QTest::newRow("two glosses alike") << ZozizoPuzzle::kTooFewFairPairs << QStringList{"H103"} << true;
    }

    void tooFewPairs()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, excluded);
        QFETCH(bool, confusable);
        std::vector<ZozizoPair> pairs = distinctPairs(4);
        if (confusable)
            pairs[1].rightText = QStringLiteral("the house");   // beside "house"
        const QSet<QString> skip(excluded.begin(), excluded.end());
        std::mt19937 random(1);
        QCOMPARE(failureOf([&] { ZozizoPuzzle::fromPairs(pairs, skip, 6, &random); }), message);
    }

    // Eight pairs less two excluded leave exactly the six asked for, so there is no slack:
    // bringing back an excluded pair would show at once. Twenty seeds vary the draw.
    void excludedPairsNeverReachTheBoard()
    {
        const QSet<QString> excluded{QStringLiteral("H100"), QStringLiteral("H104")};
        for (uint32_t seed = 0; seed < 20; ++seed) {
            std::mt19937 random(seed);
            const ZozizoPuzzle board = ZozizoPuzzle::fromPairs(distinctPairs(8), excluded, 6, &random);
            QCOMPARE(int(board.pairs.size()), 6);
            for (const ZozizoPair& p : board.pairs)
                QVERIFY(!excluded.contains(p.id));
        }
    }

    // The required key is written H0109 while the pair's id is H109, so the two must be compared
    // without the padding zero. With H109 excluded the plan cannot be met and the build throws;
    // with the exclusion lifted it succeeds.
    void aPlannedDeckCardMustReachTheBoard()
    {
        std::vector<StudyScopePoolItem> items;
        for (const ZozizoPair& p : distinctPairs(10))
            items.push_back(item(p.id, p.leftText, p.rightText));
        StudyScopePoolResult p = pool(items);
        p.requiredTargetKeys = {QStringLiteral("H0109")};
        ZozizoPoolBuildOptions options;
        options.excludedPairIds = {QStringLiteral("H109")};
        QVERIFY_THROWS_EXCEPTION(VocabDeckPlanBlocked, ZozizoPuzzle::fromPool(p, options));
        options.excludedPairIds.clear();
        // Asking for all ten pairs puts H109 on the board whatever the draw.
        options.pairCount = 10;
        QCOMPARE(int(ZozizoPuzzle::fromPool(p, options).pairs.size()), 10);
    }

    void gridMetrics_data()
    {
        // The expected sizes follow from gaps of 10 between cards. In the wide area six columns
        // have five gaps, (1200 - 50) / 6 = 191.7, and two rows have one, (300 - 10) / 2 = 145.
        // Four columns by three rows would leave cards only 93.3 high.
        QTest::addColumn<int>("cards");
        // Height comes before width, in the order forSize takes them; swapping the two would turn
        // the wide case into the tall one.
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("aspect");
        // Twelve cards: the wide area's cards are 191.7 by 145, the tall area's 145 by 191.7.
        QTest::newRow("wide and low") << 12 << 300.0 << 1200.0 << 6 << (1150.0 / 6) / 145.0;
        QTest::newRow("tall and narrow") << 12 << 1200.0 << 300.0 << 2 << 145.0 / (1150.0 / 6);
        QTest::newRow("one card") << 1 << 400.0 << 300.0 << 1 << 300.0 / 400.0;
        QTest::newRow("no card counts as one") << 0 << 400.0 << 300.0 << 1 << 300.0 / 400.0;
        // With no area there is nothing to divide, so the result falls back to one column of
        // square cards.
        QTest::newRow("no room") << 12 << 0.0 << 0.0 << 1 << 1.0;
    }

    void gridMetrics()
    {
        QFETCH(int, cards);
        QFETCH(double, height);
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, aspect);
        const ZozizoGridMetrics metrics = ZozizoGridMetrics::forSize(cards, height, width);
        QCOMPARE(metrics.columns, columns);
        // The aspect ratio is width over height, about 1.32 for the wide case. It comes from
        // divisions, so it is compared within a small tolerance and not for exact equality.
        QVERIFY2(qAbs(metrics.aspectRatio - aspect) < 1e-9, qPrintable(QString::number(metrics.aspectRatio)));
    }
};

ZYV_TEST_MAIN(TestZozizoPuzzle)
} // namespace tst_zozizo_puzzle
#include "tst_zozizo_puzzle.moc"
