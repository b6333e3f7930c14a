/*
 * Pins the DIK-DUK notation tables to literal expected values: their sizes, chosen entries,
 * deliberate absences, and the digests of their serialized form. Lookups take bar-separated string
 * keys that start with a source system such as OT_WORD or NT_WORD, and a key without an entry
 * gives an empty result. Rules are reached in two stages: featureRuleRow turns a key into a row
 * number, and notationRule turns that number into content, so the rows expected in one test are
 * the ones whose content another inspects. The last test checks the pinned ids against a built
 * SQLite corpus and is skipped where that database does not exist.
 */
#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_notation_tables.h"
#include "models/pinned_morph_ids.h"
#include "platform/sqlite/database.h"
#include "support/test_main.h"

#include <QFileInfo>

#include <QTest>

using namespace zyv;
namespace tables = zyv::dik_duk_tables;

// Qt Test runs each private slot in turn and feeds a slot from the one of the same name ending in
// _data, once per row, so such a pair must be renamed together.
class TestDikDukNotationTables : public QObject {
    Q_OBJECT
private slots:
    void tableSizes();
    void tellingClassifierIds_data();
    void tellingClassifierIds();
    void featureRules_data();
    void featureRules();
    void choiceEntries();
    void greekLiteralRoles();
    void digestsStandForTheTables();
    void realCorpusRowsCarryThePinnedIds();
};

void TestDikDukNotationTables::tableSizes()
{
    // Anything that is not OT_WORD counts as NT, so codes from a third source system would show up
    // as a wrong NT total instead of passing unnoticed.
    int ot = 0, nt = 0;
    for (const auto& pinned : pinnedMorphCodes())
        (pinned.sourceSystem == u"OT_WORD" ? ot : nt) += 1;
    QCOMPARE(ot, 741);
    QCOMPARE(nt, 1136);

    // Index entries are keys, not rules: 3649 + 3838 = 7487 keys share 128 rows. Row 87, for
    // example, serves both HVqcc and HVNcc for tense_form.
    int otEntries = 0, ntEntries = 0;
    for (auto it = tables::featureRuleIndex().cbegin(); it != tables::featureRuleIndex().cend(); ++it)
        (it.key().startsWith(QStringLiteral("OT_WORD|")) ? otEntries : ntEntries) += 1;
    QCOMPARE(ntEntries, 3649);
    QCOMPARE(otEntries, 3838);

    // Rows are numbered from 0, so 128 rules means 127 is the last valid row; choiceEntries relies
    // on this when it expects no rule for 128.
    QCOMPARE(int(tables::notationRules().size()), 128);
    QCOMPARE(tables::conflictingDefinitionCodes().size(), 16);
    QCOMPARE(tables::choiceKeys().size(), 222);
    QCOMPARE(int(tables::greekLiteralRoleKeys().size()), 362);
    QCOMPARE(int(tables::installedChoiceLabels().size()), 177);

    // The list comparison is sensitive to order as well as content: 13 NT codes come first, then 3
    // OT codes, in sorted order.
    QCOMPARE(tables::conflictingDefinitionCodes(),
             QStringList({"NT_WORD|G:V-2LAI-1S", "NT_WORD|G:V-2LAI-2P", "NT_WORD|G:V-2LAI-2S", "NT_WORD|G:V-2LAI-3P",
                          "NT_WORD|G:V-2PAI-2S", "NT_WORD|G:V-2PAN", "NT_WORD|G:V-2RAP-GPN", "NT_WORD|G:V-2RPP-APF",
                          "NT_WORD|G:V-2RPP-GSF", "NT_WORD|G:V-2RPP-NSM", "NT_WORD|G:V-PEP-ASM", "NT_WORD|G:V-RMM-2P",
                          "NT_WORD|G:V-RMM-2S", "OT_WORD|AVvi3mp", "OT_WORD|HVhj1cs", "OT_WORD|HVqj1cs"}));
}

