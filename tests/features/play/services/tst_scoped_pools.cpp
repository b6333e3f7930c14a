// The pools' items on the fixture corpus (and, where it exists, the real one): what each pool
// puts in its items, which rows it drops, and the fallbacks of the lexical pools.
#include "features/play/services/pool_builder_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The seed is fixed at 1, so a draw comes out the same on each run. Builder and test hold the same
// repository, which is why a test can swap its rows after the builder exists and can read back the
// queries the builder made.
StudyScopePoolBuilder corpusBuilder(const std::shared_ptr<RecordingBibleRepository>& bible)
{
    StudyScopePoolDependencies d;
    d.repository = bible;
    d.seed = 1;
    return StudyScopePoolBuilder(d);
}

// Fixed difficulty, so that small fixture pools keep every item in their order.
StudyScope easyScope(StudyFormSource source = StudyFormSource::context, std::optional<QString> game = std::nullopt)
{
    StudyScope scope;
    scope.difficulty = StudyDifficulty::easy;
    scope.formSource = source;
    // Without a game argument this stays unset, and pools can tell the difference:
    // comprehensionVersePool then makes one item per verse instead of one per lexeme and verse.
    scope.sessionGame = game;
    return scope;
}

// A word at John 1:1 in corpus 2. Code and key come from the caller, so the proper-name test can
// vary the code alone while place, form and gloss stay the same from row to row.
VerseWord greekWord(const QString& code, const QString& key)
{
    VerseWord w;
    w.wordId = 9;
    w.corpusId = 2;
    w.bookId = 43;
    w.chapter = 1;
    w.verse = 1;
    w.originalWord = QStringLiteral("Ἰωάννης");
    w.strongsKey = key;
    w.morphology = code;
    w.gloss = QStringLiteral("John");
    return w;
}

// The gloss may be blank on purpose: lexicalFallbackToSummaries passes two blanks to reach the
// gloss of the word itself.
StrongsSummary summary(const QString& key, const QString& lemma, const QString& gloss)
{
    StrongsSummary s;
    s.strongsKey = key;
    s.lemma = lemma;
    s.gloss = gloss;
    s.totalFrequency = 3;
    return s;
}

// Ids from 40 up go to corpus 2, lower ones to corpus 1. Id 40 becomes "Book 40" with the
// abbreviation "B40". No original name is set, and contextBooks relies on that when it expects
// prompt and answer to be equal.
Book book(int id)
{
    Book b;
    b.bookId = id;
    b.corpusId = id >= 40 ? 2 : 1;
    b.nameEn = QStringLiteral("Book %1").arg(id);
    b.abbrev = QStringLiteral("B%1").arg(id);
    return b;
}

// Cuts the five-character prefix off each item id and reads the rest as a number. Text that isn't
// a number becomes 0, so a malformed id shows up as a wrong list and doesn't vanish. Item order is
// kept, so comparing with range() checks the order of the books as well.
QList<int> bookIdsOf(const StudyScopePoolResult& result)
{
    QList<int> ids;
    for (const auto& item : result.items)
        ids << item.id.mid(5).toInt();
    return ids;
}

// Both ends are included: range(40, 43) gives 40, 41, 42, 43. If from is greater than to, the list
// is empty.
QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

} // namespace

