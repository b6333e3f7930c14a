// VIV-IVA's content: the visual-assignments reader and its validation, the shipped asset, and the
// table tool whose committed outputs the game is built from.
#include "features/play/game_flow/scoring_hooks.h"
#include "games/viv_iva/viv_iva_content.h"
#include "games/viv_iva/viv_iva_game.h"
#include "games/viv_iva/viv_iva_visual_data.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

namespace tst_viv_iva_content {

namespace {

// The target and the end are both 380,230 and the optional keys are left out, so a test can see a
// fallback by reading the target's coordinates or the default scene.
json assignment(const char* semanticId)
{
    return json{{"semanticId", semanticId}, {"targetX", 380}, {"targetY", 230}, {"startX", 160},
                {"startY", 235},           {"endX", 380},     {"endY", 230}};
}

// One assignment per meaning, as the reader's minimum.
json completeAsset()
{
    json items = json::array();
    // The ids come from the game's own tables and in their order, so the asset stays complete when
    // a meaning is added. One case below relies on the last entry being the last meaning.
    for (const VivIvaSemanticValue& value : vivIvaTables().semanticValues)
        items.push_back(assignment(value.id.toUtf8().constData()));
    return json{{"assignments", items}};
}

// Returns the message instead of letting the exception escape. When nothing is thrown, the
// placeholder text makes the comparison fail with a readable reason. Exceptions of other types
// pass through and fail the test.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const VivIvaRoundBuildException& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

QString toolPath()
{
    return QDir(qEnvironmentVariable("ZYV_DATA_DIR")).absoluteFilePath(QStringLiteral("../tools/viv_iva/zyv-viv-iva-build"));
}

QString sourcePath(const QString& relative)
{
    return QDir(qEnvironmentVariable("ZYV_SOURCE_DIR")).absoluteFilePath(relative);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ToolRun {
    // The tool itself ends with 0 or 1 in these tests, so -1 is left to mean that the run gave no
    // result.
    int exitCode = -1;
    QString errors;
};

ToolRun runTool(const QString& facts, const QDir& out)
{
    QProcess process;
    process.start(toolPath(), {facts, QStringLiteral("--tables-cpp"), out.filePath(QStringLiteral("tables.cpp")),
                               QStringLiteral("--assignments"), out.filePath(QStringLiteral("assignments.json")),
                               QStringLiteral("--dump"), out.filePath(QStringLiteral("dump.json"))});
    // The wait also returns false when the program could not be started, so a missing tool and one
    // that runs past a minute both give the default result with -1.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestVivIvaContent : public QObject {
    Q_OBJECT

private slots:
    // The reader's table: each key's kind, fallback and failure.
    void assignmentFields_data()
    {
        // A null in the patch stands for a key that is present but null. Keys not named keep the
        // values of the valid assignment.
        QTest::addColumn<QByteArray>("patch");   // merged over a valid assignment of "inside"
        QTest::addColumn<QString>("failure");    // empty: read
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString invalid = QStringLiteral("VIV-IVA visual data contains an invalid coordinate.");
        QTest::newRow("text coordinate") << QByteArray(R"({"targetX": "412.5"})") << QString() << "target" << "412.5,230";
        QTest::newRow("word coordinate") << QByteArray(R"({"targetX": "left"})") << invalid << "" << "";
        // Two keys are broken at once, and the coordinate message must win. This fixes the order
        // in which the reader checks them.
        QTest::newRow("no target, before the semantic id")
            << QByteArray(R"({"targetX": null, "semanticId": null})") << invalid << "" << "";
        QTest::newRow("no semantic id") << QByteArray(R"({"semanticId": ""})")
                                        << QStringLiteral("VIV-IVA visual data is missing semanticId.") << "" << "";
        QTest::newRow("no end") << QByteArray(R"({"endY": null})") << invalid << "" << "";
        // Half a heart point is an error and does not fall back to the target. The fallback
        // applies when neither of the two keys is given, as in the next row.
        QTest::newRow("one heart key") << QByteArray(R"({"heartX": 10})") << invalid << "" << "";
        QTest::newRow("no heart: the target") << QByteArray("{}") << QString() << "heart" << "380,230";
        QTest::newRow("both heart keys") << QByteArray(R"({"heartX": 10, "heartY": "20"})") << QString() << "heart" << "10,20";
        QTest::newRow("no control: the target") << QByteArray("{}") << QString() << "control" << "380,230";
        QTest::newRow("boundary true") << QByteArray(R"({"showBoundary": true})") << QString() << "showBoundary" << "1";
        QTest::newRow("boundary TrUe") << QByteArray(R"({"showBoundary": "TrUe"})") << QString() << "showBoundary" << "1";
        // Text counts as true only when it spells true, in whatever case. Other words give false
        // without raising an error.
        QTest::newRow("boundary yes") << QByteArray(R"({"showBoundary": "yes"})") << QString() << "showBoundary" << "0";
        QTest::newRow("hearts as text") << QByteArray(R"({"otherHearts": "2"})") << QString() << "otherHearts" << "2";
        QTest::newRow("hearts truncated") << QByteArray(R"({"otherHearts": 2.9})") << QString() << "otherHearts" << "2";
        // Unlike a coordinate, a count that is not a number is read as 0 instead of failing the
        // assignment.
        QTest::newRow("hearts a word") << QByteArray(R"({"otherHearts": "two"})") << QString() << "otherHearts" << "0";
        QTest::newRow("custom options read, not kept")
            << QByteArray(R"({"customOptions": " a,, b ,"})") << QString() << "scene" << "single_box";
        QTest::newRow("empty scene: the default") << QByteArray(R"({"scene": ""})") << QString() << "scene" << "single_box";
        QTest::newRow("number as text") << QByteArray(R"({"movement": 3})") << QString() << "movement" << "3";
    }

    void assignmentFields()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QString, failure);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        json object = assignment("inside");
        const json changes = json::parse(patch.toStdString());
        object.merge_patch(changes);
        // merge_patch removes null keys; put them back as null to test null handling. The patch is
        // held in a local: items() of a temporary outlives the temporary it walks.
        for (const auto& [key, value] : changes.items())
            if (value.is_null())
                object[key] = nullptr;
        // Rows that name a failure end here, so their empty field and expected columns are not
        // used.
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf([&] { VivIvaVisualAssignment::fromJson(object); }), failure);
            return;
        }
        const VivIvaVisualAssignment a = VivIvaVisualAssignment::fromJson(object);
        const auto point = [](const VivIvaVisualPoint& p) { return QStringLiteral("%1,%2").arg(p.x).arg(p.y); };
        // Each value is turned into text so that one column can hold points, flags, numbers and
        // names. A point prints as x,y without trailing zeros, for example 412.5,230.
        const QHash<QString, QString> fields{{"target", point(a.target)},
                                             {"heart", point(a.heart)},
                                             {"control", point(a.control)},
                                             {"showBoundary", QString::number(a.showBoundary)},
                                             {"otherHearts", QString::number(a.otherHearts)},
                                             {"scene", a.scene},
                                             {"movement", a.movement}};
        QCOMPARE(fields.value(field), expected);
    }

    // The document's shape and its validation against the tables, each with its own message.
    void documentFailures_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("failure");
        QTest::newRow("array top") << QByteArray("[]") << "VIV-IVA visual data must be a JSON object.";
        // A table cut off, or carrying more than any real one: the game's words, not the parser's.
        const QByteArray whole = QByteArray(completeAsset().dump().c_str());
        QTest::newRow("cut off") << whole.left(whole.size() / 2) << "VIV-IVA visual data could not be read.";
        // Trailing spaces leave the JSON valid, so the text can be refused only for its size: 9 ×
        // 1024 × 1024 is 9,437,184 bytes on top of the asset.
        QTest::newRow("a file past the cap") << whole + QByteArray(9 * 1024 * 1024, ' ')
                                             << "VIV-IVA visual data is larger than any pack holds.";
        json longName = completeAsset();
        // The asset is otherwise complete and far smaller than the padded one above, so the length
        // of this single name is what gets it refused.
        longName["assignments"][0]["scene"] = std::string(100'000, 'x');
        QTest::newRow("a huge name") << QByteArray(longName.dump().c_str())
                                     << "VIV-IVA visual data scene is longer than any pack holds.";
        json many = completeAsset();
        for (int i = 0; i < 6000; ++i)
            many["excludedMappingIds"].push_back("x");
        QTest::newRow("endless list") << QByteArray(many.dump().c_str())
                                      << "VIV-IVA visual data holds more entries than any pack does.";
        QTest::newRow("no assignments") << QByteArray("{}") << "VIV-IVA visual data is missing assignments.";
        QTest::newRow("assignments an object")
            << QByteArray(R"({"assignments": {}})") << "VIV-IVA visual data is missing assignments.";
        json noLest = completeAsset();
        // Removes the last entry, which belongs to the table's last meaning, lest. Each meaning
        // needs an assignment, and the message names the one that lacks it.
        noLest["assignments"].erase(noLest["assignments"].end() - 1);
        QTest::newRow("a meaning missing") << QByteArray(noLest.dump().c_str())
                                           << "VIV-IVA visual data is missing semantic value lest.";
        json excluded = completeAsset();
        // The first id is a real mapping, so the message must name the second. That shows the list
        // is checked entry by entry and not refused as a whole.
        excluded["excludedMappingIds"] = {"heb-b-inside", "heb-nowhere"};
        QTest::newRow("unknown exclusion") << QByteArray(excluded.dump().c_str())
                                           << "VIV-IVA visual data excludes unknown mapping heb-nowhere.";
        json unknown = completeAsset();
        json entry = assignment("inside");
        entry["mappingId"] = "heb-nowhere";
        unknown["mappingAssignments"] = json::array({entry});
        QTest::newRow("unknown mapping") << QByteArray(unknown.dump().c_str())
                                         << "VIV-IVA visual data assigns unknown mapping heb-nowhere.";
        json wrong = completeAsset();
        // Both the meaning and the mapping exist, but heb-b-inside belongs to inside. The reader
        // has to compare the two and not merely look each one up.
        json misplaced = assignment("with");
        misplaced["mappingId"] = "heb-b-inside";
        wrong["mappingAssignments"] = json::array({misplaced});
        QTest::newRow("mapping of another meaning")
            << QByteArray(wrong.dump().c_str()) << "VIV-IVA visual data maps heb-b-inside to with, expected inside.";
    }

    void documentFailures()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, failure);
        QCOMPARE(failureOf([&] { readVivIvaVisualData(text); }), failure);
    }

    // Lenient parts: non-objects skipped, a later duplicate wins, a mapping entry without an id is
    // read (its errors count) and dropped, exclusions by text form.
    void documentLeniency()
    {
        json doc = completeAsset();
        doc["assignments"].push_back(7);
        json later = assignment("inside");
        later["scene"] = "two_shapes";
        // A second entry for a meaning already present, told apart by its scene. The lookup below
        // must return two_shapes, so the later entry has replaced the first.
        doc["assignments"].push_back(later);
        doc["mappingAssignments"] = json::array({assignment("inside"), "text"});
        doc["excludedMappingIds"] = json::array({"heb-b-inside"});
        const VivIvaLoadedVisualData loaded = readVivIvaVisualData(QByteArray(doc.dump().c_str()));
        QCOMPARE(loaded.data.assignmentForSemantic(QStringLiteral("inside"))->scene, QStringLiteral("two_shapes"));
        QVERIFY(loaded.data.mappingAssignments().empty());
        QCOMPARE(loaded.data.excludedMappingIds(), QStringList{QStringLiteral("heb-b-inside")});
        // The id is computed over the whole document as given, including the entries that reading
        // skips. Changing even an ignored part therefore gives other visual data as far as scoring
        // is concerned.
        QCOMPARE(loaded.visualDataId, scoringOpaqueIdOf(doc));

        json broken = completeAsset();
        json bad = assignment("inside");
        // The entry has no mapping id and would be dropped, yet its missing coordinate still fails
        // the document, because entries are read before they are sorted out.
        bad.erase("startX");
        broken["mappingAssignments"] = json::array({bad});
        QCOMPARE(failureOf([&] { readVivIvaVisualData(QByteArray(broken.dump().c_str())); }),
                 QStringLiteral("VIV-IVA visual data contains an invalid coordinate."));

        // Optional lists of the wrong kind are read as empty. Calling fromJson directly avoids the
        // check that each meaning has an assignment, which is why an empty assignments list passes
        // here.
        const VivIvaVisualData odd = VivIvaVisualData::fromJson(
            json::parse(R"({"assignments": [], "mappingAssignments": 4, "excludedMappingIds": "x"})"));
        QVERIFY(odd.mappingAssignments().empty() && odd.excludedMappingIds().isEmpty());
    }

    void shippedAsset()
    {
        const VivIvaLoadedVisualData loaded = loadVivIvaVisualData();
        QCOMPARE(loaded.data.assignments().size(), 46);
        QVERIFY(loaded.visualDataId.startsWith(QStringLiteral("viv-iva-visual-v1:")));
        VivIvaRoundSet::validate();
        QVERIFY(needsFrontMarker(QStringLiteral("from_before")));
        QVERIFY(!needsFrontMarker(QStringLiteral("after")));   // drawn front-marked, yet unmarked
    }

    // The committed tables and asset are exactly the tool's output from the committed facts.
    void committedOutputsAreTheTools()
    {
        QTemporaryDir out;
        // The tool writes into a temporary folder, so the committed files stay untouched and serve
        // purely as the expected side of the comparison.
        const ToolRun run = runTool(sourcePath(QStringLiteral("tools/viv_iva/viv_iva_facts.json")), QDir(out.path()));
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QDir dir(out.path());
        // The comparison is byte for byte, so a hand edit or a change of formatting in a committed
        // output fails just as a changed value does. After editing the facts, both outputs must be
        // generated again.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("tables.cpp"))),
                 readAll(sourcePath(QStringLiteral("src/games/viv_iva/viv_iva_tables.cpp"))));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("assignments.json"))),
                 readAll(sourcePath(QStringLiteral("assets/play/viv_iva/visual_assignments.json"))));
        // The dump is the tables the game reads.
        const json dump = json::parse(readAll(dir.filePath(QStringLiteral("dump.json"))).toStdString());
        const auto& mappings = vivIvaTables().mappings;
        // The sizes are compared first, so the loop below can index both lists with the same i.
        // The two fixed rows pin the order of the mappings, on which that pairing rests.
        QCOMPARE(dump["mappings"].size(), mappings.size());
        QCOMPARE(dump["mappings"][25]["id"].get<std::string>(), std::string("heb-el-p-ne-before"));
        QCOMPARE(dump["mappings"][77]["language"].get<std::string>(), std::string("aramaic"));
        for (size_t i = 0; i < mappings.size(); ++i) {
            QCOMPARE(QString::fromStdString(dump["mappings"][i]["form"].get<std::string>()), mappings[i].form);
            QCOMPARE(QString::fromStdString(dump["mappings"][i]["gloss"].get<std::string>()), mappings[i].gloss);
        }
    }

    // Facts that break an invariant are refused, naming the row, and nothing is written.
    void toolRefusesBrokenFacts_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("named");
        // The dropped row is one of 45 Hebrew forms, so the tool counts 44 and reports the total,
        // there being no single bad row to name.
        QTest::newRow("a wrong total") << "drop-row" << "hebrew forms: 44, expected 45";
        // Rows in messages are counted from 1 while the JSON array is indexed from 0, so the edit
        // to rows[1] is reported as row 2.
        QTest::newRow("a doubled id") << "double-stem" << "preposition row 2 (heb-b): duplicate id stem heb-b";
        QTest::newRow("an unknown meaning") << "unknown-meaning" << "preposition row 1 (heb-b): unknown meaning inward";
    }

    void toolRefusesBrokenFacts()
    {
        QFETCH(QString, edit);
        QFETCH(QString, named);
        // The edits are made on a parsed copy of the real facts, so each case differs from a valid
        // input in a single place and the message can be traced to that change.
        json facts = json::parse(readAll(sourcePath(QStringLiteral("tools/viv_iva/viv_iva_facts.json"))).toStdString());
        json& rows = facts["prepositions"];
        if (edit == QLatin1String("drop-row"))
            rows.erase(rows.begin() + 44);   // the last Hebrew form
        else if (edit == QLatin1String("double-stem"))
            rows[1]["stem"] = "heb-b";
        else
            rows[0]["semanticIds"].push_back("inward");
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath(QStringLiteral("facts.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(facts.dump().c_str());
        // Closing flushes the text to disk. The tool is a separate process and could otherwise
        // read an incomplete file.
        file.close();
        const ToolRun run = runTool(path, QDir(out.path()));
        // Refusal is exactly 1. A run that did not start or finish would give -1 and must not pass
        // for a refusal.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(named), qPrintable(run.errors));
        QVERIFY(!QFile::exists(QDir(out.path()).filePath(QStringLiteral("tables.cpp"))));
    }

private:
    // Declared outside the private slots section, because Qt Test runs the slots there as test
    // functions.
    static QString scoringOpaqueIdOf(const json& doc);
};

QString TestVivIvaContent::scoringOpaqueIdOf(const json& doc)
{
    return scoringOpaqueId(QStringLiteral("viv-iva-visual-v1"), doc);
}

ZYV_QTEST_GUILESS_MAIN(TestVivIvaContent)
} // namespace tst_viv_iva_content
#include "tst_viv_iva_content.moc"
