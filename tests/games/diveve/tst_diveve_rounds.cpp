// DIVEVE rounds from the words of a verse: the accents found, the phrases they close, the phase
// questions, anchoring, and one leg drawn from a pool with one corpus read.
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_result.h"
#include "games/diveve/diveve_game.h"
#include "games/diveve/diveve_legs.h"
#include "support/cantillation_fixture.h"
#include "support/game_hooks_fixture.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Keyed by book id. The verses built without explicit coordinates are in book 1, so this single
// entry is enough to turn 1:1:2 into "Gen 1:2".
const QHash<int, QString> kAbbreviations = {{1, QStringLiteral("Gen")}};

// Ids 27 to 29 are the poetic books that a leg must leave out, and 40 is the Greek one. The leg
// tests take their abbreviations from here rather than from kAbbreviations.
std::vector<Book> books()
{
    return {{1, 1, QStringLiteral("Genesis"), std::nullopt, QStringLiteral("Gen")},
            {27, 1, QStringLiteral("Psalms"), std::nullopt, QStringLiteral("Ps")},
            {28, 1, QStringLiteral("Proverbs"), std::nullopt, QStringLiteral("Prov")},
            {29, 1, QStringLiteral("Job"), std::nullopt, QStringLiteral("Job")},
            {40, 2, QStringLiteral("Matthew"), std::nullopt, QStringLiteral("Matt")}};
}

// Wraps a word as a pool entry. The id comes from the word id, so word 13 becomes "form:13", while
// sourceWord carries the verse coordinates and the word a round is anchored to.
StudyScopePoolItem poolItem(const VerseWord& word)
{
    StudyScopePoolItem item;
    item.id = QStringLiteral("form:%1").arg(word.wordId);
    item.sourceWord = word;
    return item;
}

// The corpus answers from verses the test gives and counts its reads.
class CountingRepository : public BibleRepository {
public:
    // A pending connection is enough for the base, because both reads overridden below answer
    // without a database.
    CountingRepository() : BibleRepository(PendingCorpusConnection()) {}
    VerseWordsByReference verses;
    int batchReads = 0;
    int singleReads = 0;

