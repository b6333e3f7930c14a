// VOV-ADED's verse builder over the fixture corpus with the real parse-round builder: the custom
// range's cursor, which candidates are tried, the language filter, the deck rule, the English text,
// the gloss choices, the reference labels and the cursor key. A corpus wrapper rewrites or empties
// chosen verses and counts their reads.
#include "features/play/rounds/verse_passage.h"
#include "games/vov_aded/daf_yomi_game.h"
#include "support/game_hooks_fixture.h"
#include "support/scripted_bible.h"

#include <QTest>

#include <map>

using namespace zyv;
using namespace zyv::test;

namespace tst_vov_aded_builder {

namespace {

// Both language fields carry the same code, so code that reads either one gets Hebrew alone. The
// source and the corpus stay at their defaults, which the focus case below relies on.
StudyScope hebrewScope()
{
    StudyScope s;
    s.languageCode = QStringLiteral("H");
    s.languageCodes = {QStringLiteral("H")};
    s.sessionGame = QStringLiteral("vov-aded");
    return s;
}

// Start and end name the same chapter, so the range is one chapter; its last verse is 1:1:31, the
// point where the cursor rows expect the wrap.
StudyScope genesisOne()
{
    StudyScope s = hebrewScope();
    s.corpus = StudyCorpus::custom;
    s.customStartBook = 1;
    s.customStartChapter = 1;
    s.customEndBook = 1;
    s.customEndChapter = 1;
    return s;
}

// Id and gloss are all that the gloss choices need: the gloss gives the label and the id picks the
// distractors.
VerseWord word(int64_t id, const QString& gloss)
{
    VerseWord w;
    w.wordId = id;
    w.gloss = gloss;
    return w;
}

// The order of the members matters: the corpus opens its file in the fixture's folder, and the
// pools take both the corpus and the fixture's planner. Destruction runs the other way round, so
// the pools go first.
struct Builder {
    GameHooksFixture f;
    std::shared_ptr<ScriptedBible> bible =
        std::make_shared<ScriptedBible>(f.decks.dir.filePath(QStringLiteral("corpus.sqlite")));
    StudyScopePoolBuilder pools = [this] {
        StudyScopePoolDependencies d;
        d.repository = bible;
        // The pointer shares an empty owner, so it never deletes the store. The store belongs to
        // the fixture, which outlives the pools because it is declared before them.
        d.deckRepository = std::shared_ptr<VocabDeckRepository>(std::shared_ptr<void>(), &f.decks.store);
        d.deckPlanner = f.planner;
        return StudyScopePoolBuilder(std::move(d));
    }();

    // Each call makes a new verse builder, and the place to resume from comes in only through the
    // cursor argument, so two builds in one test don't depend on each other through the builder.
    VovAdedVerse build(const StudyScope& scope, std::optional<QString> cursor = std::nullopt)
    {
        auto interpretations = runTask(pools.morphologyInterpretations(StudyFormSource::context));
        return runTask(VovAdedVerseBuilder(pools).build(std::move(cursor), std::move(interpretations), scope));
    }

    // An empty result means that the verse was built, so comparing it with a message also fails
    // when no error came. An exception of another type is not caught and ends the test.
    QString failure(const StudyScope& scope)
    {
        try {
            build(scope);
        } catch (const UserFacingError& error) {
            return error.message();
        }
        return {};
    }
};

QString referenceOf(const VovAdedVerse& verse)
{
    return QStringLiteral("%1:%2:%3").arg(verse.bookId).arg(verse.chapter).arg(verse.verse);
}

} // namespace

class TestVovAdedBuilder : public QObject {
    Q_OBJECT

private slots:
    void customRangeResumesAfterTheCursor_data()
    {
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("verse");
        // The empty string stands for having no cursor: the test body turns it into nullopt
        // instead of passing it to the builder.
        QTest::newRow("none") << QString() << "1:1:1";
        QTest::newRow("after the first") << "1:1:1" << "1:1:2";
        QTest::newRow("in the middle") << "1:1:4" << "1:1:5";
        QTest::newRow("last wraps to the first") << "1:1:31" << "1:1:1";
        QTest::newRow("unknown starts at the first") << "2:2:2" << "1:1:1";
    }
    void customRangeResumesAfterTheCursor()
    {
        QFETCH(QString, cursor);
        QFETCH(QString, verse);
        Builder b;
        const VovAdedVerse built = b.build(genesisOne(), cursor.isEmpty() ? std::nullopt : std::optional(cursor));
        QCOMPARE(referenceOf(built), verse);
        // Without this check the loop below would pass on a verse with no parse rounds. The loop
        // itself proves that the rounds were made from the chosen verse and not from a neighbour.
        QVERIFY(!built.parseRounds.empty());
        for (const DikDukRound& round : built.parseRounds)
            QCOMPARE(vovAdedReferenceId(*round.sourceWord), verse);
    }

