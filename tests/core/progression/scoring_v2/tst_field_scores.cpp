// The rating kernel and the band rules of reading, morphology and comprehension.
#include "core/progression/scoring_v2/field_scores.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "models/morph_code_interpretation.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"
#include "utils/morph_label_resolver.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTest>

#include <cmath>
#include <functional>

using namespace zyv;

namespace tst_field_scores {

namespace {

using test::errorOf;

// Has the shape of a SHA-256 digest in lower-case hex. It uses a letter because toUpper() must be
// able to turn it into a malformed variant, which it could not do with digits.
const QString kDigest = QString(64, QLatin1Char('a'));

// Builds a cut-down evidence record with one knowledge unit. Each argument lands in its own place,
// so a row can spoil a single value and leave the others valid.
json evidence(const QString& templateId, const QString& policy, const QString& field, const QString& unitId)
{
    return json{{"content",
                 {{"templateId", jsonText(templateId)},
                  {"knowledgeUnits", json::array({{{"unitId", jsonText(unitId)}, {"field", jsonText(field)}}})}}},
                {"selection", {{"probePolicyVersion", jsonText(policy)}}}};
}

// An unset variable reads as empty, which leaves a path starting at /assets. The corpus tests
// check that the file exists before they open it.
QString corpusPath()
{
    return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the slot it is named after. In the band tests an expected 0 stands for "no band", which works
// because real bands run from 1 to 5.
class TestFieldScores : public QObject {
    Q_OBJECT

private slots:
    void firstCorrectAnswerAtBandThree()
    {
        SimpleFieldScore score(SimpleDifficultyProfile::vocabulary());
        // With four choices and an even chance on top of guessing, the result is 0.25 + 0.75 × 0.5
        // = 0.625.
        QCOMPARE(SimpleFieldScore::expectedSuccess(3, 4, 500.0), 0.625);
        score.observe(0, 3, 4, true, true, QStringLiteral("u"));
        // The first step factor is 64, so a correct answer adds 64 × (1 − 0.625) = 24 to the
        // starting rating of 500.
        QCOMPARE(score.rating(), 524.0);
        QCOMPARE(score.observationCount(), 1);
        QCOMPARE(score.bands(), QSet<int>{3});
        QCOMPARE(score.lastCountedAt().value(QStringLiteral("u")), 0);
    }

    void stepFactorHalvesAfterTwentyAnswers()
    {
        // Twenty-one answers are just enough to see the change: numbers 0 to 19 move with factor
        // 64 and number 20 with 32. The units must differ, because a repeat within a day would not
        // count.
        SimpleFieldScore score(SimpleDifficultyProfile::vocabulary());
        // Wrong answers on distinct units keep the rating moving; each step is checked.
        for (int i = 0; i < 21; ++i) {
            // The rating and the expected success must be taken before observe(), which changes
            // the rating they depend on.
            const double before = score.rating();
            const double p = SimpleFieldScore::expectedSuccess(1, 2, before);
            score.observe(i, 1, 2, false, true, QStringLiteral("u%1").arg(i));
            const double k = i < 20 ? 64.0 : 32.0;
            // A wrong answer costs k × p, but from p = 0.95 upward at most 8 points. With k = 64,
            // p = 0.9 costs 57.6, while p = 0.95 costs 8 instead of 60.8. The result is then held
            // between 0 and 999.
            const double expected = std::clamp(before + (p >= 0.95 ? std::max(-k * p, -8.0) : -k * p), 0.0, 999.0);
            QCOMPARE(score.rating(), expected);
        }
        QCOMPARE(score.observationCount(), 21);
    }

    void nearCertainItemsMoveLittle()
    {
        // Both scores go through the same history and therefore hold the same rating, which lets
        // one "before" value serve for both.
        SimpleFieldScore right(SimpleDifficultyProfile::vocabulary());
        SimpleFieldScore wrong(SimpleDifficultyProfile::vocabulary());
        // Reach a high rating first with hard correct answers.
        for (int i = 0; i < 40; ++i) {
            right.observe(i, 5, 4, true, true, QStringLiteral("h%1").arg(i));
            wrong.observe(i, 5, 4, true, true, QStringLiteral("h%1").arg(i));
        }
        // Confirms that the easy item really is near certain for this rating; without that, the
        // two results below would show nothing about the limit.
        QVERIFY(SimpleFieldScore::expectedSuccess(1, 4, right.rating()) >= 0.95);
        const double before = right.rating();
        // The unit "easy" is new to both scores, so the answer counts and is not dropped as a
        // repeat. The right answer then adds nothing, and the wrong one costs exactly the limit of
        // 8.
        right.observe(100, 1, 4, true, true, QStringLiteral("easy"));
        wrong.observe(100, 1, 4, false, true, QStringLiteral("easy"));
        QCOMPARE(right.rating(), before);
        QCOMPARE(wrong.rating(), before - 8.0);
    }

    void ratingStopsAt999()
    {
        // Each answer has its own unit and is a correct one in the hardest band, so all 200 push
        // the rating upward until it rests on the ceiling.
        SimpleFieldScore score(SimpleDifficultyProfile::vocabulary());
        for (int i = 0; i < 200; ++i)
            score.observe(i, 5, 2, true, true, QStringLiteral("u%1").arg(i));
        QCOMPARE(score.rating(), 999.0);
        // All the answers lie in band 5, and confidence must stay within 0.2 even after 200 of
        // them: quantity in a single band does not raise it further.
        QVERIFY(score.confidence() > 0.0 && score.confidence() <= 0.2);
    }

    // The rows sit on both sides of the limit of 24 × 60 × 60 × 1000 = 86400000 ms. Exactly one
    // day already counts again, one millisecond less does not.
    void sameUnitRecountsAfterOneDay_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<int>("count");
        QTest::newRow("24 h - 1 ms") << qint64(86399999) << 1;
        QTest::newRow("24 h") << qint64(86400000) << 2;
    }

    void sameUnitRecountsAfterOneDay()
    {
        QFETCH(qint64, gap);
        QFETCH(int, count);
        SimpleFieldScore score(SimpleDifficultyProfile::vocabulary());
        score.observe(1000, 3, 4, true, true, QStringLiteral("u"));
        const double rating = score.rating();
        score.observe(1000 + gap, 3, 4, true, true, QStringLiteral("u"));
        QCOMPARE(score.observationCount(), count);
        // A dropped repeat leaves the stored time at 1000, the first answer. The day is therefore
        // measured from the last counted answer, and repeated tries do not push it back.
        QCOMPARE(score.lastCountedAt().value(QStringLiteral("u")), count == 1 ? 1000 : 1000 + gap);
        // A repeat that is not counted must not move the rating either. For the counted one, only
        // the count and the time are checked.
        if (count == 1)
            QCOMPARE(score.rating(), rating);
    }

    void refusedObservations_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("choices");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("error");
        // The two rows marked "not fresh" show that band and choices are checked even for an
        // answer that is not fresh. Bands 0 and 6 lie just outside the range, and a single choice
        // is one too few.
        QTest::newRow("band 6, not fresh") << 6 << 4 << false << "u" << qint64(0) << "Invalid recognition difficulty";
        QTest::newRow("one choice, not fresh") << 3 << 1 << false << "u" << qint64(0) << "Invalid recognition difficulty";
        QTest::newRow("band 0") << 0 << 4 << true << "u" << qint64(0) << "Invalid recognition difficulty";
        // A bad unit or time has its own error text, distinct from the one for a bad band or
        // choice count.
        QTest::newRow("blank unit") << 3 << 4 << true << " " << qint64(0) << "Invalid scoring observation";
        QTest::newRow("negative time") << 3 << 4 << true << "u" << qint64(-1) << "Invalid scoring observation";
    }

