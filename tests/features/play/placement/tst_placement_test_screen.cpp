// The placement test page with the application's own services, the real corpus and a signed-in
// learner from a fake account server: setup, planning, answering and a whole segment to the end.
#include "app/app_component.h"
#include "settings/display_settings.h"
#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/user_data/user_database.h"
#include "features/play/placement/placement_test_screen.h"
#include "platform/http/zyv_api_config.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/real_corpus.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

struct AppHarness : FrameDriver {
    static constexpr int kThemeSettleMs = AppComponent::kThemeAnimationMs + 100;

    // One home for the whole program: the corpus the Read section installs at start is opened
    // once per process, in the home of the first app.
    static TestHome& home()
    {
        static TestHome shared;
        return shared;
    }

    FakeAccountServer accounts;
    QWidget window;
    ZYVApp* app = nullptr;
    ServiceContainer& services;

    explicit AppHarness(bool signedIn = true) : services((home(), makeApp()))
    {
        if (signedIn) {
            UserAccessProfile profile;
            profile.status = AccountStatus::signedIn;
            profile.userId = QStringLiteral("learner-1");
            accounts.signIn(services.get<UserProfileController>(), profile);
            // The learner's own storage is ready before the test begins (an earlier case may
            // have left another learner's profile in the shared home).
            auto& lifecycle = services.get<ScoreSnapshotLifecycle>();
            for (int i = 0; i < 200 && !(lifecycle.storageReady() && lifecycle.actualAccountId() == profile.userId); ++i)
                QTest::qWait(25);
        }
        QCoreApplication::processEvents();
    }

    ServiceContainer& makeApp()
    {
        qputenv("ZYV_API_BASE_URL", accounts.baseUrl().toUtf8());
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(900, 720));
        return app->services();
    }

    ~AppHarness()
    {
        delete app;
        qunsetenv("ZYV_API_BASE_URL");
    }

    PlacementTestScreen* open()
    {
        push(routes::placementTest);
        auto* screen = qobject_cast<PlacementTestScreen*>(top());
        return screen;
    }
};

QList<QPushButton*> choices(QWidget* screen)
{
    QList<QPushButton*> out;
    for (auto* b : screen->findChildren<QPushButton*>(QStringLiteral("placementChoice")))
        if (b->isVisible())
            out << b;
    return out;
}

QPushButton* choiceFor(QWidget* screen, const QString& text)
{
    for (auto* b : choices(screen))
        if (b->property("choice").toString() == text)
            return b;
    return nullptr;
}

void chooseOnly(PlacementTestScreen* screen, std::set<BiblicalLanguage> languages, std::set<LanguageSkill> skills)
{
    for (auto language : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek})
        screen->setLanguage(language, languages.count(language) > 0);
    for (auto skill : {LanguageSkill::reading, LanguageSkill::vocabulary, LanguageSkill::morphology,
                       LanguageSkill::comprehension})
        screen->setSkill(skill, skills.count(skill) > 0);
}

// Runs a task on the event loop and gives its result (a default one when it does not end in time).
template <typename T>
T runTaskResult(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    spawn([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> { *o = co_await std::move(t); }(
              std::move(task), out),
          "test");
    for (int i = 0; i < 100 && !out->has_value(); ++i)
        QTest::qWait(50);
    return out->value_or(T{});
}

// Presses the button of the dialog on top that reads `label`.
bool pressDialog(Navigator& navigator, const QString& label)
{
    for (auto* b : navigator.findChildren<QPushButton*>(QStringLiteral("dialogAction")))
        if (b->isVisible() && b->text() == label) {
            b->click();
            return true;
        }
    return false;
}

} // namespace

class TestPlacementTestScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void signedOutSeesOnlyTheNote()
    {
        AppHarness app(false);
        auto* screen = app.open();
        QVERIFY(screen);
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("placementSignedOut")));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("beginPlacement")));
        // Leaving is always allowed.
        QVERIFY(runTaskResult(app.navigator().maybePop()));
    }

    void planFollowsTheFixedOrder()
    {
        AppHarness app;
        auto* screen = app.open();
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("comprehensionNote")));
        chooseOnly(screen, {BiblicalLanguage::greek, BiblicalLanguage::hebrew},
                   {LanguageSkill::comprehension, LanguageSkill::reading});
        screen->start();
        QCOMPARE(screen->segments().size(), size_t(3));
        QCOMPARE(screen->segments()[0].skill, LanguageSkill::reading);
        QCOMPARE(screen->segments()[1].skill, LanguageSkill::comprehension);
        QCOMPARE(screen->segments()[1].language, BiblicalLanguage::hebrew);
        QCOMPARE(screen->segments()[2].language, BiblicalLanguage::greek);
        // Removing Hebrew drops comprehension from the choices.
        screen->setLanguage(BiblicalLanguage::hebrew, false);
        QVERIFY(!screen->selectedSkills().count(LanguageSkill::comprehension));
    }

    void nothingChosenStaysOnSetup()
    {
        AppHarness app;
        auto* screen = app.open();
        chooseOnly(screen, {}, {LanguageSkill::reading});
        screen->start();
        QVERIFY(screen->segments().empty());
        QCOMPARE(app.snackText(), QStringLiteral("Choose at least one language and one segment."));
    }

    // Begin pressed while the profile's storage is being prepared for its owner: nothing starts,
    // the learner is told, and Begin works once the storage is ready.
    void beginWhileStorageChangesHands()
    {
        AppHarness app;
        auto* screen = app.open();
        chooseOnly(screen, {BiblicalLanguage::hebrew}, {LanguageSkill::reading});
        auto& lifecycle = app.services.get<ScoreSnapshotLifecycle>();
        const auto preparation = lifecycle.beginStoragePreparation();
        screen->findChild<QPushButton*>(QStringLiteral("beginPlacement"))->click();
        QVERIFY(screen->segments().empty());
        QCOMPARE(app.snackText(), QStringLiteral("Profile storage changed. Start placement again."));
        lifecycle.finishStoragePreparation(preparation, lifecycle.actualAccountId());
        QVERIFY(lifecycle.storageReady());
        // The score policy follows the storage on the next turn of the event loop.
        const auto policyCurrent = [&] {
            try {
                app.services.get<ScoreConsumerPolicy>().captureOperation();
                return true;
            } catch (const StaleScoreSnapshot&) {
                return false;
            }
        };
        QTRY_VERIFY(policyCurrent());
        screen->findChild<QPushButton*>(QStringLiteral("beginPlacement"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 20000);
    }

    void firstQuestionAfterTheStartScore()
    {
        AppHarness app;
        auto* screen = app.open();
        chooseOnly(screen, {BiblicalLanguage::hebrew}, {LanguageSkill::reading});
        screen->start();
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 20000);
        // A learner without a score starts at 500, level 2, with the segment's own cap.
        QCOMPARE(screen->estimator()->rawScore(), 500);
        QCOMPARE(screen->estimator()->currentLevel(), 2);
        QCOMPARE(screen->estimator()->maximumQuestions(), 14);
        QCOMPARE(choices(screen).size(), 4);
        auto* prompt = screen->findChild<QLabel*>(QStringLiteral("roundPrompt"));
        QCOMPARE(prompt->layoutDirection(), Qt::RightToLeft);
        QVERIFY(prompt->font().families().contains(QStringLiteral("Ezra SIL")));

        // Two quick taps: one answer.
        auto* first = choices(screen).at(0);
        auto* second = choices(screen).at(1);
        first->click();
        second->click();
        QVERIFY(!second->isEnabled() || !choices(screen).contains(second));
        QTRY_VERIFY2_WITH_TIMEOUT(!screen->capturing() && screen->estimator()->answeredCount() == 1,
                                  qPrintable(app.snackText()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 10000);
        QCOMPARE(screen->estimator()->answeredCount(), 1);
    }

    void backAsksWhileRunningAndLeavesOnSetup()
    {
        AppHarness app;
        auto* screen = app.open();
        const int depth = app.navigator().depth();
        chooseOnly(screen, {BiblicalLanguage::hebrew}, {LanguageSkill::vocabulary});
        screen->start();
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 20000);
        spawn(app.navigator().maybePop(), "back");
        QTRY_COMPARE(app.navigator().depth(), depth + 1);   // the discard dialog
        app.navigator().pop();                               // dismissed: the page stays
        QTRY_COMPARE(app.navigator().depth(), depth);
        QCOMPARE(app.top(), screen);

        AppHarness fresh;
        auto* setup = fresh.open();
        QVERIFY(setup);
        const int before = fresh.navigator().depth();
        QVERIFY(runTaskResult(fresh.navigator().maybePop()));
        QCOMPARE(fresh.navigator().depth(), before - 1);
    }

    // Back pressed while an answer is being stored: the page stays and asks nothing; the answer
    // then goes through.
    void backWhileStoringDoesNothing()
    {
        AppHarness app;
        auto* screen = app.open();
        const int depth = app.navigator().depth();
        chooseOnly(screen, {BiblicalLanguage::hebrew}, {LanguageSkill::vocabulary});
        screen->start();
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 20000);
        auto* evidence = app.services.find<ScoringEvidenceService>();
        QVERIFY(evidence);
        bool storing = false;
        auto popped = std::make_shared<std::optional<bool>>();
        // The evidence store notifies while it saves, inside the capture.
        connect(evidence, &ChangeNotifier::changed, screen, [&] {
            if (!screen->capturing() || storing)
                return;
            storing = true;
            spawn([](Navigator* n, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
                *out = co_await n->maybePop();
            }(&app.navigator(), popped),
                  "back");
        });
        choices(screen).at(0)->click();
        QTRY_VERIFY(popped->has_value());
        QVERIFY(storing);
        QVERIFY(!**popped);
        QCOMPARE(app.navigator().depth(), depth);   // no discard dialog
        QCOMPARE(app.top(), screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->estimator()->answeredCount() == 1, 10000);
    }

    // Skipping the one planned segment saves at once and shows a completion with nothing in it.
    void skippingTheOnlySegment()
    {
        AppHarness app;
        auto* screen = app.open();
        chooseOnly(screen, {BiblicalLanguage::greek}, {LanguageSkill::vocabulary});
        screen->start();
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 20000);
        const int depth = app.navigator().depth();
        screen->findChild<QPushButton*>(QStringLiteral("skipSegment"))->click();
        QTRY_COMPARE(app.navigator().depth(), depth + 1);
        QVERIFY(pressDialog(app.navigator(), QStringLiteral("Skip")));
        QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget*>(QStringLiteral("placementCompleteView")), 20000);
        QVERIFY(!screen->isRunning());
        QVERIFY(screen->findChildren<QLabel*>(QStringLiteral("tileTitle")).isEmpty());
        QVERIFY(screen->findChild<QPushButton*>(QStringLiteral("placementDone")));
        // Nothing running: leaving asks nothing.
        QVERIFY(runTaskResult(app.navigator().maybePop()));
        QCOMPARE(app.navigator().depth(), depth - 1);
    }

    // Another learner signs in while a question is shown: back to setup, with the same choices,
    // and the shown question no longer takes an answer.
    void ownerSwitchReturnsToSetup()
    {
        AppHarness app;
        auto* screen = app.open();
        chooseOnly(screen, {BiblicalLanguage::hebrew}, {LanguageSkill::vocabulary});
        screen->start();
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 20000);
        QPointer<QPushButton> stale = choices(screen).at(0);
        auto& db = app.services.get<UserDatabase>().database();
        UserAccessProfile other;
        other.status = AccountStatus::signedIn;
        other.userId = QStringLiteral("learner-2");
        app.accounts.signIn(app.services.get<UserProfileController>(), other);
        QTRY_VERIFY_WITH_TIMEOUT(screen->segments().empty(), 10000);
        QTRY_COMPARE(app.snackText(), QStringLiteral("Profile storage changed. Start placement again."));
        QVERIFY(!screen->round().has_value());
        QCOMPARE(screen->selectedLanguages(), (std::set<BiblicalLanguage>{BiblicalLanguage::hebrew}));
        QCOMPARE(screen->selectedSkills(), (std::set<LanguageSkill>{LanguageSkill::vocabulary}));
        QTRY_VERIFY(screen->findChild<QPushButton*>(QStringLiteral("beginPlacement")));
        QVERIFY(screen->findChild<QPushButton*>(QStringLiteral("chipHebrew"))->isChecked());
        QVERIFY(!screen->findChild<QPushButton*>(QStringLiteral("chipGreek"))->isChecked());
        const auto attempts = db.queryOne(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"))->at(0).toLongLong();
        if (stale)
            stale->click();
        QTest::qWait(100);
        QCOMPARE(db.queryOne(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"))->at(0).toLongLong(), attempts);
        QVERIFY(!screen->estimator() || screen->estimator()->answeredCount() == 0);
    }

    // The eight sentences of a comprehension segment come back for review with the learner's
    // answers; a retake starts the segment afresh with an empty review.
    void comprehensionReviewAndRetake()
    {
        AppHarness app;
        auto* screen = app.open();
        chooseOnly(screen, {BiblicalLanguage::hebrew}, {LanguageSkill::comprehension});
        screen->start();
        QCOMPARE(screen->segments().size(), size_t(1));
        QStringList sentences;
        for (int i = 0; i < 8; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 10000);
            QCOMPARE(screen->estimator()->maximumQuestions(), 8);
            sentences << screen->round()->prompt;
            auto* button = choiceFor(screen, QStringLiteral("I don't know"));
            QVERIFY(button);
            button->click();
            QTRY_VERIFY_WITH_TIMEOUT(!screen->capturing(), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget*>(QStringLiteral("continueSegment")), 10000);
        QToolButton* toggle = nullptr;
        for (auto* t : screen->findChildren<QToolButton*>(QStringLiteral("sentenceReviewToggle")))
            if (t->isVisible())
                toggle = t;
        QVERIFY(toggle);
        toggle->click();
        QStringList reviewed;
        int dontKnow = 0;
        for (auto* label : screen->findChildren<QLabel*>()) {
            if (!label->isVisible())
                continue;   // the review is open; earlier views wait for deletion
            if (sentences.contains(label->text()))
                reviewed << label->text();
            if (label->text().endsWith(QStringLiteral("\nYour answer: I don't know")))
                ++dontKnow;
        }
        QCOMPARE(reviewed, sentences);   // in answer order
        QCOMPARE(dontKnow, 8);
        // A theme switch builds the view again, with the review closed.
        saveThemeShots(app, QStringLiteral("placement-comprehension-review"), [&] {
            for (auto* t : screen->findChildren<QToolButton*>(QStringLiteral("sentenceReviewToggle")))
                if (t->isVisible() && !t->isChecked())
                    t->click();
        });

        screen->findChild<QPushButton*>(QStringLiteral("retakeSegment"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value(), 10000);
        QCOMPARE(screen->estimator()->answeredCount(), 0);
        QVERIFY(sentences.contains(screen->round()->prompt));   // asked again after the retake
        QVERIFY(screen->isRunning());
    }

    // A new learner answers a whole Hebrew reading segment by pressing the options, sees the
    // segment result, continues and reaches the completion view.
    void wholeSegmentToCompletion()
    {
        AppHarness app;
        auto* screen = app.open();
        chooseOnly(screen, {BiblicalLanguage::hebrew}, {LanguageSkill::reading});
        saveThemeShots(app, QStringLiteral("placement-setup"), [] {});
        QVERIFY(app.window.findChild<QPushButton*>(QStringLiteral("beginPlacement")));
        app.window.findChild<QPushButton*>(QStringLiteral("beginPlacement"))->click();
        QSet<QString> prompts;
        for (int i = 0; i < 14; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(screen->round().has_value() || screen->findChild<QWidget*>(QStringLiteral("continueSegment")), 20000);
            if (!screen->round())
                break;
            if (i == 0)
                saveThemeShots(app, QStringLiteral("placement-question"), [] {});
            QVERIFY(!prompts.contains(screen->round()->prompt));
            prompts.insert(screen->round()->prompt);
            // Right answers first, then misses, as someone who knows only the easy forms.
            const QString pick = i < 5 ? screen->round()->answer : QStringLiteral("I don't know");
            auto* button = choiceFor(screen, pick);
            QVERIFY(button);
            button->click();
            QTRY_VERIFY_WITH_TIMEOUT(!screen->capturing(), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget*>(QStringLiteral("continueSegment")), 20000);
        QVERIFY(prompts.size() >= 8);
        saveThemeShots(app, QStringLiteral("placement-segment-result"), [] {});
        const auto tiles = screen->findChildren<QLabel*>(QStringLiteral("tileTitle"));
        QVERIFY(!tiles.isEmpty());
        QCOMPARE(tiles.front()->text(), QStringLiteral("Segment complete"));   // a provisional field
        screen->findChild<QPushButton*>(QStringLiteral("continueSegment"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget*>(QStringLiteral("placementCompleteView")), 20000);
        QVERIFY(!screen->isRunning());
        saveThemeShots(app, QStringLiteral("placement-complete"), [] {});
        // The completion view's own rows: the segment result it replaced may not be deleted yet.
        const auto rows = screen->findChild<QWidget*>(QStringLiteral("placementCompleteView"))
                              ->findChildren<QLabel*>(QStringLiteral("tileTitle"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front()->text(), QStringLiteral("Hebrew Reading"));
        // The answers reached the evidence store under the placement game.
        auto& db = app.services.get<UserDatabase>().database();
        QVERIFY(db.queryOne(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"))->at(0).toLongLong() >= 8);
    }

};

ZYV_QTEST_MAIN(TestPlacementTestScreen)
#include "tst_placement_test_screen.moc"
