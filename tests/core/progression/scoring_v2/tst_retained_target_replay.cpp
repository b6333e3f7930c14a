// Replay of retained evidence into practice targets and projections, on small histories and on
// a history captured by the evidence service.
#include "core/progression/scoring_v2/field_scores.h"
#include "core/progression/scoring_v2/retained_target_replay.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "scoring_test_support.h"
#include "support/task_runner.h"
#include "support/error_text.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <map>

using namespace zyv;
using namespace zyv::test;

namespace tst_retained_target_replay {

namespace {

// The last group of each device id ends in a letter and digits, while uuid() fills that group with
// decimal digits alone, so an attempt or question id cannot coincide with a device. Small
// histories are on kDeviceA unless a case says otherwise; the other two play the imported or
// foreign device.
const QString kDeviceA = QStringLiteral("00000000-0000-4000-8000-00000000a001");
const QString kDeviceB = QStringLiteral("00000000-0000-4000-8000-00000000b001");
const QString kDeviceC = QStringLiteral("00000000-0000-4000-8000-00000000c001");

// Pads n with zeros to twelve decimal digits, so uuid(7) ends in 000000000007. Equal numbers give
// equal ids, which the duplicate and conflict cases rely on.
QString uuid(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

using test::errorOf;

// Loaded on the first call and then shared by the test functions, so the replay and the captured
// history work from the same weights.
const ScoringBaseline& baseline()
{
    static const ScoringBaseline loaded = ScoringBaseline::loadNow();
    return loaded;
}

// One Greek gloss answer of a small history.
struct Spec {
    // Gives the attempt id, the creation minute and, unless question is set, the question id. Two
    // specs with the same n are therefore the same attempt, as in the duplicate and conflicting
    // attempt cases.
    int n = 1;
    // Position within the device, independent of n, so a case can list or number its rows in an
    // order that differs from their creation times.
    int sequence = 1;
    QString device = kDeviceA;
    QString contentId = QStringLiteral("G2316");
    // Written as accountId in the owner payload. An empty optional gives a null accountId, which
    // is a guest's row and not the same as a row without an owner payload.
    std::optional<QString> owner = QStringLiteral("user-1");
    // Leaves the owner payload out altogether, and owner is then ignored.
    bool ownerless = false;
    bool correct = true;
    bool hint = false;
    bool manual = false;
    bool rejected = false;
    int question = 0;   // 0: its own
};

// Builds a row whose columns, source payload and stored payload agree with one another, starting
// from the golden record. Cases that need a disagreement change the returned row afterwards.
RetainedAttemptRow rowOf(const Spec& s)
{
    json source = decodeScoringJson(QString::fromUtf8(kGoldenStoredRecord));
    source["identity"]["attemptId"] = jsonText(uuid(s.n));
    // Question ids start at 1000 to stay clear of the small attempt numbers. With n = 2 and
    // question = 1 the row gets uuid(1001), the same question as attempt 1.
    source["identity"]["questionInstanceId"] = jsonText(uuid(1000 + (s.question ? s.question : s.n)));
    // The source payload carries no device position: an empty device id and sequence 0. Only the
    // stored copy made below receives the real values.
    source["identity"]["deviceInstanceId"] = "";
    source["identity"]["deviceSequence"] = 0;
    source["content"]["contentIds"] = json::array({jsonText(s.contentId)});
    // The unit has to name the same word as contentIds, since both describe one answer; G3056
    // becomes G:vocabulary:G3056.
    source["content"]["knowledgeUnits"][0]["unitId"] = jsonText(QStringLiteral("G:vocabulary:") + s.contentId);
    source["content"]["mode"] = s.manual ? "manual" : "adaptive";
    source["outcome"]["firstAttemptCorrect"] = s.correct;
    // A hint changes three fields together: the hint flag, the revealed answer and the validity of
    // the timing.
    if (s.hint) {
        source["outcome"]["hintUsed"] = true;
        source["outcome"]["answerRevealed"] = true;
        source["timing"]["valid"] = false;
    }
    // Copied after the other edits, so that the stored and source payloads differ in nothing but
    // device id and sequence.
    json stored = source;
    stored["identity"]["deviceInstanceId"] = jsonText(s.device);
    stored["identity"]["deviceSequence"] = s.sequence;

    RetainedAttemptRow row;
    row.attemptId = uuid(s.n);
    // Question and session columns are read back from the JSON instead of being built again, so
    // they match the payload by construction.
    row.questionId = textOf(source["identity"]["questionInstanceId"]);
    row.sessionId = textOf(source["identity"]["sessionId"]);
    row.payload = encodeScoringJson(stored);
    row.sourcePayload = encodeScoringJson(source);
    // Milliseconds, one minute per n: attempt 2 lies 120000 after the base. The cast keeps the
    // product in 64 bits.
    row.createdAt = 1767225600000 + int64_t(s.n) * 60000;
    row.outboxStatus = s.rejected ? QStringLiteral("rejected") : QStringLiteral("local_only");
    if (!s.ownerless)
        row.ownerPayload = encodeScoringJson(json{{"accountId", s.owner ? jsonText(*s.owner) : json(nullptr)}});
    return row;
}

// Binds an attempt id to the fingerprint the row has at the time of the call. A later change to
// the row leaves the old fingerprint in the entry, which is how the altered row case is made.
json prefixEntry(const RetainedAttemptRow& row)
{
    return json::array({jsonText(row.attemptId), jsonText(RetainedPracticeImportOrder::fingerprint(row))});
}

// The prefix lists the imported attempts in their order; rows outside it are expected to come from
// the continuation device. The result is plain JSON, so that it goes through the same checks in
// fromMap as a payload that was read.
json importOrder(const char* account, const QString& continuation, json prefix)
{
    return json{{"schema", 1}, {"accountId", account}, {"continuationDeviceId", jsonText(continuation)},
                {"prefix", std::move(prefix)}};
}

// Writes one digit per answer in the order of recent(), 1 for correct and 0 for wrong, so a
// comparison checks both order and outcome.
QString windowText(const FieldPracticeTarget& target)
{
    QString text;
    for (bool b : target.recent())
        text += b ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

// Input of one small history. Without an order the replay gets an empty optional, and an empty
// account means a guest.
struct Scenario {
    Scenario(std::vector<RetainedAttemptRow> r = {}) : rows(std::move(r)) {}
    std::vector<RetainedAttemptRow> rows;
    std::optional<json> order;
    std::optional<QString> account = QStringLiteral("user-1");
};

} // namespace

// Small hand-built histories check one rule each: ordering, ownership, eligibility or conflict.
// The captured history then runs the evidence service against a database and checks totals, and
// the tampering cases alter copies of its rows. Each function ending in _data fills the columns
// that its partner fetches by name, so names and types must match on both sides.
class TestRetainedTargetReplay : public QObject {
    Q_OBJECT

private slots:
    void smallHistories_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<int>>("reconstruction");   // retained, eligible, verified
        QTest::addColumn<QString>("window");              // Greek vocabulary window, "-" when absent
        QTest::addColumn<int>("questions");
        // Filler for the failing cases: smallHistories returns after comparing the error, so their
        // last three columns are not read.
        const QList<int> none;
        QTest::newRow("no rows") << "empty" << "" << QList<int>{0, 0, 0} << "-" << 0;
        // The rows arrive as sequence 2 (wrong), then sequence 1 (correct). The window 10 shows
        // that the replay orders by sequence and not by arrival.
        QTest::newRow("sequences 2, 1") << "reversed" << "" << QList<int>{2, 2, 0} << "10" << 2;
        QTest::newRow("two devices") << "two devices" << "Unordered multi-device practice history" << none << "" << 0;
        QTest::newRow("foreign import order") << "foreign order" << "Foreign retained import order" << none << "" << 0;
        QTest::newRow("altered imported row") << "unbound order" << "Unbound retained practice import order" << none << "" << 0;
        QTest::newRow("foreign continuation") << "foreign continuation" << "Foreign continuation of local import order"
                                              << none << "" << 0;
        QTest::newRow("two native devices") << "native namespace" << "Unordered native namespace" << none << "" << 0;
        // The imported answer was wrong and gives the leading 0, although its own sequence is 5;
        // the answers of this device, with sequences 1 and 2, follow as 11.
        QTest::newRow("imported prefix, then this device") << "import order" << "" << QList<int>{3, 3, 0} << "011" << 3;
        // The second answer is wrong but leaves no 0 in the window: a unit counts once, by its
        // first answer. Its question is still observed, hence two questions and one eligible
        // response.
        QTest::newRow("repeat on a unit") << "repeat" << "" << QList<int>{2, 1, 0} << "1" << 2;
        // A rejected attempt is retained and its question observed, but it adds nothing to the
        // window; the hint case below behaves the same way.
        QTest::newRow("rejected attempt") << "rejected" << "" << QList<int>{2, 1, 0} << "1" << 2;
        QTest::newRow("hint used") << "hint" << "" << QList<int>{2, 1, 0} << "1" << 2;
        // Manual answers alone create no target at all, in contrast to rejected or hinted ones,
        // which still leave an observed question beside an eligible answer.
        QTest::newRow("manual answers only") << "manual" << "" << QList<int>{2, 0, 0} << "-" << 0;
        // The row of user-2 is left out before devices are compared. Otherwise its device would
        // raise the multi-device error, and the retained count would be 3.
        QTest::newRow("another owner between") << "other owner" << "" << QList<int>{2, 2, 0} << "11" << 2;
        // One of two rows has no owner payload and is not even counted as retained.
        QTest::newRow("row without owner") << "ownerless" << "" << QList<int>{1, 1, 0} << "1" << 1;
        QTest::newRow("guest with an order") << "guest order" << "Foreign retained import order" << none << "" << 0;
        // Both copies count as retained, but they give a single response and a single question.
        // With an import order the same pair is an error, see duplicateRowsInAnImportOrder.
        QTest::newRow("exact duplicate") << "duplicate" << "" << QList<int>{2, 1, 0} << "1" << 1;
        QTest::newRow("conflicting attempt") << "conflicting attempt" << "Conflicting practice attempt" << none << "" << 0;
        QTest::newRow("same question, other word") << "conflicting question" << "Conflicting semantic practice question"
                                                   << none << "" << 0;
        QTest::newRow("row and payload disagree") << "incompatible" << "Incompatible retained practice evidence" << none
                                                  << "" << 0;
        QTest::newRow("sequence 0") << "sequence 0" << "Conflicting practice sequence" << none << "" << 0;
    }

    void smallHistories()
    {
        QFETCH(QString, history);
        QFETCH(QString, error);
        QFETCH(QList<int>, reconstruction);
        QFETCH(QString, window);
        QFETCH(int, questions);
        // Maps a history name from the data table to a function, so that only the requested
        // history is built. The names must match the first column exactly, because at() throws for
        // an unknown one.
        const std::map<QString, std::function<Scenario()>> histories = {
            {"empty", [] { return Scenario{}; }},
            {"reversed",
             [] {
                 return Scenario{{rowOf({.n = 2, .sequence = 2, .contentId = "G3056", .correct = false}),
                                  rowOf({.n = 1, .sequence = 1})}};
             }},
            {"two devices",
             [] { return Scenario{{rowOf({.n = 1}), rowOf({.n = 2, .sequence = 2, .device = kDeviceB, .contentId = "G3056"})}}; }},
            {"foreign order",
             [] {
                 Scenario s{{rowOf({.n = 1})}};
                 s.order = importOrder("user-2", kDeviceA, json::array());
                 return s;
             }},
            {"unbound order",
             [] {
                 Scenario s{{rowOf({.n = 1, .device = kDeviceB})}};
                 json entry = prefixEntry(s.rows[0]);
                 // Moves the creation time by one millisecond after the entry was taken, so the
                 // fingerprint in the order no longer fits the row.
                 s.rows[0].createdAt = *s.rows[0].createdAt + 1;
                 s.order = importOrder("user-1", kDeviceA, json::array({entry}));
                 return s;
             }},
            {"foreign continuation",
             [] {
                 // The row on device B is covered by the prefix. The remaining one is on device C,
                 // while the order names device A as the continuation.
                 Scenario s{{rowOf({.n = 1, .device = kDeviceB}), rowOf({.n = 2, .device = kDeviceC, .contentId = "G3056"})}};
                 s.order = importOrder("user-1", kDeviceA, json::array({prefixEntry(s.rows[0])}));
                 return s;
             }},
            {"native namespace",
             [] {
                 Scenario s{{rowOf({.n = 1, .device = kDeviceB}), rowOf({.n = 2, .contentId = "G3056"}),
                             rowOf({.n = 3, .device = kDeviceC, .contentId = "G2424"})}};
                 // After the prefix, rows of both A and C remain. One of them is the continuation
                 // device, yet two devices have no defined order between them.
                 s.order = importOrder("user-1", kDeviceA, json::array({prefixEntry(s.rows[0])}));
                 return s;
             }},
            {"import order",
             [] {
                 Scenario s{{rowOf({.n = 3, .sequence = 2, .contentId = "G3056"}), rowOf({.n = 2, .sequence = 1, .contentId = "G2424"}),
                             rowOf({.n = 1, .sequence = 5, .device = kDeviceB, .correct = false})}};
                 // The imported row is last in the input, so its place at the start of the window
                 // can only come from the order.
                 s.order = importOrder("user-1", kDeviceA, json::array({prefixEntry(s.rows[2])}));
                 return s;
             }},
            {"repeat", [] { return Scenario{{rowOf({.n = 1}), rowOf({.n = 2, .sequence = 2, .correct = false})}}; }},
            {"rejected",
             [] { return Scenario{{rowOf({.n = 1, .rejected = true}), rowOf({.n = 2, .sequence = 2, .contentId = "G3056"})}}; }},
            {"hint", [] { return Scenario{{rowOf({.n = 1, .hint = true}), rowOf({.n = 2, .sequence = 2, .contentId = "G3056"})}}; }},
            {"manual",
             [] {
                 return Scenario{{rowOf({.n = 1, .manual = true}),
                                  rowOf({.n = 2, .sequence = 2, .contentId = "G3056", .manual = true})}};
             }},
            {"other owner",
             [] {
                 // Attempts 1 and 3 form an unbroken sequence 1, 2 on device A once the row of the
                 // other user is gone.
                 return Scenario{{rowOf({.n = 1}), rowOf({.n = 2, .device = kDeviceB, .contentId = "G2424", .owner = "user-2"}),
                                  rowOf({.n = 3, .sequence = 2, .contentId = "G3056"})}};
             }},
            {"ownerless",
             [] { return Scenario{{rowOf({.n = 1, .ownerless = true}), rowOf({.n = 2, .sequence = 2, .contentId = "G3056"})}}; }},
            {"guest order",
             [] {
                 Scenario s{{rowOf({.n = 1, .owner = std::nullopt})}};
                 s.account = std::nullopt;
                 s.order = importOrder("user-1", kDeviceA, json::array());
                 return s;
             }},
            {"duplicate", [] { return Scenario{{rowOf({.n = 1}), rowOf({.n = 1})}}; }},
            {"conflicting attempt", [] { return Scenario{{rowOf({.n = 1}), rowOf({.n = 1, .sequence = 2, .correct = false})}}; }},
            {"conflicting question",
             [] { return Scenario{{rowOf({.n = 1}), rowOf({.n = 2, .sequence = 2, .contentId = "G3056", .question = 1})}}; }},
            {"incompatible",
             [] {
                 Scenario s{{rowOf({.n = 1})}};
                 // Changes the column alone; the payload keeps the session of the golden record.
                 s.rows[0].sessionId = uuid(9999);
                 return s;
             }},
            {"sequence 0", [] { return Scenario{{rowOf({.n = 1, .sequence = 0})}}; }},
        };
        const Scenario scenario = histories.at(history)();
        const ScoreSnapshotContext context{scenario.account, QStringLiteral("score-reader-1:1")};
        const RetainedVocabularyTargetReplay replay(baseline());
        std::optional<RetainedPracticeImportOrder> order;
        if (scenario.order)
            order = RetainedPracticeImportOrder::fromMap(*scenario.order);

        // Assigned inside the lambda, so it stays empty when reconstruct throws and may be read
        // only after the error check below.
        std::optional<PracticeTargetVector> vector;
        QCOMPARE(errorOf([&] { vector = replay.reconstruct(ScoreSnapshot{context}, scenario.rows, order); }), error);
        // The projection replays the same history and fails the same way.
        QCOMPARE(errorOf([&] { replay.project(context, scenario.rows, order, 0); }), error);
        if (!error.isEmpty())
            return;
        const PracticeTargetReconstruction& r = vector->reconstruction();
        QCOMPARE((QList<int>{r.retainedAttempts, r.eligibleResponses, r.verifiedCeilingResponses}), reconstruction);
        const auto target = vector->field(BiblicalLanguage::greek, LanguageSkill::vocabulary);
        QCOMPARE(target ? windowText(*target) : QStringLiteral("-"), window);
        QCOMPARE(target ? int(target->observedQuestions().size()) : 0, questions);
        // The histories are Greek vocabulary only, so a target in another field would show up here
        // as a wrong count.
        QCOMPARE(vector->targets().size(), size_t(target ? 1 : 0));
    }

    // The payloads are well-formed JSON that break one rule each: the schema number, a required
    // key, the length of a prefix entry or the type of its members.
    void importOrderPayload_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::newRow("schema 2") << R"({"schema":2,"accountId":"u","continuationDeviceId":"d","prefix":[]})";
        QTest::newRow("account missing") << R"({"schema":1,"continuationDeviceId":"d","prefix":[]})";
        QTest::newRow("entry of three") << R"({"schema":1,"accountId":"u","continuationDeviceId":"d","prefix":[["a","b","c"]]})";
        QTest::newRow("entry of numbers") << R"({"schema":1,"accountId":"u","continuationDeviceId":"d","prefix":[[1,2]]})";
    }

