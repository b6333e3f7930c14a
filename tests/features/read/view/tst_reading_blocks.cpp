/*
 * Checks how verse words turn into the blocks a reader shows, what text a verse offers for
 * copying, and the arithmetic behind scrolling. The builders make small words that go through
 * readingBlocksForWord or verseActionTargetForWords, and the tests compare the blocks, labels and
 * texts that come out. The scrolling tests pass plain numbers to free functions or to small
 * objects that keep a running sum, so no widget is needed. Time matters in two of them: the edge
 * sum is tested against the real clock, while the heading tracker is handed its time points.
 */
#include "features/read/view/reading_blocks.h"
#include "features/read/view/reading_scroll.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace std::chrono_literals;

// QTest::addColumn accepts a type only once it is declared to the meta-type system, so the rows of
// topVisibleVerse_data depend on this. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(std::vector<zyv::VisibleRow>)

namespace {

// Builds a corpus 1 word at chapter 1, verse 1, with a gloss and a morphology code. Those two and
// wordNum 3 are set so that hebrewWrittenForm can see which values a variant block takes over and
// which it drops.
VerseWord hebrew(int64_t id, QString text, std::optional<QString> ketiv = std::nullopt,
                 std::optional<QString> ketivTransliteration = std::nullopt)
{
    VerseWord w;
    w.wordId = id;
    w.corpusId = 1;
    w.bookId = 1;
    w.chapter = 1;
    w.verse = 1;
    w.wordNum = 3;
    w.originalWord = std::move(text);
    w.gloss = QStringLiteral("gloss");
    w.morphology = QStringLiteral("HNcmsa");
    w.ketiv = std::move(ketiv);
    w.ketivTransliteration = std::move(ketivTransliteration);
    return w;
}

// Builds a corpus 2 word. The variant list travels in ketivTransliteration, the field that
// parseShortVariants is tested on here; nullopt gives a word without variants.
VerseWord greek(int64_t id, std::optional<QString> variants)
{
    VerseWord w;
    w.wordId = id;
    w.corpusId = 2;
    w.bookId = 43;
    w.chapter = 1;
    w.verse = 1;
    w.originalWord = QStringLiteral("λόγος");
    w.ketivTransliteration = std::move(variants);
    return w;
}

// Builds on hebrew() with the fixed id 1, so the words of one list share an id. The copy texts
// tested with these words depend on their order and content, not on their ids.
VerseWord english(QString original, std::optional<QString> fragment)
{
    VerseWord w = hebrew(1, std::move(original));
    w.webFragment = std::move(fragment);
    return w;
}

// Joins each option as "label=value", so one list comparison checks the labels, the values, their
// order and that no further option is there.
QStringList labels(const ContentActionTarget& target)
{
    QStringList out;
    for (const auto& option : target.copyOptions)
        out << option.label + QLatin1Char('=') + option.value;
    return out;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with `_data` adds. QFETCH
// finds a column by its name and exact type, so a change to a column has to be made in both slots.
class TestReadingBlocks : public QObject {
    Q_OBJECT
private slots:
    void hebrewWrittenForm_data()
    {
        QTest::addColumn<std::optional<QString>>("ketiv");
        QTest::addColumn<std::optional<QString>>("ketivTransliteration");
        QTest::addColumn<bool>("variant");
        QTest::addColumn<std::optional<QString>>("variantTransliteration");
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>() << false << std::optional<QString>();
        QTest::newRow("blank") << std::optional<QString>(u"  "_qs) << std::optional<QString>() << false
                               << std::optional<QString>();
        // Once trimmed, the ketiv equals the word's own text. It then counts as no variant, and
        // its transliteration x is dropped with it.
        QTest::newRow("same as read form") << std::optional<QString>(u" דבר "_qs) << std::optional<QString>(u"x"_qs) << false
                                           << std::optional<QString>();
        QTest::newRow("differs") << std::optional<QString>(u" דברו "_qs) << std::optional<QString>(u"dvrw"_qs) << true
                                 << std::optional<QString>(u"dvrw"_qs);
        // A blank transliteration must end up as no value, not as a string of spaces, while the
        // variant itself still gets its block.
        QTest::newRow("differs, blank transliteration")
            << std::optional<QString>(u"דברו"_qs) << std::optional<QString>(u" "_qs) << true << std::optional<QString>();
    }
    void hebrewWrittenForm()
    {
        QFETCH(std::optional<QString>, ketiv);
        QFETCH(std::optional<QString>, ketivTransliteration);
        QFETCH(bool, variant);
        QFETCH(std::optional<QString>, variantTransliteration);
        const VerseWord word = hebrew(42, QStringLiteral("דבר"), ketiv, ketivTransliteration);
        const auto blocks = readingBlocksForWord(word);
        // The read form gives one block and a differing written form adds a second one after it.
        QCOMPARE(blocks.size(), variant ? 2u : 1u);
        QVERIFY(blocks[0].actionable && !blocks[0].variant && blocks[0].sourceWord);
        QCOMPARE(blocks[0].sourceWord->wordId, 42);
        // With a single block there is no blocks[1], so the row must end here.
        if (!variant)
            return;
        const ReadingBlock& v = blocks[1];
        QVERIFY(!v.actionable && v.variant && !v.sourceWord);
        // The variant's id is the word's id negated, 42 to -42, so a lookup by id can tell the two
        // blocks apart.
        QCOMPARE(v.word.wordId, -42);
        QCOMPARE(v.word.originalWord, QStringLiteral("דברו"));
        QCOMPARE(v.word.transliteration, variantTransliteration);
        // The gloss and morphology describe the read form. hebrew() sets both, so this fails if
        // the variant block is a plain copy of the word.
        QVERIFY(!v.word.gloss && !v.word.morphology);
        QCOMPARE(v.word.wordNum, 3);
        QCOMPARE(v.word.verse, 1);
    }

    void greekShortVariants_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("forms");   // "code|form|gloss"
        // Semicolons split the field into three parts. The first has a code, a form and a gloss;
        // the second lacks a colon and the third lacks " - ", so those two are dropped without
        // spoiling the first.
        QTest::newRow("three parts, one usable")
            << u"VAI:ἐλάλησεν - he spoke; no colon here; N: form without separator"_qs << QStringList{u"VAI|ἐλάλησεν|he spoke"_qs};
        QTest::newRow("colon first") << u":form - gloss"_qs << QStringList{};
        QTest::newRow("blank gloss") << u"C:form - "_qs << QStringList{};
        // Code, form and gloss are each trimmed, and the empty part between the two semicolons
        // yields nothing. The order of the field is kept.
        QTest::newRow("two, in order, empty parts skipped")
            << u" A:a - one ;; B : b - two "_qs << QStringList{u"A|a|one"_qs, u"B|b|two"_qs};
        // The separator stands before the colon, so there is no form and gloss to cut apart after
        // the code.
        QTest::newRow("separator before colon") << u"A - x:y"_qs << QStringList{};
    }
    // Checks the same field twice: as parsed variants, and as the blocks built from them. The two
    // must agree in number and order, with the word's own block in front.
    void greekShortVariants()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, forms);
        const VerseWord word = greek(7, field);
        QStringList parsed;
        for (const auto& v : parseShortVariants(word))
            parsed << v.code + u'|' + v.form + u'|' + v.gloss;
        QCOMPARE(parsed, forms);

