/*
 * Checks how a morphology code becomes readable labels. A resolver built from fixture rows splits
 * a code into segments, brings each into the form used for lookup, finds its row, and turns the
 * fields into tokens with labels, which are printed as a tooltip or a compact line. The expected
 * texts settle which source of a label wins: the built-in tables, the label stored in the row, or
 * the code itself. Static helpers for single labels and codes are tested directly, as are the
 * sizes and keys of the tables behind them.
 */
#include "morph_fixtures.h"
#include "support/test_home.h"
#include "utils/morph_label_resolver.h"
#include "utils/morph_label_tables.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using zyv::test::morphRow;
using Dim = MorphLabelDimension;

namespace tst_morph_label_resolver {

namespace {

// Takes the expected tooltip one line at a time and joins it with line breaks, without one at the
// end, so a stray trailing line in the real text shows up as a difference.
QString lines(std::initializer_list<const char*> parts)
{
    QStringList out;
    for (const char* p : parts)
        out << QString::fromUtf8(p);
    return out.join(u'\n');
}

// A small corpus of interpretations in the shapes the corpus holds them.
std::vector<MorphCodeInterpretation> fixtureRows()
{
    // The source system is part of a row's meaning: the qualified label table has it in its keys,
    // so the same letters can read differently in a word row and in a lexicon row.
    const QString ot = QStringLiteral("OT_WORD"), nt = QStringLiteral("NT_WORD");
    const QString otLex = QStringLiteral("OT_LEXICON"), ntLex = QStringLiteral("NT_LEXICON");
    // Many rows leave out labels on purpose, so that the tables have to supply them, and some
    // store a label that the tables must override, such as Haphel for the Hebrew stem c. Adding a
    // row can change other tests: a code such as XYZ is expected to have none, and HVqw3ms is
    // expected to be reached through its compound.
    return {
        // Hebrew and Aramaic words
        morphRow(ot, "HVqp3ms", {{"lang", "H"}, {"langL", "Hebrew"}, {"pos", "V"}, {"posL", "verb"},
                                 {"stem", "q"}, {"tense", "p"}, {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "HVcp3ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "c"}, {"stemL", "Haphel"},
                                 {"tense", "p"}, {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "AVep3ms", {{"lang", "A"}, {"pos", "V"}, {"stem", "e"}, {"tense", "p"},
                                 {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "HVqc1cs", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "c"},
                                 {"tenseL", "Infinitive construct"}, {"person", "1"}, {"gender", "c"}, {"number", "s"}}),
        morphRow(ot, "HVqcc", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "c"}, {"state", "c"}}),
        morphRow(ot, "HVqaa", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "a"}, {"state", "a"}}),
        morphRow(ot, "HVqu3ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "u"},
                                 {"tenseL", "Imperfect consecutive"}, {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "HC", {{"lang", "H"}, {"pos", "C"}}),
        morphRow(ot, "HC/Vqw3ms", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "w"},
                                   {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "HNcmsc", {{"lang", "H"}, {"pos", "N"}, {"proper", "c"}, {"gender", "m"},
                                {"number", "s"}, {"state", "c"}}),
        morphRow(ot, "HSp3ms", {{"lang", "H"}, {"pos", "S"}, {"proper", "p"}, {"properL", "pronominal"},
                                {"person", "3"}, {"gender", "m"}, {"number", "s"}}),
        morphRow(ot, "HNpl", {{"lang", "H"}, {"pos", "N"}, {"proper", "p"}, {"gender", "l"}}),
        morphRow(ot, "HTo", {{"lang", "H"}, {"pos", "T"}, {"proper", "o"}, {"properL", "object marker"}}),
        morphRow(ot, "HNx", {{"lang", "H"}, {"pos", "N"}, {"proper", "x"}, {"properL", "Stored only"}}),
        morphRow(ot, "AAqp3ms", {{"lang", "A"}, {"pos", "V"}, {"stem", "q"}, {"tense", "p"}}),
        // One continuation in both languages, and the bare row an older corpus wrote for it with
        // the language of whichever word came last.
        morphRow(ot, "AC", {{"lang", "A"}, {"pos", "C"}}),
        morphRow(ot, "AVqrmsa", {{"lang", "A"}, {"pos", "V"}, {"stem", "q"}, {"tense", "r"}}),
        morphRow(ot, "HVqrmsa", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "r"}}),
        morphRow(ot, "Vqrmsa", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "r"}}),
        morphRow(ot, "Vqp3fs", {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "p"}}),
        morphRow(ot, "HAamsa", {{"lang", "H"}, {"pos", "A"}, {"proper", "a"}}),
        morphRow(ot, "AAamsa", {{"lang", "A"}, {"pos", "A"}, {"proper", "a"}}),
        // Greek words
        morphRow(nt, "V-PAI-3S", {{"lang", "G"}, {"pos", "V"}, {"tense", "P"}, {"voice", "A"},
                                  {"mood", "I"}, {"person", "3"}, {"number", "S"}}),
        morphRow(nt, "V-2AAI-1P", {{"lang", "G"}, {"pos", "V"}, {"tense", "2A"}, {"voice", "A"},
                                   {"mood", "I"}, {"person", "1"}, {"number", "P"}}),
        morphRow(nt, "V-PAP-NSM", {{"lang", "G"}, {"pos", "V"}, {"tense", "P"}, {"voice", "A"},
                                   {"mood", "P"}, {"case", "N"}, {"number", "S"}, {"gender", "M"}}),
        morphRow(nt, "N-GSF", {{"lang", "G"}, {"pos", "N"}, {"case", "G"}, {"number", "S"}, {"gender", "F"}}),
        morphRow(nt, "T-NPM", {{"lang", "G"}, {"pos", "T"}, {"case", "N"}, {"number", "P"}, {"gender", "M"}}),
        morphRow(nt, "N-PRI", {{"lang", "G"}, {"pos", "N"}, {"gender", "M"}, {"proper", "P"}}),
        morphRow(nt, "N-LI", {{"lang", "G"}, {"pos", "N"}, {"proper", "LI"}, {"properL", "location"}}),
        morphRow(nt, "N-NSM-ARAM", {{"lang", "G"}, {"pos", "N"}, {"case", "N"}, {"number", "S"},
                                    {"gender", "M"}, {"proper", "ARAM"}, {"properL", "Aramaic"}}),
        morphRow(nt, "ARAM", {{"lang", "G"}, {"pos", "ARAM"}, {"posL", "Aramaic"}}),
        morphRow(nt, "PRT-N", {{"lang", "G"}, {"pos", "PRT"}, {"proper", "N"}}),
        // Lexicon codes
        morphRow(otLex, "H:N-M", {{"lang", "H"}, {"pos", "N"}, {"posL", "noun masculine"}, {"gender", "M"}}),
        morphRow(otLex, "H:V", {{"lang", "H"}, {"pos", "V"}}),
        morphRow(otLex, "Os3m", {{"lang", "H"}, {"pos", "Os3m"}}),
        morphRow(ntLex, "G:P-1", {{"lang", "G"}, {"pos", "P"}, {"person", "1"}}),
        morphRow(ntLex, "G:N-NSN-LI", {{"lang", "G"}, {"pos", "N"}, {"case", "N"}, {"number", "S"},
                                       {"gender", "N"}, {"proper", "LI"}}),
    };
}

} // namespace