    void importOrderPayload()
    {
        QFETCH(QString, payload);
        QCOMPARE(errorOf([&] { RetainedPracticeImportOrder::fromMap(decodeScoringJson(payload)); }),
                 QStringLiteral("Invalid retained practice import order"));
    }

    // The prefix is empty, so the error comes from the rows and not from the order's own list:
    // having an order is enough to forbid repeated attempts.
    void duplicateRowsInAnImportOrder()
    {
        const std::vector<RetainedAttemptRow> rows = {rowOf({.n = 1}), rowOf({.n = 1})};
        const auto order = RetainedPracticeImportOrder::fromMap(importOrder("user-1", kDeviceA, json::array()));
        const ScoreSnapshotContext context{QStringLiteral("user-1"), QStringLiteral("score-reader-1:1")};
        QCOMPARE(errorOf([&] { RetainedVocabularyTargetReplay(baseline()).reconstruct(ScoreSnapshot{context}, rows, order); }),
                 QStringLiteral("Duplicate import order attempt"));
    }

    // Defined after the class because their bodies use history(), which is declared further down.
    void capturedHistory();
    void capturedHistoryTampering_data();
    void capturedHistoryTampering();
};


namespace {

// Ten pointed words of Genesis 1 as the corpus writes them, cantillation included.
const char* const kGenesisWords[] = {"בְּרֵאשִׁ֖ית", "בָּרָ֣א", "אֱלֹהִ֑ים", "הַשָּׁמַ֖יִם", "וְהָאָ֗רֶץ",
                                     "הָיְתָ֥ה", "תֹ֙הוּ֙", "וָבֹ֔הוּ", "וְחֹ֖שֶׁךְ", "פְּנֵ֣י"};

// Selection record shared by the decoding and the parse-feature answers, which differ only in the
// policy. The empty lists are written as json::array() because bare braces would become null.
json placementSelection(const char* policy)
{
    return json{{"scopeDescriptor",
                 {{"corpusIds", json::array({"OT"})},
                  {"bookIds", json::array()},
                  {"rangeBoundaryIds", json::array()},
                  {"lexicalIds", json::array()},
                  {"morphologyCodes", json::array()},
                  {"includeProperNames", true},
                  {"poolFingerprint", std::string(64, '0')}}},
                {"probePolicyVersion", policy},
                {"isProbe", false},
                {"samplingProbability", nullptr},
                {"repeatExposure", false}};
}

// Members are destroyed in reverse order, so the database goes before the home that holds its
// file.
struct CapturedHistory {
    std::unique_ptr<TestHome> home;
    std::unique_ptr<UserDatabase> db;
    std::vector<RetainedAttemptRow> rows;
    QStringList failures;   // captures that did not save
};

// 300 answers of one learner, one minute apart, sessions of 30: gloss answers on 60 known words
// (each twice; every tenth first answer with a practice selection record, every twentieth with
// answerable support; six with a hint, three manual), 10 on unknown words, decoding of 10
// Genesis words (each three times), 30 parse-feature questions (each twice, two with a hint),
// 30 sentence-meaning answers and 50 answers of a template the replay does not read.
CapturedHistory captureHistory()
{
    CapturedHistory h;
    h.home = std::make_unique<TestHome>();
    h.db = UserDatabase::openAt(h.home->file(QStringLiteral("user.sqlite")));
    ScriptedClock clock;
    ScoringEvidenceService::Options options;
    options.clock = clock.clock();
    options.uuids = ScriptedUuids().source();
    ScoringEvidenceService service([] { return std::optional<QString>(QStringLiteral("user-1")); }, *h.db, options);

    std::unique_ptr<ScoringSessionBuffer> buffer;
    int answered = 0;
    // Captures one answer. It takes the capture by value because it sets the question key on its
    // own copy.
    auto next = [&](ScoringCapture c) {
        // A new buffer every 30 answers starts a new session. Answer 0 seeds its ids with 1000000
        // and answer 30 with 2000000, which keeps the id ranges of the sessions apart.
        if (answered % 30 == 0) {
            ScoringSessionBuffer::Options o;
            o.uuids = ScriptedUuids{std::make_shared<int>(1000000 * (answered / 30 + 1))}.source();
            buffer = std::make_unique<ScoringSessionBuffer>(o);
        }
        // The running number makes each prompt a question of its own, even when a later pass asks
        // the same word again.
        c.questionKey = buffer->questionKey(QStringLiteral("prompt-%1").arg(answered));
        ++answered;
        clock.advance(60000);
        auto task = service.capture(*buffer, c);
        // Errors are collected because QCOMPARE returns without a value and cannot be used in a
        // function that returns one. capturedHistory checks the list first.
        const QString error = errorOf([&] { runTask(std::move(*task)); });
        if (!error.isEmpty())
            h.failures << c.templateId + QStringLiteral(": ") + error;
    };

    QStringList hebrew;
    QStringList greek;
    QStringList keys = baseline().weights().keys();
    // Sorted so that the chosen words depend on the baseline alone and not on the order in which
    // keys() lists them.
    keys.sort();
    for (const QString& k : keys) {
        // The prefix has 13 characters, hence mid(13) leaves the bare content id. The loops below
        // index 40 Hebrew and 20 Greek words, so the baseline must hold at least that many.
        if (k.startsWith(QLatin1String("H:vocabulary:")) && hebrew.size() < 40)
            hebrew << k.mid(13);
        if (k.startsWith(QLatin1String("G:vocabulary:")) && greek.size() < 20)
            greek << k.mid(13);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 60; ++i) {
            const bool isHebrew = i < 40;
            const VocabularyPracticeCandidate candidate{isHebrew ? hebrew[i] : greek[i - 40],
                                                        isHebrew ? BiblicalLanguage::hebrew : BiblicalLanguage::greek};
            ScoringCapture c;
            // Holds for i = 0, 10, 20, 30, 40 and 50 of the first pass. Of these 0, 20 and 40 also
            // pass a support value, which gives the three verified responses expected later.
            if (pass == 0 && i % 10 == 0) {
                c = practicePrompt(baseline(), QStringLiteral("unused"), {candidate},
                                   i % 20 == 0 ? std::optional<QString>(QString(64, QLatin1Char('a'))) : std::nullopt)
                        .capture;
            } else {
                c = captureFor(QStringLiteral("zidiz.gloss-recognition"), QString(), candidate.contentId);
                c.language = scoringLanguageLetter(candidate.language);
                c.unitId = candidate.unitId();
            }
            c.correct = i % 4 != 1;
            // Picks 3, 13, 23 and 33 among the Hebrew words and 43 and 53 among the Greek ones.
            // None coincides with the manual answers 5, 15 and 25, so the two exclusions can
            // simply be added.
            if (pass == 0 && i % 10 == 3)
                c.assisted = true;
            if (pass == 0 && (i == 5 || i == 15 || i == 25))
                c.manual = true;
            next(c);
        }
    }
    for (int i = 0; i < 10; ++i) {
        ScoringCapture c = captureFor(QStringLiteral("zidiz.gloss-recognition"), QString(), QStringLiteral("H9999%1").arg(i));
        next(c);
    }
    // The first pass uses the placement template and the other two a practice template. The thirty
    // answers still give only ten reading observations, one for each word.
    for (int pass = 0; pass < 3; ++pass) {
        for (const char* word : kGenesisWords) {
            const QString text = QString::fromUtf8(word);
            ScoringCapture c = captureFor(pass == 0 ? QStringLiteral("placement.decoding-recognition")
                                                    : QStringLiteral("zozidivadi.decoding-recognition"),
                                          QString(), text);
            // Unit and band are computed from the pointed text. Both results are dereferenced
            // unchecked, so a word added to kGenesisWords must have a unit and a band.
            c.unitId = QStringLiteral("H:reading:") + *SimpleReadingScore::unit(text, BiblicalLanguage::hebrew);
            c.difficulty = *SimpleReadingScore::band(text, BiblicalLanguage::hebrew);
            c.selection = placementSelection("simple-pointed-decoding-v1");
            next(c);
        }
    }
    const std::pair<const char*, int> dimensions[] = {{"part_of_speech", 1}, {"person", 2}, {"case", 3}};
    for (int pass = 0; pass < 2; ++pass) {
        int n = 0;
        for (const char* word : kGenesisWords) {
            for (const auto& [dimension, band] : dimensions) {
                const QString text = QString::fromUtf8(word);
                ScoringCapture c = captureFor(QStringLiteral("dik-duk.feature-recognition"), QString(), text);
                c.unitId = QStringLiteral("H:morphology:") +
                           SimpleMorphologyScore::unit(text, QString::fromLatin1(dimension), band);
                c.difficulty = band;
                c.selection = placementSelection("simple-morphology-recognition-v1");
                // Questions 7 and 17 are a person and a case question. The hints thus miss the
                // first feature of each word, the one that counts, and the expected ten
                // observations stay whole.
                c.assisted = pass == 0 && (n == 7 || n == 17);
                // n % 3 is 0 for part_of_speech, so that feature is answered wrong for each word
                // and the other two are answered right.
                c.correct = n % 3 != 0;
                ++n;
                next(c);
            }
        }
    }
    for (int i = 0; i < 30; ++i) {
        ScoringCapture c = captureFor(QStringLiteral("placement.sentence-meaning"), QString(), QStringLiteral("gen-4-8"));
        c.unitId = QStringLiteral("H:comprehension:sentence-v1:gen-4-8");
        next(c);
    }
    for (int i = 0; i < 50; ++i)
        next(captureFor(QStringLiteral("bua-bua.prompt-first-gloss-matching"), QString()));

