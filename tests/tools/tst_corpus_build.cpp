// Unit tests of the corpus builder's parsing and conversion steps on small inputs.
#include "support/test_home.h"

#include "english_sources.h"
#include "morphgnt_source.h"
#include "morphology_codes.h"
#include "oshb_source.h"
#include "strongs_keys.h"
#include "transliteration.h"
#include "corpus_builder.h"

#include <QBuffer>
#include <QtTest>

using namespace zyv;
using namespace zyv::corpus;

namespace {
std::unique_ptr<QBuffer> buffer(const QByteArray& bytes)
{
    auto b = std::make_unique<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadOnly);
    return b;
}
} // namespace

class TestCorpusBuild : public QObject {
    Q_OBJECT
private slots:
    void hebrewKeys_data()
    {
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QString>("key");
        QTest::newRow("prefix") << "b/7225" << "H7225";
        QTest::newRow("sense letter") << "1254 a" << "H1254A";
        QTest::newRow("two prefixes") << "c/d/776" << "H776";
        QTest::newRow("plus") << "430+" << "H430";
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
        QCOMPARE(canonicalStrongsKey(QStringLiteral("H0430")).value(), QStringLiteral("H430"));
        QCOMPARE(canonicalStrongsKey(QStringLiteral("G0746")).value(), QStringLiteral("G746"));
        QCOMPARE(strongsKeysFromEnglishLemma(QStringLiteral("strong:H0853 strong:H01254")),
                 (QStringList{"H853", "H1254"}));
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
        QTest::newRow("infinitive construct") << "HVqc" << QStringList() << "HVqcc";
        QTest::newRow("infinitive absolute") << "HVqa" << QStringList() << "HVqaa";
        QTest::newRow("cohortative") << "HVqh1cs" << QStringList() << "HVqc1cs";
        QTest::newRow("proper male") << "HNp" << QStringList{"n-pr-m"} << "HNpm";
        QTest::newRow("proper place") << "HR/Np" << QStringList{"n-pr-loc"} << "HR/Npl";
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
        QTest::newRow("finite") << "V-" << "3PAI-S--" << "λέγω" << "G:V-PAI-3S";
        QTest::newRow("perfect") << "V-" << "3XAI-S--" << "οἶδα" << "G:V-RAI-3S";
        QTest::newRow("imperative") << "V-" << "2AAD-P--" << "ποιέω" << "G:V-AAM-2P";
        QTest::newRow("infinitive") << "V-" << "-PAN----" << "εἰμί" << "G:V-PAN";
        QTest::newRow("participle") << "V-" << "-PAPNSM-" << "λέγω" << "G:V-PAP-NSM";
        QTest::newRow("noun") << "N-" << "----NSM-" << "λόγος" << "G:N-NSM";
        QTest::newRow("comparative") << "A-" << "----NSMC" << "μείζων" << "G:A-NSM-C";
        QTest::newRow("article") << "RA" << "----NSM-" << "ὁ" << "G:T-NSM";
        QTest::newRow("first person") << "RP" << "----GS--" << "ἐγώ" << "G:P-1GS";
        QTest::newRow("reflexive") << "RP" << "----GSM-" << "ἑαυτοῦ" << "G:F-3GSM";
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
        QCOMPARE(verb.labels[static_cast<int>(MorphDim::Stem)], QStringLiteral("Qal"));
        QCOMPARE(verb.codes[static_cast<int>(MorphDim::Person)], QStringLiteral("3"));
        const auto compound = interpretMorphology(QStringLiteral("HC/Vqw3ms"));
        QVERIFY(compound.isCompound);
        QCOMPARE(compound.codes[static_cast<int>(MorphDim::PartOfSpeech)], QStringLiteral("V"));
        QCOMPARE(morphologySegments(QStringLiteral("HC/Vqw3ms")), (QStringList{"HC", "Vqw3ms"}));
        const auto place = interpretMorphology(QStringLiteral("HNpl"));
        QVERIFY(place.isProperName && place.isLocation && !place.isPerson);
        const auto greek = interpretMorphology(QStringLiteral("G:V-PAI-3S"));
        QVERIFY(greek.recognised);
        QCOMPARE(greek.labels[static_cast<int>(MorphDim::Mood)], QStringLiteral("Indicative"));
    }

    void oshbVerses()
    {
        const QByteArray xml = "<osis xmlns=\"http://www.bibletechnologies.net/2003/OSIS/namespace\"><osisText><div><chapter osisID=\"Gen.1\">\n"
            "<verse osisID=\"Gen.1.1\"><w lemma=\"b/7225\" morph=\"HR/Ncfsa\" id=\"a\">בְּ/רֵאשִׁ֖ית</w><w lemma=\"853\" morph=\"HTo\" id=\"b\">אֶת</w><seg type=\"x-maqqef\">־</seg><w lemma=\"d/776\" morph=\"HTd/Ncbsa\" id=\"c\">הָ/אָֽרֶץ</w><seg type=\"x-sof-pasuq\">׃</seg></verse>\n"
            "<verse osisID=\"Gen.1.2\"><w lemma=\"5650\" morph=\"HNcmpc/Sp2ms\" id=\"d\">עבדי/ך</w><note type=\"variant\"><catchWord>עבדי/ך</catchWord><rdg type=\"x-qere\"><w lemma=\"5650\" morph=\"HNcmsc/Sp2ms\" id=\"e\">עַבְדְּ/ךָ֔</w></rdg></note><note n=\"a\">skip me</note></verse>\n"
            "</chapter></div></osisText></osis>";
        auto words = readOshbBook(*buffer(xml));
        QCOMPARE(words.size(), size_t(4));
        QCOMPARE(words[0].text, QStringLiteral("בְּרֵאשִׁ֖ית"));
        QCOMPARE(words[1].text, QStringLiteral("אֶת־"));
        QCOMPARE(words[2].text, QStringLiteral("הָאָֽרֶץ׃"));
        QCOMPARE(words[3].verse, 2);
        QCOMPARE(words[3].text, QStringLiteral("עַבְדְּךָ֔"));
        QCOMPARE(words[3].ketiv, QStringLiteral("עבדיך"));
        QCOMPARE(words[3].morph, QStringLiteral("HNcmsc/Sp2ms"));
    }

