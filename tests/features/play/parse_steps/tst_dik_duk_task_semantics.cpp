/*
 * Checks, row by row, how the audit judges one step against its source morphology code. A row
 * gives language, system, code, dimension and choices as plain text; semanticsStep turns them into
 * a DikDukStep, which goes to DikDukTaskSemantics::audit both as the subject and as the sole
 * element of the last argument. The returned reasons, pairs, roles, definition and cue are
 * flattened back to strings and compared with the row. Nothing is carried from one row to the
 * next, so rows can be added or reordered freely.
 */
#include "features/play/parse_steps/dik_duk_task_semantics.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "models/pinned_morph_ids.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using Dim = MorphLabelDimension;

// Qt specialises its metatype template here, so the macro has to stand at global scope, outside
// the test's namespace, and before the first addColumn<Dim> or QFETCH that uses the type.
Q_DECLARE_METATYPE(MorphLabelDimension)

namespace tst_dik_duk_task_semantics {

namespace {

// "E=Middle or Passive;M=Middle"; the graded code first.
DikDukStep semanticsStep(Dim dimension, const QString& system, const QString& code, const QString& choices)
{
    DikDukStep step;
    step.dimension = dimension;
    step.sourceSystem = system;
    step.segmentCode = code;
    step.interpretationId = pinnedMorphId(system, code);
    // Only the first '=' parts code from label: section(u'=', 1) keeps the rest of the piece,
    // spaces included. An empty text still splits into one empty piece, so front() below has an
    // element to read.
    for (const QString& choice : choices.split(u';'))
        step.choices.push_back({choice.section(u'=', 0, 0), choice.section(u'=', 1)});
    step.correctCode = step.choices.front().code;
    step.correctLabel = step.choices.front().label;
    return step;
}

} // namespace

class TestDikDukTaskSemantics : public QObject {
    Q_OBJECT
private slots:
    void audit_data();
    void audit();
};

void TestDikDukTaskSemantics::audit_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("code");
    QTest::addColumn<Dim>("dimension");
    QTest::addColumn<QString>("choices");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("leadingReasons");   // the audit's own, before the sub-audits'
    // Written wide>narrow and joined by spaces: "E>M E>P" says that the graded E also covers both
    // M and P.
    QTest::addColumn<QString>("pairs");
    // Written choice=role in the order of the choices, not sorted ("m=... a=..."). A choice for
    // which the audit finds no source role is left out, so an empty text means that none was
    // found.
    QTest::addColumn<QString>("roles");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("cue");

