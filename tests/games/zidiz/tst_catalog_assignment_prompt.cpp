// The catalogue question of the gloss game: which scopes may ask one, and the prompt's save,
// retry, grade, pause and owner handling against a sync service that saves, grades or fails.
#include "core/progression/scoring_v2/score_read_fixture.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "features/play/game_flow/scoring_prompt_observer.h"
#include "features/play/study_scope/study_scope.h"
#include "games/zidiz/catalog_assignment_prompt.h"
#include "shared/widgets/app_button.h"
#include "support/frame_harness.h"
#include "ui/color_contrast.h"

#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QTest>

#include <deque>

using namespace zyv;
using namespace zyv::test;

// Lets a StudyScope travel inside a QVariant, which is how addColumn and QFETCH carry it in the
// table of the language test. The macro specialises a Qt template, so it stands outside the test's
// own namespaces.
Q_DECLARE_METATYPE(zyv::StudyScope)

namespace tst_catalog_assignment_prompt {

namespace {

// What one scripted save does: notSaved finishes with false, saved finishes with true, and fails
// throws out of the task. The prompt has to treat the first and the last differently, since only a
// throw offers a retry.
enum class SaveOutcome { notSaved, saved, fails };

// The real service with its owner checks, whose server-facing answers a test scripts.
class ScriptedSync final : public ScoringEvidenceSyncService {
public:
    using ScoringEvidenceSyncService::ScoringEvidenceSyncService;

    // The arguments of one save attempt. An attempt that later fails is recorded too, so the tests
    // can compare what a retry sends with what the first try sent.
    struct SaveCall {
        std::optional<QString> choiceId;
        std::optional<QString> receiptId;
    };

    std::deque<SaveOutcome> outcomes;   // one a save; empty: not saved
    // At zero the save never suspends and is over within the call. A positive value keeps it
    // pending, which gives a test time to change something while the prompt is saving.
    int saveDelayMs = 0;
    std::vector<SaveCall> saves;
    std::optional<json> receipt;
    std::optional<json> state;
    bool stateFails = false;
    int uploads = 0;

    // The delivery itself is ignored. The default fixture answers with a receipt, whose id the
    // prompt must then send along with each save.
    QCoro::Task<std::optional<json>> acknowledgeProbeDelivery(json) override { co_return receipt; }

    QCoro::Task<bool> saveCatalogResponse(json, std::optional<QString> choiceId,
                                          std::optional<QString> receiptId) override
    {
        // Recorded before anything can suspend or throw, so the size of the list counts attempts,
        // not successes.
        saves.push_back({choiceId, receiptId});
        // The outcome is taken before the delay, so each call owns the entry that was first when
        // it began. front() and pop_front() are undefined on an empty deque, hence both checks.
        const SaveOutcome outcome = outcomes.empty() ? SaveOutcome::notSaved : outcomes.front();
        if (!outcomes.empty())
            outcomes.pop_front();
        if (saveDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(saveDelayMs));
        // Thrown after the delay, so the error reaches the prompt through the awaited task, as a
        // failing disk write would.
        if (outcome == SaveOutcome::fails)
            throw ScoringStateError(QStringLiteral("disk I/O error"));
        co_return outcome == SaveOutcome::saved;
    }

    QCoro::Task<> uploadCatalogResponse(ScoreSnapshotContext) override
    {
        // Only counted. The retry test uses the number to show that failed saves lead to no
        // upload.
        ++uploads;
        co_return;
    }

