/*
 * Checks how a choice vocabulary built from morphology profiles decides whether an answer choice
 * is backed by a profile, and how its label compares with the installed one. One vocabulary of
 * five small profiles is built on first use and shared by the tests, which just read it. The audit
 * rows each become a step with a single choice, and the one provenance that comes back is compared
 * field by field. The last test pins the serialised array, where element order is part of the
 * result.
 */
#include "features/play/parse_steps/dik_duk_choice_provenance.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using Dim = MorphLabelDimension;

namespace tst_dik_duk_choice_provenance {

namespace {

// A profile passed without exclusions is usable. One exclusion, as in the "compound_code" noun
// below, keeps all its features out of the admitted keys.
json profile(const char* system, const char* language, json features, json exclusions = json::array())
{
    return json{{"source_system", system}, {"language", language}, {"features", std::move(features)},
                {"exclusions", std::move(exclusions)}};
}

// The proposal's profiles a test vocabulary is built from.
const DikDukChoiceVocabulary& vocabulary()
{
    // Built on the first call and alive until the program ends, so the returned reference stays
    // valid across tests.
    static const DikDukChoiceVocabulary built({
        profile("OT_WORD", "H", {{"part_of_speech", "V"}, {"stem", "q"}, {"tense_form", "p"}, {"person", "3"}}),
        profile("OT_WORD", "H", {{"stem", "p"}}),   // no part of speech: "?" as qualifier
        profile("NT_WORD", "G", {{"part_of_speech", "V"}, {"voice", ""}, {"mood", 3}}),   // empty and non-text values
        profile("NT_WORD", "G", {{"part_of_speech", "N"}, {"case", "A"}}, json::array({"compound_code"})),
        profile("NT_WORD", "G", {{"part_of_speech", "A"}, {"case", "D"}}),
    });
    return built;
}

// The single choice is also the graded code. The label stands in the choice alone; correctLabel
// stays at its default.
DikDukStep stepWith(Dim dimension, const QString& system, const QString& code, const QString& label)
{
    DikDukStep step;
    step.dimension = dimension;
    step.sourceSystem = system;
    step.correctCode = code;
    step.choices = {{code, label}};
    return step;
}

} // namespace

// A Q_OBJECT class declared in a source file needs the .moc include at the end of the file, or it
// does not link.
class TestDikDukChoiceProvenance : public QObject {
    Q_OBJECT
private slots:
    void admittedKeys();
    void audit_data();
    void audit();
    void labelKey_data();
    void labelKey();
    void serialisedInFieldOrder();
};

void TestDikDukChoiceProvenance::admittedKeys()
{
    // The stem is keyed under its part of speech, other features under "*": the first profile
    // gives OT_WORD|H|V|stem|q but OT_WORD|H|*|person|3. The empty voice, the number 3 as mood and
    // the excluded noun leave no key.
    QCOMPARE(vocabulary().admittedKeys(),
             (QSet<QString>{"OT_WORD|H|*|partOfSpeech|V", "OT_WORD|H|V|stem|q", "OT_WORD|H|*|tenseForm|p",
                            "OT_WORD|H|*|person|3", "OT_WORD|H|?|stem|p", "NT_WORD|G|*|partOfSpeech|V",
                            "NT_WORD|G|*|partOfSpeech|A", "NT_WORD|G|*|grammaticalCase|D"}));
    QVERIFY(DikDukChoiceVocabulary().admittedKeys().isEmpty());
}

void TestDikDukChoiceProvenance::audit_data()
{
    QTest::addColumn<int>("dimension");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("qualifier");   // "-" for none
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");         // empty: none
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QString>("installed");   // empty: none
    // Folds an optional bool into an int, so that "no comparison possible" stays apart from
    // "labels differ" (0).
    QTest::addColumn<int>("matches");         // -1: none

    QTest::newRow("Hebrew stem on a verb") << int(Dim::stem) << "OT_WORD" << "H" << "V" << "q" << "Qal"
                                           << "OT_WORD|H|V|stem|q" << true << "Qal" << 1;
    // The missing qualifier becomes "?", which the profile without part of speech admits. No
    // installed label exists under that key, so the match is absent rather than false.
    QTest::newRow("stem without part of speech") << int(Dim::stem) << "OT_WORD" << "H" << "-" << "p" << "Piel"
                                                 << "OT_WORD|H|?|stem|p" << true << "" << -1;
    // Admission depends on the code, not on the label: "Peal" for q is still admitted, and just
    // the match drops to 0.
    QTest::newRow("stem label the interpreter does not give")
        << int(Dim::stem) << "OT_WORD" << "H" << "V" << "q" << "Peal" << "OT_WORD|H|V|stem|q" << true << "Qal" << 0;
    // The qualifier V does not enter this key. " verb " matches "Verb" despite its case and outer
    // blanks.
    QTest::newRow("part of speech keyed under *") << int(Dim::partOfSpeech) << "NT_WORD" << "G" << "V" << "V"
                                                  << " verb " << "NT_WORD|G|*|partOfSpeech|V" << true << "Verb" << 1;
    // A key is formed even when no usable profile stands behind it, so a refused choice can still
    // be named.
    QTest::newRow("excluded profile admits nothing") << int(Dim::grammaticalCase) << "NT_WORD" << "G" << "N" << "A"
                                                     << "Accusative" << "NT_WORD|G|*|grammaticalCase|A" << false << ""
                                                     << -1;
    QTest::newRow("empty feature value") << int(Dim::voice) << "NT_WORD" << "G" << "V" << "A" << "Active"
                                         << "NT_WORD|G|*|voice|A" << false << "" << -1;
    // Admission and installed label are independent: no profile here has a proper type, yet the
    // label is found.
    QTest::newRow("Hebrew type found under its part of speech")
        << int(Dim::properType) << "OT_WORD" << "H" << "T" << "d" << "Definite article" << "OT_WORD|H|T|properType|d"
        << false << "Definite article" << 1;
    QTest::newRow("language step") << int(Dim::language) << "OT_WORD" << "H" << "V" << "H" << "Hebrew" << "" << false
                                   << "" << -1;
}

void TestDikDukChoiceProvenance::audit()
{
    QFETCH(int, dimension);
    QFETCH(QString, system);
    QFETCH(QString, language);
    QFETCH(QString, qualifier);
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(QString, key);
    QFETCH(bool, admitted);
    QFETCH(QString, installed);
    QFETCH(int, matches);

    const auto provenances = vocabulary().audit(stepWith(Dim(dimension), system, code, label), language,
                                                qualifier == u"-" ? std::nullopt : std::optional<QString>(qualifier));
    // Must precede front(), which is undefined on an empty vector; a failing QCOMPARE leaves the
    // function.
    QCOMPARE(int(provenances.size()), 1);
    const DikDukChoiceProvenance& p = provenances.front();
    QCOMPARE(p.code, code);
    QCOMPARE(p.label, label);
    QCOMPARE(p.vocabularyKey.value_or(QString()), key);
    QCOMPARE(p.admitted, admitted);
    QCOMPARE(p.installedLabel.value_or(QString()), installed);
    QCOMPARE(p.labelMatches ? int(*p.labelMatches) : -1, matches);
}

void TestDikDukChoiceProvenance::labelKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "Middle or Passive" << "middle or passive";
    // Inner runs of blanks and tabs shrink to one space, the ends are trimmed and the case is
    // folded.
    QTest::newRow("spaces and tabs") << " \tMiddle   or\t\tPassive \n" << "middle or passive";
    QTest::newRow("blank") << "  " << "";
}

