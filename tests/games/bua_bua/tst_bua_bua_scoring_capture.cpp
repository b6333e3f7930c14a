// An answered BUA-BUA question turned into vocabulary evidence on a real user database: what may
// be captured, what the stored record says, the size bound of the diagnostic, and every rule by
// which the diagnostic binds only to the record that describes its response.
#include "bua_bua_scoring_fixture.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/user_data/user_database.h"
#include "games/bua_bua/bua_bua_scoring_diagnostic.h"
#include "platform/sqlite/database.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The defaults describe a response that can be captured: three choices, a source selection, a
// correct answer without help and a duration of 2400 ms. A test changes just the fields it is
// about.
struct Made {
    QString selection = buaBuaSelectionPayload();
    bool hasSelection = true;
    // Also sets the size of the pool. It must be at least 2, since a wrong answer picks H2 and the
    // exposure is frozen for H1 and H2.
    int choices = 3;
    bool assisted = false;
    bool correct = true;
    std::optional<int64_t> durationMs = 2400;
    // Left empty, the pool has no scope audit, and the difficulty and mode come from the arguments
    // of the capture call.
    std::optional<json> scopeRequest;
};

QString unit(int n) { return QStringLiteral("H%1").arg(n); }

// A question on H1 among `choices` glosses of a pool that holds them all, answered.
BuaBuaScoringObservation observation(const Made& made = {})
{
    std::vector<std::pair<QString, QString>> units;
    std::vector<BuaBuaPoolTarget> targets;
    std::vector<BuaBuaScoringChoice> choices;
    // Counts from 1 because H1 is the target. With three choices this gives H1 to H3, bubbles
    // H1:answer to H3:answer and the texts gloss 1 to gloss 3, with a pool target for each.
    for (int n = 1; n <= made.choices; ++n) {
        units.emplace_back(unit(n), QStringLiteral("hebrew"));
        targets.push_back({unit(n), QStringLiteral("hebrew"), std::nullopt});
        choices.push_back({unit(n) + ":answer", unit(n), QStringLiteral("gloss %1").arg(n)});
    }
    const BuaBuaLexicalInventory inventory = BuaBuaLexicalInventory::fromUnits(units);
    // H900 is an excluded id that matches no choice. It turns up later as the count of 1 under
    // excludedIds in the stored diagnostic.
    BuaBuaScoringPool pool = BuaBuaScoringPool::capture({}, {"H900"}, json::array(), made.choices, made.choices,
                                                        made.hasSelection ? std::optional<QString>(made.selection)
                                                                          : std::nullopt,
                                                        targets, made.choices);
    if (made.scopeRequest)
        pool = pool.withScopeAudit(json{{"request", *made.scopeRequest}});
    // The bind test repeats this question key by hand in its capture input, so the two strings
    // have to be changed together.
    std::optional<BuaBuaScoringQuestion> question =
        BuaBuaScoringQuestion::begin(inventory, "hebrew", "bua-bua-1:leg0:H1:prompt", "H1:prompt", choices, true, "H1");
    // Help is marked before the answer is submitted, so that the response counts as assisted from
    // the start.
    if (made.assisted)
        question->markAssisted();
    QStringList rendered;
    for (const BuaBuaScoringChoice& choice : choices)
        rendered << choice.bubbleId;
    // A wrong answer is the H2 bubble, which is among the rendered ones. The full list of rendered
    // bubbles goes in with the answer.
    question->submit(made.correct ? "H1:answer" : "H2:answer", rendered);
    ScoringTimingSample timing;
    timing.activeDurationMs = made.durationMs;
    timing.inputClass = QStringLiteral("mouse");
    timing.deviceClass = QStringLiteral("desktop");
    BuaBuaScoringExposure exposure;
    // One selection of H1 before the freeze gives the priorSelections of 1 that the stored
    // diagnostic must show.
    exposure.selected("H1");
    return {*question, timing, exposure.freeze({"H1", "H2"}), pool, 3, {}, std::nullopt};
}

// Remembers the record the evidence service built while binding the diagnostic it wraps.
class RecordingDiagnostic final : public ScoringAttemptDiagnostic {
public:
    // Shares ownership of the wrapped diagnostic and leaves the real binding to it, so the service
    // sees the same results and exceptions as without the wrapper.
    explicit RecordingDiagnostic(std::shared_ptr<const ScoringAttemptDiagnostic> inner) : m_inner(std::move(inner)) {}
    QString bind(const json& record) const override
    {
        // Stored before the inner call, so the record is kept even when binding throws. Each
        // further bind overwrites it.
        seen = record;
        return m_inner->bind(record);
    }
    // Mutable because bind is const in the interface. It stays null until the first bind, which
    // lets a test tell whether the service called it.
    mutable json seen;

private:
    std::shared_ptr<const ScoringAttemptDiagnostic> m_inner;
};