    QCoro::Task<std::optional<json>> catalogResponseState(json) override
    {
        // The failure wins over any scripted state, so a test can make the read after a successful
        // save break by itself.
        if (stateFails)
            throw ScoringFormatError(QStringLiteral("Expected a JSON object checkpoint."));
        co_return state;
    }
};

// A Hebrew question with three choices. The Hebrew text and its language code exercise
// right-to-left layout, and the ampersand in the third choice exercises the escaping of button
// labels.
const json kAssignment = {
    {"accountId", nullptr},
    {"localGeneration", 3},
    {"prompt", "בָּרָא"},
    {"language", "H"},
    {"choices",
     json::array({{{"choiceId", "c1"}, {"text", "to say"}},
                  {{"choiceId", "c2"}, {"text", "to create"}},
                  {{"choiceId", "c3"}, {"text", "bread & water"}}})},
};

// Owns the parts a prompt needs, in order of dependence: the sync service uses the database and
// lifecycle in scores, and the prompt uses the sync service. Members are destroyed in reverse
// order, so reordering these would leave one part pointing at another that is gone.
struct PromptFixture {
    ScoreReadFixture scores;
    std::unique_ptr<ScriptedSync> sync;
    std::unique_ptr<CatalogAssignmentPrompt> prompt;
    // How often the prompt asked the game to move on. The callback only counts, so the prompt
    // stays on screen and a test can go on using it afterwards.
    int continued = 0;