void TestDikDukNotationTables::tellingClassifierIds_data()
{
    // Ids cannot be worked out from a code's position: one OT code has id 3071 although only 741
    // OT codes are pinned. They have to be looked up.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("id");
    QTest::newRow("first Aramaic") << "OT_WORD|AAabsa" << 1;
    QTest::newRow("Qal perfect") << "OT_WORD|HVqp3ms" << 2885;
    QTest::newRow("last OT") << "OT_WORD|Hc" << 3071;
    QTest::newRow("first NT") << "NT_WORD|G:A-APF" << 3377;
    QTest::newRow("location suffix") << "NT_WORD|G:N-NSN-LI" << 3698;
    QTest::newRow("present indicative") << "NT_WORD|G:V-PAI-3S" << 4260;
    QTest::newRow("last NT") << "NT_WORD|G:X-NSN" << 4543;
}

void TestDikDukNotationTables::tellingClassifierIds()
{
    QFETCH(QString, key);
    QFETCH(int, id);
    // Comparing whole optionals makes a missing key an ordinary test failure, with no dereference
    // of an empty value.
    QCOMPARE(tables::classifierId(key), std::optional<int>(id));
}

void TestDikDukNotationTables::featureRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");   // -1: no entry
    QTest::newRow("unpinned Hebrew code") << "OT_WORD|HVPt3ms|stem" << -1;
    // Absence is decided per dimension, not per code: the same code has a row for part_of_speech
    // and none for case.
    QTest::newRow("NUI: part of speech") << "NT_WORD|G:A-NUI|part_of_speech" << 0;
    QTest::newRow("NUI: no case") << "NT_WORD|G:A-NUI|case" << -1;
    QTest::newRow("suffixed adjective: part of speech") << "NT_WORD|G:A-APF-C|part_of_speech" << 0;
    QTest::newRow("suffixed adjective: no gender") << "NT_WORD|G:A-APF-C|gender" << -1;
    QTest::newRow("Aramaic-marked verb: no voice") << "NT_WORD|G:V-AAI-2S-ARAM|voice" << -1;
    QTest::newRow("Aramaic-marked verb: no mood") << "NT_WORD|G:V-AAI-2S-ARAM|mood" << -1;
    QTest::newRow("Aramaic-marked verb: person") << "NT_WORD|G:V-AAI-2S-ARAM|person" << 36;
    QTest::newRow("participle: no person") << "NT_WORD|G:V-PAP-NSM|person" << -1;
    // Having a row is not the same as having content. This key resolves to row 88, whose notations
    // and accepted labels are both empty, whereas the -1 keys have no row at all.
    QTest::newRow("infinitive construct gender") << "OT_WORD|HVqcc|gender" << 88;
    QTest::newRow("infinitive absolute gender") << "OT_WORD|HVqaa|gender" << 111;
    QTest::newRow("infinitive construct form") << "OT_WORD|HVqcc|tense_form" << 87;
    // The letter c after the stem does not settle the row. Followed by a person, as in HVNc1cp, it
    // gives row 115, graded as C; in HVNcc it gives row 87, graded as c.
    QTest::newRow("cohortative") << "OT_WORD|HVNc1cp|tense_form" << 115;
    QTest::newRow("Niphal infinitive") << "OT_WORD|HVNcc|tense_form" << 87;
    // Person matters here too: the same letter i leads to row 99 in the first person and to row 90
    // in the third.
    QTest::newRow("first-person imperfect") << "OT_WORD|HVqi1cs|tense_form" << 99;
    QTest::newRow("imperfect") << "OT_WORD|HVqi3ms|tense_form" << 90;
    QTest::newRow("Aramaic stem") << "OT_WORD|AVqp3ms|stem" << 104;
    QTest::newRow("passive participle Qal") << "OT_WORD|HVqsmsa|stem" << 123;
    // This code is also among the conflicting definitions listed in tableSizes, yet it keeps a
    // tense_form row.
    QTest::newRow("exception: pluperfect") << "NT_WORD|G:V-2LAI-3P|tense_form" << 48;
    QTest::newRow("exception: interrogative particle") << "NT_WORD|G:PRT-I|part_of_speech" << 25;
    QTest::newRow("Greek case") << "NT_WORD|G:A-APF|case" << 1;
}

