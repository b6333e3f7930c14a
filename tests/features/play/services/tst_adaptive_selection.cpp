// Selection of pool items: difficulty windows with fixed seeds, per-language quotas, one item per
// lexeme, deck targets, positions from skill records, and the score-driven vocabulary draw.
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_read_fixture.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/vocab_deck_fixture.h"
#include "features/play/services/pool_builder_fixture.h"
#include "features/play/services/study_scope_pool_selection.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace zyv::pool_steps;

namespace {

// `count` items of one language, the i-th the i-th easiest (frequencies falling).
std::vector<StudyScopePoolItem> ladder(int count, BiblicalLanguage language = BiblicalLanguage::hebrew,
                                       const QString& prefix = QStringLiteral("w"))
{
    // Ids count from 0 with the frequency falling by 1: w0 has 10000, w1 has 9999 and w399 has
    // 9601. The number in the id is therefore the item's place in the order of difficulty.
    std::vector<StudyScopePoolItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(poolItem(prefix + QString::number(i), language, 10000 - i));
    return items;
}

// Reads the place back from an id that ladder made, so w37 gives 37. It drops exactly one
// character, so the prefix must be one character long.
int rank(const StudyScopePoolItem& item)
{
    return item.id.mid(1).toInt();
}

// Sets the type on the result and on each item alike, so the two cannot disagree.
StudyScopePoolResult poolOf(std::vector<StudyScopePoolItem> items,
                            StudyScopePoolType type = StudyScopePoolType::contextForm)
{
    StudyScopePoolResult result;
    result.type = type;
    for (auto& item : items)
        item.type = type;
    result.items = std::move(items);
    return result;
}

// Runs the whole selection step to its end with no excluded ids. The dependencies are copied, so a
// later change to the caller's struct does not reach this run, and an exception from the step
// comes out of this call.
StudyScopePoolResult select(const StudyScopePoolDependencies& d, const StudyScope& scope, StudyScopePoolResult pool,
                            int count, bool forZidiz = false)
{
    return runTask(adaptivePool(std::make_shared<const StudyScopePoolDependencies>(d), scope, std::move(pool), count, {},
                                forZidiz));
}

int countOf(const std::vector<StudyScopePoolItem>& items, BiblicalLanguage language)
{
    return int(std::count_if(items.begin(), items.end(), [&](const auto& i) { return i.language == language; }));
}

} // namespace