// Most tests read one resolver over the fixture rows. Tests that need extra rows, or that fill the
// resolver with many codes, build their own so that the shared one is not affected.
class TestMorphLabelResolver : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once, before the first test. The resolver is then reused for every
    // table row, so a result must not depend on which codes were resolved earlier.
    void initTestCase() { m_resolver = MorphLabelResolver::create(fixtureRows()); }

    void tooltipText_data();
    void tooltipText();
    void emptyAndSeparatorOnlyCodes();
    void keptResolutionsOutliveLaterOnes();
    void unknownSegmentsStayUnresolved();
    void storedLabelsOfUnknownCodesAreKeptButUnresolved();
    void keyedSegmentIsLookedUpAsLexiconCode();
    void dimensionsFollowTheCanonicalInterpretation();
    void laterInterpretationWins();
    void continuationTakesTheLanguageOfItsCode_data();
    void continuationTakesTheLanguageOfItsCode();
    void compactLabel();
    void canonicalSegment_data();
    void canonicalSegment();
    void isChoiceLabel_data();
    void isChoiceLabel();
    void pgnLabel_data();
    void pgnLabel();
    void labelFor();
    void encodedOnly();
    void dimensionNames();
    void builtInTableSizes();

private:
    std::shared_ptr<MorphLabelResolver> m_resolver;
};

