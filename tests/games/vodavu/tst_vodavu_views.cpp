// VODAVU's round views: where the pictures go for a round area, the picture-to-word sizes, a
// missing picture, the marks of a pick, and the feedback's lexicon label.
#include "games/vodavu/vodavu_picture_layout.h"
#include "games/vodavu/vodavu_round_views.h"
#include "support/test_main.h"
#include "support/vodavu_pack_fixture.h"
#include "support/task_runner.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_button.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QLabel>
#include <QTest>

using namespace zyv;

namespace {

// The target is the pack's first entry and all entries are choices. Tests can therefore take
// entries.front() as the right pick and entries.back() as a wrong one, as long as the pack holds
// more than one entry.
VodavuRound roundOf(const VodavuImagePack& pack, VodavuPromptMode mode)
{
    VodavuRound round;
    round.target = pack.entries.front();
    round.choices = pack.entries;
    round.mode = mode;
    round.id = QStringLiteral("vodavu.") + round.target.lexiconKey + QLatin1Char('.') + toText(mode);
    return round;
}

} // namespace

// Layout sizes and labels are checked as plain functions; the picture and round views are built
// directly in the state under test, with no game screen, session or clock behind them.
class TestVodavuViews : public QObject {
    Q_OBJECT
private slots:
    void pictureGrid_data();
    void pictureGrid();
    void promptSizes_data();
    void promptSizes();
    void strongsLabel_data();
    void strongsLabel();
    void missingPictureShowsItsConcept();
    void picksAreMarkedAndLocked_data();
    void picksAreMarkedAndLocked();
    void theKeyButtonReadsOnTheRightPanel_data();
    void theKeyButtonReadsOnTheRightPanel();
};

void TestVodavuViews::pictureGrid_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("above");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cell");
    // Four pictures of 256 and three gaps of 12 take 4 × 256 + 3 × 12 = 1060 px, which fits in
    // 1200.
    QTest::newRow("1200 x 600: one row of four") << QSize(1200, 600) << 4 << 120 << true << 4 << 1 << 256;
    // 1060 px do not fit in 1000, so the pictures go two by two. Below the 120 px above them 580
    // remain, and two rows take 2 × 256 + 12 = 524, so the cells keep their full size.
    QTest::newRow("1000 x 700: two rows of two") << QSize(1000, 700) << 4 << 120 << false << 2 << 2 << 256;
    // 600 - 120 leaves 480 px, too little for two rows of 256. At 228 the rows and their gap take
    // 468, which leaves 12 px over.
    QTest::newRow("900 x 600, short of height") << QSize(900, 600) << 4 << 120 << false << 2 << 2 << 228;
    // A lone picture may pass the 256 of a full grid. 900 - 120 = 780 px would allow more, but it
    // stops at 512.
    QTest::newRow("the one picture left grows to 512") << QSize(1000, 900) << 1 << 120 << false << 1 << 1 << 512;
    // Only 50 px are left below the 150, yet the cells do not shrink under 96; the round is then
    // taller than its area.
    QTest::newRow("a very low area keeps 96") << QSize(700, 200) << 4 << 150 << false << 2 << 2 << 96;
    // Two cells and their gap fill the width exactly: 2 × 144 + 12 = 300. The height would have
    // allowed larger ones.
    QTest::newRow("narrow: the width decides") << QSize(300, 900) << 4 << 100 << false << 2 << 2 << 144;
}

void TestVodavuViews::pictureGrid()
{
    QFETCH(QSize, area);
    QFETCH(int, count);
    QFETCH(int, above);
    QFETCH(bool, wide);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, cell);
    const auto g = VodavuPictureGrid::forArea(area.width(), area.height(), count, above);
    QCOMPARE(g.wide, wide);
    QCOMPARE(g.columns, columns);
    QCOMPARE(g.rows, rows);
    QCOMPARE(g.cell, cell);
    // The width counts the gaps between columns and none at the edges: two columns of 228 give
    // 468, a single picture of 512 gives 512.
    QCOMPARE(g.gridWidth, columns * cell + (columns - 1) * 12);
}

void TestVodavuViews::promptSizes_data()
{
    QTest::addColumn<int>("gameWidth");
    QTest::addColumn<int>("roundHeight");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("contentWidth");
    QTest::addColumn<int>("picture");
    // The content is the game's width less 32, here 468. The height less 180 also gives 468, so
    // this is the point where width and height ask for the same picture.
    QTest::newRow("500 wide, tall") << 500 << 648 << true << 468 << 468;
    // 48 px lower, the height decides: 600 - 180 = 420.
    QTest::newRow("500 wide, lower") << 500 << 600 << true << 468 << 420;
    // 250 - 180 would leave 70 px; the picture stops at its lower bound of 180.
    QTest::newRow("500 wide, very low") << 500 << 250 << true << 468 << 180;
    // Both upper bounds at once: the content stays at 780 and the picture at 512, however much
    // room is left.
    QTest::newRow("wide window") << 1200 << 900 << false << 780 << 512;
    // The content is 200 - 32 = 168, but the picture keeps 220. In a very narrow window it is
    // therefore wider than the content, and callers cannot take contentWidth as its limit.
    QTest::newRow("tiny") << 200 << 900 << true << 168 << 220;
}

