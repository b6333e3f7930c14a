// ZUZEDUDE's entry screen over the real corpus and the installed Genesis 1–3 audio: the continue
// tile's texts, the picker's ranges, chosen and recommended passages, and what it says when no
// audio serves.
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "features/play/game_flow/game_home_screen.h"
#include "games/zuzedude/zuzedude_practice_views.h"
#include "support/zuzedude_practice_fixture.h"

#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Takes a copy of the caller's scope and replaces only the range, language and difficulty, so its
// other settings carry over. The range is Genesis 1 to 3, the chapters with installed audio, so a
// recommendation does not fail for want of coverage.
StudyScope genesisScope(StudyScope scope, StudyDifficulty difficulty)
{
    scope.corpus = StudyCorpus::custom;
    scope.customStartBook = 1;
    scope.customStartChapter = 1;
    scope.customEndBook = 1;
    scope.customEndChapter = 3;
    scope.languageCode = QStringLiteral("H");
    scope.difficulty = difficulty;
    return scope;
}

} // namespace

class TestZuzedudeEntryScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before each case and each data row, and a skip here keeps that case from
        // running.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void continueTileForANewLearner()
    {
        ZuzedudeFixture f;
        QString first;
        // Registers a builder of its own for the game, because the first subtitle can only be
        // caught right after construction; once the page is open the entries may have been read
        // and the text replaced. The lambda writes to a local by reference, so that local must
        // outlive the opening.
        f.row.emplace(QStringLiteral("zuzedude"), [&first](const GameBuildArgs& args) -> QWidget* {
            auto* screen = new ZuzedudeGamePlayScreen(args);
            first = screen->continueTile()->subtitle();   // before the entries are read
            return screen;
        });
        f.page = f.h.open(QStringLiteral("zuzedude"));
        // The cast is repeated on each poll because the game widget may not be there yet; a null
        // entry just keeps the wait going.
        QVERIFY(waitUntil([&] {
            f.entry = qobject_cast<ZuzedudeGamePlayScreen*>(f.page->game());
            return f.entry && !f.entry->checkingSavedPractice();
        }));
        QCOMPARE(first, QStringLiteral("Checking saved practice..."));
        QCOMPARE(f.entry->continueTile()->subtitle(),
                 QStringLiteral("Resume state will appear here after you choose a passage."));
        QVERIFY(!f.entry->continueTile()->isEnabled());
        QVERIFY(f.entry->recommendTile()->isEnabled());
        QCOMPARE(f.entry->summaryCard()->chips().size(), 0);
    }

    void pickerRanges()
    {
        ZuzedudeFixture f;
        QVERIFY(f.open());
        f.entry->choosePassage();
        ZuzedudePassagePickerDialog* d = f.picker();
        QVERIFY(d);
        QCOMPARE(d->books().size(), size_t(39));   // the Hebrew Bible only
        QCOMPARE(d->bookId(), 1);
        QCOMPARE(d->chapter(), 1);
        QCOMPARE(d->startVerse(), 1);
        QCOMPARE(d->endVerse(), 1);
        // Starting from 1-1, a start of 5 gives 5-5 and then an end of 3 gives 3-3, so the range
        // is never reversed.
        d->selectStartVerse(5);
        QCOMPARE(d->endVerse(), 5);   // the end follows a later start
        d->selectEndVerse(3);
        QCOMPARE(d->startVerse(), 3);   // the start follows an earlier end
        QCOMPARE(d->endVerse(), 3);
        // The picker stands at verse 3 here, so the return to verse 1 below shows that a new book
        // resets the range. The new book has to settle before its values are read.
        d->selectBook(d->books()[1]);
        QVERIFY(ZuzedudeFixture::settled(d));
        QCOMPARE(d->bookId(), 2);
        QCOMPARE(d->chapter(), 1);
        QCOMPARE(d->startVerse(), 1);
        QCOMPARE(d->endVerse(), 1);
        d->cancelButton()->click();
        // The entry counts as busy while the picker is open, so cancelling has to release it, and
        // without opening a practice page.
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }));
        QVERIFY(!f.entry->practicePage());
    }

    void chosenPassages_data()
    {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("label");   // empty: nothing opens
        QTest::newRow("one verse") << 1 << 31 << 31 << "Gen 1:31";
        QTest::newRow("a range") << 2 << 1 << 4 << "Gen 2:1-4";
        // Chapter 4 is in Genesis but outside the covered chapters, so the picker accepts it and
        // the audio check refuses it.
        QTest::newRow("a range past the installed audio") << 4 << 1 << 2 << "";
    }
    void chosenPassages()
    {
        QFETCH(int, chapter);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, label);
        ZuzedudeFixture f;
        QVERIFY(f.open());
        // This holds for the uncovered range too: making the choice works, and the refusal comes
        // later as a message.
        QVERIFY(f.choose(1, chapter, first, last));
        if (label.isEmpty()) {
            // Waits for the exact text, since a progress message can be showing before it.
            QVERIFY(waitUntil([&] {
                return f.h.snackText() == QStringLiteral("No complete Hebrew Bible audio covers that selected passage.");
            }, std::chrono::seconds(20)));
            QVERIFY(!f.entry->practicePage());
            // A refused choice must not be stored, or the continue tile would offer a passage that
            // cannot play.
            QVERIFY(!f.storedPassage());
            return;
        }
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY(p);
        QCOMPARE(p->passage().label(), label);
        // The entry's "Checking audio coverage..." does not lie over the practice controls.
        QCOMPARE(f.h.snackText(), QString());
        // Stored before the page shows; closing it before it plays keeps position 0 and no totals.
        QCOMPARE(f.storedPassage()->label(), label);
        f.h.navigator().pop();
        // The entry stays busy while its practice page is open, so the stored passage and the tile
        // are read only after it is released.
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }));
        QCOMPARE(f.storedPassage()->positionMs, 0);
        QCOMPARE(f.entry->continueTile()->subtitle(), label + QStringLiteral(" - from beginning"));
        QVERIFY(f.entry->continueTile()->isEnabled());
    }

    void recommendations_data()
    {
        // Holds the enum as an int, which is cast back when the scope is built.
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("most");
        QTest::newRow("easy") << int(StudyDifficulty::easy) << 1;
        QTest::newRow("expert") << int(StudyDifficulty::expert) << 8;
    }
    void recommendations()
    {
        QFETCH(int, difficulty);
        QFETCH(int, most);
        ZuzedudeFixture f;
        runTask(f.h.scopes().update(genesisScope(f.h.scopes().scope(), StudyDifficulty(difficulty))));
        QVERIFY(f.open());
        f.entry->recommendPassage();
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY(p);
        const ZuzedudePassage& passage = p->passage();
        QCOMPARE(passage.bookId, 1);
        QVERIFY(passage.chapter >= 1 && passage.chapter <= 3);
        // Only the bounds are checked, because a recommended passage may be shorter than the
        // difficulty allows, for example where the verses with audio end.
        QVERIFY(passage.verses.size() >= 1 && passage.verses.size() <= most);
        if (most == 1)
            QCOMPARE(passage.verses.size(), 1);
    }

    // The fresh default scope spans the Hebrew Bible while only Genesis 1–3 has audio here: every
    // recommendation lands in those chapters, and the screen says they are what can be practised.
    void recommendationsWhereAudioLies()
    {
        ZuzedudeFixture f;
        runTask(f.h.scopes().reset());
        QVERIFY(f.open());
        const QString covered = QStringLiteral("Hebrew Bible audio on this device: Genesis 1\u20133.");
        // The coverage line is worked out after the screen opens, so it is polled for.
        QVERIFY(waitUntil([&] { return f.entry->coverageText() == covered; }));
        // The text could be right on a hidden label, so visibility is checked apart from it.
        QVERIFY(f.entry->findChild<QLabel*>(QStringLiteral("zuzedudeCoverage"))->isVisibleTo(f.entry));
        // Kept only to be compared: the entry may still report the page of the previous round,
        // which must not pass for the new one.
        ZuzedudePracticeScreen* before = nullptr;
        for (int attempt = 0; attempt < 4; ++attempt) {
            f.entry->recommendPassage();
            ZuzedudePracticeScreen* p = nullptr;
            // The result of the wait is left unused so that the check below can fail with the
            // message the learner saw.
            waitUntil([&] {
                p = f.entry->practicePage();
                return p && p != before && p->loaded();
            }, std::chrono::seconds(30));
            QVERIFY2(p && p != before, qPrintable(f.h.snackText()));
            before = p;
            QCOMPARE(p->passage().bookId, 1);
            QVERIFY(p->passage().chapter >= 1 && p->passage().chapter <= 3);
            // Each round closes its page and waits for the entry to be idle, so the next
            // recommendation starts from the same state as the first.
            f.h.navigator().pop();
            QVERIFY(waitUntil([&] { return !f.entry->busy(); }));
        }
    }

    // A scope that holds none of the chapters with audio says which ones can be practised.
    void aScopeWithoutAudio()
    {
        ZuzedudeFixture f;
        f.narrowToRuth();
        QVERIFY(f.open());
        f.entry->recommendPassage();
        const QString message = QStringLiteral("No Hebrew Bible audio was available for this Study Scope. Hebrew "
                                               "Bible audio on this device: Genesis 1\u20133.");
        // Both conditions must hold at once: the message is up and the entry has been released. On
        // failure the text actually shown is printed.
        QVERIFY2(waitUntil([&] { return !f.entry->busy() && f.h.snackText() == message; }, std::chrono::seconds(30)),
                 qPrintable(f.h.snackText()));
        QVERIFY(!f.entry->practicePage());
        runTask(f.h.scopes().reset());
    }

    // The game home shows the practice totals the game keeps, not a score it never gives.
    void homeShowsPracticeTotals()
    {
        ZuzedudeFixture f;
        // Looks the labels up anew on each call and skips hidden ones, so the same lambda serves
        // before and after the totals change.
        const auto lines = [&] {
            QStringList out;
            for (QLabel* label : f.h.top()->findChildren<QLabel*>(QStringLiteral("gameStatLine")))
                if (label->isVisibleTo(f.h.top()))
                    out << label->text();
            return out;
        };
        f.h.push(routes::game, QVariant::fromValue(GameRouteArgs{QStringLiteral("zuzedude")}));
        auto* home = qobject_cast<GameHomeScreen*>(f.h.top());
        QVERIFY(home);
        // The score labels exist on this page, so the check is that they are hidden, not that they
        // are absent.
        for (const char* name : {"gameStatBest", "gameStatPlays", "gameStatAccuracy"})
            QVERIFY(!home->findChild<QLabel*>(QString::fromLatin1(name))->isVisibleTo(home));
        QCOMPARE(lines(), QStringList{QStringLiteral("Practice minutes and last practiced passage will appear here.")});
        // 150000 ms is 2.5 minutes, which the page shows as 3. The zeros are the position and the
        // replays, and the 2 is the recordings.
        f.storePractice(0, 150000, 0, 2, false);
        // The page was already open when the totals were stored, so it has to read them again.
        home->reloadStats();
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into further macro arguments.
        QCOMPARE(lines(), (QStringList{QStringLiteral("Practice minutes: 3"), QStringLiteral("Last passage: Gen 1:1-3"),
                                       QStringLiteral("Recordings: 2")}));
        f.h.navigator().pop();
    }

    void aGreekScopeRecommendsNothing()
    {
        ZuzedudeFixture f;
        StudyScope greek = f.h.scopes().scope();
        greek.languageCode = QStringLiteral("G");
        runTask(f.h.scopes().update(greek));
        QVERIFY(f.open());
        f.entry->recommendPassage();
        // Read without waiting: the language is refused before recommendPassage returns, so no
        // search is left running and the entry is not busy.
        QCOMPARE(f.h.snackText(),
                 QStringLiteral("ZUZEDUDE currently uses Hebrew Bible audio. Adjust Study Scope or choose a Hebrew passage."));
        QVERIFY(!f.entry->busy());
        // Choosing by hand stays open, as the message itself suggests.
        QVERIFY(f.entry->chooseTile()->isEnabled());
    }

    // A deck with no cards: no passage, and the learner is told.
    void aDeckWithoutCards()
    {
        ZuzedudeFixture f;
        StudyScope deck = f.h.scopes().scope();
        deck.source = StudyScopeSource::deck;
        deck.deckId = QStringLiteral("no-such-deck");
        runTask(f.h.scopes().update(deck));
        QVERIFY(f.open());
        f.entry->recommendPassage();
        // Waits for any text while idle instead of for the expected one, so a wrong message shows
        // up in the comparison. The idle condition keeps a progress message from ending the wait
        // early.
        QVERIFY(waitUntil([&] { return !f.entry->busy() && !f.h.snackText().isEmpty(); }, std::chrono::seconds(30)));
        QCOMPARE(f.h.snackText(), QStringLiteral("No installed audio is available for the selected source. Hebrew Bible "
                                                 "audio on this device: Genesis 1\u20133."));
        QVERIFY(!f.entry->practicePage());
        runTask(f.h.scopes().reset());
    }

    void aStoredPassageWhoseAudioIsGone()
    {
        ZuzedudeFixture f;
        ZuzedudePassage exodus{2, QStringLiteral("Exodus"), QStringLiteral("Exod"), 1, 1, 1,
                               {{2, QStringLiteral("Exod"), 1, 1, QStringLiteral("verse:heb:EXO:001:001")}}, 0};
        // Written straight to the preferences before the screen opens, since the entry reads the
        // last passage on opening. Exodus 1:1 lies outside the installed chapters, so it stands
        // for a passage whose audio has gone.
        Preferences::shared().setString(f.lastPassageKey(), exodus.encode());
        QVERIFY(f.open());
        // The tile is enabled by the stored passage alone; its audio is checked only when the
        // learner resumes.
        QVERIFY(f.entry->continueTile()->isEnabled());
        // With only the passage stored, the tile shows the bare label, without the "from
        // beginning" it adds once a practice page has been opened and closed.
        QCOMPARE(f.entry->continueTile()->subtitle(), QStringLiteral("Exod 1:1"));
        f.entry->resumeLastPassage();
        QVERIFY(waitUntil([&] {
            return f.h.snackText() == QStringLiteral("The previous ZUZEDUDE passage audio is unavailable.");
        }, std::chrono::seconds(20)));
        QVERIFY(!f.entry->practicePage());
    }

    // The totals the practice page stored show on the card and the continue tile.
    void summaryOfStoredTotals()
    {
        ZuzedudeFixture f;
        // The position of 65000 ms shows as 1:05, and 95000 ms of practice, a little under 1.6
        // minutes, shows as 2. The 3 and the 2 are replays and recordings.
        f.storePractice(65000, 95000, 3, 2, false);
        QVERIFY(f.open());
        QCOMPARE(f.entry->continueTile()->subtitle(), QStringLiteral("Gen 1:1-3 - at 1:05"));
        QStringList chips;
        for (ZuzedudePracticeChip* chip : f.entry->summaryCard()->chips())
            chips << chip->text();
        QVERIFY(chips.contains(QStringLiteral("Practice minutes: 2")));
        QVERIFY(chips.contains(QStringLiteral("Replays: 3")));
        QVERIFY(chips.contains(QStringLiteral("Recordings: 2")));
        // Also fixes the number of chips, so an extra one fails even though the three texts above
        // are found.
        QCOMPARE(chips.size(), 4);
    }
};

ZYV_TEST_MAIN(TestZuzedudeEntryScreen)
#include "tst_zuzedude_entry_screen.moc"
