// Form groups, dimension values, cells, helpers, the axis choice and the TSV copy, over
// interpreter rows made by the corpus builder.
#include "features/forms_explorer/forms_explorer_builder.h"
#include "features/forms_explorer/forms_explorer_tsv.h"
#include "forms_fixtures.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using D = MorphLabelDimension;

namespace tst_forms_explorer_model {

namespace {

// Callers dereference the result at once, so the names in the data rows must match name() exactly.
std::optional<D> dimensionNamed(const QString& n)
{
    for (auto d : allMorphLabelDimensions) {
        if (name(d) == n)
            return d;
    }
    return std::nullopt;
}

// The builder lives for this one call only. Tests that check reuse of groups, or that ask the
// builder for articles and pronouns, create their own.
FormsExplorerModel build(const std::vector<StrongsForm>& forms, int corpusId = 1,
                         std::optional<std::vector<D>> axes = std::nullopt,
                         std::optional<QString> selected = std::nullopt)
{
    FormsExplorerBuilder builder(interpreterRows(codesOf(forms)));
    return builder.buildForDetails(details(QStringLiteral("H1"), forms, corpusId), selected, axes);
}

QStringList axisNames(const std::vector<D>& axes)
{
    QStringList out;
    for (auto a : axes)
        out << name(a);
    return out;
}

// "-" marks an absent dimension in the expected values.
QString codeOf(const FormsDimensionValues& values, D d) { return values.code(d).value_or(QStringLiteral("-")); }

} // namespace

// A slot ending in _data fills the rows for the slot of the same name. The column names and types
// must agree with the QFETCH lines there.
class TestFormsExplorerModel : public QObject {
    Q_OBJECT
private slots:
    void surfaceNormalisation_data();
    void surfaceNormalisation();
    void groupingAndDisplayForm();
    void dimensionValues_data();
    void dimensionValues();
    void greekArticleThroughResolution();
    void implicitNoSuffix();
    void sortKeys_data();
    void sortKeys();
    void cellsAndTableGroup();
    void helpers_data();
    void helpers();
    void helperStates();
    void preferredAxes_data();
    void preferredAxes();
    void redundantStateAndTargets();
    void scoredChoice();
    void requestedAxesAndRebuild();
    void tsv();
};

void TestFormsExplorerModel::surfaceNormalisation_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The accent and the closing mark go, but the vowel points stay.
    QTest::newRow("accents and sof pasuq") << QStringLiteral("בָּרָ֣א׃") << QStringLiteral("בָּרָא");
    QTest::newRow("maqaf and paseq") << QStringLiteral("אֶת־ ׀") << QStringLiteral("אֶת");
    QTest::newRow("greek punctuation") << QStringLiteral("“λόγος,”·") << QStringLiteral("λόγος");
    // Greek accents belong to the word and are kept. The blank inside is removed as well, so the
    // two words run together.
    QTest::newRow("accents kept in greek") << QStringLiteral("ἐν ἀρχῇ") << QStringLiteral("ἐνἀρχῇ");
    // The letter lies outside the basic plane and takes two UTF-16 units. A filter that judged
    // each unit alone could drop half of it; here only the full stop goes.
    QTest::newRow("surrogate pair kept") << QStringLiteral("a\U0001D400.") << QStringLiteral("a\U0001D400");
    // Text made up of marks and blanks only ends up empty, and the grouping test expects such a
    // form to be left out.
    QTest::newRow("nothing left") << QStringLiteral(" ׃ ") << QString();
}

void TestFormsExplorerModel::surfaceNormalisation()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(FormsExplorerBuilder::normalizeSurface(in), out);
}

