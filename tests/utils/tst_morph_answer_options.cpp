/*
 * Checks the answer choices that a label resolver offers for one grammatical dimension. A small
 * corpus goes into the resolver; a request then names a dimension, codes and labels to leave out,
 * and optionally a language, a part of speech and a source system. The expected lists show the
 * values found in matching rows first, in the order of the rows, followed by built-in defaults
 * that the found values don't cover. A resolver without rows is used to see the defaults alone.
 */
#include "morph_fixtures.h"
#include "support/test_home.h"
#include "utils/morph_label_resolver.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using zyv::test::morphRow;
using Dim = MorphLabelDimension;

namespace tst_morph_answer_options {

namespace {

// Keeps the order and any repeats of the options, so comparing the result checks the order in
// which they are offered as well as their presence.
QStringList codesOf(const std::vector<MorphLabelDimensionValue>& options)
{
    QStringList out;
    for (const auto& o : options)
        out << o.code;
    return out;
}

QStringList labelsOf(const std::vector<MorphLabelDimensionValue>& options)
{
    QStringList out;
    for (const auto& o : options)
        out << o.label;
    return out;
}

const QString ot = QStringLiteral("OT_WORD");
const QString nt = QStringLiteral("NT_WORD");

// The order of these rows is part of the expected results: found values are offered in the order
// in which they first occur. Moving the Qal row above the Hiphil row, for example, would turn the
// stems h, q into q, h.
std::vector<MorphCodeInterpretation> rows()
{
    return {
        morphRow(ot, "HVhp3ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "h"}, {"tense", "p"}, {"voice", "A"},
                                 {"voiceL", "Active"}, {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "HVqp3fs", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "p"}, {"person", "3"},
                                 {"gender", "f"}, {"number", "s"}}),
        morphRow(ot, "HNcbsc", {{"lang", "H"}, {"pos", "N"}, {"proper", "c"}, {"gender", "c"}, {"number", "s"},
                                {"state", "c"}}),
        morphRow(ot, "HSs3m", {{"lang", "H"}, {"pos", "Ss3m"}}),
        morphRow(ot, "HNpf", {{"lang", "H"}, {"pos", "N"}, {"proper", "p"}, {"gender", "f"}, {"number", "s"}}),
        morphRow(ot, "AVqp3ms", {{"lang", "A"}, {"pos", "V"}, {"stem", "q"}, {"tense", "p"}, {"person", "3"},
                                 {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "HTd", {{"lang", "H"}, {"pos", "T"}, {"proper", "d"}}),
        morphRow(ot, "HR", {{"lang", "H"}, {"pos", "R"}}),
        morphRow(QStringLiteral("OT_LEXICON"), "H:N", {{"lang", "H"}, {"pos", "N"}}),
        morphRow(nt, "V-PMI-3S", {{"lang", "G"}, {"pos", "V"}, {"tense", "P"}, {"voice", "M"}, {"mood", "I"},
                                  {"person", "3"}, {"number", "S"}}),
        morphRow(nt, "V-PDI-3S", {{"lang", "G"}, {"pos", "V"}, {"tense", "P"}, {"voice", "D"}, {"mood", "I"},
                                  {"person", "3"}, {"number", "S"}}),
        morphRow(nt, "N-NSF", {{"lang", "G"}, {"pos", "N"}, {"case", "N"}, {"number", "S"}, {"gender", "F"}}),
        morphRow(nt, "N-GPM", {{"lang", "G"}, {"pos", "N"}, {"case", "G"}, {"number", "P"}, {"gender", "M"}}),
    };
}

} // namespace

// The slots share one resolver, built from the small corpus; tests that need the defaults alone
// make an empty resolver on the spot.
class TestMorphAnswerOptions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function, so options kept by the resolver in one test
    // can't reach the next.
    void init() { m_resolver = MorphLabelResolver::create(rows()); }