    QTest::newRow("no verified segment")
        << "G" << "NT_WORD" << "G:PRT-ARAM" << Dim::partOfSpeech << "PRT=Particle;ADV=Adverb" << false << QStringList{}
        << "" << "" << "" << "";
    // Two reasons are expected here in this order, the role conflict before the language one;
    // swapping them in the audit fails the row.
    QTest::newRow("Aramaic particle")
        << "G" << "NT_WORD" << "G:PRT-ARAM" << Dim::partOfSpeech << "PRT=Particle;ADV=Adverb" << true
        << QStringList{"source_qualifier_role_conflicts_with_installed_pos",
                       "transcribed_task_language_allocation_requires_review"}
        << "" << "" << "Function=Particle or Disjunctive; Original language=Transcribed from Aramaic" << "A";
    QTest::newRow("inclusive voices")
        << "G" << "NT_WORD" << "G:V-PEI-3S" << Dim::voice << "E=Middle or Passive;M=Middle;P=Passive" << true
        << QStringList{"final_choices_overlap_inclusive_source_voice"} << "E>M E>P" << "" << "" << "";
    // The leading and the doubled space are deliberate. They reach the audit unchanged, because
    // semanticsStep does not trim, so the row passes without a conflict only if the audit evens
    // out spacing itself.
    QTest::newRow("indefinite voice label matches after normalising")
        << "G" << "NT_WORD" << "G:V-PAI-3S" << Dim::voice << "A=Active;X= Indefinite  Voice" << true << QStringList{}
        << "" << "" << "" << "";
    QTest::newRow("voice label conflicts")
        << "G" << "NT_WORD" << "G:V-PAI-3S" << Dim::voice << "A=Active;M=Passive" << true
        << QStringList{"final_choice_conflicts_with_source_voice_role"} << "" << "" << "" << "";
    QTest::newRow("contracted noun, literal label")
        << "G" << "NT_WORD" << "G:N-DPM-C" << Dim::properType << "C=Contracted form;LI=Indeclinable Letter" << true
        << QStringList{} << "" << "C=Extra=Contracted form LI=Extra=Indeclinable Letter"
        << "Function=Noun; Case=Dative; Number=Plural; Gender=Masculine; Name type=Gentilic; Extra=Contracted form"
        << "";
    // Differs from the row above only in the label of C. The source roles stay the same, which
    // ties the conflict to the label text and not to the code.
    QTest::newRow("contracted noun, another label")
        << "G" << "NT_WORD" << "G:N-DPM-C" << Dim::properType << "C=Contraction;LI=Indeclinable Letter" << true
        << QStringList{"final_choice_conflicts_with_source_nominal_extra"} << ""
        << "C=Extra=Contracted form LI=Extra=Indeclinable Letter"
        << "Function=Noun; Case=Dative; Number=Plural; Gender=Masculine; Name type=Gentilic; Extra=Contracted form"
        << "";
    // "Indeclinable=" has an empty value that must survive in both the role and the definition;
    // dropping empty fields would break both columns.
    QTest::newRow("indeclinable proper noun in the lexicon")
        << "G" << "NT_LEXICON" << "G:N-PRI" << Dim::properType << "PRI=Indeclinable Proper Noun;C=Contracted form"
        << true << QStringList{} << "" << "PRI=Function=Indeclinable Proper Noun; Indeclinable="
        << "Function=Indeclinable Proper Noun; Indeclinable=" << "";
    // Only U gets a role in this row, although S is the graded choice: the roles column records U
    // because its source feature is not the number being asked.
    QTest::newRow("number step offering an indeclinable numeral")
        << "G" << "NT_WORD" << "G:A-NSM" << Dim::number << "S=Singular;U=Indeclinable" << true
        << QStringList{"final_choice_code_is_not_source_number"} << "" << "U=Adj.Numb.=Indeclinable Numeral" << ""
        << "";
    // The code ends in ASM while the definition says Case=Dative, so the two sources disagree on
    // the very feature asked. The definition is still returned as it stands, next to the reason.
    QTest::newRow("conflicting participle definition")
        << "G" << "NT_WORD" << "G:V-PEP-ASM" << Dim::grammaticalCase << "A=Accusative;D=Dative" << true
        << QStringList{"source_full_definition_conflicts_with_encoded_roles"} << "" << ""
        << "Function=Verb; Tense=Present; Voice=Active; Form=Participle; Case=Dative; Number=Singular; Gender=Masculine"
        << "";
    QTest::newRow("person-marked pronoun case")
        << "G" << "NT_WORD" << "G:P-1GS" << Dim::grammaticalCase << "G=Genitive;D=Dative" << true
        << QStringList{"source_pronoun_feature_roles_require_review"} << "" << "" << "" << "";
    QTest::newRow("Hebrew inclusive genders")
        << "H" << "OT_WORD" << "HNcbsa" << Dim::gender << "b=Both;m=Masculine;f=Feminine" << true
        << QStringList{"final_choices_overlap_inclusive_source_gender"} << "b>m b>f"
        << "b=Gender=Either gender m=Gender=Masculine f=Gender=Feminine" << "" << "";
    QTest::newRow("infinitive state offered as gender")
        << "H" << "OT_WORD" << "HVqcc" << Dim::gender << "c=Common;m=Masculine" << true
        << QStringList{"source_infinitive_state_is_not_gender"} << "" << "c=State=Construct m=Gender=Masculine" << ""
        << "";
    QTest::newRow("Hebrew state code offered as gender")
        << "H" << "OT_WORD" << "HNcmsa" << Dim::gender << "m=Masculine;a=Absolute" << true
        << QStringList{"final_choice_has_source_state_role"} << "" << "m=Gender=Masculine a=State=Absolute" << ""
        << "";
    // Only d has a source form; a has none, so it is missing from the roles and causes the reason.
    QTest::newRow("Hebrew article forms")
        << "H" << "OT_WORD" << "HTd" << Dim::properType << "d=Definite article (Hebrew);a=Definite article (Aramaic)"
        << true << QStringList{"final_choice_has_no_source_pos_form_role"} << ""
        << "d=Function=Particle; Form=Definite article (Hebrew)" << "" << "";
    QTest::newRow("Hebrew participle without a definition")
        << "H" << "OT_WORD" << "HVPt3ms" << Dim::person << "3=Third;2=Second" << true
        << QStringList{"source_full_definition_unavailable"} << "" << "" << "" << "";
    // The cue "A" is found as in the particle row, but the leading list is empty: a reason raised
    // for this row may come only from the two sub-audits.
    QTest::newRow("Aramaic transcription through the role review")
        << "G" << "NT_WORD" << "G:V-AAI-2S-ARAM" << Dim::tenseForm << "A=Aorist;P=Present" << true << QStringList{}
        << "" << "" << "Function=Verb; Tense=Aorist; Voice=Active; Mood=Indicative; Person=2nd; Number=Singular"
        << "A";
}