// Seven forms end in two groups. The first three share a bare spelling and a trimmed code, giving
// 3 + 3 + 2 = 8. The fourth has a blank code and the fifth nothing left after normalisation, so
// both are dropped despite their frequency of 9. The two Greek forms make 2 + 5 = 7.
void TestFormsExplorerModel::groupingAndDisplayForm()
{
    const std::vector<StrongsForm> forms{
        form(QStringLiteral("בָּרָא"), QStringLiteral("HVqp3ms"), 3, 1),
        form(QStringLiteral("בָּרָ֣א"), QStringLiteral(" HVqp3ms "), 3, 2),
        form(QStringLiteral("בָּרָא׃"), QStringLiteral("HVqp3ms"), 2),
        form(QStringLiteral("בָּרָא"), QStringLiteral("  "), 9),
        form(QStringLiteral("׃"), QStringLiteral("HVqp3ms"), 9),
        form(QStringLiteral("λόγος"), QStringLiteral("G:N-NSM-P"), 2),
        form(QStringLiteral("λόγος,"), QStringLiteral("G:N-NSM"), 5),
    };
    const auto model = build(forms);
    QCOMPARE(model.formGroups.size(), size_t(2));
    const auto& hebrew = *model.formGroups[0];
    QCOMPARE(hebrew.frequency, 8);
    // Equal frequency: the first spelling in code-unit order (the accent sorts before the alef).
    QCOMPARE(hebrew.displayForm, QStringLiteral("בָּרָ֣א"));
    QCOMPARE(hebrew.morphology, QStringLiteral("HVqp3ms"));
    // References are collected from all merged spellings, 2 + 1 + 1, in the order of the
    // spellings.
    QCOMPARE(hebrew.references.size(), size_t(4));
    QCOMPARE(hebrew.references[0].verse, 1);   // the accented spelling's two, then the others
    QCOMPARE(hebrew.references[1].verse, 2);
    QVERIFY(hebrew.morphologyDescription.startsWith(QStringLiteral("HVqp3ms")));
    const auto& greek = *model.formGroups[1];
    // The trailing "-P" is removed before grouping, so the two Greek codes count as the same one.
    QCOMPARE(greek.morphology, QStringLiteral("G:N-NSM"));
    // The more frequent spelling, 5 against 2, is shown as written, with its comma. Normalisation
    // serves the grouping and not the display.
    QCOMPARE(greek.displayForm, QStringLiteral("λόγος,"));
    QCOMPARE(greek.frequency, 7);
    // Every part joined by "+" is treated on its own: the first loses its "-S", the blanks around
    // the sign go, and the "HR/" prefix stays.
    QCOMPARE(FormsExplorerBuilder::equivalentMorphologyForDisplay(QStringLiteral("HR/G:A-GPF-S + G:N-NSM")),
             QStringLiteral("HR/G:A-GPF+G:N-NSM"));
}

// The expected "-" means the dimension must be absent. Several rows check that person, gender and
// number appear either combined or separately, so that one fact doesn't offer two competing axes.
void TestFormsExplorerModel::dimensionValues_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("dimension");
    QTest::addColumn<QString>("expected");
    // Gender and number of a Greek noun merge into "ms", and the next two rows require the
    // separate values to be gone.
    QTest::newRow("greek noun pgn") << "G:N-NSM" << "subjectPgn" << "ms";
    QTest::newRow("greek noun no gender") << "G:N-NSM" << "gender" << "-";
    QTest::newRow("greek noun no number") << "G:N-NSM" << "number" << "-";
    QTest::newRow("greek noun case") << "G:N-NSM" << "grammaticalCase" << "N";
    // A Greek finite verb states no gender, so "3S" is filled up with "c" and lower-cased to
    // "3cs".
    QTest::newRow("greek verb pgn") << "G:V-PAI-3S" << "subjectPgn" << "3cs";
    QTest::newRow("greek verb no person") << "G:V-PAI-3S" << "person" << "-";
    // The verb and its suffix each have a person, gender and number. They must land in different
    // dimensions, 3ms as subject and 3fs as suffix.
    QTest::newRow("verb with suffix: subject") << "HVqp3ms/Sp3fs" << "subjectPgn" << "3ms";
    QTest::newRow("verb with suffix: suffix") << "HVqp3ms/Sp3fs" << "suffixPgn" << "3fs";
    // Of the segments in a compound, the verb sets the part of speech, whether it comes first as
    // here or after a conjunction as two rows below.
    QTest::newRow("verb with suffix: verb wins") << "HVqp3ms/Sp3fs" << "partOfSpeech" << "V";
    QTest::newRow("verb with suffix: no person") << "HVqp3ms/Sp3fs" << "person" << "-";
    QTest::newRow("conjunction then verb") << "HC/Vqw3ms" << "partOfSpeech" << "V";
    QTest::newRow("niphal") << "HVNp3ms" << "stem" << "N";
    // On an infinitive construct the ending counts as a suffix, so the subject stays empty. A
    // separate suffix segment gives the same result.
    QTest::newRow("infinitive construct pgn") << "HVqc3ms" << "suffixPgn" << "3ms";
    QTest::newRow("infinitive construct no subject") << "HVqc3ms" << "subjectPgn" << "-";
    QTest::newRow("infinitive with suffix segment") << "HVqc/Sp3ms" << "suffixPgn" << "3ms";
    // A Hebrew noun keeps gender as its own dimension and gets no combined value, unlike the Greek
    // noun above.
    QTest::newRow("noun keeps gender") << "HNcmsa" << "gender" << "m";
    QTest::newRow("noun no pgn") << "HNcmsa" << "subjectPgn" << "-";
    QTest::newRow("aramaic verb") << "AVqp3ms" << "subjectPgn" << "3ms";
}

void TestFormsExplorerModel::dimensionValues()
{
    QFETCH(QString, code);
    QFETCH(QString, dimension);
    QFETCH(QString, expected);
    FormsExplorerBuilder builder(interpreterRows({code}));
    const auto values = builder.dimensionValuesFor(code);
    QCOMPARE(codeOf(values, *dimensionNamed(dimension)), expected);
}