// The first line of each text is the code as asked for, trimmed. With several segments, the code
// of each one follows as a heading before its own labels.
void TestMorphLabelResolver::tooltipText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("hebrew qal perfect") << "HVqp3ms"
        << lines({"HVqp3ms", "Language: Hebrew", "Part of speech: Verb", "Stem / binyan: Qal",
                  "Tense / form: Perfect", "Person: Third person", "Gender: Masculine", "Number: Singular"});
    QTest::newRow("hebrew stem c is Tiphil, not the stored Haphel") << "HVcp3ms"
        << lines({"HVcp3ms", "Language: Hebrew", "Part of speech: Verb", "Stem / binyan: Tiphil",
                  "Tense / form: Perfect", "Person: Third person", "Gender: Masculine", "Number: Singular"});
    QTest::newRow("aramaic stem e is Shaphel") << "AVep3ms"
        << lines({"AVep3ms", "Language: Aramaic", "Part of speech: Verb", "Stem / binyan: Shaphel",
                  "Tense / form: Perfect", "Person: Third person", "Gender: Masculine", "Number: Singular"});
    // The tense letter c has two readings. With a person, gender and number, as here, it is the
    // cohortative, although the row stores Infinitive construct; with a state and no person, as in
    // HVqcc below, it is the infinitive construct.
    QTest::newRow("cohortative") << "HVqc1cs"
        << lines({"HVqc1cs", "Language: Hebrew", "Part of speech: Verb", "Stem / binyan: Qal",
                  "Tense / form: Cohortative", "Person: First person", "Gender: Common", "Number: Singular"});
    QTest::newRow("infinitive construct") << "HVqcc"
        << lines({"HVqcc", "Language: Hebrew", "Part of speech: Verb", "Stem / binyan: Qal",
                  "Tense / form: Infinitive Construct", "State: Construct"});
    QTest::newRow("infinitive absolute") << "HVqaa"
        << lines({"HVqaa", "Language: Hebrew", "Part of speech: Verb", "Stem / binyan: Qal",
                  "Tense / form: Infinitive Absolute", "State: Absolute"});
    QTest::newRow("conjunctive imperfect whatever is stored") << "HVqu3ms"
        << lines({"HVqu3ms", "Language: Hebrew", "Part of speech: Verb", "Stem / binyan: Qal",
                  "Tense / form: Conjunctive Imperfect", "Person: Third person", "Gender: Masculine",
                  "Number: Singular"});
    // The second segment is headed HVqw3ms, with the language letter of the code put in front. No
    // row has that code; the details come from the row stored under the whole HC/Vqw3ms. The
    // language is printed once, since the second segment would only repeat it.
    QTest::newRow("compound: continuation found through the whole code") << "HC/Vqw3ms"
        << lines({"HC/Vqw3ms", "HC", "Language: Hebrew", "Part of speech: Conjunction", "HVqw3ms",
                  "Part of speech: Verb", "Stem / binyan: Qal", "Tense / form: Sequential imperfect",
                  "Person: Third person", "Gender: Masculine", "Number: Singular"});
    // Here the continuation has a row of its own: Sp3ms becomes HSp3ms, which is in the fixtures,
    // while the compound as a whole is not.
    QTest::newRow("compound with suffix") << "HNcmsc/Sp3ms"
        << lines({"HNcmsc/Sp3ms", "HNcmsc", "Language: Hebrew", "Part of speech: Noun", "Type: Common",
                  "Gender: Masculine", "Number: Singular", "State: Construct", "HSp3ms",
                  "Part of speech: Suffix", "Person: Third person", "Type: Personal", "Gender: Masculine",
                  "Number: Singular"});
    QTest::newRow("hebrew suffix") << "HSp3ms"
        << lines({"HSp3ms", "Language: Hebrew", "Part of speech: Suffix", "Person: Third person",
                  "Type: Personal", "Gender: Masculine", "Number: Singular"});
    // The row has p as its proper type and l in the gender field. The l is read as the kind of
    // name, so the tooltip says Type: Location and has no gender line.
    QTest::newRow("proper name from the gender slot") << "HNpl"
        << lines({"HNpl", "Language: Hebrew", "Part of speech: Noun", "Type: Location"});
    // The stored label object marker gives way to the table's Object indicator.
    QTest::newRow("object marker") << "HTo"
        << lines({"HTo", "Language: Hebrew", "Part of speech: Particle", "Type: Object indicator"});
    // The lookup finds AAqp3ms, but the heading keeps the code as written. The stem q reads Peal
    // because the row is Aramaic; in a Hebrew row it is Qal.
    QTest::newRow("aramaic letter added in front") << "Aqp3ms"
        << lines({"Aqp3ms", "Language: Aramaic", "Part of speech: Verb", "Stem / binyan: Peal",
                  "Tense / form: Perfect"});

    QTest::newRow("greek finite verb") << "V-PAI-3S"
        << lines({"V-PAI-3S", "Language: Greek", "Part of speech: Verb", "Tense / form: Present",
                  "Voice: Active", "Mood: Indicative", "Person: Third person", "Number: Singular"});
    QTest::newRow("greek second aorist") << "V-2AAI-1P"
        << lines({"V-2AAI-1P", "Language: Greek", "Part of speech: Verb", "Tense / form: Second aorist",
                  "Voice: Active", "Mood: Indicative", "Person: First person", "Number: Plural"});
    // The order of the lines depends on the kind of word: a participle ends with gender, number
    // and case, whereas the noun below gives case, number and gender.
    QTest::newRow("greek participle") << "V-PAP-NSM"
        << lines({"V-PAP-NSM", "Language: Greek", "Part of speech: Verb", "Tense / form: Present",
                  "Voice: Active", "Mood: Participle", "Gender: Masculine", "Number: Singular",
                  "Case: Nominative"});
    QTest::newRow("greek noun: case first") << "N-GSF"
        << lines({"N-GSF", "Language: Greek", "Part of speech: Noun", "Case: Genitive",
                  "Number: Singular", "Gender: Feminine"});
    QTest::newRow("greek article") << "T-NPM"
        << lines({"T-NPM", "Language: Greek", "Part of speech: Definite article", "Case: Nominative",
                  "Number: Plural", "Gender: Masculine"});
    // The row also stores gender M, which must not be printed for this indeclinable name.
    QTest::newRow("greek indeclinable proper name") << "N-PRI"
        << lines({"N-PRI", "Language: Greek", "Part of speech: Noun", "Type: Indeclinable proper noun"});
    QTest::newRow("greek indeclinable location") << "N-LI"
        << lines({"N-LI", "Language: Greek", "Part of speech: Noun", "Type: Indeclinable location"});
    QTest::newRow("greek -ARAM suffix") << "N-NSM-ARAM"
        << lines({"N-NSM-ARAM", "Language: Greek", "Part of speech: Noun", "Case: Nominative",
                  "Number: Singular", "Gender: Masculine", "Type: Transcribed from Aramaic"});
    QTest::newRow("greek aramaic word") << "ARAM"
        << lines({"ARAM", "Language: Greek", "Part of speech: Aramaic transliterated word"});
    // The type changes the name of the word class too: PRT with type N reads Negative Particle.
    QTest::newRow("greek negative particle") << "PRT-N"
        << lines({"PRT-N", "Language: Greek", "Part of speech: Negative Particle", "Type: Negative"});

    // The row stores noun masculine as its part of speech. The table's Noun wins, so the gender is
    // not stated twice.
    QTest::newRow("lexicon code: table label over stored") << "H:N-M"
        << lines({"H:N-M", "Language: Hebrew", "Part of speech: Noun", "Gender: Masculine"});
    // The key before the equals sign is dropped and its H kept, which gives H:N-M, the code of a
    // lexicon row. The heading still shows the keyed form.
    QTest::newRow("keyed lexicon segment") << "H430=N-M"
        << lines({"H430=N-M", "Language: Hebrew", "Part of speech: Noun", "Gender: Masculine"});
    // No row exists for H:R, so that segment shows its own code as the part of speech and has no
    // language. The language line therefore first appears under the second segment.
    QTest::newRow("keyed compound") << "H9003=R/H430=N-M"
        << lines({"H9003=R/H430=N-M", "H:R", "Part of speech: H:R", "H:N-M", "Language: Hebrew",
                  "Part of speech: Noun", "Gender: Masculine"});
    // The row holds just a language and the code Os3m. Number, person and gender have to be drawn
    // from the code itself, and the stored language is not printed.
    QTest::newRow("lexicon suffix entry") << "Os3m"
        << lines({"Os3m", "Part of speech: Object suffix", "Number: Singular", "Person: Third person",
                  "Gender: Masculine"});
    QTest::newRow("greek pronoun lexicon code") << "G:P-1"
        << lines({"G:P-1", "Language: Greek", "Part of speech: Personal pronoun", "Person: First person"});
    // A lexicon noun puts the type first and then gender, number and case, unlike the word row
    // N-NSM-ARAM, where the type comes last.
    QTest::newRow("greek lexicon noun") << "G:N-NSN-LI"
        << lines({"G:N-NSN-LI", "Language: Greek", "Part of speech: Noun", "Type: Indeclinable location",
                  "Gender: Neuter", "Number: Singular", "Case: Nominative"});
    // A code without a row still gives a usable tooltip: it stands as its own part of speech.
    QTest::newRow("unknown code") << "XYZ"
        << lines({"XYZ", "Part of speech: XYZ"});
    QTest::newRow("surrounding spaces") << "  HVqp3ms "
        << lines({"HVqp3ms", "Language: Hebrew", "Part of speech: Verb", "Stem / binyan: Qal",
                  "Tense / form: Perfect", "Person: Third person", "Gender: Masculine", "Number: Singular"});
}