    // The key is taken from the first word, so the list must not be empty and its words must all
    // belong to one verse.
    void add(const std::vector<VerseWord>& words)
    {
        const QString key = VerseWordsByReference::keyFor(words.front().bookId, words.front().chapter, words.front().verse);
        verses.keys.push_back(key);
        verses.words.insert(key, words);
    }
    // The references are taken by value, so the coroutine frame owns them for as long as it runs.
    QCoro::Task<VerseWordsByReference> verseWordsForReferences(std::vector<VerseCoordinates> references) override
    {
        ++batchReads;
        VerseWordsByReference out;
        // The result follows the order of the request, and a reference that was never added is
        // left out instead of getting an empty entry.
        for (const VerseCoordinates& r : references)
            if (const auto* words = verses.find(r.bookId, r.chapter, r.verse)) {
                out.keys.push_back(VerseWordsByReference::keyFor(r.bookId, r.chapter, r.verse));
                out.words.insert(out.keys.back(), *words);
            }
        co_return out;
    }
    QCoro::Task<std::vector<VerseWord>> verseWords(int, int, int) override
    {
        // This read gives no words and is counted, so a leg that fetched verses one at a time
        // would show up in singleReads.
        ++singleReads;
        co_return std::vector<VerseWord>{};
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class TestDiveveRounds : public QObject {
    Q_OBJECT

private slots:
    void fromVerseWords_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<int>>("levels");   // empty: no round
        // Three words give no round even though accents are present, while the next row, with one
        // word more, does.
        QTest::newRow("three words") << QStringList{kTifcha, kEtnachta, kSof} << 5 << QList<int>{};
        QTest::newRow("four words") << QStringList{kTifcha, kMunach, kEtnachta, kSof} << 5 << QList<int>{1, 5};
        // At level 1 these words offer nothing to find, so there is no round. The same words at
        // level 5 give one phase, since conjunctives count there.
        QTest::newRow("conjunctives only, level 1") << QStringList{kMunach, kMercha, kMunach, kMercha} << 1 << QList<int>{};
        QTest::newRow("conjunctives only, level 5") << QStringList{kMunach, kMercha, kMunach, kMercha} << 5 << QList<int>{5};
        QTest::newRow("levels 1 and 3") << QStringList{kRevia, kZakef, kRevia, kSof} << 3 << QList<int>{1, 3};
        // Only levels that occur in the verse are listed, in ascending order: 2 and 4 are absent
        // here and leave no empty phase.
        QTest::newRow("Gen 1:2 at 5") << kGen1v2 << 5 << QList<int>{1, 3, 5};
    }

    void fromVerseWords()
    {
        QFETCH(QStringList, words);
        QFETCH(int, level);
        QFETCH(QList<int>, levels);
        std::vector<VerseWord> shuffled = verse(words);
        std::reverse(shuffled.begin(), shuffled.end());   // any order in, word order out
        const std::optional<DiveveRound> round = DiveveRound::fromVerseWords(shuffled, kAbbreviations, level);
        // An empty levels column stands for a missing round, so this one comparison covers both
        // outcomes and the return below ends the rows without a round.
        QCOMPARE(round.has_value(), !levels.isEmpty());
        if (!round)
            return;
        QCOMPARE(QList<int>(round->levels().begin(), round->levels().end()), levels);
        QCOMPARE(round->key, QStringLiteral("1:1:2"));
        QCOMPARE(round->reference, QStringLiteral("Gen 1:2"));
        // Each word becomes a target entry, including those without a mark at the chosen level.
        QCOMPARE(round->targets().size(), size_t(words.size()));
        for (size_t i = 0; i < round->targets().size(); ++i) {
            const DiveveWordTarget& t = round->targets()[i];
            // The index counts from 0 but the last part of the id counts from 1, so index 3 has
            // the id 1:1:2:4.
            QCOMPARE(t.index, int(i));
            QCOMPARE(t.id, QStringLiteral("1:1:2:%1").arg(i + 1));
            QCOMPARE(t.text, words.at(int(i)));
            // A phrase exists exactly where there is a mark; an unmarked word has no phrase end.
            QCOMPARE(t.phraseEnd.has_value(), t.mark.has_value());
            if (t.mark)
                QVERIFY(t.mark->level <= level);
        }
        QVERIFY(!DiveveRound::fromVerseWords(verse(words), {}, level)->reference.isEmpty());
        // Without an abbreviation for the book, the reference falls back to the book id: "1 1:2"
        // in place of "Gen 1:2".
        QCOMPARE(DiveveRound::fromVerseWords(verse(words), {}, level)->reference, QStringLiteral("1 1:2"));
    }

    void phraseSpans_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // The etnachta reaches back over the weaker accents before it to the start of the verse,
        // so its span is 0 to 7.
        QTest::newRow("etnachta after a zakef: from word 0") << kGen1v2 << 7 << "etnachta" << 0 << 7;
        // The zakef at index 9 closes its own phrase, which leaves the tifcha at 10 a phrase of
        // one word.
        QTest::newRow("tifcha right after a zakef") << kGen1v2 << 10 << "tifcha" << 10 << 10;
        QTest::newRow("mercha covers its maqaf group") << kGen1v2 << 12 << "mercha" << 11 << 12;
        QTest::newRow("munach covers its maqaf group") << kGen1v2 << 6 << "munach" << 5 << 6;
        // The etnachta at 7 is the boundary, so the span starts at 8 and runs over the zakef and
        // tifcha at 9 and 10.
        QTest::newRow("sof pasuk after the etnachta") << kGen1v2 << 13 << "sof-passuk" << 8 << 13;
        // The tifcha at 0 bounds the zakef, whose phrase therefore starts at 1 and takes in the
        // munach.
        QTest::newRow("zakef after a tifcha") << QStringList{kTifcha, kMunach, kZakef, kSof} << 2 << "zakef-katan" << 1 << 2;
        // The zakef word is joined to the tifcha word: the phrase takes it in.
        QTest::newRow("maqaf before tifcha")
            << QStringList{kMunach, kZakef + QChar(0x05BE), kTifcha, kSof} << 2 << "tifcha" << 1 << 2;
        // Here the zakef at 0 stays outside, and the phrase starts at 1 with the word between it
        // and the tifcha.
        QTest::newRow("maqaf word before tifcha") << QStringList{kZakef, kEt, kTifcha, kSof} << 2 << "tifcha" << 1 << 2;
    }

