/*
 * Tests the lesson page against a real user database in a temporary home. A fixture builds the
 * stores, registers them as services and pushes the page on a navigator; the tests then click
 * buttons found by object name and compare the page's labels with what the store holds. Separate
 * tests cover the support engine's session count, pausing, word lessons with their practice decks,
 * and choosing another lesson. Table-driven tests at the end and in between check the small text
 * and link helpers without a page.
 */
#include "core/learn/course_catalog_repository.h"
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/preferences/preferences.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "features/learn/learn_video_player.h"
#include "features/learn/lesson_detail_screen.h"
#include "features/learn/lesson_sections_view.h"
#include "core/links/app_link_resolver.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "data/bible_repository.h"
#include "models/book.h"
#include "platform/async/db_worker.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_link_chip.h"
#include "support/fixture_corpus.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/route_observer.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QLabel>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <limits>

using namespace zyv;
using namespace zyv::test;

namespace {

// The real store, whose writes fail when told to.
class FailableProgress final : public LessonProgressRepository {
public:
    explicit FailableProgress(UserDatabase& db) : m_real(db) {}
    // Read on each save, so a test can seed and open the page normally and make saving fail
    // afterwards.
    bool failSaves = false;
    std::optional<UserLessonProgress> lessonProgress(const QString& id) override { return m_real.lessonProgress(id); }
    std::vector<UserLessonProgress> lessonProgressForCourse(const QString& id) override
    {
        return m_real.lessonProgressForCourse(id);
    }
    std::vector<UserLessonProgress> allLessonProgress() override { return m_real.allLessonProgress(); }
    void saveLessonProgress(const UserLessonProgress& p) override
    {
        // Throws before the real store is called, so the record saved earlier stays as it was and
        // can still be read.
        if (failSaves)
            throw std::runtime_error("disk full");
        m_real.saveLessonProgress(p);
    }
    // Merging ignores failSaves; only single saves can be made to fail.
    int mergeLessonProgressGuarded(const std::vector<UserLessonProgress>& p, const UserDataGuard& g) override
    {
        return m_real.mergeLessonProgressGuarded(p, g);
    }

private:
    SqliteLessonProgressRepository m_real;
};

// A fixed time for seeded records, so a start time that was kept can be told from one made by the
// click. The optional is dereferenced during static initialisation, so the text has to parse.
const UtcTime kEarlier = *UtcTime::parse(QStringLiteral("2026-11-01T08:00:00Z"));

// A word lesson as the course pack writes one: its words with a verse each and a practise button.
// Built of plain literals: moc misreads a raw string holding quotes and "//".
const char* const kWordCourse =
    "{\"id\": \"hebrew-first-100-words\", \"title\": \"Hebrew: the first 100 words\", "
    "  \"playlistUrl\": \"\", \"lessons\": [{\"id\": \"hebrew-first-100-words-1\", \"title\": \"Hebrew words 1-10\", "
    "  \"description\": \"אֱלֹהִים, בָּרָא\", \"order\": 1, \"linkTargets\": [\"zyv://strongs/H430\", \"zyv://strongs/H1254A\"], "
    "  \"sections\": [{\"heading\": \"The words\", \"text\": \"Each word as it is written.\", \"practise\": \"Practise these words\", "
    "    \"words\": [{\"strongsKey\": \"H430\", \"original\": \"אֱלֹהִים\", \"transliteration\": \"ʾĕlōhîm\", \"gloss\": \"God\", "
    "               \"frequency\": 2602, \"verseLink\": \"zyv://verse/1/1/1\", \"verseText\": \"In the beginning, God created.\"}, "
    "              {\"strongsKey\": \"H1254A\", \"original\": \"בָּרָא\", \"transliteration\": \"bārāʾ\", \"gloss\": \"create\", "
    "               \"frequency\": 48, \"verseLink\": \"zyv://verse/1/1/1\"}, "
    "              \"not a word\", {\"gloss\": \"no key, no word\"}]}, "
    "   {\"heading\": \"Read along\", \"steps\": [\"Open the verse.\", \"  \"], \"links\": [\"zyv://verse/1/1/2\", \"not a link\"]}, "
    "   \"not a section\", {\"heading\": \"\"}]}]}";

// Member order matters here. The two flags and the home come first because later initialisers use
// them, and the harness comes after the stores its callback points to. Destruction runs the other
// way, so the harness goes before the progress store, preferences, decks and adder that its
// services refer to.
struct LessonFixture {
    explicit LessonFixture(bool withSupport = false, bool withCorpus = false)
        : withSupport(withSupport), withCorpus(withCorpus)
    {
    }
    bool withSupport;
    bool withCorpus;
    TestHome home;
    QString corpusPath = home.file("corpus.sqlite");
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    FailableProgress progress{*db};
    Preferences prefs{home.file("prefs.json")};
    std::shared_ptr<BibleRepository> bible;
    std::shared_ptr<SqliteVocabDeckRepository> decks = std::make_shared<SqliteVocabDeckRepository>(*db);
    // This and the adder stay null unless withCorpus is set. The adder is built on the lookup and
    // the decks, so it is declared last and destroyed first.
    std::unique_ptr<BibleVocabDeckLexiconLookup> lookup;
    std::unique_ptr<LexiconAddToVocabDeckService> adder;
    FrameHarness harness{[this](ServiceContainer& s) {
        if (withCorpus) {
            // The file has to be written before the next line, because a read-only open does not
            // create it.
            writeFixtureCorpus(corpusPath);
            auto worker = std::make_shared<DbWorker>(sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly}));
            // The worker is passed to the coroutine as a parameter, which is copied into its
            // frame. Captured in the lambda instead, it would be lost with the temporary lambda if
            // the coroutine ran later.
            bible = std::make_shared<BibleRepository>(
                PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
            lookup = std::make_unique<BibleVocabDeckLexiconLookup>(bible);
            adder = std::make_unique<LexiconAddToVocabDeckService>(*decks, *lookup);
        }
        if (withSupport) {
            // No server: the engine keeps its counts locally.
            s.addNotifying<SupportPromptController>(entries::kSupportPromptController, [this](ServiceContainer&) {
                return std::make_shared<SupportPromptController>(
                    std::make_shared<SupportPromptService>(ZYVApiConfig::forBaseUrl(QString())), prefs);
            });
        }
        // Entries in number order: the support engine comes before the display settings.
        addDisplaySettings(s);
        // The flag is tested again here, not in the block above, so that the entries are added in
        // number order: the Bible repository, the progress store, then the deck service.
        if (withCorpus)
            s.addCreated<BibleRepository>(entries::kBibleRepository, [this](ServiceContainer&) { return bible; });
        // Registers the address of the fixture's own member, so setting failSaves in a test acts
        // on the same store the page saves to.
        s.addValue<LessonProgressRepository>(entries::kLessonProgressRepository, &progress);
        if (withCorpus)
            s.addValue<AddToVocabDeckService>(entries::kAddToVocabDeckService, adder.get());
    }, QSize(1000, 700), false};
    // A copy of the last course in the catalog, so tests can change it freely. The literal ids in
    // the tests depend on that course being last and on "playlist-overview" being its first
    // lesson.
    CourseMetadata course = builtInCourseCatalog().back();   // psalms-studies