void TestMorphLabelResolver::tooltipText()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(m_resolver->resolve(code).tooltipText(), text);
}

void TestMorphLabelResolver::emptyAndSeparatorOnlyCodes()
{
    // A null string and one of blanks alone both come back as an empty code without segments, so
    // callers needn't trim before they ask.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        const auto resolution = m_resolver->resolve(blank);
        QCOMPARE(resolution.code, QString());
        QVERIFY(resolution.segments.empty());
    }
    // The literal holds three characters, a slash, a backslash and a plus, and each of them is a
    // separator. With nothing between them there is no segment, and both texts fall back to the
    // code.
    const auto separators = m_resolver->resolve(QStringLiteral("/\\+"));
    QCOMPARE(separators.code, QStringLiteral("/\\+"));
    QVERIFY(separators.segments.empty());
    QCOMPARE(separators.tooltipText(), QStringLiteral("/\\+"));
    QCOMPARE(separators.compactLabel(), QStringLiteral("/\\+"));
}

void TestMorphLabelResolver::keptResolutionsOutliveLaterOnes()
{
    MorphLabelResolver resolver(fixtureRows());
    // resolveOnce hands out a reference to a resolution that the resolver keeps. Getting the same
    // address on the second call shows that nothing was built anew.
    const auto& first = resolver.resolveOnce(QStringLiteral("HVqp3ms"));
    QCOMPARE(&resolver.resolveOnce(QStringLiteral("HVqp3ms")), &first);
    // Enough further codes to grow any table several times over.
    for (int i = 0; i < 500; ++i)
        resolver.resolveOnce(QStringLiteral("HNcmsa") + QString::number(i));
    // The reference was taken before the loop, so this read relies on kept entries staying at
    // their address while the table grows. A container that moves its elements on growth would
    // leave the reference dangling. The text is compared with that of a separate resolve call to
    // show that the content is unchanged too.
    QCOMPARE(first.code, QStringLiteral("HVqp3ms"));
    QCOMPARE(first.tooltipText(), resolver.resolve(QStringLiteral("HVqp3ms")).tooltipText());
}