    // A custom range tries each verse once; another focus scope tries a verse again for each of
    // its pool words.
    void failingVersesAreTriedOncePerVerseOrPerWord()
    {
        Builder range;
        // With every verse emptied no candidate can succeed, so the builder has to go through all
        // of them before it gives up, and the read counts show which ones it tried.
        range.bible->emptyAll = true;
        QCOMPARE(range.failure(genesisOne()),
                 QStringLiteral("VOV-ADED could not build a complete parse verse from this Study Scope."));
        // At least five different verses must have been read, or the loop over the counts would
        // prove little.
        QVERIFY(range.bible->reads.size() >= 5);
        for (const auto& [verse, reads] : range.bible->reads)
            QVERIFY2(reads == 1, qPrintable(verse));

        Builder focus;
        focus.bible->emptyAll = true;
        StudyScope scope = hebrewScope();
        StudyScopeChanges toContext;
        toContext.formSource = StudyFormSource::context;
        // The expected counts come from a pool drawn here: one try for each target word, added up
        // by verse. They match only while the builder draws the same pool, with context forms and
        // the limit of 300; a change to either in the builder needs the same change here.
        const StudyScopePoolResult pool = runTask(focus.pools.morphologyPool(scope.copyWith(toContext), 300));
        std::map<QString, int> perVerse;
        for (const StudyScopePoolItem& item : pool.targets())
            ++perVerse[vovAdedReferenceId(*item.sourceWord)];
        // Some verse must hold several pool words, or a try per word and a try per verse would
        // give the same counts.
        QVERIFY(perVerse.at(QStringLiteral("1:1:1")) > 1);
        // Reads counted so far are dropped, so that the comparison sees those of the failing build
        // alone.
        focus.bible->reads.clear();
        QCOMPARE(focus.failure(scope),
                 QStringLiteral("VOV-ADED could not build a complete parse verse from this Study Scope."));
        // The whole maps are compared: a verse left out, a verse from outside the pool and one
        // read too many each fail.
        QCOMPARE(focus.bible->reads, perVerse);
    }

    // Having no candidate gives this message, while candidates that all fail give the one checked
    // in the test above. Only the books are moved; both chapters stay at 1.
    void scopeWithoutCandidatesAsksToBroaden()
    {
        Builder b;
        StudyScope scope = genesisOne();
        scope.customStartBook = 40;   // Matthew: not in the fixture
        scope.customEndBook = 40;
        QCOMPARE(b.failure(scope), QStringLiteral("VOV-ADED needs parsable verse words. Broaden Study Scope and try again."));
    }

