// The deck candidate of a corpus word: key forms, language, default reference, source.
#include "core/vocab_decks/vocab_candidate_from_verse_word.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"

#include <QTest>

using namespace zyv;

namespace {

// Only the key varies between cases; the other values are fixed so that fieldsAndReference() can
// compare against them. The gloss carries outer blanks on purpose: with a clean gloss, a
// conversion that trims it would go unnoticed.
VerseWord word(std::optional<QString> key)
{
    VerseWord w;
    w.wordId = 4711;
    w.corpusId = 1;
    w.bookId = 1;
    w.chapter = 1;
    w.verse = 3;
    w.wordNum = 2;
    w.originalWord = QStringLiteral("יְהִי");
    w.strongsKey = std::move(key);
    w.gloss = QStringLiteral(" let be ");
    w.morphology = QStringLiteral("HVqj3ms");
    w.transliteration = QStringLiteral("yehi");
    return w;
}

} // namespace

class TestVocabCandidateFromVerseWord : public QObject {
    Q_OBJECT
private slots:
    // An empty normalized column stands for "no candidate", so no row can expect a candidate whose
    // key is empty. The -1 beside it is only a filler, since keys() returns before it compares
    // languages.
    void keys_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<QString>("normalized");   // empty: no candidate
        QTest::addColumn<int>("language");          // -1 none
        QTest::newRow("hebrew") << std::optional<QString>(QStringLiteral("H1961")) << "H1961"
                                << int(BiblicalLanguage::hebrew);
        // Blanks go both around and inside the key, letters become upper case and the sense letter
        // stays: " h 1961 a " gives "H1961A".
        QTest::newRow("blanks, lower case, sense") << std::optional<QString>(QStringLiteral(" h 1961 a "))
                                                   << "H1961A" << int(BiblicalLanguage::hebrew);
        // The number is kept as text: "g0026" gives "G0026", not "G26".
        QTest::newRow("greek keeps zeros") << std::optional<QString>(QStringLiteral("g0026")) << "G0026"
                                           << int(BiblicalLanguage::greek);
        // A key that is absent and one that holds only blanks are different inputs with the same
        // outcome, so each has its own row.
        QTest::newRow("missing") << std::optional<QString>() << "" << -1;
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral("  ")) << "" << -1;
        QTest::newRow("no letter") << std::optional<QString>(QStringLiteral("1961")) << "" << -1;
        // One trailing sense letter is accepted, as in "H1961A" above; a second one rejects the
        // whole key rather than being cut off.
        QTest::newRow("two sense letters") << std::optional<QString>(QStringLiteral("H1961AB")) << "" << -1;
        QTest::newRow("other letter") << std::optional<QString>(QStringLiteral("A1961")) << "" << -1;
    }

    void keys()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(QString, normalized);
        QFETCH(int, language);
        const auto candidate = vocabCandidateFromVerseWord(word(key));
        QCOMPARE(candidate.has_value(), !normalized.isEmpty());
        // The comparison above has already confirmed that a missing candidate was expected, and
        // there is nothing to dereference from here on.
        if (!candidate)
            return;
        QCOMPARE(candidate->strongsKey, normalized);
        QCOMPARE(int(candidate->language.value()), language);
    }

    void fieldsAndReference()
    {
        const auto w = word(QStringLiteral("H1961"));
        const auto candidate = vocabCandidateFromVerseWord(w);
        QVERIFY(candidate);
        QCOMPARE(candidate->originalWord, w.originalWord);
        QCOMPARE(candidate->gloss, w.gloss);   // as it stands, not trimmed
        QCOMPARE(candidate->morphology, w.morphology);
        QCOMPARE(candidate->transliteration, w.transliteration);
        QCOMPARE(candidate->sampleWordId, 4711);
        QCOMPARE(candidate->bookId, 1);
        QCOMPARE(candidate->chapter, 1);
        QCOMPARE(candidate->verse, 3);
        QCOMPARE(candidate->wordNum, 2);
        // With no reference passed, one is put together from the numbers as book id, chapter and
        // verse: book 1, chapter 1, verse 3 gives "1 1:3". The book appears by id, not by name.
        QCOMPARE(candidate->sampleReference, QStringLiteral("1 1:3"));
        QCOMPARE(candidate->source, VocabDeckCandidateSource::read);
        QVERIFY(!candidate->lemma);

        // Both optional arguments replace their defaults: the text is taken over as given instead
        // of "1 1:3", and the source becomes search instead of read.
        const auto given = vocabCandidateFromVerseWord(w, QStringLiteral("Genesis 1:3"), VocabDeckCandidateSource::search);
        QCOMPARE(given->sampleReference, QStringLiteral("Genesis 1:3"));
        QCOMPARE(given->source, VocabDeckCandidateSource::search);
    }
};

// The .moc include below has to stay: the class uses Q_OBJECT inside a .cpp file, so its
// meta-object code must be compiled into this same unit.
ZYV_QTEST_GUILESS_MAIN(TestVocabCandidateFromVerseWord)
#include "tst_vocab_candidate_from_verse_word.moc"