    // Shows the first lesson of whatever course holds at the time, so a test that replaces the
    // course or seeds a record does so before calling this.
    LessonDetailScreen* open()
    {
        auto* page = new LessonDetailScreen(harness.services, course, course.lessons.front());
        // The push is spawned and not awaited, so the page can be returned while its route is
        // still showing; processEvents() then lets pending work run.
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{LessonDetailScreen::kRouteName, {}},
                                                               RouteKind::page, page)));
        QCoreApplication::processEvents();
        return page;
    }
    // The lesson id is fixed and only the course varies, which lets a row store another course's
    // record under the same lesson id. It saves through the failable store, so call it before
    // setting failSaves.
    void seed(const char* courseId, const char* status, bool started, bool completed)
    {
        UserLessonProgress p;
        p.lessonId = QStringLiteral("playlist-overview");
        p.courseId = QString::fromUtf8(courseId);
        p.status = QString::fromUtf8(status);
        if (started)
            p.startedAt = kEarlier;
        if (completed)
            p.completedAt = kEarlier;
        p.updatedAt = kEarlier;
        progress.saveLessonProgress(p);
    }
};

// Searches the page's whole child tree by object name and gives null when nothing matches. The
// callers use the result directly, so the names must match the page's.
QPushButton* buttonOf(QWidget* page, const char* name)
{
    return page->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Reads the accessible name and not the visible text, so these checks cover what a screen reader
// is given.
QString progressLine(QWidget* page)
{
    return page->findChild<QLabel*>(QStringLiteral("lessonProgressLine"))->accessibleName();
}

} // namespace

