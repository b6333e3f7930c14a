// The verse selection card on Zidiz's home, over the real corpus: suggestions from the stored
// cursor, the messages, stale loads dropped, and the direction of the verse line.
#include "features/play/game_flow/game_home_screen.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/zidiz/zidiz_verse_progress.h"
#include "games/zidiz/zidiz_verse_selection_panel.h"
#include "platform/preferences/preferences.h"
#include "support/game_page_harness.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Drives the verse selection panel as a learner would and checks both what it shows and what it
// publishes to its owner. A test builds a Panel, stores a cursor if it needs one, switches verse
// mode on, waits for the load to settle and then reads the selection and the latest publication.
// The cursor lives in the shared preferences, which are cleared before each test so that no place
// leaks into the next. The last test puts the panel inside the game home and watches the start
// button.
StudyScope scopeOf(const QString& language)
{
    StudyScope scope;
    scope.languageCodes = {language};
    return scope;
}

// Member order matters: the panel is declared last and so destroyed first, while the services it
// uses and the list its callback writes to still exist.
struct Panel {
    GamePageHarness h;
    std::vector<std::pair<bool, std::optional<ZidizVerseSelection>>> published;
    std::unique_ptr<ZidizVerseSelectionPanel> panel;

    explicit Panel(const StudyScope& scope)
    {
        auto repository = h.services.get<StudyScopePoolBuilder>().dependencies().repository;
        // The callback captures this, so a Panel must stay where it was built.
        panel = std::make_unique<ZidizVerseSelectionPanel>(
            h.services, repository, scope, 0,
            [this](bool on, std::optional<ZidizVerseSelection> selection) { published.emplace_back(on, selection); });
        panel->resize(600, 500);
        panel->show();
    }
    // Asked afresh on each call, since a sign-in changes the owner during a test.
    QString owner() { return ZidizVerseProgress::owner(h.services); }
    // An idle panel passes at once, so call this after the action that starts a load. It returns
    // false if the load is still running after 20 seconds.
    bool settled() { return waitUntil([&] { return !panel->loading(); }, std::chrono::seconds(20)); }
    // The passage published last, or nothing when the panel published no selection. At least one
    // publication must have been made, because back() needs a non-empty list.
    std::optional<PassageReference> last() const
    {
        const auto& selection = published.back().second;
        return selection ? std::optional(selection->passage) : std::nullopt;
    }
};

} // namespace

class TestZidizVersePanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here skips all the tests of the class, so none of them has to check for the
        // corpus again.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }
    void init() { Preferences::shared().clear(); }

    void switchingOnSuggestsTheFirstVerse()
    {
        Panel p(scopeOf(QStringLiteral("H")));
        p.panel->setVerseMode(true);
        QVERIFY(p.settled());
        QCOMPARE(p.panel->selected(), (PassageReference{1, 1, 1}));
        QCOMPARE(p.last(), (PassageReference{1, 1, 1}));
        // With no stored cursor the first verse is a fresh start, not a continuation.
        QVERIFY(!p.published.back().second->continuation);
        QVERIFY(p.published.back().first);
        QCOMPARE(p.panel->verseTextLabel()->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(p.panel->verseText().split(QLatin1Char(' ')).size(), 7);   // the seven words of Genesis 1:1
    }

    void aStoredCursorIsSuggested_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("complete");
        QTest::newRow("a later verse") << "1:2:3" << "1:2:3" << false;
        QTest::newRow("complete") << "complete" << "1:1:1" << true;
        QTest::newRow("malformed") << "1:x:3" << "1:1:1" << false;
        // 40:1:1 is well formed but has no place in a Hebrew scope, so it falls back to the first
        // verse just as the malformed value does, and without a message.
        QTest::newRow("a Greek verse") << "40:1:1" << "1:1:1" << false;
    }
    void aStoredCursorIsSuggested()
    {
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        QFETCH(bool, complete);
        Panel p(scopeOf(QStringLiteral("H")));
        // Written before verse mode is switched on, since that is when the panel looks for the
        // cursor. The key needs the owner, which comes from the panel's own services.
        Preferences::shared().setString(ZidizVerseProgress::key(scopeOf(QStringLiteral("H")), p.owner()), stored);
        p.panel->setVerseMode(true);
        QVERIFY(p.settled());
        QCOMPARE(p.panel->selected()->id(), selected);
        QCOMPARE(p.panel->passageComplete(), complete);
        QCOMPARE(p.panel->message().value_or(QString()), complete ? ZidizVerseSelectionPanel::kCompleteText : QString());
        // A completed passage still shows its first verse but publishes no selection, so a game
        // cannot start until the learner picks a verse.
        QCOMPARE(p.last().has_value(), !complete);
        if (complete) {
            // Picking a verse plays again from there.
            p.panel->select(1, 3, std::nullopt);
            QVERIFY(p.settled());
            QCOMPARE(p.last(), (PassageReference{1, 3, 1}));
        }
    }

    // Signing in as another learner moves the suggestion to that learner's own place.
    void aSignInMovesTheSuggestion()
    {
        Panel p(scopeOf(QStringLiteral("H")));
        // Stored under the other learner's key, so the first suggestion below must not see it.
        Preferences::shared().setString(
            ZidizVerseProgress::key(scopeOf(QStringLiteral("H")), QStringLiteral("learner-2")), QStringLiteral("1:2:3"));
        p.panel->setVerseMode(true);
        QVERIFY(p.settled());
        QCOMPARE(p.panel->selected(), (PassageReference{1, 1, 1}));
        // As the game home wires it.
        QObject::connect(&p.h.services.get<UserProfileController>(), &ChangeNotifier::changed, p.panel.get(),
                         &ZidizVerseSelectionPanel::ownerMayHaveChanged);

        UserAccessProfile profile;
        profile.status = AccountStatus::signedIn;
        profile.userId = QStringLiteral("learner-2");
        p.h.accounts.signIn(p.h.services.get<UserProfileController>(), profile);
        QVERIFY(waitUntil([&] { return p.owner() == QStringLiteral("learner-2"); }, std::chrono::seconds(20)));
        // settled() would not do here: it could pass before the reload has begun. Waiting for the
        // new verse and for the end of loading together avoids that.
        QVERIFY(waitUntil([&] { return p.panel->selected() == PassageReference{1, 2, 3} && !p.panel->loading(); },
                          std::chrono::seconds(20)));
        QCOMPARE(p.last(), (PassageReference{1, 2, 3}));
    }

    void noPassageForTheLanguages()
    {
        Panel p(scopeOf(QStringLiteral("X")));
        p.panel->setVerseMode(true);
        QVERIFY(p.settled());
        QCOMPARE(p.panel->message(), ZidizVerseSelectionPanel::kNoPassageText);
        QVERIFY(!p.last());
        // Verse mode stays on although there is nothing to play; only the selection is missing.
        QVERIFY(p.published.back().first);
    }

    void twoQuickBookChangesShowTheSecond()
    {
        Panel p(scopeOf(QStringLiteral("H")));
        p.panel->setVerseMode(true);
        QVERIFY(p.settled());
        // No wait between the two calls, so the second arrives while the first may still be
        // loading. A book without chapter or verse means its 1:1.
        p.panel->select(2, std::nullopt, std::nullopt);
        p.panel->select(3, std::nullopt, std::nullopt);
        QVERIFY(p.settled());
        QCOMPARE(p.panel->selected(), (PassageReference{3, 1, 1}));
        QCOMPARE(p.panel->bookList()->currentText(), QStringLiteral("Leviticus"));
        QTest::qWait(200);   // the first change, finishing late, changes nothing
        QCOMPARE(p.panel->selected(), (PassageReference{3, 1, 1}));
        QCOMPARE(p.last(), (PassageReference{3, 1, 1}));
    }

    void scopeChanges()
    {
        Panel p(scopeOf(QStringLiteral("H")));
        p.panel->setVerseMode(true);
        QVERIFY(p.settled());
        p.panel->select(1, 2, 4);
        QVERIFY(p.settled());
        StudyScope verbs = scopeOf(QStringLiteral("H"));
        verbs.partOfSpeechCodes = {QStringLiteral("V")};
        // Only the word filter differs, so the chosen verse must survive. The short wait gives an
        // unwanted reload time to show itself.
        p.panel->update(verbs, 0);
        QTest::qWait(100);
        QCOMPARE(p.panel->selected(), (PassageReference{1, 2, 4}));   // the same passage scope
        p.panel->update(scopeOf(QStringLiteral("G")), 0);
        // Books from 40 on are the Greek ones, so the Hebrew verse chosen before cannot satisfy
        // this wait.
        QVERIFY(waitUntil([&] { return !p.panel->loading() && p.panel->selected()
                                       && p.panel->selected()->bookId >= 40; }, std::chrono::seconds(20)));
        QCOMPARE(p.panel->verseTextLabel()->layoutDirection(), Qt::LeftToRight);
    }

    void theHomeWaitsForAVerse()
    {
        GamePageHarness h;
        auto* home = new GameHomeScreen(h.services, *GameCatalog::byId(QStringLiteral("zidiz")));
        home->resize(900, 1200);
        home->show();
        auto* panel = qobject_cast<ZidizVerseSelectionPanel*>(home->versePanel());
        QVERIFY(panel);
        auto* start = home->findChild<QPushButton*>(QStringLiteral("gameStartButton"));
        // Without verse mode the game can start at once, as it needs no verse.
        QVERIFY(start->isEnabled());
        panel->setVerseMode(true);
        QVERIFY(!start->isEnabled());   // loading: nothing chosen yet
        QVERIFY(waitUntil([&] { return !panel->loading(); }, std::chrono::seconds(20)));
        QVERIFY(start->isEnabled());
        saveThemeShots(h, QStringLiteral("zidiz-panel"), [&] {
            home->setParent(&h.window);
            home->setGeometry(h.window.rect());
            home->show();
            home->raise();
        });
        // Deleting the screen takes it out of any parent it was given above, so the window does
        // not delete it again, and the harness's services are still alive.
        delete home;
    }
};

ZYV_TEST_MAIN(TestZidizVersePanel)
#include "tst_zidiz_verse_panel.moc"
