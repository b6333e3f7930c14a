/*
 * Lays out a verse word as a block, the word on top and smaller lines under it, and places such
 * blocks in rows. A `WordBlockInput` points at a `VerseWord`; with a `WordBlockStyle` it gives a
 * geometry of rectangles and shaped lines, which `paintWordBlock` draws. The lines can be looked
 * up in the shared `TextLayoutCache` or handed over after a prefetch, and both ways must agree.
 * That cache outlives each test, so the test that counts its entries clears it first.
 */
#include "support/test_home.h"
#include "widgets/reader_word_presentation.h"
#include "widgets/word_block.h"
#include "widgets/word_flow.h"
#include "widgets/word_presentation_text.h"

#include <QImage>
#include <QPainter>

#include <QSignalSpy>
#include <QTest>

using namespace zyv;

class TestWordBlock : public QObject {
    Q_OBJECT

private slots:
    void greekFinalSigma_data();
    void greekFinalSigma();
    void hebrewGeometry();
    void mutedColour_data();
    void mutedColour();
    void labelsAndNoteMarker();
    void flowDirections_data();
    void flowDirections();
    void rightToLeftDrawsInsideItsRect();
    void linesMeasuredAheadMatchLinesShapedAtOnce();
    void blockFromPrefetchedLines_data();
    void blockFromPrefetchedLines();
    void selectionFillAndPulse();
};

// A small sigma takes its final form before the end of the text, white space or one of the listed
// punctuation marks. Before a letter, a digit or an apostrophe it stays.
void TestWordBlock::greekFinalSigma_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("words and comma") << QStringLiteral("λογοσ λογοσ, λογοσ") << QStringLiteral("λογος λογος, λογος");
    QTest::newRow("inner sigma stays") << QStringLiteral("κοσμοσ") << QStringLiteral("κοσμος");
    // The first sigma is followed by a letter, the second sigma, and stays; the second is followed
    // by the full stop and changes.
    QTest::newRow("two before full stop") << QStringLiteral("σσ.") << QStringLiteral("σς.");
    QTest::newRow("capital never") << QStringLiteral("ΛΟΓΟΣ Σ") << QStringLiteral("ΛΟΓΟΣ Σ");
    QTest::newRow("letter digit apostrophe") << QStringLiteral("σα σ1 σ'") << QStringLiteral("σα σ1 σ'");
    // U+0387, the Greek raised dot, is written as an escape because it looks like the middle dot
    // before it. Both must count as punctuation.
    QTest::newRow("punctuation set") << QStringLiteral("σ;σ:σ!σ?σ·σ\u0387σ)σ]σ}σ")
                                     << QStringLiteral("ς;ς:ς!ς?ς·ς\u0387ς)ς]ς}ς");
    QTest::newRow("tab and newline") << QStringLiteral("σ\tσ\n") << QStringLiteral("ς\tς\n");
    QTest::newRow("empty") << QString() << QString();
}

void TestWordBlock::greekFinalSigma()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(displayGreekForm(input), expected);
}

namespace {

// A right-to-left word with the block's other inputs left at their defaults.
WordBlockInput rtlInput(const VerseWord& word)
{
    WordBlockInput in;
    // Only the address is kept, so the word has to outlive the input. That is why the tests hold
    // it in a local variable and do not pass a temporary.
    in.word = &word;
    in.isRtl = true;
    return in;
}

VerseWord hebrewWord()
{
    VerseWord w;
    w.wordId = 7;
    // The corpus number chooses the font: 1 gives the larger Hebrew one, 2 the Greek one.
    w.corpusId = 1;
    w.originalWord = QStringLiteral("בְּרֵאשִׁית");
    w.transliteration = QStringLiteral("bə·rê·šîṯ");
    // The outer spaces are deliberate input: the accessible label has to come out without them.
    w.gloss = QStringLiteral(" In the beginning ");
    w.strongsKey = QStringLiteral("H7225");
    w.morphology = QStringLiteral("HR/Ncfsa");
    return w;
}

// Fields not set here keep their defaults, with which all four lines under the word are shown.
WordBlockStyle style()
{
    WordBlockStyle s;
    s.originalSize = 20;
    s.original = Qt::black;
    s.primary = Qt::blue;
    return s;
}

} // namespace