void TestDikDukChoiceProvenance::labelKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(DikDukChoiceVocabulary::labelKey(text), key);
}

void TestDikDukChoiceProvenance::serialisedInFieldOrder()
{
    DikDukStep step = stepWith(Dim::stem, QStringLiteral("OT_WORD"), QStringLiteral("q"), QStringLiteral("Qal"));
    step.choices.push_back({QStringLiteral("p"), QStringLiteral("Piel")});
    const auto provenances = vocabulary().audit(step, QStringLiteral("H"), QStringLiteral("V"));
    QCOMPARE(int(provenances.size()), 2);
    QCOMPARE(provenances[0].toJson().dump(), std::string(R"(["q","Qal","OT_WORD|H|V|stem|q",true,"Qal",true])"));
    // Stem p is admitted under "?" alone, so under V it is refused although its label matches.
    QCOMPARE(provenances[1].toJson().dump(), std::string(R"(["p","Piel","OT_WORD|H|V|stem|p",false,"Piel",true])"));
    // Absent key, installed label and match serialise as null, which keeps the array at six
    // elements.
    QCOMPARE(vocabulary().audit(stepWith(Dim::language, "OT_WORD", "H", "Hebrew"), "H", std::nullopt)[0].toJson().dump(),
             std::string(R"(["H","Hebrew",null,false,null,null])"));
    step.choices.clear();
    // Without choices nothing is reported, not even for the graded code that is still set.
    QVERIFY(vocabulary().audit(step, QStringLiteral("H"), QStringLiteral("V")).empty());
}

ZYV_QTEST_GUILESS_MAIN(TestDikDukChoiceProvenance)
} // namespace tst_dik_duk_choice_provenance
#include "tst_dik_duk_choice_provenance.moc"
