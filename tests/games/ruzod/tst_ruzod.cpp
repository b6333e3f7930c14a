/*
 * Builds RUZOD rounds from small hand-written headings and verse pools and checks which questions
 * come out, which choices they offer and which message a hopeless input gives. The helpers at the
 * top turn a seed into a fresh generator, call the round builder under test and, for failures,
 * catch its exception as text. Tests whose result could depend on the draw repeat over a range of
 * seeds, so their checks must hold for every order. The last tests cover the text helpers, which
 * need no rounds. The tests share no state, so they can run alone or in any order.
 */
#include "games/ruzod/ruzod_game.h"

#include "support/verse_pool_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// An end chapter or end verse of 0 means not given: the heading then ends in its own chapter, five
// verses on, so heading(1, 2, 1, text) spans Gen 2:1 to 2:6.
PericopeHeading heading(int book, int chapter, int verse, const QString& text, int endChapter = 0, int endVerse = 0)
{
    // Every book other than 1 and 2 is labelled Matt, so a test that adds another book has to
    // extend this line first.
    const QString abbrev = book == 1 ? QStringLiteral("Gen") : book == 2 ? QStringLiteral("Exod") : QStringLiteral("Matt");
    return {book, abbrev, chapter, verse, endChapter ? endChapter : chapter, endVerse ? endVerse : verse + 5, text};
}

// The generator is made anew on every call, so the same seed and input repeat the same draw. The
// words are keyed by heading id, such as 2:3:1, and the excluded set holds the same kind of id.
RuzodRoundSet headingRounds(const std::vector<PericopeHeading>& headings, unsigned seed, int count = 10,
                            const QHash<QString, VerseWord>& words = {}, const QSet<QString>& excluded = {})
{
    std::mt19937 random(seed);
    return RuzodRoundSet::fromHeadings(headings, words, excluded, count, &random);
}

// Both text maps and the excluded set use verse ids such as 1:1:2. The excluded set comes last
// here but third in fromPool, and the two text maps have the same type, so swapping them would
// still compile.
RuzodRoundSet verseRounds(const StudyScopePoolResult& pool, unsigned seed, int count = 10,
                          const QHash<QString, QString>& web = {}, const QHash<QString, QString>& original = {},
                          const QSet<QString>& excluded = {})
{
    std::mt19937 random(seed);
    return RuzodRoundSet::fromPool(pool, verseBooks(), excluded, web, original, count, &random);
}

// Runs the build and hands back the message of its round-building exception. A build that succeeds
// gives a null string, which fails the comparison with the expected message; another kind of
// exception is not caught here.
template <typename Build>
QString failure(Build build)
{
    try {
        build();
    } catch (const RuzodRoundBuildException& error) {
        return error.message();
    }
    return QString();
}

// Five verses of Genesis, each with its own English text.
std::vector<StudyScopePoolItem> genesisVerses()
{
    // The first number is the item's own id; the next three are book, chapter and verse and make
    // up the round's id, so item 3 is asked as 1:1:3.
    return {verseItem(1, 1, 1, 1, "In the beginning"), verseItem(2, 1, 1, 2, "The earth was formless"),
            verseItem(3, 1, 1, 3, "Let there be light"), verseItem(4, 1, 1, 4, "God saw the light"),
            verseItem(5, 1, 1, 5, "God called the light Day")};
}

} // namespace