class TestLessonPage : public QObject {
    Q_OBJECT
private slots:
    // Each row is one click: the record stored before, the line shown for it, the button pressed,
    // and the record expected afterwards.
    void writes_data()
    {
        QTest::addColumn<QString>("seeded");     // "": no record; else "course/status"
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("startedAt");      // 0 none, 1 the earlier time, 2 now
        QTest::addColumn<bool>("completedAt");
        QTest::newRow("no record, started") << "" << "Not started" << "lessonMarkStarted" << "inProgress" << 2 << false;
        // Going back from completed keeps the first start time and drops the completion time.
        QTest::newRow("completed to started") << "psalms-studies/completed" << "Completed" << "lessonMarkStarted"
                                              << "inProgress" << 1 << false;
        // Not started clears both times, even though the seeded record had a start.
        QTest::newRow("started to not started") << "psalms-studies/inProgress" << "Started" << "lessonMarkNotStarted"
                                                << "notStarted" << 0 << false;
        // Completing keeps the earlier start time and adds a completion time.
        QTest::newRow("started to completed") << "psalms-studies/inProgress" << "Started" << "lessonMarkCompleted"
                                              << "completed" << 1 << true;
        // Another built-in course's record of the same lesson id is not this course's progress.
        QTest::newRow("other course's record") << "bible-read-along/completed" << "Not started" << "lessonMarkStarted"
                                               << "inProgress" << 2 << false;
    }
    void writes()
    {
        QFETCH(QString, seeded);
        QFETCH(QString, shownBefore);
        QFETCH(QString, button);
        QFETCH(QString, status);
        QFETCH(int, startedAt);
        QFETCH(bool, completedAt);
        LessonFixture f;
        if (!seeded.isEmpty()) {
            // For example "psalms-studies/completed" gives the course and the status; that status
            // sets both times, while "inProgress" sets the start only.
            const auto parts = seeded.split(u'/');
            f.seed(qPrintable(parts[0]), qPrintable(parts[1]), parts[1] != u"notStarted", parts[1] == u"completed");
        }
        auto* page = f.open();
        QCOMPARE(progressLine(page), QStringLiteral("Progress: ") + shownBefore);
        // Taken before the click, so it is a lower bound for the time the page writes.
        const auto before = UtcTime::now();
        buttonOf(page, qPrintable(button))->click();
        // The lookup uses the lesson id alone. In the "other course's record" row it must
        // therefore return the record just written for psalms-studies and not the one seeded for
        // bible-read-along.
        const auto record = f.progress.lessonProgress(QStringLiteral("playlist-overview"));
        QVERIFY(record);
        QCOMPARE(record->courseId, QStringLiteral("psalms-studies"));
        QCOMPARE(record->status, status);
        QVERIFY(record->updatedAt >= before);
        switch (startedAt) {
        case 0: QVERIFY(!record->startedAt); break;
        case 1: QCOMPARE(record->startedAt, std::optional<UtcTime>(kEarlier)); break;
        // A fresh start must carry exactly the same time as the update, not a second reading of
        // the clock.
        case 2: QCOMPARE(record->startedAt, std::optional<UtcTime>(record->updatedAt)); break;
        }
        QCOMPARE(record->completedAt.has_value(), completedAt);
        QCOMPARE(progressLine(page), QStringLiteral("Progress: ") + lessonProgressLabel(lessonProgressFromName(status)));
        // The button for the status the lesson now has is disabled, so the same status cannot be
        // clicked again.
        QVERIFY(!buttonOf(page, qPrintable(button))->isEnabled());
    }

