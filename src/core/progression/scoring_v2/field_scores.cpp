/*
 * Rates a learner's skill from recognition answers and derives the 1..5 difficulty bands that the
 * rating works with. A band becomes a point on the rating scale, that point and the current rating
 * give the expected success, and the gap between expectation and answer moves the rating. The
 * reading, morphology and comprehension helpers find the band of a new question or recover it from
 * retained evidence. Across these helpers an empty optional means "not gradable here" or "not of
 * this family", while exceptions mark corrupt stored data or invalid arguments. Rating state
 * changes only in observe, so answers must be replayed in time order.
 */
#include "core/progression/scoring_v2/field_scores.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/crypto/crypto.h"
#include "utils/morph_label_resolver.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace zyv {

namespace {

// The version strings are matched against stored evidence in familyUnitId, so editing the reading,
// morphology or comprehension one makes evidence kept under the old string yield no band.
// SimpleFieldScore keeps a pointer to its profile, which static storage keeps valid.
const SimpleDifficultyProfile kVocabulary{"simple-vocabulary-recognition-v1", LanguageSkill::vocabulary, 4};
const SimpleDifficultyProfile kReading{"simple-pointed-decoding-v1", LanguageSkill::reading, 2};
const SimpleDifficultyProfile kMorphology{"simple-morphology-recognition-v1", LanguageSkill::morphology, 3};
const SimpleDifficultyProfile kComprehension{"simple-hebrew-sentence-meaning-v1", LanguageSkill::comprehension, 3};

bool isReadingTemplate(const QString& t)
{
    return t == QLatin1String("placement.decoding-recognition") || t == QLatin1String("zozidivadi.decoding-recognition");
}

bool isMorphologyTemplate(const QString& t)
{
    return t == QLatin1String("placement.parse-recognition") || t == QLatin1String("dik-duk.feature-recognition");
}

bool isComprehensionTemplate(const QString& t)
{
    return t == QLatin1String("placement.sentence-meaning");
}

// These blocks also hold signs that are not letters, so band() checks isLetter as well.
bool isGreekLetterClass(char16_t c)
{
    return (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF);
}

// The range includes the final letter forms, so they count toward word length like the others.
bool isHebrewLetterClass(char16_t c)
{
    return c >= 0x05D0 && c <= 0x05EA;
}

// Combining accents occur when text is decomposed. They are accepted but not counted, so an
// accented vowel is one letter in either form.
bool isGreekMark(char16_t c)
{
    return c >= 0x0300 && c <= 0x036F;
}

// The gaps are deliberate for band(): maqaf (05BE), paseq (05C0) and sof pasuq (05C3) fall between
// the listed points and so reject the word.
bool isHebrewMark(char16_t c)
{
    return (c >= 0x05B0 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C7;
}

// Narrower than isHebrewMark: dagesh, meteg, rafe and the shin and sin dots do not prove that a
// word is pointed with vowels.
bool isHebrewVowel(char16_t c)
{
    return (c >= 0x05B0 && c <= 0x05BB) || c == 0x05C7;
}

// The single knowledge unit of the family's field, when the evidence is of the family: the common
// frame of every retained band. Members of the wrong container type are corrupt rows.
std::optional<QString> familyUnitId(const json& evidence, const SimpleDifficultyProfile& profile,
                                    bool (*isFamilyTemplate)(const QString&), QString* templateId)
{
    // The container checks come before the template test, so a malformed row throws even if it
    // belongs to another family.
    const json& content = jsonutil::memberOrNull(evidence, "content");
    const json& selection = jsonutil::memberOrNull(evidence, "selection");
    if (!content.is_object() || !selection.is_object())
        throw ScoringFormatError(QStringLiteral("Malformed retained evidence"));
    const json& units = jsonutil::memberOrNull(content, "knowledgeUnits");
    if (!units.is_array())
        throw ScoringFormatError(QStringLiteral("Malformed retained evidence"));
    const QString tmpl = textOf(jsonutil::memberOrNull(content, "templateId"));
    if (!isFamilyTemplate(tmpl))
        return std::nullopt;
    const json& policy = jsonutil::memberOrNull(selection, "probePolicyVersion");
    if (!policy.is_string() || textOf(policy) != QLatin1String(profile.policyVersion))
        return std::nullopt;
    // The caller reads one band from one unit id, so evidence with no unit or several has no
    // single answer and is passed over.
    if (units.size() != 1 || !units.front().is_object())
        return std::nullopt;
    const json& unit = units.front();
    const json& field = jsonutil::memberOrNull(unit, "field");
    if (!field.is_string() || textOf(field) != toWireId(profile.skill))
        return std::nullopt;
    const json& unitId = jsonutil::memberOrNull(unit, "unitId");
    if (!unitId.is_string())
        return std::nullopt;
    // Written only once all checks have passed; on an empty result the caller's string is
    // unchanged.
    if (templateId)
        *templateId = tmpl;
    return textOf(unitId);
}

} // namespace

// Bands sit 200 points apart: 100, 300, 500, 700 and 900. The starting rating of 500 is therefore
// the anchor of band 3.
double SimpleDifficultyProfile::anchor(int band)
{
    if (band < 1 || band > 5)
        throw ScoringArgumentValueError(QStringLiteral("band"), band);
    return 100.0 + 200.0 * (band - 1);
}

const SimpleDifficultyProfile& SimpleDifficultyProfile::vocabulary() { return kVocabulary; }
const SimpleDifficultyProfile& SimpleDifficultyProfile::reading() { return kReading; }
const SimpleDifficultyProfile& SimpleDifficultyProfile::morphology() { return kMorphology; }
const SimpleDifficultyProfile& SimpleDifficultyProfile::comprehension() { return kComprehension; }

const SimpleDifficultyProfile& SimpleDifficultyProfile::forTemplate(const QString& templateId)
{
    if (isComprehensionTemplate(templateId))
        return kComprehension;
    if (isReadingTemplate(templateId))
        return kReading;
    if (isMorphologyTemplate(templateId))
        return kMorphology;
    return kVocabulary;
}

const SimpleDifficultyProfile& SimpleDifficultyProfile::forSkill(LanguageSkill skill)
{
    // Vocabulary shares the final return with any value not listed here.
    switch (skill) {
    case LanguageSkill::reading:
        return kReading;
    case LanguageSkill::morphology:
        return kMorphology;
    case LanguageSkill::comprehension:
        return kComprehension;
    case LanguageSkill::vocabulary:
        break;
    }
    return kVocabulary;
}

SimpleFieldScore::SimpleFieldScore(const SimpleDifficultyProfile& profile) : m_profile(&profile) {}

SimpleFieldScore SimpleFieldScore::restore(const SimpleDifficultyProfile& profile, double rating, int observationCount,
                                           QSet<QString> units, QSet<int> bands, QHash<QString, int64_t> lastCountedAt)
{
    // NaN compares false with both bounds, so the range tests alone would let it through; isfinite
    // stops it.
    if (!std::isfinite(rating) || rating < 0.0 || rating > 999.0 || observationCount < 0)
        throw ScoringFormatError(QStringLiteral("Invalid score checkpoint"));
    SimpleFieldScore score(profile);
    score.m_rating = rating;
    score.m_observationCount = observationCount;
    score.m_units = std::move(units);
    score.m_bands = std::move(bands);
    score.m_lastCountedAt = std::move(lastCountedAt);
    return score;
}

// A logistic curve raised to the guessing floor of 1 / choiceCount. With 4 choices and the rating
// on the anchor, the result is 0.25 + 0.75 * 0.5 = 0.625; far below the anchor it approaches 0.25,
// not 0.
double SimpleFieldScore::expectedSuccess(int band, int choiceCount, double rating)
{
    if (!std::isfinite(rating) || band < 1 || band > 5 || choiceCount < 2)
        throw ScoringArgumentError(QStringLiteral("Invalid recognition difficulty"));
    const double guess = 1.0 / choiceCount;
    return guess + (1.0 - guess) / (1.0 + std::exp((SimpleDifficultyProfile::anchor(band) - rating) / 150.0));
}

void SimpleFieldScore::observe(int64_t atMs, int band, int choiceCount, bool firstAttemptCorrect, bool fresh,
                               const QString& unitKey)
{
    if (unitKey.trimmed().isEmpty() || atMs < 0)
        throw ScoringArgumentError(QStringLiteral("Invalid scoring observation"));
    // Runs first, so a malformed question fails even when it would not be counted.
    const double p = expectedSuccess(band, choiceCount, m_rating);
    if (!fresh)
        return;
    const auto last = m_lastCountedAt.constFind(unitKey);
    // An ignored answer leaves the stored time alone, so repeats do not extend the window. Exactly
    // 24 hours later counts again; a time earlier than the stored one gives a negative difference
    // and is ignored.
    if (last != m_lastCountedAt.constEnd() && atMs - *last < kRecountWindowMs)
        return;
    m_lastCountedAt.insert(unitKey, atMs);
    // The first 20 counted answers move the rating twice as fast as later ones, so a new score
    // leaves its starting value quickly.
    const double k = m_observationCount < 20 ? 64.0 : 32.0;
    // At rating 500, band 3 and 4 choices, p is 0.625, so a first answer gives +24 if right and
    // -40 if wrong. At band 1, p is about 0.951: a right answer leaves 500 and a wrong one, about
    // -61 here, is held to -8 below. Either way the answer still counts as an observation.
    double delta = k * ((firstAttemptCorrect ? 1.0 : 0.0) - p);
    // An item the learner should almost surely know gains nothing and costs at most 8 points.
    if (p >= 0.95)
        delta = firstAttemptCorrect ? 0.0 : std::max(delta, -8.0);
    m_rating = std::clamp(m_rating + delta, 0.0, 999.0);
    ++m_observationCount;
    m_units.insert(unitKey);
    m_bands.insert(band);
}

// A product, so a lack in one factor cannot be made up by another: 50 answers over 25 units and 3
// bands give 0.5 * 0.5 * 0.6 = 0.15.
double SimpleFieldScore::confidence() const
{
    return std::min(1.0, m_observationCount / 100.0) * std::min(1.0, m_units.size() / 50.0) * (m_bands.size() / 5.0);
}

// Drops Hebrew cantillation accents and invisible direction marks, so the same word copied from
// differently marked texts gets the same digest. Vowel points stay.
QString SimpleReadingScore::normalize(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString out;
    out.reserve(trimmed.size());
    for (const QChar ch : trimmed) {
        const char16_t c = ch.unicode();
        if ((c >= 0x0591 && c <= 0x05AF) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E))
            continue;
        out.append(ch);
    }
    return out;
}

