// The installed scoring baseline: its assets, their pinned digests, the evidence schema and the
// grading rules every stored record meets.
#include "core/progression/scoring_v2/scoring_baseline.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/assets/asset_bundle.h"
#include "platform/crypto/crypto.h"
#include "scoring_test_support.h"
#include "support/task_runner.h"
#include "support/error_text.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

using test::errorOf;

// The installed sources with one asset's bytes rewritten; the expected digest of a rewritten
// baseline follows it when `repin` is set, so a later rule is reached.
ScoringBaseline::Sources rewritten(const QString& asset, std::function<QByteArray(QByteArray)> edit, bool repin)
{
    // Starting from the installed sources keeps the other assets and digests as shipped, so a load
    // that fails can only fail on the one edited asset.
    ScoringBaseline::Sources sources = ScoringBaseline::installedSources();
    // The installed reader is copied out before `sources.read` is replaced. The new reader calls
    // this copy; calling `sources.read` instead would make it call itself.
    const auto read = sources.read;
    // The captures are copies because the reader is returned inside `sources` and runs after this
    // function has ended.
    sources.read = [read, asset, edit](const QString& key) {
        const QByteArray bytes = read(key);
        return key == asset ? edit(bytes) : bytes;
    };
    // Repinning works for the baseline asset alone; for another asset `repin` has no effect.
    // `edit` runs once here for the digest and again at each read, so it must give the same bytes
    // for the same input, or the pinned digest would not match what the loader reads.
    if (repin && asset == QLatin1String(ScoringBaseline::kBaselineAsset))
        sources.baselineDigest = crypto::sha256Hex(edit(read(asset)));
    return sources;
}

// Rewrites line ends only: "a\nb", 3 bytes, becomes "a\r\nb", 4 bytes. The JSON means the same,
// but a digest over the raw bytes changes.
QByteArray toCrLf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

// Sets the first number inside the object `member` to 0, as in `"weights":{"x":25` becoming
// `"weights":{"x":0`. The pattern allows no whitespace between the tokens, so it relies on the
// asset being compact JSON.
QByteArray zeroFirst(QByteArray bytes, const char* member)
{
    const QRegularExpression first(QStringLiteral("\"%1\":\\{\"[^\"]+\":([0-9]+)").arg(QLatin1String(member)));
    QString text = QString::fromUtf8(bytes);
    const auto match = first.match(text);
    // Only the captured digits are replaced. The key and the rest of the document stay as they
    // were, so the text still parses and the load gets as far as the check on the value.
    return text.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("0")).toUtf8();
}

} // namespace

// The tests work in two layers: whole loads with one asset altered, and single rules run through
// `validate` or `checkSchema` without touching the assets. An empty expected error means that
// nothing was thrown.
class TestScoringBaseline : public QObject {
    Q_OBJECT

private slots:
    void shippedAssetsLoad()
    {
        const ScoringBaseline baseline = runTask(ScoringBaseline::load());
        QCOMPARE(baseline.checksum(), ScoringBaseline::pinnedBaselineDigest());
        QCOMPARE(baseline.checksum().size(), 64);
        // The payload is kept as the exact text of the asset, not encoded again. Its digest can
        // therefore be compared with the pinned one, and the same text can be stored beside that
        // digest.
        QCOMPARE(baseline.payload().toUtf8(), AssetBundle::load(ScoringBaseline::kBaselineAsset));
        // Real corpus counts: God appears in thousands of verses of each testament.
        QVERIFY(baseline.weights().value("H:vocabulary:H430") > 2000);
        // A weight key joins language, field and word id. The limits are lower bounds rather than
        // exact counts, so they catch an empty or cut-off table without pinning the corpus.
        QVERIFY(baseline.weights().value("G:vocabulary:G2316") > 1000);
        QVERIFY(baseline.weights().value("A:vocabulary:H426") > 10);
        QVERIFY(baseline.weights().size() > 10000);
        const json document = decodeScoringJson(baseline.payload());
        // Denominators are read from the decoded payload. They are keyed by language and field
        // alone, `H:vocabulary`, without the word id that ends a weight key.
        QVERIFY(document.at("denominators").at("H:vocabulary").get<int64_t>() > 20000);
        QVERIFY(document.at("denominators").at("G:vocabulary").get<int64_t>() > 7000);
        QVERIFY(document.at("denominators").at("A:vocabulary").get<int64_t>() > 200);
    }