// Qt Test runs the private slots one by one. A slot with a partner ending in _data runs once for
// each row of it, and the QFETCH names and types must match the columns declared there.
class TestRuzod : public QObject {
    Q_OBJECT

private slots:
    void referencesAndInstructions()
    {
        // The id uses the book's number and the label its abbreviation. Rounds are looked up and
        // excluded by id, while the label is what appears as a prompt or a choice.
        const RuzodVerseRef ref{40, 5, 3, QStringLiteral("Matt")};
        QCOMPARE(ref.id(), QStringLiteral("40:5:3"));
        QCOMPARE(ref.label(), QStringLiteral("Matt 5:3"));
        RuzodRound round;
        round.mode = RuzodPromptMode::referenceToPassage;
        // The dataset has not been set yet, so this also checks that a new round starts out as a
        // headings round.
        QCOMPARE(round.instruction(), QStringLiteral("Choose the matching heading"));
        round.dataset = RuzodDataset::verses;
        QCOMPARE(round.instruction(), QStringLiteral("Choose the matching passage"));
        round.mode = RuzodPromptMode::passageToReference;
        QCOMPARE(round.instruction(), QStringLiteral("Choose the matching reference"));
        QCOMPARE(label(RuzodDataset::headings), QStringLiteral("Headings"));
        QCOMPARE(label(RuzodDataset::verses), QStringLiteral("Verses"));
    }

