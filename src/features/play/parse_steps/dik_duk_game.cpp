/*
 * Turns pool items that carry a word and a morphology code into rounds that ask about the code
 * piece by piece. A code is cut at its separators; each segment is resolved to values that spell
 * its letters in order, from an interpretation row where one fits and by letter decoding
 * otherwise. The values become tiles, and a tile that is neither prefilled nor short of choices
 * gets a multiple-choice step. Slot, step and letter positions run on across the whole code, so
 * segments must be planned from left to right. One random generator serves the pool shuffle and
 * then the choice shuffles, so changing the order of draws changes the rounds a seed gives.
 */
#include "features/play/parse_steps/dik_duk_game.h"

#include "core/progression/scoring_v2/field_scores.h"
#include "features/play/parse_steps/dik_duk_choice_provenance.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"
#include "platform/records/text_presence.h"
#include "utils/morph_label_tables.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace zyv {

using Dim = MorphLabelDimension;
using DikDukValue = MorphLabelDimensionValue;

namespace {

const QString kOtWord = QStringLiteral("OT_WORD");
const QString kNtWord = QStringLiteral("NT_WORD");

// One segment's values and where they come from.
struct DikDukSegmentInfo {
    // In code order: the letters and digits of their codes, joined, must equal those of the
    // segment. segmentPlan refuses the segment otherwise.
    std::vector<DikDukValue> values;
    std::optional<QString> sourceSystem;
    std::optional<int64_t> interpretationId;
    // Can be set although the values hold no language, as for a continuation whose segment does
    // not spell its language letter. It narrows the choices offered in the segment's steps.
    std::optional<QString> languageCode;
    std::optional<QString> partOfSpeechCode;
};

// The tiles, steps and notes of a code or of one segment.
struct DikDukParsePlan {
    std::vector<DikDukMorphSlot> codeSlots;
    std::vector<DikDukStep> steps;
    // One entry per value that should have been asked but stayed a fixed tile. Prefilled values
    // leave no note.
    QStringList notes;
};

// Holds references to the arguments of fromPool and to its generator, so it must not outlive that
// call.
struct DikDukBuildContext {
    const MorphLabelResolver& resolver;
    std::mt19937& draw;
    const std::optional<QString>& languageCode;
    const DikDukRoundOptions& options;
    QString pattern;   // reduced; empty: no pattern
};

bool isDikDukSeparator(QChar c)
{
    return c == u'/' || c == u'\\' || c == u'+';
}

// segmentPlan steps over marks with this test and advances by the length of encodedOnly text, so
// both must agree on which characters count.
bool isDikDukCodeCharacter(QChar c)
{
    return MorphLabelResolver::isEncodedCharacter(QString(c));
}

QString dikDukTrimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

std::optional<QString> dikDukTextOrNone(const std::optional<QString>& text)
{
    return hasText(text) ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

QString dikDukLanguageName(const QString& letter)
{
    // Any other letter reads as Greek, so callers must have narrowed it to H, A or G first, as the
    // proper name pattern in segmentFacts does.
    if (letter == u"H")
        return QStringLiteral("Hebrew");
    if (letter == u"A")
        return QStringLiteral("Aramaic");
    return QStringLiteral("Greek");
}

// The values put in the order their codes stand in the segment's letters and digits: the stored
// order first wherever it fits (a Greek participle's row lists gender before case, the code
// writes case first). None when no order spells the segment exactly.
std::optional<std::vector<DikDukValue>> valuesInCodeOrder(const std::vector<DikDukValue>& values, const QString& encoded)
{
    if (encoded.isEmpty() || values.empty())
        return std::nullopt;
    std::vector<QString> codes;
    for (const auto& value : values) {
        // A value without a letter or digit has no place in the segment. Ordering is refused then,
        // since skipping the value would lose it silently.
        codes.push_back(MorphLabelResolver::encodedOnly(value.code));
        if (codes.back().isEmpty())
            return std::nullopt;
    }
    std::vector<bool> used(values.size(), false);
    std::vector<size_t> order;
    // Depth-first search with backtracking: at each position the first unused value whose code
    // fits is tried, in stored order. For GNNSM and stored codes G, N, M, N, S, the M does not fit
    // at position 2 and is passed over, which gives G, N, N, S, M. Of two equal codes the one
    // stored first comes first, so the first N keeps its own dimension.
    std::function<bool(qsizetype)> place = [&](qsizetype position) {
        // Placing all values is not enough: letters left over make this branch fail and the search
        // goes back to try another order.
        if (order.size() == values.size())
            return position == encoded.size();
        for (size_t i = 0; i < values.size(); ++i) {
            if (used[i] || !QStringView(encoded).mid(position).startsWith(codes[i]))
                continue;
            used[i] = true;
            order.push_back(i);
            if (place(position + codes[i].size()))
                return true;
            // Undo the choice before the next candidate is tried, otherwise a value from a failed
            // branch would stay marked as used.
            order.pop_back();
            used[i] = false;
        }
        return false;
    };
    if (!place(0))
        return std::nullopt;
    std::vector<DikDukValue> out;
    for (size_t i : order)
        out.push_back(values[i]);
    return out;
}

bool dikDukHasDimension(const std::vector<DikDukValue>& values, Dim dimension)
{
    return std::any_of(values.begin(), values.end(), [dimension](const DikDukValue& v) { return v.dimension == dimension; });
}

// A row's values ordered to cover the segment; the row's person is added where the segment spells
// it and the values leave it out (Greek personal pronouns: G:P-1GS).
std::optional<std::vector<DikDukValue>> rowValuesCovering(std::vector<DikDukValue> values, const MorphCodeInterpretation& row,
                                                    const QString& encoded)
{
    // The stored values get the first try, so a person is added only to a row that does not
    // already spell the segment.
    if (auto ordered = valuesInCodeOrder(values, encoded))
        return ordered;
    const QString person = dikDukTrimmed(row.personCode);
    // If the values already hold a person, or the row has none, the mismatch has another cause
    // that adding a person cannot cure.
    if (person.isEmpty() || dikDukHasDimension(values, Dim::person))
        return std::nullopt;
    const QString label = MorphLabelResolver::labelFor(person, row.personLabel, Dim::person);
    // A person without a usable label still gets its tile, since the segment has to be covered,
    // but it is marked unresolved and dikDukStepFor then asks nothing about it.
    const bool askable = MorphLabelResolver::isChoiceLabel(person, label)
        && MorphLabelResolver::fallbackLabel(Dim::person, person, &row).has_value();
    // Appending is enough, because the ordering moves it into place: for GP1GS the stored G, P, G,
    // S plus 1 come back as G, P, 1, G, S.
    values.push_back({Dim::person, person, label, askable});
    return valuesInCodeOrder(values, encoded);
}

std::optional<QString> dikDukFirstCode(const std::vector<DikDukValue>& values, Dim dimension)
{
    for (const auto& value : values) {
        if (value.dimension == dimension)
            return value.code;
    }
    return std::nullopt;
}

DikDukSegmentInfo rowFacts(std::vector<DikDukValue> values, const MorphCodeInterpretation& row)
{
    DikDukSegmentInfo info;
    info.sourceSystem = row.sourceSystem;
    info.interpretationId = row.id;
    // A language among the values wins. The row's own field fills in when the values lack one,
    // which happens when segmentFacts has taken the language off a continuation.
    info.languageCode = dikDukFirstCode(values, Dim::language);
    if (!info.languageCode)
        info.languageCode = dikDukTextOrNone(row.languageCode);
    info.partOfSpeechCode = dikDukFirstCode(values, Dim::partOfSpeech);
    // Moved last, because both codes above are read from the values.
    info.values = std::move(values);
    return info;
}

// The type labels the letter decoding gives pronouns, suffixes and particles; none for other
// parts of speech.
const QHash<QString, QString>* typeLabelsOf(QChar partOfSpeech)
{
    // Static because the returned pointer leads into this table and must stay valid after the
    // call.
    static const QHash<QChar, QHash<QString, QString>> labels = {
        {u'P', {{"i", "Interrogative pronoun"}, {"p", "Personal pronoun"}, {"r", "Relative pronoun"}}},
        {u'S', {{"h", "He suffix"}, {"o", "Object suffix"}, {"p", "Pronominal suffix"}, {"s", "Subject suffix"}}},
        {u'T', {{"d", "Definite article"}, {"m", "Interrogative particle"}, {"n", "Negative particle"},
                {"o", "Object marker"}, {"r", "Relative particle"}}},
    };
    const auto it = labels.constFind(partOfSpeech);
    return it == labels.constEnd() ? nullptr : &it.value();
}

// Letter decoding of a segment that no row covers. Hebrew and Aramaic codes by their positional
// letters; a Greek code only when it is G and one part of speech ("G:ADV" of the lexicon), since
// Greek letters are no Hebrew positions.
std::optional<std::vector<DikDukValue>> dikDukLetterValues(const QString& segmentCode, const MorphCodeInterpretation* row)
{
    const QString letters = MorphLabelResolver::encodedOnly(segmentCode);
    // At least a language letter and a part of speech are needed.
    if (letters.size() < 2)
        return std::nullopt;
    const QString language = letters.left(1);
    if (language != u"H" && language != u"A" && language != u"G")
        return std::nullopt;
    auto valueOf = [](Dim dimension, const QString& code, const std::optional<QString>& given) {
        // Values are marked resolved whatever their label. A letter without a usable label is held
        // back later, by the choice label test in dikDukStepFor.
        return DikDukValue{dimension, code, MorphLabelResolver::labelFor(code, given, dimension), true};
    };
    std::vector<DikDukValue> out;
    out.push_back(valueOf(Dim::language, language, row ? row->languageLabel : std::nullopt));
    const std::optional<QString> posLabel = row ? row->partOfSpeechLabel : std::nullopt;
    if (language == u"G") {
        // Matched against the segment code itself, since the colon is gone from the letters. The
        // captured name stays one value: G:ADV gives G and ADV, not one value per letter.
        static const QRegularExpression singlePart(QStringLiteral("^G:([A-Z]+)$"));
        const auto match = singlePart.match(segmentCode);
        if (!match.hasMatch())
            return std::nullopt;
        out.push_back(valueOf(Dim::partOfSpeech, match.captured(1), posLabel));
        return out;
    }
    const QString pos = letters.mid(1, 1);
    out.push_back(valueOf(Dim::partOfSpeech, pos, posLabel));

    const QHash<QString, QString>* typeLabels = typeLabelsOf(pos[0]);
    std::vector<Dim> positions;
    // Person is optional in the codes that set this flag. HVqp3ms reads q, p, 3, m, s as stem,
    // tense form, person, gender and number; in HVqrms the m is no digit, so person is skipped and
    // m becomes the gender.
    bool personOnlyWhenDigit = false;
    const QChar p = pos[0];
    if (p == u'A' || p == u'N') {
        positions = {Dim::properType, Dim::gender, Dim::number, Dim::state};
    } else if (p == u'P' || p == u'S') {
        positions = {Dim::properType, Dim::person, Dim::gender, Dim::number};
        personOnlyWhenDigit = true;
    } else if (p == u'T') {
        // one type value per letter
    } else if (p == u'V') {
        positions = {Dim::stem, Dim::tenseForm, Dim::person, Dim::gender, Dim::number};
        personOnlyWhenDigit = true;
    } else if (!QStringView(u"CDIRXc").contains(p)) {
        // An unknown part of speech letter ends the decoding, since the meaning of the letters
        // after it depends on it. With no row to cover the segment either, the whole code counts
        // as unsupported.
        return std::nullopt;
    }

    size_t next = 0;
    for (qsizetype i = 2; i < letters.size(); ++i) {
        const QString letter = letters.mid(i, 1);
        while (next < positions.size() && positions[next] == Dim::person && personOnlyWhenDigit
               && !QStringView(u"123").contains(letter[0]))
            ++next;
        // Letters beyond the listed positions, and all further letters of a part of speech that
        // lists none, become type values. No letter is dropped, so the values still cover the
        // segment.
        const Dim dimension = next < positions.size() ? positions[next++] : Dim::properType;
        std::optional<QString> given;
        if (dimension == Dim::properType && typeLabels)
            given = typeLabels->value(letter);
        out.push_back(valueOf(dimension, letter, given));
    }

    const QString system = row ? row->sourceSystem : kOtWord;
    for (auto& value : out) {
        // Only stem and type labels are looked up again by source, language and part of speech,
        // where the table has such an entry. The other values keep the label they were given
        // above.
        if (value.dimension != Dim::stem && value.dimension != Dim::properType)
            continue;
        const QString key = system + u'|' + language + u'|' + pos + u'|' + name(value.dimension) + u'|' + value.code;
        if (const QString* qualified = morph_tables::qualified().find(key))
            value.label = *qualified;
    }
    return out;
}

bool coversSegment(const std::vector<DikDukValue>& values, const QString& segmentCode)
{
    // Compares in the given order and moves nothing, unlike valuesInCodeOrder, because segmentPlan
    // walks the segment in exactly this order.
    const QString letters = MorphLabelResolver::encodedOnly(segmentCode);
    if (letters.isEmpty())
        return false;
    QString joined;
    for (const auto& value : values) {
        const QString code = MorphLabelResolver::encodedOnly(value.code);
        if (code.isEmpty())
            return false;
        joined += code;
    }
    return joined == letters;
}

std::optional<DikDukSegmentInfo> segmentFacts(const MorphLabelResolver& resolver, const QString& rawSegment,
                                              const QString& segmentCode, const QString& wholeCode, int segmentIndex)
{
    // Tested before any row is looked up, so a proper name takes its values from here and carries
    // no interpretation id. A:N--PG gives A, N and PG, with the two letters of PG kept as one
    // value on one tile.
    static const QRegularExpression properName(QStringLiteral("^([HAG]):N--([A-Za-z0-9]+)$"));
    if (const auto match = properName.match(segmentCode); match.hasMatch()) {
        const QString language = match.captured(1), type = match.captured(2);
        QString typeLabel;
        if (type == u"L")
            typeLabel = QStringLiteral("Location");
        else if (type == u"LG")
            typeLabel = QStringLiteral("Location Gentilic");
        else if (type == u"PG")
            typeLabel = QStringLiteral("Proper Gentilic");
        else
            typeLabel = MorphLabelResolver::labelFor(type, std::nullopt, Dim::properType);
        DikDukSegmentInfo info;
        info.values = {{Dim::language, language, dikDukLanguageName(language), true},
                       {Dim::partOfSpeech, QStringLiteral("N"), QStringLiteral("Noun"), true},
                       {Dim::properType, type, typeLabel, true}};
        info.sourceSystem = language == u"G" ? QStringLiteral("NT_LEXICON") : QStringLiteral("OT_LEXICON");
        info.languageCode = language;
        info.partOfSpeechCode = QStringLiteral("N");
        return info;
    }

    const QString letters = MorphLabelResolver::encodedOnly(segmentCode);
    // The corpus writes a continuation with its code's language letter (HC/Vqw3ms has a row
    // HVqw3ms); the segment does not spell that letter, so the row's language stays off its values.
    if (segmentIndex > 0) {
        if (const auto lettered = MorphLabelResolver::continuationInLanguage(rawSegment, wholeCode)) {
            if (const auto* row = resolver.interpretationFor(*lettered)) {
                std::vector<DikDukValue> values = resolver.dimensionsFor(*row);
                // For Vqw3ms looked up as HVqw3ms the H value goes, and the rest has to spell
                // Vqw3ms. When the lookup code equals the segment code, the segment spells the
                // letter itself and the value must stay.
                if (*lettered != segmentCode)
                    std::erase_if(values, [](const DikDukValue& v) { return v.dimension == Dim::language; });
                // A continuation row that does not cover the segment is not an error: control
                // falls through to the plain lookup below.
                if (auto covering = rowValuesCovering(values, *row, letters))
                    return rowFacts(std::move(*covering), *row);
            }
        }
    }

    const MorphCodeInterpretation* row = resolver.interpretationFor(segmentCode);
    // A row found by the whole code is only a candidate. Its values are used just when they spell
    // this one segment, which rowValuesCovering checks.
    if (!row)
        row = resolver.interpretationFor(wholeCode);

    static const QRegularExpression qualifiedParticle(QStringLiteral("^G:(ADV|CONJ|INJ|PRT)-([A-Z]+)$"));
    if (row) {
        const auto match = qualifiedParticle.match(segmentCode);
        // The row must be for exactly this code and agree on language, part of speech and source.
        // A row found through the whole code of a longer form fails the first of these tests.
        if (match.hasMatch() && row->rawCode.trimmed() == segmentCode && dikDukTrimmed(row->languageCode) == u"G"
            && dikDukTrimmed(row->partOfSpeechCode) == match.captured(1)
            && (row->sourceSystem == kNtWord || row->sourceSystem == u"NT_LEXICON")) {
            DikDukSegmentInfo info;
            const QString pos = match.captured(1);
            // The qualifier is marked unresolved on purpose. In G:PRT-N the G and PRT can be
            // asked, while N stays a fixed tile and, unless prefilled, adds an "unresolved
            // meaning" note.
            info.values = {{Dim::language, QStringLiteral("G"), QStringLiteral("Greek"), true},
                           {Dim::partOfSpeech, pos, MorphLabelResolver::labelFor(pos, row->partOfSpeechLabel, Dim::partOfSpeech), true},
                           {Dim::properType, match.captured(2), QStringLiteral("Unreviewed source qualifier"), false}};
            info.sourceSystem = row->sourceSystem;
            info.interpretationId = row->id;
            info.languageCode = QStringLiteral("G");
            info.partOfSpeechCode = pos;
            return info;
        }
        if (auto covering = rowValuesCovering(resolver.dimensionsFor(*row), *row, letters))
            return rowFacts(std::move(*covering), *row);
    }

    // A row that did not cover the segment still serves here: it can give the labels for language
    // and part of speech, and below it sets the source system and the interpretation id.
    const auto values = dikDukLetterValues(segmentCode, row);
    // The decoded values must pass the same coverage rule as a row's values. Without them the
    // segment has no reading, and codePlan gives up the whole code.
    if (!values || !coversSegment(*values, segmentCode))
        return std::nullopt;
    DikDukSegmentInfo info;
    const std::optional<QString> language = dikDukFirstCode(*values, Dim::language);
    info.values = *values;
    info.sourceSystem = row ? row->sourceSystem : (language == u"G" ? kNtWord : kOtWord);
    if (row)
        info.interpretationId = row->id;
    info.languageCode = row && hasText(row->languageCode) ? dikDukTextOrNone(row->languageCode) : language;
    info.partOfSpeechCode = row && hasText(row->partOfSpeechCode) ? dikDukTextOrNone(row->partOfSpeechCode)
                                                                  : dikDukFirstCode(*values, Dim::partOfSpeech);
    return info;
}

QString reducedPattern(const std::optional<QString>& given)
{
    const QString trimmed = dikDukTrimmed(given);
    // Blank text and a lone star both mean that nothing is prefilled.
    if (trimmed.isEmpty() || trimmed == u"*")
        return {};
    QString out;
    for (QChar c : trimmed) {
        if (isDikDukCodeCharacter(c) || c == u'*' || c == u'?')
            out.append(c);
    }
    return out;
}

bool isPrefilled(const DikDukBuildContext& context, Dim dimension, const QString& tileText, int offset)
{
    const QString code = MorphLabelResolver::encodedOnly(tileText);
    // The language counts as known when the round options skip it or when the caller's language is
    // the very one this tile shows.
    if (dimension == Dim::language
        && (context.options.skipLanguageStep || (context.languageCode && *context.languageCode == code)))
        return true;
    // Only a set with exactly one code gives the answer away. With two or more the learner still
    // has to choose, so the tile stays open.
    if (auto it = context.options.prefilledCodesByDimension.find(dimension);
        it != context.options.prefilledCodesByDimension.end() && it->second.size() == 1 && *it->second.begin() == code)
        return true;
    const QString& pattern = context.pattern;
    // A tile that reaches past the end of the pattern is not covered by it and is asked.
    if (code.isEmpty() || pattern.isEmpty() || pattern.size() < offset + code.size())
        return false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = pattern[offset + i];
        // Each character of the tile must stand literally in the pattern. With HC*q, a V at offset
        // 2 meets the star and is asked, while a q at offset 3 is prefilled. A two-letter tile
        // with one wildcard is asked as a whole.
        if (c == u'*' || c == u'?' || c != code[i])
            return false;
    }
    return true;
}

std::optional<DikDukStep> dikDukStepFor(const DikDukBuildContext& context, const DikDukValue& value, const QString& code,
                                    const DikDukSegmentInfo& facts, const QSet<QString>& dimensionCodes,
                                    const QSet<QString>& segmentLabels)
{
    const Dim dimension = value.dimension;
    const QString correctLabel = MorphLabelResolver::labelFor(code, value.label, dimension);
    // No step without a settled meaning. The caller keeps the tile fixed and writes a note.
    if (!value.isResolved || !MorphLabelResolver::isChoiceLabel(code, correctLabel))
        return std::nullopt;

    std::vector<DikDukChoice> choices{{code, correctLabel}};
    // Choices are told apart by label key as well as by code, because a second choice that reads
    // like the correct one would make the question unanswerable.
    QSet<QString> keys{DikDukChoiceVocabulary::labelKey(correctLabel)};
    const bool language = dimension == Dim::language;
    // A language question is put to the resolver without the segment's language, part of speech
    // and source; the other dimensions pass all three.
    const auto options = context.resolver.optionsForDimension(
        dimension, dimensionCodes, segmentLabels, language ? std::nullopt : facts.languageCode,
        language ? std::nullopt : facts.partOfSpeechCode, language ? std::nullopt : facts.sourceSystem);

    std::vector<DikDukChoice> candidates;
    for (const auto& option : options) {
        const QString encoded = MorphLabelResolver::encodedOnly(option.code);
        if (encoded.isEmpty() || encoded == code)
            continue;
        const QString label = MorphLabelResolver::labelFor(encoded, option.label, dimension);
        // At this point the keys hold only the correct label. Candidates that repeat each other
        // are sorted out in the loop after the shuffle, so chance decides which of them stays.
        if (keys.contains(DikDukChoiceVocabulary::labelKey(label)))
            continue;
        candidates.push_back({encoded, label});
    }
    std::shuffle(candidates.begin(), candidates.end(), context.draw);
    for (const auto& candidate : candidates) {
        // At most three choices: the correct one and two others, taken from the front of the
        // shuffled candidates.
        if (choices.size() >= 3)
            break;
        const bool codeTaken = std::any_of(choices.begin(), choices.end(),
                                           [&](const DikDukChoice& c) { return c.code == candidate.code; });
        const QString key = DikDukChoiceVocabulary::labelKey(candidate.label);
        if (codeTaken || keys.contains(key))
            continue;
        keys.insert(key);
        choices.push_back(candidate);
    }
    // With the correct answer alone there is nothing to choose, so the value stays a fixed tile.
    if (choices.size() < 2)
        return std::nullopt;
    // The correct choice has been at the front until now, so this second shuffle is what hides its
    // position.
    std::shuffle(choices.begin(), choices.end(), context.draw);

    // Slot and segment fields stay unset here; segmentPlan fills them in, as it alone knows where
    // the tile lands.
    DikDukStep step;
    step.dimensionLabel = label(dimension);
    step.correctCode = code;
    step.correctLabel = correctLabel;
    step.choices = std::move(choices);
    step.dimension = dimension;
    step.sourceSystem = facts.sourceSystem;
    step.interpretationId = facts.interpretationId;
    return step;
}

void addFixedTile(std::vector<DikDukMorphSlot>& tiles, const QString& text)
{
    // Marks and separators belong to no dimension, step or segment, so those three fields stay
    // empty.
    tiles.push_back({text, true, std::nullopt, std::nullopt, std::nullopt});
}

std::optional<DikDukParsePlan> segmentPlan(const DikDukBuildContext& context, const QString& segmentCode,
                                           const DikDukSegmentInfo& facts, int encodedOffset, int slotsBefore,
                                           int stepsBefore, int segmentIndex)
{
    // The walk below relies on this: after it, the values are known to spell the segment's letters
    // in order.
    if (!coversSegment(facts.values, segmentCode))
        return std::nullopt;
    // Gathered over the whole segment before any step is built, since a step also needs the labels
    // and codes of the values that come after it.
    QSet<QString> segmentLabels;
    std::map<Dim, QSet<QString>> codesByDimension;
    for (const auto& value : facts.values) {
        const QString encoded = MorphLabelResolver::encodedOnly(value.code);
        segmentLabels.insert(MorphLabelResolver::labelFor(encoded, value.label, value.dimension));
        codesByDimension[value.dimension].insert(encoded);
    }

    DikDukParsePlan plan;
    qsizetype position = 0;
    int offset = encodedOffset;
    for (const auto& value : facts.values) {
        // Marks that stand before the value get their own fixed tiles first, which keeps the tiles
        // in reading order.
        while (position < segmentCode.size() && !isDikDukCodeCharacter(segmentCode[position]))
            addFixedTile(plan.codeSlots, segmentCode.mid(position++, 1));
        const QString raw = value.code.trimmed();
        const QString tileText = MorphLabelResolver::encodedOnly(raw);
        if (raw == tileText) {
            position += tileText.size();
        } else {
            // A code with marks of its own is matched letter by letter. Marks met on the way
            // become fixed tiles ahead of the value's tile, which shows only letters and digits.
            for (QChar expected : tileText) {
                while (position < segmentCode.size() && !isDikDukCodeCharacter(segmentCode[position]))
                    addFixedTile(plan.codeSlots, segmentCode.mid(position++, 1));
                if (position >= segmentCode.size() || segmentCode[position] != expected)
                    return std::nullopt;
                ++position;
            }
        }

        // Taken after the marks were added and before this tile is pushed, so it is the tile's
        // final index in the whole code. Moving it would point the step at the wrong tile.
        const int slotIndex = slotsBefore + static_cast<int>(plan.codeSlots.size());
        // Tiles start out fixed and are opened only once a step exists, so an open tile always has
        // a step index.
        DikDukMorphSlot slot{tileText, true, std::nullopt, value.dimension, segmentIndex};
        if (!isPrefilled(context, value.dimension, tileText, offset)) {
            auto step = dikDukStepFor(context, value, tileText, facts, codesByDimension[value.dimension], segmentLabels);
            if (step) {
                step->slotIndices = {slotIndex};
                step->segmentCode = segmentCode;
                step->segmentIndex = segmentIndex;
                slot.isFixed = false;
                // Read before the step is pushed, which makes it the index of that step counted
                // over all segments.
                slot.stepIndex = stepsBefore + static_cast<int>(plan.steps.size());
                plan.steps.push_back(std::move(*step));
            } else {
                plan.notes << label(value.dimension) + u' ' + raw + QStringLiteral(": ")
                        + (value.isResolved ? QStringLiteral("insufficient valid choices")
                                            : QStringLiteral("unresolved meaning"));
            }
        }
        plan.codeSlots.push_back(std::move(slot));
        // Advances for fixed and open tiles alike and leaves marks out, as the reduced pattern
        // does.
        offset += static_cast<int>(tileText.size());
    }
    for (; position < segmentCode.size(); ++position) {
        // A letter left after the last value means that the walk and the values disagree, so the
        // segment is refused rather than shown in part.
        if (isDikDukCodeCharacter(segmentCode[position]))
            return std::nullopt;
        addFixedTile(plan.codeSlots, segmentCode.mid(position, 1));
    }
    return plan;
}

std::optional<DikDukParsePlan> codePlan(const DikDukBuildContext& context, const QString& code)
{
    DikDukParsePlan plan;
    int segment = 0;
    int encodedOffset = 0;
    qsizetype i = 0;
    while (i < code.size()) {
        if (isDikDukSeparator(code[i])) {
            // Each separator gets a tile and starts a new segment number. In HC/Vqw3ms the part
            // after the slash is segment 1, and a code that begins with a separator has no segment
            // 0.
            addFixedTile(plan.codeSlots, code.mid(i, 1));
            ++segment;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < code.size() && !isDikDukSeparator(code[end]))
            ++end;
        const QString raw = code.mid(i, end - i);
        i = end;
        // Tiles and offsets are built from this lookup form. The raw text is passed along only for
        // finding a continuation's row.
        const QString segmentCode = MorphLabelResolver::canonicalSegmentForLookup(raw);
        const auto facts = segmentFacts(context.resolver, raw, segmentCode, code, segment);
        // One unreadable segment rejects the whole code; a round is not built from the readable
        // rest.
        if (!facts)
            return std::nullopt;
        // The tile and step counts are those before this segment is merged, so the part comes back
        // with indices that already fit the whole plan and need no shifting.
        auto part = segmentPlan(context, segmentCode, *facts, encodedOffset, static_cast<int>(plan.codeSlots.size()),
                                static_cast<int>(plan.steps.size()), segment);
        if (!part)
            return std::nullopt;
        std::move(part->codeSlots.begin(), part->codeSlots.end(), std::back_inserter(plan.codeSlots));
        std::move(part->steps.begin(), part->steps.end(), std::back_inserter(plan.steps));
        plan.notes << part->notes;
        // Only letters and digits count, so in HC/Vqw3ms the part after the slash starts at letter
        // offset 2, although the slash has taken a tile.
        encodedOffset += static_cast<int>(MorphLabelResolver::encodedOnly(segmentCode).size());
    }
    return plan;
}

QString dikDukItemCode(const StudyScopePoolItem& item)
{
    // The item's answer stands in for the code when it has no morphology text.
    return hasText(item.morphology) ? item.morphology->trimmed() : dikDukTrimmed(item.answer);
}

bool hasWordAndCode(const StudyScopePoolItem& item)
{
    return hasText(item.prompt) && !dikDukItemCode(item).isEmpty();
}

} // namespace