    void refusedObservations()
    {
        QFETCH(int, band);
        QFETCH(int, choices);
        QFETCH(bool, fresh);
        QFETCH(QString, unit);
        QFETCH(qint64, at);
        QFETCH(QString, error);
        SimpleFieldScore score(SimpleDifficultyProfile::vocabulary());
        // errorOf runs the call and hands back the error's text, so the comparison covers both
        // that the call failed and why.
        QCOMPARE(errorOf([&] { score.observe(at, band, choices, true, fresh, unit); }), error);
        // A refused observation must leave the score as it was built, with no answers and a rating
        // of 500.
        QCOMPARE(score.observationCount(), 0);
        QCOMPARE(score.rating(), 500.0);
    }

    void anchorNamesTheBand()
    {
        QCOMPARE(SimpleDifficultyProfile::anchor(5), 900.0);
        // Written as a try block and not with errorOf, because the test reads the name and value
        // carried by the exception and not just its text. QFAIL is reached only if anchor(6)
        // returns normally.
        try {
            SimpleDifficultyProfile::anchor(6);
            QFAIL("no error");
        } catch (const ScoringArgumentValueError& e) {
            QCOMPARE(e.name(), QStringLiteral("band"));
            QCOMPARE(e.value(), 6.0);
        }
        // Ordered comparisons with NaN are all false, so a plain "below or above the range" test
        // would let it through. The refusal has to cover it as well.
        QCOMPARE(errorOf([] { SimpleFieldScore::expectedSuccess(3, 4, std::nan("")); }),
                 QStringLiteral("Invalid recognition difficulty"));
    }