    // Daniel 2:4 given a Hebrew word before its Aramaic one: "A" plays the Aramaic word alone, yet
    // the English text reads every word's fragment, each repeat once.
    void aramaicScopePlaysOnlyAramaicWordsOfAMixedVerse()
    {
        Builder b;
        b.bible->edits[QStringLiteral("35:2:4")] = [](std::vector<VerseWord>& words) {
            // Copying the Aramaic word keeps its book, chapter and verse, so the new words belong
            // to the same verse; the fields set below make it a Hebrew word with its own id and
            // place.
            VerseWord hebrew = words.front();
            hebrew.wordId = 900001;
            hebrew.wordNum = 0;
            hebrew.originalWord = QStringLiteral("מֶלֶךְ");
            hebrew.morphology = QStringLiteral("HNcmsa");
            hebrew.gloss = QStringLiteral("ruler");
            hebrew.webFragment = QStringLiteral("They said");
            // The repeat has an id of its own but the same fragment, so the English text can drop
            // it only by comparing the text.
            VerseWord repeat = hebrew;
            repeat.wordId = 900002;
            repeat.wordNum = 1;
            words.insert(words.begin(), {hebrew, repeat});
        };
        StudyScope scope;
        scope.languageCode = QStringLiteral("A");
        scope.languageCodes = {QStringLiteral("A")};
        const VovAdedVerse verse = b.build(scope);
        QCOMPARE(referenceOf(verse), QStringLiteral("35:2:4"));
        QCOMPARE(verse.words.size(), size_t(1));
        QCOMPARE(verseWordLanguage(verse.words.front()), BiblicalLanguage::aramaic);
        QCOMPARE(verse.languages(), std::vector<BiblicalLanguage>{BiblicalLanguage::aramaic});
        // The fragments are "They said", "They said" and "O king". The second is dropped as a
        // repeat, while the first stays although its Hebrew word is not played.
        QCOMPARE(verse.englishText, QStringLiteral("They said O king"));
        QVERIFY(verse.glossRounds.empty());   // one distinct gloss among the played words
        // The parse rounds ask no language: the scope fixes it.
        for (const DikDukStep& step : verse.parseRounds.front().steps)
            QVERIFY(step.dimension != MorphLabelDimension::language);
    }

    void englishTextJoinsTheFragmentsOfTheVerse()
    {
        Builder b;
        const VovAdedVerse verse = b.build(genesisOne());
        QCOMPARE(verse.englishText, QStringLiteral("In the beginning God created the heavens and the earth."));
        QCOMPARE(verse.reference, QStringLiteral("Gen 1:1"));
        // The language filter takes nothing away here: all the words of the fixture's verse are
        // played.
        QCOMPARE(int(verse.words.size()), kFixtureGenesis11WordCount);
    }

    // A deck accepts a verse only when the card's own word gets a parse round.
    void deckVerseNeedsTheCandidatesOwnRound_data()
    {
        QTest::addColumn<bool>("ownWordParsable");
        QTest::newRow("parsable") << true;
        QTest::newRow("another word only") << false;
    }
    void deckVerseNeedsTheCandidatesOwnRound()
    {
        QFETCH(bool, ownWordParsable);
        Builder b;
        const VocabDeck deck = b.f.deckOf({QStringLiteral("H1254A")});
        // Only the deck's own word loses its morphology. The other words keep theirs, so the
        // failure below comes from the deck rule and not from a verse without any parse.
        if (!ownWordParsable)
            b.bible->edits[QStringLiteral("1:1:1")] = [](std::vector<VerseWord>& words) {
                for (VerseWord& w : words)
                    if (w.strongsKey == QStringLiteral("H1254A"))
                        w.morphology = QStringLiteral(" ");
            };
        StudyScope scope;
        scope.source = StudyScopeSource::deck;
        scope.deckId = deck.deckId;
        scope.sessionGame = QStringLiteral("vov-aded");
        if (!ownWordParsable) {
            QCOMPARE(b.failure(scope), QStringLiteral("No answerable morphology verse is available for the selected deck."));
            return;
        }
        // The target must be among the played words and carry the deck's key; a target id alone
        // would not show that the round belongs to the card.
        const VovAdedVerse verse = b.build(scope);
        const auto target = std::find_if(verse.words.begin(), verse.words.end(),
                                         [&](const VerseWord& w) { return w.wordId == verse.targetWordId; });
        QVERIFY(target != verse.words.end());
        QCOMPARE(target->strongsKey, std::optional(QStringLiteral("H1254A")));
    }

