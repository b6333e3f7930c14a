// Zidiz's verse mode: the questions of a verse on the real corpus, the lexical keys that keep a
// word's own lexeme out of its distractors, and the stored verse cursor with its keys and moves.
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/zidiz/zidiz_verse_game.h"
#include "games/zidiz/zidiz_verse_progress.h"
#include "platform/preferences/preferences.h"
#include "support/game_page_harness.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Checks verse mode in three layers. Table-driven tests cover the helpers that normalise a word's
// key and read its part of speech, cursor tests work on preferences files in temporary folders,
// and one test builds a whole verse from the real corpus. The cursor tests start from this scope
// and mostly from the owner "local", so the keys they compare differ only in what a test changes.
// Only the corpus test is skipped when the corpus has not been built.
StudyScope hebrewScope()
{
    StudyScope scope;
    scope.languageCodes = {QStringLiteral("H")};
    return scope;
}

} // namespace

class TestZidizVerseMode : public QObject {
    Q_OBJECT

private slots:
    // The rows fix what counts as the same lexeme: spaces around the key, letter case and the
    // zeros after the language letter do not matter, so H0430 and h430 both become H430. A
    // trailing sense letter does matter, so H430A stays apart from H430.
    void lexicalKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("lexical");
        QTest::newRow("padded") << "H0430" << "H430";
        QTest::newRow("plain") << "h430" << "H430";
        QTest::newRow("sense letter") << " H430A " << "H430A";
        QTest::newRow("greek") << "G0026" << "G26";
        QTest::newRow("not numbered") << "X12" << "X12";
        QTest::newRow("empty") << "" << "";
    }
    void lexicalKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, lexical);
        QCOMPARE(zidizLexicalKey(key), lexical);
    }

    // The letter comes from the segment after the last slash: "HTd/Ncmpa" gives N, not the T of
    // its prefix. An empty last segment gives nothing, so "HC/" does not fall back to the C before
    // the slash.
    void partOfSpeech_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("pos");
        QTest::newRow("prefixed noun") << "HTd/Ncmpa" << "N";
        QTest::newRow("verb") << "HVqp3ms" << "V";
        QTest::newRow("greek with colon") << "G:n-nsm" << "N";
        QTest::newRow("trailing slash") << "HC/" << "";
        QTest::newRow("only the letter") << "H" << "";
    }
    void partOfSpeech()
    {
        QFETCH(QString, code);
        QFETCH(QString, pos);
        const auto got = zidizVersePartOfSpeech(code);
        // A missing result is turned into a null string, which equals an empty one in Qt, so the
        // rows can write "" for no part of speech.
        QCOMPARE(got ? QString(*got) : QString(), pos);
    }

    void cursorKeys()
    {
        // The sha256 of ["local",["H"],["all"],null,null,null,null] and of the same for the account.
        QCOMPARE(ZidizVerseProgress::key(hebrewScope(), QStringLiteral("local")),
                 ZidizVerseProgress::kPrefix + "6fd263d7a4851572fe6b93dd35cf08c6b1ca38547ccd416a63c9903caa3478ca");
        // A different owner gives a different digest, which keeps two learners' places apart on
        // one device.
        QCOMPARE(ZidizVerseProgress::key(hebrewScope(), QStringLiteral("learner-1")),
                 ZidizVerseProgress::kPrefix + "1e42fbddd42cdd7fe0a3c9edc0861e56e3eb99e6f96159632ff19dd1145d9357");
        // Word filters narrow the questions and not the passages, so the cursor key ignores them
        // and a learner who changes them keeps the same place. The language is part of the key.
        StudyScope filtered = hebrewScope();
        filtered.partOfSpeechCodes = {QStringLiteral("V")};
        filtered.minFrequency = 50;
        QCOMPARE(ZidizVerseProgress::key(filtered, QStringLiteral("local")),
                 ZidizVerseProgress::key(hebrewScope(), QStringLiteral("local")));
        StudyScope greek = hebrewScope();
        greek.languageCodes = {QStringLiteral("G")};
        QVERIFY(ZidizVerseProgress::key(greek, QStringLiteral("local"))
                != ZidizVerseProgress::key(hebrewScope(), QStringLiteral("local")));
    }

    void formerCursorsMove_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("moved");
        // A verse id and the word "complete" are both valid cursor values. A chapter of 0 is not,
        // so that row must stay where it was.
        QTest::newRow("a verse id") << "1:2:3" << true;
        QTest::newRow("complete") << "complete" << true;
        QTest::newRow("malformed") << "1:0:3" << false;
    }
    void formerCursorsMove()
    {
        QFETCH(QString, value);
        QFETCH(bool, moved);
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
        const PassageReference start{1, 1, 1};
        // The former key also took the start verse, which the current key leaves out. That is why
        // read() is given the start as well.
        const QString former = ZidizVerseProgress::formerKey(hebrewScope(), QStringLiteral("local"), start);
        const QString current = ZidizVerseProgress::key(hebrewScope(), QStringLiteral("local"));
        prefs.setString(former, value);
        // Reading has a side effect: a valid value found under the former key is moved to the
        // current one. The value is returned in every row, even the malformed one, so the caller
        // still has to parse it.
        QCOMPARE(ZidizVerseProgress::read(prefs, hebrewScope(), QStringLiteral("local"), start), value);
        QCOMPARE(prefs.contains(current), moved);
        QCOMPARE(prefs.contains(former), !moved);
        // A second object on the same file proves that the move reached the disk and not only the
        // memory of the first.
        Preferences reread(dir.filePath(QStringLiteral("prefs.json")));
        QCOMPARE(reread.getString(current).has_value(), moved);
    }

    void aRefusedWriteSaysSo()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The preferences file's folder is a plain file: nothing can be committed there.
        Preferences prefs(dir.filePath(QStringLiteral("blocker/prefs.json")));
        try {
            ZidizVerseProgress::save(prefs, hebrewScope(), QStringLiteral("local"), PassageReference{1, 1, 2});
            QFAIL("the write went through");
        } catch (const ZidizVerseProgressError& error) {
            QCOMPARE(error.message(), ZidizVerseProgress::kNotSavedText);
        }
        // A failed save must leave nothing behind in memory either, or the cursor would seem
        // stored until the next start.
        QVERIFY(!prefs.contains(ZidizVerseProgress::key(hebrewScope(), QStringLiteral("local"))));
    }

    void genesisOneOne()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        GamePageHarness h;
        auto repository = h.services.get<StudyScopePoolBuilder>().dependencies().repository;
        VersePassageLoader loader(repository, hebrewScope());
        // A fixed seed keeps the drawn distractors the same on each run.
        std::mt19937 random(7);
        ZidizVerse verse = runTask(ZidizVerseBuilder(loader, &random).build(PassageReference{1, 1, 1}));
        QCOMPARE(int(verse.rounds.size()), 7);
        QSet<QString> ownGlosses;
        for (const VerseWord& word : verse.words)
            ownGlosses.insert(word.gloss.value_or(QString()).trimmed());
        for (size_t i = 0; i < verse.rounds.size(); ++i) {
            const ZidizRound& round = verse.rounds[i];
            // Round i belongs to word i, so both lists must keep the same order. The word's id
            // closes the round's id.
            const VerseWord& word = verse.words[i];
            QCOMPARE(round.id, QStringLiteral("verse:1:1:1:%1").arg(word.wordId));
            QCOMPARE(round.reference, QStringLiteral("Gen 1:1"));
            QVERIFY(round.assessable);
            QVERIFY(round.choices.size() >= 2 && round.choices.size() <= 4);
            QVERIFY(round.choices.contains(round.answer));
            QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), round.choices.size());
            // The verse itself gives enough distractors: nothing comes from its neighbours.
            for (const QString& choice : round.choices)
                QVERIFY2(ownGlosses.contains(choice), qPrintable(choice));
        }
        // "(object marker)" twice in the verse (H853): never offered to either of its own words.
        for (int i : {3, 5})
            QCOMPARE(verse.rounds[size_t(i)].choices.count(QStringLiteral("(object marker)")), 1);
        // The third word has another gloss, so the marker may be a distractor here, but its two
        // occurrences in the verse may fill only one choice.
        QCOMPARE(verse.rounds[2].choices.count(QStringLiteral("(object marker)")) <= 1, true);

        // Returns the message of the build error, or an empty string when the build succeeds, so
        // an unexpected success fails the comparison too.
        auto failure = [](VersePassageLoader& l, PassageReference reference) {
            try {
                runTask(ZidizVerseBuilder(l).build(reference));
            } catch (const ZidizRoundBuildException& error) {
                return error.message();
            }
            return QString();
        };
        QCOMPARE(failure(loader, PassageReference{40, 1, 1}), ZidizVerseBuilder::kNoWordsText);
        // The range is Genesis 1 alone, so 2:1 lies just past its end. It must give the message
        // for a passage outside the range, not the one for a verse without words.
        StudyScope genesisOne = hebrewScope();
        genesisOne.corpus = StudyCorpus::custom;
        genesisOne.customStartBook = 1;
        genesisOne.customStartChapter = 1;
        genesisOne.customEndBook = 1;
        genesisOne.customEndChapter = 1;
        VersePassageLoader bounded(repository, genesisOne);
        QCOMPARE(failure(bounded, PassageReference{1, 2, 1}), ZidizVerseBuilder::kOutsideText);
    }
};

ZYV_TEST_MAIN(TestZidizVerseMode)
#include "tst_zidiz_verse_mode.moc"