std::optional<int> SimpleReadingScore::band(const QString& text, BiblicalLanguage language)
{
    const QString n = normalize(text);
    if (n.isEmpty())
        return std::nullopt;
    const bool greek = language == BiblicalLanguage::greek;
    int inClass = 0;
    int letters = 0;
    bool vowel = false;
    for (const QChar ch : n) {
        const char16_t c = ch.unicode();
        if (ch.isSpace())
            return std::nullopt;
        if (greek ? isGreekLetterClass(c) : isHebrewLetterClass(c)) {
            ++inClass;
            if (ch.isLetter())
                ++letters;
            continue;
        }
        // Whatever is neither a letter of the class nor one of its marks (maqaf, sof pasuq,
        // punctuation, Latin) rejects the word.
        if (!(greek ? isGreekMark(c) : isHebrewMark(c)))
            return std::nullopt;
        if (isHebrewVowel(c))
            vowel = true;
    }
    // The counts differ when the word holds a non-letter from the Greek blocks, such as the Greek
    // question mark at 037E; that word is rejected.
    if (letters == 0 || letters != inClass)
        return std::nullopt;
    if (!greek && !vowel)
        return std::nullopt;
    // Two letters make one band: 1 or 2 letters give band 1, 3 or 4 give 2, and 9 or more give 5.
    return std::clamp((letters + 1) / 2, 1, 5);
}