void TestDikDukTaskSemantics::audit()
{
    QFETCH(QString, language);
    QFETCH(QString, system);
    QFETCH(QString, code);
    QFETCH(Dim, dimension);
    QFETCH(QString, choices);
    QFETCH(bool, exact);
    QFETCH(QStringList, leadingReasons);
    QFETCH(QString, pairs);
    QFETCH(QString, roles);
    QFETCH(QString, definition);
    QFETCH(QString, cue);

    const DikDukStep step = semanticsStep(dimension, system, code, choices);
    const auto semantics = DikDukTaskSemantics::audit(step, language, code, exact, {}, {step});
    // Compares the front of the list in order. If the audit gives fewer reasons than expected, mid
    // returns a shorter list and the comparison fails as well.
    QCOMPARE(semantics.reasons.mid(0, leadingReasons.size()), leadingReasons);
    // What follows the leading reasons is checked for origin only, so a new sub-audit reason needs
    // no change to the rows, while a new reason of the audit's own fails here.
    QStringList tail = semantics.featureNotation.reasons + semantics.greekRoleReview.reasons;
    for (const QString& reason : semantics.reasons.mid(leadingReasons.size()))
        QVERIFY2(tail.contains(reason), qPrintable(reason));   // the rest come from the sub-audits
    QStringList gotPairs, gotRoles;
    for (const auto& pair : semantics.overlappingChoicePairs)
        gotPairs << pair[0] + u'>' + pair[1];
    for (const auto& [choice, role] : semantics.choiceSourceRoles)
        gotRoles << choice + u'=' + role;
    QCOMPARE(gotPairs.join(u' '), pairs);
    QCOMPARE(gotRoles.join(u' '), roles);
    // value_or turns a missing value into an empty text, so an empty column matches both a missing
    // and an empty value.
    QCOMPARE(semantics.fullDefinition.value_or(QString()), definition);
    QCOMPARE(semantics.originalLanguageCue.value_or(QString()), cue);
    // The source code is reported only with a verified segment; without one the audit must give no
    // reasons at all, sub-audits included.
    QCOMPARE(semantics.sourceCode.has_value(), exact);
    if (!exact)
        QVERIFY(semantics.reasons.isEmpty());
    // Pins the length and the leading version tag, so adding a value or changing the version has
    // to be matched here.
    const json values = semantics.fingerprintValues();
    QCOMPARE(values.size(), size_t(9));
    QVERIFY(values[0] == "dik-duk-source-task-semantics-v11");
}

ZYV_QTEST_GUILESS_MAIN(TestDikDukTaskSemantics)
} // namespace tst_dik_duk_task_semantics
#include "tst_dik_duk_task_semantics.moc"
