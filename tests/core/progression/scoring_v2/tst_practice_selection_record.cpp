// Practice selection records: frozen from a selection, bound to the captured answer, verified on replay.
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_practice_selection.h"
#include "scoring_test_support.h"
#include "support/task_runner.h"
#include "support/error_text.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <map>

using namespace zyv;
using namespace zyv::test;

namespace {

using test::errorOf;

// One stored attempt with its practice-selection checkpoint, as read back from the database.
struct Stored {
    // The exact text matters: the record's sourceAttemptFingerprint is the SHA-256 of these UTF-8
    // bytes, so a re-encoded variant with other spacing or key order would not match.
    QString source;
    // The attempt as stored, which may differ from the source in its device identity and its
    // repeat-exposure flag and still verify.
    QString payload;
    // The bound record: the frozen selection plus the six keys that bind() adds.
    QString checkpoint;
    // The band of the actual draw. It is not taken from the checkpoint, so verification can
    // compare the record with it.
    int band = 0;
};

// The parts that verification reads, decoded, so that a case can edit any of them.
struct Case {
    // Edits made here after binding break the binding; follow them with rebind() when a later rule
    // is the one under test.
    json bound;
    // verify() passes this both as a value and as its encoded text, so the two agree after an
    // edit.
    json source;
    // Edits made here are lost when rebind() runs, because it rebuilds this value from the source.
    json stored;
    int band = 0;
};

} // namespace

// Two attempts are captured once and shared by the test functions. A test decodes its own copies
// before it edits anything, so the order of the tests does not matter.
class TestPracticeSelectionRecord : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // The service holds a reference to this database, so it has to be declared before the service
    // and destroyed after it.
    std::unique_ptr<UserDatabase> m_db;
    std::unique_ptr<ScoringEvidenceService> m_service;
    std::unique_ptr<ScoringSessionBuffer> m_buffer;
    std::optional<ScoringBaseline> m_baseline;
    Stored m_legacy;     // schema 1
    Stored m_ceiling;    // schema 2, support bands 2 and 4

    // Runs one prompt through the real capture path and reads back what was written. Both rows
    // must exist, since the results are dereferenced directly.
    Stored captureAndRead(const PracticePrompt& prompt)
    {
        // The task has to run to completion before the queries below, as it is what writes the
        // rows they read.
        auto task = m_service->capture(*m_buffer, prompt.capture);
        runTask(std::move(*task));
        sql::Database& db = m_db->database();
        // The attempt id is created during the capture, so it is looked up in the buffer's
        // evidence under the prompt's question key.
        const QString attemptId =
            textOf(m_buffer->capturedEvidence().value(prompt.capture.questionKey).at("identity").at("attemptId"));
        const auto row = db.queryOne(QStringLiteral("SELECT payload, source_payload FROM scoring_attempts WHERE attempt_id = ?"),
                                     {attemptId});
        // The checkpoint has no column for the attempt; its id is derived from the attempt id by
        // the class under test.
        const auto checkpoint = db.queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"),
                                            {ScoringPracticeSelection::checkpointId(attemptId)});
        return {row->text(QStringLiteral("source_payload")), row->text(QStringLiteral("payload")),
                checkpoint->text(QStringLiteral("payload")), prompt.draw.actualBand};
    }

    // Returns the ceiling that the record proves, or nullopt for a schema 1 record that verifies
    // without one. A broken rule is thrown as an error, so nullopt does not mean failure.
    std::optional<int> verify(const Case& c)
    {
        return ScoringPracticeSelection::replayCeiling(encodeScoringJson(c.bound), encodeScoringJson(c.source), c.source,
                                                       c.stored, c.band, m_baseline->checksum());
    }

    // Decoding builds fresh values, so edits to the returned case leave the shared record
    // unchanged.
    Case caseOf(const Stored& s)
    {
        return {decodeScoringJson(s.checkpoint), decodeScoringJson(s.source), decodeScoringJson(s.payload), s.band};
    }

    // Binds the (edited) frozen part of the case again to its (edited) source, as a game that
    // froze those values would have.
    static void rebind(Case& c, bool keepFingerprint = true)
    {
        // bind() adds these six keys itself. They are removed first so that they are computed
        // again from the edited values instead of being carried over.
        json frozen = c.bound;
        for (const char* key : {"diagnosticFingerprint", "attemptId", "questionInstanceId", "sessionId",
                                "sourceAttemptFingerprint", "firstResponse"})
            frozen.erase(key);
        // bind() refuses a source that does not fit the frozen values, so a case that changes a
        // value present on both sides must change both before it gets here.
        c.bound = decodeScoringJson(ScoringPracticeSelection(encodeScoringJson(frozen)).bind(c.source));
        // The fingerprint is removed after binding because bind() has just written it; removing it
        // earlier would have no effect.
        if (!keepFingerprint)
            c.bound.erase("diagnosticFingerprint");
        // Starting from the source carries edited content into the stored attempt. Only the two
        // device fields keep their stored values, which verification allows to differ.
        json stored = c.source;
        stored["identity"]["deviceInstanceId"] = c.stored["identity"]["deviceInstanceId"];
        stored["identity"]["deviceSequence"] = c.stored["identity"]["deviceSequence"];
        c.stored = stored;
    }

