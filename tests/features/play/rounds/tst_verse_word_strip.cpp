/*
 * Shows a strip of verse words in a small framed page and checks its reading direction, chip
 * colours, accessible names and the scrolling that brings the current word to the middle. wordsOf
 * numbers the words, StripPage puts them on screen, and the tests then call setProgress and read
 * back the chips, the scroll bar and the follow animation. ZYV_REDUCED_MOTION decides whether a
 * change jumps or is animated, so a test sets it before it builds its page.
 */
#include "features/play/rounds/verse_word_strip.h"

#include "support/frame_harness.h"
#include "support/test_home.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;

namespace tst_verse_word_strip {

namespace {

// Genesis 1:1 as the corpus writes it, word ids from 1.
const QStringList kHebrew{QString::fromUtf8("בְּרֵאשִׁ֖ית"), QString::fromUtf8("בָּרָ֣א"), QString::fromUtf8("אֱלֹהִ֑ים"),
                          QString::fromUtf8("אֵ֥ת"), QString::fromUtf8("הַשָּׁמַ֖יִם"), QString::fromUtf8("וְאֵ֥ת"),
                          QString::fromUtf8("הָאָֽרֶץ")};
const QStringList kGreek{QString::fromUtf8("Ἐν"), QString::fromUtf8("ἀρχῇ"), QString::fromUtf8("ἦν"),
                         QString::fromUtf8("ὁ"), QString::fromUtf8("λόγος")};

// Ids and word numbers run on through the repeats, because both come from the size before the word
// is added: Hebrew repeated 4 times gives ids 1 to 28, with the first word of the verse again at
// id 8.
std::vector<VerseWord> wordsOf(const QStringList& texts, int repeat = 1)
{
    std::vector<VerseWord> words;
    for (int r = 0; r < repeat; ++r) {
        for (const auto& text : texts) {
            VerseWord w;
            w.wordId = static_cast<int64_t>(words.size() + 1);
            w.bookId = 1;
            w.chapter = 1;
            w.verse = 1;
            w.wordNum = static_cast<int>(words.size() + 1);
            w.originalWord = text;
            words.push_back(w);
        }
    }
    return words;
}

// The harness is declared first because the constructor pushes a page on it and lays the strip out
// in that page.
struct StripPage {
    test::FrameHarness harness{{}, QSize(420, 200), true};
    VerseWordStrip* strip = nullptr;

    StripPage(std::vector<VerseWord> words, int64_t current, QSet<int64_t> completed = {})
    {
        harness.push(QStringLiteral("/game"));
        auto* layout = new QVBoxLayout(harness.top());
        strip = new VerseWordStrip(std::move(words), current, std::move(completed));
        layout->addWidget(strip);
        layout->addStretch();
        strip->show();
        // Layout and the first centring need the event loop, so chip positions mean nothing before
        // this wait.
        QTest::qWait(20);
    }

    // How far the current word's centre sits from the middle of the visible strip.
    double offCentre(int64_t id) const
    {
        // A negative result is left of the middle. In a viewport 400 wide, a chip 80 wide with its
        // left edge at 170 has its centre at 210 and gives 10.
        auto* chip = strip->chipFor(id);
        const double centre = chip->mapTo(strip->viewport(), QPointF(chip->width() / 2.0, 0)).x();
        return centre - strip->viewport()->width() / 2.0;
    }
};

} // namespace

class TestVerseWordStrip : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and data row, also when one fails, so reduced motion cannot
    // leak into a test that waits for an animation.
    void cleanup() { qunsetenv("ZYV_REDUCED_MOTION"); }

    void direction_data();
    void direction();
    void greekDetection_data();
    void greekDetection();
    void coloursAndLabels();
    void followsTheCurrentWordToTheMiddle_data();
    void followsTheCurrentWordToTheMiddle();
    void reducedMotionJumps();
    void centredWordDoesNotMove();
    void themeShots();
};

void TestVerseWordStrip::direction_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("hebrew") << kHebrew << true;
    QTest::newRow("greek") << kGreek << false;
    // A single Greek word is enough to turn the whole strip left to right, even after seven Hebrew
    // ones.
    QTest::newRow("one greek word among hebrew") << (QStringList(kHebrew) << kGreek.first()) << false;
}

void TestVerseWordStrip::direction()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, rightToLeft);
    StripPage page(wordsOf(texts), 1);
    QCOMPARE(page.strip->layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const int first = page.strip->chipFor(1)->geometry().center().x();
    // Ids start at 1 and have no gaps, so the number of texts is also the id of the last word.
    const int last = page.strip->chipFor(texts.size())->geometry().center().x();
    QCOMPARE(first > last, rightToLeft);   // the first word stands at the reading start
}

void TestVerseWordStrip::greekDetection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("greek");
    QTest::newRow("pointed hebrew") << kHebrew.first() << false;
    QTest::newRow("aramaic") << QString::fromUtf8("מַלְכָּא") << false;
    QTest::newRow("basic greek") << QString::fromUtf8("λόγος") << true;
    QTest::newRow("polytonic greek") << QString::fromUtf8("ἀρχῇ") << true;
    // The same word in Latin letters is not Greek: the script decides, not the language.
    QTest::newRow("latin") << QStringLiteral("logos") << false;
}

void TestVerseWordStrip::greekDetection()
{
    QFETCH(QString, text);
    QFETCH(bool, greek);
    QCOMPARE(VerseWordStrip::isGreekText(text), greek);
}

