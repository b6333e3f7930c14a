// The BUA-BUA board's simulation without a window: the release schedule, the step cap, collisions,
// lanes, growth, overflow, the rendered frame, the gloss labels and the board clock over a pause.
#include "games/bua_bua/bua_bua_physics.h"
#include "support/test_home.h"

#include <QTest>

#include <cmath>
#include <random>

using namespace zyv;

namespace tst_bua_bua_physics {

namespace {

using Body = BuaBuaPhysics::Body;

StudyScopePoolItem item(int n, const QString& lemma, const QString& gloss)
{
    StudyScopePoolItem i;
    i.id = QStringLiteral("H%1").arg(n);
    i.prompt = lemma;
    i.answer = gloss;
    return i;
}

// Builds from the first `words` of six words, so `words` must not go above 6. `copies` is the
// number of pairs in the whole puzzle, not per word: 6 with three words gives 12 bubbles. The same
// seed gives the same layout again.
BuaBuaPuzzle puzzleOf(int copies, uint32_t seed, int words = 3)
{
    const std::vector<StudyScopePoolItem> all = {item(1, "בַּיִת", "house"), item(2, "מַיִם", "water"),
                                                 item(3, "לֶחֶם", "bread"),  item(4, "מֶלֶךְ", "king"),
                                                 item(5, "אֶבֶן", "stone"),  item(6, "נָהָר", "river")};
    StudyScopePoolResult pool;
    pool.items.assign(all.begin(), all.begin() + words);
    pool.minimumItems = 1;
    std::mt19937 random(seed);
    BuaBuaPoolBuildOptions options;
    options.pairCount = copies;
    options.random = &random;
    return BuaBuaPuzzle::fromPool(pool, options);
}

// Slots can have gaps, so this may be more than the number of bubbles less one. A puzzle without
// bubbles gives 0.
int highestSlot(const BuaBuaPuzzle& puzzle)
{
    int highest = 0;
    for (const BuaBuaBubble& b : puzzle.bubbles())
        highest = std::max(highest, b.slot);
    return highest;
}

// Rounds instead of cutting off, because a product such as 2.609 × 1e6 may fall a hair below the
// whole number.
int64_t us(double seconds)
{
    return int64_t(std::llround(seconds * 1e6));
}

// Height decides the bubble size here: 536 / 4.7 is about 114 against 1256 / 4.5, about 279, so
// the base diameter is near 136.9.
const QSizeF kPanel(1256, 536);

} // namespace

// Holds no members, so the tests share no state and each one builds the simulation it needs.
class TestBuaBuaPhysics : public QObject {
    Q_OBJECT

private slots:
    void releaseSchedule()
    {
        // A 12-bubble puzzle whose highest slot is 13.
        std::optional<BuaBuaPuzzle> found;
        // The gaps between slots come from the random draw, so the test looks through seeds for
        // the layout its numbers need instead of trusting one seed. Slots ascend, so a second
        // bubble at slot 1 puts the first at slot 0.
        for (uint32_t seed = 1; seed < 500 && !found; ++seed) {
            BuaBuaPuzzle p = puzzleOf(6, seed);
            if (highestSlot(p) == 13 && p.bubbles()[1].slot == 1)
                found = p;
        }
        QVERIFY(found);
        QCOMPARE(int(found->bubbles().size()), 12);
        // The delay after slot 0 is when slot 1 enters. It rounds to 2.610 s, so the looks at
        // 2.609 s and 2.611 s fall on either side of the entry.
        QCOMPARE(qRound(BuaBuaPhysics::releaseDelaySecondsForSlot(0, 12, 13) * 1000), 2610);
        BuaBuaPhysics physics(*found);
        const BuaBuaBubble& second = found->bubbles()[1];
        QCOMPARE(qRound(physics.entrySeconds(second) * 1000), 2610);
        QCOMPARE(physics.entrySeconds(found->bubbles()[0]), 0.0);
        QCOMPARE(int(physics.step(us(2.609), kPanel, {}, {}).visible.size()), 1);
        const auto frame = physics.step(us(2.611), kPanel, {}, {});
        QCOMPARE(int(frame.visible.size()), 2);
        // The first bubble's pair was revealed by the earlier step and must not be reported again.
        // The subtraction also covers the second bubble being another copy of the same word, where
        // nothing new is revealed.
        QCOMPARE(frame.revealedPairIds, QSet<QString>{second.pairId} - QSet<QString>{found->bubbles()[0].pairId});
    }

    void aStallStepsAtMostFiftyMilliseconds()
    {
        const BuaBuaPuzzle puzzle = puzzleOf(6, 2);
        BuaBuaPhysics physics(puzzle);
        physics.step(us(0.1), kPanel, {}, {});
        const QString first = puzzle.bubbles()[0].id;
        // Copied by value, since the body is read again after the next step and the two positions
        // are compared.
        const Body before = *physics.body(first);
        // 1.3 s pass before the next frame (still before the second bubble enters).
        physics.step(us(1.4), kPanel, {}, {});
        const Body after = *physics.body(first);
        const double moved = std::hypot(after.center.x() - before.center.x(), after.center.y() - before.center.y());
        // The bound is 0.05 × 140 = 7. Had the whole 1.3 s been simulated, a speed of only about
        // 5.4 would already pass it.
        QVERIFY2(moved > 0 && moved < 0.05 * 140, qPrintable(QString::number(moved)));
    }

