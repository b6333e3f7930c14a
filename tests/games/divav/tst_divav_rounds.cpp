// DIVAV's rounds from fixture pools: which pool items become words, the failures and their texts,
// the frequency window and gate gaps by difficulty, deck counts, the study retry, and the balance
// of the two directions; on the real corpus, the reading drive's answers.
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/services/pool_builder_fixture.h"
#include "games/divav/divav_game.h"
#include "support/real_corpus.h"
#include "support/task_runner.h"
#include "support/test_main.h"
#include "ui/service_container.h"

#include <QTest>
#include <QWidget>

#include <algorithm>

using namespace zyv;
using namespace zyv::test;

namespace {

// Builds one pool item with the same text as prompt and source word. Without a Strong's key the
// item gets no source word at all, so it also covers items that have only an id to go by.
StudyScopePoolItem item(const QString& id, BiblicalLanguage language, const QString& text, const QString& answer,
                        std::optional<QString> strongs = std::nullopt)
{
    StudyScopePoolItem out;
    out.id = id;
    out.language = language;
    out.prompt = text;
    out.answer = answer;
    if (strongs) {
        VerseWord word;
        word.strongsKey = strongs;
        word.originalWord = text;
        out.sourceWord = word;
    }
    return out;
}

// n Hebrew words H1.. with glosses "gloss 1"..
std::vector<StudyScopePoolItem> hebrew(int n, int from = 1)
{
    // Each number gives its own id, text, gloss and Strong's key, so no two of these items share a
    // word or an answer. hebrew(3) gives H1, H2 and H3; hebrew(2, 5) would give H5 and H6.
    std::vector<StudyScopePoolItem> out;
    for (int i = from; i < from + n; ++i)
        out.push_back(item(QStringLiteral("H%1").arg(i), BiblicalLanguage::hebrew, QStringLiteral("דבר%1").arg(i),
                           QStringLiteral("gloss %1").arg(i), QStringLiteral("H%1").arg(i)));
    return out;
}

// Leaves every other field of the result at its default. Tests that need targets set targetIds on
// what this returns.
StudyScopePoolResult poolOf(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult pool;
    pool.items = std::move(items);
    return pool;
}

// Gives the message of a refused build, or an empty string when the build went through. Just
// DivavRoundBuildException is caught; another exception leaves the helper and fails the test that
// called it.
QString failureOf(const std::function<void()>& build)
{
    try {
        build();
    } catch (const DivavRoundBuildException& error) {
        return error.message();
    }
    return QString();
}

} // namespace