void TestFormsExplorerModel::greekArticleThroughResolution()
{
    const std::vector<StrongsForm> forms{form(QStringLiteral("λόγος"), QStringLiteral("G:N-NSM"), 3),
                                         form(QStringLiteral("λόγου"), QStringLiteral("G:N-GSM"), 2)};
    FormsExplorerBuilder builder(interpreterRows(codesOf(forms)));
    const auto model = builder.buildForDetails(details(QStringLiteral("G3056"), forms, 2));
    // The language follows from corpus id 2 passed to details.
    QCOMPARE(model.language, BiblicalLanguage::greek);
    const auto& nominative = *model.formGroups[0];
    // "ms" has no person and gets key 400, which places it after the values that have one.
    QCOMPARE(formsDimensionSortKey(D::subjectPgn, codeOf(nominative.values, D::subjectPgn)), 400);
    QCOMPARE(builder.greekArticleFor(nominative).value_or(QString()), QStringLiteral("ὁ"));
    // The article agrees with the form in case, number and gender, here genitive masculine
    // singular. With only the pronoun switch on, the noun stays bare, because it has no person to
    // supply one.
    QCOMPARE(builder.displayFor(model, *model.formGroups[1], true, false), QStringLiteral("τοῦ λόγου"));
    QCOMPARE(builder.displayFor(model, *model.formGroups[1], false, true), QStringLiteral("λόγου"));
}

// One form with a suffix is enough for the others in the family to receive the explicit code "0".
// The whole family must therefore be known before the values of any group are final.
void TestFormsExplorerModel::implicitNoSuffix()
{
    const auto model = build({form(QStringLiteral("דְּבָרוֹ"), QStringLiteral("HNcmsc/Sp3ms"), 5),
                              form(QStringLiteral("דָּבָר"), QStringLiteral("HNcmsa"), 4),
                              form(QStringLiteral("דְּבַר"), QStringLiteral("HNcmsc"), 3)});
    QCOMPARE(codeOf(model.formGroups[0]->values, D::suffixPgn), QStringLiteral("3ms"));
    const auto* absolute = model.formGroups[1]->values.find(D::suffixPgn);
    QVERIFY(absolute);
    QCOMPARE(absolute->code, QStringLiteral("0"));
    // The label depends on the state: the absolute form is named after it, while the construct
    // form without a suffix reads "No suffix".
    QCOMPARE(absolute->label, QStringLiteral("Absolute"));
    QCOMPARE(model.formGroups[2]->values.find(D::suffixPgn)->label, QStringLiteral("No suffix"));

    // The same two nouns without the suffixed one get no suffix dimension at all, so no column of
    // nothing but "No suffix" can arise.
    const auto plain = build({form(QStringLiteral("דָּבָר"), QStringLiteral("HNcmsa"), 4),
                              form(QStringLiteral("דְּבַר"), QStringLiteral("HNcmsc"), 3)});
    QVERIFY(!plain.formGroups[0]->values.contains(D::suffixPgn));
    QVERIFY(!plain.formGroups[1]->values.contains(D::suffixPgn));
}

void TestFormsExplorerModel::sortKeys_data()
{
    QTest::addColumn<QString>("dimension");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");   // -1: a first, 0: same key, 1: b first
    QTest::newRow("pgn 0 first") << "suffixPgn" << "0" << "1cs" << -1;
    // A missing number counts as singular here, so both spellings share one key.
    QTest::newRow("3m is 3ms") << "subjectPgn" << "3m" << "3ms" << 0;
    QTest::newRow("greek upper case pgn") << "subjectPgn" << "3MS" << "3ms" << 0;
    // Person weighs most: second person comes before third, whatever the gender and number.
    QTest::newRow("person before gender") << "subjectPgn" << "2fp" << "3ms" << -1;
    QTest::newRow("no person last") << "subjectPgn" << "ms" << "3fp" << 1;
    // An empty value has key 9999 and goes behind every real code, listed or not.
    QTest::newRow("absent last") << "grammaticalCase" << "" << "V" << 1;
    QTest::newRow("listed before unlisted") << "tenseForm" << "c" << "j" << -1;
    // Codes outside the list get 1000 plus the character value, so j at 1106 precedes s at 1115,
    // and both follow the listed codes.
    QTest::newRow("unlisted by first char") << "tenseForm" << "j" << "s" << -1;
    // Case matters for stems: upper-case N is the niphal and ranks between q and p.
    QTest::newRow("niphal before piel") << "stem" << "N" << "p" << -1;
    QTest::newRow("niphal after qal") << "stem" << "q" << "N" << -1;
    // Singular before plural is a set order; sorting by letter would give P before S.
    QTest::newRow("greek number upper") << "number" << "S" << "P" << -1;
    QTest::newRow("unlisted dimension") << "voice" << "A" << "P" << -1;
}

