// Placement questions: distractors, level slices, option layout and repeats, on the fixture and the
// real corpus.
#include "features/play/placement/placement_metatypes.h"
#include "features/play/placement/placement_round_builder.h"
#include "features/play/services/pool_builder_fixture.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The fixed seed makes the pools the same on each run, so a failing round can be repeated.
StudyScopePoolBuilder builderOver(const std::shared_ptr<RecordingBibleRepository>& bible)
{
    StudyScopePoolDependencies d;
    d.repository = bible;
    d.seed = 3;
    return StudyScopePoolBuilder(d);
}

// Returns the message of a placement failure, or an empty text if nothing was thrown, so a missing
// failure shows up as a mismatch in the caller's QCOMPARE. Exceptions of other types pass through
// and are not taken for a refusal.
QString failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const PlacementContentException& e) {
        return e.message();
    }
    return {};
}

// The ids are the positions 0 to n - 1 and the other fields keep their defaults, so a test can
// tell from an id alone where in the list a slice was cut.
std::vector<PlacementItem> numberedItems(int n)
{
    std::vector<PlacementItem> items;
    for (int i = 0; i < n; ++i) {
        PlacementItem item;
        item.id = QString::number(i);
        items.push_back(item);
    }
    return items;
}

// Two words of Genesis 1:1 and two lexicon entries, as the real corpus holds them.
std::vector<VerseWord> twoWords()
{
    VerseWord first;
    first.wordId = 1;
    first.corpusId = 1;
    first.bookId = 1;
    first.chapter = 1;
    first.verse = 1;
    first.wordNum = 1;
    first.originalWord = QStringLiteral("בְּרֵאשִׁ֖ית");
    first.transliteration = QStringLiteral("bərēʾšîṯ");
    first.strongsKey = QStringLiteral("H7225");
    first.gloss = QStringLiteral("beginning");
    first.morphology = QStringLiteral("HR/Ncfsa");
    // The copy keeps corpus, book, chapter and verse, so both words belong to the same verse. A
    // field not set again below holds the value of the first word.
    VerseWord second = first;
    second.wordId = 2;
    second.wordNum = 2;
    second.originalWord = QStringLiteral("בָּרָ֣א");
    second.transliteration = QStringLiteral("bārā");
    second.strongsKey = QStringLiteral("H1254A");
    second.gloss = QStringLiteral("create");
    second.morphology = QStringLiteral("HVqp3ms");
    return {first, second};
}

std::vector<LexiconEntry> twoEntries()
{
    LexiconEntry god;
    god.lexiconId = 414;
    god.corpusId = 1;
    god.dstrFreq = 2599;
    god.dstr = QStringLiteral("H430");
    god.eStrong = QStringLiteral("H430");
    god.lemma = QStringLiteral("אֱלֹהִים");
    god.transliteration = QStringLiteral("ʾĕlōhîm");
    god.morphology = QStringLiteral("H:N");
    god.gloss = QStringLiteral("God");
    // Corpus and morphology stay those of the first entry, so both count as the same kind of word;
    // ids, frequency and texts are replaced.
    LexiconEntry earth = god;
    earth.lexiconId = 729;
    earth.dstrFreq = 2504;
    earth.dstr = QStringLiteral("H776");
    earth.eStrong = QStringLiteral("H776");
    earth.lemma = QStringLiteral("אֶ֫רֶץ");
    earth.transliteration = QStringLiteral("ʾereṣ");
    earth.gloss = QStringLiteral("earth");
    return {god, earth};
}

} // namespace