void TestWordBlock::hebrewGeometry()
{
    const VerseWord word = hebrewWord();
    const auto block = layoutWordBlock(rtlInput(word), style());
    const QFont font = originalWordFont(1, 20);
    // The Hebrew font is drawn at one and a half times the size asked for, 20 giving 30 pixels,
    // while the Greek one below stays at 20.
    QCOMPARE(font.pixelSize(), 30);
    QCOMPARE(font.families().value(0), QStringLiteral("SBL Hebrew"));
    QCOMPARE(originalWordFont(2, 20).families().value(0), QStringLiteral("Noto Serif"));
    QCOMPARE(originalWordFont(2, 20).pixelSize(), 20);
    // In proportion to the 30 pixel font, the vertical margin is an eighth (3.75) and the
    // horizontal padding a quarter (7.5).
    QCOMPARE(block.verticalMargin, 3.75);
    QCOMPARE(block.horizontalPadding, 7.5);
    QCOMPARE(block.horizontalMargin, 2.0);
    // One line each for transliteration, gloss, Strong's key and morphology, all of which the word
    // has.
    QCOMPARE(block.lines.size(), size_t(4));
    // Lines stack under the word with a pitch of their pixel size, centred on one axis.
    const auto* gloss = block.line(WordBlockLineKind::gloss);
    const auto* strongs = block.line(WordBlockLineKind::strongs);
    QVERIFY(gloss && strongs);
    QCOMPARE(gloss->rect.height(), 14.0);
    QCOMPARE(strongs->rect.top(), gloss->rect.bottom());
    QVERIFY(qAbs(gloss->rect.center().x() - block.originalRect.center().x()) < 0.01);
    // The block ends 2 pixels and one vertical margin below its last line.
    QCOMPARE(block.size.height(), block.lines.back().rect.bottom() + 2 + 3.75);
    QVERIFY(block.decorationRect.contains(block.originalRect));

    // A hidden line or an absent value gives no line; an empty value still gives one.
    auto hidden = style();
    hidden.showMorphology = false;
    VerseWord emptyGloss = word;
    // Empty but not null, unlike a default QString, so it stands for a value that is present and
    // blank.
    emptyGloss.gloss = QString(QLatin1String(""));
    emptyGloss.strongsKey.reset();
    const auto fewer = layoutWordBlock(rtlInput(emptyGloss), hidden);
    // Of the four lines, morphology is hidden and the Strong's key absent; transliteration and the
    // empty gloss remain.
    QCOMPARE(fewer.lines.size(), size_t(2));
    QVERIFY(fewer.line(WordBlockLineKind::gloss));
    QVERIFY(!fewer.line(WordBlockLineKind::strongs));
}

// The rows fit a halfway mix of each channel with 127, halves rounded up: 0 gives 63.5 and so 64,
// 2 gives 64.5 and so 65, and 255 gives 191 exactly. Black thus gets lighter and white darker, and
// alpha is left alone.
void TestWordBlock::mutedColour_data()
{
    QTest::addColumn<QColor>("input");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("black") << QColor(Qt::black) << QColor(64, 64, 64);
    QTest::newRow("white") << QColor(Qt::white) << QColor(191, 191, 191);
    QTest::newRow("half rounds up, alpha kept") << QColor(0, 2, 200, 90) << QColor(64, 65, 164, 90);
}

void TestWordBlock::mutedColour()
{
    QFETCH(QColor, input);
    QFETCH(QColor, expected);
    QCOMPARE(mutedWordColor(input), expected);
    // A muted block ignores the frequency colour.
    const VerseWord word = hebrewWord();
    auto s = style();
    s.original = input;
    WordBlockInput in = rtlInput(word);
    in.muted = true;
    // Set for both layouts below: muting wins over this colour, and without muting it wins over
    // the style's own colour.
    in.colorOverride = QColor(Qt::red);
    QCOMPARE(layoutWordBlock(in, s).originalColor, expected);
    in.muted = false;
    QCOMPARE(layoutWordBlock(in, s).originalColor, QColor(Qt::red));
}