void TestFormsExplorerModel::sortKeys()
{
    QFETCH(QString, dimension);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto d = *dimensionNamed(dimension);
    const int c = compareFormsDimensionValues({d, a, a}, {d, b, b});
    // Only the sign of the comparison is meaningful, so it is reduced to -1, 0 or 1 before
    // comparing.
    QCOMPARE(c < 0 ? -1 : c > 0 ? 1 : 0, order);
    QCOMPARE(formsDimensionSortKey(D::subjectPgn, QStringLiteral("ms")), 400);
    QCOMPARE(formsDimensionSortKey(D::stem, QStringLiteral("z")), 1000 + 'z');
    QCOMPARE(formsDimensionSortKey(D::stem, QString()), 9999);
}

void TestFormsExplorerModel::cellsAndTableGroup()
{
    // The groups arrive by falling frequency, with the cases mixed and one group without a case,
    // so neither the cell order nor the missing value can come out right by chance.
    const std::vector<FormsExplorerFormGroupPtr> groups{
        group({{D::grammaticalCase, "G"}, {D::number, "s"}}, 9, "a"),
        group({{D::grammaticalCase, "N"}, {D::number, "p"}}, 8, "b"),
        group({{D::number, "s"}}, 7, "c"),
        group({{D::grammaticalCase, "N"}, {D::number, "s"}}, 6, "d"),
        group({{D::grammaticalCase, "G"}, {D::number, "s"}}, 5, "e"),
    };
    // Without axes there is still one cell, which holds every group and has no values of its own.
    const auto none = forms_explorer::cellsFor(groups, {});
    QCOMPARE(none.size(), size_t(1));
    QVERIFY(none[0].values.empty());
    QCOMPARE(none[0].groups.size(), size_t(5));

    const auto cells = forms_explorer::cellsFor(groups, {D::grammaticalCase, D::number});
    QStringList order;
    for (const auto& cell : cells) {
        QString names;
        for (const auto& g : cell.groups)
            names += g->displayForm;
        order << codeOf(cell.values, D::grammaticalCase) + codeOf(cell.values, D::number) + u':' + names;
    }
    // Cells follow the sort order of the axes, first case and then number, with the missing case
    // last. Groups inside a cell keep their input order, hence "ae". There is no cell for genitive
    // plural, because no group has that combination.
    QCOMPARE(order, (QStringList{"Ns:d", "Np:b", "Gs:ae", "-s:c"}));

    FormsExplorerModel model;
    model.axes = {D::grammaticalCase, D::number};
    model.cells = cells;
    // Fixing one axis keeps the cells with that value and removes the axis, so only number is left
    // to lay out.
    const auto nominative = model.tableGroup(D::grammaticalCase, QStringLiteral("N"));
    QCOMPARE(nominative.cells.size(), size_t(2));
    QCOMPARE(nominative.formGroups.size(), size_t(2));
    QCOMPARE(axisNames(nominative.axes), QStringList{"number"});
    // An empty code selects the cells that lack the dimension, here the one with group c.
    const auto missing = model.tableGroup(D::grammaticalCase, QString());
    QCOMPARE(missing.cells.size(), size_t(1));
    QCOMPARE(missing.formGroups[0]->displayForm, QStringLiteral("c"));
    // A value that doesn't occur gives an empty table without forms and not an error.
    QVERIFY(model.tableGroup(D::grammaticalCase, QStringLiteral("V")).cells.empty());
    QVERIFY(!model.tableGroup(D::grammaticalCase, QStringLiteral("V")).hasForms());
}

void TestFormsExplorerModel::helpers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("corpus");
    QTest::addColumn<QString>("pronoun");
    QTest::addColumn<QString>("article");
    QTest::newRow("hebrew 3ms") << "HVqp3ms" << 1 << "הוּא" << "";
    // The common-gender plural has no pronoun in the table, so the form is shown without one and
    // no near match is used.
    QTest::newRow("hebrew 3cp has no entry") << "HVqp3cp" << 1 << "" << "";
    QTest::newRow("hebrew 1cs") << "HVqi1cs" << 1 << "אֲנִי" << "";
    QTest::newRow("aramaic none") << "AVqp3ms" << 1 << "" << "";
    QTest::newRow("greek 1S") << "G:V-PAI-1S" << 2 << "ἐγώ" << "";
    // The Greek code has no gender, and the masculine form of the pronoun is used.
    QTest::newRow("greek 3P") << "G:V-AAI-3P" << 2 << "αὐτοί" << "";
    QTest::newRow("greek noun") << "G:N-ASF" << 2 << "" << "τήν";
    // A participle has case, number and gender, so it takes an article like a noun and no pronoun.
    // The infinitive in the next row has neither case nor person and gets nothing.
    QTest::newRow("greek participle") << "G:V-PAP-GPM" << 2 << "" << "τῶν";
    QTest::newRow("greek infinitive") << "G:V-PAN" << 2 << "" << "";
    QTest::newRow("greek without case") << "G:ADV" << 2 << "" << "";
}