    void collisions()
    {
        // Equal centres part along the first body's phase direction.
        std::vector<Body> same{Body{{100, 100}, {0, 0}, 30, 0}, Body{{100, 100}, {0, 0}, 30, 1}};
        BuaBuaPhysics::resolveCircleCollisions(same);
        // Two radii and a gap of 2 make 62, and each body takes half, so the centres end 31 to
        // either side of 100. Phase 0 points right, which sends the first body left.
        QCOMPARE(same[0].center, QPointF(69, 100));
        QCOMPARE(same[1].center, QPointF(131, 100));

        // A body pinned at the top holds; the other takes half the overlap per pass.
        std::vector<Body> pinned{Body{{100, 30}, {0, 0}, 30, 0}, Body{{100, 80}, {0, -40}, 30, 0}};
        // The first body's centre is one radius below the top edge, so it has no room to move up.
        BuaBuaPhysics::resolveCircleCollisions(pinned);
        QCOMPARE(pinned[0].center, QPointF(100, 30));
        QCOMPARE(pinned[1].center, QPointF(100, 86));   // overlap 62 − 50 = 12, half of it
        // The closing speed is damped on both.
        QVERIFY(pinned[1].velocity.y() > -40);

        // Containment puts a body back inside and stops it rising through the top.
        std::vector<Body> out{Body{{-5, -5}, {-10, -20}, 30, 0}};
        // The two edges act differently: the side turns the horizontal speed round, while the top
        // only takes the upward speed away, so a bubble comes to rest there.
        BuaBuaPhysics::containBubbles(out, QSizeF(300, 300));
        QCOMPARE(out[0].center, QPointF(30, 30));
        QCOMPARE(out[0].velocity.y(), 0.0);
        QVERIFY(out[0].velocity.x() > 0);
    }

    void lanesAndGrowth()
    {
        BuaBuaBubble bubble;
        bubble.id = QStringLiteral("H1:prompt");
        bubble.laneSeed = 3;
        bubble.slot = 5;
        // Narrower than two lane widths: one lane in the middle.
        QCOMPARE(BuaBuaPhysics::laneCenterX(bubble, 4.09 * 30, 30), 4.09 * 30 / 2);
        // With a radius of 30 the centre must stay between 30 and 970, or part of the bubble would
        // lie outside.
        const double wide = BuaBuaPhysics::laneCenterX(bubble, 1000, 30);
        QVERIFY(wide >= 30 && wide <= 970);

        // Growth reaches its ceiling of 1.65 by the fifth step, and further steps add nothing.
        QCOMPARE(BuaBuaPhysics::growth(0), 1.0);
        QCOMPARE(BuaBuaPhysics::growth(5), 1.65);
        QCOMPARE(BuaBuaPhysics::growth(9), 1.65);
        QCOMPARE(BuaBuaPhysics::baseDiameter(QSizeF(1256, 536)), std::min(1256 / 4.5, 536 / 4.7) * 1.2);
        // The bounds apply before the factor 1.2. Here 100 / 4.7 is about 21 and is raised to 44,
        // giving 52.8; on the next line about 851 is lowered to 124, giving 148.8.
        QCOMPARE(BuaBuaPhysics::baseDiameter(QSizeF(100, 100)), 52.8);
        QCOMPARE(BuaBuaPhysics::baseDiameter(QSizeF(4000, 4000)), 148.8);

        const BuaBuaPuzzle puzzle = puzzleOf(6, 2);
        BuaBuaPhysics physics(puzzle);
        const QString first = puzzle.bubbles()[0].id;
        // A count of 8 is past the ceiling, so the radius expected below is 1.65 × 136.9 / 2,
        // about 112.9. The size applies from the step in which the bubble enters.
        physics.step(us(0.1), kPanel, {}, {{first, 8}});
        QCOMPARE(physics.body(first)->radius, 1.65 * BuaBuaPhysics::baseDiameter(kPanel) / 2);
    }

    void overflowOncePerPuzzle()
    {
        // Forty pairs make 80 bubbles, far more than the small board used below can hold.
        const BuaBuaPuzzle puzzle = puzzleOf(40, 4, 5);
        int reports = 0;
        {
            BuaBuaPhysics physics(puzzle);
            for (double t = 0; t < 80; t += 0.05)
                reports += physics.step(us(t), QSizeF(120, 120), {}, {}).overflow ? 1 : 0;
            // Bubbles on this board are at least 52.8 wide, and five of that size do not fit in a
            // square of 120, so the count shows that a full board does not stop the release.
            QVERIFY(physics.bodyCount() > 4);   // every bubble is still placed
        }
        QCOMPARE(reports, 1);
        // A new simulation reports once more: the report is remembered by each object, not across
        // puzzles.
        BuaBuaPhysics again(puzzleOf(40, 5, 5));
        int second = 0;
        for (double t = 0; t < 80; t += 0.05)
            second += again.step(us(t), QSizeF(120, 120), {}, {}).overflow ? 1 : 0;
        QCOMPARE(second, 1);
    }