// The window tests call selectAdaptiveLanguageItems with a generator of their own, while others
// send a whole pool through select. Random picks are checked by range, number and order, not by
// exact id, so a different way of drawing inside the same window still passes.
class TestAdaptiveSelection : public QObject {
    Q_OBJECT

private slots:
    // Easy: centre 0, half-window 32; 7 from the 33 easiest, 3 filled from all 400.
    void easyWindow()
    {
        const auto items = ladder(400);
        bool filledBeyondBands = false;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            std::mt19937 random(seed);
            const auto chosen = selectAdaptiveLanguageItems(items, 10, random, 0.0);
            QCOMPARE(int(chosen.size()), 10);
            const QStringList ids = idsOf(chosen);
            // The later picks come from a range that includes the core, so this makes sure that
            // none of the first seven is drawn again.
            QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 10);
            // Position in the result counts here: the seven core picks stand first and the fill
            // follows, so a final shuffle would break this test.
            for (int i = 0; i < 7; ++i)
                QVERIFY2(rank(chosen[size_t(i)]) < 33, qPrintable(chosen[size_t(i)].id));
            // The core is 0..32 and a neighbouring band of 64 places would be 33..96, so a rank of
            // 97 or more can only come from a fill over the whole list. The flag is collected over
            // 20 seeds because three picks of a single seed may all happen to lie lower.
            for (int i = 7; i < 10; ++i)
                filledBeyondBands = filledBeyondBands || rank(chosen[size_t(i)]) >= 97;
        }
        QVERIFY(filledBeyondBands);

        // The same through the fixed-difficulty step.
        StudyScope scope;
        // A named difficulty needs neither skills nor scores, so a seed is the only dependency
        // given.
        scope.difficulty = StudyDifficulty::easy;
        StudyScopePoolDependencies d;
        d.seed = 3;
        const auto result = select(d, scope, poolOf(ladder(400)), 10);
        QCOMPARE(int(result.items.size()), 10);
        for (int i = 0; i < 7; ++i)
            QVERIFY(rank(result.items[size_t(i)]) < 33);
    }

    // Expert: centre 399, core 367..399, easier band 303..366, nothing harder.
    void expertWindow()
    {
        const auto items = ladder(400);
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            std::mt19937 random(seed);
            // Position 1.0 puts the centre on the last of the 400 items, index 399. The window has
            // no room on the hard side, which leaves the 33 places from 367 up.
            const auto chosen = selectAdaptiveLanguageItems(items, 10, random, 1.0);
            QCOMPARE(int(chosen.size()), 10);
            for (int i = 0; i < 7; ++i)
                QVERIFY(rank(chosen[size_t(i)]) >= 367);
            // The band holds 64 places, 303 to 366. Unlike the easy case, the fill stays inside it
            // and does not reach over the whole list.
            for (int i = 7; i < 10; ++i)
                QVERIFY(rank(chosen[size_t(i)]) >= 303 && rank(chosen[size_t(i)]) < 367);
        }
    }

    void quotasPerLanguage_data()
    {
        QTest::addColumn<bool>("adaptive");
        QTest::addColumn<int>("greek");
        QTest::addColumn<int>("expectedGreek");
        QTest::addColumn<int>("expectedHebrew");
        // Eleven places for two languages make 6 and 5.
        QTest::newRow("adaptive") << true << 50 << 6 << 5;
        QTest::newRow("fixed, cut to the count") << false << 50 << 6 << 5;
        // The three Greek items do not fill their 6 places, and the places left over are not
        // passed on: Hebrew keeps its 5 and the result has 8 items.
        QTest::newRow("adaptive, a small group taken whole") << true << 3 << 3 << 5;
        // A fixed difficulty fits a quota of 11 / 2 rounded up, 6 for each language, with the
        // joined list cut at 11. Full groups give 6 + 6 = 12, cut to 6 and 5; here 3 + 6 = 9 needs
        // no cut, so Hebrew has 6.
        QTest::newRow("fixed, a small group taken whole") << false << 3 << 3 << 6;
    }

    // Two languages and 11 places; the first language to appear gets the extra place.
    void quotasPerLanguage()
    {
        QFETCH(bool, adaptive);
        QFETCH(int, greek);
        QFETCH(int, expectedGreek);
        QFETCH(int, expectedHebrew);
        TestHome home;
        auto db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        StudyScopePoolDependencies d;
        // The table is empty, but the repository has to be there: without any source an adaptive
        // pool just keeps its first items, and those would all be Greek when there are 50 of them.
        d.languageSkills = std::make_shared<SqliteLanguageSkillRepository>(*db);
        d.seed = 5;
        StudyScope scope;
        scope.difficulty = adaptive ? StudyDifficulty::adaptive : StudyDifficulty::medium;
        // Greek goes into the pool first, and that alone gives it the extra place.
        auto items = ladder(greek, BiblicalLanguage::greek, QStringLiteral("g"));
        const auto hebrew = ladder(50, BiblicalLanguage::hebrew, QStringLiteral("h"));
        items.insert(items.end(), hebrew.begin(), hebrew.end());
        const auto result = select(d, scope, poolOf(items), 11);
        QCOMPARE(countOf(result.items, BiblicalLanguage::greek), expectedGreek);
        QCOMPARE(countOf(result.items, BiblicalLanguage::hebrew), expectedHebrew);
        // Group after group, the first group first.
        for (int i = 0; i < expectedGreek; ++i)
            QCOMPARE(result.items[size_t(i)].language, BiblicalLanguage::greek);
        // A group smaller than its quota is not drawn from at all, so its items also keep their
        // order.
        if (greek < 6)
            QCOMPARE(idsOf(result.items).mid(0, greek), idsOf(ladder(greek, BiblicalLanguage::greek, QStringLiteral("g"))));
        QVERIFY(result.fieldDemands.empty());
        // The minimum stays at 10 even in the rows that end with 8 or 9 items; the quotas do not
        // lower it.
        QCOMPARE(result.minimumItems, 10);
    }

    // Without skills or scores an adaptive pool keeps its first items.
    void adaptiveWithoutSources()
    {
        StudyScope scope;
        // With no dependencies there is no position to centre a window on, so 12 of the 30 items
        // means w0 to w11 in their old order.
        const auto result = select({}, scope, poolOf(ladder(30)), 12);
        QCOMPARE(idsOf(result.items), idsOf(ladder(12)));
    }

    // "zidiz" keeps one occurrence of each lexeme, and may then play with fewer than 10.
    void onePerLexeme()
    {
        // Eight items but three lexemes: five share H0430, two share H1, and the last has no key
        // and counts by itself.
        std::vector<StudyScopePoolItem> items;
        for (int i = 0; i < 5; ++i)
            items.push_back(poolItem(QStringLiteral("god%1").arg(i), BiblicalLanguage::hebrew, 100, QStringLiteral("H0430")));
        items.push_back(poolItem(QStringLiteral("a"), BiblicalLanguage::hebrew, 50, QStringLiteral("H1")));
        // Lower case and a trailing space must not make a second lexeme. If keys were compared as
        // written, the result would have 4 items.
        items.push_back(poolItem(QStringLiteral("b"), BiblicalLanguage::hebrew, 40, QStringLiteral("h1 ")));
        items.push_back(poolItem(QStringLiteral("c"), BiblicalLanguage::hebrew, 30));   // no source word
        StudyScope scope;
        scope.difficulty = StudyDifficulty::easy;
        scope.sessionGame = QStringLiteral("zidiz");
        const auto result = select({}, scope, poolOf(items), 10);
        // The usual minimum of 10 would refuse this pool, so it comes down to the 3 items that are
        // left.
        QCOMPARE(result.minimumItems, 3);
        QCOMPARE(int(result.items.size()), 3);
        // Which occurrence is kept is left open, so only its group is checked. The groups
        // themselves stay in the order in which they first appear.
        QVERIFY(result.items[0].id.startsWith(QLatin1String("god")));
        QVERIFY(result.items[1].id == QStringLiteral("a") || result.items[1].id == QStringLiteral("b"));   // one lexeme
        QCOMPARE(result.items[2].id, QStringLiteral("c"));
        // The gloss game answers among every occurrence the pool was built with.
        const auto zidiz = select({}, scope, poolOf(items), 10, true);
        QCOMPARE(idsOf(zidiz.choiceItems.value_or(std::vector<StudyScopePoolItem>{})), idsOf(items));

        // A game that asks about forms keeps every occurrence.
        scope.sessionGame = QStringLiteral("vivevi");
        // All 8 occurrences fit into the 10 places, so a result below 8 would mean that lexemes
        // were merged here too.
        QCOMPARE(int(select({}, scope, poolOf(items), 10).items.size()), 8);
    }

    void deckTargets()
    {
        DeckFixture decks;
        decks.deck(QStringLiteral("cur"), VocabDeckStudyOrderMode::curriculum);
        decks.deck(QStringLiteral("mix"), VocabDeckStudyOrderMode::randomMastery);
        StudyScopePoolDependencies d;
        // The pointer does not own the repository; decks does, and it is declared first so that it
        // outlives the dependencies.
        d.deckRepository = borrowed<VocabDeckRepository>(decks.decks);
        const std::vector<StudyScopePoolItem> items = {
            poolItem(QStringLiteral("x"), BiblicalLanguage::hebrew, 5, QStringLiteral("H430")),
            poolItem(QStringLiteral("y"), BiblicalLanguage::hebrew, 5, QStringLiteral("H7225")),
        };

        StudyScope scope = deckScope(QStringLiteral("cur"));
        // The target is written H0430 and the item H430. They match only after the leading zero is
        // dropped, and the results below report the short form.
        scope.deckTargetKeys = QStringList{QStringLiteral("H0430")};
        const auto targeted = select(d, scope, poolOf(items), 10);
        // A target does not narrow the pool: y stays in the game and among the answer choices, and
        // only x is marked as a target.
        QCOMPARE(idsOf(targeted.items), (QStringList{"x", "y"}));
        QCOMPARE(idsOf(targeted.targets()), QStringList{"x"});
        QCOMPARE(targeted.requiredTargetKeys, QStringList{"H430"});
        QCOMPARE(targeted.minimumItems, 1);
        QCOMPARE(idsOf(targeted.choiceItems.value_or(std::vector<StudyScopePoolItem>{})), (QStringList{"x", "y"}));

        // A curriculum target the pool cannot show blocks the game.
        const std::vector<StudyScopePoolItem> without = {items[1]};
        try {
            // The pool has only H7225, so H430 cannot be shown. The call must throw; if it
            // returns, QFAIL on the next line ends the test.
            select(d, scope, poolOf(without), 10);
            QFAIL("a missing curriculum target was accepted");
        } catch (const VocabDeckPlanBlocked& blocked) {
            QCOMPARE(blocked.blockedKeys(), QStringList{"H430"});
        }
        // Another study order only marks what it finds.
        scope.deckId = QStringLiteral("mix");
        const auto mixed = select(d, scope, poolOf(without), 10);
        // The target list exists but is empty, which means no targets. That is different from the
        // case below, where the list is not set and every item counts.
        QVERIFY(mixed.targets().empty());
        QVERIFY(mixed.requiredTargetKeys.isEmpty());

        // No target keys: every item is a target.
        scope.deckTargetKeys.reset();
        const auto all = select(d, scope, poolOf(items), 10);
        QVERIFY(!all.targetIds);
        QCOMPARE(idsOf(all.targets()), (QStringList{"x", "y"}));
        QCOMPARE(all.minimumItems, 1);
        // Two items are enough because a deck lowers the minimum to 1; against the usual 10 the
        // pool would be too small.
        QVERIFY(!all.isTooSmall());
    }

    void adaptiveScore_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("score");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("position");
        QTest::newRow("no record") << false << 0 << 0.0 << 0 << 0.08;
        // With no samples the score of 900 and the full confidence count for nothing, and the
        // position is the same 0.08 as with no record.
        QTest::newRow("no samples") << true << 900 << 1.0 << 0 << 0.08;
        // The same score as in the next row, 0.6 of 1000, but half the confidence and fewer
        // samples bring the position down to a quarter of it, 0.15.
        QTest::newRow("600, half confident, 8 samples") << true << 600 << 0.5 << 8 << 0.15;
        QTest::newRow("600, confident, 40 samples") << true << 600 << 1.0 << 40 << 0.6;
        // A confidence of 0.0 does not bring the position to 0: some weight is left, and one
        // sample of score 1000 still gives 0.0225.
        QTest::newRow("low confidence floors") << true << 1000 << 0.0 << 1 << 0.0225;
    }

    void adaptiveScore()
    {
        QFETCH(bool, present);
        QFETCH(int, score);
        QFETCH(double, confidence);
        QFETCH(int, samples);
        QFETCH(double, position);
        std::optional<LanguageSkillReadModel> record;
        if (present) {
            // A record with no samples and no record at all are different inputs, so the optional
            // stays empty unless the row asks for one.
            record = LanguageSkillReadModel::empty(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
            record->score = score;
            record->confidence = confidence;
            record->sampleCount = samples;
        }
        // The expected positions are products of fractions that a double cannot hold exactly, so a
        // tiny difference is allowed.
        QVERIFY(qAbs(pool_steps::adaptiveScore(record) - position) < 1e-9);
    }

    // With scores in force, a language whose field has no demand, or a read without targets, takes
    // its position from the stored skill scores: the game starts, and only the log says why.
    void scoresInForceWithoutADemand()
    {
        ScoreReadFixture scores;
        // The guest must be prepared before the policy is made, because the policy takes the
        // lifecycle's context of that moment.
        QVERIFY(scores.prepareGuest());
        StudyScopePoolDependencies d;
        d.scoreSnapshots = scores.lifecycle->snapshotsShared();
        d.scoreConsumerPolicy =
            std::make_shared<const ScoreConsumerPolicy>(scores.lifecycle->snapshotsShared(), scores.lifecycle->context());
        // select copies the dependencies and this function with them. The shared flag lets the
        // test change the answer of all copies later on.
        std::shared_ptr<bool> none = std::make_shared<bool>(false);
        d.practiceTargets = [none](ScoreSnapshot snapshot) -> QCoro::Task<std::optional<PracticeTargetVector>> {
            if (*none)
                co_return std::nullopt;
            ScoreFieldMap<FieldPracticeTarget> targets;
            // Only Hebrew vocabulary gets a demand. Greek has none, which is the case the mixed
            // pool below tests.
            targets.insert({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}, FieldPracticeTarget(5.0));
            co_return PracticeTargetVector(snapshot.context(), targets, snapshot, {});
        };
        d.seed = 9;
        StudyScope scope;

        const auto hebrew = ladder(40);
        auto mixed = ladder(40, BiblicalLanguage::greek, QStringLiteral("g"));
        mixed.insert(mixed.end(), hebrew.begin(), hebrew.end());
        const auto both = select(d, scope, poolOf(mixed), 10);
        QCOMPARE(int(both.items.size()), 10);
        // Each language is decided separately: Hebrew uses its demand while Greek falls back, and
        // the lack of one does not cancel the other.
        QVERIFY(both.fieldDemands.find({BiblicalLanguage::hebrew, LanguageSkill::vocabulary}));
        QVERIFY(!both.fieldDemands.find({BiblicalLanguage::greek, LanguageSkill::vocabulary}));

        // Demand 5 puts the Hebrew choice at the hard end.
        const auto result = select(d, scope, poolOf(hebrew), 10);
        QCOMPARE(int(result.items.size()), 10);
        const double* demand = result.fieldDemands.find({BiblicalLanguage::hebrew, LanguageSkill::vocabulary});
        // find gives a null pointer for a field without a demand, so the pointer is tested before
        // it is read.
        QVERIFY(demand && *demand == 5.0);
        // Of 40 items the first seven picks must lie in 27..39, the hard end. The fallback below
        // must put its first seven under 27, so the two results cannot both pass by chance.
        for (int i = 0; i < 7; ++i)
            QVERIFY(rank(result.items[size_t(i)]) >= 27);

        *none = true;
        // Has to come before the call that logs. It is a check as well, since the test fails if
        // the message does not appear.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("from the stored skill scores")));
        const auto fallback = select(d, scope, poolOf(hebrew), 10);
        QCOMPARE(int(fallback.items.size()), 10);
        QVERIFY(fallback.fieldDemands.empty());
        // No skill sample: the easy end.
        for (int i = 0; i < 7; ++i)
            QVERIFY(rank(fallback.items[size_t(i)]) < 27);
    }

    // Zidiz's draw comes from its answerable words, in the selector's order, with the full
    // candidate list as its answer choices.
    void scoreDrivenDrawForZidiz()
    {
        ScoreReadFixture scores;
        QVERIFY(scores.prepareGuest());
        scores.answerWords(6);
        // Unlike the test above, the targets are read from the same database into which the
        // answers were just written.
        auto targets = std::make_shared<SqlitePracticeTargets>(*scores.db, scores.lifecycle->snapshotsShared());
        StudyScopePoolDependencies d;
        d.scoreSnapshots = scores.lifecycle->snapshotsShared();
        d.scoreConsumerPolicy =
            std::make_shared<const ScoreConsumerPolicy>(scores.lifecycle->snapshotsShared(), scores.lifecycle->context());
        d.practiceTargets = [targets](ScoreSnapshot snapshot) { return targets->read(std::move(snapshot)); };
        // Every item is a candidate, but only those at even places that are not excluded are
        // answerable. Of 40 words that leaves places 2, 4 and so on to 38, which is 19 words.
        d.answerableSupport = [](const StudyScopePoolResult& result, const QSet<QString>& excluded) {
            ZidizAnswerableSupport support;
            for (size_t i = 0; i < result.items.size(); ++i) {
                support.candidates.push_back(result.items[i]);
                if (i % 2 == 0 && !excluded.contains(result.items[i].id))
                    support.answerable.push_back(result.items[i]);
            }
            support.fingerprint = QStringLiteral("f").repeated(64);
            return support;
        };
        d.seed = 11;

        std::vector<StudyScopePoolItem> items;
        const QStringList words = weightedHebrewWords().mid(0, 40);
        // All words have the same frequency and no source word, so neither difficulty nor lexeme
        // can explain which ones are chosen.
        for (const QString& key : words)
            items.push_back(poolItem(key, BiblicalLanguage::hebrew, 1));
        StudyScope scope;
        scope.sessionGame = QStringLiteral("zidiz");
        // Called directly because select has no way to pass excluded ids; the first word is
        // excluded here.
        const auto result = runTask(adaptivePool(std::make_shared<const StudyScopePoolDependencies>(d), scope,
                                                 poolOf(items, StudyScopePoolType::vocabularyStrong), 10,
                                                 {words.at(0)}, true));
        // Being set shows that the score-driven draw made the choice. The check also guards the
        // lines that read it.
        QVERIFY(result.upstreamPracticeSelection);
        const auto& draws = result.upstreamPracticeSelection->draws();
        QVERIFY(!draws.empty());
        // The number of items follows the draws, so it is not compared with the 10 that were asked
        // for.
        QCOMPARE(int(result.items.size()), int(draws.size()));
        for (size_t i = 0; i < draws.size(); ++i) {
            QCOMPARE(result.items[i].id, draws[i].candidate.contentId);
            // An id that is not in the list gives -1, and -1 % 2 is -1 in C++, so an unknown word
            // fails here as well as one at an odd place.
            QVERIFY(words.indexOf(result.items[i].id) % 2 == 0);
            QVERIFY(result.items[i].id != words.at(0));
        }
        // The fingerprint that the support function returned must arrive unchanged.
        QCOMPARE(result.upstreamPracticeSelection->answerableSupportFingerprint().value_or(QString()),
                 QStringLiteral("f").repeated(64));
        // The answer choices are all 40 words in order, including the excluded one and those that
        // cannot be asked.
        QCOMPARE(idsOf(*result.choiceItems), words);
        QVERIFY(result.fieldDemands.empty());
    }

    // A score read that gives no figures never stops a game: the draw is passed over, and the
    // scope's difficulty, or the stored skill scores, choose the words.
    void scoreDrivenDrawWithoutFigures_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::newRow("adaptive") << int(StudyDifficulty::adaptive);
        QTest::newRow("medium") << int(StudyDifficulty::medium);
    }

    void scoreDrivenDrawWithoutFigures()
    {
        QFETCH(int, difficulty);
        // The policy is still in force and the answers are still recorded; only the figures are
        // absent from what a snapshot gives.
        ScoreReadFixture scores({}, false);   // snapshots without a projection
        QVERIFY(scores.prepareGuest());
        scores.answerWords(6);
        auto targets = std::make_shared<SqlitePracticeTargets>(*scores.db, scores.lifecycle->snapshotsShared());
        StudyScopePoolDependencies d;
        d.scoreSnapshots = scores.lifecycle->snapshotsShared();
        d.scoreConsumerPolicy =
            std::make_shared<const ScoreConsumerPolicy>(scores.lifecycle->snapshotsShared(), scores.lifecycle->context());
        d.practiceTargets = [targets](ScoreSnapshot snapshot) { return targets->read(std::move(snapshot)); };
        d.seed = 5;
        std::vector<StudyScopePoolItem> items;
        for (const QString& key : weightedHebrewWords().mid(0, 40))
            items.push_back(poolItem(key, BiblicalLanguage::hebrew, 1));
        StudyScope scope;
        scope.sessionGame = QStringLiteral("zidiz");
        scope.difficulty = StudyDifficulty(difficulty);
        // The pattern names the reason, so falling back for a different cause would fail the test.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("without scores: the score read holds no projection")));
        const auto result = runTask(adaptivePool(std::make_shared<const StudyScopePoolDependencies>(d), scope,
                                                 poolOf(items, StudyScopePoolType::vocabularyStrong), 10, {}, true));
        // The game gets its full 10 words, and the empty selection on the next line shows that
        // they did not come from the score-driven draw.
        QCOMPARE(int(result.items.size()), 10);
        QVERIFY(!result.upstreamPracticeSelection);
    }
};

ZYV_QTEST_MAIN(TestAdaptiveSelection)
#include "tst_adaptive_selection.moc"