void TestMorphLabelResolver::unknownSegmentsStayUnresolved()
{
    // The empty piece between the two slashes is dropped, which leaves three segments. The last
    // one, Ab, begins with A and a small letter, so it gets another A in front and is reported as
    // AAb. ZZ takes no letter from QQ.
    const auto resolution = m_resolver->resolve(QStringLiteral("QQ//ZZ+Ab"));
    QCOMPARE(resolution.segments.size(), size_t(3));
    const auto unresolved = resolution.unresolvedTokens();
    QCOMPARE(unresolved.size(), size_t(3));
    const QStringList expected{QStringLiteral("QQ"), QStringLiteral("ZZ"), QStringLiteral("AAb")};
    for (size_t i = 0; i < unresolved.size(); ++i) {
        QVERIFY(unresolved[i].dimension == Dim::partOfSpeech);
        QCOMPARE(unresolved[i].code, expected[int(i)]);
        // An unknown segment has its own code as the label, so there is text to show even though
        // the token counts as unresolved.
        QCOMPARE(unresolved[i].label, expected[int(i)]);
        QVERIFY(!resolution.segments[i].interpretation);
    }
}

void TestMorphLabelResolver::storedLabelsOfUnknownCodesAreKeptButUnresolved()
{
    // The tables don't know the type x. Its stored label is still worth showing, but the token
    // must count as unresolved so that the gap can be found through unresolvedTokens; the language
    // and the part of speech of the same row do resolve.
    const auto resolution = m_resolver->resolve(QStringLiteral("HNx"));
    const auto tokens = resolution.tokens();
    QVERIFY(tokens.back().dimension == Dim::properType);
    QCOMPARE(tokens.back().label, QStringLiteral("Stored only"));
    QVERIFY(!tokens.back().isResolved);
    QCOMPARE(resolution.unresolvedTokens().size(), size_t(1));
    // A known code with a stored label is resolved.
    QVERIFY(tokens.front().isResolved);
}

void TestMorphLabelResolver::keyedSegmentIsLookedUpAsLexiconCode()
{
    const auto resolution = m_resolver->resolve(QStringLiteral("H430=N-M"));
    QCOMPARE(resolution.segments.size(), size_t(1));
    // The segment carries the lookup form, not the keyed text, and the row found is the lexicon
    // row with that raw code.
    QCOMPARE(resolution.segments[0].code, QStringLiteral("H:N-M"));
    QVERIFY(resolution.segments[0].interpretation);
    QCOMPARE(resolution.segments[0].interpretation->rawCode, QStringLiteral("H:N-M"));
    QVERIFY(resolution.unresolvedTokens().empty());
}

void TestMorphLabelResolver::dimensionsFollowTheCanonicalInterpretation()
{
    // A stored keyed row is explained by the lexicon row it stands for.
    auto rows = fixtureRows();
    // This row has a part of speech of its own, X, which must not show. The values come from the
    // row H:N-M instead: language, part of speech and gender make the three.
    rows.push_back(morphRow(QStringLiteral("OT_LEXICON"), QStringLiteral("H430=N-M"), {{"pos", "X"}}));
    MorphLabelResolver resolver(rows);
    const auto& keyed = resolver.interpretations().back();
    const auto values = resolver.dimensionsFor(keyed);
    QCOMPARE(values.size(), size_t(3));
    QCOMPARE(values[1].label, QStringLiteral("Noun"));
    // A copy held outside the resolver gives the same values.
    const MorphCodeInterpretation copy = keyed;
    // The copy has another address, so the lookup must not depend on the argument being an element
    // of the resolver's own list.
    QCOMPARE(resolver.dimensionsFor(copy).size(), size_t(3));
}