std::optional<QString> SimpleReadingScore::unit(const QString& text, BiblicalLanguage language)
{
    const auto b = band(text, language);
    if (!b)
        return std::nullopt;
    return QStringLiteral("decoding-v1:b%1:").arg(*b) + crypto::sha256Hex(normalize(text).toUtf8());
}

std::optional<int> SimpleReadingScore::retainedBand(const json& evidence)
{
    // Stored ids carry a language letter and the field name ahead of what unit() builds. The band
    // is read from the id, since the digest cannot give the word back.
    static const QRegularExpression pattern(QStringLiteral("^[HAG]:reading:decoding-v1:b([1-5]):[a-f0-9]{64}$"));
    const auto unitId = familyUnitId(evidence, kReading, &isReadingTemplate, nullptr);
    if (!unitId)
        return std::nullopt;
    const auto match = pattern.match(*unitId);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

std::optional<int> SimpleMorphologyScore::dimensionBand(const QString& dimension)
{
    static const QHash<QString, int> bands = {
        {QStringLiteral("part_of_speech"), 1}, {QStringLiteral("person"), 2}, {QStringLiteral("gender"), 2},
        {QStringLiteral("number"), 2},         {QStringLiteral("case"), 3},   {QStringLiteral("state"), 3},
        {QStringLiteral("stem"), 4},           {QStringLiteral("tense_form"), 4}, {QStringLiteral("voice"), 4},
        {QStringLiteral("mood"), 4},
    };
    const auto it = bands.constFind(dimension);
    if (it == bands.constEnd())
        return std::nullopt;
    return *it;
}

// Grades a whole-word parse by how many distinct dimensions it asks for, leaving out language. One
// or two give band 1, five give 4, and six or more give 5.
std::optional<int> SimpleMorphologyScore::parseBand(const MorphCodeResolution& resolution)
{
    if (resolution.segments.size() != 1 || !resolution.unresolvedTokens().empty())
        return std::nullopt;
    const MorphLabelSegment& segment = resolution.segments.front();
    if (!segment.interpretation || segment.interpretation->isCompound || segment.interpretation->occurrenceCount <= 0)
        return std::nullopt;
    std::set<MorphLabelDimension> dimensions;
    for (const MorphLabelToken& token : resolution.tokens()) {
        if (token.dimension != MorphLabelDimension::language)
            dimensions.insert(token.dimension);
    }
    if (dimensions.empty())
        return std::nullopt;
    return std::clamp(static_cast<int>(dimensions.size()) - 1, 1, 5);
}

QString SimpleMorphologyScore::unit(const QString& word, const QString& dimension, int band)
{
    if (word.trimmed().isEmpty() || band < 1 || band > 5)
        throw ScoringArgumentError(QStringLiteral("Invalid morphology question"));
    // An unknown dimension yields an empty optional, which never equals a band, so it throws too.
    // "whole" has no fixed band and takes the caller's.
    if (dimension != QLatin1String("whole") && dimensionBand(dimension) != band)
        throw ScoringArgumentError(QStringLiteral("Invalid morphology question"));
    const QString digest = crypto::sha256Hex((SimpleReadingScore::normalize(word) + QLatin1Char('|') + dimension).toUtf8());
    return QStringLiteral("morph-v1:b%1:").arg(band) + dimension + QLatin1Char(':') + digest;
}

std::optional<int> SimpleMorphologyScore::retainedBand(const json& evidence)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[HAG]:morphology:morph-v1:b([1-5]):([a-z_]+):[a-f0-9]{64}$"));
    QString templateId;
    const auto unitId = familyUnitId(evidence, kMorphology, &isMorphologyTemplate, &templateId);
    if (!unitId)
        return std::nullopt;
    const auto match = pattern.match(*unitId);
    if (!match.hasMatch())
        return std::nullopt;
    const int band = match.captured(1).toInt();
    const QString dimension = match.captured(2);
    // A whole parse has no table entry to check against, so its stored band stands. A single
    // feature must still agree with the table: "stem" passes with b4 and is dropped with b3, so
    // changing a table band also drops older evidence.
    if (templateId == QLatin1String("placement.parse-recognition"))
        return dimension == QLatin1String("whole") ? std::optional<int>(band) : std::nullopt;
    return dimensionBand(dimension) == band ? std::optional<int>(band) : std::nullopt;
}

std::optional<int> SimpleComprehensionScore::sentenceBand(const QString& sentenceId)
{
    static const QHash<QString, int> bands = {
        {QStringLiteral("gen-1-5"), 1},  {QStringLiteral("gen-3-9"), 1},   {QStringLiteral("gen-29-11"), 1},
        {QStringLiteral("gen-25-28"), 1}, {QStringLiteral("gen-2-18"), 2}, {QStringLiteral("gen-18-15"), 2},
        {QStringLiteral("gen-4-8"), 3},  {QStringLiteral("gen-37-3"), 3},
    };
    const auto it = bands.constFind(sentenceId);
    if (it == bands.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<int> SimpleComprehensionScore::retainedBand(const json& evidence)
{
    // Unlike the other families, the id holds no band. It is looked up by sentence, so a change to
    // the table regrades retained evidence, and removing a sentence leaves its evidence without a
    // band.
    static const QString prefix = QStringLiteral("H:comprehension:sentence-v1:");
    const auto unitId = familyUnitId(evidence, kComprehension, &isComprehensionTemplate, nullptr);
    if (!unitId || !unitId->startsWith(prefix))
        return std::nullopt;
    return sentenceBand(unitId->mid(prefix.size()));
}

} // namespace zyv