QString DikDukUnparsedMorphology::diagnosticLabel() const
{
    QString out = promptText;
    // Gives "word (reference): code - reason"; the brackets are left out when there is no
    // reference.
    if (hasText(referenceLabel))
        out += QStringLiteral(" (") + *referenceLabel + u')';
    return out + QStringLiteral(": ") + morphologyCode + QStringLiteral(" - ") + reason;
}

DikDukRoundSet DikDukRoundSet::fromPool(const StudyScopePoolResult& pool,
                                        const std::vector<MorphCodeInterpretation>& interpretations,
                                        const std::optional<QString>& languageCode, bool keepOrder, int targetCount,
                                        const DikDukRoundOptions& options)
{
    const MorphLabelResolver resolver(interpretations);
    return fromPool(pool, resolver, languageCode, keepOrder, targetCount, options);
}

DikDukRoundSet DikDukRoundSet::fromPool(const StudyScopePoolResult& pool, const MorphLabelResolver& resolver,
                                        const std::optional<QString>& languageCode, bool keepOrder, int targetCount,
                                        const DikDukRoundOptions& options)
{
    // Declared in this scope because the generator reference below may refer to it for the rest of
    // the build.
    std::mt19937 own;
    std::mt19937& draw = roundDraw(options.random, own);
    const DikDukBuildContext context{resolver, draw, languageCode, options, reducedPattern(options.prefilledMorphologyPattern)};

    std::vector<StudyScopePoolItem> candidates;
    for (auto& item : pool.targets()) {
        if (hasWordAndCode(item) && !options.excludedIds.contains(item.id))
            candidates.push_back(std::move(item));
    }
    // Shuffled before the limit applies, so this decides which items become rounds and not merely
    // their order.
    if (!keepOrder)
        std::shuffle(candidates.begin(), candidates.end(), draw);
    // Raised before any code is read. Items whose codes turn out unusable are reported at the end
    // instead, with their reasons.
    if (candidates.empty())
        throw DikDukRoundBuildException(QStringLiteral(
            "DIK-DUK needs morphology words that exist in the interpreter table. Broaden Study Scope and try again."));

    // A target of zero or less counts as one. The clamp comes before the cast, since a negative
    // number would turn into a huge unsigned limit.
    const size_t limit = static_cast<size_t>(std::max(targetCount, 1));
    DikDukRoundSet set;
    // Filled only when support is enumerated. It then covers all candidates, while the set itself
    // stops growing once the limit is reached.
    DikDukPoolSupport support;
    for (const auto& item : candidates) {
        // Fixed at the start of each pass: after the limit is reached, unparsed items and notes go
        // to the support lists alone.
        const bool collecting = set.rounds.size() < limit;
        const QString code = dikDukItemCode(item);
        auto unparsed = [&](const QString& reason) {
            DikDukUnparsedMorphology entry{item.id, item.prompt->trimmed(), code, reason, item.detail};
            if (options.enumerateSupport)
                support.unparsed.push_back(entry);
            if (collecting)
                set.unparsed.push_back(std::move(entry));
        };
        const auto plan = codePlan(context, code);
        if (!plan) {
            unparsed(QStringLiteral("Unsupported morphology pattern"));
        } else {
            if (!plan->notes.isEmpty()) {
                const QString note = code + QStringLiteral(" (") + item.id + QStringLiteral("): ") + plan->notes.join(QStringLiteral("; "));
                if (options.enumerateSupport)
                    support.buildNotes << note;
                if (collecting)
                    set.buildNotes << note;
            }
            // The code was read, but its values are all prefilled or lack valid choices. Such an
            // item is listed as unparsed, as a round without steps would have nothing to play.
            if (plan->steps.empty()) {
                unparsed(QStringLiteral("Nothing left to ask about this form"));
            } else {
                DikDukRound round;
                round.id = item.id;
                round.promptText = item.prompt->trimmed();
                round.morphologyCode = code;
                round.language = item.language;
                round.codeSlots = plan->codeSlots;
                round.steps = plan->steps;
                round.tooltipText = resolver.resolve(code).tooltipText();
                round.referenceLabel = item.detail;
                round.sourceWord = item.sourceWord;
                round.lexiconEntry = item.lexiconEntry;
                // The copy for support has to come before the move into the set, which empties the
                // round.
                if (options.enumerateSupport)
                    support.candidateRounds.push_back(round);
                if (collecting)
                    set.rounds.push_back(std::move(round));
            }
        }
        // Enumeration goes on through the remaining candidates after the set is full; otherwise
        // their codes are not even read.
        if (set.rounds.size() >= limit && !options.enumerateSupport)
            break;
    }

    QStringList failed;
    // At most eight examples, to keep the message short.
    for (size_t i = 0; i < set.unparsed.size() && i < 8; ++i)
        failed << set.unparsed[i].diagnosticLabel();
    QString message = QStringLiteral("DIK-DUK could not build progressive parse rounds from this Study Scope.");
    if (!failed.isEmpty())
        message += u'\n' + failed.join(u'\n');
    requireRoundsForTargets(set.rounds, DikDukRoundBuildException(message), pool, [](const DikDukRound& round) {
        // A round is identified by the Strong's key of its source word, or by the item id when the
        // word has no such key.
        return round.sourceWord && hasText(round.sourceWord->strongsKey) ? *round.sourceWord->strongsKey : round.id;
    });

    if (options.enumerateSupport) {
        support.poolItemCount = static_cast<int>(pool.items.size());
        // Runs over all pool items, not just the targets the rounds came from. Exclusion is tested
        // first, so an item that is excluded and also lacks a code is listed once, as excluded.
        for (const auto& item : pool.items) {
            if (options.excludedIds.contains(item.id))
                support.excludedIds << item.id;
            else if (!hasWordAndCode(item))
                support.missingMorphologyIds << item.id;
        }
        set.support = std::move(support);
    }
    return set;
}