    void readingBand_data()
    {
        // In the accepted rows the band grows with the number of letters: one letter gives 1,
        // three give 2, five give 3 and nine give 5. Vowel points and accents are not counted as
        // letters.
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("band");   // 0: none
        QTest::newRow("five pointed letters") << QString::fromUtf8("מְלָכִים") << "hebrew" << 3;
        // The same five letters as in the row above, but without points: a Hebrew word needs them
        // to get a band, whereas the Greek row without marks is accepted.
        QTest::newRow("unpointed") << QString::fromUtf8("מלכים") << "hebrew" << 0;
        QTest::newRow("maqaf") << QString::fromUtf8("כָּל־") << "hebrew" << 0;
        QTest::newRow("space") << QString::fromUtf8("כָּל הָ") << "hebrew" << 0;
        QTest::newRow("cantillation ignored") << QString::fromUtf8("בָּרָ֣א") << "aramaic" << 2;
        QTest::newRow("Greek without marks") << QString::fromUtf8("λογος") << "greek" << 3;
        // The sign is appended by its code point because it is hard to tell from other marks in an
        // editor. One such character, or one Latin letter as in the next row, takes the band away
        // from a word that would have band 3.
        QTest::newRow("Greek numeral sign") << QString::fromUtf8("λογος") + QChar(0x0375) << "greek" << 0;
        QTest::newRow("Greek with Latin") << QString::fromUtf8("λογοςa") << "greek" << 0;
        QTest::newRow("one letter") << QString::fromUtf8("ὁ") << "greek" << 1;
        QTest::newRow("nine letters") << QString::fromUtf8("ἀποστολος") << "greek" << 5;
        // An empty word must give no band and raise no error.
        QTest::newRow("empty") << QString() << "greek" << 0;
    }

    void readingBand()
    {
        QFETCH(QString, word);
        QFETCH(QString, language);
        QFETCH(int, band);
        const BiblicalLanguage lang = biblicalLanguageFromId(language);
        QCOMPARE(SimpleReadingScore::band(word, lang).value_or(0), band);
        const auto unit = SimpleReadingScore::unit(word, lang);
        // A word has a unit exactly when it has a band, so the two functions have to accept and
        // refuse the same words.
        QCOMPARE(unit.has_value(), band != 0);
        if (unit) {
            // For a band 3 word this is "decoding-v1:b3:" and the digest of the normalized text.
            // Spellings that normalize alike in the same band therefore share one unit.
            QCOMPARE(*unit, QStringLiteral("decoding-v1:b%1:").arg(band) +
                                crypto::sha256Hex(SimpleReadingScore::normalize(word).toUtf8()));
        }
    }

    void normalizeDropsMarksAndDirection()
    {
        // The input wraps two letters in spaces, a right-to-left mark, a Hebrew accent (U+0591)
        // and an embedding control (U+202A). Only the letters may remain.
        QCOMPARE(SimpleReadingScore::normalize(QStringLiteral(" \u200Fא\u0591\u202Aב ")), QStringLiteral("אב"));
    }

    void morphologyUnit_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("dimension");
        QTest::addColumn<int>("band");
        QTest::addColumn<bool>("valid");
        // Dimension and band are checked as a pair: person is refused with band 3 and accepted
        // with band 2, while whole is accepted with band 3.
        QTest::newRow("person with band 3") << "λόγος" << "person" << 3 << false;
        QTest::newRow("person with band 2") << "λόγος" << "person" << 2 << true;
        QTest::newRow("whole with band 3") << "λόγος" << "whole" << 3 << true;
        QTest::newRow("unknown dimension") << "λόγος" << "aspect" << 3 << false;
        QTest::newRow("blank word") << " " << "whole" << 3 << false;
        QTest::newRow("band 6") << "λόγος" << "whole" << 6 << false;
    }