void TestFormsExplorerModel::helpers()
{
    QFETCH(QString, code);
    QFETCH(int, corpus);
    QFETCH(QString, pronoun);
    QFETCH(QString, article);
    const std::vector<StrongsForm> forms{form(QStringLiteral("x"), code, 1)};
    FormsExplorerBuilder builder(interpreterRows({code}));
    const auto model = builder.buildForDetails(details(QStringLiteral("K"), forms, corpus));
    const auto& g = *model.formGroups.at(0);
    QCOMPARE(builder.pronounFor(model.language, g).value_or(QString()), pronoun);
    QCOMPARE(builder.greekArticleFor(g).value_or(QString()), article);
    const QString shown = builder.displayFor(model, g, true, true);
    // No row expects both helpers, so the one that isn't empty is the prefix, followed by one
    // blank.
    const QString helper = article.isEmpty() ? pronoun : article;
    QCOMPARE(shown, helper.isEmpty() ? QStringLiteral("x") : helper + QStringLiteral(" x"));
}

void TestFormsExplorerModel::helperStates()
{
    struct Case {
        QStringList codes;
        int corpus;
        bool pronounAvailable;
        QString pronounMessage;
        bool articleSupported;
        QString articleMessage;
    };
    // The messages separate forms of the wrong kind from forms that lack data. HVqp3cp is a
    // suitable verb without a matching pronoun, while Aramaic isn't supported at all. G:N-PRI is a
    // noun, so the article is supported, but without a case it isn't available.
    const std::vector<Case> cases{
        {{"HVqp3ms"}, 1, true, "Add compatible independent pronouns for practice.", false,
         "Greek noun or adjective forms are required."},
        {{"HVqp3cp"}, 1, false, "Person, number, and gender data are required.", false,
         "Greek noun or adjective forms are required."},
        {{"AVqp3ms"}, 1, false, "Supported verb forms are required.", false,
         "Greek noun or adjective forms are required."},
        {{"G:N-NSM"}, 2, false, "Supported verb forms are required.", true,
         "Add compatible Greek definite articles for practice."},
        {{"G:N-PRI"}, 2, false, "Supported verb forms are required.", true, "Case, number, and gender are required."},
    };
    for (const auto& c : cases) {
        std::vector<StrongsForm> forms;
        for (const auto& code : c.codes)
            forms.push_back(form(QStringLiteral("x") + code, code, 1));
        FormsExplorerBuilder builder(interpreterRows(c.codes));
        const auto model = builder.buildForDetails(details(QStringLiteral("K"), forms, c.corpus));
        const auto pronoun = builder.pronounState(model);
        const auto article = builder.articleState(model);
        QCOMPARE(pronoun.available, c.pronounAvailable);
        QCOMPARE(pronoun.message, c.pronounMessage);
        QCOMPARE(article.supported, c.articleSupported);
        QCOMPARE(article.message, c.articleMessage);
        // An article can be available only where it is supported; the reverse needn't hold, as the
        // last case shows.
        QVERIFY(!article.available || c.articleSupported);
    }
}

void TestFormsExplorerModel::preferredAxes_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("corpus");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("axes");
    QTest::newRow("hebrew verb") << QStringList{"HVqp3ms", "HVqi3ms", "HVNp3fs", "HVqp1cs"} << 1 << ""
                                 << QStringList{"subjectPgn", "tenseForm", "stem"};
    // All three codes have voice A, yet voice remains an axis. On the preferred path for verbs a
    // dimension may have a single value.
    QTest::newRow("greek verb, one voice") << QStringList{"G:V-PAI-3S", "G:V-AAI-3S", "G:V-PAS-1P"} << 2 << ""
                                           << QStringList{"subjectPgn", "tenseForm", "voice", "mood"};
    QTest::newRow("greek noun") << QStringList{"G:N-NSM", "G:N-GSM", "G:N-DPM"} << 2 << ""
                                << QStringList{"grammaticalCase", "subjectPgn"};
    // Suffix comes first because the second code has one; the other two are then filled in as
    // having none.
    QTest::newRow("hebrew noun keeps state") << QStringList{"HNcmsa", "HNcmsc/Sp3ms", "HNcmpa"} << 1 << ""
                                             << QStringList{"suffixPgn", "number", "state"};
    // The selected word's part of speech steers only when the family has it.
    QTest::newRow("selected noun") << QStringList{"HVqp3ms", "HVqp3ms", "HNcmsa", "HNcmpa"} << 1 << "HNcmsa"
                                   << QStringList{"number", "state"};
    // No form here is a noun, so the selection is ignored and the verb axes apply.
    QTest::newRow("selected but absent") << QStringList{"HVqp3ms", "HVqi3fs"} << 1 << "HNcmsa"
                                         << QStringList{"subjectPgn", "tenseForm", "stem"};
}