std::vector<DikDukRound> DikDukRoundSet::balancedRounds(const std::vector<DikDukRound>& rounds)
{
    constexpr size_t kMaxRounds = 8;
    // Keeps the languages in order of first appearance, which the map cannot do because it sorts
    // by key.
    std::vector<BiblicalLanguage> languages;
    // The pointers lead into the caller's vector and are used only within this call; the result
    // holds copies.
    std::map<BiblicalLanguage, std::vector<const DikDukRound*>> groups;
    for (const auto& round : rounds) {
        if (!groups.contains(round.language))
            languages.push_back(round.language);
        groups[round.language].push_back(&round);
    }
    std::vector<DikDukRound> out;
    // Takes one round per language in each pass. With 5 Hebrew, 1 Aramaic and 6 Greek rounds,
    // first met in that order, the passes give 3, 2, 2 and 1 rounds: 4 Hebrew, 1 Aramaic and 3
    // Greek.
    for (size_t pass = 0; out.size() < kMaxRounds; ++pass) {
        bool took = false;
        for (BiblicalLanguage language : languages) {
            const auto& group = groups[language];
            if (pass < group.size() && out.size() < kMaxRounds) {
                out.push_back(*group[pass]);
                took = true;
            }
        }
        // A pass that took nothing means that all groups are used up. Without this exit, fewer
        // than eight rounds, or none, would loop forever.
        if (!took)
            break;
    }
    return out;
}

const std::map<QString, int>& dikDukFeatureWeights()
{
    // The simple morphology score's band table is the one source of these weights.
    static const std::map<QString, int> weights = [] {
        // Built once, on the first call. A family without a band gets the weight 0, so each listed
        // name is present in the map.
        std::map<QString, int> out;
        for (const char* family : {"part_of_speech", "person", "gender", "number", "case", "state", "stem",
                                   "tense_form", "voice", "mood"})
            out[QString::fromLatin1(family)] = SimpleMorphologyScore::dimensionBand(QString::fromLatin1(family)).value_or(0);
        return out;
    }();
    return weights;
}

} // namespace zyv