void TestDikDukNotationTables::featureRules()
{
    QFETCH(QString, key);
    QFETCH(int, row);
    // Row 0 is a real row, so only negative numbers can stand for "no entry".
    QCOMPARE(tables::featureRuleRow(key), row < 0 ? std::nullopt : std::optional<int>(row));
}

void TestDikDukNotationTables::choiceEntries()
{
    const auto* infinitive = tables::notationRule(87);
    QVERIFY(infinitive);
    QCOMPARE(infinitive->notations, QStringList({"Form=Infinitive", "State=Construct"}));
    const auto* infinitiveGender = tables::notationRule(88);
    QVERIFY(infinitiveGender->notations.isEmpty() && infinitiveGender->acceptedLabels.isEmpty());
    QCOMPARE(tables::notationRule(115)->gradedCode, QStringLiteral("C"));
    QCOMPARE(tables::notationRule(87)->gradedCode, QStringLiteral("c"));
    QVERIFY(!tables::notationRule(128));

    // Two kinds of nothing must stay apart: a pointer to an empty list means the choice is known
    // but has no notation, while a null pointer, as for PRT and Q below, means the key has no
    // entry.
    const auto* secondPresent = tables::choiceNotations(QStringLiteral("NT_WORD|G|V|tense_form|2P"));
    QVERIFY(secondPresent && secondPresent->isEmpty());
    QVERIFY(tables::choiceLabels(QStringLiteral("NT_WORD|G|V|tense_form|2P"))->isEmpty());
    QVERIFY(!tables::choiceNotations(QStringLiteral("NT_WORD|G|*|part_of_speech|PRT")));
    QVERIFY(!tables::choiceNotations(QStringLiteral("NT_WORD|G|*|part_of_speech|Q")));
    // Two rows behind one code: both rows' notations, labels once.
    QCOMPARE(*tables::choiceNotations(QStringLiteral("OT_WORD|H|V|stem|q")),
             QStringList({"Stem=Qal (hence Action=Simple; Voice=Active)", "Stem=Qal (hence Action=Simple; Voice=Passive)"}));
    QCOMPARE(*tables::choiceLabels(QStringLiteral("OT_WORD|H|V|stem|q")), QStringList({"Qal"}));
    QCOMPARE(*tables::choiceLabels(QStringLiteral("OT_WORD|A|V|tense_form|i")), QStringList({"Imperfect"}));

    // These keys spell the dimension in camel case (partOfSpeech, properType), unlike the
    // part_of_speech form of the choice keys above; the two spellings belong to different tables.
    QCOMPARE(tables::installedChoiceLabel(QStringLiteral("NT_WORD|G|*|partOfSpeech|V")), QStringLiteral("Verb"));
    QCOMPARE(tables::installedChoiceLabel(QStringLiteral("OT_WORD|H|S|properType|h")), QStringLiteral("Paragogic Hé"));
    QCOMPARE(tables::installedChoiceLabel(QStringLiteral("OT_WORD|A|T|properType|a")), QStringLiteral("Definite article"));
    QVERIFY(!tables::installedChoiceLabel(QStringLiteral("OT_WORD|A|T|properType|d")));
    QCOMPARE(tables::installedChoiceLabel(QStringLiteral("OT_LEXICON|H|V|stem|O")), QStringLiteral("Polal"));
}

