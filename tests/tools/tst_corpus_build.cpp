// Unit tests of the corpus builder's parsing and conversion steps on small inputs.
#include "support/test_home.h"

#include "english_alignment.h"
#include "english_sources.h"
#include "glosses.h"
#include "greek_proper_names.h"
#include "lexicon_sources.h"
#include "morphgnt_source.h"
#include "morphology_codes.h"
#include "oshb_source.h"
#include "septuagint_equivalents.h"
#include "strongs_keys.h"
#include "transliteration.h"
#include "corpus_builder.h"
#include "models/english_fragments.h"

#include <QBuffer>
#include <QTest>

using namespace zyv;
using namespace zyv::corpus;

namespace {
// Septuagint notes as Abbott-Smith words them (outside the class: moc and raw strings).
const char* const kAbbottSmith = R"(<TEI><entry lemma="κύριος" strong="G2962"><etym>
<seg type="septuagint">[in LXX (subst.) chiefly for <foreign xml:lang="heb" n="H3069">יהוה</foreign>, also for <foreign xml:lang="heb" n="H113">אָדוֹן</foreign>, <foreign xml:lang="heb" n="H1167">בַּעַל</foreign>, etc.;]</seg></etym>
<sense><gloss>lord</gloss></sense></entry>
<entry lemma="οὐκέτι" strong="G3765"><etym><seg type="septuagint">[in LXX chiefly for <foreign xml:lang="heb" n="H5750">עוֹד</foreign> c. neg., <foreign xml:lang="heb" n="H3808">לֹא</foreign>, etc.;]</seg></etym></entry>
<entry lemma="τρόπος" strong="G5158"><etym><seg type="septuagint">[in LXX chiefly (<foreign xml:lang="grc">ὃν τ.</foreign>) for <foreign xml:lang="heb" n="H834">אֲשֶׁר</foreign> ;]</seg></etym></entry>
<entry lemma="δοῦλος" strong="G1401"><etym><seg type="septuagint">[in LXX, ὁ δ. nearly always for <foreign xml:lang="heb" n="H5650">עֶבֶד</foreign>; ἡ δ. chiefly for <foreign xml:lang="heb" n="H8198,H519">שִׁפְחָה</foreign> ;]</seg></etym></entry>
<entry lemma="ἔθνος" strong="G1484"><etym><seg type="septuagint">[in LXX chiefly for <foreign xml:lang="heb" n="H5971,H1471">עַם ,גּוֹי</foreign> ;]</seg></etym></entry>
<entry lemma="ἄφρων" strong="G878"><etym><seg type="septuagint">[in LXX for <foreign xml:lang="heb" n="H1097,H1847">בְּלִי־דַּעַת</foreign>, <foreign xml:lang="heb" n="H5036">נָבָל</foreign>;]</seg></etym></entry>
<entry lemma="ἴδιος" strong="G2398"><etym><seg type="septuagint">[in LXX: Ge 43:12 (<foreign xml:lang="heb" n="H4870">מִשְׁגֶּה</foreign>), Jb 10:16;]</seg></etym></entry>
</TEI>)";

// Gives the stream readers an in-memory device in place of a file. The callers write *buffer(xml)
// inside the call, so the device lives only until that full expression ends: a reader has to
// finish with it before returning, and the result may not refer back to it.
std::unique_ptr<QBuffer> buffer(const QByteArray& bytes)
{
    auto b = std::make_unique<QBuffer>();
    // The bytes go in before open(), because QBuffer ignores setData() on a device that is already
    // open.
    b->setData(bytes);
    b->open(QIODevice::ReadOnly);
    return b;
}
} // namespace

// Each private slot is a test run by Qt Test. A slot named x_data() fills a table first, and x()
// then runs once per row, fetching the columns by name. The pairing rests on the names alone, so a
// renamed slot needs its _data partner renamed too, and each row has to stream its values in the
// order and types of the addColumn calls.
class TestCorpusBuild : public QObject {
    Q_OBJECT
private slots:
    void hebrewKeys_data()
    {
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QString>("key");
        // Prefix letters stand before the number, split off by slashes. Only the numbered part
        // makes the key, so "b/7225" gives H7225 and "c/d/776" gives H776.
        QTest::newRow("prefix") << "b/7225" << "H7225";
        // A sense letter after the number belongs to the key: the blank goes and the letter is
        // raised, "1254 a" to H1254A.
        QTest::newRow("sense letter") << "1254 a" << "H1254A";
        QTest::newRow("two prefixes") << "c/d/776" << "H776";
        QTest::newRow("plus") << "430+" << "H430";
        // A word made of prefixes alone has no number and so no key; the empty string here is what
        // value_or() in hebrewKeys() puts in place of a missing result.
        QTest::newRow("prefix only") << "c/d" << "";
    }
    void hebrewKeys()
    {
        QFETCH(QString, lemma);
        QFETCH(QString, key);
        QCOMPARE(hebrewKeyFromLemma(lemma).value_or(QString()), key);
    }

    void canonicalKeys()
    {
        // Canonical form drops the zeros that pad a number. Calling value() without a check is
        // deliberate in effect: a missing result throws and fails the test.
        QCOMPARE(canonicalStrongsKey(QStringLiteral("H0430")).value(), QStringLiteral("H430"));
        QCOMPARE(canonicalStrongsKey(QStringLiteral("G0746")).value(), QStringLiteral("G746"));
        // The two keys are padded to different widths, H0853 and H01254, so the zeros have to be
        // stripped rather than a fixed width cut. The order of the lemma is kept.
        QCOMPARE(strongsKeysFromEnglishLemma(QStringLiteral("strong:H0853 strong:H01254")),
                 (QStringList{"H853", "H1254"}));
        // The check accepts only the finished form: a padding zero is refused, and so are small
        // letters, while a capital sense letter at the end is allowed.
        QVERIFY(!isCanonicalStrongsKey(QStringLiteral("H0430")));
        QVERIFY(!isCanonicalStrongsKey(QStringLiteral("h1254a")));
        QVERIFY(isCanonicalStrongsKey(QStringLiteral("H1254A")));
    }

