// The scoring hooks over the real evidence service and user database: focus responses, deck
// assessments, what the evidence record is given, and failed saves.
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "platform/crypto/crypto.h"
#include "support/error_text.h"
#include "support/game_hooks_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The task kind glossPrompt fills in by default; readingUnitAndProbePolicy replaces it with the
// kind of its row.
const QString kGloss = QStringLiteral("zidiz.gloss-recognition");

// Builds twelve items, H1 to H12, with distinct prompts and answers. The size matters:
// readingUnitAndProbePolicy expects a candidateCount of 12 in the record. H430, the word
// glossPrompt asks about, is not among them.
StudyScopePoolResult smallPool()
{
    StudyScopePoolResult pool;
    for (int i = 1; i <= 12; ++i) {
        StudyScopePoolItem item;
        item.id = QStringLiteral("H%1").arg(i);
        item.prompt = QStringLiteral("word%1").arg(i);
        item.answer = QStringLiteral("gloss %1").arg(i);
        pool.items.push_back(item);
    }
    return pool;
}

// Fills a complete report for one four-choice question about H430, so a test changes just the
// fields it is about. An empty correct stands for a question left without an answer, as in a skip.
// The snapshot is kept as a bare pointer, so the caller's snapshot has to live until the report
// has been captured.
ScoringPromptReport glossPrompt(const QString& questionKey, std::optional<bool> correct,
                                const ScoringSelectionSnapshot* snapshot = nullptr)
{
    ScoringPromptReport p;
    p.choiceCount = 4;
    p.contentId = QStringLiteral("H430");
    p.correct = correct;
    p.skillId = QStringLiteral("vocabulary");
    p.language = BiblicalLanguage::hebrew;
    p.promptText = QStringLiteral("אֱלֹהִים");
    p.questionKey = questionKey;
    p.selectionSnapshot = snapshot;
    p.taskKind = kGloss;
    p.unitId = QStringLiteral("H430");
    return p;
}

} // namespace

// Qt Test runs the private slots and pairs each one with the _data slot of the same name, once per
// row; the static helpers above the slots are not run as tests. Tests that need a database create
// their own GameHooksFixture, so row counts start from zero and one row's failure leaves nothing
// behind for the next.
class TestScoringHooks : public QObject {
    Q_OBJECT

    // The record stored last.
    static json storedRecord(GameHooksFixture& f)
    {
        // The highest rowid is the last insert. An empty table gives a null json, on which the
        // at() calls in the tests throw instead of passing quietly.
        const auto row = f.db().queryOne(QStringLiteral("SELECT payload FROM scoring_attempts ORDER BY rowid DESC LIMIT 1"));
        return row ? decodeScoringJson(row->at(0).toString()) : json();
    }
    static int64_t attemptRows(GameHooksFixture& f)
    {
        // COUNT(*) yields one row even for an empty table, so the result is dereferenced without a
        // check.
        return f.db().queryOne(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"))->at(0).toLongLong();
    }
    // Captures and waits for the save.
    static json captureStored(GameHooksFixture& f, GameSession& session, const ScoringPromptReport& prompt,
                              ScoringPromptOptions options = {})
    {
        // The options are taken by value and moved on; the prompt is just referenced, with its
        // snapshot pointer, and both belong to the calling test, which outlives this call.
        auto task = captureScoringV2(f.context(), session, prompt, std::move(options));
        // No task means that no evidence will be saved. Returning null here keeps an older row
        // from being taken for this answer's record.
        if (!task)
            return json();
        // The save happens while the task runs, so the row can be read back only after runTask
        // returns.
        runTask(std::move(*task));
        return storedRecord(f);
    }

private slots:
    // The correct column is what the player gave and the expected column is what the session
    // keeps, and they part in three rows: a skip gives nothing but is kept as 0, a right answer
    // after help is also kept as 0, and a probe answer leaves no focus response at all.
    void focusResponse_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("correct");   // -1: none
        QTest::addColumn<bool>("assisted");
        QTest::addColumn<bool>("probe");
        QTest::addColumn<int>("expected");  // -1: no response recorded
        QTest::addColumn<bool>("interrupted");
        QTest::newRow("right") << "answered" << 1 << false << false << 1 << false;
        QTest::newRow("wrong") << "answered" << 0 << false << false << 0 << false;
        QTest::newRow("skipped") << "skip" << -1 << false << false << 0 << true;
        QTest::newRow("right after help") << "answered" << 1 << true << false << 0 << false;
        QTest::newRow("probe") << "answered" << 1 << false << true << -1 << false;
    }