class TestScopedPools : public QObject {
    Q_OBJECT

private slots:
    // The same pool method has two sources. With the lexical form source an item carries a lexicon
    // entry and no word; with the context source it carries a verse word and no entry. The ids
    // differ accordingly: the entry's key in one case, word id and code in the other.
    void morphologyItems()
    {
        FixtureCorpus corpus;
        auto builder = corpusBuilder(corpus.bible);
        const auto fromEntries = runTask(builder.morphologyPool(easyScope(StudyFormSource::lexical), 50));
        // Checked before the loop, because a loop over an empty pool would pass without testing
        // anything.
        QVERIFY(!fromEntries.items.empty());
        for (const auto& item : fromEntries.items) {
            QVERIFY(item.lexiconEntry);
            QCOMPARE(item.id, item.lexiconEntry->dstr.trimmed());
            QCOMPARE(item.answer, item.lexiconEntry->morphology);
            QVERIFY(!item.sourceWord && !item.detail);
        }
        const auto fromWords = runTask(builder.morphologyPool(easyScope(), 50));
        QVERIFY(!fromWords.items.empty());
        for (const auto& item : fromWords.items) {
            QVERIFY(!item.lexiconEntry);
            QVERIFY(item.sourceWord);
            // The word id comes first because many words share a code. Word 9 with the code N-PRI
            // would have the id "9:N-PRI". Dereferencing the code here also means that a word
            // without one must not get into the pool.
            QCOMPARE(item.id, QString::number(item.sourceWord->wordId) + QLatin1Char(':') + *item.sourceWord->morphology);
            QCOMPARE(item.prompt.value_or(QString()), item.sourceWord->originalWord);
            QVERIFY(item.detail && !item.detail->isEmpty());
        }
        // A lexicon without entries gives no morphology pool at all.
        corpus.bible->entries = std::vector<LexiconEntry>{};
        // The same builder is asked again after the rows changed, so it has to go back to the
        // repository and not answer from the earlier pool. Under the lexical source it must not
        // fall back to verse words, unlike vocabularyStrongPool, which falls back to summaries.
        QVERIFY(runTask(builder.morphologyPool(easyScope(StudyFormSource::lexical), 50)).isTooSmall());
    }

    void contextFormAndVerseIds()
    {
        FixtureCorpus corpus;
        auto builder = corpusBuilder(corpus.bible);
        const auto forms = runTask(builder.contextFormPool(easyScope(StudyFormSource::lexical), 50));
        QVERIFY(!forms.items.empty());
        QSet<QString> ids;
        for (const auto& item : forms.items) {
            const VerseWord& w = *item.sourceWord;
            // Form, code and verse make up the id, joined by bars. A missing code leaves its place
            // empty, so a form X without a code in Genesis 1:1 has the id "X||1:1:1".
            QCOMPARE(item.id, w.originalWord + QLatin1Char('|') + w.morphology.value_or(QString()) + QLatin1Char('|') +
                                  QStringLiteral("%1:%2:%3").arg(w.bookId).arg(w.chapter).arg(w.verse));
            QCOMPARE(item.answer, w.gloss);
            ids.insert(item.id);
        }
        // A set drops duplicates, so equal sizes mean that no id occurs twice. A form that comes
        // twice in one verse with the same code therefore has to be a single item.
        QCOMPARE(ids.size(), qsizetype(forms.items.size()));
        // Forms are drawn as they stand in the verses whatever the scope's form source.
        QVERIFY(corpus.bible->callsOf(QStringLiteral("words")).front().filter.useContextForms);

        // One verse item per verse without a session game.
        const auto verses = runTask(builder.comprehensionVersePool(easyScope(), 50));
        QSet<QString> references;
        for (const auto& item : verses.items) {
            const VerseWord& w = *item.sourceWord;
            const QString ref = QStringLiteral("%1:%2:%3").arg(w.bookId).arg(w.chapter).arg(w.verse);
            QCOMPARE(item.id, ref);
            // The verse item shows the same text as prompt and as detail; the word it carries
            // serves to locate the verse.
            QCOMPARE(item.prompt, item.detail);
            references.insert(ref);
        }
        QCOMPARE(references.size(), qsizetype(verses.items.size()));
        QVERIFY(references.contains(QStringLiteral("1:1:1")));

        // With a session game, one per lexeme and verse: Genesis 1:1 has several.
        const auto perLexeme = runTask(builder.comprehensionVersePool(easyScope(StudyFormSource::context, QStringLiteral("vivevi")), 50));
        // Counts the items of Genesis 1:1. The leading colon in the suffix matters: "H430:1:1:1"
        // ends with ":1:1:1", but "H430:11:1:1", from book 11, doesn't.
        int genesis11 = 0;
        for (const auto& item : perLexeme.items) {
            QCOMPARE(item.id, item.sourceWord->strongsKey.value_or(QString()).trimmed() + QStringLiteral(":") +
                                  QStringLiteral("%1:%2:%3").arg(item.sourceWord->bookId).arg(item.sourceWord->chapter).arg(item.sourceWord->verse));
            genesis11 += item.id.endsWith(QLatin1String(":1:1:1")) ? 1 : 0;
        }
        // At least two are needed to tell the modes apart, since a pool with one item per verse
        // would give at most one here.
        QVERIFY(genesis11 >= 2);
        // "ruzod" asks about lexemes: each key once.
        const auto ruzod = runTask(builder.comprehensionVersePool(easyScope(StudyFormSource::context, QStringLiteral("ruzod")), 50));
        QSet<QString> keys;
        int keyed = 0;
        for (const auto& item : ruzod.items) {
            // The part before the first colon is the key, "H430" in "H430:1:1:1". An id that
            // starts with a colon belongs to a word without a key; it yields an empty string and
            // is left out of the count, because it names no lexeme that could repeat.
            const QString key = item.id.section(QLatin1Char(':'), 0, 0);
            if (key.isEmpty())
                continue;
            ++keyed;
            keys.insert(key);
        }
        // Without this, a pool made up of keyless words would compare 0 with 0 below and pass.
        QVERIFY(keyed > 0);
        QCOMPARE(keys.size(), qsizetype(keyed));
    }

