// One loop's load and save on a real user database: the decks, the challenge and the session of
// a loop, its result, and the band cursor, on small packs and on the shipped one.
#include "core/user_data/user_database.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_result.h"
#include "features/play/models/game_session.h"
#include "games/abagada/abagada_loop_loading.h"
#include "platform/sqlite/database.h"
#include "support/abagada_pack_fixture.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Goes through the fixture's JSON and fromJson, as a card of a real pack does. The text follows
// from the id, so id 5 is written "x5", while the sound is free: two cards can share a sound and
// still be told apart by id.
AbagadaCard plainCard(int64_t id, const QString& sound, const QString& language = QStringLiteral("hebrew"),
                      const QString& kind = AbagadaCardKind::consonantWithStaticVowel)
{
    return AbagadaCard::fromJson(AbagadaPackFixture::card(id, QStringLiteral("x%1").arg(id), sound, language, kind));
}

// Keeps the order of the deck, so a comparison with a list of ids checks the order of the cards as
// well as which ones are there.
std::vector<int64_t> idsOf(const std::vector<AbagadaCard>& cards)
{
    std::vector<int64_t> ids;
    for (const auto& c : cards)
        ids.push_back(c.id);
    return ids;
}

} // namespace

// The tests go from the pure deck functions, which need no database, to whole loads that read
// stored progress, and end with the result and the band index worked out from it.
class TestAbagadaLoopLoading : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Declared after the home that holds its file and before the repository built on it, so that
    // even without cleanup() the members would be destroyed in a workable order.
    std::unique_ptr<UserDatabase> m_db;
    std::shared_ptr<AbagadaProgressRepository> m_progress;

    // Loads the pack once here and hands it over beside its repository, so a test can run several
    // loads from the same inputs. Progress comes from m_progress, which means that anything
    // recorded between two loads shows in the second.
    AbagadaLoopInputs inputsFor(std::shared_ptr<AbagadaCardPackRepository> packs, const QString& language,
                                std::optional<int> levelLimit = std::nullopt)
    {
        const std::optional<AbagadaCardPack> pack = runTask(packs->loadPack());
        // QVERIFY leaves its function with a plain return, which a function with a return value
        // cannot have. A missing pack therefore ends the whole test program.
        if (!pack)
            qFatal("no pack");
        return {*GameCatalog::byId(QStringLiteral("abagada")), packs, m_progress, *pack, language, StudyScope(),
                levelLimit};
    }

    // Runs one load to its end with a generator seeded afresh. Two calls with the same inputs and
    // the same stored progress start from the same random state, so a difference between their
    // results comes from the arguments.
    AbagadaLoopLoadResult load(const AbagadaLoopInputs& inputs, std::optional<int> fixedBandIndex = std::nullopt,
                               bool soundCanPlay = true)
    {
        std::mt19937 random(7);
        AbagadaLoopLoadOptions options;
        options.fixedBandIndex = fixedBandIndex;
        options.soundCanPlay = soundCanPlay;
        // Only a pointer is passed on. The generator is a local of this function and stays alive
        // because runTask returns after the load has finished.
        options.random = &random;
        return runTask(loadAbagadaLoop(inputs, options));
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. Every run
    // starts with an empty database, so progress recorded by one test cannot change the review or
    // the band of another.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
        m_progress = std::make_shared<AbagadaProgressRepository>(*m_db);
    }
    void cleanup()
    {
        // Users go before what they use: the repository works on the database, and the database
        // has its file open inside the home directory, which goes last.
        m_progress.reset();
        m_db.reset();
        m_home.reset();
    }

    // The rows sit on both sides of each edge: 219 and 220 for Hebrew, 699 and 700 for Greek.
    // Below its edge the Greek card also needs the right kind, while the Aramaic rows share one id
    // and differ by kind alone.
    void soundReviewCards_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("loopLanguage");
        QTest::addColumn<bool>("candidate");
        QTest::newRow("hebrew 219 any kind") << 219 << "hebrew" << "finalForm" << "hebrew" << true;
        QTest::newRow("hebrew 220") << 220 << "hebrew" << "consonantWithStaticVowel" << "hebrew" << false;
        // The card says "heb" and the loop says "hebrew". The two count as the same language, so a
        // plain string comparison in the rule would fail this row.
        QTest::newRow("hebrew 101 as heb") << 101 << "heb" << "letterName" << "hebrew" << true;
        QTest::newRow("greek 699 letter name") << 699 << "greek" << "letterName" << "greek" << true;
        QTest::newRow("greek 699 final form") << 699 << "greek" << "finalForm" << "greek" << false;
        QTest::newRow("greek 700") << 700 << "greek" << "letterName" << "greek" << false;
        QTest::newRow("aramaic by kind") << 901 << "aramaic" << "vowelOnStaticConsonant" << "aramaic" << true;
        QTest::newRow("aramaic short word") << 901 << "aramaic" << "shortWord" << "aramaic" << false;
        // The id and kind are those of the accepted "heb" row, so only the language of the loop
        // can turn this card down.
        QTest::newRow("other language") << 101 << "hebrew" << "letterName" << "greek" << false;
    }

    void soundReviewCards()
    {
        QFETCH(int, id);
        QFETCH(QString, language);
        QFETCH(QString, kind);
        QFETCH(QString, loopLanguage);
        QFETCH(bool, candidate);
        QCOMPARE(abagadaIsSoundReviewCard(plainCard(id, "a", language, kind), loopLanguage), candidate);
    }

    void decksBySound()
    {
        // Spaces around a sound make no other sound: the one met first is kept.
        const auto kept = abagadaCardsWithUniqueSounds({plainCard(1, "ba"), plainCard(2, " ba "), plainCard(3, "ga")},
                                                       {plainCard(3, "ga"), plainCard(4, "da")});
        // Card 2 falls out because " ba " trims to "ba", card 3 is in both lists but is kept once,
        // and card 4 follows from the second list. The first list goes before the second.
        QCOMPARE(idsOf(kept), (std::vector<int64_t>{1, 3, 4}));
        // At most seven.
        std::vector<AbagadaCard> many;
        // The sounds s1 to s10 all differ, so a shorter result can come only from the limit and
        // not from repeated sounds.
        for (int i = 1; i <= 10; ++i)
            many.push_back(plainCard(i, QStringLiteral("s%1").arg(i)));
        QCOMPARE(abagadaCardsWithUniqueSounds(many, {}).size(), size_t(7));
        // Two sounds in the loop: the band fills the challenge up to three.
        AbagadaDeck loop{{plainCard(1, "ba"), plainCard(2, "ga")}};
        // Cards 1 and 2 are in the loop already and card 5 repeats "ba", so card 6 is the first
        // new sound. It makes three, and card 7 is left out although "za" is new too.
        AbagadaDeck band{{plainCard(1, "ba"), plainCard(2, "ga"), plainCard(5, "ba"), plainCard(6, "da"), plainCard(7, "za")}};
        QCOMPARE(idsOf(abagadaChallengeDeckForLoop(loop, band).cards), (std::vector<int64_t>{1, 2, 6}));
        // With three sounds of its own the loop takes nothing from the band, not even "za", which
        // it lacks.
        AbagadaDeck three{{plainCard(1, "ba"), plainCard(2, "ga"), plainCard(3, "da")}};
        QCOMPARE(idsOf(abagadaChallengeDeckForLoop(three, band).cards), (std::vector<int64_t>{1, 2, 3}));
    }

    void twoSoundsGiveNoChallenge()
    {
        AbagadaPackFixture f;
        // The leading space in " ba" makes no third sound, and the band has no further card to
        // fill the challenge from. Three cards thus give two sounds, one short of a challenge.
        f.addBand(100, "hebrew", {f.card(101, "א", "a"), f.card(102, "ב", "ba"), f.card(103, "בּ", " ba")});
        const AbagadaLoopLoadResult loop = load(inputsFor(f.repository(), "hebrew"));
        QCOMPARE(loop.loopDeck.cards.size(), size_t(2));
        QCOMPARE(loop.challengeDeck.cards.size(), size_t(2));
        // The challenge is null here, so code that uses a loaded loop has to test for it first.
        // The session exists all the same.
        QVERIFY(!loop.challenge);
        QVERIFY(loop.session);
    }

    void unmatchedIdsFallBack()
    {
        AbagadaPackFixture f;
        std::vector<json> cards;
        for (int i = 1; i <= 9; ++i)
            cards.push_back(f.card(100 + i, QStringLiteral("c%1").arg(i), QStringLiteral("s%1").arg(i)));
        cards.push_back(f.card(110, "c10", "s1"));   // a sound met before
        // None of the ids 901 to 903 belongs to a card of this band, whose cards run from 101 to
        // 110.
        f.addBand(100, "hebrew", cards, std::vector<int64_t>{901, 902, 903});
        const AbagadaLoopLoadResult loop = load(inputsFor(f.repository(), "hebrew"));
        // The loop falls back on the band's own cards in their order. The limit of seven cuts 108
        // and 109, and 110 would be dropped in any case because it repeats the sound of 101.
        QCOMPARE(idsOf(loop.loopDeck.cards), (std::vector<int64_t>{101, 102, 103, 104, 105, 106, 107}));
        QVERIFY(loop.challenge);
        QCOMPARE(loop.challenge->rounds().size(), size_t(7));
        QCOMPARE(loop.session->difficulty(), 1);
        QCOMPARE(loop.session->origin().source, PracticeSource::ownContent);
        QCOMPARE(loop.session->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
    }

    void bandDifficulty()
    {
        AbagadaPackFixture f;
        f.addPlainBand(1000, "hebrew", 4);
        f.addPlainBand(1200, "aramaic", 4);
        // Band 100 gives difficulty 1 in the test above, band 1000 gives 10 and band 1200 gives
        // 12: the band number divided by 100.
        QCOMPARE(load(inputsFor(f.repository(), "hebrew")).session->difficulty(), 10);
        // Both bands are in the same pack, so it is the language of the inputs that leads this
        // load to band 1200 and not to the lower band 1000.
        const AbagadaLoopLoadResult aramaic = load(inputsFor(f.repository(), "aramaic"));
        QCOMPARE(aramaic.session->difficulty(), 12);
        QCOMPARE(aramaic.session->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::aramaic});
        QCOMPARE(aramaic.challenge->rounds().size(), size_t(4));
    }

    // Without a sound device no round asks a card by its sound: each is asked by its letters.
    void noSoundNoSoundRounds()
    {
        const AbagadaLoopInputs inputs = inputsFor(shippedAbagadaPacks(), "hebrew");
        const AbagadaLoopLoadResult withSound = load(inputs);
        // The counting lambda below dereferences the challenge, so its presence is checked before
        // each use.
        QVERIFY(withSound.challenge);
        const auto bySound = [](const AbagadaLoopLoadResult& loop) {
            return std::count_if(loop.challenge->rounds().begin(), loop.challenge->rounds().end(),
                                 [](const AbagadaChallengeRound& r) { return r.promptMode == AbagadaPromptMode::audioToOriginal; });
        };
        // Shows that these inputs do give rounds asked by sound. Without this, the zero expected
        // below could merely mean that the deck never has one.
        QVERIFY(bySound(withSound) > 0);
        // Same inputs and same seed as the first load, with only the sound switched off.
        const AbagadaLoopLoadResult silent = load(inputs, std::nullopt, false);
        QVERIFY(silent.challenge);
        // An empty list of rounds would also count zero, so the silent loop has to prove that it
        // still asks something.
        QVERIFY(!silent.challenge->rounds().empty());
        QCOMPARE(bySound(silent), 0);
    }

    void firstLoopOfTheShippedPack()
    {
        const AbagadaLoopInputs inputs = inputsFor(shippedAbagadaPacks(), "hebrew");
        const AbagadaLoopLoadResult first = load(inputs);
        QCOMPARE(first.loop.band.band, int64_t(100));
        QVERIFY(first.challenge);
        // An upper bound and not an exact number, because the deck comes from the shipped pack and
        // not from cards set up here.
        QVERIFY(first.challenge->rounds().size() <= size_t(7));
        // Nothing stored yet: the review holds only the loop's own cards, in ascending id.
        QCOMPARE(idsOf(first.reviewDeck.cards), idsOf(first.loopDeck.cards));
        // Checked apart from the comparison above, which would also pass if both decks were out of
        // order in the same way.
        QVERIFY(std::is_sorted(first.reviewDeck.cards.begin(), first.reviewDeck.cards.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
        QVERIFY(first.progress.isEmpty());

        // A card answered once before comes back in the next review, though not in the loop.
        m_progress->recordCardResult(AbagadaCard::fromJson(AbagadaPackFixture::card(201, "x", "y")), false,
                                     AbagadaPromptMode::originalToSound, true);
        const AbagadaLoopLoadResult second = load(inputs);
        // The stored result is found by the card's id. The card recorded above was built by hand
        // with the placeholder texts "x" and "y", which have no part in the lookup.
        QVERIFY(second.progress.contains(201));
        const auto reviewIds = idsOf(second.reviewDeck.cards);
        QVERIFY(std::find(reviewIds.begin(), reviewIds.end(), 201) != reviewIds.end());

        // The shipped pack is the pinned edition: its inventory and proposal load.
        const auto scoring = runTask(loadAbagadaScoringOptions(inputs, first, StudyScope()));
        QVERIFY(scoring.inventory);
        QVERIFY(scoring.selection);
        QVERIFY(scoring.selection->poolPinned());
        AbagadaScoringController controller(QStringLiteral("abagada:0"), scoring);
        // The pool is there because the inventory loaded. The next test has the same check turned
        // round, for a pack without an inventory.
        QVERIFY(controller.finalChoicePool());
    }

    void missingInventoryStillPlays()
    {
        AbagadaPackFixture f;
        f.addPlainBand(100, "hebrew", 5);
        const AbagadaLoopInputs inputs = inputsFor(f.repository(), "hebrew");
        const AbagadaLoopLoadResult loop = load(inputs);
        const auto scoring = runTask(loadAbagadaScoringOptions(inputs, loop, StudyScope()));
        // A missing inventory is not an error: the load of the scoring options returns normally
        // and leaves the fields empty, and callers have to test them.
        QVERIFY(!scoring.inventory);
        QVERIFY(!scoring.readingProposal);
        AbagadaScoringController controller(QStringLiteral("abagada:0"), scoring);
        QVERIFY(!controller.finalChoicePool());
        // The controller is told the index and the round before current() is read, since the next
        // line dereferences its result.
        controller.observe(0, loop.challenge->currentRound());
        // Only the final choice pool depends on the inventory. The question for the round is there
        // without it.
        QVERIFY(controller.current()->question);
    }

    void staleLoadFails()
    {
        AbagadaPackFixture f;
        f.addPlainBand(100, "hebrew", 5);
        // Built here and not through load(), which has no way to set the mounted check.
        AbagadaLoopLoadOptions options;
        // Answers no from the first call, as for a screen that has gone before its load is done.
        // The load then has to throw and must not hand back a loop.
        options.mounted = [] { return false; };
        bool failed = false;
        try {
            runTask(loadAbagadaLoop(inputsFor(f.repository(), "hebrew"), options));
        } catch (const std::exception&) {
            failed = true;
        }
        // Checked after the try block, so that a load which returns normally fails the test as
        // well.
        QVERIFY(failed);
    }

    void results_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<QStringList>("answers");   // per round: "t" a time-out, "w" a wrong attempt, then "c"
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("perfect");
        // Seven rounds at 100 points make 700. The elapsed time is 7 × 6 = 42 seconds, counted per
        // round and not measured, as the test itself runs through in far less.
        QTest::newRow("seven clean") << 7 << QStringList{"c", "c", "c", "c", "c", "c", "c"} << 700 << 7 << 7 << 42 << true;
        // The timed-out round gives 0, the two with one wrong attempt 80 each and the two clean
        // ones 100 each: 360. The total of 7 is five right answers plus two wrong ones, and the
        // late right answer is missing from the 4 correct. Five rounds make 30 seconds.
        QTest::newRow("a time-out and two wrong") << 5 << QStringList{"tc", "wc", "wc", "c", "c"} << 360 << 4 << 7 << 30
                                                  << false;
    }

    void results()
    {
        QFETCH(int, cards);
        QFETCH(QStringList, answers);
        QFETCH(int, score);
        QFETCH(int, correct);
        QFETCH(int, total);
        QFETCH(int, elapsed);
        QFETCH(bool, perfect);
        AbagadaPackFixture f;
        f.addPlainBand(100, "hebrew", cards);
        const AbagadaLoopLoadResult loop = load(inputsFor(f.repository(), "hebrew"));
        // The loop is const, but its challenge is reached through a pointer and can still be
        // played.
        AbagadaChallengeSession& challenge = *loop.challenge;
        for (const QString& steps : answers) {
            for (const QChar step : steps) {
                // Fetched again for each step, because a right answer moves the challenge to the
                // next round, while a time-out or a wrong attempt stays on the same one. In "tc"
                // both steps therefore meet one round.
                const AbagadaChallengeRound& r = challenge.currentRound();
                if (step == u't') {
                    challenge.timeout();
                } else if (step == u'w') {
                    // Ends as the last choice that is not the right answer. It is looked up before
                    // answering, while the round is sure to be the one asked.
                    QString wrong;
                    for (const QString& choice : r.choices)
                        if (choice != r.correctAnswer())
                            wrong = choice;
                    challenge.answer(wrong);
                } else {
                    challenge.answer(r.correctAnswer());
                }
            }
        }
        // Holds only if the row has one "c" for each card, so a new row needs as many strings as
        // its card count says.
        QVERIFY(challenge.isComplete());
        QCOMPARE(abagadaChallengeWasPerfect(challenge), perfect);
        const auto result = buildAbagadaLoopResult(*GameCatalog::byId("abagada"), *loop.session, challenge,
                                                   UtcTime::now());
        QCOMPARE(result->score, int64_t(score));
        QCOMPARE(result->correctCount, int64_t(correct));
        QCOMPARE(result->totalCount, int64_t(total));
        QCOMPARE(result->elapsedSeconds, int64_t(elapsed));
        QCOMPARE(result->contextXpBase, int64_t(0));
        QCOMPARE(result->reservedA, int64_t(4));
        QCOMPARE(result->reservedB, int64_t(4));
        QCOMPARE(result->maxStreak, int64_t(0));
        // From here on the values are the same for the perfect row and the other one: even a
        // perfect loop earns no progression credit and leaves the language skills alone.
        QVERIFY(!result->progressionCredit);
        QVERIFY(!result->contributionProfile.affectsLanguageSkills());
        QCOMPARE(result->contributionProfile.contextWeight, 0.0);
        QCOMPARE(result->origin.source, PracticeSource::ownContent);
        QCOMPARE(result->gameId, QStringLiteral("abagada"));
    }

    void fixedBandIndexMovesOn()
    {
        AbagadaPackFixture f;
        f.addPlainBand(100, "hebrew", 3);
        f.addPlainBand(200, "hebrew", 3);
        // The limit of 1 is what makes the index move. The copy below drops it and gets no index
        // at all.
        const AbagadaLoopInputs inputs = inputsFor(f.repository(), "hebrew", 1);
        // Without a level limit nothing moves.
        AbagadaLoopInputs open = inputs;
        open.levelLimit.reset();
        QCOMPARE(nextAbagadaFixedBandIndex(*m_progress, open, std::nullopt), std::optional<int>());
        // The first band not ready: the index is set to it.
        QCOMPARE(nextAbagadaFixedBandIndex(*m_progress, inputs, std::nullopt), std::optional<int>(0));
        // Ready: the next band of the level; on the last band it stays.
        std::vector<AbagadaCard> first;
        // These are the ids addPlainBand gives the three cards of band 100. Progress is stored per
        // card id, so cards built by hand stand for those in the pack.
        for (int64_t id : {101, 102, 103})
            first.push_back(plainCard(id, QStringLiteral("s%1").arg(id)));
        for (const AbagadaCard& c : first)
            m_progress->recordCardExposure(c);
        // Each card has been recorded as seen and now the set is retired as a whole. After both
        // steps the band counts as ready.
        m_progress->retirePerfectSet(first);
        QCOMPARE(nextAbagadaFixedBandIndex(*m_progress, inputs, std::nullopt), std::optional<int>(1));
        // The index counts from zero within the level, so 1 opens the second band, 200.
        QCOMPARE(load(inputs, 1).loop.band.band, int64_t(200));
        std::vector<AbagadaCard> second;
        for (int64_t id : {201, 202, 203})
            second.push_back(plainCard(id, QStringLiteral("s%1").arg(id)));
        for (const AbagadaCard& c : second)
            m_progress->recordCardExposure(c);
        m_progress->retirePerfectSet(second);
        // Band 200 is ready as well, but there is no index 2 to go to. The answer is the index
        // passed in, not an empty value and not one past the end.
        QCOMPARE(nextAbagadaFixedBandIndex(*m_progress, inputs, 1), std::optional<int>(1));
    }
};

ZYV_TEST_MAIN(TestAbagadaLoopLoading)
#include "tst_abagada_loop_loading.moc"