    // The one timing sample serves the focus response and the evidence: a skip is a failed
    // response and its evidence is interrupted.
    void focusResponse()
    {
        QFETCH(QString, reason);
        QFETCH(int, correct);
        QFETCH(bool, assisted);
        QFETCH(bool, probe);
        QFETCH(int, expected);
        QFETCH(bool, interrupted);
        GameHooksFixture f;
        auto session = GameHooksFixture::session();
        StudyScope scope;
        // The hooks see a probe through the snapshot alone: asProbe() derives one from the same
        // scope and pool, and everything else about the question stays equal.
        const ScoringSelectionSnapshot captured = ScoringSelectionSnapshot::capture(scope, smallPool());
        const ScoringSelectionSnapshot snapshot = probe ? captured.asProbe() : captured;

        // The timing is asked for under the plain name "round-1", while the report carries the key
        // that questionKey makes from that name. Both must start from the same name, or the
        // capture would not find this sample and the help noted on it.
        ScoringPromptTiming* timing = scoringPromptTiming(f.context(), *session, QStringLiteral("round-1"));
        QVERIFY(timing);
        // The sample is marked ready before help is noted and before the answer is captured, the
        // order in which a shown prompt would go through them.
        timing->ready();
        if (assisted)
            timing->assistance(QStringLiteral("example_visit"));
        const QString key = session->scoring().questionKey(QStringLiteral("round-1"));
        ScoringPromptOptions options;
        options.reason = reason;
        // Turns the column into three states: -1 becomes no answer, 0 a wrong one and 1 a right
        // one.
        const std::optional<bool> given = correct < 0 ? std::nullopt : std::optional<bool>(correct == 1);
        const json record = captureStored(f, *session, glossPrompt(key, given, &snapshot), options);

        const auto* response = session->scoring().focusResponses().response(key);
        // Presence is checked in both directions, so the probe row fails if a response turns up
        // and the other rows fail if none does.
        QCOMPARE(response != nullptr, expected >= 0);
        if (response) {
            QCOMPARE(response->correct, expected == 1);
            // The field comes from the report's language and skillId, which glossPrompt sets to
            // Hebrew and "vocabulary".
            QCOMPARE(response->field, (ScoreFieldKey{BiblicalLanguage::hebrew, LanguageSkill::vocabulary}));
        }
        // Looks just for "interrupted" among the reasons, so the assisted row may carry others
        // without failing.
        const json reasons = record.at("timing").at("invalidationReasons");
        QCOMPARE(std::find(reasons.begin(), reasons.end(), json("interrupted")) != reasons.end(), interrupted);
        QCOMPARE(textOf(record.at("outcome").at("reason")), reason);
    }