    void renderedFrameHoldsWhollyInsideBubbles()
    {
        const BuaBuaPuzzle puzzle = puzzleOf(6, 2);
        BuaBuaPhysics physics(puzzle);
        physics.step(us(0.1), kPanel, {}, {});
        const BuaBuaBubble& first = puzzle.bubbles()[0];
        const double r = physics.body(first.id)->radius;
        // Takes no time and moves nothing, so a body set by hand is still where the test put it
        // when the frame is read.
        auto frame = physics.currentFrame(kPanel, {}, {});
        QCOMPARE(int(frame.rendered.size()), 1);
        QCOMPARE(frame.rendered[0].bubbleId, first.id);
        QCOMPARE(frame.rendered[0].languageId, QStringLiteral("hebrew"));
        // The pool's answers are English glosses, so there is no answer language to report.
        QCOMPARE(frame.rendered[0].answerLanguageId, std::nullopt);
        QCOMPARE(frame.rendered[0].isPrompt, first.side == BuaBuaBubbleSide::prompt);
        // Pushed partly out of the left edge: drawn, not rendered.
        physics.setBody(first.id, Body{{r - 10, 300}, {0, 0}, r, 0});
        // The centre is 10 short of one radius from the edge, so a strip 10 wide is cut off. That
        // is enough to leave the bubble out of `rendered`, the list of what can be wholly seen.
        frame = physics.currentFrame(kPanel, {}, {});
        QCOMPARE(int(frame.visible.size()), 1);
        QVERIFY(frame.rendered.empty());
        // Popped: gone from both.
        frame = physics.currentFrame(kPanel, {first.id}, {});
        QVERIFY(frame.visible.empty());
    }

    void glossLabels_data()
    {
        QTest::addColumn<QString>("gloss");
        QTest::addColumn<QString>("label");
        // Eight characters stay on one line even though there are spaces to split at.
        QTest::newRow("eight characters") << "to go up" << "to go up";
        // The text has 16 characters and spaces at 2, 5 and 9; 9 is nearest the middle, 8, and the
        // newline replaces that space.
        QTest::newRow("space nearest the middle") << "to go up, ascend" << "to go up,\nascend";
        // The slash stays at the end of the first line: the newline is added after it and replaces
        // nothing.
        QTest::newRow("after the slash") << "lord/master" << "lord/\nmaster";
        QTest::newRow("after the colon") << "name:Jacob's" << "name:\nJacob's";
        QTest::newRow("no place to split") << "righteousness" << "righteousness";
        QTest::newRow("already two lines") << "to go up\nascend" << "to go up\nascend";
    }

    void glossLabels()
    {
        QFETCH(QString, gloss);
        QFETCH(QString, label);
        QCOMPARE(twoLineEnglishGlossLabel(gloss), label);
    }

    void aLongPauseReleasesNoBurst()
    {
        const BuaBuaPuzzle puzzle = puzzleOf(40, 3, 5);
        BuaBuaPhysics physics(puzzle);
        BuaBuaBoardClock clock;
        clock.restart(0);
        int64_t now = 0;
        size_t before = 0;
        // Runs ten seconds in frames of 16 ms, so the board has some bubbles before the pause and
        // the comparison has a real starting count.
        for (; now <= us(10); now += us(0.016))
            before = physics.step(clock.advance(now, false), kPanel, {}, {}).visible.size();
        // Two minutes paused: the clock holds and no frame is built.
        for (; now <= us(130); now += us(0.5))
            QCOMPARE(clock.advance(now, true), clock.elapsedUs());
        // The margin of 0.02 s leaves room for one frame, not for any part of the pause.
        QVERIFY(clock.elapsedUs() <= us(10.02));
        const size_t after = physics.step(clock.advance(now, false), kPanel, {}, {}).visible.size();
        // One bubble may fall due in this very frame. Had the two minutes counted, many would
        // enter together.
        QVERIFY2(after <= before + 1, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
        QVERIFY(after < puzzle.bubbles().size() / 2);
        // The board stops after six hours.
        clock.advance(now + us(30000), false);
        // A single running step of 30,000 s, over eight hours, goes straight to the limit. The
        // clock itself does not shorten a long gap; that is the work of the simulation's step cap.
        QCOMPARE(clock.elapsedUs(), BuaBuaBoardClock::kLimitUs);
    }
};

ZYV_TEST_MAIN(TestBuaBuaPhysics)
} // namespace tst_bua_bua_physics
#include "tst_bua_bua_physics.moc"