    void hebrewMorphology_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QStringList>("pos");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "HVqp3ms" << QStringList() << "HVqp3ms";
        // The letter c changes its meaning between the two schemes. Coming in, it is the
        // infinitive construct, which goes out as cc; going out, a single c before a person is the
        // cohortative, which came in as h. The two mappings must therefore not run over each
        // other's results.
        QTest::newRow("infinitive construct") << "HVqc" << QStringList() << "HVqcc";
        QTest::newRow("infinitive absolute") << "HVqa" << QStringList() << "HVqaa";
        QTest::newRow("cohortative") << "HVqh1cs" << QStringList() << "HVqc1cs";
        // The incoming code says only that the noun is a proper name. The missing type letter
        // comes from the lexicon's part of speech: n-pr-m adds m and n-pr-loc adds l, in the next
        // row after a prefix segment that stays as it was.
        QTest::newRow("proper male") << "HNp" << QStringList{"n-pr-m"} << "HNpm";
        QTest::newRow("proper place") << "HR/Np" << QStringList{"n-pr-loc"} << "HR/Npl";
        // Only a pronominal suffix turns its first person gender from c to b. The same letters 1cs
        // on a verb stay, as the next row holds, so a plain text replacement over the whole code
        // would be wrong.
        QTest::newRow("suffix 1cs") << "HNcmsc/Sp1cs" << QStringList() << "HNcmsc/Sp1bs";
        QTest::newRow("verb 1cs kept") << "HVqp1cs" << QStringList() << "HVqp1cs";
    }
    void hebrewMorphology()
    {
        QFETCH(QString, in);
        QFETCH(QStringList, pos);
        QFETCH(QString, out);
        QCOMPARE(convertOshbMorphology(in, pos), out);
    }

    void greekMorphology_data()
    {
        QTest::addColumn<QString>("pos");
        QTest::addColumn<QString>("parse");
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QString>("out");
        // The parse has eight fixed places: person, tense, voice, mood, case, number, gender,
        // degree. The output regroups them, so 3PAI-S-- becomes tense, voice and mood (PAI)
        // followed by person and number (3S).
        QTest::newRow("finite") << "V-" << "3PAI-S--" << "λέγω" << "G:V-PAI-3S";
        // The perfect is X in the parse and R in the output; likewise the imperative in the next
        // row goes from D to M.
        QTest::newRow("perfect") << "V-" << "3XAI-S--" << "οἶδα" << "G:V-RAI-3S";
        QTest::newRow("imperative") << "V-" << "2AAD-P--" << "ποιέω" << "G:V-AAM-2P";
        QTest::newRow("infinitive") << "V-" << "-PAN----" << "εἰμί" << "G:V-PAN";
        // A participle has no person but is declined, so its last group is case, number and
        // gender, NSM. The infinitive above has neither and ends after the mood.
        QTest::newRow("participle") << "V-" << "-PAPNSM-" << "λέγω" << "G:V-PAP-NSM";
        QTest::newRow("noun") << "N-" << "----NSM-" << "λόγος" << "G:N-NSM";
        QTest::newRow("comparative") << "A-" << "----NSMC" << "μείζων" << "G:A-NSM-C";
        QTest::newRow("article") << "RA" << "----NSM-" << "ὁ" << "G:T-NSM";
        // The parse of a pronoun leaves the person blank, so the 1 comes from the lemma. The lemma
        // also picks the class: the same RP gives P for ἐγώ and F, with a 3, for ἑαυτοῦ in the
        // next row.
        QTest::newRow("first person") << "RP" << "----GS--" << "ἐγώ" << "G:P-1GS";
        QTest::newRow("reflexive") << "RP" << "----GSM-" << "ἑαυτοῦ" << "G:F-3GSM";
        // With an empty parse the lemma decides: εἰ among the conjunctions becomes COND, and οὐ
        // among the adverbs becomes PRT-N.
        QTest::newRow("conditional") << "C-" << "--------" << "εἰ" << "G:COND";
        QTest::newRow("negative") << "D-" << "--------" << "οὐ" << "G:PRT-N";
        QTest::newRow("preposition") << "P-" << "--------" << "ἐν" << "G:PREP";
    }
    void greekMorphology()
    {
        QFETCH(QString, pos);
        QFETCH(QString, parse);
        QFETCH(QString, lemma);
        QFETCH(QString, out);
        QCOMPARE(convertMorphGntMorphology(pos, parse, lemma), out);
    }

    void interpretations()
    {
        const auto verb = interpretMorphology(QStringLiteral("HVqp3ms"));
        QVERIFY(verb.recognised);
        // Labels and codes are arrays indexed by MorphDim, hence the casts: labels hold the
        // readable word, codes the letter it came from.
        QCOMPARE(verb.labels[static_cast<int>(MorphDim::Stem)], QStringLiteral("Qal"));
        QCOMPARE(verb.codes[static_cast<int>(MorphDim::Person)], QStringLiteral("3"));
        // For a compound the dimensions describe the main word and not its prefix, so the part of
        // speech is V although the code opens with the conjunction C.
        const auto compound = interpretMorphology(QStringLiteral("HC/Vqw3ms"));
        QVERIFY(compound.isCompound);
        QCOMPARE(compound.codes[static_cast<int>(MorphDim::PartOfSpeech)], QStringLiteral("V"));
        // Continuations take the language letter of their code: the same letters are a Qal in
        // Hebrew and a Peal in Aramaic.
        QCOMPARE(morphologySegments(QStringLiteral("HC/Vqw3ms")), (QStringList{"HC", "HVqw3ms"}));
        QCOMPARE(morphologySegments(QStringLiteral("AC/Vqrmsa")), (QStringList{"AC", "AVqrmsa"}));
        QCOMPARE(interpretMorphology(QStringLiteral("AVqrmsa")).labels[static_cast<int>(MorphDim::Stem)],
                 QStringLiteral("Peal"));
        // The type letter l of a proper noun sets the location flag and must leave the person flag
        // clear, since both kinds are proper names.
        const auto place = interpretMorphology(QStringLiteral("HNpl"));
        QVERIFY(place.isProperName && place.isLocation && !place.isPerson);
        const auto greek = interpretMorphology(QStringLiteral("G:V-PAI-3S"));
        QVERIFY(greek.recognised);
        QCOMPARE(greek.labels[static_cast<int>(MorphDim::Mood)], QStringLiteral("Indicative"));
    }

    void oshbVerses()
    {
        // Verse 1 has prefix slashes inside the words and punctuation in separate seg elements.
        // Verse 2 has a written form followed by a variant note with the form to be read, and then
        // an ordinary note.
        const QByteArray xml = "<osis xmlns=\"http://www.bibletechnologies.net/2003/OSIS/namespace\"><osisText><div><chapter osisID=\"Gen.1\">\n"
            "<verse osisID=\"Gen.1.1\"><w lemma=\"b/7225\" morph=\"HR/Ncfsa\" id=\"a\">בְּ/רֵאשִׁ֖ית</w><w lemma=\"853\" morph=\"HTo\" id=\"b\">אֶת</w><seg type=\"x-maqqef\">־</seg><w lemma=\"d/776\" morph=\"HTd/Ncbsa\" id=\"c\">הָ/אָֽרֶץ</w><seg type=\"x-sof-pasuq\">׃</seg></verse>\n"
            "<verse osisID=\"Gen.1.2\"><w lemma=\"5650\" morph=\"HNcmpc/Sp2ms\" id=\"d\">עבדי/ך</w><note type=\"variant\"><catchWord>עבדי/ך</catchWord><rdg type=\"x-qere\"><w lemma=\"5650\" morph=\"HNcmsc/Sp2ms\" id=\"e\">עַבְדְּ/ךָ֔</w></rdg></note><note n=\"a\">skip me</note></verse>\n"
            "</chapter></div></osisText></osis>";
        auto words = readOshbBook(*buffer(xml));
        // Three words in verse 1 and one in verse 2: the written form and its reading count as a
        // single word, and neither the catchWord nor the ordinary note adds another.
        QCOMPARE(words.size(), size_t(4));
        QCOMPARE(words[0].text, QStringLiteral("בְּרֵאשִׁ֖ית"));
        // The maqqef and, in the next check, the sof pasuq stand outside the w element and are
        // joined to the word before them, so that the texts put together keep the verse's
        // punctuation.
        QCOMPARE(words[1].text, QStringLiteral("אֶת־"));
        QCOMPARE(words[2].text, QStringLiteral("הָאָֽרֶץ׃"));
        QCOMPARE(words[3].verse, 2);
        // The reading replaces the written form in text and morphology alike: HNcmsc comes from
        // the inner w, where the outer one has HNcmpc. The written form survives in ketiv, without
        // its slash.
        QCOMPARE(words[3].text, QStringLiteral("עַבְדְּךָ֔"));
        QCOMPARE(words[3].ketiv, QStringLiteral("עבדיך"));
        QCOMPARE(words[3].morph, QStringLiteral("HNcmsc/Sp2ms"));
    }

    void morphGntLines()
    {
        // Seven columns parted by blanks. The last two digits of the reference are the verse, so
        // 040102 opens verse 2, and the last column is the lemma: ἀρχή, where the text before it
        // has ἀρχῇ.
        const QByteArray text = "040101 P- -------- Ἐν Ἐν ἐν ἐν\n040101 N- ----DSF- ἀρχῇ ἀρχῇ ἀρχῇ ἀρχή\n"
                                "040102 RD ----NSM- οὗτος οὗτος οὗτος οὗτος\n";
        auto words = readMorphGntBook(*buffer(text));
        QCOMPARE(words.size(), size_t(3));
        QCOMPARE(words[1].wordNum, 2);
        QCOMPARE(words[2].verse, 2);
        // Word numbers are not in the input; they are counted by the reader and start again at 1
        // with each new verse.
        QCOMPARE(words[2].wordNum, 1);
        QCOMPARE(words[1].lemma, QStringLiteral("ἀρχή"));
    }

    void transliterationSamples_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Cantillation marks leave no trace, an alef within the word is written even when silent,
        // and a tav without dagesh is ṯ. The next row drops the alef at the end of a word.
        QTest::newRow("bereshit") << "בְּרֵאשִׁ֖ית" << "bərēʾšîṯ";
        QTest::newRow("bara") << "בָּרָ֣א" << "bārā";
        QTest::newRow("elohim") << "אֱלֹהִ֑ים" << "ʾĕlōhîm";
        // The dagesh in the shin doubles the consonant, šš, while the one opening bərēʾšîṯ only
        // makes the b hard.
        QTest::newRow("doubling") << "הַשָּׁמַ֖יִם" << "haššāmayim";
        QTest::newRow("maqaf") << "אֶת־" << "ʾeṯ-";
    }
    void transliterationSamples()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(transliterateHebrew(in), out);
    }

    void greekTransliteration_data()
    {
        QTest::addColumn<QString>("greek");
        QTest::addColumn<QString>("latin");
        // Eta and omega take a macron, and this one gives up its accent: ῇ becomes ēi, the iota
        // subscript following as a plain i. Short vowels and diphthongs keep theirs, as in lógos
        // and oû.
        QTest::newRow("eta with circumflex and iota subscript") << "ἀρχῇ" << "archēi";
        QTest::newRow("eta with breathing and circumflex") << "ἦν" << "ēn";
        QTest::newRow("eta with grave") << "τὴν" << "tēn";
        QTest::newRow("circumflex on a diphthong") << "Ἰησοῦς" << "Iēsoûs";
        // The breathing is written on the second vowel of the diphthong, but its h belongs before
        // the whole of it: hyión, not yhión.
        QTest::newRow("rough breathing") << "υἱόν" << "hyión";
        QTest::newRow("omega") << "λόγῳ" << "lógōi";
        QTest::newRow("plain accent kept") << "λόγος" << "lógos";
    }
    void greekTransliteration()
    {
        QFETCH(QString, greek);
        QFETCH(QString, latin);
        // One transliterator serves the rows of this table, so a result may not depend on the
        // words converted before it.
        static GreekTransliterator t;
        QCOMPARE(t(greek), latin);
    }

    // Alignment fixtures: "text|KEY KEY" pieces joined by blanks, keys as the modules tag them.
    void alignment_data()
    {
        // There is one key per word of the original, in its order, and one expected fragment for
        // each of them. Words sharing a chunk repeat its text, and a word with no English of its
        // own gets an empty string.
        QTest::addColumn<QStringList>("wordKeys");
        QTest::addColumn<QStringList>("english");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<bool>("noisy");
        const QStringList gen11 = {"H7225", "H1254A", "H430", "H853", "H8064", "H853", "H776"};
        // God stands before created in English but after it in Hebrew, so both words get the whole
        // chunk. H1254A matches the tag H1254 despite its sense letter. The single "and" tagged
        // H853 goes to the second of the two H853, the one between heaven and earth.
        QTest::newRow("verb before subject shares one chunk")
            << gen11
            << QStringList{"In the beginning|H7225", " ", "God|H430", " ", "created|H853 H1254", " ", "the heaven|H8064",
                           " ", "and|H853", " ", "the earth|H776", "."}
            << QStringList{}
            << QStringList{"In the beginning", "God created", "God created", "", "the heaven", "and", "the earth."} << false;
        // "In" and "the" carry keys of words that come later, H430 and H853. They are not anchored
        // there but joined to "beginning", which follows them; the "and" tagged H430 likewise goes
        // with the H853 after it.
        QTest::newRow("noisy tags far back are left free")
            << gen11
            << QStringList{"In|H430", " ", "the|H853", " ", "beginning|H7225", ", ", "God|H430", " ", "created|H1254", " ",
                           "the|H853", " ", "heavens|H8064", " ", "and|H430", " ", "the|H853", " ", "earth|H776", "."}
            << QStringList{}
            << QStringList{"In the beginning,", "God created", "God created", "the", "heavens", "and the", "earth."} << true;
        // The neighbouring tokens Let, there and be share H1961 and form one chunk for its first
        // occurrence; "there was" goes to the second. The opening quote stays with the chunk it
        // opens and not with the one before.
        QTest::newRow("consecutive tokens of one key, one key twice")
            << QStringList{"H559", "H430", "H1961", "H216", "H1961", "H216"}
            << QStringList{"God|H430", " ", "said|H559", ", “", "Let|H1961", " ", "there|H1961", " ", "be|H1961", " ",
                           "light|H216", ",” ", "and|H430", " ", "there|H1961", " ", "was|H1961", " ", "light|H216", "."}
            << QStringList{}
            << QStringList{"God said,", "God said,", "“Let there be", "light,”", "and there was", "light."} << true;
        // The only token tagged G3588 stands after God, so it goes to the second G3588 and the
        // first stays empty. G3956 has no tag and is empty as well. The untagged "so that" joins
        // the chunk that follows it.
        QTest::newRow("same key twice goes by position")
            << QStringList{"G3588", "G2316", "G3956", "G3588", "G4100"}
            << QStringList{"God|G2316", " ", "so", " ", "that", " ", "whoever|G3588", " ", "believes|G4100", "."}
            << QStringList{}
            << QStringList{"", "God", "", "so that whoever", "believes."} << true;
        // The two halves of G622 enclose the word for "not". Neither word has an unbroken stretch
        // of its own, so both take the full run with its comma.
        QTest::newRow("split verb around a negation")
            << QStringList{"G3361", "G622"}
            << QStringList{"should|G622", " ", "not|G3361", " ", "perish|G622", ","}
            << QStringList{}
            << QStringList{"should not perish,", "should not perish,"} << false;
        // H1732 matches neither word, so the verse's own tags are no help. The second version
        // supplies H2603 for "Have mercy" and H430 for "God", while the fragments are still cut
        // from the first version's text.
        QTest::newRow("the other version lends its tags")
            << QStringList{"H2603", "H430"}
            << QStringList{"Have|H1732", " mercy on me, ", "God|H1732", ","}
            << QStringList{"Have mercy|H2603", " ", "upon me, O God|H430", ","}
            << QStringList{"Have mercy on me,", "God,"} << true;
        // Without an anchor the whole verse becomes one chunk shared by both words.
        QTest::newRow("nothing tagged: one run")
            << QStringList{"H1", "H2"} << QStringList{"Selah."} << QStringList{} << QStringList{"Selah.", "Selah."} << false;
    }
    void alignment()
    {
        QFETCH(QStringList, wordKeys);
        QFETCH(QStringList, english);
        QFETCH(QStringList, other);
        QFETCH(QStringList, fragments);
        QFETCH(bool, noisy);
        // Builds a verse from the fixture pieces. A piece without a bar has an empty second
        // section, and SkipEmptyParts turns that into no keys at all rather than one empty key.
        auto verseOf = [](const QStringList& pieces) {
            EnglishVerse v;
            for (const QString& p : pieces)
                v.tokens.push_back({p.section(QLatin1Char('|'), 0, 0),
                                    p.section(QLatin1Char('|'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts), {}});
            return v;
        };
        const EnglishVerse verse = verseOf(english), otherVerse = verseOf(other);
        // An absent second version is passed as a null pointer and not as a verse without tokens.
        const auto aligned = alignVerse(std::vector<QString>(wordKeys.begin(), wordKeys.end()), verse,
                                        other.isEmpty() ? nullptr : &otherVerse, noisy);
        QStringList got;
        for (const auto& a : aligned)
            got << a.fragment;
        QCOMPARE(got, fragments);
        // Joined in word order, a repeated chunk once, the fragments give the verse back.
        QCOMPARE(joinedEnglishFragments(got), verse.text());
    }

    void alignmentRendering()
    {
        EnglishVerse v;
        v.tokens = {{QStringLiteral("the world"), {QStringLiteral("G3588"), QStringLiteral("G2889")}, {}},
                    {QStringLiteral(", that"), {}, {}}};
        // One token carries the keys of two words. It is given to the noun alone; the article is
        // neither anchored nor covered, so the phrase is not counted for both.
        const auto a = alignVerse({QStringLiteral("G3588"), QStringLiteral("G2889")}, v);
        QVERIFY(!a[0].anchored && !a[0].covered);
        QVERIFY(a[1].anchored && a[1].covered && a[1].ownChunk);
        // The rendering stops at the punctuation after the tagged words, while the fragment also
        // takes up the untagged text behind it, so that no part of the verse is lost.
        QCOMPARE(a[1].rendering, QStringLiteral("the world,"));
        QCOMPARE(a[1].fragment, QStringLiteral("the world, that"));
    }

    void glossOptionsSplit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("options");
        // Bracketed additions and the closing full stop go, so "create (creator)" is the one
        // option "create".
        QTest::newRow("usage list") << "choose, create (creator), cut down, dispatch, do, make (fat)."
                                    << QStringList{"choose", "create", "cut down", "dispatch", "do", "make"};
        // The comma within (-dess, -ly) does not split, so brackets have to be dealt with before
        // the text is cut at commas. The × mark goes and the word after it stays.
        QTest::newRow("marks and notes") << "angels, × exceeding, God (gods) (-dess, -ly), × (very) great, judges"
                                         << QStringList{"angels", "exceeding", "God", "great", "judges"};
        QTest::newRow("kjv definition") << ":-- God,\n Lord, master, Sir." << QStringList{"God", "Lord", "master", "Sir"};
        // A semicolon splits like a comma, and a leading "to" or "the" is dropped, so that an
        // option can be compared with the bare English word.
        QTest::newRow("verb and article") << "to say; the heart" << QStringList{"say", "heart"};
        QTest::newRow("quotes, not apostrophes") << "'now', God's" << QStringList{"now", "God's"};
        // Of the four pieces only one survives: "properly" is a note, the piece after "i.e." is
        // too long, and 2036 is a number. The quotation marks inside the remaining piece go.
        QTest::newRow("notes, long and numbered pieces dropped")
            << "properly, to \"lay\" forth, i.e. relate in words of set discourse, 2036" << QStringList{"lay forth"};
    }
    void glossOptionsSplit()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, options);
        QCOMPARE(glossOptions(text), options);
    }

    void glossChoice_data()
    {
        // The renderings column has one entry per occurrence, so repeating a word gives it weight.
        // Senses and listed renderings are the candidates, and their order matters.
        QTest::addColumn<QStringList>("senses");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("renderings");
        QTest::addColumn<QString>("gloss");
        // "shape" comes first but is not rendered at all, while "created" and "create" both count
        // for "create".
        QTest::newRow("root meaning loses to the rendering")
            << QStringList{"shape", "create", "cut down"} << QStringList{} << QStringList{"created", "create", "Creator"}
            << "create";
        // Forms are counted by verb and not by spelling: said, said and saith make three for "say"
        // against one for "speak".
        QTest::newRow("irregular forms") << QStringList{"utter", "say"} << QStringList{"speak"}
                                         << QStringList{"said", "said", "saith", "speak"} << "say";
        QTest::newRow("copula") << QStringList{"fall out", "exist", "be", "become", "come to pass"} << QStringList{}
                                << QStringList{"was", "were", "be", "came to pass"} << "be";
        // "gods" and "God" share a stem, so all six renderings support both. The exact spellings
        // then decide, five against one.
        QTest::newRow("exact form breaks a stem tie")
            << QStringList{"gods", "God", "magistrates"} << QStringList{} << QStringList{"God", "God", "God", "God", "God", "gods"}
            << "God";
        // "before" leads by five to two but is only a listed rendering; "face" is a dictionary
        // sense and is rendered often enough to win.
        QTest::newRow("a rendered sense beats a commoner listed rendering")
            << QStringList{"face"} << QStringList{"before", "face"}
            << QStringList{"face", "face", "before", "before", "before", "before", "before"} << "face";
        // The sense has one rendering in thirteen, where the row above had two in seven. That is
        // too few to hold off the listed "holy" with twelve.
        QTest::newRow("a listed rendering where the senses are hardly rendered")
            << QStringList{"sanctity"} << QStringList{"holiness", "holy"}
            << (QStringList{"sanctity"} + QStringList(12, QStringLiteral("holy"))) << "holy";
        // The gloss takes its capitals from the renderings: JESUS becomes Jesus, and in the next
        // row Apostle becomes apostle, since the small letter leads two to one.
        QTest::newRow("capitals") << QStringList{} << QStringList{"JESUS"} << QStringList{"Jesus"} << "Jesus";
        QTest::newRow("capital the English does not write") << QStringList{} << QStringList{"Apostle", "messenger"}
                                                            << QStringList{"apostle", "apostle", "Apostle"} << "apostle";
        // The first sense keeps its place with one rendering in four, although "before" has three.
        // The next row denies this advantage to a first sense of several words.
        QTest::newRow("headword sense rendered often enough")
            << QStringList{"face", "before"} << QStringList{} << QStringList{"face", "before", "before", "before"}
            << "face";
        QTest::newRow("a longer headword sense does not") << QStringList{"god or deity", "God"} << QStringList{}
                                                         << QStringList{"God", "God"} << "God";
        // "out" is the commonest match, but the first sense contains it and is itself rendered by
        // "went out", so the fuller sense is taken.
        QTest::newRow("unless it completes the best") << QStringList{"go out", "out"} << QStringList{}
                                                      << QStringList{"went out", "out", "out"} << "go out";
        // "was" and "were" are forms of "be" but say nothing about "conspicuous". Counted, they
        // would lift a sense that is not rendered; left out, "tell" wins with its three forms of
        // "told".
        QTest::newRow("a copula in a longer sense counts for nothing")
            << QStringList{"be conspicuous"} << QStringList{"tell", "declare"}
            << QStringList{"was told", "were told", "told", "declare"} << "tell";

        // "Selah" matches neither sense, so the caller's fallback comes back unchanged, and not
        // the first sense.
        QTest::newRow("nothing rendered: fallback") << QStringList{"order", "world"} << QStringList{}
                                                    << QStringList{"Selah"} << "(fallback)";
    }
    void glossChoice()
    {
        QFETCH(QStringList, senses);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, renderings);
        QFETCH(QString, gloss);
        RenderingCounts counts;
        for (const QString& r : renderings)
            counts.add(r);
        QCOMPARE(chooseGloss(senses, listed, counts, QStringLiteral("(fallback)")), gloss);
    }

    void functionWords()
    {
        QCOMPARE(functionWordGloss(QStringLiteral("G3588")).value_or(QString()), QStringLiteral("the"));
        QCOMPARE(functionWordGloss(QStringLiteral("H853")).value_or(QString()), QStringLiteral("(object marker)"));
        // An ordinary word has no fixed gloss; the empty result tells it apart from the function
        // words.
        QVERIFY(!functionWordGloss(QStringLiteral("H430")));
        // Stems are compared with each other and not with a literal, so the test fixes which forms
        // belong together and leaves the shape of the stem open.
        QCOMPARE(englishStem(QStringLiteral("created")), englishStem(QStringLiteral("create")));
        QCOMPARE(englishStem(QStringLiteral("said")), englishStem(QStringLiteral("say")));
        QCOMPARE(englishStem(QStringLiteral("believeth")), englishStem(QStringLiteral("believes")));
    }

    void swordExport()
    {
        const QByteArray text = "$$$Genesis 1:1\n<w lemma=\"strong:H0430\">God</w><note>a note</note> "
                                "<w lemma=\"strong:H01254\">created</w>.\n$$$Tobit 1:1\nskipped\n";
        // The map turns the module's book names into the ids used as keys and also selects the
        // books: Tobit is not in it, so its verse is skipped and one verse remains.
        auto bible = readSwordExport(*buffer(text), {{QStringLiteral("Genesis"), QStringLiteral("Gen")}});
        QCOMPARE(bible.size(), 1);
        const auto& v = bible.value({QStringLiteral("Gen"), 1, 1});
        QCOMPARE(v.text(), QStringLiteral("God created."));
        // A failed QCOMPARE leaves the slot, so front() is reached only once the text above has
        // shown that the verse has tokens.
        QCOMPARE(v.tokens.front().keys, QStringList{QStringLiteral("H430")});

        // A footnote that held the only gap between two words leaves them apart; punctuation
        // after a footnote stays attached.
        const QByteArray tight = "$$$Genesis 1:1\n<w lemma=\"strong:H0430\">God</w><note>a note</note>"
                                 "<w lemma=\"strong:H01254\">created</w> the earth<note>n</note>.\n";
        auto tightBible = readSwordExport(*buffer(tight), {{QStringLiteral("Genesis"), QStringLiteral("Gen")}});
        QCOMPARE(tightBible.value({QStringLiteral("Gen"), 1, 1}).text(), QStringLiteral("God created the earth."));

        // The Song of Songs names its speakers at the start of a verse and inside one.
        const QByteArray song = "$$$Song of Solomon 1:4\n<w lemma=\"strong:H4900\">Take</w> me away. "
                                "<speaker>Friends</speaker> <lg sID=\"g1\"/>We will be glad.\n"
                                "$$$Song of Solomon 1:8\n<speaker>Lover</speaker> <l level=\"1\"/>If you don't know.\n";
        auto songBible = readSwordExport(*buffer(song), {{QStringLiteral("Song of Solomon"), QStringLiteral("Song")}});
        // A speaker element goes together with its text, while the empty lg and l markers vanish
        // alone. The blanks on both sides of them collapse into one, and in 1:8 there is none left
        // at the start.
        QCOMPARE(songBible.value({QStringLiteral("Song"), 1, 4}).text(), QStringLiteral("Take me away. We will be glad."));
        QCOMPARE(songBible.value({QStringLiteral("Song"), 1, 8}).text(), QStringLiteral("If you don't know."));
    }

    void psalmTitles()
    {
        const QByteArray sword = "$$$Psalms 3:1\n<div type=\"x-milestone\"/><title canonical=\"true\" type=\"psalm\">A Psalm by "
                                 "<w lemma=\"strong:H1732\">David</w>.</title> <w lemma=\"strong:H3068\">Yahweh</w>, how "
                                 "many.\n";
        auto web = readSwordExport(*buffer(sword), {{QStringLiteral("Psalms"), QStringLiteral("Ps")}});
        // The title is stored as verse 0, although the module places it inside the entry for verse
        // 1. Verse 1 then starts at its own first word, without the blank that followed the title.
        QCOMPARE(web.value({QStringLiteral("Ps"), 3, 0}).text(), QStringLiteral("A Psalm by David."));
        // Words in a title keep their tags. The untagged "A Psalm by" is token 0, so David is
        // token 1.
        QCOMPARE(web.value({QStringLiteral("Ps"), 3, 0}).tokens[1].keys, QStringList{QStringLiteral("H1732")});
        QCOMPARE(web.value({QStringLiteral("Ps"), 3, 1}).text(), QStringLiteral("Yahweh, how many."));

        // Here the title stands before the first verse, and the verse is bounded by two empty
        // elements, one with sID and one with eID, so its text is not nested inside a verse
        // element.
        const QByteArray kjv = "<osis><osisText><chapter osisID=\"Ps.3\"><title type=\"chapter\">PSALM 3.</title>"
                               "<title type=\"psalm\" canonical=\"true\"><w lemma=\"strong:H04210\">A Psalm</w> of David.</title>"
                               "<verse osisID=\"Ps.3.1\" sID=\"Ps.3.1\"/><w lemma=\"strong:H03068\">LORD</w>, how."
                               "<verse eID=\"Ps.3.1\"/></chapter></osisText></osis>";
        auto k = readKjv(*buffer(kjv));
        // The title and verse 1. The chapter heading "PSALM 3." is not marked canonical and has to
        // stay out of both.
        QCOMPARE(k.size(), 2);
        QCOMPARE(k.value({QStringLiteral("Ps"), 3, 0}).text(), QStringLiteral("A Psalm of David."));
        QCOMPARE(k.value({QStringLiteral("Ps"), 3, 1}).text(), QStringLiteral("LORD, how."));
    }

    // The three root letters of the lemma are replaced by פ, ע and ל in turn, and the rest is
    // kept: in מִשְׁפָּט the letters שפט give way and the leading מ stays, which leaves מִפְעָל.
    // That leftover letter is what the second pattern reports as a prefix.
    void lexicalPatterns_data()
    {
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("pos");
        QTest::addColumn<QString>("dia");
        QTest::addColumn<QString>("syn");
        // The replaced shin's dot and the dagesh that ayin cannot take go; vowels stay.
        QTest::newRow("mishqal with prefix") << "מִשְׁפָּט" << "שפט" << "N" << "מִפְעָל" << "noun, prefix מ־";
        // Each letter is treated by its new place: the dagesh of the bet stays on pe, that of the
        // qof goes because ayin takes none, and the shin dot goes with the shin.
        QTest::newRow("piel, shin dot on the last root letter") << "בִּקֵּשׁ" << "בקש" << "V" << "פִּעֵל" << "verb, triliteral";
        QTest::newRow("sin dot on the first") << "שָׂמַח" << "שמח" << "V" << "פָעַל" << "verb, triliteral";
        // The vav is not one of the root letters גדל, so it is kept in its place between ayin and
        // lamed.
        QTest::newRow("dagesh kept where pe takes it") << "גָּדוֹל" << "גדל" << "A" << "פָּעוֹל"
                                                       << "adjective, triliteral";
        QTest::newRow("cantillation of an accented lemma goes") << "אַבְדָ֑ן" << "אבד" << "N" << "פַעְלָן"
                                                                << "noun, suffix ־ן";
        QTest::newRow("accent on a root letter") << "שָׁמַ֣ר" << "שמר" << "V" << "פָעַל" << "verb, triliteral";
        // The vav of the root is missing from the lemma, so the letters cannot be matched in
        // order. Both patterns are then left empty rather than half filled.
        QTest::newRow("root not in the lemma") << "אֵת" << "אות" << "N" << "" << "";
    }
    void lexicalPatterns()
    {
        QFETCH(QString, lemma);
        QFETCH(QString, root);
        QFETCH(QString, pos);
        QFETCH(QString, dia);
        QFETCH(QString, syn);
        const auto p = deriveLexicalPatterns(lemma, root, pos);
        QCOMPARE(p.dia, dia);
        QCOMPARE(p.syn, syn);
    }

    // Definitions as the Strong's Greek dictionary words them.
    void greekProperNames_data()
    {
        QTest::addColumn<QString>("gloss");
        QTest::addColumn<QString>("definition");
        QTest::addColumn<bool>("proper");
        QTest::newRow("a person, named first") << "Epaphras" << "Epaphras, a Christian" << true;
        QTest::newRow("variants in brackets") << "Gamaliel" << "Gamaliel (i.e. Gamliel), an Israelite" << true;
        // The name does not open the definition but follows a semicolon, so looking only at its
        // first word would miss it.
        QTest::newRow("a place, named after the derivation")
            << "Nazareth" << "of uncertain derivation; Nazareth or Nazaret, a place in Palestine" << true;
        // The definition does not contain the gloss at all; the wording "the name of" has to carry
        // the decision.
        QTest::newRow("described, not named first") << "Mary"
            << "Maria or Mariam (i.e. Mirjam), the name of six Christian females" << true;
        QTest::newRow("named in the derivation")
            << "Tyre" << "of Hebrew origin (): Tyrus (i.e. Tsor), a place in Palestine;" << true;
        // A capital in the gloss is not enough, since the definition describes a deity and does
        // not name a person or place. The next row adds that capitals inside the definition,
        // Messiah and Jesus, are not enough either.
        QTest::newRow("a title with a capital") << "God"
            << "a deity, especially (with ) the supreme Divinity; figuratively, a magistrate" << false;
        QTest::newRow("an epithet") << "Christ" << "anointed, i.e. the Messiah, an epithet of Jesus" << false;
        QTest::newRow("a common noun") << "city" << "a town (properly, with walls, of greater or less size)" << false;
        // The definition has the words "a place" just as those of Nazareth and Tyre do, but the
        // gloss begins with a small letter.
        QTest::newRow("lower-case gloss of a place word") << "prison" << "a place of bondage, i.e. a dungeon" << false;
    }
    void greekProperNames()
    {
        QFETCH(QString, gloss);
        QFETCH(QString, definition);
        QFETCH(bool, proper);
        QCOMPARE(isGreekProperName(gloss, definition), proper);
    }

    // How firmly each note ties its Hebrew words: the last qualifier before a word holds for it, a
    // condition after it, a bracket or a verse weakens it, and a phrase of several keys ties none.
    void septuagintNotes()
    {
        const auto entries = readAbbottSmith(*buffer(QByteArray(kAbbottSmith)));
        // The checks below index the entries from 0 to 6; a different count ends the slot here,
        // before an index can run past the end.
        QCOMPARE(entries.size(), size_t(7));
        // Writes each source as key:strength:order, so that one comparison covers all three. A
        // higher strength is a firmer tie, and order is the place of the citation in the note,
        // counted from 0.
        auto sources = [&](int i) {
            QStringList out;
            for (const auto& s : entries[size_t(i)].septuagintSources)
                out << QStringLiteral("%1:%2:%3").arg(s.key).arg(s.strength).arg(s.order);
            return out;
        };
        // "chiefly for" gives the first word 3. "also for" then replaces it as the qualifier and
        // holds for the third word too, so both get 0.
        QCOMPARE(sources(0), (QStringList{"H3069:3:0", "H113:0:1", "H1167:0:2"}));
        // The condition "c. neg." weakens only the word it follows, to 0. The next word still
        // stands under "chiefly" and gets 3.
        QCOMPARE(sources(1), (QStringList{"H5750:0:0", "H3808:3:1"}));
        // The bracketed Greek phrase between "chiefly" and "for" limits the tie to that
        // expression, so the strength falls to 0.
        QCOMPARE(sources(2), (QStringList{"H834:0:0"}));
        // "nearly always" gives 4, the highest strength in these notes. The second citation has
        // two keys for a single Hebrew word and yields no source.
        QCOMPARE(sources(3), (QStringList{"H5650:4:0"}));
        // The comma in the Hebrew text shows two words for the two keys. Both are kept at the same
        // order, and sharing one "chiefly" they get 2 instead of 3.
        QCOMPARE(sources(4), (QStringList{"H5971:2:0", "H1471:2:0"}));   // a list of two words
        // The phrase yields no source but still takes order 0, so the word after it has order 1. A
        // plain "for" gives strength 1.
        QCOMPARE(sources(5), (QStringList{"H5036:1:1"}));                 // a phrase ties neither word
        QCOMPARE(sources(6), (QStringList{"H4870:0:0"}));
    }

    // The first sure equivalent is the translation the games show; a word without one stays out.
    void sureSeptuagintEquivalents_data()
    {
        QTest::addColumn<QString>("gloss");
        QTest::addColumn<QStringList>("definitions");
        QTest::addColumn<QStringList>("candidates");   // lemma|strength|order|NT frequency|glosses|KJV
        QTest::addColumn<QStringList>("sure");
        // ἀρχιερεύς is more frequent, 122 to 75, and "chief" occurs in the wider definitions, but
        // with a strength of 1 that is not enough. κεφαλή has strength 4 and the gloss itself.
        QTest::newRow("the gloss itself before a commoner word")
            << "head" << QStringList{"head", "captain, chief, head"}
            << QStringList{"ἀρχιερεύς|1|0|122|high priest|chief (high) priest", "κεφαλή|4|0|75|the head|head"}
            << QStringList{"κεφαλή"};
        // "priest" occurs only inside longer glosses such as "high priest". At strength 1 a gloss
        // has to equal the word, apart from an article as in "the earth" below.
        QTest::newRow("a plain tie needs the gloss itself, not a wider one")
            << "priest" << QStringList{"chief ruler, priest, prince"}
            << QStringList{"ἀρχιερεύς|1|0|122|high priest;chief priests|chief (high) priest, chief of the priests"}
            << QStringList{};
        // Both words qualify, and the order of citation ranks them: γῆ with order 0 comes before
        // οἰκουμένη with order 1, though its strength is 1 against 3.
        QTest::newRow("the word cited first before the stronger second")
            << "earth" << QStringList{"land", "country, earth, ground, land, world"}
            << QStringList{"οἰκουμένη|3|1|15|the inhabited earth|earth, world", "γῆ|1|0|250|the earth;land|country, earth, ground, land, world"}
            << QStringList{"γῆ", "οἰκουμένη"};
        // None of the Greek glosses is "Yahweh". At strength 3 the "Lord" shared with the wider
        // definitions is enough, while εὐσέβεια has strength 0 and shares no word.
        QTest::newRow("chiefly for the first word, related only in the wider definitions")
            << "Yahweh" << QStringList{"Jehovah, the Lord"}
            << QStringList{"κύριος|3|0|717|having power;lord;master|God, Lord, master, Sir", "εὐσέβεια|0|1|15|piety|godliness"}
            << QStringList{"κύριος"};
        QTest::newRow("only weak ties") << "more" << QStringList{"again, more, still"}
            << QStringList{"οὐκέτι|0|0|47|no longer|no more"} << QStringList{};
    }
    void sureSeptuagintEquivalents()
    {
        QFETCH(QString, gloss);
        QFETCH(QStringList, definitions);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, sure);
        std::vector<SeptuagintCandidate> list;
        for (const QString& c : candidates) {
            const QStringList f = c.split(QLatin1Char('|'));
            // The fields are taken by position, so a candidate needs all six, with empty ones
            // still marked by their bars. The glosses are a list of their own, split at
            // semicolons.
            list.push_back({f[0], f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].split(QLatin1Char(';')), f[5], {}});
        }
        // The namespace is needed: inside the class the bare name finds this slot, which takes no
        // arguments, and hides the function under test.
        QCOMPARE(corpus::sureSeptuagintEquivalents(gloss, definitions, list), sure);
    }

    void missingSourceNamesPackage()
    {
        BuildOptions o;
        o.output = QDir::temp().filePath(QStringLiteral("zyv-missing-test.sqlite"));
        o.sources.bibleditRoot = QStringLiteral("/nonexistent/bibledit");
        try {
            // QFAIL reports and returns without throwing, so it does not end up in the handler
            // below. The handler takes only MissingSourceError; another kind of exception would
            // leave the slot and count as a failure.
            buildCorpus(o);
            QFAIL("a build without sources succeeded");
        } catch (const MissingSourceError& e) {
            // The message has to name the package to install, not just the path that was not
            // found.
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("bibledit-data")));
        }
        // A failed build leaves nothing behind, neither the output nor the path with .building
        // added, so an unfinished corpus cannot be taken for a finished one.
        QVERIFY(!QFile::exists(o.output));
        QVERIFY(!QFile::exists(o.output + QStringLiteral(".building")));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included below it, where
// the class is complete; without it the meta-object that lists the slots would be missing at link
// time.
ZYV_TEST_MAIN(TestCorpusBuild)
#include "tst_corpus_build.moc"