// The tests work at two levels. Those on fromPool, the frequency scope and the gates call the
// static functions directly, mostly with a seeded generator, so a failing draw can be repeated.
// Those on buildDivavRoundSet run the whole coroutine through runTask, with a lambda in place of
// the pool builder that records what it was asked for. A slot ending in _data fills the rows for
// the slot of the same name.
class TestDivavRounds : public QObject {
    Q_OBJECT

private slots:
    void itemsAndFailures_data()
    {
        QTest::addColumn<std::vector<StudyScopePoolItem>>("items");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("keys");   // the keys the rounds may have, sorted

        // The fourth item has an id of its own, but its Strong's key " H2 " equals H2 once
        // trimmed. So the key comes from the source word before the id, and the later item must
        // give way.
        auto dup = hebrew(3);
        dup.push_back(item(QStringLiteral("other"), BiblicalLanguage::hebrew, QStringLiteral("אחר"),
                           QStringLiteral("another"), QStringLiteral(" H2 ")));
        QTest::newRow("first item of a key wins") << dup << QString() << QStringList{"H1", "H2", "H3"};

        // H8 has a text but a blank answer, H9 an answer but a blank text. Neither can stand on
        // both sides of a round, so three usable words stay.
        auto blanks = hebrew(3);
        blanks.push_back(item(QStringLiteral("H8"), BiblicalLanguage::hebrew, QStringLiteral("שמונה"), QStringLiteral("  ")));
        blanks.push_back(item(QStringLiteral("H9"), BiblicalLanguage::hebrew, QStringLiteral(" "), QStringLiteral("nine")));
        QTest::newRow("blank rendering or text dropped") << blanks << QString() << QStringList{"H1", "H2", "H3"};

        // A round needs two wrong answers beside the right one. With two Greek words each has just
        // one other, so Greek gives no rounds, while the three Hebrew words still do; the build as
        // a whole succeeds.
        auto lonelyGreek = hebrew(3);
        lonelyGreek.push_back(item(QStringLiteral("G1"), BiblicalLanguage::greek, QStringLiteral("λόγος"), QStringLiteral("word"), QStringLiteral("G1")));
        lonelyGreek.push_back(item(QStringLiteral("G2"), BiblicalLanguage::greek, QStringLiteral("θεός"), QStringLiteral("god"), QStringLiteral("G2")));
        QTest::newRow("a language with one other answer is skipped") << lonelyGreek << QString()
                                                                     << QStringList{"H1", "H2", "H3"};

        QTest::newRow("two usable items") << hebrew(2) << DivavRoundSet::kTooFewAnswersText << QStringList();
        // Four words, but after the change their glosses are "word" three times and "other" once.
        // That makes two different renderings, one short of the three lanes, although the Hebrew
        // texts all differ.
        auto sameGloss = hebrew(4);
        for (auto& i : sameGloss)
            i.answer = QStringLiteral("word");
        sameGloss[3].answer = QStringLiteral("other");
        QTest::newRow("no language with three renderings") << sameGloss << DivavRoundSet::kTooFewAnswersText
                                                           << QStringList();
    }

    void itemsAndFailures()
    {
        QFETCH(std::vector<StudyScopePoolItem>, items);
        QFETCH(QString, failure);
        QFETCH(QStringList, keys);
        // Order, direction and wrong answers are drawn, so one seed could pass by luck. Which
        // words get a round must not depend on the draw, hence the same expectation for 20 seeds.
        for (int seed = 0; seed < 20; ++seed) {
            std::mt19937 random(seed);
            DivavRoundSet set;
            // The limit of 20 is above the size of each fixture, so it cuts nothing and each
            // usable key must turn up. An expected success compares against the empty text that
            // failureOf returns.
            const QString text = failureOf([&] { set = DivavRoundSet::fromPool(poolOf(items), 20, {}, &random); });
            QCOMPARE(text, failure);
            if (!failure.isEmpty())
                continue;
            QStringList got;
            for (const DivavRound& round : set.rounds) {
                got << round.key;
                if (round.key == QLatin1String("H2"))   // the first H2 item's texts, never "another"
                    QVERIFY(round.prompt == QLatin1String("gloss 2") || round.prompt == QStringLiteral("דבר2"));
            }
            // Rounds come in drawn order, so the keys are sorted before the comparison. As a list
            // and not a set, it also fails when a key gets two rounds.
            got.sort();
            QCOMPARE(got, keys);
        }
    }

    void roundShape()
    {
        std::mt19937 random(7);
        // Thirty words against a limit of 20: the set must be cut to the limit, not filled with
        // what the pool has.
        const DivavRoundSet set = DivavRoundSet::fromPool(poolOf(hebrew(30)), 20, {}, &random);
        QCOMPARE(int(set.rounds.size()), 20);
        for (const DivavRound& round : set.rounds) {
            QCOMPARE(int(round.choices.size()), 3);
            QCOMPARE(int(std::count_if(round.choices.begin(), round.choices.end(),
                                       [](const DivavChoice& c) { return c.isCorrect; })),
                     1);
            QCOMPARE(round.correctChoice().text, round.answer);
            // Just one side carries a language. A Hebrew prompt has plain glosses as choices, and
            // a gloss as prompt has Hebrew choices; both set or both empty would mean a round that
            // asks in the language it answers in.
            QVERIFY(bool(round.promptLanguage) != bool(round.choiceLanguage));
            QSet<QString> texts;
            // The choices are stored in lane order, so index 0, 1 and 2 are the left, center and
            // right lane. Code that indexes choices by lane relies on this.
            for (int lane = 0; lane < 3; ++lane) {
                QCOMPARE(round.choices[size_t(lane)].lane, DivavLane(lane));
                QCOMPARE(round.choices[size_t(lane)].language, round.choiceLanguage);
                texts.insert(round.choices[size_t(lane)].text);
            }
            // Three different texts, so that a wrong lane can never show the same words as the
            // right one.
            QCOMPARE(texts.size(), 3);
        }
    }

