/*
 * Translates compact morphology codes into readable values, one per dimension. resolve splits a
 * code into segments, finds a stored interpretation for each by its raw code, and turns that row's
 * values into tokens. Stored labels and built-in tables compete for each label, and the qualified
 * table has the last word. m_optionKeys and m_dimensionCache run parallel to m_interpretations by
 * row number, so the rows must stay in place after construction. The caches are filled on demand
 * inside const methods and take no lock here.
 */
#include "utils/morph_label_resolver.h"
#include "platform/records/text_presence.h"

#include "utils/morph_label_tables.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringBuilder>
#include <QStringList>

#include <algorithm>
#include <QStringList>

namespace zyv {

namespace tables = morph_tables;
using Dim = MorphLabelDimension;
using Value = MorphLabelDimensionValue;

// The heading shown to the user. It plays no part in lookups, unlike the result of name.
QString label(MorphLabelDimension dimension)
{
    switch (dimension) {
    case Dim::language: return QStringLiteral("Language");
    case Dim::partOfSpeech: return QStringLiteral("Part of speech");
    case Dim::stem: return QStringLiteral("Stem / binyan");
    case Dim::tenseForm: return QStringLiteral("Tense / form");
    case Dim::voice: return QStringLiteral("Voice");
    case Dim::mood: return QStringLiteral("Mood");
    case Dim::subjectPgn: return QStringLiteral("Subject PGN");
    case Dim::suffixPgn: return QStringLiteral("Suffix PGN");
    case Dim::person: return QStringLiteral("Person");
    case Dim::gender: return QStringLiteral("Gender");
    case Dim::number: return QStringLiteral("Number");
    case Dim::grammaticalCase: return QStringLiteral("Case");
    case Dim::state: return QStringLiteral("State");
    case Dim::properType: return QStringLiteral("Type");
    }
    return {};
}

// These strings are part of the qualified table's keys and of the options cache key. Changing one
// without the table would make its qualified labels silently unreachable.
QString name(MorphLabelDimension dimension)
{
    switch (dimension) {
    case Dim::language: return QStringLiteral("language");
    case Dim::partOfSpeech: return QStringLiteral("partOfSpeech");
    case Dim::stem: return QStringLiteral("stem");
    case Dim::tenseForm: return QStringLiteral("tenseForm");
    case Dim::voice: return QStringLiteral("voice");
    case Dim::mood: return QStringLiteral("mood");
    case Dim::subjectPgn: return QStringLiteral("subjectPgn");
    case Dim::suffixPgn: return QStringLiteral("suffixPgn");
    case Dim::person: return QStringLiteral("person");
    case Dim::gender: return QStringLiteral("gender");
    case Dim::number: return QStringLiteral("number");
    case Dim::grammaticalCase: return QStringLiteral("grammaticalCase");
    case Dim::state: return QStringLiteral("state");
    case Dim::properType: return QStringLiteral("properType");
    }
    return {};
}

QString toString(MorphLabelDimension dimension)
{
    return QStringLiteral("MorphLabelDimension.") + name(dimension);
}

QString MorphLabelDimensionValue::displayLabel() const
{
    // No dimension is passed on, so a blank label falls back to the code itself and not to a
    // table.
    return MorphLabelResolver::labelFor(code, label);
}

QString MorphLabelToken::display() const
{
    // The qualifier is needed because the member label hides the free function of that name. The
    // result reads like "Gender: Masculine".
    return zyv::label(dimension) + QStringLiteral(": ") + label;
}

// ---- resolution ----

std::vector<MorphLabelToken> MorphCodeResolution::tokens() const
{
    std::vector<MorphLabelToken> out;
    for (const auto& segment : segments)
        out.insert(out.end(), segment.tokens.begin(), segment.tokens.end());
    return out;
}

// Picks the tokens that resolveDimensions or resolveSegment left without a label fit to offer, in
// segment order.
std::vector<MorphLabelToken> MorphCodeResolution::unresolvedTokens() const
{
    std::vector<MorphLabelToken> out;
    for (const auto& segment : segments) {
        for (const auto& token : segment.tokens) {
            if (!token.isResolved)
                out.push_back(token);
        }
    }
    return out;
}

// The language is said once for the whole code; every other value belongs to its own segment, so
// that a suffix's "Singular" is not dropped because the verb before it is singular too.
namespace {
// `line` turns a token into its text, so the tooltip and the compact label share one set of rules.
// With codes, each segment's block starts with the segment's code.
template <typename Line>
QStringList segmentLines(const std::vector<MorphLabelSegment>& segments, Line line, bool withCodes)
{
    QStringList out;
    QSet<QString> languages;
    for (const auto& segment : segments) {
        QStringList lines;
        if (withCodes)
            lines << segment.code;
        for (const auto& token : segment.tokens) {
            const QString text = line(token);
            // The set remembers languages from earlier segments and from this one; the search in
            // `out` also catches a language line that equals some line already written.
            if (token.dimension == MorphLabelDimension::language && (languages.contains(text) || out.contains(text)))
                continue;
            if (token.dimension == MorphLabelDimension::language)
                languages.insert(text);
            lines << text;
        }
        // Repeats are removed within one segment only, before its lines join the rest.
        lines.removeDuplicates();
        out << lines;
    }
    return out;
}
} // namespace

QString MorphCodeResolution::tooltipText() const
{
    QStringList lines{code};
    // With a single segment its code would mostly repeat the first line, so segment codes appear
    // from two segments on.
    lines << segmentLines(segments, [](const MorphLabelToken& t) { return t.display(); }, segments.size() >= 2);
    // With one segment the whole list can be freed of repeats. With several, that would also drop
    // a value the second segment rightly shares with the first.
    if (segments.size() < 2)
        lines.removeDuplicates();
    return lines.join(u'\n');
}

QString MorphCodeResolution::compactLabel() const
{
    const QStringList labels = segmentLines(segments, [](const MorphLabelToken& t) { return t.label; }, false);
    // No labels means no segments, as for a code made up of separators; the code is then shown as
    // it is.
    if (labels.isEmpty())
        return code;
    return labels.join(QStringLiteral(" - "));
}

const MorphCodeResolution& MorphCodeResolution::empty()
{
    // One shared object, so callers can hold a reference to the empty result without owning
    // anything.
    static const MorphCodeResolution none;
    return none;
}

// ---- helpers ----

namespace {

// Absent and blank both give an empty string, so the comparisons below need no separate test for
// absence.
QString trimmedOf(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// Key parts are used as stored; an absent one is written as the text null.
QString keyPart(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}

const QRegularExpression& segmentSeparators()
{
    // Segments are parted by a slash, a backslash or a plus sign.
    static const QRegularExpression re(QStringLiteral("[/\\\\+]"));
    return re;
}

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// An absent language counts as neither, so the rules built on this test do not apply to such rows.
bool isHebrewOrAramaic(const MorphCodeInterpretation& i)
{
    const QString language = trimmedOf(i.languageCode);
    return language == u"H" || language == u"A";
}

bool isObjectMarkerParticle(const MorphCodeInterpretation& i)
{
    // The dimension function asks this to keep the row's own label, ahead of the rule that prefers
    // the table for the type.
    return isHebrewOrAramaic(i) && trimmedOf(i.partOfSpeechCode) == u"T"
        && trimmedOf(i.properTypeCode) == u"o";
}

bool isPersonalPronounOrSuffix(const MorphCodeInterpretation& i)
{
    const QString pos = trimmedOf(i.partOfSpeechCode);
    return isHebrewOrAramaic(i) && (pos == u"P" || pos == u"S") && trimmedOf(i.properTypeCode) == u"p";
}

bool isGreekWordSystem(const MorphCodeInterpretation& i)
{
    return i.sourceSystem == u"NT_WORD" || i.sourceSystem == u"LXX_WORD";
}

bool isGreekIndeclinableProperName(const MorphCodeInterpretation& i)
{
    // Such a name gets one fixed type value from storedDimensionsFor in place of case, number and
    // gender.
    return i.sourceSystem == u"NT_WORD" && i.rawCode.trimmed().endsWith(QStringLiteral("-PRI"))
        && trimmedOf(i.partOfSpeechCode) == u"N";
}

const tables::LabelTable* tableFor(Dim dimension)
{
    switch (dimension) {
    case Dim::language: return &tables::language();
    case Dim::stem: return &tables::stem();
    case Dim::tenseForm: return &tables::tenseForm();
    case Dim::voice: return &tables::voice();
    case Dim::mood: return &tables::mood();
    case Dim::person: return &tables::person();
    case Dim::gender: return &tables::gender();
    case Dim::number: return &tables::number();
    case Dim::grammaticalCase: return &tables::grammaticalCase();
    case Dim::state: return &tables::state();
    case Dim::properType: return &tables::properType();
    // These have no single table: a part of speech may be put together from a four-letter suffix
    // code, and the PGN labels are composed by pgnLabel. fallbackLabel handles them before it
    // comes here.
    case Dim::partOfSpeech:
    case Dim::subjectPgn:
    case Dim::suffixPgn: return nullptr;
    }
    return nullptr;
}

// The dimensions the qualified table has keys for: others are not looked up (a resolver asks for
// every value of every interpretation, and building the keys is most of that work).
bool hasQualifiedLabels(Dim dimension)
{
    // Built once and indexed by the enum's numeric value, so allMorphLabelDimensions must list
    // each dimension and the values must run from 0 without gaps.
    static const std::array<bool, allMorphLabelDimensions.size()> present = [] {
        std::array<bool, allMorphLabelDimensions.size()> out{};
        for (Dim d : allMorphLabelDimensions) {
            // The bars on both sides keep one name from matching inside another, as "person" might
            // inside a longer word.
            const QString part = u'|' + name(d) + u'|';
            out[static_cast<size_t>(d)] = std::any_of(tables::qualified().entries().begin(), tables::qualified().entries().end(),
                                                      [&](const auto& entry) { return entry.first.contains(part); });
        }
        return out;
    }();
    return present[static_cast<size_t>(dimension)];
}

// Looks for the most specific key first. For a noun's gender code M that is NT_WORD|G|N|gender|M,
// then NT_WORD|G|*|gender|M, which holds for any part of speech. The key parts are not trimmed, so
// stray blanks in a row's columns make the lookup miss.
std::optional<QString> qualifiedLabel(const MorphCodeInterpretation& i, Dim dimension, const QString& code)
{
    if (!hasQualifiedLabels(dimension))
        return std::nullopt;
    const QString language = keyPart(i.languageCode);
    const QString dimensionName = name(dimension);
    // One allocation per key (QStringBuilder).
    if (const QString* found = tables::qualified().find(i.sourceSystem % u'|' % language % u'|'
                                                        % keyPart(i.partOfSpeechCode) % u'|' % dimensionName % u'|' % code))
        return *found;
    if (const QString* found =
            tables::qualified().find(i.sourceSystem % u'|' % language % QStringLiteral("|*|") % dimensionName % u'|' % code))
        return *found;
    return std::nullopt;
}

// Ps3m: "Pronominal suffix, third person masculine singular".
std::optional<QString> suffixPartOfSpeechLabel(const QString& code)
{
    // The letters stand in the order kind, number, person, gender, while the label is read as
    // kind, person, gender, number.
    if (code.size() != 4)
        return std::nullopt;
    const QString* kind = tables::suffixKind().find(code.mid(0, 1));
    const QString* number = tables::suffixNumber().find(code.mid(1, 1));
    const QString* person = tables::suffixPerson().find(code.mid(2, 1));
    const QString* gender = tables::suffixGender().find(code.mid(3, 1));
    // One unknown letter voids the whole label; a half-translated suffix is never returned.
    if (!kind || !number || !person || !gender)
        return std::nullopt;
    return *kind + QStringLiteral(", ") + *person + u' ' + *gender + u' ' + *number;
}

std::optional<Value> dimension(Dim dim,
                               const std::optional<QString>& rawCode,
                               const std::optional<QString>& storedLabel,
                               const MorphCodeInterpretation* i)
{
    // A row without a code for this dimension yields no value at all, even if it carries a label.
    if (!hasText(rawCode))
        return std::nullopt;
    const QString code = rawCode->trimmed();
    // With a null interpretation just the general tables are asked. The qualified label is still
    // applied later, in resolveDimensions.
    const std::optional<QString> fallback = MorphLabelResolver::fallbackLabel(dim, code, i);
    const QString stored = trimmedOf(storedLabel);

    QString label;
    // The order of these branches is the rule. Lexicon parts of speech follow the table; object
    // markers and personal pronouns or suffixes keep the row's label, and must be tested before
    // the type rule, which would replace it. Everything else prefers the stored label, then the
    // table, then the bare code.
    if (dim == Dim::partOfSpeech && i && i->sourceSystem.endsWith(QStringLiteral("_LEXICON")) && fallback)
        label = *fallback;
    else if (!stored.isEmpty() && i && isObjectMarkerParticle(*i))
        label = stored;
    else if (!stored.isEmpty() && i && isPersonalPronounOrSuffix(*i))
        label = stored;
    else if (dim == Dim::properType && fallback)
        label = *fallback;
    else if (!stored.isEmpty())
        label = stored;
    else
        label = fallback.value_or(code);

    // A provisional flag: resolveDimensions sets it again by stricter rules once the final label
    // is known.
    return Value{dim, code, label, !stored.isEmpty() || fallback.has_value()};
}

void append(std::vector<Value>& out, std::optional<Value> value)
{
    // Absent values are skipped, so storedDimensionsFor can list its dimensions without testing
    // each one.
    if (value)
        out.push_back(std::move(*value));
}

// Lexicon suffix entries such as Os3m: kind, number, person and gender, nothing else.
std::optional<std::vector<Value>> otLexiconSuffixDimensions(const MorphCodeInterpretation& i)
{
    if (i.sourceSystem != u"OT_LEXICON")
        return std::nullopt;
    // Punctuation is dropped first, so only the letters and digits have to number four.
    const QString code = MorphLabelResolver::encodedOnly(i.normalizedCode);
    if (code.size() != 4)
        return std::nullopt;
    const QString kindCode = code.mid(0, 1), numberCode = code.mid(1, 1);
    const QString personCode = code.mid(2, 1), genderCode = code.mid(3, 1);
    const QString* kind = tables::lexiconSuffixKind().find(kindCode);
    const QString* number = tables::lexiconSuffixNumber().find(numberCode);
    const QString* person = tables::person().find(personCode);
    const QString* gender = tables::lexiconSuffixGender().find(genderCode);
    // If any letter is unknown the entry is no such suffix, and storedDimensionsFor goes on with
    // the ordinary columns.
    if (!kind || !number || !person || !gender)
        return std::nullopt;
    return std::vector<Value>{
        {Dim::partOfSpeech, kindCode, *kind, true},
        {Dim::number, numberCode, *number, true},
        {Dim::person, personCode, *person, true},
        {Dim::gender, genderCode, *gender, true},
    };
}

// The verb piece of a code reduced to letters and digits (HVqc1cs out of HVqc1cs/Sp3ms).
QString encodedVerbSegment(const MorphCodeInterpretation& i)
{
    // The normalized code is searched before the raw one.
    for (const QString* code : {&i.normalizedCode, &i.rawCode}) {
        for (const QString& piece : code->split(segmentSeparators())) {
            const QString encoded = MorphLabelResolver::encodedOnly(piece);
            // Four characters are the least that hold the language, V, the stem and the form,
            // which the caller reads by position.
            if (encoded.size() >= 4 && (encoded[0] == u'H' || encoded[0] == u'A') && encoded[1] == u'V')
                return encoded;
        }
    }
    return MorphLabelResolver::encodedOnly(i.normalizedCode);
}

// The conjunctive imperfect, infinitives and cohortative are told apart by the whole verb code,
// whatever the stored tense/form label says.
std::optional<Value> hebrewAramaicVerbFormOverride(const MorphCodeInterpretation& i)
{
    if (!isHebrewOrAramaic(i) || trimmedOf(i.partOfSpeechCode) != u"V")
        return std::nullopt;
    const QString code = trimmedOf(i.tenseFormCode);
    if (code == u"u")
        return Value{Dim::tenseForm, QStringLiteral("u"), QStringLiteral("Conjunctive Imperfect"), true};
    // Just c and a are ambiguous and need the whole verb code; other forms keep their stored
    // label.
    if (code != u"c" && code != u"a")
        return std::nullopt;
    const QString verb = encodedVerbSegment(i);
    if (verb.size() < 5 || verb[1] != u'V')
        return std::nullopt;
    // Position 3 is the form and the rest follows it: HVqcc gives c and "c", an infinitive
    // construct; HVqaa gives a and "a", an infinitive absolute.
    const QChar form = verb[3];
    const QString rest = verb.mid(4);
    if (form == u'c' && rest == u"c")
        return Value{Dim::tenseForm, QStringLiteral("c"), QStringLiteral("Infinitive Construct"), true};
    if (form == u'a' && rest == u"a")
        return Value{Dim::tenseForm, QStringLiteral("a"), QStringLiteral("Infinitive Absolute"), true};
    // HVqc1cs has the form c with the rest "1cs", a first person, and so is a cohortative. Its
    // value gets the code C, which keeps it apart from the infinitive's c. Any other person falls
    // through to the stored label.
    if (form == u'c' && rest.size() == 3 && rest[0] == u'1' && rest[1] == u'c' && (rest[2] == u's' || rest[2] == u'p'))
        return Value{Dim::tenseForm, QStringLiteral("C"), QStringLiteral("Cohortative"), true};
    return std::nullopt;
}

std::optional<Value> tenseFormDimension(const MorphCodeInterpretation& i)
{
    // The override must come first, since the stored label would otherwise win in the dimension
    // function.
    if (auto value = hebrewAramaicVerbFormOverride(i))
        return value;
    return dimension(Dim::tenseForm, i.tenseFormCode, i.tenseFormLabel, nullptr);
}

// Proper nouns coded as locations or titles in the gender slot (HNpl, HNpt).
std::optional<QString> properNameTypeCodeFromGenderSlot(const MorphCodeInterpretation& i)
{
    if (trimmedOf(i.partOfSpeechCode) != u"N" || trimmedOf(i.properTypeCode) != u"p")
        return std::nullopt;
    const QString gender = trimmedOf(i.genderCode);
    // The type code is the upper-case letter, not the one found in the gender slot.
    if (gender == u"l")
        return QStringLiteral("L");
    if (gender == u"t")
        return QStringLiteral("T");
    return std::nullopt;
}

std::optional<Value> properTypeDimension(const MorphCodeInterpretation& i)
{
    // No stored label is passed on, because the row's type label belongs to its own code p and not
    // to the letter from the gender slot.
    if (auto code = properNameTypeCodeFromGenderSlot(i))
        return dimension(Dim::properType, code, std::nullopt, &i);
    return dimension(Dim::properType, i.properTypeCode, i.properTypeLabel, &i);
}

std::optional<Value> genderDimension(const MorphCodeInterpretation& i)
{
    // The slot has already been read as a type, so showing it as a gender as well would give one
    // letter two meanings.
    if (properNameTypeCodeFromGenderSlot(i))
        return std::nullopt;
    return dimension(Dim::gender, i.genderCode, i.genderLabel, &i);
}

std::vector<Value> storedDimensionsFor(const MorphCodeInterpretation& i)
{
    // A lexicon suffix is read from its code alone; the row's columns, its language included, are
    // not used.
    if (auto suffix = otLexiconSuffixDimensions(i))
        return *suffix;

    // The order of the calls is the order in which tooltips and compact labels show the values.
    std::vector<Value> out;
    append(out, dimension(Dim::language, i.languageCode, i.languageLabel, &i));
    append(out, dimension(Dim::partOfSpeech, i.partOfSpeechCode, i.partOfSpeechLabel, &i));

    const QString pos = trimmedOf(i.partOfSpeechCode);
    // These four word classes skip stem, tense, voice, mood and person even if the row has such
    // codes. A blank or unknown class takes the full list, where missing codes simply drop out.
    const bool nominal = pos == u"N" || pos == u"A" || pos == u"T" || pos == u"P";
    if (!nominal) {
        append(out, dimension(Dim::stem, i.stemCode, i.stemLabel, nullptr));
        append(out, tenseFormDimension(i));
        append(out, dimension(Dim::voice, i.voiceCode, i.voiceLabel, nullptr));
        append(out, dimension(Dim::mood, i.moodCode, i.moodLabel, nullptr));
        append(out, dimension(Dim::person, i.personCode, i.personLabel, nullptr));
        append(out, properTypeDimension(i));
        append(out, genderDimension(i));
        append(out, dimension(Dim::number, i.numberCode, i.numberLabel, &i));
        append(out, dimension(Dim::grammaticalCase, i.caseCode, i.caseLabel, &i));
        append(out, dimension(Dim::state, i.stateCode, i.stateLabel, &i));
    } else if (isGreekIndeclinableProperName(i)) {
        // The label given here serves only if no table knows PRI, since the type rule in the
        // dimension function prefers the table.
        append(out, dimension(Dim::properType, QStringLiteral("PRI"), QStringLiteral("Indeclinable proper noun"), &i));
    } else if (isGreekWordSystem(i)) {
        // Greek word rows read case, number, gender; the other branch starts with type and gender
        // and puts case after number.
        append(out, dimension(Dim::grammaticalCase, i.caseCode, i.caseLabel, &i));
        append(out, dimension(Dim::number, i.numberCode, i.numberLabel, &i));
        append(out, genderDimension(i));
        append(out, dimension(Dim::state, i.stateCode, i.stateLabel, &i));
        append(out, properTypeDimension(i));
    } else {
        append(out, properTypeDimension(i));
        append(out, genderDimension(i));
        append(out, dimension(Dim::number, i.numberCode, i.numberLabel, &i));
        append(out, dimension(Dim::grammaticalCase, i.caseCode, i.caseLabel, &i));
        append(out, dimension(Dim::state, i.stateCode, i.stateLabel, &i));
    }
    return out;
}

} // namespace

// ---- resolver ----

MorphLabelResolver::MorphLabelResolver(std::vector<MorphCodeInterpretation> interpretations)
    : m_interpretations(std::move(interpretations))
{
    m_optionKeys.reserve(m_interpretations.size());
    // One empty slot per row, sized once. cachedDimensions hands out references into this vector,
    // so it must not be resized later.
    m_dimensionCache.resize(m_interpretations.size());
    for (int i = 0; i < static_cast<int>(m_interpretations.size()); ++i) {
        const auto& interpretation = m_interpretations[static_cast<size_t>(i)];
        // If a raw code occurs in several rows, the last one answers lookups.
        m_byRawCode.insert(interpretation.rawCode.trimmed(), i);
        m_optionKeys.emplace_back(trimmedOf(interpretation.languageCode), trimmedOf(interpretation.partOfSpeechCode));
        // The system is used as stored while language and word class are trimmed; buildOptions has
        // to form its keys the same way. Rows are added in ascending order, so options keep the
        // order of the corpus.
        const QString byLanguage = interpretation.sourceSystem + u'|' + m_optionKeys.back().first;
        m_rowsByLanguage[byLanguage].push_back(static_cast<size_t>(i));
        m_rowsByPartOfSpeech[byLanguage + u'|' + m_optionKeys.back().second].push_back(static_cast<size_t>(i));
    }
}

std::shared_ptr<MorphLabelResolver> MorphLabelResolver::create(std::vector<MorphCodeInterpretation> interpretations)
{
    return std::make_shared<MorphLabelResolver>(std::move(interpretations));
}

MorphCodeResolution MorphLabelResolver::resolve(const QString& code) const
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return MorphCodeResolution::empty();
    MorphCodeResolution resolution;
    resolution.code = trimmed;
    // Empty parts are skipped, so a doubled or trailing separator adds no blank segment.
    const QStringList pieces = trimmed.split(segmentSeparators(), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString canonical = canonicalSegmentForLookup(pieces[i]);
        // The first piece carries the language letter itself. Later ones may lack it: in
        // "HC/Vqw3ms" the second piece is looked up as HVqw3ms, then as Vqw3ms.
        if (i > 0) {
            if (const auto lettered = continuationInLanguage(pieces[i], trimmed)) {
                // The bare segment is looked at only for corpora written before continuations
                // carried their language letter.
                resolution.segments.push_back(resolveSegment(*lettered, trimmed, canonical));
                continue;
            }
        }
        resolution.segments.push_back(resolveSegment(canonical, trimmed));
    }
    return resolution;
}

MorphLabelSegment MorphLabelResolver::resolveSegment(const QString& segment, const QString& wholeCode,
                                                     const QString& bareSegment) const
{
    // Three attempts, from exact to coarse: the segment, its bare form if one was given, then the
    // whole code, which helps when the corpus files only the unsplit form.
    const MorphCodeInterpretation* found = interpretationFor(segment);
    if (!found && !bareSegment.isEmpty())
        found = interpretationFor(bareSegment);
    if (!found)
        found = interpretationFor(wholeCode);
    MorphLabelSegment out;
    out.code = segment;
    if (!found) {
        // An unknown segment still yields one token, with the code as its label, so it stays
        // visible to the user and appears among the unresolved tokens.
        out.tokens.push_back({Dim::partOfSpeech, segment, segment, false});
        return out;
    }
    out.interpretation = *found;
    // `found` points into m_interpretations, as cachedDimensions requires.
    for (const auto& value : cachedDimensions(*found))
        out.tokens.push_back({value.dimension, value.code, value.displayLabel(), value.isResolved});
    return out;
}

const MorphCodeResolution& MorphLabelResolver::resolveOnce(const QString& code) const
{
    // The key is the code as given, not trimmed, so differently padded spellings are resolved and
    // stored separately.
    auto it = m_resolutionCache.find(code);
    if (it == m_resolutionCache.end())
        it = m_resolutionCache.emplace(code, resolve(code)).first;
    return it->second;
}

const MorphCodeInterpretation* MorphLabelResolver::interpretationFor(const QString& code) const
{
    auto it = m_byRawCode.constFind(code.trimmed());
    if (it == m_byRawCode.constEnd())
        return nullptr;
    // The pointer leads into the resolver's own rows and must not outlive the resolver.
    return &m_interpretations[static_cast<size_t>(it.value())];
}

bool MorphLabelResolver::owns(const MorphCodeInterpretation* interpretation) const
{
    if (m_interpretations.empty())
        return false;
    // std::less orders unrelated pointers reliably; the built-in comparison promises that only
    // within one array.
    std::less<const MorphCodeInterpretation*> before;
    const auto* first = m_interpretations.data();
    const auto* end = first + m_interpretations.size();
    return !before(interpretation, first) && before(interpretation, end);
}

std::vector<MorphLabelDimensionValue> MorphLabelResolver::dimensionsFor(const MorphCodeInterpretation& interpretation) const
{
    if (owns(&interpretation))
        return cachedDimensions(interpretation);
    // A copy held elsewhere: its address says nothing lasting, so it is not cached.
    return resolveDimensions(interpretation);
}

const std::vector<MorphLabelDimensionValue>& MorphLabelResolver::cachedDimensions(const MorphCodeInterpretation& interpretation) const
{
    // Only the resolver's own interpretations come here (see dimensionsFor).
    auto& cached = m_dimensionCache[static_cast<size_t>(&interpretation - m_interpretations.data())];
    // An engaged entry counts as done even if its list is empty, so a row without values is not
    // resolved again.
    if (!cached)
        cached = resolveDimensions(interpretation);
    return *cached;
}

std::vector<MorphLabelDimensionValue> MorphLabelResolver::resolveDimensions(const MorphCodeInterpretation& given) const
{
    const MorphCodeInterpretation* i = &given;
    // A keyed raw code such as "H430=N" becomes "H:N". If the corpus has a row under that code,
    // its columns replace those of the given row; otherwise the given row is used.
    const QString canonical = canonicalSegmentForLookup(given.rawCode);
    if (canonical != given.rawCode) {
        if (const auto* stored = interpretationFor(canonical))
            i = stored;
    }

    std::vector<Value> values;
    static const QRegularExpression greekPronoun(QStringLiteral("^G:([PFS])-([123])$"));
    const auto pronoun = greekPronoun.match(canonical);
    // For lexicon pronouns the code itself is the source: "G:P-1" gives language G, part of speech
    // P and person 1, and the stored columns are ignored.
    if (i->sourceSystem == u"NT_LEXICON" && pronoun.hasMatch()) {
        append(values, dimension(Dim::language, QStringLiteral("G"), QStringLiteral("Greek"), i));
        append(values, dimension(Dim::partOfSpeech, pronoun.captured(1), std::nullopt, i));
        append(values, dimension(Dim::person, pronoun.captured(2), std::nullopt, nullptr));
    } else {
        values = storedDimensionsFor(*i);
    }

    // Suffix values come from the lexicon's own suffix tables, which fallbackLabel does not ask,
    // so they are excused from its test below.
    const bool lexiconSuffix = otLexiconSuffixDimensions(*i).has_value();
    for (auto& value : values) {
        // The qualified label replaces whatever was chosen before, a stored label included.
        if (auto qualified = qualifiedLabel(*i, value.dimension, value.code))
            value.label = *qualified;
        // A value whose label comes from the row alone, with no table knowing its code, is still
        // displayed but counts as unresolved, and buildOptions does not offer it as an answer.
        value.isResolved = isChoiceLabel(value.code, value.label)
            && (lexiconSuffix || fallbackLabel(value.dimension, value.code, i).has_value());
    }
    return values;
}

// ---- static rules ----

QString MorphLabelResolver::labelFor(const QString& code,
                                     const std::optional<QString>& label,
                                     std::optional<MorphLabelDimension> dimension,
                                     const MorphCodeInterpretation* interpretation)
{
    // The given label comes first, then the table if a dimension is known, then the raw code, so
    // the result is blank only if the code is.
    if (hasText(label))
        return label->trimmed();
    if (dimension) {
        if (auto fallback = fallbackLabel(dimension, code, interpretation))
            return *fallback;
    }
    return code;
}

std::optional<QString> MorphLabelResolver::fallbackLabel(std::optional<MorphLabelDimension> dimension,
                                                         const QString& rawCode,
                                                         const MorphCodeInterpretation* interpretation)
{
    if (!dimension)
        return std::nullopt;
    const QString code = rawCode.trimmed();
    // With an interpretation at hand its qualified label beats the general tables.
    if (interpretation) {
        if (auto qualified = qualifiedLabel(*interpretation, *dimension, code))
            return qualified;
    }
    switch (*dimension) {
    case Dim::partOfSpeech:
        if (const QString* found = tables::partOfSpeech().find(code))
            return *found;
        // A code missing from the table may still be a composed suffix such as Ps3m.
        return suffixPartOfSpeechLabel(code);
    case Dim::subjectPgn:
    case Dim::suffixPgn:
        return pgnLabel(code);
    default:
        if (const auto* table = tableFor(*dimension)) {
            if (const QString* found = table->find(code))
                return *found;
        }
        return std::nullopt;
    }
}

std::optional<QString> MorphLabelResolver::pgnLabel(const QString& rawCode)
{
    const QString code = rawCode.trimmed();
    if (code == u"0")
        return QStringLiteral("No suffix");
    // Person, optional gender, number: "3ms" has all three, "3p" leaves the gender out, and
    // anything longer is refused.
    static const QRegularExpression pgn(QStringLiteral("^([123])([bcmfnMFN]?)([spSPdD])$"));
    const auto match = pgn.match(code);
    if (!match.hasMatch())
        return std::nullopt;
    // The lookups are dereferenced without a test, so each character the expression lets through
    // must have an entry in these three tables. Widen the expression and the tables together.
    QStringList parts{*tables::person().find(match.captured(1))};
    if (!match.captured(2).isEmpty())
        parts << *tables::pgnGender().find(match.captured(2));
    parts << *tables::pgnNumber().find(match.captured(3));
    return parts.join(u' ');
}

bool MorphLabelResolver::isChoiceLabel(const QString& code, const QString& rawLabel)
{
    const QString label = rawLabel.trimmed();
    if (label.isEmpty())
        return false;
    const QString trimmedCode = code.trimmed();
    if (label == trimmedCode) {
        // A label that only repeats its code says nothing, unless the code is itself a word.
        const QString* known = tables::partOfSpeech().find(trimmedCode);
        if (!known || *known != label)
            return false;
    }
    // Only a label with one of these characters or a digit can be unsuitable: most are read
    // without the expression (every value of every interpretation comes here).
    const bool suspect = std::any_of(label.begin(), label.end(), [](QChar c) {
        // This list must cover each character the expression below needs for a match. A pattern
        // added there without its character here would never be tried.
        return c == u'=' || c == u'<' || c == u'>' || c == u'\r' || c == u'\n' || (c >= u'0' && c <= u'9');
    });
    // Refuses markup, equals signs, line breaks and dictionary-style numbers: "H430" is
    // unsuitable, while "H43" has too few digits to match.
    static const QRegularExpression unsuitable(QStringLiteral("[=<>\\r\\n]|\\b[AGH][0-9]{3,}"));
    if (suspect && unsuitable.match(label).hasMatch())
        return false;
    // A label of exactly 80 characters still passes.
    return label.size() <= 80;
}

QString MorphLabelResolver::canonicalSegmentForLookup(const QString& rawSegment)
{
    const QString segment = rawSegment.trimmed();
    static const QRegularExpression keyed(QStringLiteral("^([AGH])[0-9]+=(.+)$"));
    // The expression runs only if there is an equals sign; otherwise an empty match stands in,
    // which reports no match.
    const auto match = segment.contains(u'=') ? keyed.match(segment) : QRegularExpressionMatch();
    if (match.hasMatch()) {
        const QString code = match.captured(2).trimmed();
        if (!code.isEmpty())
            return match.captured(1) + u':' + code;
    }
    // An A followed by a lower-case letter is a part of speech without its language letter, so
    // "Acmsa" is looked up as "AAcmsa".
    if (segment.size() >= 2 && segment[0] == u'A' && segment[1] >= u'a' && segment[1] <= u'z')
        return u'A' + segment;
    return segment;
}

std::optional<QString> MorphLabelResolver::continuationInLanguage(const QString& rawSegment, const QString& wholeCode)
{
    // A Hebrew or Aramaic word code: its language letter, then the part-of-speech letter.
    const QString code = wholeCode.trimmed();
    // Codes such as "G:N" or "H430=N" fail here because their second character is no capital, and
    // their pieces are looked up as they stand.
    if (code.size() < 2 || (code[0] != u'H' && code[0] != u'A') || !code[1].isUpper())
        return std::nullopt;
    const QString segment = rawSegment.trimmed();
    static const QRegularExpression keyed(QStringLiteral("^[AGH][0-9]+="));
    // A keyed segment names its own language and must not get another letter in front.
    if (segment.isEmpty() || keyed.match(segment).hasMatch())
        return std::nullopt;
    // Already lettered: "H" is no part of speech; "A" before a capital is the Aramaic letter
    // ("Aa…" is an adjective).
    if (segment[0] == u'H' || (segment[0] == u'A' && segment.size() > 1 && segment[1].isUpper()))
        return segment;
    // The first letter of the whole code is carried over: after "HC", the piece "Npm" becomes
    // "HNpm".
    return code[0] + segment;
}

// Keeps ASCII letters and digits in order and with their case, so "G:N-M" becomes "GNM". Text
// without any gives an empty string.
QString MorphLabelResolver::encodedOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (isAsciiLetterOrDigit(c))
            out.append(c);
    }
    return out;
}

// True exactly when encodedOnly would return something, but stops at the first hit and builds no
// string.
bool MorphLabelResolver::isEncodedCharacter(const QString& text)
{
    for (QChar c : text) {
        if (isAsciiLetterOrDigit(c))
            return true;
    }
    return false;
}

} // namespace zyv