    // Blanks and the maqaf part tokens but still count as characters, and so does each vowel
    // point. In the first row three code points, the maqaf and seven more make 11 characters in 2
    // tokens. The padded row has 2 + 5 + 2 = 9 characters in 1 token. A maqaf between blanks adds
    // no empty token, and text made of separators has 0 tokens.
    void tokenAndCharacterCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tokens");
        QTest::addColumn<int>("characters");
        QTest::newRow("maqaf") << QStringLiteral("אֶת־הָאָרֶץ") << 2 << 11;
        QTest::newRow("padded") << QStringLiteral("  λόγος  ") << 1 << 9;
        QTest::newRow("blank runs") << QStringLiteral("a \t b\n\nc") << 3 << 8;
        QTest::newRow("maqaf and blank") << QStringLiteral("כָּל ־ הָעָם") << 2 << 12;
        QTest::newRow("only separators") << QStringLiteral(" ־ ") << 0 << 3;
        // Each of these letters takes two UTF-16 units in a QString, so size() would be 4; the
        // expected 2 shows that code points are counted.
        QTest::newRow("outside the basic plane") << QStringLiteral("𝔄𝔅") << 1 << 2;
    }

    void tokenAndCharacterCounts()
    {
        QFETCH(QString, text);
        QFETCH(int, tokens);
        QFETCH(int, characters);
        QCOMPARE(scoringRequiredTokenCount(text), tokens);
        QCOMPARE(scoringRequiredCharacterCount(text), characters);
    }

    // The word's own id is recorded just when its text equals the whole prompt. A word that covers
    // part of the prompt gives no id, and ids set by the caller take the place of the word's id
    // even when the text matches.
    void recordContent_data()
    {
        QTest::addColumn<QString>("wordText");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("wordIds");
        QTest::newRow("word is the prompt") << QStringLiteral("אֶת־הָאָרֶץ") << QStringList() << QStringList{"77"};
        QTest::newRow("word differs") << QStringLiteral("אֶת") << QStringList() << QStringList();
        QTest::newRow("given ids win") << QStringLiteral("אֶת־הָאָרֶץ") << QStringList{"5", "6"} << QStringList{"5", "6"};
    }

    // Counts, word ids, content ids and the unit as the record holds them.
    void recordContent()
    {
        QFETCH(QString, wordText);
        QFETCH(QStringList, given);
        QFETCH(QStringList, wordIds);
        GameHooksFixture f;
        auto session = GameHooksFixture::session();
        ScoringPromptReport prompt = glossPrompt(session->scoring().questionKey(QStringLiteral("r")), true);
        prompt.promptText = QStringLiteral(" אֶת־הָאָרֶץ");
        ScoringPromptOptions options;
        VerseWord word;
        // The id is a number here and is compared as the text "77" after passing through the
        // record.
        word.wordId = 77;
        word.originalWord = wordText;
        options.word = word;
        // The option is left unset when the row gives no ids, because a set list takes precedence
        // over the word.
        if (!given.isEmpty())
            options.requiredWordIds = given;
        // Goes into contentIds behind the report's own contentId, which gives H430, H776 in that
        // order below.
        options.additionalContentIds = {QStringLiteral("H776")};
        prompt.promptText = QStringLiteral("אֶת־הָאָרֶץ");
        const json content = captureStored(f, *session, prompt, options).at("content");
        QStringList stored;
        for (const json& id : content.at("requiredWordIds"))
            stored << textOf(id);
        QCOMPARE(stored, wordIds);
        QCOMPARE(content.at("requiredTokenCount").get<int>(), 2);
        QCOMPARE(content.at("requiredCharacterCount").get<int>(), 11);
        // Both sides go through the same encoder, so the comparison is of text and covers the
        // order of the ids too.
        QCOMPARE(encodeScoringJson(content.at("contentIds")), encodeScoringJson(json::array({"H430", "H776"})));
        // The unit id is put together from the language letter, the skill and the report's unitId.
        QCOMPARE(textOf(content.at("knowledgeUnits").at(0).at("unitId")), QStringLiteral("H:vocabulary:H430"));
        QCOMPARE(textOf(content.at("mode")), QStringLiteral("adaptive"));
        // The report has no snapshot in this test, so there are no candidates to count.
        QCOMPARE(content.at("candidateCount").get<int>(), 0);
    }

    // A decoding prompt is scored on its reading unit; a morphology unit rewrites the policy.
    void readingUnitAndProbePolicy_data()
    {
        QTest::addColumn<QString>("taskKind");
        QTest::addColumn<QString>("morphologyUnit");
        // The tail is compared as the start of the unit id after language and skill. The decoding
        // row therefore ends in a colon and leaves open what follows "b2:".
        QTest::addColumn<QString>("unitTail");
        QTest::addColumn<QString>("policy");
        QTest::newRow("decoding") << "zozidivadi.decoding-recognition" << QString() << "decoding-v1:b2:"
                                  << "simple-pointed-decoding-v1";
        QTest::newRow("morphology unit") << "dik-duk.feature-recognition" << "morph-v1:b1:stem:abc"
                                         << "morph-v1:b1:stem:abc" << "simple-morphology-recognition-v1";
        // An empty policy column means that nothing is rewritten: the record must then hold the
        // policy version of the snapshot itself.
        QTest::newRow("plain") << "dizo-viz.mark-pair-discrimination" << QString() << "mark-1" << "";
    }

    void readingUnitAndProbePolicy()
    {
        QFETCH(QString, taskKind);
        QFETCH(QString, morphologyUnit);
        QFETCH(QString, unitTail);
        QFETCH(QString, policy);
        GameHooksFixture f;
        // Game, field and smallest number of choices are read from the task's profile, so each row
        // forms a question that fits its task kind without repeating those values in the table.
        const json profile = ScoringTaskProfiles::profile(taskKind);
        auto session = GameHooksFixture::session(PracticeOrigin::focusOrigin(), 2,
                                                 QString::fromStdString(profile.at("game").get<std::string>()));
        StudyScope scope;
        const ScoringSelectionSnapshot snapshot = ScoringSelectionSnapshot::capture(scope, smallPool());
        ScoringPromptReport prompt = glossPrompt(session->scoring().questionKey(QStringLiteral("r")), true, &snapshot);
        prompt.taskKind = taskKind;
        prompt.skillId = QString::fromStdString(profile.at("field").get<std::string>());
        prompt.choiceCount = profile.at("minChoices").get<int>();
        prompt.promptText = QStringLiteral("בָּרָא");
        // Reaches the record in the plain row alone; in the other two rows the reading unit or the
        // morphology unit takes its place, which the prefix check shows.
        prompt.unitId = QStringLiteral("mark-1");
        ScoringPromptOptions options;
        if (!morphologyUnit.isEmpty())
            options.simpleMorphologyUnit = morphologyUnit;
        // Declared outside the try so that the checks after it can read the record.
        json record;
        // Whatever the engine's own checks of these templates, the hook's part is what it passes.
        try {
            record = captureStored(f, *session, prompt, options);
        } catch (const std::exception& error) {
            // QFAIL leaves the test function, so the checks below do not run on an empty record;
            // the engine's message becomes the failure text.
            QFAIL(qPrintable(errorText(error)));
        }
        // For the plain row this gives "H:", the profile's field and ":mark-1".
        const QString unitPrefix = QStringLiteral("H:") + prompt.skillId + QLatin1Char(':') + unitTail;
        QVERIFY2(textOf(record.at("content").at("knowledgeUnits").at(0).at("unitId")).startsWith(unitPrefix),
                 qPrintable(unitPrefix));
        const QString stored = textOf(record.at("selection").at("probePolicyVersion"));
        if (!policy.isEmpty())
            QCOMPARE(stored, policy);
        else
            QCOMPARE(stored, textOf(snapshot.selection().at("probePolicyVersion")));
        // The whole of smallPool counts as candidates, although the unit asked about is not one of
        // its items.
        QCOMPARE(record.at("content").at("candidateCount").get<int>(), 12);
    }

    // The evidence of an answer whose save failed is not there; answering again stores it once.
    void failedCaptureThenRetry()
    {
        // Three captures share one question key: a right answer whose save fails, a changed answer
        // that is refused while the first is pending, and the first answer again once saving
        // works.
        GameHooksFixture f;
        auto session = GameHooksFixture::session();
        const QString key = session->scoring().questionKey(QStringLiteral("r"));
        // Makes the real database refuse inserts into this one table while reads and other tables
        // keep working, so the failure goes through the same path as a true write error.
        f.db().exec(QStringLiteral("CREATE TRIGGER refuse_attempts BEFORE INSERT ON scoring_attempts "
                                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        auto first = captureScoringV2(f.context(), *session, glossPrompt(key, true));
        QVERIFY(first);
        // The capture itself succeeds and the failure comes out when the task runs, as the message
        // meant for the player; the database's own "disk full" text does not show.
        QCOMPARE(errorOf([&] { runTask(std::move(*first)); }),
                 QStringLiteral("Local progress could not be saved. Please retry."));
        QCOMPARE(attemptRows(f), 0);

        // Same key but a different answer. It also yields a task, and the refusal comes on running
        // it. The trigger is still in place, yet the message is another one, so the answer is
        // turned down for not matching the pending one.
        auto changed = captureScoringV2(f.context(), *session, glossPrompt(key, false));
        QVERIFY(changed);
        QCOMPARE(errorOf([&] { runTask(std::move(*changed)); }),
                 QStringLiteral("Please retry the original answer while local saving is pending."));

        // Has to go before the retry, which would otherwise fail like the first attempt.
        f.db().exec(QStringLiteral("DROP TRIGGER refuse_attempts"));
        auto retry = captureScoringV2(f.context(), *session, glossPrompt(key, true));
        QVERIFY(retry);
        runTask(std::move(*retry));
        QCOMPARE(attemptRows(f), 1);
        // Three captures for one key leave a single focus response.
        QCOMPARE(session->scoring().focusResponses().responses().size(), size_t(1));
    }

    // With the evidence service switched off there is neither a timing nor a task to run. No task
    // is run here, so the focus response must have been recorded during the call to
    // captureScoringV2 itself.
    void withoutEvidenceService()
    {
        GameHooksFixture f({.poolBuilder = true, .evidence = false});
        auto session = GameHooksFixture::session();
        QVERIFY(!scoringPromptTiming(f.context(), *session, QStringLiteral("r")));
        const QString key = session->scoring().questionKey(QStringLiteral("r"));
        QVERIFY(!captureScoringV2(f.context(), *session, glossPrompt(key, false)));
        // The focus response is recorded all the same.
        QVERIFY(session->scoring().focusResponses().response(key));
    }

    // Card and target are matched with leading zeros and letter case set aside, so H430 finds
    // H0430 and g0025 finds G25. A target without its language letter, such as 430, matches
    // nothing, and a skip is not recorded even when the card is found.
    void deckAssessment_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("stored with zeros") << "H0430" << "H430" << "answered" << true;
        QTest::newRow("target with zeros") << "G25" << "g0025" << "answered" << true;
        QTest::newRow("skipped") << "H0430" << "H430" << "skip" << false;
        QTest::newRow("not in the deck") << "H0430" << "H431" << "answered" << false;
        QTest::newRow("not a key") << "H0430" << "430" << "answered" << false;
    }

    // A deck session's answer goes to the card as the deck stores it; its evidence is not kept.
    void deckAssessment()
    {
        QFETCH(QString, stored);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(bool, recorded);
        GameHooksFixture f;
        // The second card gives the deck an entry that no row aims at.
        const VocabDeck deck = f.deckOf({stored, QStringLiteral("H1")});
        auto session = GameHooksFixture::session(PracticeOrigin::deckOrigin(deck.deckId));
        const QString key = session->scoring().questionKey(QStringLiteral("r"));
        ScoringPromptOptions options;
        // The target picks the card, not the report's contentId: the H431 row records nothing
        // although the report names H430, and the G25 row records although the report is about a
        // Hebrew word.
        options.deckTarget = target;
        options.reason = reason;
        const std::optional<bool> correct = reason == QLatin1String("skip") ? std::nullopt : std::optional<bool>(true);
        // No task comes back for a deck session, but the call has already handed the assessment to
        // the session, so it must come before the flush.
        QVERIFY(!captureScoringV2(f.context(), *session, glossPrompt(key, correct), options));
        // The assessment reaches the mastery store with this flush; reading the progress earlier
        // could miss it.
        runTask(session->scoring().flushLocalProgress());
        // Asks for both spellings, so progress saved under the target's form instead of the card's
        // would show up. For the G25 row these are G25 and G0025.
        const auto progress = f.masteryStore.deckProgressForItems(deck.deckId, {stored, target.toUpper()},
                                                                  LanguageSkill::vocabulary);
        QCOMPARE(progress.contains(stored), recorded);
        if (recorded) {
            QCOMPARE(progress.value(stored).correctCount, 1);
            if (stored != target.toUpper())
                QVERIFY(!progress.contains(target.toUpper()));
        }
        QCOMPARE(attemptRows(f), 0);
    }

    // The first assessment per question key stays.
    void deckAssessmentOncePerQuestion()
    {
        // Calls recordDeckAssessment directly, twice for question "r": first right, then wrong.
        // Both calls come before the one flush, so the second has to be dropped by its key and not
        // because the first was already saved.
        GameHooksFixture f;
        const VocabDeck deck = f.deckOf({QStringLiteral("H0430")});
        auto session = GameHooksFixture::session(PracticeOrigin::deckOrigin(deck.deckId));
        const GameHookContext context = f.context();
        recordDeckAssessment(context, true, BiblicalLanguage::hebrew, QStringLiteral("r"), *session,
                             LanguageSkill::vocabulary, QStringLiteral("H430"));
        recordDeckAssessment(context, false, BiblicalLanguage::hebrew, QStringLiteral("r"), *session,
                             LanguageSkill::vocabulary, QStringLiteral("H430"));
        runTask(session->scoring().flushLocalProgress());
        const auto progress = f.masteryStore.deckProgressForItems(deck.deckId, {QStringLiteral("H0430")},
                                                                  LanguageSkill::vocabulary);
        QCOMPARE(progress.value(QStringLiteral("H0430")).correctCount, 1);
        // A zero here rules out that the second answer was counted beside the first.
        QCOMPARE(progress.value(QStringLiteral("H0430")).missCount, 0);
    }

    // Adaptive focus only; an assisted or timed-out help counts as a miss.
    void scopedTask_data()
    {
        QTest::addColumn<bool>("adaptive");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<bool>("assisted");
        // As in focusResponse_data, -1 means that no response may exist, and 0 that one exists and
        // is a miss.
        QTest::addColumn<int>("expected");
        QTest::newRow("right") << true << true << false << 1;
        QTest::newRow("assisted") << true << true << true << 0;
        QTest::newRow("fixed level") << false << true << false << -1;
    }

    void scopedTask()
    {
        QFETCH(bool, adaptive);
        QFETCH(bool, correct);
        QFETCH(bool, assisted);
        QFETCH(int, expected);
        GameHooksFixture f;
        // Setting a difficulty takes the scope out of adaptive focus; the adaptive rows keep the
        // fixture's default scope. It has to be set before recordScopedTask is given the context.
        if (!adaptive) {
            StudyScope scope;
            scope.difficulty = StudyDifficulty::medium;
            f.setScope(scope);
        }
        auto session = GameHooksFixture::session();
        recordScopedTask(f.context(), *session, correct, BiblicalLanguage::greek, QStringLiteral("card"),
                         LanguageSkill::reading, QStringLiteral("G3056"), assisted);
        // recordScopedTask gets the plain name "card" and stores under the session's key for it,
        // so the lookup converts the name first.
        const auto* response = session->scoring().focusResponses().response(session->scoring().questionKey(QStringLiteral("card")));
        QCOMPARE(response != nullptr, expected >= 0);
        if (response) {
            QCOMPARE(response->correct, expected == 1);
            // The demand is the same for the right and the assisted row; help changes the result
            // and not the weight.
            QCOMPARE(response->demand, 2.0);
        }
    }

    // An id is the given kind, a colon and a digest of the value. The written-out digest pins the
    // result across builds, so a change to the encoding or the hashing fails here, even if it is
    // consistent within one run.
    void opaqueIdIsStable()
    {
        const json value = {{"lemma", "אל"}, {"band", json::array({1, 2})}};
        const QString id = scoringOpaqueId(QStringLiteral("pattern"), value);
        QCOMPARE(id, QStringLiteral("pattern:caf37e35a24d2561be5a86092953f8883b9a12509db52f0002a2c75d7c3b836d"));
        // A second value built from the same content must give the same id, so the id depends on
        // content and not on the object.
        QCOMPARE(scoringOpaqueId(QStringLiteral("pattern"), json{{"lemma", "אל"}, {"band", json::array({1, 2})}}), id);
        QVERIFY(scoringOpaqueId(QStringLiteral("pattern-item"), value) != id);
    }
};

// The moc include has to stay after the class, because the Q_OBJECT class is defined in this
// source file and the generated code needs its full definition.
ZYV_QTEST_MAIN(TestScoringHooks)
#include "tst_scoring_hooks.moc"