    // The last row can be traced by hand: the other glosses stay in verse order, two are taken
    // from position id % 3 on, wrapping round, and the result is sorted with the right one. For id
    // 11 ("God") the others are beginning, heavens, earth; 11 % 3 = 2 takes earth, then beginning,
    // which sorts to God, beginning, earth.
    void glossChoicesComeFromTheVerse_data()
    {
        QTest::addColumn<QStringList>("glosses");
        QTest::addColumn<QList<QStringList>>("choices");
        // Glosses are compared trimmed and an empty one doesn't count, which leaves a single
        // gloss. There is nothing to choose between, so no round is made.
        QTest::newRow("one distinct gloss") << QStringList{"God", " God ", ""} << QList<QStringList>{};
        // The repeated gloss is offered once in each list, yet both of its words get a round:
        // three words, three rounds.
        QTest::newRow("two distinct glosses")
            << QStringList{"earth", "God", "earth"}
            << QList<QStringList>{{"God", "earth"}, {"God", "earth"}, {"God", "earth"}};
        // Word ids 10..13: the distractors rotate by the id; upper case sorts first.
        QTest::newRow("three distractors")
            << QStringList{"beginning", "God", "heavens", "earth"}
            << QList<QStringList>{{"beginning", "earth", "heavens"},
                                  {"God", "beginning", "earth"},
                                  {"God", "beginning", "heavens"},
                                  {"God", "earth", "heavens"}};
    }
    void glossChoicesComeFromTheVerse()
    {
        QFETCH(QStringList, glosses);
        QFETCH(QList<QStringList>, choices);
        std::vector<VerseWord> words;
        for (int i = 0; i < glosses.size(); ++i)
            words.push_back(word(10 + i, glosses[i]));
        const std::vector<VovAdedGlossRound> rounds = VovAdedVerseBuilder::glossRounds(words);
        // The counts must agree before the loop, which uses the round's index to look up the
        // expected choices.
        QCOMPARE(int(rounds.size()), int(choices.size()));
        for (size_t i = 0; i < rounds.size(); ++i) {
            QStringList labels;
            for (const DikDukChoice& choice : rounds[i].choices) {
                QCOMPARE(choice.code, choice.label);
                labels << choice.label;
            }
            QCOMPARE(labels, choices[qsizetype(i)]);
            QVERIFY(labels.contains(rounds[i].gloss));
        }
    }

    void referenceLabels_data()
    {
        QTest::addColumn<int>("bookId");
        QTest::addColumn<QString>("label");
        QTest::newRow("abbreviation") << 1 << "Gen 3:16";
        QTest::newRow("blank abbreviation") << 2 << "Exodus 3:16";
        QTest::newRow("no names") << 3 << "3 3:16";
        QTest::newRow("unknown book") << 99 << "99 3:16";
    }
    void referenceLabels()
    {
        QFETCH(int, bookId);
        QFETCH(QString, label);
        // The label takes the abbreviation, then the name, then the book's number. Text of spaces
        // alone counts as missing, which sends book 2 to its name and book 3 to its number; 99 is
        // not in the list and also falls back to its number.
        const std::vector<Book> books{{1, 1, "Genesis", std::nullopt, "Gen"},
                                      {2, 1, "Exodus", std::nullopt, "  "},
                                      {3, 1, " ", std::nullopt, ""}};
        VerseWord w;
        w.bookId = bookId;
        w.chapter = 3;
        w.verse = 16;
        QCOMPARE(VovAdedVerseBuilder::referenceLabel(books, w), label);
    }

    void cursorKeys_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("deck");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        // The key holds the language, then the start book and chapter (1, 1), then the end book
        // and chapter (2, 3), so each range and language keeps its own place.
        QTest::newRow("custom range with language") << true << false << "H" << "zyv.vovAded.customCursor.H.1.1.2.3";
        QTest::newRow("custom range, all languages") << true << false << "" << "zyv.vovAded.customCursor.all.1.1.2.3";
        QTest::newRow("whole corpus") << false << false << "H" << "";
        QTest::newRow("deck over a range") << true << true << "H" << "";
    }
    void cursorKeys()
    {
        QFETCH(bool, custom);
        QFETCH(bool, deck);
        QFETCH(QString, language);
        QFETCH(QString, key);
        StudyScope scope;
        // An empty column leaves the language unset, which the key spells as "all".
        if (!language.isEmpty())
            scope.languageCode = language;
        // The deck row keeps the custom corpus as well, to show that a deck has no cursor even
        // over a range.
        scope.source = deck ? StudyScopeSource::deck : StudyScopeSource::focus;
        scope.corpus = custom ? StudyCorpus::custom : StudyCorpus::all;
        scope.customStartBook = 1;
        scope.customEndBook = 2;
        scope.customEndChapter = 3;
        scope.customStartChapter = 1;
        // A scope without a cursor gives no key, which is compared here as an empty string.
        QCOMPARE(vovAdedCustomCursorKey(scope).value_or(QString()), key);
    }
};

ZYV_TEST_MAIN(TestVovAdedBuilder)
} // namespace tst_vov_aded_builder
#include "tst_vov_aded_builder.moc"