    void morphologyUnit()
    {
        QFETCH(QString, word);
        QFETCH(QString, dimension);
        QFETCH(int, band);
        QFETCH(bool, valid);
        QString unit;
        // If the call throws, the assignment inside the lambda does not happen, so the unit is
        // compared only for valid rows.
        const QString error = errorOf([&] { unit = SimpleMorphologyScore::unit(word, dimension, band); });
        QCOMPARE(error, valid ? QString() : QStringLiteral("Invalid morphology question"));
        if (valid) {
            // The digest covers the word and the dimension joined by a bar, as in "λόγος|whole",
            // and the dimension also stands in the readable part. The same word asked in two
            // dimensions gives two units.
            QCOMPARE(unit, QStringLiteral("morph-v1:b%1:%2:").arg(band).arg(dimension) +
                               crypto::sha256Hex((word + QLatin1Char('|') + dimension).toUtf8()));
        }
    }

    void parseBandOfResolutions_data()
    {
        QTest::addColumn<QStringList>("dimensions");   // token dimensions of one segment
        QTest::addColumn<int>("segments");
        QTest::addColumn<bool>("compound");
        QTest::addColumn<int>("occurrences");
        QTest::addColumn<bool>("unresolved");
        QTest::addColumn<int>("band");
        // The band follows the number of different dimensions: one or two give 1, four give 3 and
        // seven give 5. Language does not count, and on its own it yields no band. A second
        // "number" adds nothing, so that row stays at band 1.
        QTest::newRow("part of speech only") << QStringList{"language", "partOfSpeech"} << 1 << false << 5 << false << 1;
        QTest::newRow("two dimensions") << QStringList{"partOfSpeech", "number"} << 1 << false << 5 << false << 1;
        QTest::newRow("four dimensions") << QStringList{"partOfSpeech", "gender", "number", "state"} << 1 << false << 5 << false << 3;
        QTest::newRow("seven dimensions")
            << QStringList{"partOfSpeech", "stem", "tenseForm", "person", "gender", "number", "voice"} << 1 << false << 5 << false << 5;
        QTest::newRow("repeated dimension") << QStringList{"partOfSpeech", "number", "number"} << 1 << false << 5 << false << 1;
        QTest::newRow("language only") << QStringList{"language"} << 1 << false << 5 << false << 0;
        // From here on, each row changes one condition of the "two dimensions" row, which has band
        // 1. Each change alone must be enough to remove the band.
        QTest::newRow("compound") << QStringList{"partOfSpeech", "number"} << 1 << true << 5 << false << 0;
        QTest::newRow("never seen") << QStringList{"partOfSpeech", "number"} << 1 << false << 0 << false << 0;
        QTest::newRow("two segments") << QStringList{"partOfSpeech", "number"} << 2 << false << 5 << false << 0;
        QTest::newRow("unresolved token") << QStringList{"partOfSpeech", "number"} << 1 << false << 5 << true << 0;
    }

    void parseBandOfResolutions()
    {
        QFETCH(QStringList, dimensions);
        QFETCH(int, segments);
        QFETCH(bool, compound);
        QFETCH(int, occurrences);
        QFETCH(bool, unresolved);
        QFETCH(int, band);
        MorphCodeResolution resolution;
        // The segments are identical copies, so the "two segments" row differs from its model only
        // in their number.
        for (int s = 0; s < segments; ++s) {
            MorphLabelSegment segment;
            MorphCodeInterpretation interpretation;
            interpretation.isCompound = compound;
            interpretation.occurrenceCount = occurrences;
            segment.interpretation = interpretation;
            for (const QString& d : dimensions) {
                MorphLabelToken token;
                for (auto dim : allMorphLabelDimensions) {
                    // A row may use either spelling of a dimension. A name that matches neither
                    // leaves the token's dimension at its initial value without an error, so rows
                    // must spell names exactly.
                    if (toString(dim) == d || name(dim) == d)
                        token.dimension = dim;
                }
                token.isResolved = !unresolved;
                segment.tokens.push_back(token);
            }
            resolution.segments.push_back(segment);
        }
        QCOMPARE(SimpleMorphologyScore::parseBand(resolution).value_or(0), band);
    }