    // Read back from the database after the last capture, so the tests see rows as the service
    // stored them.
    h.rows = readRetainedRows(h.db->database());
    return h;
}

// Captured once for the cases that read it.
const CapturedHistory& history()
{
    static const CapturedHistory h = captureHistory();
    return h;
}

} // namespace

void TestRetainedTargetReplay::capturedHistory()
{
    const CapturedHistory& h = history();
    // Compared before the row count, so a capture that did not save is reported with its template
    // and message instead of as a wrong total.
    QCOMPARE(h.failures, QStringList());
    QCOMPARE(h.rows.size(), size_t(300));
    for (const RetainedAttemptRow& row : h.rows) {
        // Decoding and encoding again must give the identical text; otherwise a comparison of
        // stored text could fail on formatting alone.
        for (const QString* text : {&row.payload, &row.sourcePayload})
            QCOMPARE(encodeScoringJson(decodeScoringJson(*text)), *text);
        for (const auto* text : {&row.ownerPayload, &row.diagnosticPayload}) {
            if (*text)
                QCOMPARE(encodeScoringJson(decodeScoringJson(**text)), **text);
        }
    }
    const ScoreSnapshotContext context{QStringLiteral("user-1"), QStringLiteral("score-reader-1:1")};
    const RetainedVocabularyTargetReplay replay(baseline());

    // Vocabulary: 60 words; of their first answers 6 had a hint (4 Hebrew, 2 Greek) and 3 were
    // manual. Three carried answerable support.
    const PracticeTargetVector vector = replay.reconstruct(ScoreSnapshot{context}, h.rows, std::nullopt);
    // 60 - 6 - 3 = 51. The second answers add nothing, not even for words whose first answer had a
    // hint or was manual. The 300 also includes answers of the template that is not read.
    QCOMPARE(vector.reconstruction(), (PracticeTargetReconstruction{300, 51, 3}));
    QCOMPARE(vector.targets().size(), size_t(2));
    QCOMPARE(vector.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary)->observedQuestions().size(), qsizetype(80));
    // 20 Greek words less the two with a hint on their first answer.
    QCOMPARE(vector.field(BiblicalLanguage::greek, LanguageSkill::vocabulary)->recent().size(), size_t(18));

    // The projection adds 10 decoded words and 10 parse features: the device marks the second and
    // third feature of a word, asked within the day, as repeat exposures.
    const VocabularyScoreProjection projection = replay.project(context, h.rows, std::nullopt, 0);
    // 51 vocabulary responses, 10 decoded words and 10 parse features make 71; the verified count
    // stays at 3.
    QCOMPARE(projection.reconstruction(), (PracticeTargetReconstruction{300, 71, 3}));
    QCOMPARE(projection.retainedAttempts(), 300);
    // Manual answers count for the score, assisted ones do not.
    QCOMPARE(projection.field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations, 36);
    QCOMPARE(projection.field(BiblicalLanguage::greek, LanguageSkill::vocabulary).observations, 18);
    QCOMPARE(projection.field(BiblicalLanguage::hebrew, LanguageSkill::reading).observations, 10);
    QCOMPARE(projection.field(BiblicalLanguage::hebrew, LanguageSkill::morphology).observations, 10);
    QCOMPARE(projection.field(BiblicalLanguage::hebrew, LanguageSkill::comprehension).assessment,
             ScoreAssessment::unassessed);
    int64_t bytes = 0;
    for (const RetainedAttemptRow& row : h.rows) {
        // Sizes are taken in UTF-8, since QString::size() counts UTF-16 units and differs for the
        // Hebrew text. The owner payload is read unchecked because the service was given an
        // account for each capture.
        bytes += row.payload.toUtf8().size() + row.sourcePayload.toUtf8().size() + row.ownerPayload->toUtf8().size();
        if (row.diagnosticPayload)
            bytes += row.diagnosticPayload->toUtf8().size();
    }
    QCOMPARE(projection.retainedBytes(), bytes);
}

