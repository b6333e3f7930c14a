// The pool builder's frame: fetch sizes, deck resolution on a real user database, the item
// builders' ids, the result's operations and the score lease.
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_read_fixture.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "core/user_data/vocab_deck_fixture.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "features/play/services/pool_builder_fixture.h"
#include "features/play/services/study_scope_pool_steps.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// A deck store and planner over a real user database, with the fixture corpus.
struct DeckPools {
    // Members are initialised in declaration order, and the planner is constructed from
    // decks.decks and decks.mastery, so this fixture has to stay above it.
    DeckFixture decks;
    VocabDeckStudyPlanner planner{decks.decks, decks.mastery};
    FixtureCorpus corpus;

    // Wires the corpus, deck store and planner into one set of dependencies. The deck store and
    // planner remain members of this object and are only lent out through borrowed, so keep the
    // DeckPools alive for as long as a builder made from the result. The seed of 7 is fixed so
    // that planned picks repeat; contractSessionDeck passes the same 7 to the planner directly,
    // and the two must change together.
    StudyScopePoolDependencies deps()
    {
        StudyScopePoolDependencies d;
        d.repository = corpus.bible;
        d.deckRepository = borrowed<VocabDeckRepository>(decks.decks);
        d.deckPlanner = borrowed(planner);
        d.seed = 7;
        return d;
    }
};

// Keeps order and repeats, so comparing its result checks the sequence of the cards and not just
// which ones were chosen.
QStringList keysOf(const std::vector<VocabDeckItem>& items)
{
    QStringList keys;
    for (const auto& item : items)
        keys << item.strongsKey;
    return keys;
}

// Every word sits in book 1, chapter 1, verse 1 with the same key H430, so words differ only in
// id, form, code and gloss. Tests that expect "Gen 1:1" rely on this fixed place.
VerseWord word(int64_t id, const QString& form, const QString& code, const QString& gloss)
{
    VerseWord w;
    w.wordId = id;
    w.bookId = 1;
    w.chapter = 1;
    w.verse = 1;
    w.wordNum = int(id);
    w.originalWord = form;
    w.morphology = code;
    w.gloss = gloss;
    w.strongsKey = QStringLiteral("H430");
    return w;
}

} // namespace