void TestVodavuViews::promptSizes()
{
    QFETCH(int, gameWidth);
    QFETCH(int, roundHeight);
    QFETCH(bool, narrow);
    QFETCH(int, contentWidth);
    QFETCH(int, picture);
    const auto s = VodavuPromptSizes::forArea(gameWidth, roundHeight);
    QCOMPARE(s.narrow, narrow);
    QCOMPARE(s.contentWidth, contentWidth);
    QCOMPARE(s.pictureSize, picture);
}

void TestVodavuViews::strongsLabel_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("deckKey");
    // The blanks around the key are dropped both for the label and for the deck.
    QTest::newRow("the key") << " H430 " << "H430" << "H430" << "H430";
    // A key of blanks alone counts as missing and the base key steps in. The label shows it as
    // written, g3056, while the deck key is put in upper case, G3056.
    QTest::newRow("the base key when blank") << "  " << "g3056" << "g3056" << "G3056";
    QTest::newRow("neither") << "" << "" << "Lexicon" << "";
}

void TestVodavuViews::strongsLabel()
{
    QFETCH(QString, key);
    QFETCH(QString, base);
    QFETCH(QString, label);
    QFETCH(QString, deckKey);
    VodavuImageEntry e;
    e.lexiconKey = key;
    e.baseStrongs = base;
    e.lemma = QStringLiteral("λόγος");
    QCOMPARE(vodavuStrongsLabel(e), label);
    const auto candidate = vodavuCandidateForEntry(e);
    // With no candidate the comparison uses a null QString, which compares equal to an empty one.
    QCOMPARE(candidate ? candidate->strongsKey : QString(), deckKey);
    if (candidate)
        QCOMPARE(candidate->source, VocabDeckCandidateSource::game);
}

void TestVodavuViews::missingPictureShowsItsConcept()
{
    test::VodavuPackFixture f;
    f.addFourHebrew();
    // The entry is in the manifest but its picture is not to be found on disk, so the pack loads
    // and the gap shows only when the picture itself is wanted.
    f.add(test::VodavuPackFixture::entry("H1", "x", "gone", "a lost picture"), false);
    f.writeManifest();
    VodavuImagePackRepository repository(GamePackServices{}, f.dir.path());
    const auto pack = *test::runTask(repository.loadPack());
    // The first entry has its file, which shows that the path and the loading work before the
    // missing one is tried.
    VodavuImage shown(repository.imageFilePath(pack.entries.front()), pack.entries.front().imageConcept, 256);
    QVERIFY(shown.loaded());
    VodavuImage missing(repository.imageFilePath(pack.entries.back()), QStringLiteral("a lost picture"), 256);
    QVERIFY(!missing.loaded());
    auto* icon = missing.findChild<QLabel*>(QStringLiteral("vodavuMissingImage"));
    QVERIFY(icon);
    // The concept is set as the accessible name, so a screen reader still says what the picture
    // would have shown.
    QCOMPARE(icon->accessibleName(), QStringLiteral("a lost picture"));
    // A picture refused by its size is missing too.
    QFile big(f.dir.filePath("images/big.png"));
    big.open(QIODevice::WriteOnly);
    // One byte over the limit, so a change to the constant moves this case along with it.
    big.write(QByteArray(kVodavuMaxImageBytes + 1, 'x'));
    // Closed before the widget reads it, so that all the bytes have reached the disk.
    big.close();
    VodavuImage refused(big.fileName(), QStringLiteral("too big"), 128);
    QVERIFY(!refused.loaded());
    // A real PNG of few bytes, but one pixel wider than allowed: here it is the side length and
    // not the file size that refuses it.
    QImage wide(kVodavuMaxImageSide + 1, 2, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QVERIFY(wide.save(f.dir.filePath("images/wide.png")));
    QVERIFY(!VodavuImage(f.dir.filePath("images/wide.png"), QString(), 128).loaded());
}

void TestVodavuViews::picksAreMarkedAndLocked_data()
{
    // The mode travels as an int, so the enum need not be a column type; it is cast back where the
    // round is built.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("pickTarget");
    QTest::newRow("picture to word, wrong") << int(VodavuPromptMode::imageToWord) << false;
    QTest::newRow("picture to word, right") << int(VodavuPromptMode::imageToWord) << true;
    QTest::newRow("word to picture, wrong") << int(VodavuPromptMode::wordToImage) << false;
    QTest::newRow("word to picture, right") << int(VodavuPromptMode::wordToImage) << true;
}

void TestVodavuViews::picksAreMarkedAndLocked()
{
    QFETCH(int, mode);
    QFETCH(bool, pickTarget);
    test::VodavuPackFixture f;
    f.addFourHebrew();
    f.writeManifest();
    VodavuImagePackRepository repository(GamePackServices{}, f.dir.path());
    const auto pack = *test::runTask(repository.loadPack());
    VodavuRoundView::State state;
    state.round = roundOf(pack, VodavuPromptMode(mode));
    state.picked = pickTarget ? pack.entries.front() : pack.entries.back();
    // The view starts in the answered state, so the lock is tested without a first pick and
    // without waiting for one.
    state.answered = true;
    state.gameWidth = 1000;
    state.roundHeight = 1000;
    // Declared before the view, because the callback refers to it and the view must not outlive
    // it.
    int picks = 0;
    VodavuRoundView view(state, repository, {[&picks](const VodavuImageEntry&) { ++picks; }, {}});
    view.resize(1000, 1300);
    view.show();
    // Lets the show and layout events run, so the clicks below reach choices that have their final
    // place and size.
    QCoreApplication::processEvents();
    const int shown = pickTarget ? 1 : 4;   // after the right pick only the target remains
    QStringList marks;
    if (mode == int(VodavuPromptMode::imageToWord)) {
        QCOMPARE(view.wordChoices().size(), shown);
        for (auto* b : view.wordChoices()) {
            QVERIFY(!b->isEnabled());
            QTest::mouseClick(b, Qt::LeftButton);
            marks << QString::number(int(b->mark()));
        }
    } else {
        QCOMPARE(view.imageChoices().size(), shown);
        for (auto* c : view.imageChoices()) {
            // The word choices above are checked as disabled; for the pictures the lock is proved
            // by the click alone, through the pick count below.
            QTest::mouseClick(c, Qt::LeftButton);
            marks << QString::number(int(c->mark()));
        }
        if (pickTarget)
            QCOMPARE(view.pictureSize(), 512);
    }
    QCOMPARE(picks, 0);   // locked while the answer shows
    // Exactly one choice carries the mark of the pick. After a miss the other three must not show
    // the wrong mark, or the learner could not tell which one was tried.
    QCOMPARE(marks.count(QString::number(int(pickTarget ? VodavuChoiceMark::right : VodavuChoiceMark::wrong))), 1);
    auto* tryAgain = view.findChild<QLabel*>(QStringLiteral("vodavuTryAgain"));
    QCOMPARE(tryAgain != nullptr, !pickTarget);
    if (pickTarget)
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("vodavuGloss"))->text(), QStringLiteral("horse"));
}