private slots:
    void initTestCase()
    {
        // The home directory comes first because the database file is opened inside it, and the
        // service then needs the open database.
        m_home = std::make_unique<TestHome>();
        m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
        ScoringEvidenceService::Options options;
        options.clock = ScriptedClock().clock();
        options.uuids = ScriptedUuids().source();
        // The user is supplied through a callback; here it names the same user at each call.
        m_service = std::make_unique<ScoringEvidenceService>([] { return std::optional<QString>(QStringLiteral("user-1")); },
                                                             *m_db, options);
        ScoringSessionBuffer::Options bufferOptions;
        bufferOptions.uuids = ScriptedUuids{std::make_shared<int>(100)}.source();
        m_buffer = std::make_unique<ScoringSessionBuffer>(bufferOptions);
        // Loaded before the first prompt, because practicePrompt() draws from it and verify()
        // later passes its checksum.
        m_baseline = ScoringBaseline::loadNow();

        // No answerable-support fingerprint is passed here, and the stored record comes out as
        // schema 1 without a ceiling.
        m_legacy = captureAndRead(practicePrompt(*m_baseline, m_buffer->questionKey(QStringLiteral("legacy")),
                                                 {{"H430", BiblicalLanguage::hebrew}, {"H1002", BiblicalLanguage::hebrew}}));
        // G1063 has band 2, G1006 band 4.
        m_ceiling = captureAndRead(practicePrompt(*m_baseline, m_buffer->questionKey(QStringLiteral("ceiling")),
                                                  {{"G1063", BiblicalLanguage::greek}, {"G1006", BiblicalLanguage::greek}},
                                                  QString(64, QLatin1Char('e'))));
    }

    void cleanupTestCase()
    {
        // Released from the user inwards: the service goes before the database it refers to, and
        // the database before the directory that holds its file.
        m_buffer.reset();
        m_service.reset();
        m_db.reset();
        m_home.reset();
    }

    void schemaOneRecordHasNoCeiling()
    {
        const json record = decodeScoringJson(m_legacy.checkpoint);
        // The keys are gathered in document order. The expected list is not sorted, so the
        // comparison pins the order of the keys as well as their names.
        QStringList keys;
        for (const auto& [key, value] : record.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"schema", "policy", "selectionFingerprint", "poolFingerprint", "promptFingerprint",
                                    "generatedFingerprint", "manual", "bandPolicy", "selectionPolicy", "baseline",
                                    "drawIndex", "draw", "support", "targetReconstruction", "poolItemCount",
                                    "unmappedCandidates", "generatedRoundIndex", "generatedRoundCount",
                                    "excludedTargetCount", "downstreamPolicy", "generatedStage", "completeScope",
                                    "finalQuestionProbability", "verifiedAvailableMaximumBand", "characterCount",
                                    "tokenCount", "choiceCount", "requiredWordIds", "diagnosticFingerprint",
                                    "attemptId", "questionInstanceId", "sessionId", "sourceAttemptFingerprint",
                                    "firstResponse"}));
        QCOMPARE_JSON(record.at("schema"), json(1));
        // The key is present with a null value, not left out; the key list above would fail
        // otherwise.
        QVERIFY(record.at("verifiedAvailableMaximumBand").is_null());
        QCOMPARE(textOf(record.at("sourceAttemptFingerprint")), crypto::sha256Hex(m_legacy.source.toUtf8()));
        // The record passes verification and simply has no ceiling to give.
        QCOMPARE(verify(caseOf(m_legacy)), std::nullopt);
    }

    void schemaTwoRecordGivesTheLargestSupportBand()
    {
        const json record = decodeScoringJson(m_ceiling.checkpoint);
        QCOMPARE_JSON(record.at("schema"), json(2));
        // The two words have bands 2 and 4, so the ceiling checked next is the larger of them, 4.
        QCOMPARE_JSON(record.at("support").at("bands"), json::array({2, 4}));
        QCOMPARE_JSON(record.at("verifiedAvailableMaximumBand"), json(4));
        QCOMPARE(textOf(record.at("answerableSupport").at("fingerprint")), QString(64, QLatin1Char('e')));
        // The checkpoint that the evidence service stored verifies against the stored attempt.
        QCOMPARE(ScoringPracticeSelection::replayCeiling(m_ceiling.checkpoint, m_ceiling.source,
                                                         decodeScoringJson(m_ceiling.source),
                                                         decodeScoringJson(m_ceiling.payload), m_ceiling.band,
                                                         m_baseline->checksum()),
                 std::optional<int>(4));
    }

    void storedIdentityAndRepeatExposureMayDiffer()
    {
        Case c = caseOf(m_ceiling);
        // Confirms that the captured data already differs in the device sequence. Without this the
        // test could pass without covering that difference.
        QVERIFY(c.stored["identity"]["deviceSequence"] != c.source["identity"]["deviceSequence"]);
        // The flag is set on the stored side alone, so the source text and its fingerprint stay as
        // they were.
        c.stored["selection"]["repeatExposure"] = true;
        QCOMPARE(verify(c), std::optional<int>(4));
    }

    void storedMatchesSourceText_data()
    {
        QTest::addColumn<QString>("gloss");        // a member of the stored payload
        QTest::addColumn<QString>("sourceGloss");  // that member in the source text
        QTest::addColumn<bool>("matches");
        QTest::newRow("ASCII") << "word" << "word" << true;
        QTest::newRow("ASCII differs") << "word" << "wore" << false;
        QTest::newRow("scripts") << QString::fromUtf8("λόγος") << QString::fromUtf8("λόγος") << true;
        QTest::newRow("scripts differ") << QString::fromUtf8("λόγος") << QString::fromUtf8("λόγοι") << false;
        // In the last two rows the accented letter is on one side only. The mismatch must be found
        // whichever side has it.
        QTest::newRow("source has a script, stored is ASCII") << "logos" << QString::fromUtf8("lógos") << false;
        QTest::newRow("stored has a script, source is ASCII") << QString::fromUtf8("lógos") << "logos" << false;
    }

    void storedMatchesSourceText()
    {
        QFETCH(QString, gloss);
        QFETCH(QString, sourceGloss);
        QFETCH(bool, matches);
        // The device id is empty and the sequence 0 here, against device-1 and 7 in the source.
        // Those differences are allowed, so the gloss alone decides the result.
        const json stored = {{"identity", {{"attemptId", "a"}, {"deviceInstanceId", ""}, {"deviceSequence", 0}}},
                             {"selection", {{"repeatExposure", false}}},
                             {"gloss", jsonText(gloss)}};
        // Starting from a copy keeps the remaining members equal.
        json source = stored;
        source["identity"]["deviceInstanceId"] = "device-1";
        source["identity"]["deviceSequence"] = 7;
        source["gloss"] = jsonText(sourceGloss);
        // Encoded after the last edit, so that the text and the decoded source passed below
        // describe the same attempt.
        const QString sourceText = encodeScoringJson(source);
        QCOMPARE(ScoringPracticeSelection::storedMatchesSource(stored, source, sourceText), matches);
    }

    void bindingRules_data()
    {
        // Each name must be a key of the map in bindingRules(); a name without an entry makes
        // edits.at() throw.
        QTest::addColumn<QString>("edit");
        for (const char* edit : {"template", "game", "two units", "other content id", "other language", "manual mode",
                                 "character count", "token count", "choice count 3", "candidate count", "word ids",
                                 "probe", "probe policy", "sampling probability", "pool fingerprint"})
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }

    void bindingRules()
    {
        QFETCH(QString, edit);
        // Here the attempt is edited and the frozen record stays as it was, the reverse of most
        // verification cases.
        json e = decodeScoringJson(m_legacy.source);
        // These are references into e, so the edits below change the very value that is passed to
        // bind().
        json& content = e["content"];
        json& selection = e["selection"];
        // The map only holds the edits. Nothing changes until the one chosen by the row is called,
        // after the control check.
        const std::map<QString, std::function<void()>> edits = {
            {"template", [&] { content["templateId"] = "placement.gloss-recognition"; }},
            {"game", [&] { content["gameId"] = "placement"; }},
            {"two units", [&] { content["knowledgeUnits"].push_back(content["knowledgeUnits"][0]); }},
            {"other content id", [&] { content["contentIds"] = json::array({"H1002"}); }},
            {"other language", [&] { content["languages"] = json::array({"A"}); }},
            {"manual mode", [&] { content["mode"] = "manual"; }},
            {"character count", [&] { content["requiredCharacterCount"] = 6; }},
            {"token count", [&] { content["requiredTokenCount"] = 2; }},
            {"choice count 3", [&] { content["choiceCount"] = 3; }},
            {"candidate count", [&] { content["candidateCount"] = 13; }},
            {"word ids", [&] { content["requiredWordIds"] = json::array({"1001001"}); }},
            {"probe", [&] { selection["isProbe"] = true; }},
            {"probe policy", [&] { selection["probePolicyVersion"] = "legacy-selection-unmeasured"; }},
            {"sampling probability", [&] { selection["samplingProbability"] = 0.5; }},
            {"pool fingerprint", [&] { selection["scopeDescriptor"]["poolFingerprint"] = std::string(64, 'f'); }},
        };
        // Recovers the selection as it was before binding by taking out the six keys that bind()
        // adds to it.
        const ScoringPracticeSelection record(encodeScoringJson([&] {
            json frozen = decodeScoringJson(m_legacy.checkpoint);
            for (const char* key : {"diagnosticFingerprint", "attemptId", "questionInstanceId", "sessionId",
                                    "sourceAttemptFingerprint", "firstResponse"})
                frozen.erase(key);
            return frozen;
        }()));
        // Control: with the unedited source the binding reproduces the stored checkpoint text
        // character for character. A refusal after the edit is therefore due to that edit.
        QCOMPARE(record.bind(e), m_legacy.checkpoint);
        edits.at(edit)();
        try {
            // Reaching the next line means that a mismatched prompt was accepted. Another
            // exception type is not caught here and also fails the test.
            record.bind(e);
            QFAIL("bound");
        } catch (const ScoringStateError& error) {
            // The message is the same whichever field differs, so it does not tell which
            // comparison failed.
            QCOMPARE(error.message(), QStringLiteral("Practice selection does not describe this prompt"));
        }
    }

    void verificationRules_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("error");   // empty: verifies
        // The unbound errors come from edits left without a new binding. Most of the later rows
        // bind again after the edit, so that the binding holds and the rule on the value itself is
        // reached.
        const QString unbound = QStringLiteral("Unbound practice selection history");
        const QString schema = QStringLiteral("Invalid practice selection schema");
        const QString support = QStringLiteral("Inconsistent practice target support");
        QTest::newRow("another question") << "another question" << unbound;
        QTest::newRow("stored content changed") << "stored content" << unbound;
        QTest::newRow("source fingerprint") << "source fingerprint" << unbound;
        QTest::newRow("first response") << "first response" << unbound;
        QTest::newRow("diagnostic fingerprint") << "diagnostic fingerprint" << unbound;
        // With the diagnostic fingerprint gone, the edited count is still refused, but with a
        // different error from that of a wrong fingerprint.
        QTest::newRow("frozen count edited, no fingerprint") << "count without fingerprint"
                                                              << "Conflicting practice first response";
        QTest::newRow("choiceCount 3") << "choice count 3" << schema;
        QTest::newRow("other policy") << "policy" << schema;
        QTest::newRow("draw index past the pool") << "draw index" << schema;
        QTest::newRow("another prior band") << "prior band" << schema;
        QTest::newRow("final question probability") << "final probability" << schema;
        // The target is 4.9 in these three rows. A demand of 5.0 verifies, 5.15 is refused by the
        // schema, and 4.9 is refused because a probe has to ask for more than the target.
        QTest::newRow("probe asking 5.0 at 4.9") << "probe 5.0" << "";
        QTest::newRow("probe asking 5.15 at 4.9") << "probe 5.15" << schema;
        QTest::newRow("probe asking the target itself") << "probe 4.9" << support;
        QTest::newRow("target availability") << "availability" << support;
        QTest::newRow("legacy record with a ceiling") << "legacy ceiling" << "Unverified legacy practice ceiling";
    }

    void verificationRules()
    {
        QFETCH(QString, edit);
        QFETCH(QString, error);
        Case c = caseOf(m_legacy);
        // Both references point into c.bound and are used only before rebind(), which replaces
        // that value.
        json& frozenDraw = c.bound["draw"];
        json& frozenSupport = c.bound["support"];
        // Turns the record into a probe whose other support values agree with a target of 4.9, so
        // that the requested demand is what decides the result.
        auto probeAt = [&](double demand) {
            frozenSupport["target"] = 4.9;
            std::set<int> bands;
            for (const json& b : frozenSupport["bands"])
                bands.insert(b.get<int>());
            // The flag depends on the target and the bands, so it is computed again for 4.9. A
            // stale value could raise the support error that the availability row expects.
            frozenSupport["targetUnavailable"] = VocabularyPracticeSupport::isTargetUnavailable(4.9, bands);
            frozenSupport["noHarderCandidates"] = true;
            frozenDraw["probe"] = true;
            frozenDraw["requestedDemand"] = demand;
            rebind(c);
        };
        const std::map<QString, std::function<void()>> edits = {
            {"another question", [&] { c.bound["questionInstanceId"] = "00000000-0000-4000-8000-000000000999"; }},
            {"stored content", [&] { c.stored["content"]["candidateCount"] = 13; }},
            {"source fingerprint", [&] { c.bound["sourceAttemptFingerprint"] = std::string(64, '0'); }},
            {"first response", [&] { c.bound["firstResponse"]["firstAttemptCorrect"] = false; }},
            {"diagnostic fingerprint", [&] { c.bound["diagnosticFingerprint"] = std::string(64, '0'); }},
            {"count without fingerprint",
             [&] {
                 // Changed in the record but not in the source, and deliberately not bound again.
                 c.bound["characterCount"] = 6;
                 c.bound.erase("diagnosticFingerprint");
             }},
            {"choice count 3",
             [&] {
                 // Source and record both say 3, so binding succeeds and the refusal comes from
                 // the value 3 itself.
                 c.source["content"]["choiceCount"] = 3;
                 c.bound["choiceCount"] = 3;
                 rebind(c);
             }},
            {"policy",
             [&] {
                 c.bound["policy"] = "zidiz-prompt-practice-selection-v2";
                 rebind(c);
             }},
            {"draw index",
             [&] {
                 c.bound["drawIndex"] = 12;
                 rebind(c);
             }},
            {"prior band", [&] { c.band += 1; }},
            {"final probability",
             [&] {
                 c.bound["finalQuestionProbability"] = 0.5;
                 rebind(c);
             }},
            {"probe 5.0", [&] { probeAt(5.0); }},
            {"probe 5.15", [&] { probeAt(5.15); }},
            {"probe 4.9", [&] { probeAt(4.9); }},
            {"availability",
             [&] {
                 // Inverting the flag makes it contradict the target and bands in the same record,
                 // whatever it was before.
                 frozenSupport["targetUnavailable"] = !frozenSupport["targetUnavailable"].get<bool>();
                 rebind(c);
             }},
            {"legacy ceiling",
             [&] {
                 // Binding again gives the record a valid fingerprint, so it is refused for having
                 // a ceiling under schema 1 and not for being altered.
                 c.bound["verifiedAvailableMaximumBand"] = 3;
                 rebind(c);
             }},
        };
        // Runs outside errorOf(), so an error thrown while binding again ends the test and is not
        // mistaken for a verification error.
        edits.at(edit)();
        // errorOf() gives an empty text when nothing is thrown, which is what the row for a demand
        // of 5.0 expects.
        QCOMPARE(errorOf([&] { verify(c); }), error);
    }

    void ceilingRules_data()
    {
        // The three edits break different conditions of a schema 2 record but share one message,
        // which ceilingRules() checks for them together.
        QTest::addColumn<QString>("edit");
        QTest::newRow("no diagnostic fingerprint") << "no fingerprint";
        QTest::newRow("ceiling below the largest band") << "ceiling 3";
        QTest::newRow("answerable support of another source") << "source";
    }

    void ceilingRules()
    {
        QFETCH(QString, edit);
        Case c = caseOf(m_ceiling);
        // The record is otherwise bound correctly. A ceiling is not accepted without the
        // diagnostic fingerprint.
        if (edit == u"no fingerprint")
            rebind(c, false);
        // The bands are 2 and 4, so 3 lies within their range but is not the largest band.
        if (edit == u"ceiling 3") {
            c.bound["verifiedAvailableMaximumBand"] = 3;
            rebind(c);
        }
        // The ceiling still equals the largest band here; the changed origin of the answerable
        // support is enough for a refusal.
        if (edit == u"source") {
            c.bound["answerableSupport"]["source"] = "complete-scope";
            rebind(c);
        }
        QCOMPARE(errorOf([&] { verify(c); }), QStringLiteral("Invalid answerable practice ceiling"));
    }

    void freezeNeedsADraw()
    {
        const ScoreSnapshotContext context{std::nullopt, QStringLiteral("score-reader-1:1")};
        MersennePracticeRandom random(1);
        // H99999 is the sole candidate and leaves the selector with nothing to draw. The selector
        // returns a selection all the same, and it is freeze() that refuses it.
        const auto empty = VocabularyPracticeSelector(*m_baseline)
                               .select(std::nullopt, {{"H99999", BiblicalLanguage::hebrew}}, 1, std::nullopt, random,
                                       PracticeTargetVector(context, {}, ScoreSnapshot{context}, {}));
        QCOMPARE(errorOf([&] { ScoringPracticeSelection::freeze(empty, {}); }),
                 QStringLiteral("Invalid practice selection draw"));
    }
};

ZYV_TEST_MAIN(TestPracticeSelectionRecord)
#include "tst_practice_selection_record.moc"