// Qt Test runs the private slots in turn, and a slot with a matching _data slot once per row. The
// class has no fields: each test builds its own fixtures, so no test depends on what another left
// behind.
class TestPoolBuilderFrame : public QObject {
    Q_OBJECT

private slots:
    // The adaptive rows fit eight times the limit, held between 400 and 2000, but never less than
    // the limit itself. So 5 gives 40, raised to 400; 120 gives 960; 260 gives 2080, cut to 2000;
    // and 2400 stays 2400 because the cap may not shrink the request. The fixed rows ask for
    // exactly the limit.
    void fetchSize_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("adaptive");
        QTest::addColumn<int>("fetch");
        QTest::newRow("5 adaptive") << 5 << true << 400;
        QTest::newRow("10 adaptive") << 10 << true << 400;
        QTest::newRow("120 adaptive") << 120 << true << 960;
        QTest::newRow("240 adaptive") << 240 << true << 1920;
        QTest::newRow("260 adaptive") << 260 << true << 2000;
        QTest::newRow("2400 adaptive") << 2400 << true << 2400;
        QTest::newRow("5 fixed") << 5 << false << 5;
        QTest::newRow("240 fixed") << 240 << false << 240;
        QTest::newRow("2400 fixed") << 2400 << false << 2400;
    }

    // The size reaches the corpus query unchanged.
    void fetchSize()
    {
        QFETCH(int, limit);
        QFETCH(bool, adaptive);
        QFETCH(int, fetch);
        FixtureCorpus corpus;
        StudyScopePoolDependencies d;
        d.repository = corpus.bible;
        StudyScopePoolBuilder builder(d);
        StudyScope scope;
        // Medium stands in for a difficulty that is not adaptive.
        scope.difficulty = adaptive ? StudyDifficulty::adaptive : StudyDifficulty::medium;
        // The static calculation is checked first and the recorded query second, so a failure
        // shows whether the formula or the hand-over to the corpus changed.
        QCOMPARE(StudyScopePoolBuilder::fetchSize(scope, limit), fetch);
        runTask(builder.contextFormPool(scope, limit));
        const auto calls = corpus.bible->callsOf(QStringLiteral("words"));
        // Exactly one query is allowed: topping up a short pool with a second fetch would fail
        // here.
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.front().limit, fetch);
        QVERIFY(calls.front().filter.useContextForms);
        QVERIFY(calls.front().randomize);
    }

    // Four ways for a deck scope to end up without cards. The two flags act on deck "d", which the
    // test fills in every row; in the first two rows it stays intact, so an empty pool also shows
    // that an unknown id does not fall back to an existing deck.
    void emptyDeckScopes_data()
    {
        QTest::addColumn<QString>("deckId");
        QTest::addColumn<bool>("deleteDeck");
        QTest::addColumn<bool>("deleteItems");
        QTest::newRow("blank id") << "  " << false << false;
        QTest::newRow("no such deck") << "other" << false << false;
        QTest::newRow("deleted deck") << "d" << true << false;
        QTest::newRow("only deleted items") << "d" << false << true;
    }

    void emptyDeckScopes()
    {
        QFETCH(QString, deckId);
        QFETCH(bool, deleteDeck);
        QFETCH(bool, deleteItems);
        DeckPools f;
        f.decks.deck(QStringLiteral("d"));
        f.decks.item(QStringLiteral("d"), QStringLiteral("H430"), 0);
        f.decks.item(QStringLiteral("d"), QStringLiteral("H7225"), 1);
        // Removing both items leaves the deck itself live, which is a different case from the
        // deleted deck below, where the items were never removed one by one.
        if (deleteItems) {
            f.decks.decks.removeItem(QStringLiteral("d"), QStringLiteral("H430"));
            f.decks.decks.removeItem(QStringLiteral("d"), QStringLiteral("H7225"));
        }
        if (deleteDeck)
            f.decks.decks.softDeleteDeck(QStringLiteral("d"));
        StudyScopePoolBuilder builder(f.deps());
        // An empty string here means no session game and is turned into nullopt below, so each row
        // runs both with and without a game.
        for (const QString& game : {QString(), QStringLiteral("zidiz")}) {
            const StudyScope scope = deckScope(deckId, game.isEmpty() ? std::nullopt : std::optional<QString>(game));
            const auto vocabulary = runTask(builder.vocabularyStrongPool(scope, 120));
            QCOMPARE(vocabulary.type, StudyScopePoolType::vocabularyStrong);
            QVERIFY(vocabulary.items.empty());
            // The minimum stays at 10 although 120 items were requested.
            QCOMPARE(vocabulary.minimumItems, 10);
            QCOMPARE(vocabulary.recoveryMessage().value_or(QString()),
                     QStringLiteral("Only 0 matching items. Broaden Study Scope and try again."));
            const auto morphology = runTask(builder.morphologyPool(scope, 120));
            QCOMPARE(morphology.type, StudyScopePoolType::morphology);
            QVERIFY(morphology.isTooSmall());
        }
        // Nothing was asked of the corpus.
        QVERIFY(f.corpus.bible->calls.empty());
    }

    // Random-mastery sessions take the whole live deck in its order; without a session game the
    // planner picks at most the requested count.
    void randomMasteryDeck()
    {
        DeckPools f;
        f.decks.deck(QStringLiteral("d"), VocabDeckStudyOrderMode::randomMastery);
        QStringList all;
        for (int i = 1; i <= 15; ++i) {
            const QString key = QStringLiteral("H%1").arg(i);
            f.decks.item(QStringLiteral("d"), key, i);
            all << key;
        }
        // Fourteen of the fifteen cards stay live. That is more than the 10 requested below, so a
        // session that wrongly applied the limit would be noticed.
        f.decks.decks.removeItem(QStringLiteral("d"), QStringLiteral("H3"));
        all.removeAll(QStringLiteral("H3"));
        const auto d = f.deps();
        // The blanks around the id are deliberate: " d " must still find deck "d". The limit of 10
        // does not cut the session, which returns all 14 live keys.
        const StudyScope session = pool_steps::resolveDeckScope(d, deckScope(QStringLiteral(" d "), QStringLiteral("zidiz")), 10);
        QCOMPARE(session.deckStrongKeys, all);
        // With the whole deck in play there is no separate list of targets, so the optional stays
        // unset rather than holding an empty list.
        QVERIFY(!session.deckTargetKeys);

        const StudyScope planned = pool_steps::resolveDeckScope(d, deckScope(QStringLiteral("d")), 10);
        QCOMPARE(planned.deckStrongKeys.size(), 10);
        // Only membership is checked, because which ten cards the planner picks is not part of
        // this test. The removed H3 would fail here.
        for (const QString& key : planned.deckStrongKeys)
            QVERIFY(all.contains(key));

        // A pool of 5 plans a deck session of 10 and, adaptive, asks the corpus once for 400 words.
        StudyScope small = deckScope(QStringLiteral("d"));
        // The difficulty is left at its default. The 400 expected below is the adaptive size for a
        // limit of 5 (5 * 8 = 40, raised to 400), whereas a fixed difficulty would ask for 5.
        small.formSource = StudyFormSource::context;
        StudyScopePoolBuilder builder(d);
        runTask(builder.morphologyPool(small, 5));
        const auto calls = f.corpus.bible->callsOf(QStringLiteral("words"));
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.front().limit, 400);
        // The deck is planned with 10 cards although the pool asked for 5, and those ten keys are
        // what narrows the corpus query.
        QCOMPARE(calls.front().filter.strongsKeys.size(), 10);
    }

    // A contract game's session: the planned targets, then the mastered support cards.
    void contractSessionDeck()
    {
        DeckPools f;
        f.decks.deck(QStringLiteral("d"), VocabDeckStudyOrderMode::curriculum);
        for (int i = 1; i <= 16; ++i) {
            const QString key = QStringLiteral("H%1").arg(i);
            f.decks.item(QStringLiteral("d"), key, i);
            // The eight odd cards, H1 to H15, get progress and the eight even ones get none, so
            // the planner has candidates for both targets and support.
            if (i % 2 == 1)
                f.decks.progress(QStringLiteral("d"), key, true);
        }
        StudyScopePoolBuilder builder(f.deps());
        const StudyScope resolved = builder.resolveDeckScope(deckScope(QStringLiteral("d"), QStringLiteral("zidiz")));
        // The expected plan comes from the same planner with a count of 10 and the seed from
        // deps(). The comparison therefore needs the planner to give the same answer for the same
        // input.
        const auto expected = f.planner.planSession(QStringLiteral("d"), 10, LanguageSkill::vocabulary, 7);
        // Both lists must hold something, or the comparisons below could pass without proving
        // anything. An unset deckTargetKeys is read as an empty list there and would match an
        // empty expectation.
        QVERIFY(!expected.targets.empty());
        QVERIFY(!expected.support.empty());
        QCOMPARE(resolved.deckTargetKeys.value_or(QStringList()), keysOf(expected.targets));
        QCOMPARE(resolved.deckStrongKeys, keysOf(expected.targets) + keysOf(expected.support));

        // A game without a contract is not planned by the public resolution: every card.
        const StudyScope plain = builder.resolveDeckScope(deckScope(QStringLiteral("d"), QStringLiteral("rizuz")));
        QCOMPARE(plain.deckStrongKeys.size(), 16);
        QVERIFY(!plain.deckTargetKeys);
    }

    // The first word or entry of an id becomes the item; entries without a key use their row id.
    void itemIds()
    {
        FixtureCorpus corpus;
        // Two words share id 1 and the same code, differing only in form and gloss, so the prompt
        // "first" checked below tells which of them was kept.
        corpus.bible->words = std::vector<VerseWord>{
            word(1, QStringLiteral("first"), QStringLiteral("HNcmpa"), QStringLiteral("one")),
            word(1, QStringLiteral("second"), QStringLiteral("HNcmpa"), QStringLiteral("two")),
            word(2, QStringLiteral("third"), QStringLiteral("HVqp3ms"), QStringLiteral("three")),
        };
        StudyScopePoolDependencies d;
        d.repository = corpus.bible;
        StudyScopePoolBuilder builder(d);
        StudyScope scope;
        scope.formSource = StudyFormSource::context;
        scope.difficulty = StudyDifficulty::easy;
        const auto morphology = runTask(builder.morphologyPool(scope, 10));
        // A morphology item's id joins the word id and the code with a colon: word 2 with HVqp3ms
        // becomes "2:HVqp3ms".
        QCOMPARE(idsOf(morphology.items), (QStringList{"1:HNcmpa", "2:HVqp3ms"}));
        QCOMPARE(morphology.items.front().prompt.value_or(QString()), QStringLiteral("first"));
        QCOMPARE(morphology.items.front().detail.value_or(QString()), QStringLiteral("Gen 1:1"));
        // HVqp3ms has seven characters. The lexical item further down expects 8 for HC/Vqw3ms,
        // which has eight when its slash is not counted.
        QCOMPARE(morphology.items.back().complexity.value_or(-1), 7);

        LexiconEntry blank;
        blank.lexiconId = 77;
        // A key made only of spaces counts as missing, which is why this entry's item is named
        // "lexicon:77" after its row id.
        blank.dstr = QStringLiteral("  ");
        blank.lemma = QStringLiteral("lemma");
        blank.gloss = QStringLiteral(" gloss ");
        blank.morphology = QStringLiteral("HC/Vqw3ms");
        // This entry has a usable key but a gloss of only spaces, and it yields no item: without a
        // gloss there is no answer to show.
        LexiconEntry noGloss = blank;
        noGloss.lexiconId = 78;
        noGloss.dstr = QStringLiteral("H1");
        noGloss.gloss = QStringLiteral("  ");
        // Same row id as the first entry, so it must be dropped as a duplicate. Three entries thus
        // leave a single item.
        LexiconEntry repeat = blank;
        repeat.lexiconId = 77;
        corpus.bible->entries = std::vector<LexiconEntry>{blank, noGloss, repeat};
        StudyScope lexical;
        lexical.difficulty = StudyDifficulty::easy;
        const auto vocabulary = runTask(builder.vocabularyStrongPool(lexical, 10));
        QCOMPARE(idsOf(vocabulary.items), QStringList{"lexicon:77"});
        const auto& item = vocabulary.items.front();
        // The gloss was stored as " gloss ", so the answer has to be trimmed.
        QCOMPARE(item.answer.value_or(QString()), QStringLiteral("gloss"));
        QCOMPARE(item.complexity.value_or(-1), 8);
        QVERIFY(!item.lexiconEntry);   // only morphology items keep their entry
        QVERIFY(!item.sourceWord);
    }

    // Identity trims blanks, raises the letter to upper case and drops leading zeros from the
    // number: " g0025" becomes G25. At least one digit is kept, so H000 becomes H0 and not a bare
    // H.
    void lexicalIdentity_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("identity");
        QTest::newRow("leading blank, zeros") << " g0025" << "G25";
        QTest::newRow("plain") << "H7225" << "H7225";
        QTest::newRow("trailing blank") << "h0430 " << "H430";
        QTest::newRow("other letter") << "a123" << "A123";
        QTest::newRow("only zeros") << "H000" << "H0";
    }

    void lexicalIdentity()
    {
        QFETCH(QString, key);
        QFETCH(QString, identity);
        QCOMPARE(StudyScopePoolResult::lexicalIdentity(key), identity);
    }

    void resultOperations()
    {
        StudyScopePoolResult result;
        // targetIds is still unset here, which makes every item a target. The next steps show that
        // a set but empty targetIds means no targets, and a filled one picks out just the named
        // items; unset and empty must not be treated alike.
        result.items = {poolItem(QStringLiteral("a")), poolItem(QStringLiteral("b"))};
        QCOMPARE(idsOf(result.targets()), (QStringList{"a", "b"}));
        result.targetIds = QSet<QString>{};
        QVERIFY(result.targets().empty());
        result.targetIds = QSet<QString>{QStringLiteral("b")};
        QCOMPARE(idsOf(result.targets()), QStringList{"b"});

        result.requireScheduledTargets({});   // nothing required
        result.requiredTargetKeys = {QStringLiteral("H430"), QStringLiteral("G25")};
        // Scheduled keys are matched by lexical identity, not by spelling: "h0430" satisfies H430
        // and " G0025" satisfies G25.
        result.requireScheduledTargets({QStringLiteral("h0430"), QStringLiteral(" G0025")});
        try {
            result.requireScheduledTargets({QStringLiteral("H430")});
            QFAIL("a missing target was accepted");
        } catch (const VocabDeckPlanBlocked& blocked) {
            // Only the missing key is reported; H430 was scheduled and must not appear.
            QCOMPARE(blocked.blockedKeys(), QStringList{"G25"});
        }

        StudyScopePoolResult one;
        one.items = {poolItem(QStringLiteral("a"))};
        // One item against a minimum of one is enough, so the test for too small is strict.
        // Raising the minimum to 10 on the same result is all it takes to bring up the message.
        one.minimumItems = 1;
        QVERIFY(!one.isTooSmall());
        QVERIFY(!one.recoveryMessage());
        one.minimumItems = 10;
        QCOMPARE(one.recoveryMessage().value_or(QString()),
                 QStringLiteral("Only 1 matching items. Broaden Study Scope and try again."));
    }

    // A score change while the corpus answers drops the pool.
    void staleScoresDuringAPool()
    {
        ScoreReadFixture scores;
        QVERIFY(scores.prepareGuest());
        FixtureCorpus corpus;
        StudyScopePoolDependencies d;
        d.repository = corpus.bible;
        d.scoreSnapshots = scores.lifecycle->snapshotsShared();
        StudyScopePoolBuilder builder(d);
        StudyScope scope;
        scope.difficulty = StudyDifficulty::easy;
        // This first pool succeeds with the same builder and scope, so the failures below can be
        // put down to the invalidation alone.
        QVERIFY(!runTask(builder.contextFormPool(scope, 10)).items.empty());

        // The hook runs while the corpus is being queried, so scores change after the pool has
        // started and before it is finished. It stays installed, and each of the two pools below
        // triggers it again. It captures scores by reference, which holds because scores is
        // declared before the corpus.
        corpus.bible->onQuery = [&] { scores.snapshots().invalidate(); };
        QVERIFY(isStale([&] { runTask(builder.contextFormPool(scope, 10)); }));
        QVERIFY(isStale([&] { runTask(builder.vocabularyStrongPool(scope, 10)); }));
    }

    // The score-driven draw reads the scoring baseline; one builder draws again and again from
    // the one it read first.
    void scoreDrivenDrawsAgain()
    {
        ScoreReadFixture scores;
        QVERIFY(scores.prepareGuest());
        FixtureCorpus corpus;
        auto targets = std::make_shared<SqlitePracticeTargets>(*scores.db, scores.lifecycle->snapshotsShared());
        StudyScopePoolDependencies d;
        d.repository = corpus.bible;
        d.scoreSnapshots = scores.lifecycle->snapshotsShared();
        d.scoreConsumerPolicy =
            std::make_shared<const ScoreConsumerPolicy>(scores.lifecycle->snapshotsShared(), scores.lifecycle->context());
        // The lambda holds its own shared pointer to the reader, so the reader lives as long as
        // the builder's dependencies do.
        d.practiceTargets = [targets](ScoreSnapshot snapshot) { return targets->read(std::move(snapshot)); };
        // A fixed seed makes the repeated draws comparable; the loop below expects the same ids in
        // the same order.
        d.seed = 5;
        StudyScopePoolBuilder builder(d);
        StudyScope scope;
        scope.formSource = StudyFormSource::lexical;
        scope.languageCode = QStringLiteral("H");
        const auto first = runTask(builder.vocabularyStrongPool(scope, 10));
        // Checked on each draw, so a later one that left the score-driven selection would fail
        // even if its ids happened to match.
        QVERIFY(first.upstreamPracticeSelection);
        QVERIFY(!first.items.empty());
        for (int i = 0; i < 2; ++i) {
            const auto again = runTask(builder.vocabularyStrongPool(scope, 10));
            QVERIFY(again.upstreamPracticeSelection);
            QCOMPARE(idsOf(again.items), idsOf(first.items));
        }
    }

    // The application's builder: every source wired, and a new builder for a new score policy.
    void containerEntry()
    {
        // Declared outside the inner block so that it outlives the container and the database
        // reset at the end.
        TestHome home;
        {
            ServiceContainer services;
            registerServices(services, ZYVApiConfig::fromEnvironment());
            // The profile is loaded and the score storage prepared before the builder is first
            // requested, so the builder is created against a ready score context.
            runTask(services.get<UserProfileController>().load());
            auto& lifecycle = services.get<ScoreSnapshotLifecycle>();
            QVERIFY(runTask(lifecycle.prepareOwnedStorage(std::nullopt, [](UserDataGuard) -> QCoro::Task<> { co_return; })));
            QCoreApplication::processEvents();
            const auto first = services.getShared<StudyScopePoolBuilder>();
            const auto& d = first->dependencies();
            QVERIFY(d.repository && d.languageSkills && d.scoreSnapshots && d.scoreConsumerPolicy);
            // The seed must be unset here: the fixtures above fix one to get repeatable draws,
            // while the application's builder does not.
            QVERIFY(d.deckRepository && d.deckPlanner && d.practiceTargets && d.answerableSupport && !d.seed);
            StudyScope scope;
            // Independent vocabulary targets need both a suitable scope and the wired sources. The
            // default scope qualifies, the context form source does not, and a builder with
            // nothing but a corpus says no even for the default scope.
            QVERIFY(first->usesIndependentVocabularyTargets(scope));
            scope.formSource = StudyFormSource::context;
            QVERIFY(!first->usesIndependentVocabularyTargets(scope));
            StudyScopePoolDependencies corpusOnly;
            corpusOnly.repository = d.repository;
            QVERIFY(!StudyScopePoolBuilder(corpusOnly).usesIndependentVocabularyTargets({}));

            // The mutation itself does nothing; going through the user-scoped storage call is
            // enough to require a new builder. Events are processed before asking again, so that
            // queued notifications have been delivered.
            services.get<UserDatabase>().mutateUserScopedStorage([] {});
            QCoreApplication::processEvents();
            const auto second = services.getShared<StudyScopePoolBuilder>();
            // The first builder is still held here, so its address cannot be reused and different
            // pointers really mean different objects.
            QVERIFY(second != first);
            // The replacement's policy has to accept the lifecycle's current context, which shows
            // it was built for the state after the mutation.
            second->dependencies().scoreConsumerPolicy->requireContext(lifecycle.context());
            services.dispose();
        }
        // Reset only after the block has ended, when the container and both builders are gone.
        UserDatabase::resetInstance();
    }
};

ZYV_QTEST_MAIN(TestPoolBuilderFrame)
#include "tst_pool_builder_frame.moc"