    void retainedBand_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<int>("band");
        const QString reading = QStringLiteral("simple-pointed-decoding-v1");
        const QString morph = QStringLiteral("simple-morphology-recognition-v1");
        const QString sentence = QStringLiteral("simple-hebrew-sentence-meaning-v1");
        // The unit id carries language letter, field, scheme, band and digest; the expected 4 is
        // the "b4" inside it. Each of the next four rows alters one value, and that is enough to
        // lose the band.
        QTest::newRow("reading") << "reading" << "zozidivadi.decoding-recognition" << reading << "reading"
                                 << "H:reading:decoding-v1:b4:" + kDigest << 4;
        QTest::newRow("reading, other policy") << "reading" << "placement.decoding-recognition" << morph << "reading"
                                               << "H:reading:decoding-v1:b4:" + kDigest << 0;
        QTest::newRow("reading, upper-case digest") << "reading" << "placement.decoding-recognition" << reading << "reading"
                                                    << "H:reading:decoding-v1:b4:" + kDigest.toUpper() << 0;
        QTest::newRow("reading, vocabulary template") << "reading" << "zidiz.gloss-recognition" << reading << "reading"
                                                      << "H:reading:decoding-v1:b4:" + kDigest << 0;
        QTest::newRow("reading, other field") << "reading" << "placement.decoding-recognition" << reading << "vocabulary"
                                              << "H:reading:decoding-v1:b4:" + kDigest << 0;
        // The two parsing templates accept opposite kinds of question: the placement one takes the
        // whole parse and refuses person, the dik-duk one takes person and refuses whole.
        QTest::newRow("placement whole") << "morphology" << "placement.parse-recognition" << morph << "morphology"
                                         << "G:morphology:morph-v1:b3:whole:" + kDigest << 3;
        QTest::newRow("placement person") << "morphology" << "placement.parse-recognition" << morph << "morphology"
                                          << "G:morphology:morph-v1:b2:person:" + kDigest << 0;
        QTest::newRow("dik-duk person 2") << "morphology" << "dik-duk.feature-recognition" << morph << "morphology"
                                          << "A:morphology:morph-v1:b2:person:" + kDigest << 2;
        // The same limit as in the unit() rows applies when reading stored evidence: person does
        // not go with band 3.
        QTest::newRow("dik-duk person 3") << "morphology" << "dik-duk.feature-recognition" << morph << "morphology"
                                          << "A:morphology:morph-v1:b3:person:" + kDigest << 0;
        QTest::newRow("dik-duk whole") << "morphology" << "dik-duk.feature-recognition" << morph << "morphology"
                                       << "A:morphology:morph-v1:b3:whole:" + kDigest << 0;
        // A sentence id holds no band number, so 3 has to come from the sentence itself. Only the
        // Hebrew prefix is accepted, and an unlisted sentence gives no band.
        QTest::newRow("sentence gen-4-8") << "comprehension" << "placement.sentence-meaning" << sentence << "comprehension"
                                          << "H:comprehension:sentence-v1:gen-4-8" << 3;
        QTest::newRow("sentence in Greek") << "comprehension" << "placement.sentence-meaning" << sentence << "comprehension"
                                           << "G:comprehension:sentence-v1:gen-4-8" << 0;
        QTest::newRow("sentence in Aramaic") << "comprehension" << "placement.sentence-meaning" << sentence << "comprehension"
                                             << "A:comprehension:sentence-v1:gen-4-8" << 0;
        QTest::newRow("unknown sentence") << "comprehension" << "placement.sentence-meaning" << sentence << "comprehension"
                                          << "H:comprehension:sentence-v1:gen-1-1" << 0;
    }

    void retainedBand()
    {
        QFETCH(QString, family);
        QFETCH(QString, templateId);
        QFETCH(QString, policy);
        QFETCH(QString, field);
        QFETCH(QString, unitId);
        QFETCH(int, band);
        const json e = evidence(templateId, policy, field, unitId);
        // The last branch takes every family other than reading and morphology, so a misspelled
        // family in a row would end up in the comprehension check.
        const auto got = family == u"reading"      ? SimpleReadingScore::retainedBand(e)
                         : family == u"morphology" ? SimpleMorphologyScore::retainedBand(e)
                                                   : SimpleComprehensionScore::retainedBand(e);
        QCOMPARE(got.value_or(0), band);
    }

    void retainedBandNeedsOneUnitAndObjects()
    {
        json two = evidence(QStringLiteral("placement.decoding-recognition"), QStringLiteral("simple-pointed-decoding-v1"),
                            QStringLiteral("reading"), "H:reading:decoding-v1:b4:" + kDigest);
        // Repeats the one valid unit. Even two equal units give no band, though the record is well
        // formed, so this case returns empty and does not throw.
        two["content"]["knowledgeUnits"].push_back(two["content"]["knowledgeUnits"][0]);
        QVERIFY(!SimpleReadingScore::retainedBand(two));
        // Wrongly shaped evidence must raise an error, unlike evidence that merely does not
        // qualify. The copy still holds two units, so the error has to take precedence over the
        // quiet "no band" answer.
        json corrupt = two;
        corrupt["selection"] = "x";
        QVERIFY(!errorOf([&] { SimpleReadingScore::retainedBand(corrupt); }).isEmpty());
        // Starts again from the undamaged copy, so that the second error can only come from the
        // unit list being an object.
        corrupt = two;
        corrupt["content"]["knowledgeUnits"] = json::object();
        QVERIFY(!errorOf([&] { SimpleMorphologyScore::retainedBand(corrupt); }).isEmpty());
    }

    void realCorpusReadingBands_data()
    {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("verse");
        QTest::addColumn<int>("wordNum");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("band");
        // The coordinates are book, verse and word; the chapter is fixed at 1 in the query.
        QTest::newRow("Genesis 1:1 first word") << 1 << 1 << 1 << "hebrew" << 3;
        // The verse-end mark is stored with this word, and it costs the word its band just as the
        // maqaf does in the handwritten rows.
        QTest::newRow("Genesis 1:1 last word, sof pasuq") << 1 << 1 << 7 << "hebrew" << 0;
        QTest::newRow("John 1:1 logos") << 43 << 1 << 5 << "greek" << 3;
        QTest::newRow("John 1:1 article") << 43 << 1 << 4 << "greek" << 1;
    }

    void realCorpusReadingBands()
    {
        // Runs before the database is opened, so a machine without the corpus reports a skipped
        // test and not a failure.
        if (!QFileInfo(corpusPath()).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(corpusPath())));
        QFETCH(int, book);
        QFETCH(int, verse);
        QFETCH(int, wordNum);
        QFETCH(QString, language);
        QFETCH(int, band);
        // Read-only access keeps the test from altering the corpus file.
        auto db = sql::Database::open(corpusPath(), {sql::OpenMode::ReadOnly});
        const auto row = db->queryOne(QStringLiteral("SELECT original_word FROM verse_words WHERE book_id = ? AND "
                                                     "chapter = 1 AND verse = ? AND word_num = ?"),
                                      {book, verse, wordNum});
        // Must come before the row is dereferenced: QVERIFY leaves the test when the word is not
        // found.
        QVERIFY(row);
        QCOMPARE(SimpleReadingScore::band(row->text(QStringLiteral("original_word")), biblicalLanguageFromId(language))
                     .value_or(0),
                 band);
    }

    void realCorpusParseBands_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("band");
        // Verb: part of speech, stem, tense, person, gender, number.
        QTest::newRow("simple verb code") << "HVqp3ms" << 5;
        // The slash joins two parts, and such a code gets no band, in line with the compound row
        // of the handwritten resolutions.
        QTest::newRow("compound code") << "HR/Ncfsa" << 0;
        QTest::newRow("never seen in the corpus") << "AAafpd" << 0;
    }

    // Takes the path that parseBandOfResolutions leaves out: there the resolution is put together
    // by hand, here the resolver builds it from the code and the corpus table.
    void realCorpusParseBands()
    {
        if (!QFileInfo(corpusPath()).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(corpusPath())));
        QFETCH(QString, code);
        QFETCH(int, band);
        auto db = sql::Database::open(corpusPath(), {sql::OpenMode::ReadOnly});
        std::vector<MorphCodeInterpretation> interpretations;
        for (const auto& row : db->query(QStringLiteral("SELECT * FROM morph_code_interpreter ORDER BY sort_order")))
            interpretations.push_back(MorphCodeInterpretation::fromMap(row));
        // The list is moved into the resolver and must not be used after this line.
        const MorphLabelResolver resolver(std::move(interpretations));
        QCOMPARE(SimpleMorphologyScore::parseBand(resolver.resolve(code)).value_or(0), band);
    }
};

// Q_OBJECT is used in a source file here, so the generated moc file has to be included after the
// class; without it the class's meta-object code would be missing at link time.
ZYV_QTEST_GUILESS_MAIN(TestFieldScores)
} // namespace tst_field_scores
#include "tst_field_scores.moc"