    void noRoundAmongTargets()
    {
        // The five words could fill rounds on their own, but no item has the id "missing". This
        // must give the text for no round, not the one for too few answers.
        StudyScopePoolResult pool = poolOf(hebrew(5));
        pool.targetIds = QSet<QString>{QStringLiteral("missing")};
        QCOMPARE(failureOf([&] { DivavRoundSet::fromPool(pool, 20); }), DivavRoundSet::kNoRoundText);
    }

    void directionsAreBalanced()
    {
        // The seed is fixed, so the count is the same on each run. Of 400 rounds an even split
        // gives 200; the bounds allow 40 either way, which is four standard deviations if each
        // direction were a fair coin toss.
        std::mt19937 random(11);
        int termPrompts = 0;
        int total = 0;
        for (int leg = 0; leg < 20; ++leg) {
            // The loop runs over a member of the returned temporary, which keeps the whole set
            // alive until the loop ends. Fetching the rounds through a function call on that
            // temporary would not give the same guarantee.
            for (const DivavRound& round : DivavRoundSet::fromPool(poolOf(hebrew(40)), 20, {}, &random).rounds) {
                ++total;
                if (round.promptLanguage)
                    ++termPrompts;
            }
        }
        QCOMPARE(total, 400);
        QVERIFY2(termPrompts >= 160 && termPrompts <= 240, qPrintable(QString::number(termPrompts)));
    }