void TestWordBlock::labelsAndNoteMarker()
{
    VerseWord word = hebrewWord();
    auto s = style();
    s.showStrongs = false;
    WordBlockInput in = rtlInput(word);
    in.showNoteMarker = false;
    in.userNote = QStringLiteral("mine");
    auto block = layoutWordBlock(in, s);
    QVERIFY(!block.noteRect);
    // The parts are joined by commas with the gloss trimmed. The hidden Strong's key is left out,
    // and so is the note while its marker is switched off.
    QCOMPARE(block.accessibleLabel(), QStringLiteral("בְּרֵאשִׁית, bə·rê·šîṯ, In the beginning, HR/Ncfsa"));

    in.showNoteMarker = true;
    block = layoutWordBlock(in, s);
    QVERIFY(block.noteRect);
    // The marker stands to the right of the word, 2 pixels away, in a right-to-left block too.
    QCOMPARE(block.noteRect->left(), block.originalRect.right() + 2);
    QVERIFY(block.accessibleLabel().endsWith(QStringLiteral(", Has note")));

    // A blank note is no note; the corpus's own note counts as one.
    in.userNote = QStringLiteral("   ");
    QVERIFY(!layoutWordBlock(in, s).noteRect);
    // `in` points at this same word, so the next layout sees the change without a new input.
    word.notes = QStringLiteral("Qere");
    QVERIFY(layoutWordBlock(in, s).noteRect);
}