void TestDikDukNotationTables::greekLiteralRoles()
{
    const auto* reflexive = tables::greekLiteralRole(QStringLiteral("NT_WORD|G:F-1APM"));
    QVERIFY(reflexive);
    QCOMPARE(reflexive->definition,
             QStringLiteral("Function=Reflexive pronoun; Person=1st; Case=Accusative; Number=Plural; Gender=Masculine"));
    const auto* participle = tables::greekLiteralRole(QStringLiteral("NT_WORD|G:V-PAP-NSM"));
    QVERIFY(participle);
    QCOMPARE(participle->classifierId, *pinnedMorphIdForKey(u"NT_WORD|G:V-PAP-NSM"));
    // The pairs are flattened to text so that their order is checked too. It follows the code from
    // left to right: V, P, A, P, then N, S, M.
    QStringList order;
    for (const auto& [dimension, letter] : participle->encodedRoles)
        order << dimension + u'=' + letter;
    QCOMPARE(order, QStringList({"partOfSpeech=V", "tenseForm=P", "voice=A", "mood=P", "grammaticalCase=N",
                                 "number=S", "gender=M"}));
    QCOMPARE(participle->definition, QStringLiteral("Function=Verb; Tense=Present; Voice=Active; Form=Participle; "
                                                    "Case=Nominative; Number=Singular; Gender=Masculine"));
    const auto* attic = tables::greekLiteralRole(QStringLiteral("NT_WORD|G:V-AOI-2P-ATT"));
    QVERIFY(attic && attic->definition.endsWith(QStringLiteral("; Mood=Indicative; Person=2nd; Number=Plural; Extra=Attic Greek form")));
    QCOMPARE(attic->cues.size(), size_t(1));
    const auto* aramaic = tables::greekLiteralRole(QStringLiteral("NT_WORD|G:V-AAM-2S-ARAM"));
    QVERIFY(aramaic && aramaic->cues.size() == 2 && aramaic->cues[1].second == u"A");
    // A conflict does not suppress the definition: the text still says Perfect, while tenseForm is
    // reported separately as conflicting.
    const auto* perfect = tables::greekLiteralRole(QStringLiteral("NT_WORD|G:V-2RPP-NSM"));
    QVERIFY(perfect && perfect->definition.contains(QStringLiteral("Tense=Perfect;")));
    QCOMPARE(perfect->conflictingDimensions, QStringList({"tenseForm"}));
    QCOMPARE(tables::greekLiteralRole(QStringLiteral("NT_WORD|G:V-PEP-ASM"))->conflictingDimensions,
             QStringList({"voice", "grammaticalCase"}));
    // The role table covers 362 of the codes, so a pinned code may lack a role: V-PAI-3S has
    // classifier id 4260 but no entry here.
    QVERIFY(tables::greekLiteralRole(QStringLiteral("NT_WORD|G:P-1GS")));
    QVERIFY(!tables::greekLiteralRole(QStringLiteral("NT_WORD|G:P-GSM")));
    QVERIFY(!tables::greekLiteralRole(QStringLiteral("NT_WORD|G:V-PAI-3S")));
}

void TestDikDukNotationTables::digestsStandForTheTables()
{
    // The digest covers the whole serialized table, so it also catches edits that keep the sizes
    // and miss the sampled entries. A deliberate table change needs its constant updated with it.
    QCOMPARE(scoringFingerprint(tables::featureNotationTablesJson()),
             QString::fromLatin1(tables::kFeatureNotationTableDigest));
    QCOMPARE(scoringFingerprint(tables::greekRoleTableJson()), QString::fromLatin1(tables::kGreekRoleTableDigest));
}

void TestDikDukNotationTables::realCorpusRowsCarryThePinnedIds()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    if (!QFileInfo::exists(path))
        QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
    // Opened read-only so that the test cannot alter the corpus it measures.
    auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
    int present = 0;
    for (const auto& row : db->query(QStringLiteral("SELECT id, source_system, raw_code FROM morph_code_interpreter"))) {
        const auto pinned = pinnedMorphId(row.text(QStringLiteral("source_system")), row.text(QStringLiteral("raw_code")));
        if (!pinned)
            continue;
        // Counting the matches keeps the test from passing emptily: if no row matched a pinned
        // code, the loop would compare nothing, and only the expected total of 1217 would fail.
        ++present;
        QCOMPARE(row.integer(QStringLiteral("id")), int64_t(*pinned));
    }
    // Measured: 606 of the OT codes and 611 of the NT codes are written on words.
    QCOMPARE(present, 606 + 611);
}

ZYV_QTEST_GUILESS_MAIN(TestDikDukNotationTables)
#include "tst_dik_duk_notation_tables.moc"