    // A candidate that yields nothing (here a verse that is no target) does not shift the order.
    void modesAlternateFromTheFirstBuiltRound()
    {
        auto items = genesisVerses();
        items.push_back(verseItem(6, 1, 2, 1, "Thus the heavens were finished"));
        QSet<QString> targets;
        // Stops one short of the end, leaving Gen 2:1 out of the targets: six verses can be
        // offered, five can be asked.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            targets.insert(items[i].id);
        // Gathered over all seeds, since a single draw may happen to leave Gen 2:1 out of the
        // wrong choices.
        bool offered = false;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const auto set = verseRounds(versePool(items, targets), seed);
            QCOMPARE(set.rounds.size(), size_t(5));
            for (size_t i = 0; i < set.rounds.size(); ++i) {
                const RuzodRound& round = set.rounds[i];
                // Rounds at even positions show the passage and ask for its reference; those at
                // odd positions do the reverse. This follows the position among built rounds,
                // whatever the seed.
                const bool reference = i % 2 == 0;
                QCOMPARE(round.mode, reference ? RuzodPromptMode::passageToReference : RuzodPromptMode::referenceToPassage);
                QVERIFY(round.choices.contains(round.answer));
                QCOMPARE(round.answer == round.reference.label(), reference);
                QCOMPARE(round.prompt == round.reference.label(), !reference);
                QVERIFY(round.id != QStringLiteral("1:2:1"));   // never asked, yet offered
                // The unasked verse shows up as its label or as its text, depending on which way
                // the round asks.
                offered = offered || round.choices.contains(QStringLiteral("Gen 2:1"))
                    || round.choices.contains(QStringLiteral("Thus the heavens were finished"));
                QCOMPARE(round.dataset, RuzodDataset::verses);
            }
        }
        QVERIFY(offered);
    }

    // A question has at most four choices, the answer among them. Smaller pools offer all they
    // have: three verses give the answer and two others, five verses still give four choices.
    void choiceCounts_data()
    {
        QTest::addColumn<int>("verses");
        QTest::addColumn<int>("choices");
        QTest::newRow("two candidates") << 2 << 2;
        QTest::newRow("three candidates") << 3 << 3;
        QTest::newRow("five candidates") << 5 << 4;
    }
    void choiceCounts()
    {
        QFETCH(int, verses);
        QFETCH(int, choices);
        auto items = genesisVerses();
        items.resize(size_t(verses));
        for (unsigned seed = 1; seed <= 10; ++seed)
            for (const RuzodRound& round : verseRounds(versePool(items), seed).rounds) {
                QCOMPARE(round.choices.size(), choices);
                // Turning the choices into a set drops repeats, so an equal size proves that they
                // all differ.
                QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), choices);
                QVERIFY(!round.contextKnowledge(true).unscorable);
            }
    }

    // The verse's English text stands for the passage, else the item's own text; the verse's
    // original text for the panel, else the word's own form. Two words of one verse ask it once.
    void passagesComeFromTheVerseTexts()
    {
        auto items = genesisVerses();
        items.resize(2);
        items.push_back(verseItem(7, 1, 1, 1, "beginning"));
        // The spaces around this text are deliberate: the passage expected below has them trimmed.
        const QHash<QString, QString> web = {{"1:1:1", " In the beginning, God created "}};
        const QHash<QString, QString> original = {{"1:1:1", "בְּרֵאשִׁית בָּרָא"}};
        for (unsigned seed = 1; seed <= 10; ++seed) {
            const auto set = verseRounds(versePool(items), seed, 10, web, original);
            // Three items make two rounds, because items 1 and 7 are both words of verse 1:1:1.
            QCOMPARE(set.rounds.size(), size_t(2));
            for (const RuzodRound& round : set.rounds) {
                const bool first = round.id == QStringLiteral("1:1:1");
                const QString passage = first ? QStringLiteral("In the beginning, God created")
                                              : QStringLiteral("The earth was formless");
                // The passage is the prompt in one mode and the answer in the other, so the mode
                // decides where to look for it.
                QCOMPARE(round.mode == RuzodPromptMode::passageToReference ? round.prompt : round.answer, passage);
                QCOMPARE(round.originalText, first ? QStringLiteral("בְּרֵאשִׁית בָּרָא") : QStringLiteral("אֱלֹהִים"));
                QVERIFY(round.word);
            }
        }
    }

    // The two messages mark two stages. Fewer than two usable candidates stops the build at once;
    // with enough candidates, the second message comes when none of them can be made into a
    // question. Two words of one verse pass the first stage and fail at the second.
    void verseFailures()
    {
        const auto items = genesisVerses();
        QCOMPARE(failure([&] { verseRounds(versePool({items[0]}), 1); }),
                 QStringLiteral("RUZOD needs at least two passage references. Broaden Study Scope and try again."));
        // Four of the five verses are excluded, which leaves one. Exclusion therefore takes effect
        // before the candidates are counted.
        QCOMPARE(failure([&] { verseRounds(versePool(items), 1, 10, {}, {}, {"1:1:1", "1:1:2", "1:1:3", "1:1:4"}); }),
                 QStringLiteral("RUZOD needs at least two passage references. Broaden Study Scope and try again."));
        // Targets exist only outside the pool's verses.
        QCOMPARE(failure([&] { verseRounds(versePool(items, QSet<QString>{"elsewhere"}), 1); }),
                 QStringLiteral("RUZOD could not build rounds from this Study Scope."));
        // Two words of one verse: no other verse to offer against it.
        QCOMPARE(failure([&] { verseRounds(versePool({items[0], verseItem(9, 1, 1, 1, "God")}), 1); }),
                 QStringLiteral("RUZOD could not build rounds from this Study Scope."));
        // A book the corpus does not list gives no candidate.
        QCOMPARE(failure([&] { verseRounds(versePool({items[0], verseItem(9, 77, 1, 1, "x")}), 1); }),
                 QStringLiteral("RUZOD needs at least two passage references. Broaden Study Scope and try again."));
    }

    // An excluded verse also disappears from the wrong choices, unlike a verse that is merely no
    // target, which may still be offered.
    void excludedVersesAreNotAsked()
    {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            const auto set = verseRounds(versePool(genesisVerses()), seed, 10, {}, {}, {"1:1:1", "1:1:2"});
            QCOMPARE(set.rounds.size(), size_t(3));
            for (const RuzodRound& round : set.rounds)
                QVERIFY(!round.choices.contains(QStringLiteral("Gen 1:1")) && round.id != QStringLiteral("1:1:1"));
        }
        // The count is an upper limit: five verses could be asked, but two were requested.
        QCOMPARE(verseRounds(versePool(genesisVerses()), 1, 2).rounds.size(), size_t(2));
    }

    // Same-text headings give one choice; a question whose choices collapse to one is skipped.
    void equalHeadingsCollapse()
    {
        // Asked by text, the twins give two different references, Gen 1:1 and Gen 2:1, and make a
        // sound round. Asked by reference, both choices read "The end" and collapse to one, so
        // that question is dropped and one round remains.
        const std::vector<PericopeHeading> twins = {heading(1, 1, 1, "The end"), heading(1, 2, 1, "The end")};
        for (unsigned seed = 1; seed <= 10; ++seed) {
            const auto set = headingRounds(twins, seed);
            QCOMPARE(set.rounds.size(), size_t(1));
            QCOMPARE(set.rounds[0].mode, RuzodPromptMode::passageToReference);
            QCOMPARE(set.rounds[0].choices.size(), 2);
        }
        auto three = twins;
        three.push_back(heading(1, 3, 1, "Go on"));
        for (unsigned seed = 1; seed <= 10; ++seed)
            for (const RuzodRound& round : headingRounds(three, seed).rounds)
                QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), round.choices.size());
    }

    // Each row gives two headings and whether they share a significant word. Stop words such as
    // "through" and short words such as "God" do not count; case and apostrophes are ignored, so
    // "Israel's" matches "Israels".
    void significantWords_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("shared");
        QTest::newRow("both name the creation") << "The creation of light" << "Creation finished" << true;
        QTest::newRow("only a stop word") << "Journey through the desert" << "Through the sea" << false;
        QTest::newRow("only a short word") << "The ark of God" << "God is near" << false;
        QTest::newRow("apostrophe dropped") << "Israel's sin" << "Israels return" << true;
        QTest::newRow("case folded") << "JOSEPH sold" << "joseph in prison" << true;
        QTest::newRow("nothing significant") << "He is" << "He is" << false;
    }
    void significantWords()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, shared);
        const auto first = ruzodSignificantWords(a);
        QCOMPARE(!first.isEmpty() && first.intersects(ruzodSignificantWords(b)), shared);
        // Two headings sharing a word never face each other; a third is the only other choice.
        const std::vector<PericopeHeading> headings = {heading(1, 1, 1, a), heading(1, 2, 1, b),
                                                       heading(1, 3, 1, QStringLiteral("Abram called"))};
        for (unsigned seed = 1; seed <= 10; ++seed)
            for (const RuzodRound& round : headingRounds(headings, seed).rounds) {
                // The third heading shares no word with the other two and may face either, so its
                // own round says nothing about the rule.
                if (round.id == QStringLiteral("1:3:1"))
                    continue;
                const bool first = round.id == QStringLiteral("1:1:1");
                // The other heading can appear as its text or as its reference, depending on the
                // mode, so both are looked for.
                const bool facesTheOther = round.choices.contains(first ? b : a)
                    || round.choices.contains(first ? QStringLiteral("Gen 2:1") : QStringLiteral("Gen 1:1"));
                QCOMPARE(facesTheOther, shared ? false : facesTheOther);
                // With the related heading barred, the answer and the third heading are the two
                // choices left.
                if (shared)
                    QCOMPARE(round.choices.size(), 2);
            }
        // "Against", "the" and "again" drop out, and the apostrophe and comma do not cling to the
        // words that stay.
        QCOMPARE(ruzodSignificantWords(QStringLiteral("Against the Egyptians' gods, again")),
                 QSet<QString>({QStringLiteral("egyptians"), QStringLiteral("gods")}));
    }

    // Wrong choices come from the answer's own language. With two Hebrew and two Greek headings,
    // each round has exactly one partner and so two choices, although four headings are on hand.
    void greekHeadingsStayApart()
    {
        const std::vector<PericopeHeading> headings = {heading(1, 1, 1, "Light made"), heading(2, 3, 1, "Moses sent"),
                                                       heading(40, 5, 1, "Sermon given"),
                                                       heading(40, 6, 1, "Prayer taught")};
        for (unsigned seed = 1; seed <= 10; ++seed) {
            const auto set = headingRounds(headings, seed);
            QCOMPARE(set.rounds.size(), size_t(4));
            for (const RuzodRound& round : set.rounds) {
                const bool greek = round.reference.bookId == 40;
                QCOMPARE(round.language, greek ? BiblicalLanguage::greek : BiblicalLanguage::hebrew);
                QCOMPARE(round.choices.size(), 2);
                // "Matt" catches the Greek references, the other two prefixes the Greek texts, so
                // the check works in both modes.
                for (const QString& choice : round.choices)
                    QCOMPARE(choice.startsWith("Matt") || choice.startsWith("Sermon") || choice.startsWith("Prayer"),
                             greek);
                QVERIFY(round.originalText.isEmpty());
                QVERIFY(!round.word);
            }
        }
    }

    void headingsOfTheDeckCarryTheirWord()
    {
        const std::vector<PericopeHeading> headings = {heading(1, 1, 1, "Light made"), heading(2, 3, 1, "Moses sent"),
                                                       heading(1, 12, 1, "Abram called")};
        VerseWord word;
        word.wordId = 42;
        // The spaces test trimming: the lexical key is expected as H4872 without them.
        word.strongsKey = QStringLiteral(" H4872 ");
        const auto set = headingRounds(headings, 3, 10, {{"2:3:1", word}});
        QCOMPARE(set.rounds.size(), size_t(3));
        for (const RuzodRound& round : set.rounds) {
            QCOMPARE(bool(round.word), round.id == QStringLiteral("2:3:1"));
            // A heading without a deck word has no lexical key at all, rather than an empty one.
            QCOMPARE(round.lexicalKey(), round.word ? std::optional<QString>("H4872") : std::nullopt);
            QCOMPARE(round.dataset, RuzodDataset::headings);
        }
        QCOMPARE(headingRounds(headings, 3, 10, {}, {"2:3:1"}).rounds.size(), size_t(2));
    }

    void deckHeadingsHoldTheirWords()
    {
        // The ends are given outright, and the heading "Eve" runs over a chapter break, from Gen
        // 3:20 to 4:2.
        const std::vector<PericopeHeading> headings = {
            heading(1, 1, 1, "Light made", 1, 5), heading(1, 2, 1, "Rest", 2, 3), heading(1, 3, 20, "Eve", 4, 2),
            heading(2, 1, 1, "Oppressed", 1, 7)};
        auto word = [](int64_t id, int book, int chapter, int verse) {
            VerseWord w;
            w.wordId = id;
            w.bookId = book;
            w.chapter = chapter;
            w.verse = verse;
            return w;
        };
        // Headings that hold no word are dropped, and so are words under no heading, such as word
        // 8 in book 40, which has no heading here.
        const auto kept = ruzodHeadingsAroundWords(
            headings, {word(1, 2, 1, 1), word(3, 1, 1, 3), word(4, 1, 1, 4), word(5, 1, 2, 4), word(6, 1, 4, 1),
                       word(7, 1, 3, 19), word(8, 40, 1, 1)});
        QStringList ids;
        for (const PericopeHeading& h : kept.headings)
            ids << h.id();
        // In the headings' order; Gen 2:4 lies past the end of its heading, Gen 3:19 before it.
        QCOMPARE(ids, (QStringList{"1:1:1", "1:3:20", "2:1:1"}));
        // Words 3 and 4 both fall in Gen 1:1 to 1:5; the heading keeps word 3, the earlier in the
        // list.
        QCOMPARE(kept.wordByHeadingId.value("1:1:1").wordId, 3);
        // Gen 4:1 lies inside 3:20 to 4:2 although verse 1 is less than verse 20, so places must
        // be compared by chapter first and then by verse.
        QCOMPARE(kept.wordByHeadingId.value("1:3:20").wordId, 6);
        QCOMPARE(kept.wordByHeadingId.value("2:1:1").wordId, 1);
    }

    // A heading with blank text does not count, which leaves one in the first case. In the second,
    // two headings pass the count, but one is Hebrew and the other Greek, so neither can be
    // offered against the other.
    void headingFailures()
    {
        QCOMPARE(failure([] { headingRounds({heading(1, 1, 1, "Alone"), heading(1, 2, 1, "  ")}, 1); }),
                 QStringLiteral("RUZOD needs at least two section headings. Broaden Study Scope and try again."));
        QCOMPARE(failure([] { headingRounds({heading(1, 1, 1, "Light made"), heading(40, 1, 1, "Birth told")}, 1); }),
                 QStringLiteral("RUZOD could not build heading rounds from this Study Scope."));
    }

    // The answer is Gen 1:1 in every row. A question can be scored when it has at least two
    // choices, no repeats, and the answer among them; each later row breaks one of these.
    void unsoundQuestions_data()
    {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<bool>("unscorable");
        QTest::newRow("sound") << QStringList{"Gen 1:1", "Gen 1:2"} << false;
        QTest::newRow("one choice") << QStringList{"Gen 1:1"} << true;
        QTest::newRow("repeated") << QStringList{"Gen 1:1", "Gen 1:2", "Gen 1:2"} << true;
        QTest::newRow("answer missing") << QStringList{"Gen 1:3", "Gen 1:2"} << true;
    }
    void unsoundQuestions()
    {
        QFETCH(QStringList, choices);
        QFETCH(bool, unscorable);
        RuzodRound round;
        round.reference = {1, 1, 1, QStringLiteral("Gen")};
        round.answer = QStringLiteral("Gen 1:1");
        round.choices = choices;
        // The response is given as wrong, and that stays so even when the question is unscorable;
        // the two flags are independent.
        const auto response = round.contextKnowledge(false);
        QCOMPARE(response.reference, QStringLiteral("1:1:1"));
        QCOMPARE(response.correct, false);
        QCOMPARE(response.unscorable, unscorable);
    }

    // A leading reference goes together with the punctuation and dashes after it, and runs of
    // spaces become one even where nothing is stripped. A bare number goes only when a space and
    // text follow, so "12" and "10,000 fell" stay. A lower-case letter after the verse belongs to
    // the reference, an upper-case one to the text, and digits of other scripts are not read as a
    // reference.
    void strip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("written") << "Gen 1:1 In the beginning" << "In the beginning";
        QTest::newRow("abbreviation with a stop, dash") << "Gen. 1:1 - In the beginning" << "In the beginning";
        QTest::newRow("numbered book, parenthesis") << "1 John 3:16) For God" << "For God";
        QTest::newRow("joined number, en dash") << "2Kgs 2:11a \u2013 Elijah went" << "Elijah went";
        QTest::newRow("em dash and colon") << "Ps 23:1 \u2014: The LORD" << "The LORD";
        QTest::newRow("bare reference") << "3:16. For God" << "For God";
        QTest::newRow("bare reference, letter") << "3:16b For God" << "For God";
        QTest::newRow("verse number") << "16 For God so loved" << "For God so loved";
        QTest::newRow("number alone") << "12" << "12";
        QTest::newRow("number joined") << "10,000 fell" << "10,000 fell";
        QTest::newRow("plain text") << "  In the   beginning  " << "In the beginning";
        QTest::newRow("no verse after the chapter") << "Gen 1 In" << "Gen 1 In";
        QTest::newRow("upper-case suffix kept") << "1:1A text" << "A text";
        QTest::newRow("other script digits kept") << "\u0663:\u0661 text" << "\u0663:\u0661 text";
    }
    void strip()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(stripLeadingWebReference(text), stripped);
    }

    // Words are trimmed and joined by one space, with their accents kept. The blank middle word is
    // skipped, since keeping it would leave extra spaces; no words at all give an empty text.
    void originalVerseText()
    {
        std::vector<VerseWord> words(3);
        words[0].originalWord = QStringLiteral(" בְּרֵאשִׁ֖ית ");
        words[1].originalWord = QStringLiteral("  ");
        words[2].originalWord = QStringLiteral("בָּרָ֣א");
        QCOMPARE(composeOriginalVerseText(words), QStringLiteral("בְּרֵאשִׁ֖ית בָּרָ֣א"));
        QCOMPARE(composeOriginalVerseText({}), QString());
    }
};

// The class with Q_OBJECT is declared in a source file, not a header, so the moc output has to be
// included after it or the test will not link.
ZYV_QTEST_GUILESS_MAIN(TestRuzod)
#include "tst_ruzod.moc"