    void profileAssetIsTheProgramsTable()
    {
        QByteArray asset = AssetBundle::load(ScoringBaseline::kTaskProfilesAsset);
        // A checkout may turn line ends into CRLF. They are brought back to LF first, because both
        // the text comparison and the digest below are over the LF form.
        asset.replace("\r\n", "\n");
        // The asset must equal the encoded table plus one final newline. A change to the table in
        // the program therefore needs the asset rewritten and its pinned digest renewed together.
        QCOMPARE(asset, encodeScoringJsonUtf8(ScoringTaskProfiles::table()) + '\n');
        QCOMPARE(crypto::sha256Hex(asset), ScoringBaseline::pinnedTaskProfilesDigest());
    }

    void lineEnds()
    {
        // The baseline digest covers the raw bytes, so even a pure change of line ends is refused.
        // `repin` is false here, which leaves the installed digest in force.
        QCOMPARE(errorOf([] { ScoringBaseline::loadNow(rewritten(ScoringBaseline::kBaselineAsset, toCrLf, false)); }),
                 QStringLiteral("Invalid bundled scoring checksum"));
        // The task profiles take the same change without an error: their digest does not depend on
        // CRLF or LF.
        QCOMPARE(errorOf([] { ScoringBaseline::loadNow(rewritten(ScoringBaseline::kTaskProfilesAsset, toCrLf, false)); }),
                 QString());
        QCOMPARE(errorOf([] {
                     // The appended space makes the bytes differ whether or not the version text
                     // is found, so this case cannot pass by leaving the asset unedited.
                     ScoringBaseline::loadNow(rewritten(ScoringBaseline::kTaskProfilesAsset,
                                                        [](QByteArray b) { return b.replace("\"v10\"", "\"v11\"").append(' '); }, false));
                 }),
                 QStringLiteral("Invalid bundled task profile checksum"));
    }