void TestRetainedTargetReplay::capturedHistoryTampering_data()
{
    QTest::addColumn<QString>("tampering");
    QTest::addColumn<QString>("error");
    QTest::newRow("one byte of a stored payload") << "payload" << "Unbound retained projection capture";
    QTest::newRow("one byte of a source payload") << "source" << "Unbound retained projection capture";
    QTest::newRow("one byte of a practice record") << "record" << "Unbound practice selection history";
    QTest::newRow("swapped session id") << "session" << "Incompatible retained practice evidence";
    QTest::newRow("repeated sequence") << "sequence" << "Conflicting practice sequence";
    QTest::newRow("time that is not an integer") << "time" << "Unbound retained projection capture";
}

void TestRetainedTargetReplay::capturedHistoryTampering()
{
    QFETCH(QString, tampering);
    QFETCH(QString, error);
    // A copy, because the captured history is shared between the cases.
    std::vector<RetainedAttemptRow> rows = history().rows;
    // Row 10 is a gloss answer with a practice selection record; row 11 follows it.
    RetainedAttemptRow& row = rows[10];
    QVERIFY(row.diagnosticPayload);
    // Replaces the first occurrence and fails the test when the text is absent, so a changed
    // payload format cannot turn a tampering into a case that alters nothing.
    auto replaceOnce = [](QString& text, const QString& from, const QString& to) {
        const qsizetype at = text.indexOf(from);
        QVERIFY(at >= 0);
        text.replace(at, from.size(), to);
    };
    if (tampering == u"payload")
        replaceOnce(rows[11].payload, QStringLiteral("\"requiredCharacterCount\":5"), QStringLiteral("\"requiredCharacterCount\":6"));
    if (tampering == u"source")
        replaceOnce(rows[11].sourcePayload, QStringLiteral("\"candidateCount\":12"), QStringLiteral("\"candidateCount\":13"));
    if (tampering == u"record")
        replaceOnce(*row.diagnosticPayload, QStringLiteral("\"poolItemCount\":12"), QStringLiteral("\"poolItemCount\":13"));
    // Row 10 belongs to the first session and row 40 to the second. Two rows of one session would
    // swap equal ids and change nothing.
    if (tampering == u"session")
        std::swap(rows[10].sessionId, rows[40].sessionId);
    if (tampering == u"sequence") {
        // Sequences start at 1, so row 11 carries 12. Writing 11 repeats the sequence of row 10 on
        // the same device.
        const QString sequence = QStringLiteral("\"deviceSequence\":%1").arg(12);
        replaceOnce(rows[11].payload, sequence, QStringLiteral("\"deviceSequence\":%1").arg(11));
    }
    if (tampering == u"time")
        rows[11].createdAt.reset();
    const ScoreSnapshotContext context{QStringLiteral("user-1"), QStringLiteral("score-reader-1:1")};
    QCOMPARE(errorOf([&] { RetainedVocabularyTargetReplay(baseline()).project(context, rows, std::nullopt, 0); }), error);
}

ZYV_TEST_MAIN(TestRetainedTargetReplay)
} // namespace tst_retained_target_replay
#include "tst_retained_target_replay.moc"