        const auto blocks = readingBlocksForWord(word);
        QCOMPARE(blocks.size(), size_t(1 + forms.size()));
        for (qsizetype i = 0; i < forms.size(); ++i) {
            const ReadingBlock& b = blocks[size_t(i + 1)];
            // Variant ids are negative and numbered from one: word 7 gives -71 for its first
            // variant and -72 for its second.
            QCOMPARE(b.word.wordId, -70 - i - 1);
            QCOMPARE(b.word.originalWord, u'[' + forms[i].section(u'|', 1, 1) + u']');
            // The variant's code is shown in the morphology place of its block, and the form goes
            // in square brackets as the block's text.
            QCOMPARE(b.word.morphology, forms[i].section(u'|', 0, 0));
            QVERIFY(b.variant && !b.actionable && !b.sourceWord);
        }
    }

    void hebrewWordsIgnoreVariantField()
    {
        // The Greek variant syntax means nothing on a Hebrew word, and a ketiv nothing on Greek.
        QCOMPARE(readingBlocksForWord(hebrew(1, u"א"_qs, std::nullopt, u"A:b - c"_qs)).size(), 1u);
        VerseWord g = greek(2, std::nullopt);
        g.ketiv = u"other"_qs;
        QCOMPARE(readingBlocksForWord(g).size(), 1u);
        // Gives four blocks: the Hebrew word, its ketiv, the Greek word, its variant. Indexes 0
        // and 2 are therefore the real words and 1 and 3 the variants.
        const auto all = readingBlocksForWords({hebrew(1, u"א"_qs, u"ב"_qs), greek(2, u"A:b - c"_qs)});
        QCOMPARE(all.size(), 4u);
        QCOMPARE(all[2].word.wordId, 2);
        QCOMPARE(chapterFromBlocks(all), 1);
        // Variant blocks have no source word, so a list made only of them cannot tell the chapter,
        // even though their own words carry one.
        QCOMPARE(chapterFromBlocks({all[1], all[3]}), std::nullopt);
        QCOMPARE(sourceWordsOfBlocks(all).size(), 2u);
    }

    // The abbreviation is trimmed. When it is missing or blank the label starts with a number, 1
    // for this word, so that it never begins with an empty book name.
    void referenceLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("abbreviation");
        QTest::addColumn<QString>("label");
        QTest::newRow("abbreviation") << std::optional<QString>(u" Gen "_qs) << u"Gen 1:1"_qs;
        QTest::newRow("missing") << std::optional<QString>() << u"1 1:1"_qs;
        QTest::newRow("blank") << std::optional<QString>(u"  "_qs) << u"1 1:1"_qs;
    }
    void referenceLabel()
    {
        QFETCH(std::optional<QString>, abbreviation);
        QFETCH(QString, label);
        QCOMPARE(wordReferenceLabel(hebrew(1, u"א"_qs), abbreviation), label);
    }

    void verseTarget()
    {
        // The middle word is blank in both texts. It must vanish from the joined copy texts
        // without leaving a double space.
        const std::vector<VerseWord> words{english(u" בראשית "_qs, u"In the beginning"_qs), english(u""_qs, u"  "_qs),
                                           english(u"ברא"_qs, u"God created"_qs)};
        const auto target = verseActionTargetForWords(u"Gen"_qs, 1, 1, 2, words);
        QVERIFY(target);
        QCOMPARE(target->kind, ContentActionTargetKind::verse);
        // The words built by english() say verse 1, yet the label says 2: the reference comes from
        // the arguments, not from the words.
        QCOMPARE(target->label, u"Gen 1:2"_qs);
        QCOMPARE(target->copyText, u"Gen 1:2 בראשית ברא"_qs);
        QVERIFY(target->allowDiscussion);
        QCOMPARE(target->suggestionType, SuggestionType::addLink);
        QVERIFY(target->deckCandidates.empty());
        QCOMPARE(target->verseReference->verse, 2);
        QCOMPARE(target->verseReference->label, u"Gen 1:2"_qs);
        QVERIFY(!target->appLink.isEmpty());
        // Every verse, not only the first, copies its English with the full reference.
        QCOMPARE(labels(*target), (QStringList{u"Copy reference=Gen 1:2"_qs, u"Copy Hebrew/Greek=בראשית ברא"_qs,
                                               u"Copy WEB English=Gen 1:2 In the beginning God created"_qs}));
    }

    // With no text in either language a target still exists, but it offers just the reference. The
    // last call, with book id 0 and no words, gives no target at all.
    void verseTargetWithoutTexts()
    {
        const auto target = verseActionTargetForWords(u"Ps"_qs, 27, 119, 3, {english(u" "_qs, std::nullopt)});
        QVERIFY(target);
        QCOMPARE(target->copyText, u"Ps 119:3"_qs);
        QCOMPARE(labels(*target), QStringList{u"Copy reference=Ps 119:3"_qs});
        QVERIFY(!verseActionTargetForWords(u"Ps"_qs, 0, 119, 3, {}));
    }

    // Texts are trimmed and joined with single spaces, and a word without an English fragment is
    // skipped.
    void sheetCopyTexts()
    {
        const std::vector<VerseWord> words{english(u" א "_qs, u"In"_qs), english(u"ב"_qs, std::nullopt)};
        QCOMPARE(qvlVerseText(words), u"א ב"_qs);
        QCOMPARE(qvlVerseCopyText(u"Gen"_qs, 1, 5, words), u"Gen 1:5 א ב"_qs);
        QCOMPARE(webVerseCopyText(u"Gen"_qs, 1, 5, words), u"Gen 1:5 In"_qs);
        QCOMPARE(webVerseCopyText(u"Gen"_qs, 1, 1, words), u"Gen 1:1 In"_qs);
        const std::vector<VerseWord> bare{english(u"  "_qs, u" "_qs)};
        // Unlike the verse target, these functions return an empty string when there is no text,
        // not a bare reference.
        QCOMPARE(qvlVerseCopyText(u"Gen"_qs, 1, 5, bare), QString());
        QCOMPARE(webVerseCopyText(u"Gen"_qs, 1, 5, bare), QString());
        QCOMPARE(englishTextOfWords(bare), QString());
    }

    // ---- scrolling pieces ----

    void topVisibleVerse_data()
    {
        // A row holds a verse, the top of its area and its height, measured from the upper edge of
        // a view 600 high.
        QTest::addColumn<std::vector<VisibleRow>>("rows");
        QTest::addColumn<std::optional<int>>("verse");
        const double h = 600;
        Q_UNUSED(h);
        // Verse 1 starts above the edge. Of the tops 50 and 0 the smaller wins, so the answer is
        // verse 3 although it comes last in the list.
        QTest::newRow("first top at or below the edge")
            << std::vector<VisibleRow>{{1, -50, 100}, {2, 50, 100}, {3, 0, 50}} << std::optional<int>(3);
        QTest::newRow("equal tops: the earlier row")
            << std::vector<VisibleRow>{{4, 10, 100}, {5, 10, 100}} << std::optional<int>(4);
        QTest::newRow("only a row across the top") << std::vector<VisibleRow>{{7, -100, 900}} << std::optional<int>(7);
        // Row 7 runs from -400 to -200 and has left the view. Row 8 runs from -200 to 700, so it
        // covers the edge and is chosen.
        QTest::newRow("across the top, the largest top")
            << std::vector<VisibleRow>{{7, -400, 200}, {8, -200, 900}} << std::optional<int>(8);
        // Touching is not showing: the first row ends exactly at 0 and the second starts exactly
        // at 600, so both are out.
        QTest::newRow("wholly above or below are skipped")
            << std::vector<VisibleRow>{{1, -100, 100}, {2, 600, 50}} << std::optional<int>();
        QTest::newRow("none") << std::vector<VisibleRow>{} << std::optional<int>();
    }
    void topVisibleVerse()
    {
        QFETCH(std::vector<VisibleRow>, rows);
        QFETCH(std::optional<int>, verse);
        QCOMPARE(chooseTopVisibleVerse(rows, 600), verse);
    }

    // The jump is nine tenths of the view height, 360 for 400. From 500 it goes back to 140 for an
    // earlier verse and on to 860 for a later one. With no visible verses, or with the verse
    // already among them, the offset stays.
    void nearScrollOffset()
    {
        QCOMPARE(nextChapterOffsetTowardPendingVerse(3, {}, 500, 400), 500.0);
        QCOMPARE(nextChapterOffsetTowardPendingVerse(3, {5, 6, 7}, 500, 400), 140.0);
        QCOMPARE(nextChapterOffsetTowardPendingVerse(9, {5, 6, 7}, 500, 400), 860.0);
        QCOMPARE(nextChapterOffsetTowardPendingVerse(6, {5, 6, 7}, 500, 400), 500.0);
    }

    void edgeScrollSum_data()
    {
        QTest::addColumn<QList<double>>("pushes");   // signed magnitudes
        QTest::addColumn<QList<int>>("steps");
        // The step comes when the sum reaches 96, not when it passes it: 40 + 40 + 16 is just
        // enough.
        QTest::newRow("96 down in steps") << QList<double>{40, 40, 16} << QList<int>{0, 0, 1};
        QTest::newRow("96 up") << QList<double>{-60, -36} << QList<int>{0, -1};
        // The push of -20 throws away the 80 gathered before, and the last push throws away the
        // 20, so the sum ends at 80 and never reaches 96.
        QTest::newRow("reversal starts again") << QList<double>{80, -20, 80} << QList<int>{0, 0, 0};
        // The push of 100 fires and clears the sum without carrying the extra 4 over; 50 alone is
        // then too little.
        QTest::newRow("sum resets after reaching") << QList<double>{100, 50} << QList<int>{1, 0};
        QTest::newRow("no magnitude") << QList<double>{0, 0} << QList<int>{0, 0};
    }
    // One accumulator takes all the pushes of a row, since what matters is the sum kept between
    // calls. A push of zero is sent as direction -1 with magnitude 0.
    void edgeScrollSum()
    {
        QFETCH(QList<double>, pushes);
        QFETCH(QList<int>, steps);
        EdgeScrollAccumulator edge;
        QList<int> got;
        for (double push : pushes)
            got << edge.accumulate(push > 0 ? 1 : -1, std::abs(push));
        QCOMPARE(got, steps);
    }

    void edgeScrollSumResetsAfterPause()
    {
        EdgeScrollAccumulator edge;
        QCOMPARE(edge.accumulate(1, 90), 0);
        QTest::qWait(200);
        QCOMPARE(edge.accumulate(1, 5), 0);   // within 280 ms: still summing
        QCOMPARE(edge.sum(), 95.0);
        // The sum falls back to 0 by itself, with no further push, so the event loop has to run
        // while this waits.
        QTRY_COMPARE_WITH_TIMEOUT(edge.sum(), 0.0, 1000);
        QCOMPARE(edge.accumulate(1, 10), 0);
        // A push made while busy is ignored. Had it counted, 10 + 90 would have passed 96 and
        // given a step; instead the sum stays at 10.
        QCOMPARE(edge.accumulate(1, 90, /*busy*/ true), 0);
        QCOMPARE(edge.sum(), 10.0);
    }

    // The last three arguments are the position and its lowest and highest value. The first delta
    // decides by its sign alone, while the second counts only when the position already lies at
    // the end it pushes towards: 5 at 100 of 100 gives 1, at 50 it gives 0.
    void edgeDirection()
    {
        QCOMPARE(edgeScrollDirection(12.0, std::nullopt, 0, 0, 100), 1);
        QCOMPARE(edgeScrollDirection(-3.0, std::nullopt, 0, 0, 100), -1);
        QCOMPARE(edgeScrollDirection(std::nullopt, 5.0, 100, 0, 100), 1);
        QCOMPARE(edgeScrollDirection(std::nullopt, 5.0, 50, 0, 100), 0);
        QCOMPARE(edgeScrollDirection(std::nullopt, -5.0, 0, 0, 100), -1);
        QCOMPARE(edgeScrollDirection(std::nullopt, -5.0, 100, 0, 100), 0);
        QCOMPARE(edgeScrollDirection(std::nullopt, std::nullopt, 0, 0, 0), 0);
    }

    // update returns whether the visibility changed, not whether the heading is visible. Hiding
    // takes 56 downwards and showing takes 96 upwards, each summed in one direction.
    void headingVisibility()
    {
        using Clock = HeadingVisibilityTracker::Clock;
        // All later times are offsets from this one, so the hold can be tested to the millisecond
        // without waiting.
        const auto t0 = Clock::now();
        HeadingVisibilityTracker heading;
        QVERIFY(!heading.update(30, true, t0));
        QVERIFY(!heading.update(0.4, true, t0));   // too small to count
        QVERIFY(!heading.update(25, true, t0));
        QVERIFY(heading.update(1, true, t0));   // 56 down hides
        QVERIFY(!heading.visible());
        QVERIFY(!heading.update(-95, true, t0));
        // Without the fresh start, -95 + 10 - 95 would show the heading at the next call. It takes
        // -95 and then -1 after the turn to reach 96.
        QVERIFY(!heading.update(10, true, t0));   // a turn starts the sum again
        QVERIFY(!heading.update(-95, true, t0));
        QVERIFY(heading.update(-1, true, t0));   // 96 up shows
        QVERIFY(heading.visible());

        heading.update(60, true, t0);
        QVERIFY(!heading.visible());
        heading.holdVisible(t0);
        QVERIFY(heading.visible());
        // The hold lasts 1400 ms. A push of 500 at 1399 ms does nothing, and 56 at exactly 1400 ms
        // hides the heading again.
        QVERIFY(!heading.update(500, true, t0 + 1399ms));
        QVERIFY(heading.visible());
        QVERIFY(heading.update(56, true, t0 + 1400ms));
        QVERIFY(!heading.visible());

        QVERIFY(heading.update(1, false, t0));   // auto-hide off: shown at once
        QVERIFY(heading.visible());
        heading.update(100, true, t0 + 2s);
        // The push of 100 has just hidden the heading, so showAgain has something to change and
        // returns true.
        QVERIFY(heading.showAgain());
    }

    // A fling must be faster than 250, so 250.0 itself gives nothing, while a chapter swipe starts
    // at 420 itself. A negative velocity flings forward.
    void flingAndSwipe_data()
    {
        QTest::addColumn<double>("velocity");
        QTest::addColumn<int>("fling");
        QTest::addColumn<int>("hebrewSwipe");
        QTest::addColumn<int>("greekSwipe");
        QTest::newRow("slow") << 250.0 << 0 << 0 << 0;
        QTest::newRow("fast up or left") << -251.0 << 1 << 0 << 0;
        QTest::newRow("fast down or right") << 251.0 << -1 << 0 << 0;
        QTest::newRow("swipe right") << 420.0 << -1 << 1 << -1;
        QTest::newRow("swipe left") << -420.0 << 1 << -1 << 1;
        QTest::newRow("just below swipe") << 419.9 << -1 << 0 << 0;
    }
    void flingAndSwipe()
    {
        QFETCH(double, velocity);
        QFETCH(int, fling);
        QFETCH(int, hebrewSwipe);
        QFETCH(int, greekSwipe);
        QCOMPARE(classifyVerticalFling(velocity), fling);
        // The second argument takes the corpus numbers that hebrew() and greek() use. The same
        // swipe moves the opposite way in the two, so at 420 corpus 1 steps by 1 and corpus 2 by
        // -1.
        QCOMPARE(chapterSwipeStep(velocity, 1), hebrewSwipe);
        QCOMPARE(chapterSwipeStep(velocity, 2), greekSwipe);
    }
};

ZYV_QTEST_GUILESS_MAIN(TestReadingBlocks)
#include "tst_reading_blocks.moc"