    PromptFixture()
    {
        // A plain pointer for the callback below to capture. The lifecycle stays owned by scores,
        // which outlives the service.
        ScoreSnapshotLifecycle* lifecycle = scores.lifecycle.get();
        // The base URL is on the local machine and the credentials callback yields none, so the
        // service has no account to sync for. The answers the prompt sees come from the overrides
        // above.
        sync = std::make_unique<ScriptedSync>(
            *scores.db, HttpScoringTransport(ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1"))),
            []() -> QCoro::Task<std::optional<ScoringSyncCredentials>> { co_return std::nullopt; },
            [lifecycle] { return lifecycle; });
        QVERIFY(scores.prepareGuest());
        sync->receipt = json{{"receiptId", "receipt-1"}};
    }

    // The prompt refers to the sync service and its callback captures this fixture, so it goes
    // first, while both are still whole.
    ~PromptFixture() { prompt.reset(); }

    // Shows the prompt and waits until it has been drawn once (its delivery is then acknowledged).
    void show(json assignment = kAssignment)
    {
        // The fixed clock makes the recorded time of an answer predictable. Calling show() again
        // replaces the earlier prompt but keeps the service, its recorded saves and the continue
        // count.
        prompt = std::make_unique<CatalogAssignmentPrompt>(
            std::move(assignment), *sync, [this] { ++continued; },
            [] { return *UtcTime::parse(QStringLiteral("2026-03-01T10:00:00.000Z")); });
        prompt->resize(480, 560);
        prompt->show();
        QVERIFY(QTest::qWaitForWindowExposed(prompt.get()));
        QTRY_VERIFY(prompt->timing().isReady());
    }

    // Finds a button by its exact label, hidden ones included, so callers check visibility
    // themselves. An ampersand must be given doubled, as Qt stores it. Returns null when no button
    // has the label.
    QPushButton* button(const QString& text) const
    {
        for (auto* b : prompt->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // Unlike button(), this counts only visible labels, so a message that exists but is hidden
    // does not pass as shown.
    bool shows(const QString& text) const
    {
        for (auto* label : prompt->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisible())
                return true;
        }
        return false;
    }
};

} // namespace

class TestCatalogAssignmentPrompt : public QObject {
    Q_OBJECT
private slots:
    void language_data();
    void language();
    void layout();
    void answerNotSavedContinuesAtOnce_data();
    void answerNotSavedContinuesAtOnce();
    void failedSaveRetriesTheFirstAnswer();
    void gradedTexts_data();
    void gradedTexts();
    void pausedDisablesEveryButton();
    void ownerChangeHidesIt();
    void ownerChangeDuringSaveChangesNothing();
    void themeShots();
};

void TestCatalogAssignmentPrompt::language_data()
{
    QTest::addColumn<StudyScope>("scope");
    QTest::addColumn<QString>("language");   // empty: none

    StudyScope greek;
    greek.languageCodes = {QStringLiteral("G")};
    // Set openly because a row below turns it on and expects no language. The base scope must be
    // one that may ask.
    greek.excludeProperNouns = false;
    QTest::newRow("greek") << greek << "G";
    // The same scope with its language given through the single code and the list left empty, so
    // both ways of naming a language are covered.
    StudyScope aramaic = greek;
    aramaic.languageCodes.clear();
    aramaic.languageCode = QStringLiteral("A");
    QTest::newRow("aramaic by its single code") << aramaic << "A";
    StudyScope s = greek;
    // Naming the whole corpus in the list restricts nothing, so the scope still gets its language.
    s.corpora = {StudyCorpus::all};
    QTest::newRow("the corpus all named") << s << "G";

    // Adds a row that expects no language. Each starts from a fresh copy of the accepted Greek
    // scope and changes one aspect, so a failing row points at the restriction that was let
    // through.
    auto none = [&](const char* name, const std::function<void(StudyScope&)>& change) {
        StudyScope scope = greek;
        change(scope);
        QTest::newRow(name) << scope << "";
    };
    none("two languages", [](StudyScope& x) { x.languageCodes = {"H", "G"}; });
    none("no language", [](StudyScope& x) { x.languageCodes.clear(); });
    none("unknown language", [](StudyScope& x) { x.languageCodes = {"L"}; });
    none("deck", [](StudyScope& x) {
        x.source = StudyScopeSource::deck;
        x.deckId = QStringLiteral("deck-1");
    });
    // The source stays as it was and only the id is set, so a leftover deck id alone is enough to
    // refuse the question.
    none("deck id on a focus scope", [](StudyScope& x) { x.deckId = QStringLiteral("deck-1"); });
    none("frequency range", [](StudyScope& x) { x.frequencyRanges = {FrequencyRange{10, 20}}; });
    none("minimum frequency", [](StudyScope& x) { x.minFrequency = 5; });
    none("part of speech", [](StudyScope& x) { x.partOfSpeechCodes = {"V"}; });
    none("stem", [](StudyScope& x) { x.stemCode = QStringLiteral("q"); });
    none("book range", [](StudyScope& x) { x.corpus = StudyCorpus::gospels; });
    none("custom start", [](StudyScope& x) {
        x.corpus = StudyCorpus::custom;
        x.customStartBook = 40;
    });
    none("proper nouns excluded", [](StudyScope& x) { x.excludeProperNouns = true; });
    none("context forms", [](StudyScope& x) { x.formSource = StudyFormSource::context; });
    none("explicit difficulty", [](StudyScope& x) { x.difficulty = StudyDifficulty::medium; });
}

void TestCatalogAssignmentPrompt::language()
{
    QFETCH(StudyScope, scope);
    QFETCH(QString, language);
    // No language and an empty string compare equal here, which is why an empty column can stand
    // for none.
    QCOMPARE(catalogAssignmentLanguage(scope).value_or(QString()), language);
}

void TestCatalogAssignmentPrompt::layout()
{
    PromptFixture f;
    f.show();
    QVERIFY(f.shows(QStringLiteral("Choose the meaning")));
    auto* text = f.prompt->findChild<QLabel*>(QStringLiteral("catalog-prompt-text"));
    // The direction follows the language of the assignment: "H" gives right to left here, and "G"
    // gives left to right at the end of the test.
    QCOMPARE(text->layoutDirection(), Qt::RightToLeft);
    // A QLabel left on its default format guesses whether its text is markup. Plain text shows the
    // prompt exactly as it came.
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // A single ampersand in a Qt button label marks a shortcut key and is not drawn, so "bread &
    // water" must be stored with two.
    QVERIFY(f.button(QStringLiteral("bread && water")));   // the ampersand is not a mnemonic
    QVERIFY(f.button(QStringLiteral("I don't know"))->isVisible());
    // Continue already exists but stays hidden until there is a saved answer to move on from.
    QVERIFY(!f.button(QStringLiteral("Continue"))->isVisible());
    // Text buttons are the app's text buttons, which keep their label readable on the page in
    // either theme.
    auto* dontKnow = qobject_cast<AppButton*>(f.button(QStringLiteral("I don't know")));
    QVERIFY(dontKnow);
    QCOMPARE(dontKnow->buttonStyle(), AppButton::Style::text);
    QCOMPARE(f.prompt->receiptId(), std::optional<QString>(QStringLiteral("receipt-1")));

    json greek = kAssignment;
    greek["language"] = "G";
    greek["prompt"] = "λόγος";
    f.show(greek);
    QCOMPARE(f.prompt->findChild<QLabel*>(QStringLiteral("catalog-prompt-text"))->layoutDirection(), Qt::LeftToRight);
}

void TestCatalogAssignmentPrompt::answerNotSavedContinuesAtOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("choiceId");   // empty: none
    QTest::addColumn<bool>("answered");
    QTest::newRow("a choice") << "to create" << "c2" << true;
    QTest::newRow("I don't know") << "I don't know" << "" << false;
}

// No outcome is scripted, so the save finishes with false. That is not an error: the prompt shows
// no message and asks the game to move on by itself, once.
void TestCatalogAssignmentPrompt::answerNotSavedContinuesAtOnce()
{
    QFETCH(QString, button);
    QFETCH(QString, choiceId);
    QFETCH(bool, answered);
    PromptFixture f;
    f.show();
    QTest::mouseClick(f.button(button), Qt::LeftButton);
    QTRY_COMPARE(f.continued, 1);
    QCOMPARE(f.sync->saves.size(), size_t(1));
    QCOMPARE(f.sync->saves[0].choiceId.value_or(QString()), choiceId);
    QCOMPARE(f.sync->saves[0].receiptId, std::optional<QString>(QStringLiteral("receipt-1")));
    QVERIFY(!f.shows(QStringLiteral("Your answer could not be saved on this device.")));

    // The timing is finished once, as answered only for a choice.
    QVERIFY(f.prompt->timing().isFinished());
    const json& timing = f.prompt->observation()->at("timing");
    QCOMPARE(textOf(f.prompt->observation()->at("policy")), QStringLiteral("native-active-first-response-v1"));
    QCOMPARE(textOf(timing.at("inputClass")), QStringLiteral("mouse"));
    QCOMPARE(textOf(timing.at("deviceClass")), QStringLiteral("desktop"));
    QCOMPARE(textOf(timing.at("occurredAt")), QStringLiteral("2026-03-01T10:00:00.000Z"));
    const json& reasons = timing.at("invalidationReasons");
    const bool interrupted = std::find(reasons.begin(), reasons.end(), json("interrupted")) != reasons.end();
    QCOMPARE(interrupted, !answered);
}

void TestCatalogAssignmentPrompt::failedSaveRetriesTheFirstAnswer()
{
    PromptFixture f;
    // Taken in order: the click on the answer fails, the first retry fails, and the second retry
    // saves, which makes three attempts in all.
    f.sync->outcomes = {SaveOutcome::fails, SaveOutcome::fails, SaveOutcome::saved};
    f.show();
    QTest::mouseClick(f.button(QStringLiteral("to create")), Qt::LeftButton);
    QTRY_VERIFY(f.shows(QStringLiteral("Your answer could not be saved on this device.")));
    QCOMPARE(f.continued, 0);
    // The first answer stands. After a failed save the learner can retry or go on, but cannot pick
    // another choice.
    QVERIFY(!f.button(QStringLiteral("to say"))->isEnabled());
    QVERIFY(!f.button(QStringLiteral("I don't know"))->isVisible());
    // Kept as text so that the end of the test can show that retrying neither measures the answer
    // again nor changes its observation.
    const QString observed = encodeScoringJson(*f.prompt->observation());

    QTest::mouseClick(f.button(QStringLiteral("Retry saving")), Qt::LeftButton);
    // Waits for the second attempt itself first, because the message of the first failure could
    // already satisfy the next check.
    QTRY_COMPARE(f.sync->saves.size(), size_t(2));
    QTRY_VERIFY(f.shows(QStringLiteral("Your answer could not be saved on this device.")));
    QTest::mouseClick(f.button(QStringLiteral("Continue without saving")), Qt::LeftButton);
    // Moving on without saving calls the callback once. The later Continue makes it two.
    QCOMPARE(f.continued, 1);

    QTest::mouseClick(f.button(QStringLiteral("Retry saving")), Qt::LeftButton);
    QTRY_VERIFY(f.shows(QStringLiteral("Answer saved.")));
    QVERIFY(!f.button(QStringLiteral("Retry saving"))->isVisible());
    QCOMPARE(f.sync->saves.size(), size_t(3));
    for (const auto& call : f.sync->saves) {
        QCOMPARE(call.choiceId, std::optional<QString>(QStringLiteral("c2")));
        QCOMPARE(call.receiptId, std::optional<QString>(QStringLiteral("receipt-1")));
    }
    QCOMPARE(encodeScoringJson(*f.prompt->observation()), observed);
    // One upload for three attempts: only the save that succeeded is followed by one.
    QCOMPARE(f.sync->uploads, 1);
    QTest::mouseClick(f.button(QStringLiteral("Continue")), Qt::LeftButton);
    QCOMPARE(f.continued, 2);
}

void TestCatalogAssignmentPrompt::gradedTexts_data()
{
    QTest::addColumn<QString>("state");   // JSON text; empty: no stored state
    QTest::addColumn<bool>("stateFails");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no state") << "" << false << "Answer saved.";
    QTest::newRow("no grade") << R"({"generation":3})" << false << "Answer saved.";
    // The test clicks c1 although this grade names c2 as right, so the text shown follows the
    // "correct" flag and not a comparison of ids.
    QTest::newRow("correct") << R"({"grade":{"correct":true,"correctChoiceId":"c2"}})" << false << "Correct.";
    // The right choice is looked up by its id, c3, and shown by its text. This is a label, not a
    // button, so the ampersand stays single.
    QTest::newRow("wrong") << R"({"grade":{"correct":false,"correctChoiceId":"c3"}})" << false
                           << "Answer: bread & water";
    // No choice of the assignment has the id c9, so there is no text to show and the prompt falls
    // back to the plain saved message.
    QTest::newRow("unknown right choice") << R"({"grade":{"correct":false,"correctChoiceId":"c9"}})" << false
                                          << "Answer saved.";
    // The answer is already saved when its state is read, so a failing read must not look like a
    // failing save.
    QTest::newRow("reading fails") << "" << true << "Answer saved.";
}

void TestCatalogAssignmentPrompt::gradedTexts()
{
    QFETCH(QString, state);
    QFETCH(bool, stateFails);
    QFETCH(QString, shown);
    PromptFixture f;
    f.sync->outcomes = {SaveOutcome::saved};
    if (!state.isEmpty())
        f.sync->state = jsonutil::parse(state);
    f.sync->stateFails = stateFails;
    f.show();
    QTest::mouseClick(f.button(QStringLiteral("to say")), Qt::LeftButton);
    QTRY_VERIFY(f.shows(shown));
    QVERIFY(f.button(QStringLiteral("Continue"))->isVisible());
    // A saved answer waits for the learner to press Continue, unlike one that was not kept, which
    // moves on at once.
    QCOMPARE(f.continued, 0);
}

// Pauses the prompt at each of its three stages, unanswered, save failed and saved, because each
// offers different buttons.
void TestCatalogAssignmentPrompt::pausedDisablesEveryButton()
{
    PromptFixture f;
    f.sync->outcomes = {SaveOutcome::fails, SaveOutcome::saved};
    f.show();
    f.prompt->setPaused(true);
    QVERIFY(f.prompt->observer()->configuration().paused);
    for (const char* text : {"to say", "to create", "I don't know"})
        QVERIFY(!f.button(QString::fromUtf8(text))->isEnabled());
    QTest::mouseClick(f.button(QStringLiteral("to say")), Qt::LeftButton);
    QVERIFY(f.sync->saves.empty());
    // The ignored click must not close the timing either, or the real answer after the pause would
    // have nothing left to measure.
    QVERIFY(!f.prompt->timing().isFinished());

    f.prompt->setPaused(false);
    QTest::mouseClick(f.button(QStringLiteral("to say")), Qt::LeftButton);
    QTRY_VERIFY(f.shows(QStringLiteral("Your answer could not be saved on this device.")));
    f.prompt->setPaused(true);
    QVERIFY(!f.button(QStringLiteral("Retry saving"))->isEnabled());
    QVERIFY(!f.button(QStringLiteral("Continue without saving"))->isEnabled());
    f.prompt->setPaused(false);
    QTest::mouseClick(f.button(QStringLiteral("Retry saving")), Qt::LeftButton);
    QTRY_VERIFY(f.shows(QStringLiteral("Answer saved.")));
    f.prompt->setPaused(true);
    QVERIFY(!f.button(QStringLiteral("Continue"))->isEnabled());
}

void TestCatalogAssignmentPrompt::ownerChangeHidesIt()
{
    PromptFixture f;
    f.show();
    QVERIFY(f.prompt->isCurrent());
    // The change itself is empty. Running it through the user-scoped storage is what ends the
    // current ownership, and the prompt has to notice that without being touched.
    f.scores.db->mutateUserScopedStorage([] {});
    QTRY_VERIFY(!f.prompt->observer()->isVisible());
    QVERIFY(!f.prompt->isCurrent());
    // A click that still reaches a button is a no-op.
    f.button(QStringLiteral("to say"))->click();
    QVERIFY(f.sync->saves.empty());
    QVERIFY(!f.prompt->isAnswered());

    // A prompt started without a current owner never shows.
    f.prompt.reset();
    f.sync->dispose();
    auto stale = std::make_unique<CatalogAssignmentPrompt>(kAssignment, *f.sync, [] {});
    QVERIFY(!stale->isCurrent());
    // isVisible() would be false for a child of any window not yet shown. isHidden() tells that it
    // was hidden on purpose and would stay so when its parent appears.
    QVERIFY(stale->observer()->isHidden());
}

void TestCatalogAssignmentPrompt::ownerChangeDuringSaveChangesNothing()
{
    PromptFixture f;
    // Keeps the save pending long enough for the owner to change between the click and its result.
    f.sync->saveDelayMs = 50;
    f.show();
    QTest::mouseClick(f.button(QStringLiteral("to create")), Qt::LeftButton);
    QVERIFY(f.prompt->isSaving());
    f.scores.db->mutateUserScopedStorage([] {});
    QTRY_VERIFY(!f.prompt->isSaving());
    // The answer was not kept, but the prompt belongs to an owner who left: the game is not moved on.
    QCOMPARE(f.continued, 0);
    QVERIFY(!f.prompt->observer()->isVisible());
}

void TestCatalogAssignmentPrompt::themeShots()
{
    // Hebrew unanswered beside Greek after a failed save.
    PromptFixture f;
    f.sync->outcomes = {SaveOutcome::fails, SaveOutcome::fails, SaveOutcome::fails};   // a build and one a theme
    test::FrameHarness harness({}, QSize(820, 560), true);
    harness.push(QStringLiteral("/game"));
    QWidget* page = harness.top();
    json greek = kAssignment;
    greek["language"] = "G";
    greek["prompt"] = "λόγος";
    greek["choices"] = json::array({{{"choiceId", "g1"}, {"text", "word"}}, {{"choiceId", "g2"}, {"text", "light"}}});
    // Builds the page from nothing. It runs once for the check below and again for each theme, so
    // it must first remove what the last run left.
    auto build = [&] {
        qDeleteAll(page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        // Qt refuses a second layout on a widget that still has one, so the old one goes before
        // the new row is made.
        delete page->layout();
        auto* row = new QHBoxLayout(page);
        row->addWidget(new CatalogAssignmentPrompt(kAssignment, *f.sync, [] {}));
        auto* failed = new CatalogAssignmentPrompt(greek, *f.sync, [] {});
        row->addWidget(failed);
        page->show();
        // Lets the event loop draw both prompts before the click. The second wait, after it, lets
        // the failed save show its message.
        QTest::qWait(50);
        for (auto* b : failed->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1String("light"))
                b->click();
        }
        QTest::qWait(50);
    };
    build();
    QVERIFY(page->findChildren<CatalogAssignmentPrompt*>().at(1)->isAnswered());
    test::saveThemeShots(harness, QStringLiteral("catalog-assignment-prompt"), build);
    qDeleteAll(page->findChildren<CatalogAssignmentPrompt*>());
}

ZYV_TEST_MAIN(TestCatalogAssignmentPrompt)
} // namespace tst_catalog_assignment_prompt
#include "tst_catalog_assignment_prompt.moc"