void TestVerseWordStrip::coloursAndLabels()
{
    qputenv("ZYV_REDUCED_MOTION", "1");
    StripPage page(wordsOf(kHebrew), 3, {1, 2});
    const ColorScheme& s = AppTheme::active().scheme;
    QCOMPARE(page.strip->chipFor(1)->fill(), s.tertiaryContainer);
    QCOMPARE(page.strip->chipFor(3)->fill(), s.primaryContainer);
    QCOMPARE(page.strip->chipFor(4)->fill(), s.surfaceContainerHighest);
    QCOMPARE(page.strip->chipFor(3)->accessibleName(), QStringLiteral("Current word: ") + kHebrew[2]);
    QCOMPARE(page.strip->chipFor(4)->accessibleName(), kHebrew[3]);
    QCOMPARE(page.strip->objectName(), QStringLiteral("zidiz-verse-strip"));

    // The game moves on: reduced motion changes the colours at once.
    page.strip->setProgress(4, {1, 2, 3});
    QCOMPARE(page.strip->chipFor(3)->fill(), s.tertiaryContainer);
    QCOMPARE(page.strip->chipFor(4)->fill(), s.primaryContainer);
    QCOMPARE(page.strip->chipFor(3)->accessibleName(), kHebrew[2]);

    // With motion the colour moves over 160 ms.
    qunsetenv("ZYV_REDUCED_MOTION");
    // The page stays the same while the variable is cleared, so the strip has to look at the
    // setting again when progress changes. The check on the next line must come before the event
    // loop runs, while the colour is still on its way.
    page.strip->setProgress(5, {1, 2, 3, 4});
    QVERIFY(page.strip->chipFor(5)->fill() != s.primaryContainer);
    QTRY_COMPARE_WITH_TIMEOUT(page.strip->chipFor(5)->fill(), s.primaryContainer, 1000);
}

void TestVerseWordStrip::followsTheCurrentWordToTheMiddle_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("hebrew, right to left") << kHebrew;
    QTest::newRow("greek, left to right") << kGreek;
}

void TestVerseWordStrip::followsTheCurrentWordToTheMiddle()
{
    QFETCH(QStringList, texts);
    const auto words = wordsOf(texts, 4);
    StripPage page(words, 1);
    // If every word fitted, nothing could scroll and the checks below would say nothing. Four
    // repeats give 28 Hebrew or 20 Greek words, which makes the middle id 14 or 10.
    QVERIFY(page.strip->horizontalScrollBar()->maximum() > 0);
    const int64_t middle = static_cast<int64_t>(words.size() / 2);
    page.strip->setProgress(middle, {});
    // Running has to be seen first: the animation is also Stopped before it starts, so waiting
    // only for Stopped could pass at once.
    QTRY_VERIFY_WITH_TIMEOUT(page.strip->followAnimation().state() == QAbstractAnimation::Running, 500);
    QTRY_VERIFY_WITH_TIMEOUT(page.strip->followAnimation().state() == QAbstractAnimation::Stopped, 1000);
    // One pixel is allowed because the scroll bar holds whole numbers while the centre may fall on
    // a half.
    QVERIFY2(qAbs(page.offCentre(middle)) <= 1.0, qPrintable(QString::number(page.offCentre(middle))));

    // The last word cannot reach the middle: the strip stops at its end (in either direction the
    // bar's maximum is the far end of the reading line).
    page.strip->setProgress(static_cast<int64_t>(words.size()), {});
    QTRY_VERIFY_WITH_TIMEOUT(page.strip->followAnimation().state() == QAbstractAnimation::Running, 500);
    QTRY_VERIFY_WITH_TIMEOUT(page.strip->followAnimation().state() == QAbstractAnimation::Stopped, 1000);
    auto* bar = page.strip->horizontalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // Right to left, the last word ends up left of the middle, so its offset is negative and is
    // multiplied by 1. Left to right it is positive and is multiplied by -1. Both products are
    // below 0.
    QVERIFY(page.offCentre(static_cast<int64_t>(words.size())) * (page.strip->layoutDirection() == Qt::RightToLeft ? 1 : -1) < 0);
}

void TestVerseWordStrip::reducedMotionJumps()
{
    qputenv("ZYV_REDUCED_MOTION", "1");
    const auto words = wordsOf(kHebrew, 4);
    StripPage page(words, 1);
    page.strip->setProgress(14, {});
    // One pass of the event loop must be enough here; there is no timed wait in which an animation
    // could finish unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(page.strip->followAnimation().state(), QAbstractAnimation::Stopped);
    QVERIFY(qAbs(page.offCentre(14)) <= 1.0);
}

void TestVerseWordStrip::centredWordDoesNotMove()
{
    const auto words = wordsOf(kGreek, 4);
    StripPage page(words, 10);
    // Both conditions are needed: Stopped alone may hold before the first centring has begun.
    QTRY_VERIFY_WITH_TIMEOUT(page.strip->followAnimation().state() == QAbstractAnimation::Stopped
                                 && qAbs(page.offCentre(10)) <= 1.0,
                             1000);
    const int value = page.strip->horizontalScrollBar()->value();
    // Only the completed words change. The current word is still 10, so the wait that follows
    // gives an unwanted scroll time to show itself.
    page.strip->setProgress(10, {1, 2});
    QTest::qWait(50);
    QCOMPARE(page.strip->followAnimation().state(), QAbstractAnimation::Stopped);
    QCOMPARE(page.strip->horizontalScrollBar()->value(), value);
}

void TestVerseWordStrip::themeShots()
{
    // Words 1 to 3 are done, 4 is current and 5 to 7 are still to come, so the pictures show all
    // three chip colours.
    StripPage page(wordsOf(kHebrew), 4, {1, 2, 3});
    test::saveThemeShots(page.harness, QStringLiteral("verse-word-strip"), [] {});
}

ZYV_TEST_MAIN(TestVerseWordStrip)
} // namespace tst_verse_word_strip
#include "tst_verse_word_strip.moc"