    void loadRefuses_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("error");
        QTest::newRow("weight of 0") << "weights" << "Invalid corpus weights";
        QTest::newRow("denominator of 0") << "denominators" << "Invalid corpus weights";
        QTest::newRow("other kernel") << "kernel" << "Incompatible scoring baseline";
        QTest::newRow("other id") << "id" << "Incompatible scoring baseline";
    }

    void loadRefuses()
    {
        QFETCH(QString, member);
        QFETCH(QString, error);
        // The edit goes by the row's member: two members have a known text swapped for a near
        // neighbour, the other two get a zero as their first number.
        const auto edit = [member](QByteArray bytes) {
            if (member == "kernel")
                return bytes.replace("balanced-posterior-v1", "balanced-posterior-v2");
            if (member == "id")
                return bytes.replace("baseline-phase1-identity-v2", "baseline-phase1-identity-v3");
            return zeroFirst(bytes, member.toLatin1().constData());
        };
        // With `repin` set the digest follows the edit. Without it every row would stop at the
        // checksum error and never reach the rule under test.
        const auto sources = rewritten(ScoringBaseline::kBaselineAsset, edit, true);
        // An edit that finds nothing to replace returns the bytes unchanged. This check reports
        // that case by itself, before the expected error is compared.
        QVERIFY(sources.read(ScoringBaseline::kBaselineAsset) != AssetBundle::load(ScoringBaseline::kBaselineAsset));
        QCOMPARE(errorOf([&] { ScoringBaseline::loadNow(sources); }), error);
    }

    // Each row makes one change to the golden record: `pointer` is a JSON pointer and `value` is
    // JSON text, so a string carries its own quotes. `DELETE` removes the member, and an empty
    // pointer leaves the record alone.
    void recordRules_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("golden record") << "" << "" << "";
        QTest::newRow("const") << "/versions/evidenceSchema" << "2" << "Schema version";
        QTest::newRow("enum") << "/content/mode" << R"("auto")" << "Unsupported value";
        QTest::newRow("text for an integer") << "/content/choiceCount" << R"("4")" << "Invalid evidence type";
        QTest::newRow("fraction for an integer") << "/content/choiceCount" << "4.5" << "Invalid evidence type";
        QTest::newRow("unknown member") << "/identity/extra" << "1" << "Missing or unknown evidence fields";
        QTest::newRow("missing member") << "/timing/valid" << "DELETE" << "Missing or unknown evidence fields";
        QTest::newRow("array too short") << "/content/languages" << "[]" << "Invalid evidence array";
        QTest::newRow("repeated items") << "/timing/invalidationReasons" << R"(["loading","loading"])" << "Invalid evidence array";
        QTest::newRow("number too large") << "/content/actualDemand/0/demand" << "6.0" << "Invalid evidence number";
        // Only the capital letter differs from an accepted game id, so the row shows that the
        // pattern is case-sensitive.
        QTest::newRow("pattern") << "/content/gameId" << R"("Zidiz")" << "Invalid identifier";
        QTest::newRow("uuid") << "/identity/attemptId" << R"("attempt-1")" << "Invalid UUID";
        QTest::newRow("date-time") << "/timing/occurredAt" << R"("yesterday")" << "Invalid date format";
        QTest::newRow("skip with correctness") << "/outcome/reason" << R"("skip")" << "Non-answer correctness";
        // This id passes the identifier pattern, so the refusal comes from the later rule that
        // matches the game with the rest of the task.
        QTest::newRow("task shape") << "/content/gameId" << R"("ruror")" << "Unsupported task shape";
        // In this row and the next two the record still claims valid timing while one condition
        // for it is broken: no reasons listed, no hint used, a duration present.
        QTest::newRow("valid timing with reasons") << "/timing/invalidationReasons" << R"(["overlay"])" << "Invalid timing eligibility";
        QTest::newRow("valid timing with hint") << "/outcome/hintUsed" << "true" << "Invalid timing eligibility";
        QTest::newRow("valid timing without duration") << "/timing/activeDurationMs" << "null" << "Invalid timing eligibility";
        // The memberships add up to 0.5 + 0.5 = 1, so the repeated unit id is the only thing
        // wrong.
        QTest::newRow("repeated unit id") << "/content/knowledgeUnits"
                                          << R"([{"unitId":"G:vocabulary:G2316","language":"G","field":"vocabulary","membership":0.5},)"
                                             R"({"unitId":"G:vocabulary:G2316","language":"G","field":"vocabulary","membership":0.5}])"
                                          << "Invalid unit allocation";
        QTest::newRow("membership 0") << "/content/knowledgeUnits/0/membership" << "0" << "Invalid unit allocation";
        // The counterpart of the repeated id: two different units at 0.5 each add up to 1 and
        // pass.
        QTest::newRow("two halves") << "/content/knowledgeUnits"
                                    << R"([{"unitId":"G:vocabulary:G2316","language":"G","field":"vocabulary","membership":0.5},)"
                                       R"({"unitId":"G:vocabulary:G2314","language":"G","field":"vocabulary","membership":0.5}])"
                                    << "";
        // A single unit at 0.5 is a proper share in itself, but the total is 0.5 instead of 1,
        // which is a separate error from a membership of 0.
        QTest::newRow("one half") << "/content/knowledgeUnits/0/membership" << "0.5" << "Unnormalized evidence";
    }

    void recordRules()
    {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(QString, error);
        json record = decodeScoringJson(QString::fromLatin1(kGoldenStoredRecord));
        if (value == "DELETE") {
            // A member is erased through its container: `/timing/valid` splits into the parent
            // `/timing` and the key `valid`. `at` throws if the parent is absent, so a mistyped
            // pointer does not pass unnoticed.
            const json::json_pointer p(pointer.toStdString());
            record.at(p.parent_pointer()).erase(p.back());
        } else if (!pointer.isEmpty()) {
            // Assignment through a pointer creates a member that does not exist yet, which is how
            // the unknown member `/identity/extra` gets into the record.
            record[json::json_pointer(pointer.toStdString())] = json::parse(value.toStdString());
        }
        // Loaded once and shared by all rows; each row decodes its own record, so no edit carries
        // over.
        static const ScoringBaseline baseline = ScoringBaseline::loadNow();
        QCOMPARE(errorOf([&] { baseline.validate(record); }), error);
    }

    void schemaTypesAndLengths_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // The two quotes belong to the JSON text and not to the value: the limit of 10000 is met
        // by the characters between them.
        const QString text10000 = '"' + QString(10000, 'x') + '"';
        const QString text10001 = '"' + QString(10001, 'x') + '"';
        QTest::newRow("integer as number") << R"({"type":"number"})" << "3" << "";
        QTest::newRow("fraction as integer") << R"({"type":["integer"]})" << "3.5" << "Invalid evidence type";
        // Null is accepted by its type and skips `minimum`, which applies to numbers.
        QTest::newRow("null passes a nullable type") << R"({"type":["integer","null"],"minimum":1})" << "null" << "";
        QTest::newRow("no type restriction") << R"({"type":[]})" << R"("x")" << "";
        QTest::newRow("10000 code units") << R"({"type":"string"})" << text10000 << "";
        QTest::newRow("10001 code units") << R"({"type":"string"})" << text10001 << "Invalid identifier";
        QTest::newRow("unanchored pattern") << R"({"type":"string","pattern":"[0-9]"})" << R"("ab7")" << "";
        // The value is an Arabic-Indic digit three. It is a digit in Unicode but lies outside the
        // range `0-9`.
        QTest::newRow("pattern digits only in ASCII") << R"({"type":"string","pattern":"^[0-9]+$"})"
                                                      << QString::fromUtf8("\"\u0663\"") << "Invalid identifier";
        QTest::newRow("upper-case uuid") << R"({"type":"string","format":"uuid"})" << R"("0000000A-0000-4000-8000-00000000000B")" << "";
        QTest::newRow("uuid with a non-hex digit") << R"({"type":"string","format":"uuid"})"
                                                   << R"("0000000g-0000-4000-8000-00000000000b")" << "Invalid UUID";
        // The text still has 36 characters and four dashes, so a check of length or dash count
        // alone would let it through; the positions matter.
        QTest::newRow("uuid with a dash moved") << R"({"type":"string","format":"uuid"})"
                                                << R"("0000000-00000-4000-8000-00000000000b")" << "Invalid UUID";
        QTest::newRow("uuid without dashes") << R"({"type":"string","format":"uuid"})"
                                             << R"("0000000a000040008000-00000000000b")" << "Invalid UUID";
        const QString dateTime = R"({"type":"string","format":"date-time"})";
        QTest::newRow("date-time with milliseconds") << dateTime << R"("2024-02-29T23:59:59.250Z")" << "";
        QTest::newRow("date-time with nine digits") << dateTime << R"("2024-02-29T23:59:59.123456789Z")" << "";
        QTest::newRow("date-time with an offset") << dateTime << R"("2026-09-27 08:30:00+02:00")" << "";
        QTest::newRow("date-time of no leap day") << dateTime << R"("2026-02-29T08:30:00Z")" << "Invalid date format";
        QTest::newRow("date-time of year 0") << dateTime << R"("0000-01-01T00:00:00Z")" << "Invalid date format";
        QTest::newRow("date-time at hour 24") << dateTime << R"("2026-09-27T24:00:00Z")" << "Invalid date format";
        QTest::newRow("date-time of month 13") << dateTime << R"("2026-13-01T08:30:00Z")" << "Invalid date format";
        QTest::newRow("date-time with ten digits") << dateTime << R"("2026-09-27T08:30:00.1234567890Z")" << "Invalid date format";
        // Values a pattern has matched are remembered: the same pattern still refuses others.
        QTest::newRow("pattern matched") << R"({"type":"string","pattern":"^[a-z]+$"})" << R"("abc")" << "";
        // Rows run in order within one process, so this row meets whatever the row before it left
        // remembered.
        QTest::newRow("pattern matched again") << R"({"type":"string","pattern":"^[a-z]+$"})" << R"("abc")" << "";
        QTest::newRow("pattern refuses after a match") << R"({"type":"string","pattern":"^[a-z]+$"})" << R"("abc1")"
                                                       << "Invalid identifier";
        // `abc` has matched another pattern by now but has three letters, not four. A memory keyed
        // by the value alone would wrongly accept it.
        QTest::newRow("other pattern refuses a value matched") << R"({"type":"string","pattern":"^[a-z]{4}$"})"
                                                               << R"("abc")" << "Invalid identifier";
        // The pattern and value are the remembered pair, yet 3 characters exceed `maxLength` 2: a
        // remembered match must not skip the length check.
        QTest::newRow("pattern over the length") << R"({"type":"string","pattern":"^[a-z]+$","maxLength":2})"
                                                 << R"("abc")" << "Invalid identifier";
        QTest::newRow("members out of the schema's order")
            << R"({"type":"object","properties":{"a":{"type":"integer"},"b":{"type":"string"}},"required":["a","b"]})"
            << R"({"b":"x","a":1})" << "";
        QTest::newRow("member out of order of the wrong type")
            << R"({"type":"object","properties":{"a":{"type":"integer"},"b":{"type":"string"}},"required":["a","b"]})"
            << R"({"b":1,"a":1})" << "Invalid evidence type";
    }

    void schemaTypesAndLengths()
    {
        QFETCH(QString, schema);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QCOMPARE(errorOf([&] { ScoringBaseline::checkSchema(decodeScoringJson(value), decodeScoringJson(schema)); }), error);
    }

    void brokenSchemaIsATypeError()
    {
        // The one-item array satisfies `minItems` 0, so the value is not at fault. The schema
        // gives no rule for its items, and the failure surfaces as the JSON library's own
        // exception, not as an evidence error.
        QVERIFY_THROWS_EXCEPTION(json::type_error,
                                 ScoringBaseline::checkSchema(json::array({1}), json{{"type", "array"}, {"minItems", 0}}));
    }

    void capturedRecordOfEveryTemplatePasses()
    {
        TestHome home;
        auto db = UserDatabase::openAt(home.file("user.sqlite"));
        // No account is signed in here: evidence is stored without an owner too.
        ScoringEvidenceService service([] { return std::optional<QString>(); }, *db);
        ScoringSessionBuffer buffer;
        // This template is added by hand; the loop below adds those listed in the profile table.
        QStringList templates{"placement.sentence-meaning"};
        for (const auto& [id, profile] : ScoringTaskProfiles::table().at("templates").items())
            templates << QString::fromStdString(id);
        for (const QString& id : templates) {
            for (bool timed : {true, false}) {
                // The 0 or 1 in the question key gives the timed and the untimed capture of one
                // template separate prompts. With a shared key the second would be an answer to a
                // prompt already answered.
                ScoringCapture c = captureFor(id, buffer.questionKey(id, timed ? 0 : 1));
                if (!timed)
                    c.timing.reset();
                runTask(std::move(*service.capture(buffer, c)));
            }
        }
        QVERIFY(!buffer.hasPending());
        // Two stored attempts for each template, one timed and one not. A record that breaks a
        // rule fails its save, so the full count shows that each one passed validation.
        QCOMPARE(tableRows(db->database(), "scoring_attempts"), int64_t(templates.size() * 2));
    }
};

ZYV_TEST_MAIN(TestScoringBaseline)
#include "tst_scoring_baseline.moc"