using Breaker = std::function<void(json&)>;

} // namespace

class TestBuaBuaScoringCapture : public QObject {
    Q_OBJECT

    TestHome m_home;
    // Declared before the service, which is constructed from a reference to it: members are
    // destroyed in reverse order, so the service goes first.
    std::unique_ptr<UserDatabase> m_database;
    std::unique_ptr<ScoringEvidenceService> m_service;

    std::unique_ptr<ScoringSessionBuffer> buffer() { return std::make_unique<ScoringSessionBuffer>(ScoringSessionBuffer::Options{}); }

    // Reads one row without an order or filter, which is enough because a test stores at most one
    // attempt in a new database. Without a row it returns null JSON.
    json storedRecord()
    {
        const auto row = m_database->database().queryOne(QStringLiteral("SELECT payload FROM scoring_attempts"));
        return row ? decodeScoringJson(row->at(0).toString()) : json();
    }

private slots:
    // Qt Test runs this before every slot and every data row, so each row starts with an empty
    // database.
    void init()
    {
        m_database = UserDatabase::openAt(m_home.path() + QStringLiteral("/user.sqlite"));
        m_service = std::make_unique<ScoringEvidenceService>([] { return std::optional<QString>(); }, *m_database);
    }
    void cleanup()
    {
        // The service goes before the database it refers to, and the file is removed once the
        // database is closed. A file left behind would let storedRecord() pick up an attempt from
        // an earlier test.
        m_service.reset();
        m_database.reset();
        QFile::remove(m_home.path() + QStringLiteral("/user.sqlite"));
    }

    void capturableObservations_data();
    void capturableObservations();
    void storesEvidenceWithItsDiagnostic();
    void assistedEvidence();
    void diagnosticSizeBound();
    void bindRules_data();
    void bindRules();
};

void TestBuaBuaScoringCapture::capturableObservations_data()
{
    QTest::addColumn<int>("choices");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("capturable");
    // The two sides of the limit: 32 candidates are still measured, 33 are not.
    QTest::newRow("32 choices") << 32 << true << true;
    QTest::newRow("33 choices") << 33 << true << false;
    QTest::newRow("no source selection") << 3 << false << false;
}

void TestBuaBuaScoringCapture::capturableObservations()
{
    QFETCH(int, choices);
    QFETCH(bool, selection);
    QFETCH(bool, capturable);
    Made made;
    made.choices = choices;
    made.hasSelection = selection;
    const auto capture = BuaBuaScoringCapture::fromObservation(observation(made));
    QCOMPARE(capture.has_value(), capturable);
    // The outer entry point has to agree with fromObservation: it hands back a task exactly when
    // the observation can be captured.
    QCOMPARE(captureBuaBuaResponse(*m_service, *buffer(), observation(made), 2, true).has_value(), capturable);
    // The refused rows are done here; what follows reads the capture.
    if (!capture)
        return;
    QCOMPARE(capture->candidateCount(), choices);
    // The unit id joins the language code, the field and the Strong's key: H, vocabulary and H1.
    QCOMPARE(capture->unitId(), QStringLiteral("H:vocabulary:H1"));
    const json descriptor = capture->selection().at("scopeDescriptor");
    QCOMPARE(descriptor.size(), size_t(7));
    QVERIFY(descriptor.at("poolFingerprint") != json(std::string(64, 'e')));
    QVERIFY(capture->selection().at("repeatExposure").get<bool>());

    // A choice whose gloss the leg's pool does not carry is not measured.
    BuaBuaScoringObservation narrowed = observation(made);
    // The pool now carries H1 and H2 while the question still shows H3, so a single uncovered
    // choice is enough to refuse the whole observation.
    narrowed.pool = BuaBuaScoringPool::capture({}, {}, json::array(), 2, 2, buaBuaSelectionPayload(),
                                               {{"H1", "hebrew", std::nullopt}, {"H2", "hebrew", std::nullopt}}, 2);
    QVERIFY(!BuaBuaScoringCapture::fromObservation(narrowed));
}