void TestWordBlock::flowDirections_data()
{
    QTest::addColumn<bool>("rtl");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

void TestWordBlock::flowDirections()
{
    QFETCH(bool, rtl);
    const std::vector<QSizeF> sizes{{40, 20}, {30, 25}, {50, 20}};
    // The width is 100, with 4 between items and 6 between rows. 40 + 4 + 30 = 74 fits, but
    // another 4 + 50 would make 128, so the third item wraps. The first row is as high as its
    // tallest item, 25, and the second starts at 25 + 6 = 31. Right to left, items are set from
    // the right edge: 100 - 40 = 60, then 60 - 4 - 30 = 26.
    const auto flow = WordFlow::layout(sizes, {100, rtl, 4, 6});
    QCOMPARE(flow.rows.size(), size_t(2));
    QCOMPARE(flow.rowOfItem, (std::vector<int>{0, 0, 1}));
    QCOMPARE(flow.size, QSizeF(100, 25 + 6 + 20));
    if (rtl) {
        QCOMPARE(flow.rects[0], QRectF(60, 0, 40, 20));
        QCOMPARE(flow.rects[1], QRectF(26, 0, 30, 25));
        QCOMPARE(flow.rects[2], QRectF(50, 31, 50, 20));
    } else {
        QCOMPARE(flow.rects[0], QRectF(0, 0, 40, 20));
        QCOMPARE(flow.rects[1], QRectF(44, 0, 30, 25));
        QCOMPARE(flow.rects[2], QRectF(0, 31, 50, 20));
    }
    QCOMPARE(WordFlow::itemAt(flow, flow.rects[1].center()), 1);
    // A point outside every item gives -1.
    QCOMPARE(WordFlow::itemAt(flow, QPointF(-5, -5)), -1);
    // A block wider than the width stands alone.
    const auto wide = WordFlow::layout({{150, 10}, {10, 10}}, {100, rtl});
    // The 150 wide block keeps its size and a row to itself, and the small one, though only 10
    // wide, starts the next.
    QCOMPARE(wide.rows.size(), size_t(2));
}

void TestWordBlock::rightToLeftDrawsInsideItsRect()
{
    const VerseWord word = hebrewWord();
    const auto block = layoutWordBlock(rtlInput(word), style());
    // The image is 400 pixels wider than the block, so ink drawn too far right lands in it and is
    // found, where a tight image would cut it off.
    QImage image(block.size.toSize() + QSize(400, 0), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        paintWordBlock(painter, block, QPointF(0, 0));
    }
    // Every dark pixel of the word lies within the block's own width.
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                rightmost = std::max(rightmost, x);
    // Without this, a word that was not drawn at all would pass the width check.
    QVERIFY(rightmost >= 0);
    QVERIFY2(rightmost <= block.size.width() + 1, qPrintable(QString::number(rightmost)));
}

namespace {

QImage drawnLine(const ShapedLine& line)
{
    // The margin around the line, 20 pixels at the sides and 5 above and below, catches ink
    // outside the measured size, so a shifted line shows up as a different image.
    QImage image(line.size().toSize() + QSize(40, 10), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    line.draw(painter, QPointF(20, 5), Qt::black);
    return image;
}

} // namespace

void TestWordBlock::linesMeasuredAheadMatchLinesShapedAtOnce()
{
    // Enough lines that the worker threads take part once they know the fonts: Hebrew right to left,
    // Greek and Latin lines.
    auto& cache = TextLayoutCache::shared();
    // Lines left by earlier tests would be found and not measured, and would upset the count
    // further down.
    cache.clear();
    const VerseWord hebrew = hebrewWord();
    std::vector<ShapedLineRequest> requests;
    // Each text ends in its round number, so the 360 lines are all distinct. The Hebrew ones get
    // one to seven copies of an extra letter as well, which varies their width.
    for (int i = 0; i < 120; ++i) {
        const QString n = QString::number(i);
        requests.push_back({hebrew.originalWord + QString(1 + i % 7, QChar(0x05D0 + i % 20)) + n, originalWordFont(1, 28), true});
        requests.push_back({QStringLiteral("λόγος ") + n, originalWordFont(2, 28), false});
        requests.push_back({QStringLiteral("gloss ") + n, QFont(), false});
    }
    requests.push_back(requests.front());   // asked twice, measured once
    QVERIFY(requests.size() > TextLayoutCache::kParallelFrom);
    // Fonts new to the workers: measured here alone, every line ready to draw, and the workers
    // warm up with them.
    const bool known = cache.workersKnow(requests[0].font) && cache.workersKnow(requests[1].font)
                       && cache.workersKnow(requests[2].font);
    if (!known)
        for (const auto& line : cache.prefetch(requests))
            QVERIFY(line->isShaped());
    // After this call the workers know all three fonts, which the loop below checks before relying
    // on it.
    cache.warmUpNow();
    for (int i = 0; i < 3; ++i)
        QVERIFY(cache.workersKnow(requests[size_t(i)].font));
    // Emptied again so that the next prefetch has to measure every line and not just find it.
    cache.clear();

    // The workers take part now.
    const auto lines = cache.prefetch(requests);
    // 361 requests leave 360 entries, since the repeated first request adds none.
    QCOMPARE(cache.size(), qsizetype(requests.size() - 1));
    // Handed back in the order asked, each the line the cache now holds; the repeat is the same line.
    QCOMPARE(lines.size(), requests.size());
    QCOMPARE(lines.back(), lines.front());
    for (size_t i = 0; i < requests.size(); ++i)
        QCOMPARE(lines[i], cache.line(requests[i].text, requests[i].font, requests[i].rtl));
    // Asked again, every line comes from the cache.
    QCOMPARE(cache.prefetch(requests), lines);

    // Lines this thread measured itself are ready to draw; the workers' are shaped at the first draw.
    // Either way they match.
    for (size_t i = 0; i < requests.size(); i += 17) {
        // Steps of 17 pass through all three kinds of line, as requests come in groups of three: 0
        // is Hebrew, 17 a gloss, 34 Greek.
        const auto& r = requests[i];
        const auto ahead = cache.line(r.text, r.font, r.rtl);
        // Built outside the cache, as the reference for the line measured ahead.
        const ShapedLine now(r.text, r.font, r.rtl);
        QCOMPARE(ahead->size(), now.size());
        // Drawn in the same place: a right-to-left line shifted back by the offset it was measured with.
        QCOMPARE(drawnLine(*ahead), drawnLine(now));
        // Drawing shapes the cached line itself, so it stays ready for the next draw.
        QVERIFY(ahead->isShaped());
    }
    // Lines the sample above skipped may still be unshaped; this completes them without a draw.
    cache.shapePending();
    for (const auto& r : requests)
        QVERIFY(cache.line(r.text, r.font, r.rtl)->isShaped());
    cache.clear();
}

void TestWordBlock::blockFromPrefetchedLines_data()
{
    QTest::addColumn<bool>("note");
    QTest::addColumn<bool>("strongs");
    QTest::addColumn<bool>("muted");
    QTest::newRow("every line") << false << true << false;
    QTest::newRow("note marker") << true << true << false;
    // A hidden line must be left out of the requests as well as the layout, or every line after it
    // would be taken from the wrong place.
    QTest::newRow("note, Strong's hidden, muted") << true << false << true;
}

void TestWordBlock::blockFromPrefetchedLines()
{
    // Laid out from the lines its requests were answered with, a block is the one laid out by
    // looking each line up: the lines are taken in the order they were asked for.
    QFETCH(bool, note);
    QFETCH(bool, strongs);
    QFETCH(bool, muted);
    VerseWord word = hebrewWord();
    auto s = style();
    s.showStrongs = strongs;
    WordBlockInput in = rtlInput(word);
    in.muted = muted;
    if (note)
        in.userNote = QStringLiteral("mine");
    std::vector<ShapedLineRequest> requests;
    requests.push_back({QStringLiteral("other"), QFont(), false});   // the block's lines need not come first
    // Appends to the vector, leaving what is already there in front.
    wordBlockLineRequests(in, s, requests);
    const auto lines = TextLayoutCache::shared().prefetch(requests);
    // `+ 1` skips the unrelated first line, so the pointer stands at the block's own first. The
    // layout takes as many lines as the input and style ask for, so both must be the same as in
    // the request call, and `lines` has to stay alive meanwhile.
    const WordBlockGeometry ahead = layoutWordBlock(in, s, lines.data() + 1);
    const WordBlockGeometry looked = layoutWordBlock(in, s);
    QCOMPARE(ahead.size, looked.size);
    QCOMPARE(ahead.originalRect, looked.originalRect);
    QCOMPARE(ahead.originalColor, looked.originalColor);
    QCOMPARE(ahead.original, looked.original);
    QCOMPARE(ahead.noteRect, looked.noteRect);
    QCOMPARE(ahead.noteMarker, looked.noteMarker);
    QCOMPARE(ahead.lines.size(), looked.lines.size());
    for (size_t i = 0; i < ahead.lines.size(); ++i) {
        QCOMPARE(ahead.lines[i].kind, looked.lines[i].kind);
        QCOMPARE(ahead.lines[i].text, looked.lines[i].text);
        QCOMPARE(ahead.lines[i].rect, looked.lines[i].rect);
        QCOMPARE(ahead.lines[i].shaped, looked.lines[i].shaped);
    }
    QCOMPARE(ahead.accessibleLabel(), looked.accessibleLabel());
}

void TestWordBlock::selectionFillAndPulse()
{
    // At 0 the fill is a tenth of the first colour over the second: white's 255 falls to 229.5. At
    // 1 it is 22 percent, giving 198.9. The margin of 1 allows for rounding to whole channel
    // values.
    QVERIFY(qAbs(selectionFill(QColor(Qt::black), QColor(Qt::white), 0).red() - 229.5) <= 1);
    QVERIFY(qAbs(selectionFill(QColor(Qt::black), QColor(Qt::white), 1).red() - 198.9) <= 1);
    RevealPulse pulse;
    // Only the id that was started has a pulse; any other reads 0, both before a start and while
    // another runs.
    QCOMPARE(pulse.value(1), 0.0);
    pulse.start(1);
    QVERIFY(pulse.isRunning());
    QCOMPARE(pulse.value(2), 0.0);
    QSignalSpy finished(&pulse, &RevealPulse::finished);
    QVERIFY(finished.wait(3000));
    // The signal carries the id whose pulse has ended.
    QCOMPARE(finished.first().first().toLongLong(), 1);

    // The variable has to be set while `start` runs and is removed right after. With reduced
    // motion the pulse ends inside `start`, so the spy holds its second signal without another
    // wait.
    qputenv("ZYV_REDUCED_MOTION", "1");
    pulse.start(3);
    qunsetenv("ZYV_REDUCED_MOTION");
    QCOMPARE(finished.size(), 2);
    QVERIFY(!pulse.isRunning());
}

// The test class is declared in a .cpp file, so its moc output is included at the end, after the
// class it refers to.
ZYV_TEST_MAIN(TestWordBlock)
#include "tst_word_block.moc"