    void phraseSpans()
    {
        QFETCH(QStringList, words);
        QFETCH(int, index);
        QFETCH(QString, accent);
        QFETCH(int, start);
        QFETCH(int, end);
        const std::optional<DiveveRound> round = DiveveRound::fromVerseWords(verse(words), kAbbreviations, 5);
        // QVERIFY returns from the test on failure, so the round is not dereferenced when it is
        // empty; the check on the mark below does the same.
        QVERIFY(round);
        const DiveveWordTarget& t = round->targets()[size_t(index)];
        QVERIFY(t.mark);
        QCOMPARE(t.mark->id, accent);
        QCOMPARE(t.phraseStart, std::optional<int>(start));
        QCOMPARE(t.phraseEnd, std::optional<int>(end));
    }

    void phaseQuestions()
    {
        // Gen 1:2 at level 1: etnachta and sof pasuk, two zakefs and two tifchas.
        const DiveveRound round = *DiveveRound::fromVerseWords(verse(kGen1v2), kAbbreviations, 1);
        QCOMPARE(QList<int>(round.levels().begin(), round.levels().end()), QList<int>{1});
        const QStringList expected = round.expectedIdsForLevel(1);
        // The ids come in verse order and count from 1, so they name the words at indexes 3, 4, 7,
        // 9, 10 and 13.
        QCOMPARE(expected, (QStringList{"1:1:2:4", "1:1:2:5", "1:1:2:8", "1:1:2:10", "1:1:2:11", "1:1:2:14"}));
        // Six targets give 2 * (13200 + 2800) = 32000 ms. The same sum gives 10000 for one target
        // and 18800 for three.
        QCOMPARE(round.phaseDurationForLevel(1).count(), 2 * (2200 * 6 + 2800));
        const DiveveRound one = *DiveveRound::fromVerseWords(verse({kMunach, kMercha, kMunach, kSof}), kAbbreviations, 5);
        QCOMPARE(one.phaseDurationForLevel(1).count(), 10000);
        const DiveveRound three =
            *DiveveRound::fromVerseWords(verse({kEtnachta, kTifcha, kMunach, kSof}), kAbbreviations, 1);
        QCOMPARE(three.phaseDurationForLevel(1).count(), 18800);
        const DiveveRound revia = *DiveveRound::fromVerseWords(verse({kRevia, kMunach, kMercha, kSof}), kAbbreviations, 3);
        // One target at level 3 gets 12000 ms, against 10000 for one target at level 1.
        QCOMPARE(revia.phaseDurationForLevel(3).count(), 12000);
        QCOMPARE(revia.phaseDurationForLevel(2).count(), 12000);   // no target still counts one

        QSet<QString> all(expected.begin(), expected.end());
        QVERIFY(round.isCompleteSelection(1, all));
        QSet<QString> foreign = all;
        foreign.remove(QStringLiteral("1:1:2:14"));
        foreign.insert(QStringLiteral("1:1:2:1"));
        QVERIFY(!round.isCompleteSelection(1, foreign));   // counts match, one id does not belong
        all.remove(QStringLiteral("1:1:2:14"));
        QVERIFY(!round.isCompleteSelection(1, all));
    }

