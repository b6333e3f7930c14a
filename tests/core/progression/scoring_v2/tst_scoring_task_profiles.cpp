// Task profiles, the scoring JSON writer, score operation identities and attempt diagnostics.
#include "core/progression/scoring_v2/score_operation_identity.h"
#include "core/progression/scoring_v2/scoring_attempt_diagnostic.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "platform/crypto/crypto.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace zyv;

namespace {

// A record in the shape the evidence service writes, reduced to what the profile check reads.
json profileRecord(const QString& templateId, const QString& version, const QString& language, int choices)
{
    // Game and field are taken from the published profile, so an unedited record agrees with the
    // table and a test can break one thing at a time. An unknown template throws here, before any
    // record exists.
    const json profile = ScoringTaskProfiles::profile(templateId);
    const json field = profile.at("field");
    const json lang = jsonText(language);
    // The template version is the id with dots turned to hyphens plus a suffix:
    // "zidiz.gloss-recognition" becomes "zidiz-gloss-recognition-v2". The demand is fixed at 0.5,
    // so only templates whose published demand is 0.5 pass unedited where the demand is checked.
    return json{{"versions",
                 {{"templateVersion", jsonText(QString(templateId).replace('.', '-') + "-v2")},
                  {"contributionProfileVersion", jsonText(version)}}},
                {"content",
                 {{"gameId", profile.at("game")},
                  {"templateId", jsonText(templateId)},
                  {"languages", json::array({lang})},
                  {"knowledgeUnits", json::array({{{"unitId", "u"}, {"language", lang}, {"field", field}, {"membership", 1}}})},
                  {"choiceCount", choices},
                  {"actualDemand", json::array({{{"language", lang}, {"field", field}, {"demand", 0.5}}})}}}};
}

QString v(int n) { return QStringLiteral("audited-task-profiles-v%1").arg(n); }

// Turns the outcome into a comparable text: the message of a format error, or an empty string if
// nothing was thrown. Other exception types are not caught and reach the test.
QString failureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ScoringFormatError& e) {
        return e.message();
    }
    return {};
}

// Holds the three ids and the first outcome, the parts of an attempt that show up again in the
// diagnostic document.
json diagnosticRecord()
{
    return json{{"identity", {{"attemptId", "a1"}, {"sessionId", "s1"}, {"questionInstanceId", "q1"}}},
                {"outcome", {{"firstAttemptCorrect", true}, {"reason", "answered"}}}};
}

// Smallest concrete diagnostic: it holds a ready value and leaves all the binding to the base
// class's bindValue, so the tests exercise the shared code and nothing of their own.
class FixedDiagnostic final : public ScoringAttemptDiagnostic {
public:
    explicit FixedDiagnostic(json object) : m_object(std::move(object)) {}
    QString bind(const json& record) const override { return bindValue(m_object, record); }

private:
    json m_object;
};

} // namespace

class TestScoringTaskProfiles : public QObject {
    Q_OBJECT

private slots:
    void encoderKeepsRealsAndOrder()
    {
        // The keys are deliberately out of alphabetical order, and 1.0 stands next to 1, because
        // both the order and the kind of number must survive in the text.
        json value = {{"b", 1.0}, {"a", 1}, {"c", 0.1 + 0.2}, {"d", "h\u05d0"}};
        const QString text = encodeScoringJson(value);
        // The real keeps its ".0", the sum is written with all the digits needed to read back the
        // same double, and the Hebrew letter is not escaped.
        QCOMPARE(text, QString::fromUtf8("{\"b\":1.0,\"a\":1,\"c\":0.30000000000000004,\"d\":\"h\u05d0\"}"));
        // Decoding and encoding again must give the identical text, because fingerprints are taken
        // over it.
        QCOMPARE(encodeScoringJson(decodeScoringJson(text)), text);
        QCOMPARE(decodeScoringJson(text).at("c").get<double>(), 0.1 + 0.2);
    }

    void encoderRefusesInvalidUtf8()
    {
        json value = {{"bad", std::string("\xff\xfe")}};
        QCOMPARE(failureOf([&] { encodeScoringJson(value); }), QStringLiteral("Scoring JSON holds invalid UTF-8"));
        // The text breaks off after the colon. The parser's failure must arrive as a
        // ScoringFormatError, since failureOf would let any other type through.
        QVERIFY(!failureOf([] { decodeScoringJson(QStringLiteral("{\"a\":")); }).isEmpty());
    }