void TestBuaBuaScoringCapture::storesEvidenceWithItsDiagnostic()
{
    Made made;
    // These values differ on purpose from the 2 and true passed to the capture call below, so the
    // stored record shows which source wins.
    made.scopeRequest = json{{"scope", json::object()}, {"manual", false}, {"sessionDifficulty", 4}};
    auto scoring = buffer();
    auto saving = captureBuaBuaResponse(*m_service, *scoring, observation(made), 2, true);
    QVERIFY(saving);
    // The rows are read straight afterwards, so the saving task has to run to its end first.
    runTask(std::move(*saving));
    const json record = storedRecord();
    QCOMPARE_JSON(record.at("content").at("templateId"), json("bua-bua.prompt-first-gloss-matching"));
    // The scope audit's request decides the difficulty and the mode, not the screen's.
    QCOMPARE_JSON(record.at("content").at("selectedTargets").at(0).at("difficulty"), json(4));
    QCOMPARE_JSON(record.at("content").at("mode"), json("adaptive"));
    QCOMPARE_JSON(record.at("content").at("actualDemand").at(0).at("demand"), json(0.5));
    QCOMPARE_JSON(record.at("outcome").at("firstAttemptCorrect"), json(true));
    QCOMPARE_JSON(record.at("timing").at("valid"), json(true));

    const QString attemptId = textOf(record.at("identity").at("attemptId"));
    // The diagnostic is not part of the attempt row. It is a checkpoint of its own, found through
    // an id derived from the attempt id.
    const auto checkpoint = m_database->database().queryOne(
        QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"),
        {ScoringAttemptDiagnostic::checkpointId(attemptId)});
    QVERIFY(checkpoint);
    const json bound = decodeScoringJson(checkpoint->at(0).toString());
    QCOMPARE_JSON(bound.at("diagnostic").at("policy"), json("bua-bua-originating-response-v1"));
    QCOMPARE_JSON(bound.at("diagnostic").at("difficulty"), json(4));
    QCOMPARE_JSON(bound.at("diagnostic").at("exposure").at("H1").at("priorSelections"), json(1));
    QCOMPARE_JSON(bound.at("diagnostic").at("pool").at("upstreamExclusionSummaries").at("excludedIds").at("count"), json(1));
    // The checkpoint repeats the outcome of the attempt, which ties the diagnostic to the response
    // it was frozen from.
    QCOMPARE_JSON(bound.at("firstResponse"), record.at("outcome"));
}

// Help combined with a wrong answer: the record is still stored, but it shows the hint and the
// reveal and gives up the timing.
void TestBuaBuaScoringCapture::assistedEvidence()
{
    Made made;
    made.assisted = true;
    made.correct = false;
    auto scoring = buffer();
    auto saving = captureBuaBuaResponse(*m_service, *scoring, observation(made), 2, true);
    runTask(std::move(*saving));
    const json record = storedRecord();
    QCOMPARE_JSON(record.at("outcome").at("hintUsed"), json(true));
    QCOMPARE_JSON(record.at("outcome").at("answerRevealed"), json(true));
    QCOMPARE_JSON(record.at("outcome").at("firstAttemptCorrect"), json(false));
    // The sample has the same 2400 ms as the unassisted test, where the timing is valid; here it
    // does not count.
    QCOMPARE_JSON(record.at("timing").at("valid"), json(false));
    // There is no scope audit in this pool, so the true passed to the capture call decides, and
    // the mode is manual.
    QCOMPARE_JSON(record.at("content").at("mode"), json("manual"));
}

void TestBuaBuaScoringCapture::diagnosticSizeBound()
{
    const auto capture = BuaBuaScoringCapture::fromObservation(observation());
    json record = BuaBuaScoringDiagnostic::diagnosticRecord(*capture, 2, true);
    // The empty padding is measured first so that the base size already includes its key, quotes
    // and separator. From then on each x adds exactly one byte.
    record["padding"] = "";
    const qsizetype base = encodeScoringJsonUtf8(record).size();
    record["padding"] = std::string(size_t(BuaBuaScoringDiagnostic::kMaxFrozenBytes - base), 'x');
    // The record is now exactly at the bound of 258048 bytes, which must still be accepted.
    QCOMPARE(encodeScoringJsonUtf8(record).size(), qsizetype(258048));
    QVERIFY(BuaBuaScoringDiagnostic::freezeRecord(*capture, record));
    // One byte more, 258049 in all, has to be refused.
    record["padding"] = std::string(size_t(BuaBuaScoringDiagnostic::kMaxFrozenBytes - base + 1), 'x');
    try {
        BuaBuaScoringDiagnostic::freezeRecord(*capture, record);
        QFAIL("a diagnostic past the bound was kept");
    } catch (const ScoringFormatError& error) {
        // The message is compared as well, so a format error with another cause does not pass for
        // the size bound.
        QCOMPARE(error.message(), BuaBuaScoringDiagnostic::kNoBudget);
    }
}

void TestBuaBuaScoringCapture::bindRules_data()
{
    QTest::addColumn<int>("rule");
    // The position of a name is the rule number, and the breakers in bindRules() follow the same
    // order, 22 in each list. A new rule needs an entry at the same place in both.
    const char* const rules[] = {"game id", "template id", "content ids", "languages", "knowledge units", "mode",
                                 "selected targets", "required characters", "required tokens", "required words and verses",
                                 "candidate count", "choice count", "actual demand", "selection", "first attempt",
                                 "hint and reveal", "retried and reason", "components", "active duration", "valid",
                                 "invalidation reasons", "input and device class"};
    for (int i = 0; i < int(std::size(rules)); ++i)
        QTest::newRow(rules[i]) << i;
}