    void morphGntLines()
    {
        const QByteArray text = "040101 P- -------- Ἐν Ἐν ἐν ἐν\n040101 N- ----DSF- ἀρχῇ ἀρχῇ ἀρχῇ ἀρχή\n"
                                "040102 RD ----NSM- οὗτος οὗτος οὗτος οὗτος\n";
        auto words = readMorphGntBook(*buffer(text));
        QCOMPARE(words.size(), size_t(3));
        QCOMPARE(words[1].wordNum, 2);
        QCOMPARE(words[2].verse, 2);
        QCOMPARE(words[2].wordNum, 1);
        QCOMPARE(words[1].lemma, QStringLiteral("ἀρχή"));
    }

    void transliterationSamples_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("bereshit") << "בְּרֵאשִׁ֖ית" << "bərēʾšîṯ";
        QTest::newRow("bara") << "בָּרָ֣א" << "bārā";
        QTest::newRow("elohim") << "אֱלֹהִ֑ים" << "ʾĕlōhîm";
        QTest::newRow("doubling") << "הַשָּׁמַ֖יִם" << "haššāmayim";
        QTest::newRow("maqaf") << "אֶת־" << "ʾeṯ-";
    }
    void transliterationSamples()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(transliterateHebrew(in), out);
    }

    void greekTransliteration()
    {
        GreekTransliterator t;
        QVERIFY(t(QStringLiteral("λόγος")).startsWith(QStringLiteral("l")));
        QVERIFY(!t(QStringLiteral("λόγος")).contains(QChar(0x03BB)));
    }

    void fragments()
    {
        // Tagged tokens go to the word with their key; untagged text follows the word before it.
        const std::vector<EnglishToken> tokens = {
            {QStringLiteral("In the beginning"), {QStringLiteral("H7225")}, {}},
            {QStringLiteral(" "), {}, {}},
            {QStringLiteral("God"), {QStringLiteral("H430")}, {}},
            {QStringLiteral(" "), {}, {}},
            {QStringLiteral("created"), {QStringLiteral("H853"), QStringLiteral("H1254")}, {}},
            {QStringLiteral("."), {}, {}},
        };
        std::vector<bool> matched;
        const auto f = alignFragments({QStringLiteral("H7225"), QStringLiteral("H1254A"), QStringLiteral("H430"),
                                       QStringLiteral("H853")},
                                      tokens, &matched);
        QCOMPARE(f[0], QStringLiteral("In the beginning"));
        QCOMPARE(f[1], QStringLiteral("created."));
        QCOMPARE(f[2], QStringLiteral("God"));
        QCOMPARE(f[3], QString());
        QCOMPARE(matched, (std::vector<bool>{true, true, true, false}));
    }

    void swordExport()
    {
        const QByteArray text = "$$$Genesis 1:1\n<w lemma=\"strong:H0430\">God</w><note>a note</note> "
                                "<w lemma=\"strong:H01254\">created</w>.\n$$$Tobit 1:1\nskipped\n";
        auto bible = readSwordExport(*buffer(text), {{QStringLiteral("Genesis"), QStringLiteral("Gen")}});
        QCOMPARE(bible.size(), 1);
        const auto& v = bible.value({QStringLiteral("Gen"), 1, 1});
        QCOMPARE(v.text(), QStringLiteral("God created."));
        QCOMPARE(v.tokens.front().keys, QStringList{QStringLiteral("H430")});

        // A footnote that held the only gap between two words leaves them apart; punctuation
        // after a footnote stays attached.
        const QByteArray tight = "$$$Genesis 1:1\n<w lemma=\"strong:H0430\">God</w><note>a note</note>"
                                 "<w lemma=\"strong:H01254\">created</w> the earth<note>n</note>.\n";
        auto tightBible = readSwordExport(*buffer(tight), {{QStringLiteral("Genesis"), QStringLiteral("Gen")}});
        QCOMPARE(tightBible.value({QStringLiteral("Gen"), 1, 1}).text(), QStringLiteral("God created the earth."));
    }

    void lexicalPatterns()
    {
        const auto p = deriveLexicalPatterns(QStringLiteral("מִשְׁפָּט"), QStringLiteral("שפט"), QStringLiteral("N"));
        QCOMPARE(p.dia, QStringLiteral("מִפְׁעָּל"));
        QCOMPARE(p.syn, QStringLiteral("noun, prefix מ־"));
        QVERIFY(deriveLexicalPatterns(QStringLiteral("אֵת"), QStringLiteral("אות"), QStringLiteral("N")).dia.isEmpty());
    }

    void missingSourceNamesPackage()
    {
        BuildOptions o;
        o.output = QDir::temp().filePath(QStringLiteral("zyv-missing-test.sqlite"));
        o.sources.bibleditRoot = QStringLiteral("/nonexistent/bibledit");
        try {
            buildCorpus(o);
            QFAIL("a build without sources succeeded");
        } catch (const MissingSourceError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("bibledit-data")));
        }
        QVERIFY(!QFile::exists(o.output));
        QVERIFY(!QFile::exists(o.output + QStringLiteral(".building")));
    }
};

ZYV_TEST_MAIN(TestCorpusBuild)
#include "tst_corpus_build.moc"