    void tableIsTheAuditedTable()
    {
        // Pins the version, the number of templates, the first template and the key order of its
        // profile, so a change to the table cannot go by unnoticed.
        const json& t = ScoringTaskProfiles::table();
        QCOMPARE(textOf(t.at("profileVersion")), QStringLiteral("audited-task-profiles-v10"));
        QCOMPARE(t.at("templates").size(), size_t(16));
        QCOMPARE(QString::fromStdString(t.at("templates").begin().key()), QStringLiteral("zidiz.gloss-recognition"));
        QStringList keys;
        // The key order matters and not just the set of keys, since the encoder writes keys in the
        // order they are stored.
        for (const auto& [key, profile] : t.at("templates").front().items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"game", "field", "languages", "minChoices", "maxChoices", "demandPrior", "unitPolicy",
                                    "fixedCues", "demandFeatures", "auditSources", "singleWordTimingEligible"}));
        const json dikDuk = ScoringTaskProfiles::profile("dik-duk.feature-recognition");
        QCOMPARE(dikDuk.at("maxChoices").get<int>(), 32);
        // The prior must be held as a real even if its value were whole, because 1.0 and 1 are
        // written differently.
        QVERIFY(dikDuk.at("demandPrior").is_number_float());
    }

    void sentenceMeaningIsAnsweredOutsideTheTable()
    {
        const json p = ScoringTaskProfiles::profile("placement.sentence-meaning");
        QCOMPARE(textOf(p.at("field")), QStringLiteral("comprehension"));
        // The profile lacks a key that the table's first entry carries, so code that reads this
        // key must cope with its absence.
        QVERIFY(!p.contains("singleWordTimingEligible"));
        QCOMPARE(ScoringTaskProfiles::demand("placement.sentence-meaning"), 0.5);
    }

    void unknownTemplateFailsEverywhere()
    {
        const QString expected = QStringLiteral("Unsupported task profile");
        QCOMPARE(failureOf([] { ScoringTaskProfiles::profile("nope.template"); }), expected);
        QCOMPARE(failureOf([] { ScoringTaskProfiles::demand("nope.template"); }), expected);
        // Built for a known template and renamed afterwards, because profileRecord itself looks
        // the profile up. Game and template version now disagree with the new id as well, yet the
        // unknown template is what gets reported.
        json record = profileRecord("zidiz.gloss-recognition", v(10), "H", 4);
        record["content"]["templateId"] = "nope.template";
        QCOMPARE(failureOf([&] { ScoringTaskProfiles::validate(record); }), expected);
    }

    void validate_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("choices");
        // Names a single change that the test makes to the otherwise matching record before it is
        // checked.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("error");

        // A template is accepted only from the profile version that brought it in. These four rows
        // place the boundary for rizuz between v7 and v8, and the later ones also vary the
        // language.
        QTest::newRow("rizuz under v7") << "rizuz.color-meaning-verification" << v(7) << "H" << 2 << "" << "Incompatible task profile version";
        QTest::newRow("rizuz under v8") << "rizuz.color-meaning-verification" << v(8) << "H" << 2 << "" << "";
        QTest::newRow("rizuz under v9") << "rizuz.color-meaning-verification" << v(9) << "G" << 2 << "" << "";
        QTest::newRow("rizuz under v10") << "rizuz.color-meaning-verification" << v(10) << "A" << 2 << "" << "";
        // The same kind of boundary, here between v9 and v10.
        QTest::newRow("bua-bua under v9") << "bua-bua.prompt-first-gloss-matching" << v(9) << "H" << 4 << "" << "Incompatible task profile version";
        QTest::newRow("bua-bua under v10") << "bua-bua.prompt-first-gloss-matching" << v(10) << "H" << 4 << "" << "";
        // One past the newest version: a higher number is refused, not read as the current one.
        QTest::newRow("unknown version") << "zidiz.gloss-recognition" << v(11) << "H" << 4 << "" << "Incompatible task profile version";
        // v1 is more lenient than its successors: it takes six choices and an empty demand list
        // for this template.
        QTest::newRow("v1 six choices no demand") << "zidiz.gloss-recognition" << v(1) << "H" << 6 << "noDemand" << "";
        // The same record under v2 fails on the number of choices. The error is about the shape,
        // not the demand.
        QTest::newRow("v2 six choices") << "zidiz.gloss-recognition" << v(2) << "H" << 6 << "noDemand" << "Unsupported task shape";
        // The leniency of v1 has a floor, since a single choice is no choice.
        QTest::newRow("v1 one choice") << "zidiz.gloss-recognition" << v(1) << "H" << 1 << "" << "Unsupported task shape";
        // Languages are limited per template, so Greek is refused here although dik-duk accepts it
        // two lines below.
        QTest::newRow("veraved in Greek") << "veraved.root-recognition" << v(10) << "G" << 3 << "" << "Unsupported task shape";
        // 32 is this template's maxChoices and is still allowed; 33 in the next row is the first
        // count refused.
        QTest::newRow("dik-duk 32 choices") << "dik-duk.feature-recognition" << v(10) << "G" << 32 << "" << "";
        QTest::newRow("dik-duk 33 choices") << "dik-duk.feature-recognition" << v(10) << "G" << 33 << "" << "Unsupported task shape";
        // The builder writes suffix v2, and v1 is accepted as well, so v3 is the first suffix
        // refused.
        QTest::newRow("template suffix v3") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "suffix" << "Incompatible template version";
        QTest::newRow("template suffix v1") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "suffixV1" << "";
        QTest::newRow("other game id") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "game" << "Unsupported task shape";
        // A record must concern exactly one language, even if both languages would be fine by
        // themselves.
        QTest::newRow("two languages") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "twoLanguages" << "Unsupported task shape";
        QTest::newRow("no units") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "noUnits" << "Unsupported task shape";
        QTest::newRow("unit of another field") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "unitField" << "Unsupported task shape";
        // Under v10 the demand has to be present, in contrast to the v1 row above.
        QTest::newRow("empty demand") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "noDemand" << "Unpublished task demand";
        // The edit sets 0.75 where the profile publishes 0.5. A demand must equal the published
        // one, not merely lie in a sensible range.
        QTest::newRow("other demand") << "zidiz.gloss-recognition" << v(10) << "H" << 4 << "demand" << "Unpublished task demand";
        QTest::newRow("sentence meaning") << "placement.sentence-meaning" << v(10) << "H" << 3 << "" << "";
        // Sentence meaning is tied to v10 in the same way as bua-bua, so the record that passes
        // one row earlier fails under v9.
        QTest::newRow("sentence meaning under v9") << "placement.sentence-meaning" << v(9) << "H" << 3 << "" << "Incompatible task profile version";
    }

    void validate()
    {
        QFETCH(QString, templateId);
        QFETCH(QString, version);
        QFETCH(QString, language);
        QFETCH(int, choices);
        QFETCH(QString, edit);
        QFETCH(QString, error);
        json record = profileRecord(templateId, version, language, choices);
        // The reference points into record and stays usable because the edits replace values under
        // existing keys and add no new member to record itself.
        json& content = record["content"];
        // Made by the same replacement as in profileRecord, so the suffix edits change the suffix
        // and nothing else.
        const QString stem = QString(templateId).replace('.', '-');
        if (edit == "noDemand")
            content["actualDemand"] = json::array();
        else if (edit == "demand")
            content["actualDemand"][0]["demand"] = 0.75;
        else if (edit == "suffix")
            record["versions"]["templateVersion"] = jsonText(stem + "-v3");
        else if (edit == "suffixV1")
            record["versions"]["templateVersion"] = jsonText(stem + "-v1");
        else if (edit == "game")
            content["gameId"] = "ruror";
        else if (edit == "twoLanguages")
            content["languages"] = json::array({"H", "A"});
        else if (edit == "noUnits")
            content["knowledgeUnits"] = json::array();
        else if (edit == "unitField")
            content["knowledgeUnits"][0]["field"] = "reading";
        // Compares the message and not just the fact of a failure, so a record refused for the
        // wrong reason fails the row too.
        QCOMPARE(failureOf([&] { ScoringTaskProfiles::validate(record); }), error);
    }

    void malformedRecordIsATypeError()
    {
        json record = profileRecord("zidiz.gloss-recognition", v(10), "H", 4);
        // A number, but not a whole one. It is a malformed record rather than an unsupported
        // shape.
        record["content"]["choiceCount"] = 4.5;
        // The library's own type error must come out unconverted. Callers that catch only
        // ScoringFormatError will not see this case.
        QVERIFY_THROWS_EXCEPTION(json::type_error, ScoringTaskProfiles::validate(record));
    }

    void identityRoundTrip_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("legacy") << 0;
        QTest::newRow("fixture") << 1;
        QTest::newRow("fixture with cohort") << 2;
    }

    void identityRoundTrip()
    {
        QFETCH(int, which);
        // The third identity carries a checksum of 64 lower-case hex digits together with a
        // cohort.
        const ScoreOperationIdentity identity =
            which == 0   ? ScoreOperationIdentity::legacy()
            : which == 1 ? ScoreOperationIdentity::vocabularyFixture()
                         : ScoreOperationIdentity(ScoreVersion::vocabularyV2Fixture, "shadow-v2-1", QString(64, 'a'),
                                                  QStringLiteral("cohort-7"));
        const json map = identity.toMap();
        // The map has four keys whichever identity it comes from, so absent values are written as
        // null instead of being left out. fromMap depends on this, as the refusal rows show.
        QCOMPARE(map.size(), size_t(4));
        QCOMPARE(QString::fromStdString(map.begin().key()), QStringLiteral("version"));
        QVERIFY(ScoreOperationIdentity::fromMap(map) == identity);
    }

    void identityRefused_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("error");
        // There are two kinds of refusal: "Unknown" when the set of keys or the version is not
        // recognised, "Invalid" when these are fine but the values do not belong together.
        const QString unknown = "Unknown result policy identity";
        const QString invalid = "Invalid result policy identity";
        const QString sum = QString(64, 'b');
        // The key set has to match exactly. One key more is refused here and one key fewer in the
        // next row, even though the missing cohort could have been read as null.
        QTest::newRow("fifth key") << R"({"version":"legacyV1","epoch":"legacy-v1","policyChecksum":null,"cohortId":null,"x":1})" << unknown;
        QTest::newRow("no cohort key") << R"({"version":"legacyV1","epoch":"legacy-v1","policyChecksum":null})" << unknown;
        QTest::newRow("unknown version") << R"({"version":"v3","epoch":"legacy-v1","policyChecksum":null,"cohortId":null})" << unknown;
        // Checksum and cohort go together: a checksum with a null cohort is refused even though
        // its digits are well formed.
        QTest::newRow("checksum without cohort")
            << QStringLiteral(R"({"version":"vocabularyV2Fixture","epoch":"shadow-v2-1","policyChecksum":"%1","cohortId":null})").arg(sum) << invalid;
        // The same 64 digits as in the passing row, but in capitals. The checksum is compared as
        // text, so only one spelling is allowed.
        QTest::newRow("upper-case checksum")
            << QStringLiteral(R"({"version":"vocabularyV2Fixture","epoch":"shadow-v2-1","policyChecksum":"%1","cohortId":"c"})").arg(sum.toUpper()) << invalid;
        // One character over the limit; the next row has 256 and passes, which shows that the
        // length alone is at fault.
        QTest::newRow("cohort of 257")
            << QStringLiteral(R"({"version":"vocabularyV2Fixture","epoch":"shadow-v2-1","policyChecksum":"%1","cohortId":"%2"})").arg(sum, QString(257, 'c')) << invalid;
        QTest::newRow("cohort of 256 passes")
            << QStringLiteral(R"({"version":"vocabularyV2Fixture","epoch":"shadow-v2-1","policyChecksum":"%1","cohortId":"%2"})").arg(sum, QString(256, 'c')) << "";
        // Surrounding space is refused rather than trimmed, so two cohorts cannot differ by an
        // invisible character.
        QTest::newRow("cohort with trailing space")
            << QStringLiteral(R"({"version":"vocabularyV2Fixture","epoch":"shadow-v2-1","policyChecksum":"%1","cohortId":"c "})").arg(sum) << invalid;
        // The epoch is bound to the version: this one is accepted with the fixture version above,
        // but not with legacyV1.
        QTest::newRow("legacy with shadow epoch") << R"({"version":"legacyV1","epoch":"shadow-v2-1","policyChecksum":null,"cohortId":null})" << invalid;
        // Checksum and cohort are both present and well formed, so the refusal comes from the
        // legacy version, which takes neither.
        QTest::newRow("legacy with checksum")
            << QStringLiteral(R"({"version":"legacyV1","epoch":"legacy-v1","policyChecksum":"%1","cohortId":"c"})").arg(sum) << invalid;
    }

    void identityRefused()
    {
        QFETCH(QString, map);
        QFETCH(QString, error);
        // The map goes through the decoder first, so a row with broken JSON would show the
        // decoder's message and fail the comparison.
        QCOMPARE(failureOf([&] { ScoreOperationIdentity::fromMap(decodeScoringJson(map)); }), error);
    }

    void diagnosticDocument()
    {
        const json record = diagnosticRecord();
        const json diagnostic = {{"kind", "fixed"}, {"pairs", json::array({1, 2})}};
        // The document is returned as text. It is decoded below only to look inside, while the
        // text itself is what a repeated binding has to reproduce.
        const QString text = FixedDiagnostic(diagnostic).bind(record);
        const json doc = decodeScoringJson(text);
        QStringList keys;
        for (const auto& [key, value] : doc.items())
            keys << QString::fromStdString(key);
        // The order is fixed because the document is compared and stored as text: moving a key
        // would make a repeated save look like a different document.
        QCOMPARE(keys, (QStringList{"schema", "diagnostic", "diagnosticFingerprint", "attemptId", "questionInstanceId",
                                    "sessionId", "sourceAttemptFingerprint", "firstResponse"}));
        // Ties the document to its attempt: the hash is SHA-256 over the record's compact UTF-8
        // text, so a change to any field of the record gives another value.
        QCOMPARE(textOf(doc.at("sourceAttemptFingerprint")),
                 crypto::sha256Hex(encodeScoringJson(record).toUtf8()));
        QCOMPARE(textOf(doc.at("diagnosticFingerprint")), ScoringAttemptDiagnostic::fingerprint(diagnostic));
        // The same binding twice is the same text: a repeated save is a duplicate.
        QCOMPARE(FixedDiagnostic(diagnostic).bind(record), text);
        // The id is derived from the attempt id alone, so diagnostics for one attempt share one
        // checkpoint whatever they contain.
        QCOMPARE(ScoringAttemptDiagnostic::checkpointId("a1"), QStringLiteral("attempt-diagnostic:a1"));
        // Key order is part of the fingerprint.
        QVERIFY(ScoringAttemptDiagnostic::fingerprint(json{{"a", 1}, {"b", 2}}) !=
                ScoringAttemptDiagnostic::fingerprint(json{{"b", 2}, {"a", 1}}));
    }

    void diagnosticBoundInUtf8Bytes_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("accepted");
        // The last size allowed and the first one refused.
        QTest::newRow("262,144") << 262144 << true;
        QTest::newRow("262,145") << 262145 << false;
    }

    void diagnosticBoundInUtf8Bytes()
    {
        QFETCH(int, bytes);
        QFETCH(bool, accepted);
        // {"t":"…"} is 8 bytes around the text; Hebrew letters are 2 bytes each in UTF-8.
        const int payload = bytes - 8;
        // For 262,144 the payload is 262,136 bytes, or 131,068 letters. For 262,145 it is one byte
        // more, and the odd byte is filled with an "x". Both texts are only about half the limit
        // in characters, so a check that counted characters would accept both.
        const QString text = QString(payload / 2, QChar(0x05D0)) + QString(payload % 2, QLatin1Char('x'));
        const json object = {{"t", jsonText(text)}};
        // Checks the test's own arithmetic first, so that a failure below speaks about the bound
        // and not about a wrongly sized value.
        QCOMPARE(encodeScoringJsonUtf8(object).size(), qsizetype(bytes));
        // freeze alone is tried here, with no record involved: the bound applies to the
        // diagnostic's own encoded text.
        const QString error = failureOf([&] { ScoringAttemptDiagnostic::freeze(object); });
        QCOMPARE(error.isEmpty(), accepted);
        if (!accepted)
            QCOMPARE(error, QStringLiteral("Attempt diagnostic exceeds local bound"));
    }
};

ZYV_TEST_MAIN(TestScoringTaskProfiles)
#include "tst_scoring_task_profiles.moc"