void TestMorphLabelResolver::laterInterpretationWins()
{
    // The second raw code has blanks around it and still counts as HC, so the two rows share one
    // key and the later one takes it.
    MorphLabelResolver resolver({
        morphRow(QStringLiteral("OT_WORD"), QStringLiteral("HC"), {{"pos", "C"}}),
        morphRow(QStringLiteral("OT_LEXICON"), QStringLiteral(" HC "), {{"pos", "D"}}),
    });
    const auto* found = resolver.interpretationFor(QStringLiteral("HC"));
    QVERIFY(found);
    QCOMPARE(found->sourceSystem, QStringLiteral("OT_LEXICON"));
    // The result points into the resolver's own list of rows rather than to a copy, so it must not
    // be used once the resolver is gone.
    QCOMPARE(found, &resolver.interpretations()[1]);
    QVERIFY(!resolver.interpretationFor(QStringLiteral("HX")));
}

void TestMorphLabelResolver::continuationTakesTheLanguageOfItsCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stem");
    // Three rows could serve the continuation Vqrmsa: AVqrmsa, HVqrmsa and the bare one, which is
    // stored as Hebrew. The first segment has to decide. If the bare row were tried first, this
    // Aramaic participle would come out as Hebrew and Qal.
    QTest::newRow("aramaic participle") << "AC/Vqrmsa" << "AVqrmsa" << "Aramaic" << "Peal";
    QTest::newRow("hebrew participle") << "HC/Vqrmsa" << "HVqrmsa" << "Hebrew" << "Qal";
    // "Aa…" after the first segment is an adjective, not the Aramaic letter.
    QTest::newRow("hebrew adjective") << "HC/Aamsa" << "HAamsa" << "Hebrew" << "";
    QTest::newRow("aramaic adjective") << "AC/Aamsa" << "AAamsa" << "Aramaic" << "";
    // An older corpus has only the bare row: it is still found.
    QTest::newRow("bare row of an older corpus") << "HC/Vqp3fs" << "HVqp3fs" << "Hebrew" << "Qal";
}

// Both the code and the row of the second segment are checked, because a right code with a row of
// the wrong language would still give wrong labels.
void TestMorphLabelResolver::continuationTakesTheLanguageOfItsCode()
{
    QFETCH(QString, code);
    QFETCH(QString, segment);
    QFETCH(QString, language);
    QFETCH(QString, stem);
    const auto resolution = m_resolver->resolve(code);
    QCOMPARE(resolution.segments.size(), size_t(2));
    const auto& second = resolution.segments[1];
    QCOMPARE(second.code, segment);
    QVERIFY(second.interpretation.has_value());
    // Reads the segment's own tokens instead of the tooltip, which leaves out a language that was
    // already printed. It gives an empty string when there is no such token, and the adjective
    // rows expect just that for their stem.
    auto label = [&](MorphLabelDimension dimension) {
        for (const auto& token : second.tokens)
            if (token.dimension == dimension)
                return token.label;
        return QString();
    };
    QCOMPARE(label(MorphLabelDimension::language), language);
    QCOMPARE(label(MorphLabelDimension::stem), stem);
}

void TestMorphLabelResolver::compactLabel()
{
    // The compact form joins the labels of all segments in order, without the names of the
    // dimensions or the segment codes, and gives the shared language once.
    QCOMPARE(m_resolver->resolve(QStringLiteral("HC/Vqw3ms")).compactLabel(),
             QStringLiteral("Hebrew - Conjunction - Verb - Qal - Sequential imperfect - Third person - "
                            "Masculine - Singular"));
    QCOMPARE(m_resolver->resolve(QStringLiteral("XYZ")).compactLabel(), QStringLiteral("XYZ"));
}

void TestMorphLabelResolver::canonicalSegment_data()
{
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("keyed hebrew") << "H430=N-M" << "H:N-M";
    // Blanks are removed around the whole segment and also after the equals sign, so the code part
    // is clean before it is joined to G:.
    QTest::newRow("keyed greek, spaces") << " G2316= N-NSM " << "G:N-NSM";
    // With nothing after the equals sign there is no code to look up, so the segment is returned
    // trimmed but otherwise unchanged. Turning it into a bare H: would lose the key.
    QTest::newRow("keyed without code") << "H430=" << "H430=";
    QTest::newRow("keyed blank code") << "H430=  " << "H430=";
    // An A before a small letter is taken as the start of the word's own code and gets the
    // language letter in front. In AVqp3ms below, a capital follows, so the A is already the
    // language and nothing is added.
    QTest::newRow("aramaic continuation") << "Aqp3ms" << "AAqp3ms";
    QTest::newRow("aramaic word code") << "AVqp3ms" << "AVqp3ms";
    QTest::newRow("plain") << " HNcmsa " << "HNcmsa";
    // The X shows that an equals sign alone is not enough: the first letter has to be one that the
    // rewriting knows.
    QTest::newRow("other letter keyed") << "X430=N" << "X430=N";
}

void TestMorphLabelResolver::canonicalSegment()
{
    QFETCH(QString, segment);
    QFETCH(QString, canonical);
    QCOMPARE(MorphLabelResolver::canonicalSegmentForLookup(segment), canonical);
}