void TestVodavuViews::theKeyButtonReadsOnTheRightPanel_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The lexicon key's label on the green panel of a right pick, measured from its pixels against the
// panel's ground behind it.
void TestVodavuViews::theKeyButtonReadsOnTheRightPanel()
{
    QFETCH(bool, dark);
    DisplaySettings settings;
    const ThemeData theme = dark ? AppTheme::dark(settings) : AppTheme::light(settings);
    const ThemeData before = AppTheme::active();
    // The active theme is global, so it is set before the view is built and the earlier one is
    // kept to be put back.
    AppTheme::setActive(theme);
    test::VodavuPackFixture f;
    f.addFourHebrew();
    f.writeManifest();
    VodavuImagePackRepository repository(GamePackServices{}, f.dir.path());
    const auto pack = *test::runTask(repository.loadPack());
    VodavuRoundView::State state;
    state.round = roundOf(pack, VodavuPromptMode::imageToWord);
    state.picked = pack.entries.front();
    state.answered = true;
    state.gameWidth = 1000;
    state.roundHeight = 1000;
    VodavuRoundView view(state, repository, {});
    view.setPalette(theme.palette);
    view.resize(1000, 1300);
    view.show();
    QCoreApplication::processEvents();
    auto* panel = view.findChild<QWidget*>(QStringLiteral("vodavuRightPanel"));
    auto* key = view.findChild<AppButton*>(QStringLiteral("vodavuStrongsButton"));
    QVERIFY(panel && key);
    // Taken from the theme and not from a pixel, so the button's own background cannot be mistaken
    // for the panel's ground.
    const QColor ground = theme.scheme.tertiaryContainer;
    const QImage shot = panel->grab().toImage();
    const QRect box(key->mapTo(panel, QPoint(0, 0)), key->size());
    // 1.0 is the lowest contrast there is, that of a colour with itself. The highest value over
    // all pixels stands for the ink, as the smoothed edges of the letters blend with what lies
    // behind them and measure lower.
    double best = 1.0;
    // QRect's bottom() and right() are the last row and column inside it, so <= covers the box and
    // does not run past it.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, contrastRatio(shot.pixelColor(x * shot.width() / panel->width(),
                                                                y * shot.height() / panel->height()),
                                                ground));
    // Put back before the check, since a failing check returns at once and the next test would run
    // under this theme.
    AppTheme::setActive(before);
    // 4.5:1 is the contrast WCAG asks for text of normal size at level AA.
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("the key's ink reaches %1:1 on the panel").arg(best, 0, 'f', 2)));
}

ZYV_TEST_MAIN(TestVodavuViews)
#include "tst_vodavu_views.moc"