    void corpusValuesFirstThenDefaults();
    void defaultStems();
    void excludedCodesAndLabels();
    void repeatedRequestsFilterTheSameList();
    void voiceDefaultsOnlyForGreek();
    void foundLabelIsNotRepeatedByADefault();
    void disallowedCodesAreNeverOffered();
    void partOfSpeechDoesNotRestrictItself();
    void sourceSystemRestricts();
    void emptyResolverGivesDefaults_data();
    void emptyResolverGivesDefaults();

private:
    std::shared_ptr<MorphLabelResolver> m_resolver;
};

void TestMorphAnswerOptions::corpusValuesFirstThenDefaults()
{
    const auto options = m_resolver->optionsForDimension(Dim::gender, {}, {}, QStringLiteral("H"), QStringLiteral("V"));
    // m and f from the verbs, then the default b; the noun's common gender is not a verb's.
    QCOMPARE(codesOf(options), (QStringList{"m", "f", "b"}));
    QCOMPARE(labelsOf(options), (QStringList{"Masculine", "Feminine", "Both genders"}));
    for (const auto& o : options) {
        QVERIFY(o.isResolved);
        QVERIFY(o.dimension == Dim::gender);
    }
}

void TestMorphAnswerOptions::defaultStems()
{
    // The blanks around the H must not matter: the language still matches the Hebrew rows and
    // brings in the Hebrew defaults.
    const auto hebrew = m_resolver->optionsForDimension(Dim::stem, {}, {}, QStringLiteral(" H "));
    // The corpus stems first (Hiphil, Qal), then the rest of the verb stems of the table.
    QCOMPARE(codesOf(hebrew), (QStringList{"h", "q", "D", "H", "N", "O", "P", "c", "p", "t", "u", "v"}));
    // Index 7 is the code c, which reads as Tiphil for Hebrew; the Aramaic list below has no
    // Tiphil.
    QCOMPARE(hebrew[7].label, QStringLiteral("Tiphil"));
    const auto aramaic = MorphLabelResolver().optionsForDimension(Dim::stem, {}, {}, QStringLiteral("A"));
    QCOMPARE(labelsOf(aramaic), (QStringList{"Hophal", "Hithpaal", "Ithpaal", "Peil", "Aphel", "Shaphel", "Haphel",
                                              "Itpeel", "Pael", "Peal", "Hithpeel", "Ishtaphel"}));
    QVERIFY(MorphLabelResolver().optionsForDimension(Dim::stem, {}, {}, QStringLiteral("G")).empty());
    // Without a language no default stems are added: only those found, Qal and Peal apart.
    const auto found = m_resolver->optionsForDimension(Dim::stem);
    // The code q appears twice because it is Qal in the Hebrew row and Peal in the Aramaic one.
    // Dropping repeats by code alone would lose one of the two answers.
    QCOMPARE(codesOf(found), (QStringList{"h", "q", "q"}));
    QCOMPARE(labelsOf(found), (QStringList{"Hiphil", "Qal", "Peal"}));
}

void TestMorphAnswerOptions::excludedCodesAndLabels()
{
    // The Hebrew rows hold just the tense p, so q would come from the defaults. Exclusion
    // therefore has to reach the defaults as well as the found values.
    const auto withoutQ = m_resolver->optionsForDimension(Dim::tenseForm, {QStringLiteral("q")}, {}, QStringLiteral("H"));
    QVERIFY(!codesOf(withoutQ).contains(QStringLiteral("q")));
    QVERIFY(codesOf(withoutQ).contains(QStringLiteral("p")));

    // An excluded label is compared without regard to case or surrounding blanks, so " QAL "
    // removes Qal and leaves 11 of the 12 Hebrew stems.
    const auto withoutQal = m_resolver->optionsForDimension(Dim::stem, {}, {QStringLiteral(" QAL ")}, QStringLiteral("H"));
    QVERIFY(!labelsOf(withoutQal).contains(QStringLiteral("Qal")));
    QCOMPARE(withoutQal.size(), size_t(11));

    // Codes compare by their letters and digits only.
    const auto withoutTwoA = MorphLabelResolver().optionsForDimension(Dim::tenseForm, {QStringLiteral("2-A")}, {},
                                                                      QStringLiteral("G"));
    // 2-A is reduced to 2A and removes just the second aorist; the plain A stays, since the whole
    // reduced code has to match.
    QCOMPARE(codesOf(withoutTwoA), (QStringList{"P", "I", "F", "A", "R", "L"}));
}

void TestMorphAnswerOptions::repeatedRequestsFilterTheSameList()
{
    const auto all = m_resolver->optionsForDimension(Dim::number, {}, {}, QStringLiteral("H"));
    // The second request must filter a copy of the list. If it cut s out of a list kept for later
    // requests, the third one would give p, d instead of s, p, d.
    const auto withoutSingular = m_resolver->optionsForDimension(Dim::number, {QStringLiteral("s")}, {}, QStringLiteral("H"));
    const auto again = m_resolver->optionsForDimension(Dim::number, {}, {}, QStringLiteral("H"));
    QCOMPARE(codesOf(all), (QStringList{"s", "p", "d"}));
    QCOMPARE(codesOf(withoutSingular), (QStringList{"p", "d"}));
    QCOMPARE(codesOf(again), codesOf(all));
    // The key keeps arguments as written: " H" is a key of its own with the same options.
    QCOMPARE(codesOf(m_resolver->optionsForDimension(Dim::number, {}, {}, QStringLiteral(" H"))), codesOf(all));
}

void TestMorphAnswerOptions::voiceDefaultsOnlyForGreek()
{
    // Active comes from the one Hebrew row that carries a voice. No default joins it, so a Hebrew
    // question gets no Greek voices.
    QCOMPARE(labelsOf(m_resolver->optionsForDimension(Dim::voice, {}, {}, QStringLiteral("H"))),
             (QStringList{"Active"}));
    // Found: Middle (M) and Deponent (D); then the six defaults not yet covered by label.
    const auto greek = m_resolver->optionsForDimension(Dim::voice, {}, {}, QStringLiteral("G"));
    QCOMPARE(labelsOf(greek), (QStringList{"Middle", "Deponent", "Active", "Passive", "Middle or passive",
                                           "Middle deponent", "Passive deponent"}));
    // D occurs twice, as the found Deponent and as the default Middle deponent. Defaults are held
    // back by label here; going by code would drop Middle deponent.
    QCOMPARE(codesOf(greek), (QStringList{"M", "D", "A", "P", "E", "D", "O"}));
}

void TestMorphAnswerOptions::foundLabelIsNotRepeatedByADefault()
{
    // The rows supply Nominative and Genitive, and the defaults add the other three without naming
    // those two again.
    const auto greekCases = m_resolver->optionsForDimension(Dim::grammaticalCase, {}, {}, QStringLiteral("G"));
    QCOMPARE(labelsOf(greekCases), (QStringList{"Nominative", "Genitive", "Dative", "Accusative", "Vocative"}));
    // removeDuplicates returns how many entries it took out, so 0 means that no label was
    // repeated.
    QCOMPARE(labelsOf(greekCases).removeDuplicates(), 0);
}

void TestMorphAnswerOptions::disallowedCodesAreNeverOffered()
{
    const auto pos = m_resolver->optionsForDimension(Dim::partOfSpeech, {}, {}, QStringLiteral("H"));
    // Ss3m has a table label, but a digit: a suffix code, not a word class.
    QVERIFY(!codesOf(pos).contains(QStringLiteral("Ss3m")));
    // The nouns in three rows give a single N, and the order is that of the first row with each
    // code.
    QCOMPARE(codesOf(pos), (QStringList{"V", "N", "T", "R"}));
    // Common gender (c) has a label but is not an answer.
    const auto nounGender = m_resolver->optionsForDimension(Dim::gender, {}, {}, QStringLiteral("H"), QStringLiteral("N"));
    // The first noun row has gender c and is passed over; f comes from the second noun row, and m
    // and b are defaults.
    QCOMPARE(codesOf(nounGender), (QStringList{"f", "m", "b"}));
    // The rule depends on the dimension: a digit is fine in a stem code but rules out a part of
    // speech, as Ss3m shows above. Blank codes are refused, and so are parts of speech with a
    // colon or an equals sign.
    QVERIFY(morph_labels::isChoiceCodeAllowed(Dim::stem, QStringLiteral("2A")));
    QVERIFY(!morph_labels::isChoiceCodeAllowed(Dim::stem, QStringLiteral("  ")));
    QVERIFY(!morph_labels::isChoiceCodeAllowed(Dim::partOfSpeech, QStringLiteral("G:N")));
    QVERIFY(!morph_labels::isChoiceCodeAllowed(Dim::partOfSpeech, QStringLiteral("N=")));
    QVERIFY(morph_labels::isChoiceCodeAllowed(Dim::language, QStringLiteral(" N ")));
    QVERIFY(!morph_labels::isChoiceCodeAllowed(Dim::grammaticalCase, QStringLiteral("1")));
    QVERIFY(morph_labels::isChoiceCodeAllowed(Dim::number, QStringLiteral("U")));
}

void TestMorphAnswerOptions::partOfSpeechDoesNotRestrictItself()
{
    // The part of speech of the word asked about is ignored when the question is the part of
    // speech itself; otherwise V would be the sole choice. The language question below ignores it
    // too far as the result goes: all three languages have verbs.
    const auto pos = m_resolver->optionsForDimension(Dim::partOfSpeech, {}, {}, QStringLiteral("H"), QStringLiteral("V"));
    QCOMPARE(codesOf(pos), (QStringList{"V", "N", "T", "R"}));
    const auto languages = m_resolver->optionsForDimension(Dim::language, {}, {}, std::nullopt, QStringLiteral("V"));
    QCOMPARE(codesOf(languages), (QStringList{"H", "A", "G"}));
}

void TestMorphAnswerOptions::sourceSystemRestricts()
{
    // The name of the source system is trimmed before it is compared. One row belongs to
    // OT_LEXICON, and its N is the whole answer, so no defaults are added for parts of speech.
    const auto lexicon = m_resolver->optionsForDimension(Dim::partOfSpeech, {}, {}, std::nullopt, std::nullopt,
                                                         QStringLiteral(" OT_LEXICON "));
    QCOMPARE(codesOf(lexicon), (QStringList{"N"}));
}

void TestMorphAnswerOptions::emptyResolverGivesDefaults_data()
{
    // The dimension travels through the table as an int and is cast back to the enum in the test.
    QTest::addColumn<int>("dimension");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("person") << int(Dim::person) << "" << QStringList{"1", "2", "3"};
    // Case matters in the codes: the Greek P and the Hebrew p are different entries, and each
    // language has its own list.
    QTest::newRow("greek tense") << int(Dim::tenseForm) << "G" << QStringList{"P", "I", "F", "A", "2A", "R", "L"};
    QTest::newRow("hebrew tense") << int(Dim::tenseForm) << "H"
                                  << QStringList{"p", "q", "i", "u", "w", "C", "v", "r", "a", "c"};
    QTest::newRow("greek mood") << int(Dim::mood) << "G" << QStringList{"I", "S", "O", "M", "N", "P"};
    // An empty list is a valid outcome: Hebrew has no default moods or cases, while the state
    // defaults are given even when the language is Greek.
    QTest::newRow("hebrew mood") << int(Dim::mood) << "H" << QStringList{};
    QTest::newRow("greek gender") << int(Dim::gender) << "G" << QStringList{"M", "F", "N"};
    QTest::newRow("greek number") << int(Dim::number) << "G" << QStringList{"S", "P"};
    QTest::newRow("hebrew case") << int(Dim::grammaticalCase) << "H" << QStringList{};
    QTest::newRow("state") << int(Dim::state) << "G" << QStringList{"a", "c", "d"};
    QTest::newRow("proper type") << int(Dim::properType) << "H" << QStringList{};
    QTest::newRow("suffix pgn") << int(Dim::suffixPgn) << "H" << QStringList{};
}

void TestMorphAnswerOptions::emptyResolverGivesDefaults()
{
    QFETCH(int, dimension);
    QFETCH(QString, language);
    QFETCH(QStringList, codes);
    // An empty language cell becomes an absent argument, so the person row asks without any
    // language.
    const std::optional<QString> lang = language.isEmpty() ? std::nullopt : std::optional<QString>(language);
    QCOMPARE(codesOf(MorphLabelResolver().optionsForDimension(static_cast<Dim>(dimension), {}, {}, lang)), codes);
}

ZYV_TEST_MAIN(TestMorphAnswerOptions)
} // namespace tst_morph_answer_options
#include "tst_morph_answer_options.moc"