void TestFormsExplorerModel::preferredAxes()
{
    QFETCH(QStringList, codes);
    QFETCH(int, corpus);
    QFETCH(QString, selected);
    QFETCH(QStringList, axes);
    std::vector<StrongsForm> forms;
    int n = 0;
    for (const auto& code : codes) {
        ++n;
        // The numbered texts keep repeated codes in separate groups, and the falling frequencies,
        // 9 for the first form, fix their order.
        forms.push_back(form(QStringLiteral("form%1").arg(n), code, 10 - n));
    }
    // An empty column means no selection, which is passed as nullopt and not as an empty code.
    const auto model = build(forms, corpus, std::nullopt,
                             selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
    QCOMPARE(axisNames(model.axes), axes);
}

void TestFormsExplorerModel::redundantStateAndTargets()
{
    using forms_explorer::defaultAxes;
    using forms_explorer::availableDimensions;
    const auto lang = BiblicalLanguage::hebrew;
    // A preposition family whose few nouns mirror suffix presence in their state.
    const std::vector<FormsExplorerFormGroupPtr> mirror{
        group({{D::partOfSpeech, "R"}, {D::suffixPgn, "3ms"}}, 50),
        group({{D::partOfSpeech, "R"}, {D::suffixPgn, "0"}}, 40),
        group({{D::partOfSpeech, "N"}, {D::suffixPgn, "3ms"}, {D::state, "c"}}, 2),
        group({{D::partOfSpeech, "N"}, {D::suffixPgn, "0"}, {D::state, "a"}}, 1),
    };
    const auto available = availableDimensions(mirror, lang, QStringLiteral("R"));
    // Language isn't set in these groups and can't appear. State is available because it varies,
    // even though only the two nouns have it.
    QCOMPARE(axisNames(available), (QStringList{"state", "suffixPgn", "partOfSpeech"}));
    const auto axes = defaultAxes(mirror, lang, QStringLiteral("R"), available);
    // State c goes with the suffix and state a with its absence, so a state axis would only repeat
    // the suffix axis.
    QVERIFY(std::find(axes.begin(), axes.end(), D::state) == axes.end());
    QVERIFY(!axes.empty());

    // A single-valued dimension is no axis off the preferred path.
    const std::vector<FormsExplorerFormGroupPtr> particles{
        group({{D::partOfSpeech, "T"}, {D::properType, "n"}, {D::language, "H"}}, 3),
        group({{D::partOfSpeech, "T"}, {D::properType, "i"}, {D::language, "H"}}, 2),
    };
    const auto particleAxes = availableDimensions(particles, lang, QStringLiteral("T"));
    // Part of speech and language have one value each across both groups, which leaves the proper
    // type.
    QCOMPARE(axisNames(particleAxes), QStringList{"properType"});
    QCOMPARE(axisNames(defaultAxes(particles, lang, QStringLiteral("T"), particleAxes)), QStringList{"properType"});

    // Targets by group count over three varying dimensions.
    auto grid = [](int count) {
        std::vector<FormsExplorerFormGroupPtr> out;
        const QStringList cases{"N", "G", "D"};
        // The case changes with every group, the number after every third and the gender from the
        // seventh on. Group 7, for example, is genitive, singular and feminine.
        for (int i = 0; i < count; ++i)
            out.push_back(group({{D::partOfSpeech, "X"}, {D::grammaticalCase, cases[i % 3]},
                                 {D::number, (i / 3) % 2 ? "p" : "s"}, {D::gender, i >= 6 ? "f" : "m"}},
                                100 - i));
        return out;
    };
    // Each pair is a group count and the most axes allowed; the limit rises at 4 and again at 9.
    // With 8 groups all three dimensions vary and still at most two may be chosen, so the limit
    // comes from the count.
    for (auto [count, most] : {std::pair{3, 1}, std::pair{4, 2}, std::pair{8, 2}, std::pair{9, 3}, std::pair{12, 3}}) {
        const auto groups = grid(count);
        const auto av = availableDimensions(groups, lang, QStringLiteral("X"));
        const auto chosen = defaultAxes(groups, lang, QStringLiteral("X"), av);
        QVERIFY2(chosen.size() <= size_t(most), qPrintable(QStringLiteral("%1 groups").arg(count)));
        QVERIFY(!chosen.empty());
    }
}

void TestFormsExplorerModel::scoredChoice()
{
    using forms_explorer::defaultAxes;
    using forms_explorer::availableDimensions;
    using forms_explorer::scoreAxes;
    // A full 2×2 grid over case and gender (labels of one length): both orders fill every slot and
    // score the same but for the tie-break, which puts gender (2) first and case (0) second.
    const std::vector<FormsExplorerFormGroupPtr> grid{
        group({{D::grammaticalCase, "N"}, {D::gender, "m"}}, 4), group({{D::grammaticalCase, "N"}, {D::gender, "f"}}, 3),
        group({{D::grammaticalCase, "G"}, {D::gender, "m"}}, 2), group({{D::grammaticalCase, "G"}, {D::gender, "f"}}, 1),
    };
    const auto lang = BiblicalLanguage::greek;
    // The last term adds 0.01 times the axis position times the rank of the dimension: 1 × 0 for
    // case plus 2 × 2 for gender gives 0.04. Reversed, 1 × 2 plus 2 × 0 gives 0.02. The lower
    // score wins.
    QCOMPARE(scoreAxes({D::grammaticalCase, D::gender}, grid, lang, 2, std::nullopt), 26.0 * 2 + 2 + 14 + 0.04);
    QCOMPARE(scoreAxes({D::gender, D::grammaticalCase}, grid, lang, 2, std::nullopt), 26.0 * 2 + 2 + 14 + 0.02);
    // One axis: 2 slots, one column headed "Case", one table, one axis short of the target.
    QCOMPARE(scoreAxes({D::grammaticalCase}, grid, lang, 2, std::nullopt), 26.0 + 2 * 4 + 14 + 300);
    // Two available dimensions are taken as they stand; with a third the scored search runs, and
    // of the two full grids the tie-break prefers gender, case.
    QCOMPARE(axisNames(defaultAxes(grid, lang, std::nullopt, availableDimensions(grid, lang, std::nullopt))),
             (QStringList{"grammaticalCase", "gender"}));
    // Person mirrors gender, 1 with m and 2 with f. It adds a third available dimension, which
    // starts the search, but splits no group further.
    const std::vector<FormsExplorerFormGroupPtr> withPerson{
        group({{D::grammaticalCase, "N"}, {D::gender, "m"}, {D::person, "1"}}, 4),
        group({{D::grammaticalCase, "N"}, {D::gender, "f"}, {D::person, "2"}}, 3),
        group({{D::grammaticalCase, "G"}, {D::gender, "m"}, {D::person, "1"}}, 2),
        group({{D::grammaticalCase, "G"}, {D::gender, "f"}, {D::person, "2"}}, 1),
    };
    QCOMPARE(axisNames(defaultAxes(withPerson, lang, std::nullopt,
                                   availableDimensions(withPerson, lang, std::nullopt))),
             (QStringList{"gender", "grammaticalCase"}));

    // The Greek pronoun convention: case first is rewarded, number second too.
    QCOMPARE(scoreAxes({D::grammaticalCase, D::number}, {}, lang, 2, QStringLiteral("P")), -360.0 - 80 + 0.02);
    // Without case in front the same convention costs 220. The 0.04 is the rank of the combined
    // subject value, 4, in first position.
    QCOMPARE(scoreAxes({D::subjectPgn, D::grammaticalCase}, {}, lang, 2, QStringLiteral("P")),
             220.0 + 4 * 0.01 + 0);
    // The same part of speech in Hebrew gets no reward, only the ordinary sum of 48. The target is
    // one axis, so the 300 isn't added either.
    QCOMPARE(scoreAxes({D::grammaticalCase}, {}, BiblicalLanguage::hebrew, 1, QStringLiteral("P")), 26.0 + 8 + 14);

    // Never more than the first six candidates.
    std::vector<FormsExplorerFormGroupPtr> wide;
    const std::vector<D> dims{D::grammaticalCase, D::number, D::gender, D::state, D::subjectPgn, D::suffixPgn,
                              D::person, D::tenseForm};
    for (int i = 0; i < 12; ++i) {
        std::vector<std::pair<D, QString>> values;
        // The last two dimensions have three values and the first six have two, so all eight vary
        // and count as available.
        for (size_t d = 0; d < dims.size(); ++d)
            values.emplace_back(dims[d], QString::number(d >= 6 ? i % 3 : i % 2));
        wide.push_back(group(values, 20 - i));
    }
    const auto wideAvailable = availableDimensions(wide, lang, std::nullopt);
    QCOMPARE(wideAvailable.size(), size_t(8));
    // Person and tense form come after the sixth candidate and must not be chosen, although they
    // split the groups more finely.
    for (auto axis : defaultAxes(wide, lang, std::nullopt, wideAvailable))
        QVERIFY(axis != D::person && axis != D::tenseForm);
}

void TestFormsExplorerModel::requestedAxesAndRebuild()
{
    const std::vector<StrongsForm> forms{form(QStringLiteral("a"), QStringLiteral("HVqp3ms"), 5),
                                         form(QStringLiteral("b"), QStringLiteral("HVqi3fs"), 4),
                                         form(QStringLiteral("c"), QStringLiteral("HVNp3ms"), 3)};
    FormsExplorerBuilder builder(interpreterRows(codesOf(forms)));
    const auto d = details(QStringLiteral("H1"), forms);
    const auto automatic = builder.buildForDetails(d);
    QCOMPARE(axisNames(automatic.axes), (QStringList{"subjectPgn", "tenseForm", "stem"}));
    // The repeated stem and the case, which no form has, are dropped. The remaining axes keep the
    // order of the request and not the automatic one.
    const auto chosen = builder.buildForDetails(
        d, std::nullopt, std::vector<D>{D::stem, D::grammaticalCase, D::stem, D::tenseForm, D::subjectPgn});
    QCOMPARE(axisNames(chosen.axes), (QStringList{"stem", "tenseForm", "subjectPgn"}));
    // An empty list is a choice of its own, a plain list in a single cell, whereas nullopt asks
    // for automatic axes.
    const auto empty = builder.buildForDetails(d, std::nullopt, std::vector<D>{});
    QVERIFY(empty.axes.empty());
    QCOMPARE(empty.layout(), FormsExplorerLayout::simpleList);
    QCOMPARE(empty.cells.size(), size_t(1));
    // Three builds from the same details object grouped the forms once; only axes and cells were
    // worked out anew.
    QCOMPARE(builder.groupingCount(), 1);
    QCOMPARE(chosen.formGroups[0].get(), automatic.formGroups[0].get());   // the same groups, not regrouped
    // The copy has equal contents but is another object, and it is grouped again. Reuse depends on
    // passing the same object.
    auto other = d;
    builder.buildForDetails(other);
    QCOMPARE(builder.groupingCount(), 2);
}

void TestFormsExplorerModel::tsv()
{
    FormsExplorerModel model;
    model.strongsKey = QStringLiteral("H1254A");
    model.axes = {D::grammaticalCase, D::subjectPgn};
    FormsExplorerCell cell;
    // Only case is set, so the column for the second axis must be written as an empty field and
    // not left out, or the later columns would shift.
    cell.values.set({D::grammaticalCase, QStringLiteral("N"), QStringLiteral("Nominative")});
    auto a = std::make_shared<FormsExplorerFormGroup>();
    // Quotes inside a field are doubled, as the expected row shows.
    a->displayForm = QStringLiteral("say \"hi\"");
    a->morphology = QStringLiteral("G:N-NSM");
    a->frequency = 12;
    auto b = std::make_shared<FormsExplorerFormGroup>();
    // A leading "=" could be taken for a formula by a spreadsheet, so an apostrophe is put in
    // front; the "-" of the morphology is treated the same way.
    b->displayForm = QStringLiteral("=SUM(A1)");
    b->morphology = QStringLiteral("-x");
    b->frequency = 1;
    cell.groups = {a, b};
    model.cells = {cell};
    model.familySummaries = {StrongsSummary{}};
    // Lines are joined by CR LF with none after the last, and every field is quoted, the numbers
    // too.
    const QString expected = QStringLiteral(
        "\"dStrong\"\t\"Case\"\t\"Subject PGN\"\t\"Form\"\t\"Morphology\"\t\"Occurrences\"\r\n"
        "\"H1254A\"\t\"Nominative\"\t\"\"\t\"say \"\"hi\"\"\"\t\"G:N-NSM\"\t\"12\"\r\n"
        "\"H1254A\"\t\"Nominative\"\t\"\"\t\"'=SUM(A1)\"\t\"'-x\"\t\"1\"");
    QCOMPARE(formsExplorerTsv(model), expected);

    // With more than one summary the rows stand for the whole family, so the key loses its final
    // letter: H1254A becomes H1254.
    model.familySummaries = {StrongsSummary{}, StrongsSummary{}};
    QVERIFY(formsExplorerTsv(model).contains(QStringLiteral("\r\n\"H1254\"\t")));
    // A key that isn't a number with a letter is left whole, even for a family.
    model.strongsKey = QStringLiteral("Forms Explorer");
    QVERIFY(formsExplorerTsv(model).contains(QStringLiteral("\r\n\"Forms Explorer\"\t")));

    // Without axes and cells only the header remains, with its fixed columns and no line break at
    // the end.
    FormsExplorerModel empty;
    empty.strongsKey = QStringLiteral("H1");
    QCOMPARE(formsExplorerTsv(empty), QStringLiteral("\"dStrong\"\t\"Form\"\t\"Morphology\"\t\"Occurrences\""));
}

ZYV_TEST_MAIN(TestFormsExplorerModel)
} // namespace tst_forms_explorer_model
#include "tst_forms_explorer_model.moc"