// Builds one matching record through the evidence service, then changes a single field per data
// row and expects the diagnostic to refuse it.
void TestBuaBuaScoringCapture::bindRules()
{
    QFETCH(int, rule);
    const auto capture = BuaBuaScoringCapture::fromObservation(observation());
    // The 2 and true frozen here must equal the difficulty and manual flag of the input below;
    // otherwise even the unchanged record would not bind.
    auto recording = std::make_shared<RecordingDiagnostic>(BuaBuaScoringDiagnostic::freeze(*capture, 2, true));
    // The input is filled by hand instead of through captureBuaBuaResponse so that the recording
    // wrapper can be attached. Its fields must describe the same response as the capture.
    ScoringCapture input;
    input.candidateCount = capture->candidateCount();
    input.requiredCharacterCount = capture->promptCharacterCount();
    input.choiceCount = 3;
    input.contentId = QStringLiteral("H1");
    input.correct = true;
    input.difficulty = 2;
    input.field = QStringLiteral("vocabulary");
    input.gameId = QStringLiteral("bua-bua");
    input.language = QStringLiteral("H");
    input.manual = true;
    input.questionKey = QStringLiteral("bua-bua-1:leg0:H1:prompt");
    input.selection = capture->selection();
    input.templateId = QLatin1String(BuaBuaScoringCapture::kTemplateId);
    input.timing = capture->observation().timing;
    input.unitId = capture->unitId();
    input.attemptDiagnostic = recording;
    auto scoring = buffer();
    auto saving = m_service->capture(*scoring, input);
    runTask(std::move(*saving));
    // A copy, not a reference: the later bind calls replace seen, and the unchanged record is
    // needed again at the end.
    const json good = recording->seen;
    // A null here would mean that the service never bound the diagnostic, and the rules below
    // would be tested on nothing.
    QVERIFY(!good.is_null());

    // Each breaker sets a value the good record does not have, such as 2401 ms for 2400 or four
    // choices for three. Where a rule name covers two things, one of them is changed: hint and
    // reveal alters the reveal alone.
    const std::vector<Breaker> breakers = {
        [](json& r) { r["content"]["gameId"] = "zidiz"; },
        [](json& r) { r["content"]["templateId"] = "bua-bua.gloss-first"; },
        [](json& r) { r["content"]["contentIds"].push_back("H2"); },
        [](json& r) { r["content"]["languages"] = json::array({"A"}); },
        [](json& r) { r["content"]["knowledgeUnits"][0]["membership"] = 0.5; },
        [](json& r) { r["content"]["mode"] = "adaptive"; },
        [](json& r) { r["content"]["selectedTargets"][0]["difficulty"] = 3; },
        [](json& r) { r["content"]["requiredCharacterCount"] = 4; },
        [](json& r) { r["content"]["requiredTokenCount"] = 2; },
        [](json& r) { r["content"]["requiredVerseIds"] = json::array({"1"}); },
        [](json& r) { r["content"]["candidateCount"] = 4; },
        [](json& r) { r["content"]["choiceCount"] = 4; },
        [](json& r) { r["content"]["actualDemand"][0]["demand"] = 1.0; },
        [](json& r) { r["selection"]["repeatExposure"] = false; },
        [](json& r) { r["outcome"]["firstAttemptCorrect"] = false; },
        [](json& r) { r["outcome"]["answerRevealed"] = true; },
        [](json& r) { r["outcome"]["reason"] = "timeout"; },
        [](json& r) { r["outcome"]["components"] = json::array({"x"}); },
        [](json& r) { r["timing"]["activeDurationMs"] = 2401; },
        [](json& r) { r["timing"]["valid"] = false; },
        [](json& r) { r["timing"]["invalidationReasons"] = json::array({"loading"}); },
        [](json& r) { r["timing"]["deviceClass"] = "phone"; },
    };
    json broken = good;
    // Looked up with at(), so a rule name without a breaker ends in an exception instead of an
    // undefined read.
    breakers.at(size_t(rule))(broken);
    try {
        recording->bind(broken);
        QFAIL("a record that differs from the response was bound");
    } catch (const ScoringFormatError& error) {
        // The same message is expected for every rule, so the data row's name is what tells which
        // field was at stake.
        QCOMPARE(error.message(), BuaBuaScoringDiagnostic::kMismatch);
    }
    // The record as built binds.
    QVERIFY(!recording->bind(good).isEmpty());
}

ZYV_QTEST_GUILESS_MAIN(TestBuaBuaScoringCapture)
#include "tst_bua_bua_scoring_capture.moc"