class TestPlacementRoundBuilder : public QObject {
    Q_OBJECT

private slots:
    void textDistance_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        // Two replacements, k to s and e to i, and an added g make 3.
        QTest::newRow("kitten sitting") << "kitten" << "sitting" << 3;
        QTest::newRow("empty") << "" << "abc" << 3;
        QTest::newRow("equal") << "shalom" << "shalom" << 0;
        QTest::newRow("one deletion") << "elohim" << "elhim" << 1;
    }

    void textDistance()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QCOMPARE(PlacementRoundBuilder::textDistance(a, b), distance);
        // The distance must not depend on the order of its arguments, so each row is also run the
        // other way round.
        QCOMPARE(PlacementRoundBuilder::textDistance(b, a), distance);
    }

    void partOfSpeech_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("pos");
        // What stands before '=' or ':' is a key or language prefix and does not count. In the
        // Hebrew code the letter that opens the rest is the answer, here N.
        QTest::newRow("keyed noun") << "H1234=Ncmsa" << "N";
        QTest::newRow("Greek conjunction") << "G:CONJ" << "CONJ";
        // The language letter alone carries no part of speech. The test turns a missing result
        // into an empty text, so the row does not tell the two apart.
        QTest::newRow("letter only") << "H" << "";
        QTest::newRow("Greek verb") << "V-PAI-3S" << "V";
        // The part after the last '/' decides: C belongs to the prefix and V to the word itself.
        QTest::newRow("prefixed, last segment wins") << "HC/Vqw3ms" << "V";
    }

    void partOfSpeech()
    {
        QFETCH(QString, code);
        QFETCH(QString, pos);
        QCOMPARE(PlacementRoundBuilder::partOfSpeechFromMorphology(code).value_or(QString()), pos);
    }

    void levelSlices()
    {
        FixtureCorpus corpus;
        auto pools = builderOver(corpus.bible);
        PlacementRoundBuilder builder(pools, 1);
        // Ten items over five levels make two for each, so level 3 holds the positions 4 and 5.
        const auto items = numberedItems(10);
        QStringList ids;
        for (const auto& item : builder.itemsForLevel(items, 3))
            ids << item.id;
        // Sorted first, because the test fixes which items belong to the slice and not the order
        // in which they are returned.
        ids.sort();
        QCOMPARE(ids, (QStringList{"4", "5"}));
        // Few items: the slices overlap, none is empty.
        QCOMPARE(builder.itemsForLevel(numberedItems(2), 3).size(), size_t(2));
        // With two items the end levels still pull apart: level 5 begins with the last item and
        // level 1 with the first, while level 3 above gets both.
        QCOMPARE(builder.itemsForLevel(numberedItems(2), 5).front().id, QStringLiteral("1"));
        QCOMPARE(builder.itemsForLevel(numberedItems(2), 1).front().id, QStringLiteral("0"));
    }

    void refusals()
    {
        FixtureCorpus corpus;
        auto pools = builderOver(corpus.bible);
        PlacementRoundBuilder builder(pools, 1);
        // The call runs inside the lambda so that failureOf can catch what the task throws. The
        // message is compared in full, which also pins the language and skill names in it.
        QCOMPARE(failureOf([&] { runTask(builder.nextRound(BiblicalLanguage::greek, 2, LanguageSkill::comprehension)); }),
                 QStringLiteral("Sentence comprehension currently supports Hebrew only."));
        // The fixture has no Aramaic: too little to make options of.
        QCOMPARE(failureOf([&] { runTask(builder.nextRound(BiblicalLanguage::aramaic, 2, LanguageSkill::vocabulary)); }),
                 QStringLiteral("Not enough Aramaic vocabulary content for placement."));
    }

    void twoUsableItems_data()
    {
        QTest::addColumn<LanguageSkill>("skill");
        QTest::addColumn<QString>("message");
        QTest::newRow("reading") << LanguageSkill::reading
                                 << QStringLiteral("Not enough Hebrew reading content for placement.");
        QTest::newRow("vocabulary") << LanguageSkill::vocabulary
                                    << QStringLiteral("Not enough Hebrew vocabulary content for placement.");
    }

    // Two items cannot give a question its two distractors: the first round fails at once.
    void twoUsableItems()
    {
        QFETCH(LanguageSkill, skill);
        QFETCH(QString, message);
        FixtureCorpus corpus;
        // Words and entries are both replaced before the pools are built, so either skill finds
        // exactly two items whichever source it draws on.
        corpus.bible->words = twoWords();
        corpus.bible->entries = twoEntries();
        auto pools = builderOver(corpus.bible);
        PlacementRoundBuilder builder(pools, 2);
        // Shows first that both items are usable. The refusal on the next line then comes from
        // having too few of them for a question, not from items having been filtered out.
        QCOMPARE(runTask(builder.itemsFor(BiblicalLanguage::hebrew, skill))->size(), size_t(2));
        QCOMPARE(failureOf([&] { runTask(builder.nextRound(BiblicalLanguage::hebrew, 2, skill)); }), message);
    }

    // 2 Samuel 19:19 as the real corpus holds it: the read form is shown, so its reading is asked,
    // not the transliteration of the written (ketiv) form's consonants.
    void readingOfAReadForm()
    {
        std::vector<VerseWord> words = twoWords();
        // Starts as a copy of the first word, so only the fields that set this one apart are
        // given; the corpus id is kept.
        VerseWord eyes = words.front();
        eyes.wordId = 3;
        eyes.bookId = 9;
        eyes.chapter = 19;
        eyes.verse = 19;
        eyes.wordNum = 12;
        eyes.originalWord = QStringLiteral("בְּעֵינָ֑יו");
        eyes.ketiv = QStringLiteral("בעינו");
        eyes.transliteration = QStringLiteral("bəʿênāyw");
        // The two transliterations differ, so the final comparison can tell which form the answer
        // was taken from.
        eyes.ketivTransliteration = QStringLiteral("ḇʿynw");
        eyes.strongsKey = QStringLiteral("H5869");
        eyes.gloss = QStringLiteral("eye");
        eyes.morphology = QStringLiteral("HR/Ncbdc/Sp3ms");
        words.push_back(eyes);
        FixtureCorpus corpus;
        corpus.bible->words = words;
        auto pools = builderOver(corpus.bible);
        PlacementRoundBuilder builder(pools, 2);
        const auto items = runTask(builder.itemsFor(BiblicalLanguage::hebrew, LanguageSkill::reading));
        // The item is looked up by its prompt, which already requires that the read form and not
        // the ketiv is shown. A missing item ends the test before the iterator is dereferenced.
        const auto item = std::find_if(items->begin(), items->end(),
                                       [](const PlacementItem& i) { return i.prompt == QStringLiteral("בְּעֵינָ֑יו"); });
        QVERIFY(item != items->end());
        QCOMPARE(item->answer, QStringLiteral("bəʿênāyw"));
    }

    void comprehension()
    {
        FixtureCorpus corpus;
        auto pools = builderOver(corpus.bible);
        PlacementRoundBuilder builder(pools, 5);
        QSet<QString> seen;
        // Eight rounds use up the sentences although each asks for level 1: the level decides
        // which come first, not how many there are.
        for (int i = 0; i < 8; ++i) {
            const auto round = runTask(builder.nextRound(BiblicalLanguage::hebrew, 1, LanguageSkill::comprehension));
            QCOMPARE(round.choices.size(), 4);
            QCOMPARE(round.choices.last(), QStringLiteral("I don't know"));
            QVERIFY(round.choices.contains(round.answer));
            QVERIFY(!seen.contains(round.prompt));
            seen.insert(round.prompt);
            QVERIFY(round.evidence.unit().startsWith(QStringLiteral("sentence-v1:gen-")));
            // Level 1 asks the four easiest sentences first.
            if (i < 4)
                QCOMPARE(round.evidence.unit().count(QLatin1Char('-')), 3);
        }
        // The ninth request has no unasked sentence left. It ends with its own message instead of
        // repeating a prompt, and does not report too little content.
        QCOMPARE(failureOf([&] { runTask(builder.nextRound(BiblicalLanguage::hebrew, 1, LanguageSkill::comprehension)); }),
                 QStringLiteral("Sentence assessment complete."));
        // The builder remembers what it has asked per language and skill; only after this reset
        // can the same segment give a question again.
        builder.resetSegment(BiblicalLanguage::hebrew, LanguageSkill::comprehension);
        QVERIFY(!runTask(builder.nextRound(BiblicalLanguage::hebrew, 1, LanguageSkill::comprehension)).prompt.isEmpty());
    }

    void realCorpusSegments_data()
    {
        QTest::addColumn<BiblicalLanguage>("language");
        QTest::addColumn<LanguageSkill>("skill");
        QTest::newRow("Hebrew reading") << BiblicalLanguage::hebrew << LanguageSkill::reading;
        QTest::newRow("Hebrew vocabulary") << BiblicalLanguage::hebrew << LanguageSkill::vocabulary;
        QTest::newRow("Hebrew morphology") << BiblicalLanguage::hebrew << LanguageSkill::morphology;
        QTest::newRow("Greek vocabulary") << BiblicalLanguage::greek << LanguageSkill::vocabulary;
    }

    // Fourteen rounds, as a whole segment asks at most: four options each, "I don't know" somewhere
    // among them, no prompt twice.
    void realCorpusSegments()
    {
        QFETCH(BiblicalLanguage, language);
        QFETCH(LanguageSkill, skill);
        // Without the built corpus the row is reported as skipped and not as failed. The check has
        // to come before the repository is opened on that path.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        auto bible = openRecordingRepository(realCorpusPath());
        auto pools = builderOver(bible);
        PlacementRoundBuilder builder(pools, 11);
        QSet<QString> prompts;
        QSet<int> dontKnowPlaces;
        for (int i = 0; i < 14; ++i) {
            // The level runs through 1 to 5 again and again: over fourteen rounds levels 1 to 4
            // come up three times and level 5 twice, so repeats within one slice are tested too.
            const auto round = runTask(builder.nextRound(language, 1 + i % 5, skill));
            QCOMPARE(round.choices.size(), 4);
            QCOMPARE(round.choices.count(QStringLiteral("I don't know")), 1);
            QCOMPARE(round.choices.count(round.answer), 1);
            // A set drops duplicates, so a size of four means that no two options read the same,
            // the distractors included.
            QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), 4);
            dontKnowPlaces.insert(int(round.choices.indexOf(QStringLiteral("I don't know"))));
            QVERIFY2(!prompts.contains(round.prompt), qPrintable(round.prompt));
            prompts.insert(round.prompt);
            QCOMPARE(round.evidence.skill(), skill);
        }
        QVERIFY(dontKnowPlaces.size() > 1);
    }
};

ZYV_QTEST_GUILESS_MAIN(TestPlacementRoundBuilder)
#include "tst_placement_round_builder.moc"