void TestMorphLabelResolver::isChoiceLabel_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("choice");
    // A label equal to its code is normally no answer, as the N and Punct. rows below show. The
    // words Suffix and Prefix are exceptions, since they read as answers themselves.
    QTest::newRow("suffix word") << "Suffix" << "Suffix" << true;
    QTest::newRow("prefix word") << "Prefix" << " Prefix " << true;
    QTest::newRow("label repeats code") << "N" << "N" << false;
    QTest::newRow("repeat with another table label") << "Punct." << "Punct." << false;
    QTest::newRow("empty") << "N" << "  " << false;
    // The limit is inclusive: 80 characters still pass and 81 do not.
    QTest::newRow("80 characters") << "x" << QString(80, u'a') << true;
    QTest::newRow("81 characters") << "x" << QString(81, u'a') << false;
    // A letter with a long number marks a reference, not a grammatical name. The next two rows
    // bound the rule: two digits are too few, and the key has to start a word, so xH1234 passes.
    QTest::newRow("strong's key") << "N" << "see H1234" << false;
    QTest::newRow("short number") << "N" << "see H12" << true;
    QTest::newRow("key inside a word") << "N" << "xH1234" << true;
    // An equals sign, an angle bracket or a line break points to raw data or markup in the label,
    // so such text is not offered.
    QTest::newRow("equals sign") << "N" << "a=b" << false;
    QTest::newRow("angle bracket") << "N" << "<b>Noun</b>" << false;
    QTest::newRow("line break") << "N" << "Noun\nmasculine" << false;
    QTest::newRow("ordinary") << "N" << "Noun" << true;
}

void TestMorphLabelResolver::isChoiceLabel()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(bool, choice);
    QCOMPARE(MorphLabelResolver::isChoiceLabel(code, label), choice);
}

void TestMorphLabelResolver::pgnLabel_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::newRow("no suffix") << "0" << "No suffix";
    // The code is read by position: 2 is the person, f the gender and p the number. The gender may
    // be missing, as in 3s below, but an unknown character makes the whole code fail rather than
    // give part of a label.
    QTest::newRow("2fp") << "2fp" << "Second person Feminine Plural";
    QTest::newRow("3ms") << " 3ms " << "Third person Masculine Singular";
    QTest::newRow("3s") << "3s" << "Third person Singular";
    QTest::newRow("1bD") << "1bD" << "First person Both genders Dual";
    // An empty cell here means that no label is returned; the test turns an absent result into an
    // empty string to compare it.
    QTest::newRow("4ms") << "4ms" << "";
    QTest::newRow("3mx") << "3mx" << "";
}

void TestMorphLabelResolver::pgnLabel()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    QCOMPARE(MorphLabelResolver::pgnLabel(code).value_or(QString()), label);
    // The general fallback must agree with pgnLabel for the suffix dimension, in what it rejects
    // as well as in what it reads.
    QCOMPARE(MorphLabelResolver::fallbackLabel(Dim::suffixPgn, code).value_or(QString()), label);
}

void TestMorphLabelResolver::labelFor()
{
    // A stored label comes first. It is trimmed but keeps its small letters, and the table's Qal
    // does not replace it here, where no dimension is given.
    QCOMPARE(MorphLabelResolver::labelFor(QStringLiteral("q"), QStringLiteral(" qal ")), QStringLiteral("qal"));
    QCOMPARE(MorphLabelResolver::labelFor(QStringLiteral("q"), std::nullopt), QStringLiteral("q"));
    // A blank stored label counts as missing, so the table of the given dimension is asked. The
    // line above gives no dimension, so there is no table to ask and the code is returned.
    QCOMPARE(MorphLabelResolver::labelFor(QStringLiteral("q"), QStringLiteral(" "), Dim::stem), QStringLiteral("Qal"));
    QCOMPARE(MorphLabelResolver::labelFor(QStringLiteral("Ps3m"), std::nullopt, Dim::partOfSpeech),
             QStringLiteral("Pronominal suffix, third person masculine singular"));
    QCOMPARE(MorphLabelResolver::labelFor(QStringLiteral("Zz"), std::nullopt, Dim::partOfSpeech), QStringLiteral("Zz"));
    // The qualified table is read only with both a dimension and an interpretation.
    const auto hebrewVerb = morphRow(QStringLiteral("OT_WORD"), QStringLiteral("HVcp3ms"), {{"lang", "H"}, {"pos", "V"}});
    // The code c alone is ambiguous among stems; the row says that it is a Hebrew verb from
    // OT_WORD, which selects Tiphil. Without the dimension, the same row is no help and c comes
    // back.
    QCOMPARE(MorphLabelResolver::labelFor(QStringLiteral("c"), std::nullopt, Dim::stem, &hebrewVerb), QStringLiteral("Tiphil"));
    QCOMPARE(MorphLabelResolver::labelFor(QStringLiteral("c"), std::nullopt, std::nullopt, &hebrewVerb), QStringLiteral("c"));
    // Case and number tables are separate: N is Nominative in both, 1 only a case.
    QCOMPARE(MorphLabelResolver::fallbackLabel(Dim::grammaticalCase, QStringLiteral("1")).value_or(QString()), QStringLiteral("First person"));
    QVERIFY(!MorphLabelResolver::fallbackLabel(Dim::number, QStringLiteral("1")));
    QVERIFY(!MorphLabelResolver::fallbackLabel(std::nullopt, QStringLiteral("N")));
}