    void properNameCodes_data()
    {
        // Each row runs properNameCodes once. The rows show that the noun letter alone is not
        // enough: "N" is dropped but "N-PRI" stays, and after "HN" a "g" is kept where a "c" is
        // not. A corpus prefix such as "A:" or "G:" doesn't stop a code from being recognised.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("kept");
        QTest::newRow("two blanks") << "  " << false;
        QTest::newRow("A:N-M-LI") << "A:N-M-LI" << true;
        QTest::newRow("HNgm") << "HNgm" << true;
        QTest::newRow("HNcmsa") << "HNcmsa" << false;
        QTest::newRow("N") << "N" << false;
        QTest::newRow("N-PRI") << "N-PRI" << true;
        QTest::newRow("G:N-NSM-P") << "G:N-NSM-P" << true;
    }

    void properNameCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, kept);
        FixtureCorpus corpus;
        // Word and summary share the key G2491, so the pool can join them and the code is the one
        // thing that decides whether an item comes out.
        corpus.bible->words = std::vector<VerseWord>{greekWord(code, QStringLiteral("G2491"))};
        corpus.bible->summaries = QHash<QString, StrongsSummary>{
            {QStringLiteral("G2491"), summary(QStringLiteral("G2491"), QStringLiteral("Ἰωάννης"), QStringLiteral("John"))}};
        auto builder = corpusBuilder(corpus.bible);
        const auto pool = runTask(builder.properNamePool(easyScope()));
        QCOMPARE(pool.items.size(), size_t(kept ? 1 : 0));
        if (kept) {
            // The id is the bare key, without word id or verse, and the detail is the reference in
            // words.
            QCOMPARE(pool.items.front().id, QStringLiteral("G2491"));
            QCOMPARE(pool.items.front().answer.value_or(QString()), QStringLiteral("John"));
            QCOMPARE(pool.items.front().detail.value_or(QString()), QStringLiteral("John 1:1"));
        }
        // One query, nouns with names allowed, 220 rows at a fixed difficulty.
        const auto calls = corpus.bible->callsOf(QStringLiteral("words"));
        // These checks hold for dropped codes too. The recorded filter asks for nouns and doesn't
        // exclude names, so nothing in it separates a name from a common noun.
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.front().limit, 220);
        QCOMPARE(calls.front().filter.effectivePartOfSpeechCodes(), QStringList{"N"});
        QVERIFY(!calls.front().filter.excludeProperNouns);
    }

    void patternAnswers()
    {
        FixtureCorpus corpus;
        LexiconEntry both;
        both.lexiconId = 1;
        both.dstr = QStringLiteral("H430");
        both.lemma = QStringLiteral("אֱלֹהִים");
        both.gloss = QStringLiteral("God");
        // The blanks around this pattern are deliberate. The expected answer is "dia > syn", so
        // the pattern must be trimmed before it is joined.
        both.diaPattern = QStringLiteral(" dia ");
        both.synPattern = QStringLiteral("syn");
        // A copy of the first entry with its own id and key and a pattern of two blanks. Blank
        // counts as absent, so this entry has to drop out and H430 is left alone.
        LexiconEntry blankSyn = both;
        blankSyn.lexiconId = 2;
        blankSyn.dstr = QStringLiteral("H7225");
        blankSyn.synPattern = QStringLiteral("  ");
        corpus.bible->entries = std::vector<LexiconEntry>{both, blankSyn};
        auto builder = corpusBuilder(corpus.bible);
        const auto pool = runTask(builder.vedorarPatternPool(easyScope(StudyFormSource::lexical)));
        QCOMPARE(idsOf(pool.items), QStringList{"H430"});
        QCOMPARE(pool.items.front().answer.value_or(QString()), QStringLiteral("dia > syn"));
        QCOMPARE(corpus.bible->calls.front().limit, 260);

        // From verse words: each occurrence of a key whose summary has both patterns.
        corpus.bible->entries.reset();
        const auto words = runTask(builder.vedorarPatternPool(easyScope()));
        QVERIFY(!words.items.empty());
        for (const auto& item : words.items) {
            const VerseWord& w = *item.sourceWord;
            QVERIFY(w.strongsKey != QStringLiteral("H853"));   // no patterns
            // The id joins word id, key and answer: word 9 with H430 and the answer "dia > syn"
            // would be "9:H430:dia > syn". The word id keeps two occurrences of one lexeme apart.
            QCOMPARE(item.id, QStringLiteral("%1:%2:").arg(w.wordId).arg(*w.strongsKey) + *item.answer);
            QVERIFY(item.answer->contains(QLatin1String(" > ")));
        }
        const auto god = std::find_if(words.items.begin(), words.items.end(),
                                      [](const auto& i) { return i.sourceWord->strongsKey == QStringLiteral("H430"); });
        // Must come before the next check, which dereferences the iterator.
        QVERIFY(god != words.items.end());
        QCOMPARE(god->answer.value_or(QString()), QStringLiteral("פְעֹלִים > noun, plural ־ים"));
    }

    void transliteration_data()
    {
        // The rows vary corpus, code and written form, while the expected reading stays "read"
        // throughout. The blank written form is there because it must give the same result as a
        // filled one.
        QTest::addColumn<int>("corpusId");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("ketiv");
        QTest::addColumn<QString>("expected");
        // The prompt is the read form: its reading answers, never the written (ketiv) form's.
        QTest::newRow("Greek ignores ketiv") << 2 << "G:N-NSM" << "ketiv" << "read";
        QTest::newRow("Hebrew ignores ketiv") << 1 << "HNcmpa" << "ketiv" << "read";
        QTest::newRow("Hebrew blank ketiv") << 1 << "HNcmpa" << " " << "read";
        QTest::newRow("Aramaic ignores ketiv") << 1 << "ANcmsa" << "ketiv" << "read";
    }

    void transliteration()
    {
        QFETCH(int, corpusId);
        QFETCH(QString, code);
        QFETCH(QString, ketiv);
        QFETCH(QString, expected);
        VerseWord w;
        w.wordId = 5;
        w.corpusId = corpusId;
        // The book follows the corpus: 43 for corpus 2, otherwise 1. A row thus never puts a Greek
        // word into a Hebrew book.
        w.bookId = corpusId == 2 ? 43 : 1;
        w.chapter = 1;
        w.verse = 1;
        w.originalWord = QStringLiteral("form");
        w.morphology = code;
        w.transliteration = QStringLiteral("read");
        w.ketivTransliteration = ketiv;
        FixtureCorpus corpus;
        corpus.bible->words = std::vector<VerseWord>{w};
        auto builder = corpusBuilder(corpus.bible);
        // The scope asks for lexical forms, yet the item is still made from the verse word set
        // above.
        const auto pool = runTask(builder.transliterationPool(easyScope(StudyFormSource::lexical), 10));
        // The reading is part of the id, after the word id. Picking the written form would give
        // "5:ketiv" and fail here as well as on the answer.
        QCOMPARE(idsOf(pool.items), QStringList{QStringLiteral("5:") + expected});
        QCOMPARE(pool.items.front().answer.value_or(QString()), expected);
    }

    // Without lexicon entries a lexical vocabulary pool is made of Strong summaries.
    void lexicalFallbackToSummaries()
    {
        FixtureCorpus corpus;
        // An empty list of entries is what sends the pool to the summaries.
        corpus.bible->entries = std::vector<LexiconEntry>{};
        auto builder = corpusBuilder(corpus.bible);
        const auto pool = runTask(builder.vocabularyStrongPool(easyScope(StudyFormSource::lexical), 50));
        QVERIFY(!pool.items.empty());
        QSet<QString> ids;
        for (const auto& item : pool.items) {
            QCOMPARE(item.id, item.sourceWord->strongsKey.value_or(QString()));
            ids.insert(item.id);
        }
        // Here the id is the bare key, so unique ids mean one item per lexeme, however often it
        // occurs in the verses.
        QCOMPARE(ids.size(), qsizetype(pool.items.size()));
        QVERIFY(ids.contains(QStringLiteral("H430")));
        const auto god = std::find_if(pool.items.begin(), pool.items.end(), [](const auto& i) { return i.id == "H430"; });
        // The iterator can be dereferenced because the check above has already found H430 among
        // the ids.
        QCOMPARE(god->prompt.value_or(QString()), QStringLiteral("אֱלֹהִים"));
        QVERIFY(god->frequency.value_or(0) > 0);

        // A blank summary gloss falls back to the word's own.
        corpus.bible->summaries = QHash<QString, StrongsSummary>{
            {QStringLiteral("H430"), summary(QStringLiteral("H430"), QStringLiteral("אֱלֹהִים"), QStringLiteral("  "))}};
        const auto own = runTask(builder.vocabularyStrongPool(easyScope(StudyFormSource::lexical), 50));
        // The replaced summaries hold H430 alone, and the pool shrinks to that item: words whose
        // key has no summary are dropped.
        QCOMPARE(idsOf(own.items), QStringList{"H430"});
        QCOMPARE(own.items.front().answer.value_or(QString()), QStringLiteral("God"));
    }

    // Verse forms: one item per occurrence with its gloss.
    void contextVocabulary()
    {
        FixtureCorpus corpus;
        auto builder = corpusBuilder(corpus.bible);
        const auto pool = runTask(builder.vocabularyStrongPool(easyScope(), 50));
        QVERIFY(!pool.items.empty());
        for (const auto& item : pool.items) {
            const VerseWord& w = *item.sourceWord;
            // The id goes down to the word's number in the verse, so a form that occurs twice in
            // one verse gives two items. In contextFormPool the id ends at the verse and the two
            // become one.
            QCOMPARE(item.id, w.originalWord + QLatin1Char('|') + w.morphology.value_or(QString()) +
                                  QStringLiteral("|%1:%2:%3:%4").arg(w.bookId).arg(w.chapter).arg(w.verse).arg(w.wordNum));
            QCOMPARE(item.answer, w.gloss);
        }
    }

    void contextBooks_data()
    {
        // Each row names a corpus and a language, and the books left are those in both. Gospels
        // with Hebrew share none and give an empty list. Aramaic gives all of 1 to 39, since the
        // language selects a whole testament and not single books.
        QTest::addColumn<int>("corpus");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QList<int>>("books");
        QTest::newRow("gospels, Greek") << int(StudyCorpus::gospels) << "G" << range(40, 43);
        QTest::newRow("paul") << int(StudyCorpus::paul) << "" << range(45, 57);
        QTest::newRow("torah, Hebrew") << int(StudyCorpus::torah) << "H" << range(1, 5);
        QTest::newRow("gospels, Hebrew") << int(StudyCorpus::gospels) << "H" << QList<int>{};
        QTest::newRow("all, Greek") << int(StudyCorpus::all) << "G" << range(40, 66);
        QTest::newRow("custom, Aramaic") << int(StudyCorpus::custom) << "A" << range(1, 39);
        QTest::newRow("custom") << int(StudyCorpus::custom) << "" << range(1, 66);
    }

    void contextBooks()
    {
        QFETCH(int, corpus);
        QFETCH(QString, language);
        QFETCH(QList<int>, books);
        FixtureCorpus fixture;
        std::vector<Book> all;
        for (int id = 1; id <= 66; ++id)
            all.push_back(book(id));
        fixture.bible->bookList = all;
        auto builder = corpusBuilder(fixture.bible);
        StudyScope scope;
        scope.corpus = StudyCorpus(corpus);
        // An empty string in the table means no language limit, so the field is left unset and no
        // blank code is passed on.
        if (!language.isEmpty())
            scope.languageCode = language;
        const auto pool = runTask(builder.contextPool(scope));
        QCOMPARE(bookIdsOf(pool), books);
        // The minimum is fixed and doesn't follow the number of books found: the Torah row has
        // five and still reports 10.
        QCOMPARE(pool.minimumItems, 10);
        if (!pool.items.empty()) {
            const auto& first = pool.items.front();
            QCOMPARE(first.prompt, first.answer);   // no original name: the English one
            QCOMPARE(first.detail.value_or(QString()), QStringLiteral("B%1").arg(books.front()));
            // The item's language comes from the book id, not from the scope, so the Aramaic row,
            // whose first book is 1, expects Hebrew.
            QCOMPARE(first.language, books.front() >= 40 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew);
        }
    }

    void contextBooksOfDecks()
    {
        FixtureCorpus fixture;
        std::vector<Book> all;
        for (int id = 1; id <= 66; ++id)
            all.push_back(book(id));
        fixture.bible->bookList = all;
        auto builder = corpusBuilder(fixture.bible);
        StudyScope scope = deckScope(QStringLiteral("any"), QStringLiteral("do-du-do"));
        // Torah and Greek have no book in common, so the empty result below shows that both limits
        // count for the first game. Changing nothing but the game to "dadadud" then brings back
        // all 66 books.
        scope.corpus = StudyCorpus::torah;
        scope.languageCode = QStringLiteral("G");
        QVERIFY(runTask(builder.contextPool(scope)).items.empty());
        scope.sessionGame = QStringLiteral("dadadud");
        QCOMPARE(bookIdsOf(runTask(builder.contextPool(scope))), range(1, 66));
    }

    // Colour words ignore the deck, corpus and frequency of the scope: only the languages stay.
    void colourPoolOfADeckScope()
    {
        FixtureCorpus fixture;
        LexiconEntry red;
        red.dstr = QStringLiteral(" H122 ");
        LexiconEntry blue = red;
        blue.dstr = QStringLiteral("H8504");
        // Out of order, with one key doubled and padded by blanks. The query below must hold H122
        // and H8504 once each, trimmed and sorted.
        fixture.bible->colourEntries = std::vector<LexiconEntry>{blue, red, red};
        auto builder = corpusBuilder(fixture.bible);
        StudyScope scope = deckScope(QStringLiteral("missing"), QStringLiteral("rizuz"));
        scope.languageCode = QStringLiteral("H");
        scope.languageCodes = {QStringLiteral("H")};
        scope.corpus = StudyCorpus::gospels;
        scope.minFrequency = 900;
        // The items are not looked at; what counts is the query this call leaves in the
        // repository's record.
        runTask(builder.colorVocabularyPool(scope));
        const auto calls = fixture.bible->callsOf(QStringLiteral("entries"));
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls.front().filter.strongsKeys, (QStringList{"H122", "H8504"}));
        QCOMPARE(calls.front().filter.effectiveLanguageCodes(), QStringList{"H"});
        QVERIFY(!calls.front().filter.minFrequency && !calls.front().filter.startBook);
        QVERIFY(!calls.front().filter.excludeProperNouns);
        // The limit equals the two distinct keys, not the three rows, and without randomizing the
        // query can return the entry of each key.
        QCOMPARE(calls.front().limit, 2);
        QVERIFY(!calls.front().randomize);
    }

    void colourPoolOnTheRealCorpus()
    {
        // QSKIP leaves the slot at once, so a machine without the built corpus reports a skip and
        // not a failure.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        auto bible = openRecordingRepository(realCorpusPath());
        auto builder = corpusBuilder(bible);
        StudyScope scope = deckScope(QStringLiteral("missing"), QStringLiteral("rizuz"));
        scope.languageCode = QStringLiteral("H");
        scope.languageCodes = {QStringLiteral("H")};
        const auto pool = runTask(builder.colorVocabularyPool(scope));
        QVERIFY(!pool.items.empty());
        for (const auto& item : pool.items)
            QCOMPARE(item.language, BiblicalLanguage::hebrew);
    }

    // 2 Samuel 19 holds read forms with a written (ketiv) form of their own, בְּעֵינָ֑יו among them:
    // each item answers with the reading of the form it shows.
    void transliterationOfReadFormsOnTheRealCorpus()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        auto bible = openRecordingRepository(realCorpusPath());
        auto builder = corpusBuilder(bible);
        // Adaptive without scores keeps the whole draw: the chapter's every word.
        StudyScope scope;
        scope.corpus = StudyCorpus::custom;
        // Start and end name the same chapter, which limits the draw to it. The frequency bounds
        // are cleared and names are allowed, so these filters take no word away, and 2000 is meant
        // to exceed the chapter's word count.
        scope.customStartBook = 9;
        scope.customStartChapter = 19;
        scope.customEndBook = 9;
        scope.customEndChapter = 19;
        scope.minFrequency = std::nullopt;
        scope.maxFrequency = std::nullopt;
        scope.excludeProperNouns = false;
        const auto pool = runTask(builder.transliterationPool(scope, 2000));
        bool eyes = false;
        for (const auto& item : pool.items) {
            QVERIFY(item.sourceWord);
            QCOMPARE(item.prompt.value_or(QString()), item.sourceWord->originalWord);
            QCOMPARE(item.answer, item.sourceWord->transliteration);
            // Verse and written reading together pick out the one word in question. Its answer
            // must be the reading of the shown form, which differs from the written one.
            if (item.sourceWord->verse == 19 && item.sourceWord->ketivTransliteration == QStringLiteral("ḇʿynw")) {
                eyes = true;
                QCOMPARE(item.answer.value_or(QString()), QStringLiteral("bəʿênāyw"));
            }
        }
        // Fails if the loop never met that word, which would otherwise go unnoticed.
        QVERIFY(eyes);
    }

    // Every pool over the real corpus under the default scope holds enough items to play.
    void realCorpusPools()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        auto bible = openRecordingRepository(realCorpusPath());
        auto builder = corpusBuilder(bible);
        const StudyScope scope;
        // An exact count, because the corpus is large enough to fill the request: 120 asked for,
        // 120 returned. The pools further down are checked against their own minimum instead.
        QCOMPARE(int(runTask(builder.vocabularyStrongPool(scope, 120)).items.size()), 120);
        QCOMPARE(int(runTask(builder.morphologyPool(scope, 240)).items.size()), 240);
        QCOMPARE(int(runTask(builder.contextFormPool(scope, 240)).items.size()), 240);
        QCOMPARE(int(runTask(builder.transliterationPool(scope, 120)).items.size()), 120);
        QVERIFY(!runTask(builder.comprehensionVersePool(scope, 120, true)).isTooSmall());
        QVERIFY(!runTask(builder.properNamePool(scope)).isTooSmall());
        QVERIFY(!runTask(builder.vedorarPatternPool(scope)).isTooSmall());
        StudyScope gospels;
        gospels.corpus = StudyCorpus::gospels;
        gospels.languageCode = QStringLiteral("G");
        QCOMPARE(bookIdsOf(runTask(builder.contextPool(gospels))), range(40, 43));
    }

    void lookups()
    {
        FixtureCorpus corpus;
        auto builder = corpusBuilder(corpus.bible);
        const auto entriesOnly = runTask(builder.morphologyPool(easyScope(StudyFormSource::lexical), 50));
        QVERIFY(!entriesOnly.items.empty());
        // Items made from lexicon entries carry no verse word, and both lookups return nothing for
        // them.
        QVERIFY(runTask(builder.strongGlossesFor(entriesOnly)).isEmpty());
        QVERIFY(runTask(builder.strongRootsFor(entriesOnly)).isEmpty());

        // The whole fixture's words, so that the draw always holds H430.
        const auto words = runTask(builder.morphologyPool(easyScope(), 100000));
        const auto glosses = runTask(builder.strongGlossesFor(words));
        // value() returns an empty string for a key that isn't there, so a missing H430 fails the
        // comparison.
        QCOMPARE(glosses.value(QStringLiteral("H430")), QStringLiteral("God"));
        QCOMPARE(runTask(builder.strongRootsFor(words)).value(QStringLiteral("H430")), QStringLiteral("אלה"));

        const auto systems = [](const std::vector<MorphCodeInterpretation>& rows) {
            QSet<QString> out;
            for (const auto& r : rows)
                out.insert(r.sourceSystem);
            return out;
        };
        const auto context = runTask(builder.morphologyInterpretations());
        QVERIFY(!context.empty());
        // Subtracting the two permitted systems leaves whatever doesn't belong, so an empty rest
        // means that no row of another system got in. Called without an argument, the method gives
        // the context systems; the lexical ones have to be asked for.
        QVERIFY(systems(context).subtract({QStringLiteral("OT_WORD"), QStringLiteral("NT_WORD")}).isEmpty());
        const auto lexical = runTask(builder.morphologyInterpretations(StudyFormSource::lexical));
        QVERIFY(systems(lexical).subtract({QStringLiteral("OT_LEXICON"), QStringLiteral("NT_LEXICON")}).isEmpty());
    }
};

ZYV_QTEST_MAIN(TestScopedPools)
#include "tst_scoped_pools.moc"