    // With no record the lesson counts as not started, so only that button is disabled.
    void buttonsFollowTheProgress()
    {
        LessonFixture f;
        auto* page = f.open();
        QVERIFY(buttonOf(page, "lessonMarkStarted")->isEnabled());
        QVERIFY(buttonOf(page, "lessonMarkCompleted")->isEnabled());
        QVERIFY(!buttonOf(page, "lessonMarkNotStarted")->isEnabled());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("learnVideoMessage"))->text(),
                 QStringLiteral("This lesson does not have an embedded video yet."));
    }

    void failingSaveChangesNothing()
    {
        LessonFixture f;
        f.seed("psalms-studies", "inProgress", true, false);
        auto* page = f.open();
        // Set after seeding and opening, since both need a working store; only the click below
        // meets the failure.
        f.progress.failSaves = true;
        buttonOf(page, "lessonMarkCompleted")->click();
        QCOMPARE(f.harness.snackText(), QStringLiteral("Could not save lesson progress. Please try again."));
        QCOMPARE(progressLine(page), QStringLiteral("Progress: Started"));
        // The page keeps the old status, so the button stays enabled and the user can try again.
        QVERIFY(buttonOf(page, "lessonMarkCompleted")->isEnabled());
        QCOMPARE(f.progress.lessonProgress(QStringLiteral("playlist-overview"))->status, QStringLiteral("inProgress"));
    }

    // A completed lesson is a completed learning session for the support engine; other writes are not.
    void completionCountsASession()
    {
        LessonFixture f(true);
        auto& engine = f.harness.services.get<SupportPromptController>();
        // The profile is given first, and the engine must report itself loaded before its counts
        // are compared.
        engine.setProfile(UserAccessProfile::signedOut());
        QVERIFY(engine.isLoaded());
        auto* page = f.open();
        buttonOf(page, "lessonMarkStarted")->click();
        // The fallback of -1 tells a missing key from a count of zero: the key has to be there and
        // hold 0.
        QCOMPARE(engine.document().value("sessions", int64_t(-1)), int64_t(0));
        buttonOf(page, "lessonMarkCompleted")->click();
        QCOMPARE(engine.document().value("sessions", int64_t(-1)), int64_t(1));
        // A failed write counts nothing.
        buttonOf(page, "lessonMarkNotStarted")->click();
        // The click above moved the lesson off completed and so enabled that button again. Without
        // it the next click would do nothing, as click() has no effect on a disabled button, and
        // no failed save would be tested.
        f.progress.failSaves = true;
        buttonOf(page, "lessonMarkCompleted")->click();
        QCOMPARE(engine.document().value("sessions", int64_t(-1)), int64_t(1));
    }

    // The video stops when another page covers the lesson and when the app leaves the foreground.
    void pausesWhenCoveredOrInBackground()
    {
        LessonFixture f;
        // Attached before the page opens, so that the observer hears of the routes pushed from
        // here on.
        f.harness.navigator().addObserver(&appRouteObserver());
        auto* page = f.open();
        QVERIFY(page->isVisible());
        // Opening the page may change the count, so the checks are relative to this value.
        const int before = page->pauseCount();
        spawn(f.harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("cover"), {}},
                                                                 RouteKind::page, new QWidget)));
        QCoreApplication::processEvents();
        QCOMPARE(page->pauseCount(), before + 1);
        f.harness.navigator().pop();
        QCoreApplication::processEvents();
        // Emits the application's signal directly, which stands in for a real loss of focus. The
        // expected count is two above the start: one for the covering page and one for this, none
        // for uncovering the lesson.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(page->pauseCount(), before + 2);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // Returning to the foreground adds no pause.
        QCOMPARE(page->pauseCount(), before + 2);
        // The observer is shared and outlives this fixture's navigator, so it is detached before
        // the fixture goes.
        f.harness.navigator().removeObserver(&appRouteObserver());
    }

    void shots()
    {
        LessonFixture f;
        f.seed("psalms-studies", "inProgress", true, false);
        // The helper gets one callback that opens the page and one that pops it, so it can show
        // the lesson anew when it needs to.
        saveThemeShots(f.harness, QStringLiteral("lesson-page"), [&] { f.open(); },
                       [&] { f.harness.navigator().pop(); });
    }

    // A word lesson teaches its words: each in its script with its sound, meaning, frequency and a
    // verse (labelled as the app labels references), and a button that makes a deck of them.
    void wordLessonTeaches()
    {
        LessonFixture f(false, true);
        // Replaces the built-in course before open(), which takes the first lesson from it.
        f.course = CourseMetadata::fromJson(json::parse(kWordCourse));
        QCOMPARE(f.course.lessons.front().sections.size(), size_t(2));   // the malformed ones are left out
        auto* page = f.open();
        QVERIFY(!page->findChild<LearnVideoPlayer*>());   // read, not watched
        // The object name is built from the Strong's key, so each word's labels can be searched
        // within its own widget.
        auto* god = page->findChild<QWidget*>(QStringLiteral("lessonWord.H430"));
        QVERIFY(god);
        QCOMPARE(god->findChild<QLabel*>(QStringLiteral("lessonWordOriginal"))->text(), QStringLiteral("אֱלֹהִים"));
        QCOMPARE(god->findChild<QLabel*>(QStringLiteral("lessonWordGloss"))->text(), QStringLiteral("God"));
        QCOMPARE(god->findChild<QLabel*>(QStringLiteral("lessonWordDetail"))->text(), QStringLiteral("ʾĕlōhîm  ·  2,602 times"));
        // The lesson lists four entries, but the plain string and the one without a key are
        // dropped. The escaped dot keeps names such as lessonWordOriginal and lessonWordGloss out
        // of the count.
        QCOMPARE(page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^lessonWord\\."))).size(), 2);
        const auto steps = page->findChildren<QLabel*>(QStringLiteral("lessonStep"));
        // The second step holds only spaces and is dropped. The number "1. " is added by the page;
        // it is not in the course text.
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps.front()->text(), QStringLiteral("1. Open the verse."));
        // Chips read "Genesis 1:1", not the link's book number.
        const auto verseChips = [&] {
            QStringList labels;
            for (auto* chip : page->findChildren<AppLinkChip*>())
                if (chip->link().startsWith(QStringLiteral("zyv://verse/")))
                    labels << chip->label();
            return labels;
        };
        // Polled, because the book name has to come from the corpus, which is read through a
        // worker. The two words give one chip each for 1:1 and the second section gives 1:2; its
        // "not a link" entry gives none.
        QTRY_COMPARE(verseChips(), (QStringList{QStringLiteral("Genesis 1:1"), QStringLiteral("Genesis 1:1"),
                                                QStringLiteral("Genesis 1:2")}));

        buttonOf(page, "lessonPractise")->click();
        // The click ends on the deck page, so waiting for that route also waits for the deck to be
        // made.
        QTRY_COMPARE(f.harness.navigator().top()->name(), routes::vocabDecks);
        auto shownDecks = f.decks->decks();
        QCOMPARE(shownDecks.size(), size_t(1));
        // The deck takes the lesson's title, not the course's, and holds the two words that were
        // kept.
        QCOMPARE(shownDecks.front().name, QStringLiteral("Hebrew words 1-10"));
        QCOMPARE(f.decks->items(shownDecks.front().deckId).size(), size_t(2));
        // Again: the same deck, not a second one.
        f.harness.navigator().pop();
        // The lesson has to be visible again before its button is pressed a second time.
        QTRY_VERIFY(buttonOf(page, "lessonPractise")->isVisible());
        buttonOf(page, "lessonPractise")->click();
        QTRY_COMPARE(f.harness.navigator().top()->name(), routes::vocabDecks);
        QCOMPARE(f.decks->decks().size(), size_t(1));
    }

    void verseLabels_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("label");
        QTest::newRow("book id") << "zyv://verse/1/2/8" << "Genesis 2:8";
        // The test's Book is given only an id and an English name, so the code GEN has to be
        // matched to book 1 by other means.
        QTest::newRow("book code") << "zyv://verse/GEN/2/8" << "Genesis 2:8";
        // Only Genesis is passed in, so book 40 has no name and gives no label.
        QTest::newRow("unknown book") << "zyv://verse/40/1/1" << "";
        // An extra version part in front of the book gives no label, although the verse itself is
        // known.
        QTest::newRow("a version") << "zyv://verse/web/1/2/8" << "";
        QTest::newRow("not a verse") << "zyv://strongs/H430" << "";
    }
    void verseLabels()
    {
        QFETCH(QString, link);
        QFETCH(QString, label);
        Book genesis;
        genesis.bookId = 1;
        genesis.nameEn = QStringLiteral("Genesis");
        // No label is compared as an empty string, which is how the rows write it.
        QCOMPARE(lessonVerseLabel(link, {genesis}).value_or(QString()), label);
    }

    void timestampLinks_data()
    {
        QTest::addColumn<double>("position");   // -1: none
        QTest::addColumn<QString>("tail");
        QTest::newRow("95.5") << 95.5 << "/96";
        // 0.5 becomes 1; rounding halves to the even number would give 0.
        QTest::newRow("half rounds away from zero") << 0.5 << "/1";
        // Positions are capped at 86400 seconds.
        QTest::newRow("100000") << 100000.0 << "/86400";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "/0";
        // Infinity goes to 0 and not to the cap, so values that are not finite are sorted out
        // before the limit is applied.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "/0";
        QTest::newRow("negative") << -3.0 << "/0";
        QTest::newRow("none") << -1.0 << "/0";
    }
    void timestampLinks()
    {
        QFETCH(double, position);
        QFETCH(QString, tail);
        // Only exactly -1.0 means no position. -3.0 is passed on, so its row tests how the helper
        // treats a real negative value, and NaN is passed on too because it equals nothing.
        const auto at = position == -1.0 ? std::nullopt : std::optional<double>(position);
        QCOMPARE(lessonTimestampAppLink(QStringLiteral("psalms-studies"), QStringLiteral("playlist-overview"), at),
                 QStringLiteral("zyv://lesson/psalms-studies/playlist-overview") + tail);
    }

    void pageActions()
    {
        LessonFixture f;
        auto* page = f.open();
        auto* actions = page->findChild<PageActionsButton*>(QStringLiteral("lessonPageActions"));
        QVERIFY(actions);
        QCOMPARE(actions->toolTip(), QStringLiteral("Page actions"));
        const auto targets = actions->visibleTargets();
        QCOMPARE(targets.size(), size_t(2));
        QCOMPARE(targets[0].resolveAppLink(), QStringLiteral("zyv://lesson/psalms-studies/playlist-overview"));
        QCOMPARE(targets[1].label, QStringLiteral("Open the Psalms Studies playlist timestamp"));
        // No video has reported a position on this page, so the timestamp link ends in 0, while
        // the plain lesson link above has no time part.
        QCOMPARE(targets[1].resolveAppLink(), QStringLiteral("zyv://lesson/psalms-studies/playlist-overview/0"));
    }

    void selectionResets()
    {
        LessonFixture f;
        f.seed("psalms-studies", "inProgress", true, false);
        // A copy, not a reference: push_back() below may move the vector's elements. Fields that
        // are not changed here stay the same as in the first lesson.
        auto second = f.course.lessons.front();
        second.id = QStringLiteral("second-lesson");
        second.title = QStringLiteral("Second lesson");
        second.order = 2;
        f.course.lessons.push_back(second);
        // Built by hand because open() passes no start time, and the 95 seconds are needed to see
        // them cleared later.
        auto* page = new LessonDetailScreen(f.harness.services, f.course, f.course.lessons.front(), 95);
        spawn(f.harness.navigator().push(std::make_unique<Route>(RouteSettings{LessonDetailScreen::kRouteName, {}},
                                                                 RouteKind::page, page)));
        QCoreApplication::processEvents();
        QCOMPARE(progressLine(page), QStringLiteral("Progress: Started"));
        auto* row = page->findChild<QPushButton*>(QStringLiteral("lessonCourseVideo.second-lesson"));
        QVERIFY(row);
        QVERIFY(page->findChild<QPushButton*>(QStringLiteral("lessonCourseVideo.playlist-overview"))->property("selected").toBool());
        row->click();
        QCOMPARE(page->selectedLesson().id, QStringLiteral("second-lesson"));
        // The start time belonged to the lesson the page was opened with, so choosing another one
        // must drop it.
        QVERIFY(!page->startSeconds());
        // The seeded record is for the first lesson, so the second one has none and shows as not
        // started.
        QTRY_COMPARE(progressLine(page), QStringLiteral("Progress: Not started"));
        // The page action must follow the selection and link to the lesson now shown.
        QCOMPARE(page->findChild<PageActionsButton*>(QStringLiteral("lessonPageActions"))->visibleTargets()[0].resolveAppLink(),
                 QStringLiteral("zyv://lesson/psalms-studies/second-lesson"));
    }

    void descriptionSummary_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("summary");
        // The first line is empty and the second holds only spaces and a carriage return. Both are
        // skipped, and the text after the first real line is left out.
        QTest::newRow("blank lines first") << "\n   \r\nIntroduction\nMore" << "Introduction";
        QTest::newRow("one line") << "  In the beginning  " << "In the beginning";
        QTest::newRow("blank") << " \n\t" << "";
    }
    void descriptionSummary()
    {
        QFETCH(QString, description);
        QFETCH(QString, summary);
        QCOMPARE(lessonDescriptionSummary(description), summary);
    }

    // Minutes are padded only when hours are shown. Hours are not turned into days: 100000 is 27 ×
    // 3600 + 46 × 60 + 40, so 27:46:40. Negative input is shown as zero.
    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("95") << qint64(95) << "1:35";
        QTest::newRow("an hour") << qint64(3600) << "1:00:00";
        QTest::newRow("100000") << qint64(100000) << "27:46:40";
        QTest::newRow("negative") << qint64(-5) << "0:00";
    }
    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(compactLessonDuration(seconds), text);
    }
};

ZYV_TEST_MAIN(TestLessonPage)
#include "tst_lesson_page.moc"