    void frequencyWindow_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<std::optional<int>>("ownMin");
        QTest::addColumn<std::optional<int>>("min");
        QTest::addColumn<std::optional<int>>("max");
        // An empty optional means no bound on that side. Easy levels have just a minimum, level 3
        // has both bounds (25 to 160), and the hard levels just a maximum. Levels outside 1 to 5
        // take the nearest one, so 0 gives 120 like level 1 and 7 gives 35 like level 5.
        const std::optional<int> none;
        QTest::newRow("0 as 1") << 0 << none << std::optional(120) << none;
        QTest::newRow("2") << 2 << none << std::optional(80) << none;
        QTest::newRow("3") << 3 << none << std::optional(25) << std::optional(160);
        QTest::newRow("4") << 4 << none << none << std::optional(85);
        QTest::newRow("7 as 5") << 7 << none << none << std::optional(35);
        // The learner's own minimum replaces the level's: 10 stays 10 although level 1 would set
        // 120.
        QTest::newRow("own minimum 10 wins") << 1 << std::optional(10) << std::optional(10) << none;
    }

    void frequencyWindow()
    {
        QFETCH(int, difficulty);
        QFETCH(std::optional<int>, ownMin);
        QFETCH(std::optional<int>, min);
        QFETCH(std::optional<int>, max);
        StudyScope scope;
        // The scope is neither adaptive nor a deck, since those two get no window. Its form source
        // starts as context so that the switch to lexical can be seen.
        scope.difficulty = StudyDifficulty::medium;
        scope.formSource = StudyFormSource::context;
        scope.minFrequency = ownMin;
        const StudyScope out = DivavRoundSet::lexicalScopeForDifficulty(scope, difficulty);
        QCOMPARE(out.minFrequency, min);
        QCOMPARE(out.maxFrequency, max);
        QCOMPARE(out.formSource, StudyFormSource::lexical);
        QCOMPARE(DivavRoundSet::isReadingVariant(difficulty), difficulty < 2);
    }

    void noWindowForDeckOrAdaptive()
    {
        // Each scope has just one reason to be exempt: the first its adaptive difficulty, the
        // second its deck source at a medium difficulty. Level 3 is asked for because it sets both
        // bounds, so either one slipping through would show.
        StudyScope adaptive;
        adaptive.difficulty = StudyDifficulty::adaptive;
        StudyScope deck;
        deck.difficulty = StudyDifficulty::medium;
        deck.source = StudyScopeSource::deck;
        for (const StudyScope& scope : {adaptive, deck}) {
            const StudyScope out = DivavRoundSet::lexicalScopeForDifficulty(scope, 3);
            QCOMPARE(out.minFrequency, std::optional<int>());
            QCOMPARE(out.maxFrequency, std::optional<int>());
        }
    }

    void gateGaps_data()
    {
        // The smallest gap drops by 8 for each level: 722 at level 1, 706 at level 3, 690 at level
        // 5. Levels outside 1 to 5 are held to the nearest end.
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<double>("low");
        QTest::newRow("1") << 1 << 722.0;
        QTest::newRow("3") << 3 << 706.0;
        QTest::newRow("5") << 5 << 690.0;
        QTest::newRow("7 as 5") << 7 << 690.0;
        QTest::newRow("0 as 1") << 0 << 722.0;
    }

    void gateGaps()
    {
        QFETCH(int, difficulty);
        QFETCH(double, low);
        std::mt19937 random(3);
        // The start values lie outside any real gap, so the first gap replaces both. Five gates
        // have four gaps, so 1000 draws give 4000 of them.
        double least = 1e9, most = 0;
        for (int draw = 0; draw < 1000; ++draw) {
            const std::vector<double> gates = DivavRoundSet::gateDistances(difficulty, 5, &random);
            QCOMPARE(gates.front(), 400.0);
            for (size_t i = 1; i < gates.size(); ++i) {
                least = std::min(least, gates[i] - gates[i - 1]);
                most = std::max(most, gates[i] - gates[i - 1]);
            }
        }
        // A gap lies from low up to, but not including, low + 144: at level 3 from 706 to below
        // 850.
        QVERIFY(least >= low && most < low + 144);
        // The range check alone would pass for a constant gap. This one asks that some draws come
        // within 3 of each end.
        QVERIFY2(least < low + 3 && most > low + 141, "the draws cover the range");
        // No rounds need no gates, and a single round has the fixed first gate at 400 with no gap
        // drawn.
        QVERIFY(DivavRoundSet::gateDistances(difficulty, 0).empty());
        QCOMPARE(DivavRoundSet::gateDistances(difficulty, 1), std::vector<double>{400});
    }

    // A deck's rounds count its targets, then scheduling keeps at most 20 (here: no planner, so the
    // first 20).
    void deckOf35Targets()
    {
        ServiceContainer services;
        QWidget screen;
        StudyScopePoolResult pool = poolOf(hebrew(40));
        QSet<QString> targets;
        // H1 to H35 are targets. H36 to H40 are in the pool too but must never get a round of
        // their own.
        for (int i = 1; i <= 35; ++i)
            targets.insert(QStringLiteral("H%1").arg(i));
        pool.targetIds = targets;
        StudyScope scope;
        scope.source = StudyScopeSource::deck;
        scope.deckId = QStringLiteral("deck-1");
        std::vector<std::pair<StudyScope, bool>> asked;
        DivavDriveRequest request{GameHookContext{services, &screen}, scope, 3, false, nullptr};
        // The coroutine reads pool and asked through the lambda's captures, so the lambda must
        // outlive it. It does, because runTask finishes inside the same full expression in which
        // the temporary lambda lives.
        const DivavRoundSet set = runTask(buildDivavRoundSet(request, [&](StudyScope s, bool reading) -> QCoro::Task<StudyScopePoolResult> {
            asked.emplace_back(s, reading);
            co_return pool;
        }));
        QCOMPARE(int(asked.size()), 1);
        QVERIFY(!asked[0].second);
        QCOMPARE(asked[0].first.sessionGame, std::optional<QString>(QStringLiteral("divav")));
        // Level 3 would set a minimum of 25 on another source; the deck's scope must reach the
        // pool source without one.
        QCOMPARE(asked[0].first.minFrequency, std::optional<int>());
        QCOMPARE(int(set.rounds.size()), 20);
        for (const DivavRound& round : set.rounds)
            QVERIFY(targets.contains(round.key));
    }

    void readingVariantAndSmallPool()
    {
        ServiceContainer services;
        QWidget screen;
        // Seven words are plenty for fromPool, which manages with three. The refusal comes from
        // the separate minimum that buildDivavRoundSet puts on the pool's size.
        StudyScopePoolResult small = poolOf(hebrew(7));
        DivavDriveRequest request{GameHookContext{services, &screen}, StudyScope(), 1, false, nullptr};
        // Declared outside the try, because the build ends in an exception and the recorded
        // request is checked after the catch. It shows that the source was asked, for the reading
        // variant, before the build was refused.
        bool askedReading = false;
        std::optional<QString> game;
        try {
            runTask(buildDivavRoundSet(request, [&](StudyScope s, bool reading) -> QCoro::Task<StudyScopePoolResult> {
                askedReading = reading;
                game = s.sessionGame;
                co_return small;
            }));
            QFAIL("a pool below its minimum builds no drive");
        } catch (const DivavRoundBuildException& error) {
            QCOMPARE(error.message(), QStringLiteral("Only 7 matching items. Broaden Study Scope and try again."));
        }
        QVERIFY(askedReading);
        QCOMPARE(game, std::optional<QString>(QStringLiteral("divav-reading")));
    }

    // The words answered right leave 2 usable: the leg clears them and plays the whole pool.
    void studyRetryWithoutExclusions()
    {
        ServiceContainer services;
        QWidget screen;
        const StudyScopePoolResult pool = poolOf(hebrew(12));
        // The request shares this set with the test, so when the build clears it the change is
        // seen here.
        auto excluded = std::make_shared<QSet<QString>>();
        for (int i = 1; i <= 10; ++i)
            excluded->insert(QStringLiteral("H%1").arg(i));
        DivavDriveRequest request{GameHookContext{services, &screen}, StudyScope(), 3, true, excluded};
        const auto source = [&](StudyScope, bool) -> QCoro::Task<StudyScopePoolResult> { co_return pool; };
        const DivavRoundSet set = runTask(buildDivavRoundSet(request, source));
        // Twelve rounds, not two: H11 and H12 alone could not fill three lanes, so the ten
        // excluded words come back.
        QCOMPARE(int(set.rounds.size()), 12);
        QVERIFY(excluded->isEmpty());

        // In play mode the same exclusions are not read at all.
        for (int i = 1; i <= 10; ++i)
            excluded->insert(QStringLiteral("H%1").arg(i));
        request.study = false;
        QCOMPARE(int(runTask(buildDivavRoundSet(request, source)).rounds.size()), 12);
        // Still ten entries: a build outside study mode must not clear the set either.
        QCOMPARE(excluded->size(), 10);
    }

    // The reading drive shows a word's pointed (read) form, so its answer is that form's reading,
    // also where the written form differs and has a transliteration of its own: 2 Samuel 19:19
    // shows בְּעֵינָ֑יו, read bəʿênāyw, written בעינו (ḇʿynw).
    void readingOfTheShownForm()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        StudyScopePoolDependencies deps;
        deps.repository = openRecordingRepository(realCorpusPath());
        deps.seed = 1;
        const StudyScopePoolBuilder builder(deps);
        StudyScope scope;
        scope.languageCode = QStringLiteral("H");
        scope.difficulty = StudyDifficulty::easy;
        scope.corpus = StudyCorpus::custom;
        // Start and end are the same book and chapter, which narrows the custom range to a single
        // chapter.
        scope.customStartBook = scope.customEndBook = 9;   // 2 Samuel
        scope.customStartChapter = scope.customEndChapter = 19;
        StudyScopePoolResult pool = runTask(builder.transliterationPool(scope, 2000));
        // The words with a written form of their own first, so that each is its key's item.
        const auto hasKetiv = [](const StudyScopePoolItem& item) {
            // A missing written form and a blank one count the same: neither puts the item at the
            // front.
            return item.sourceWord && !item.sourceWord->ketivTransliteration.value_or(QString()).trimmed().isEmpty();
        };
        std::stable_partition(pool.items.begin(), pool.items.end(), hasKetiv);
        // Makes sure the chapter does yield a word with a written form of its own; without one the
        // rest of the test would prove little.
        QVERIFY(hasKetiv(pool.items.front()));
        // A form that occurs again overwrites its earlier entry, so the comparison below relies on
        // one shown form having one reading throughout the chapter.
        QHash<QString, QString> readings;   // shown form → its transliteration
        for (const StudyScopePoolItem& item : pool.items)
            if (item.sourceWord && item.sourceWord->transliteration)
                readings.insert(item.sourceWord->originalWord.trimmed(), item.sourceWord->transliteration->trimmed());
        // Kept in a named list because both iterators of the next line must come from the same
        // container; two calls to values() would give two lists.
        const QList<QString> shownReadings = readings.values();
        const QSet<QString> anyReading(shownReadings.begin(), shownReadings.end());

        for (int seed = 0; seed < 4; ++seed) {
            std::mt19937 random(seed);
            // The limit is 2000 in place of the usual 20, so that the verse sought below is not
            // cut from the set.
            const DivavRoundSet set = DivavRoundSet::fromPool(pool, 2000, {}, &random);
            bool eyes = false;
            for (const DivavRound& round : set.rounds) {
                // A language on the prompt means that the Hebrew form is asked and the reading is
                // the answer; otherwise the two change places. Sorting them out here lets one
                // check cover both directions.
                const bool formShown = round.promptLanguage.has_value();
                const QString form = formShown ? round.prompt : round.answer;
                const QString reading = formShown ? round.answer : round.prompt;
                QVERIFY2(readings.contains(form), qPrintable(form));
                QCOMPARE(reading, readings.value(form));
                // When the form is the prompt, the lanes hold readings, and the wrong ones too
                // must be readings of shown forms, never of a written form.
                for (const DivavChoice& choice : round.choices)
                    if (formShown)
                        QVERIFY2(anyReading.contains(choice.text), qPrintable(choice.text));
                if (round.word && round.word->verse == 19 && round.word->ketiv == QStringLiteral("בעינו")) {
                    eyes = true;
                    QCOMPARE(reading, QStringLiteral("bəʿênāyw"));
                }
            }
            // Without this flag the check on בְּעֵינָ֑יו would pass unnoticed if that word got no
            // round.
            QVERIFY(eyes);
        }
    }

    void goneScreenIsStale()
    {
        ServiceContainer services;
        // Allocated by hand because the pool source deletes it; a widget on the stack would be
        // destroyed twice.
        auto* screen = new QWidget;
        DivavDriveRequest request{GameHookContext{services, screen}, StudyScope(), 3, false, nullptr};
        const StudyScopePoolResult pool = poolOf(hebrew(12));
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, runTask(buildDivavRoundSet(request, [&](StudyScope, bool) -> QCoro::Task<StudyScopePoolResult> {
            // The screen goes while the build waits for its pool. Twelve words are enough for a
            // drive, so nothing but the missing screen can stop it, and the build has to look at
            // the screen again after the wait.
            delete screen;
            co_return pool;
        })));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included after it.
ZYV_QTEST_MAIN(TestDivavRounds)
#include "tst_divav_rounds.moc"