    void emetBooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("abbreviation");
        QTest::addColumn<bool>("emet");
        QTest::newRow("Psalms") << "Psalms" << "Ps" << true;
        // Spaces around the name and its letter case must not matter.
        QTest::newRow("Proverbs") << " proverbs " << "Prov" << true;
        QTest::newRow("Job") << "Job" << "Job" << true;
        // The name is not one of the three spelled out above, so the abbreviation has to decide,
        // again whatever its case.
        QTest::newRow("by abbreviation") << "Tehillim" << "PSA" << true;
        QTest::newRow("Genesis") << "Genesis" << "Gen" << false;
        // Joel shares its first two letters with Job, so a loose prefix match would wrongly take
        // it in.
        QTest::newRow("Joel") << "Joel" << "Joel" << false;
    }

    void emetBooks()
    {
        QFETCH(QString, name);
        QFETCH(QString, abbreviation);
        QFETCH(bool, emet);
        // The book id is 1 in every row, so the answer can come only from the name or the
        // abbreviation.
        QCOMPARE(diveveIsEmetBook(Book{1, 1, name, std::nullopt, abbreviation}), emet);
    }

    // Two pool words of one verse give two rounds of it, each anchored to its own word, from one
    // read of the corpus; poetic books, the Greek corpus and played verses give none.
    void legFromPool()
    {
        GameHooksFixture f;
        auto repo = std::make_shared<CountingRepository>();
        // Word ids start at 10, so gen[3] is word 13 and gen[7] is word 17, the numbers expected
        // in the round keys below.
        const auto gen = verse(kGen1v2, 1, 1, 2, 10);
        const auto psalm = verse({kTifcha, kMunach, kEtnachta, kSof}, 27, 1, 1, 500);
        const auto played = verse({kTifcha, kMunach, kEtnachta, kSof}, 1, 1, 1, 600);
        repo->add(gen);
        repo->add(psalm);
        repo->add(played);
        // A copy of a Genesis word moved to the Greek corpus and book 40. Its verse is never added
        // to the repository.
        VerseWord greek = gen[0];
        greek.corpusId = 2;
        greek.bookId = 40;
        StudyScopePoolResult pool;
        // The two Genesis words are separated by entries that must drop out, so the result also
        // shows that the pool order is kept.
        pool.items = {poolItem(gen[3]), poolItem(psalm[0]), poolItem(greek), poolItem(gen[7]), poolItem(played[1])};
        pool.minimumItems = 0;

        const std::vector<DiveveRound> rounds = runTask(buildDiveveLeg(f.context(), repo, books(), StudyScope(), pool, 5,
                                                                       {QStringLiteral("1:1:1")}));
        QCOMPARE(repo->batchReads, 1);
        QCOMPARE(repo->singleReads, 0);
        QCOMPARE(rounds.size(), size_t(2));
        QCOMPARE(rounds[0].key, QStringLiteral("1:1:2:origin-13"));
        QCOMPARE(rounds[1].key, QStringLiteral("1:1:2:origin-17"));
        QCOMPARE(rounds[0].anchorTargetId(), std::optional<QString>(QStringLiteral("1:1:2:4")));
        QCOMPARE(rounds[1].anchorTargetId(), std::optional<QString>(QStringLiteral("1:1:2:8")));
        QCOMPARE(rounds[0].targets()[0].id, rounds[1].targets()[0].id);   // targets keep the verse key
        // This compares addresses, not contents: a copy of the targets in each round would be
        // equal and still fail.
        QCOMPARE(&rounds[0].targets(), &rounds[1].targets());              // one built verse

        // Nothing playable: the leg says so.
        StudyScopePoolResult poetic;
        poetic.items = {poolItem(psalm[0])};
        try {
            runTask(buildDiveveLeg(f.context(), repo, books(), StudyScope(), poetic, 5, {}));
            QFAIL("a leg without a playable verse was built");
        } catch (const DiveveRoundBuildException& e) {
            QCOMPARE(e.message(), DiveveRoundBuildException::kMessage);
        }
    }

    void legOfFive()
    {
        GameHooksFixture f;
        auto repo = std::make_shared<CountingRepository>();
        StudyScopePoolResult pool;
        // Seven playable verses are offered, two more than a leg takes. Steps of 10 keep the word
        // ids of the four-word verses apart: 1010 to 1013, then 1020 to 1023.
        for (int v = 1; v <= 7; ++v) {
            const auto words = verse({kTifcha, kMunach, kEtnachta, kSof}, 1, 2, v, 1000 + 10 * v);
            repo->add(words);
            pool.items.push_back(poolItem(words[0]));
        }
        const std::vector<DiveveRound> rounds =
            runTask(buildDiveveLeg(f.context(), repo, books(), StudyScope(), pool, 1, {}));
        QCOMPARE(rounds.size(), size_t(5));
        // The fifth round is the fifth verse of the pool, so the leg takes the first five in
        // order.
        QCOMPARE(rounds[4].reference, QStringLiteral("Gen 2:5"));
        QCOMPARE(repo->batchReads, 1);
    }
};

ZYV_QTEST_MAIN(TestDiveveRounds)
#include "tst_diveve_rounds.moc"