void TestMorphLabelResolver::encodedOnly()
{
    // Letters are limited to plain ASCII: the accented letter and the Arabic-Indic digit are
    // dropped along with the punctuation and the blank. Case is kept, so a capital M and a small m
    // remain distinct.
    QCOMPARE(MorphLabelResolver::encodedOnly(QStringLiteral("H:N-M/3ms é٣")), QStringLiteral("HNM3ms"));
    QVERIFY(MorphLabelResolver::isEncodedCharacter(QStringLiteral("a")));
    // One plain letter or digit is enough, so the dash in front of the 7 does no harm, while a
    // colon alone or a non-ASCII digit fails.
    QVERIFY(MorphLabelResolver::isEncodedCharacter(QStringLiteral("-7")));
    QVERIFY(!MorphLabelResolver::isEncodedCharacter(QStringLiteral(":")));
    QVERIFY(!MorphLabelResolver::isEncodedCharacter(QStringLiteral("٣")));
}

void TestMorphLabelResolver::dimensionNames()
{
    const QStringList labels{"Language", "Part of speech", "Stem / binyan", "Tense / form", "Voice", "Mood",
                             "Subject PGN", "Suffix PGN", "Person", "Gender", "Number", "Case", "State", "Type"};
    QCOMPARE(int(allMorphLabelDimensions.size()), 14);
    for (size_t i = 0; i < allMorphLabelDimensions.size(); ++i) {
        // The position in the list has to equal the enum value. The expected labels above are in
        // the same order, so a dimension added in the middle shifts them all.
        QCOMPARE(int(allMorphLabelDimensions[i]), int(i));
        QCOMPARE(label(allMorphLabelDimensions[i]), labels[int(i)]);
    }
    QCOMPARE(toString(Dim::grammaticalCase), QStringLiteral("MorphLabelDimension.grammaticalCase"));
    QCOMPARE(toString(MorphDimension::properType), QStringLiteral("MorphDimension.properType"));
    // The two enums are numbered differently: 11 is properType here but Case among the label
    // dimensions, where the type is number 13. They have to be matched by name, as the loop below
    // does, and not by casting the number.
    QCOMPARE(int(MorphDimension::properType), 11);
    // Every filterable dimension has a label dimension of the same name.
    for (MorphDimension d : allMorphDimensions) {
        bool found = false;
        for (Dim l : allMorphLabelDimensions)
            found = found || name(l) == name(d);
        QVERIFY2(found, qPrintable(name(d)));
    }
}

void TestMorphLabelResolver::builtInTableSizes()
{
    namespace t = morph_tables;
    // These counts guard against entries lost or added by accident. An intended change to a table
    // has to be made here too.
    QCOMPARE(t::partOfSpeech().size(), 38);
    QCOMPARE(t::stem().size(), 25);
    QCOMPARE(t::tenseForm().size(), 24);
    QCOMPARE(t::voice().size(), 9);
    QCOMPARE(t::mood().size(), 6);
    QCOMPARE(t::gender().size(), 14);
    QCOMPARE(t::number().size(), 10);
    QCOMPARE(t::grammaticalCase().size(), 7);
    QCOMPARE(t::properType().size(), 22);
    QCOMPARE(t::qualified().size(), 177);
    // No key is written twice.
    QSet<QString> keys;
    // Collecting the keys in a set folds repeats together. The table has 177 entries, so a set of
    // 177 proves that each key is there once; a repeated key would make the set smaller.
    for (const auto& entry : t::qualified().entries())
        keys.insert(entry.first);
    QCOMPARE(keys.size(), 177);
    // A key is made of source system, language, part of speech, dimension and code, with bars
    // between them. The next key has an asterisk in the place of the part of speech, so it isn't
    // tied to one word class.
    QCOMPARE(*t::qualified().find(QStringLiteral("OT_WORD|H|S|properType|h")), QStringLiteral("Paragogic Hé"));
    QCOMPARE(*t::qualified().find(QStringLiteral("LXX_WORD|G|*|partOfSpeech|Q")),
             QStringLiteral("Correlative or Interrogative pronoun"));
}

ZYV_TEST_MAIN(TestMorphLabelResolver)
} // namespace tst_morph_label_resolver
#include "tst_morph_label_resolver.moc"
