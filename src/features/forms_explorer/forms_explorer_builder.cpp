/*
 * Groups attested word forms by spelling and morphology code, then arranges the groups in cells
 * along chosen dimensions. formGroups cleans each form's text, reduces its code and merges forms
 * that agree on both; dimensionValuesFor supplies the values a group is later placed by. The free
 * functions in forms_explorer work on finished groups alone, while pronounFor and greekArticleFor
 * may go back to the resolver for parts that were folded into a combined person-gender-number
 * value. The builder caches values by code and the last grouping by list identity, so its methods
 * change shared state and are not const.
 */
#include "features/forms_explorer/forms_explorer_builder.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace zyv {

using D = MorphLabelDimension;

namespace {

// Decides which characters do not count when spellings are compared. Control characters, the
// space, Hebrew accents (U+0591 to U+05AF) and the listed punctuation go; Hebrew vowel points
// start at U+05B0 and stay, so words that differ in vowels remain apart.
bool droppedFromSurface(char32_t cp)
{
    if (cp <= 0x20 || (cp >= 0x0591 && cp <= 0x05AF))
        return true;
    switch (cp) {
    case 0x21: case 0x22: case 0x27: case 0x28: case 0x29: case 0x2C: case 0x2D: case 0x2E: case 0x3A:
    case 0x3B: case 0x3F: case 0x5B: case 0x5D: case 0x7B: case 0x7D: case 0xB7: case 0x387: case 0x37E:
    case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2013: case 0x2014: case 0x2026:
    case 0x05BE: case 0x05C0: case 0x05C3: case 0x05C6:
        return true;
    default:
        return false;
    }
}

const MorphLabelToken* tokenOf(const MorphLabelSegment& segment, D dimension)
{
    for (const auto& token : segment.tokens) {
        if (token.dimension == dimension)
            return &token;
    }
    return nullptr;
}

// An absent token gives nullopt, which compares unequal to each letter the callers test. A segment
// without a language or part of speech therefore fails those checks without a separate test.
std::optional<QString> tokenCode(const MorphLabelSegment& segment, D dimension)
{
    if (const auto* token = tokenOf(segment, dimension))
        return MorphLabelResolver::encodedOnly(token->code);
    return std::nullopt;
}

// The language test matters because the part-of-speech letters alone are not enough: a Greek
// segment coded P must not count as a suffix.
bool isSuffixSegment(const MorphLabelSegment& segment)
{
    const auto language = tokenCode(segment, D::language);
    const auto pos = tokenCode(segment, D::partOfSpeech);
    return (language == u"H" || language == u"A") && (pos == u"S" || pos == u"O" || pos == u"P");
}

// Folds person, gender and number into one value, so that they can serve as a single axis.
// codeHasSuffix tells whether any segment of the whole code is a suffix, which this segment cannot
// know by itself.
std::optional<FormsExplorerDimensionValue> pgnValueOf(const MorphLabelSegment& segment, bool codeHasSuffix)
{
    const auto language = tokenCode(segment, D::language);
    const auto* person = tokenOf(segment, D::person);
    const auto* gender = tokenOf(segment, D::gender);
    const auto* number = tokenOf(segment, D::number);
    auto code = [](const MorphLabelToken* token) {
        return token ? MorphLabelResolver::encodedOnly(token->code) : QString();
    };
    // One of the three parts is enough for Greek. A missing gender becomes "c" and a missing
    // person or number adds nothing: person 3 with number S gives "3cs", while gender M with
    // number S and no person gives "ms".
    if (language == u"G") {
        if (!person && !gender && !number)
            return std::nullopt;
        const QString g = gender ? code(gender).toLower() : QStringLiteral("c");
        const QString pgn = code(person) + g + code(number).toLower();
        return FormsExplorerDimensionValue{D::subjectPgn, pgn, pgn};
    }
    if (language == u"H" || language == u"A") {
        // Hebrew and Aramaic need all three parts. Nouns and adjectives are turned away just
        // below, so their gender and number stay separate dimensions.
        if (!person || !gender || !number)
            return std::nullopt;
        const bool suffix = isSuffixSegment(segment);
        if (!suffix && tokenCode(segment, D::partOfSpeech) != u"V")
            return std::nullopt;
        // A verb's person, gender and number normally describe its subject. With tense form "c"
        // and no suffix segment in the code they are filed under suffixPgn instead; if a suffix
        // segment exists, it supplies that value and the verb keeps subjectPgn.
        const bool asSuffix = suffix || (!codeHasSuffix && tokenCode(segment, D::tenseForm) == u"c");
        return FormsExplorerDimensionValue{asSuffix ? D::suffixPgn : D::subjectPgn,
                                           code(person) + code(gender) + code(number),
                                           person->label + u' ' + gender->label + u' ' + number->label};
    }
    return std::nullopt;
}

// One exact spelling inside a group, with accents and punctuation as attested, and the occurrences
// counted for it.
struct MutableOriginalForm {
    QString text;
    int64_t frequency = 0;
    std::vector<StrongsFormRef> references;
};

// A group while it is being filled. originalByText maps an exact text to its index in originals,
// so both must grow together; indexes are used because they survive reallocation of the vector,
// which pointers would not.
struct MutableFormGroup {
    QString surface;
    QString morphology;
    QString explanation;
    FormsDimensionValues values;
    std::vector<MutableOriginalForm> originals;
    QHash<QString, size_t> originalByText;
    int64_t frequency = 0;
};

} // namespace

FormsExplorerBuilder::FormsExplorerBuilder(std::vector<MorphCodeInterpretation> interpretations)
    : m_resolver(MorphLabelResolver::create(std::move(interpretations)))
{
}

// A null resolver is replaced by one created from no interpretations, since resolution()
// dereferences m_resolver without a check.
FormsExplorerBuilder::FormsExplorerBuilder(std::shared_ptr<const MorphLabelResolver> resolver)
    : m_resolver(resolver ? std::move(resolver) : MorphLabelResolver::create({}))
{
}

QString FormsExplorerBuilder::normalizeSurface(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const auto units = QStringView(text);
    for (qsizetype i = 0; i < units.size(); ++i) {
        char32_t cp = units[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is judged as one code point and copied as two units, so it is never
        // split. A lone surrogate is treated as a single unit and kept.
        if (QChar::isHighSurrogate(cp) && i + 1 < units.size() && units[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(units[i], units[i + 1]);
            width = 2;
        }
        if (!droppedFromSurface(cp))
            out.append(units.mid(i, width));
        i += width - 1;
    }
    // The filter removes nothing above U+0020 merely for being a space, so trimming takes off
    // other Unicode spaces, such as the no-break space, at the two ends.
    return out.trimmed();
}

// Splits the code at "/", "\" and "+", shortens each piece on its own and puts the same separators
// back. "G:T-GSF/G:N-GSF-P" becomes "G:T-GSF/G:N-GSF". Pieces that do not fit the pattern, such as
// verbs, are only trimmed.
QString FormsExplorerBuilder::equivalentMorphologyForDisplay(const QString& code)
{
    static const QRegularExpression nominal(QStringLiteral("^(G:[NATP]-[NGDAV][SP][MFN])(?:-[A-Z]+)+$"));
    QString out;
    QString piece;
    auto flush = [&] {
        const QString trimmed = piece.trimmed();
        const auto m = nominal.match(trimmed);
        out += m.hasMatch() ? m.captured(1) : trimmed;
        piece.clear();
    };
    for (const QChar c : code) {
        if (c == u'/' || c == u'\\' || c == u'+') {
            flush();
            out += c;
        } else {
            piece += c;
        }
    }
    // The last piece has no separator after it, so it needs its own flush.
    flush();
    return out;
}

const MorphCodeResolution& FormsExplorerBuilder::resolution(const QString& morphology)
{
    return m_resolver->resolveOnce(morphology);
}

// Merges the segments of a code into one set of values. A later segment overwrites an earlier one
// on the same dimension, so the order built here decides the result. The cache key is the exact
// string passed in.
FormsDimensionValues FormsExplorerBuilder::dimensionValuesFor(const QString& morphology)
{
    if (auto it = m_valuesByCode.constFind(morphology); it != m_valuesByCode.constEnd())
        return it.value();
    const auto& resolved = resolution(morphology);
    // Must be known before the loop below, because a verb segment is read differently when a
    // suffix segment stands anywhere in the code.
    const bool hasSuffix = std::any_of(resolved.segments.begin(), resolved.segments.end(), isSuffixSegment);
    // The primary (verb, noun or adjective) segment goes last so that its values win.
    std::vector<const MorphLabelSegment*> order;
    const MorphLabelSegment* primary = nullptr;
    for (const auto& segment : resolved.segments) {
        const auto pos = tokenCode(segment, D::partOfSpeech);
        // Only the first such segment becomes primary; further ones keep their place among the
        // rest.
        if (!primary && (pos == u"V" || pos == u"N" || pos == u"A"))
            primary = &segment;
        else
            order.push_back(&segment);
    }
    if (primary)
        order.push_back(primary);

    FormsDimensionValues values;
    for (const auto* segment : order) {
        const auto pgn = pgnValueOf(*segment, hasSuffix);
        // A suffix segment contributes nothing but its combined value. Its own language or part of
        // speech would otherwise compete with those of the word it is attached to.
        if (!isSuffixSegment(*segment)) {
            for (const auto& token : segment->tokens) {
                // Parts already folded into the combined value are left out, so a verb with 3, m
                // and s yields subjectPgn "3ms" rather than four overlapping dimensions.
                // componentCode recovers the single parts when they are needed.
                if (pgn && (token.dimension == D::person || token.dimension == D::gender || token.dimension == D::number))
                    continue;
                values.set({token.dimension, MorphLabelResolver::encodedOnly(token.code), token.label});
            }
        }
        if (pgn)
            values.set(*pgn);
    }
    m_valuesByCode.insert(morphology, values);
    return values;
}

// Forms with a blank code, or with nothing left after normalizing, are skipped and count towards
// no frequency. Groups come out in the order in which their first form appears; groupsFor does the
// sorting.
std::vector<FormsExplorerFormGroupPtr> FormsExplorerBuilder::formGroups(const std::vector<StrongsForm>& forms)
{
    std::vector<MutableFormGroup> groups;
    QHash<QString, size_t> byKey;
    // A family's forms share a few codes: each is reduced and explained once.
    QHash<QString, QString> equivalentOf;
    QHash<QString, QString> explanationOf;
    for (const auto& form : forms) {
        const QString code = form.morphology.value_or(QString()).trimmed();
        if (code.isEmpty())
            continue;
        const QString surface = normalizeSurface(form.formText);
        if (surface.isEmpty())
            continue;
        auto reduced = equivalentOf.constFind(code);
        if (reduced == equivalentOf.constEnd())
            reduced = equivalentOf.insert(code, equivalentMorphologyForDisplay(code));
        // A reference into the hash, valid because nothing more is inserted into equivalentOf
        // until the next form.
        const QString& equivalent = reduced.value();
        const QString key = surface + u'|' + equivalent;
        auto found = byKey.constFind(key);
        size_t index;
        if (found == byKey.constEnd()) {
            index = groups.size();
            byKey.insert(key, index);
            MutableFormGroup group;
            group.surface = surface;
            group.morphology = equivalent;
            auto explained = explanationOf.constFind(equivalent);
            if (explained == explanationOf.constEnd())
                explained = explanationOf.insert(equivalent, resolution(equivalent).tooltipText());
            group.explanation = explained.value();
            group.values = dimensionValuesFor(equivalent);
            groups.push_back(std::move(group));
        } else {
            index = found.value();
        }
        // Taken only after a possible push_back, which may move the groups in memory.
        auto& group = groups[index];
        group.frequency += form.frequency;
        // Looked up by the raw text, not the normalized one. Two spellings that differ only in
        // accents, seen 3 and 5 times, share a group of frequency 8 but stay two originals.
        auto original = group.originalByText.constFind(form.formText);
        size_t at;
        if (original == group.originalByText.constEnd()) {
            at = group.originals.size();
            group.originalByText.insert(form.formText, at);
            group.originals.push_back({form.formText, 0, {}});
        } else {
            at = original.value();
        }
        auto& o = group.originals[at];
        o.frequency += form.frequency;
        o.references.insert(o.references.end(), form.refs.begin(), form.refs.end());
    }

    // Forms without a suffix read as "no suffix" once some noun, adjective or verb of a Hebrew or
    // Aramaic family carries one, so that suffix tables have a column for them.
    bool suffixFamily = false;
    for (const auto& g : groups) {
        const auto language = g.values.code(D::language);
        const auto pos = g.values.code(D::partOfSpeech);
        if ((language == u"H" || language == u"A") && (pos == u"N" || pos == u"A" || pos == u"V")
            && g.values.contains(D::suffixPgn)) {
            suffixFamily = true;
            break;
        }
    }

    std::vector<FormsExplorerFormGroupPtr> out;
    out.reserve(groups.size());
    for (auto& g : groups) {
        // Puts the commonest spelling first, where it becomes displayForm, with ties broken by
        // text. The list is never empty here, as each new group receives an original in the same
        // pass. References are joined in this order too.
        std::stable_sort(g.originals.begin(), g.originals.end(), [](const auto& a, const auto& b) {
            if (a.frequency != b.frequency)
                return a.frequency > b.frequency;
            return a.text < b.text;
        });
        auto group = std::make_shared<FormsExplorerFormGroup>();
        group->displayForm = g.originals.front().text;
        group->morphology = g.morphology;
        group->morphologyDescription = g.explanation;
        group->frequency = g.frequency;
        for (auto& o : g.originals)
            group->references.insert(group->references.end(), o.references.begin(), o.references.end());
        group->values = std::move(g.values);
        // Runs after all groups are known, since one suffixed word changes how the others read.
        // Code "0" stands for the lack of a suffix; only the label depends on whether the state is
        // "a".
        if (suffixFamily && !group->values.contains(D::suffixPgn)) {
            const bool absolute = group->values.code(D::state) == u"a";
            group->values.set({D::suffixPgn, QStringLiteral("0"),
                               absolute ? QStringLiteral("Absolute") : QStringLiteral("No suffix")});
        }
        out.push_back(std::move(group));
    }
    return out;
}

// Returns the groups sorted by frequency and regroups only when the list's address or size differs
// from last time. Contents are not compared, so a list must not be altered in place at the same
// size between calls. The returned reference changes with the next regrouping.
const std::vector<FormsExplorerFormGroupPtr>& FormsExplorerBuilder::groupsFor(const std::vector<StrongsForm>& forms)
{
    if (m_groupedForms != static_cast<const void*>(&forms) || m_groupedFormCount != forms.size()) {
        m_groups = formGroups(forms);
        std::stable_sort(m_groups.begin(), m_groups.end(), forms_explorer::compareFormGroupsByFrequency);
        m_groupedForms = &forms;
        m_groupedFormCount = forms.size();
        ++m_groupingCount;
    }
    return m_groups;
}

// Looks in the merged values first, then in the segments in code order, where the first one with
// the dimension wins. The second step finds person, gender or number that dimensionValuesFor
// folded away.
std::optional<QString> FormsExplorerBuilder::componentCode(const FormsExplorerFormGroup& group, D dimension)
{
    if (auto code = group.values.code(dimension))
        return code;
    for (const auto& segment : resolution(group.morphology).segments) {
        if (auto code = tokenCode(segment, dimension))
            return code;
    }
    return std::nullopt;
}

namespace {

// Keyed by person, gender and number in the form subjectPgn uses for Hebrew. First person is
// listed under both "c" and "b", so either gender code finds the same pronoun.
const QHash<QString, QString>& hebrewPronouns()
{
    static const QHash<QString, QString> table{
        {"1cs", "אֲנִי"},  {"1bs", "אֲנִי"},   {"1cp", "אֲנַחְנוּ"}, {"1bp", "אֲנַחְנוּ"},
        {"2ms", "אַתָּה"}, {"2fs", "אַתְּ"},    {"2mp", "אַתֶּם"},   {"2fp", "אַתֵּן"},
        {"3ms", "הוּא"},  {"3fs", "הִיא"},    {"3mp", "הֵם"},     {"3fp", "הֵנָּה"},
    };
    return table;
}

// Keyed by person and number only, in upper case; the third person therefore shows the masculine
// word whatever the gender.
const QHash<QString, QString>& greekPronouns()
{
    static const QHash<QString, QString> table{
        {"1S", "ἐγώ"}, {"1P", "ἡμεῖς"}, {"2S", "σύ"}, {"2P", "ὑμεῖς"}, {"3S", "αὐτός"}, {"3P", "αὐτοί"},
    };
    return table;
}

// Keyed by case, number and gender in that order. It covers N, G, D and A in both numbers and
// three genders; a vocative key such as "VSM" finds nothing.
const QHash<QString, QString>& greekArticles()
{
    static const QHash<QString, QString> table{
        {"NSM", "ὁ"},   {"GSM", "τοῦ"},  {"GSN", "τοῦ"},  {"DSM", "τῷ"},   {"DSN", "τῷ"},   {"ASM", "τόν"},
        {"NPM", "οἱ"},  {"GPM", "τῶν"},  {"GPF", "τῶν"},  {"GPN", "τῶν"},  {"DPM", "τοῖς"}, {"DPN", "τοῖς"},
        {"APM", "τούς"}, {"NSF", "ἡ"},   {"GSF", "τῆς"},  {"DSF", "τῇ"},   {"ASF", "τήν"},  {"NPF", "αἱ"},
        {"DPF", "ταῖς"}, {"APF", "τάς"}, {"NSN", "τό"},   {"ASN", "τό"},   {"NPN", "τά"},   {"APN", "τά"},
    };
    return table;
}

std::optional<QString> lookup(const QHash<QString, QString>& table, const QString& key)
{
    auto it = table.constFind(key);
    if (it == table.constEnd())
        return std::nullopt;
    return it.value();
}

bool hasPartOfSpeech(const std::vector<FormsExplorerFormGroupPtr>& groups, std::initializer_list<const char16_t*> codes)
{
    for (const auto& group : groups) {
        const auto pos = group->values.code(D::partOfSpeech);
        if (!pos)
            continue;
        for (const auto* c : codes) {
            if (*pos == QStringView(c))
                return true;
        }
    }
    return false;
}

} // namespace

// Gives a pronoun to verbs only, and none to Aramaic. A Hebrew subjectPgn settles the answer at
// once, even if the table lacks it.
std::optional<QString> FormsExplorerBuilder::pronounFor(BiblicalLanguage language, const FormsExplorerFormGroup& group)
{
    if (group.values.code(D::partOfSpeech) != u"V")
        return std::nullopt;
    if (language == BiblicalLanguage::hebrew) {
        if (auto pgn = group.values.code(D::subjectPgn))
            return lookup(hebrewPronouns(), *pgn);
    }
    if (language != BiblicalLanguage::hebrew && language != BiblicalLanguage::greek)
        return std::nullopt;
    // Greek keeps person and number only inside a lower-cased subjectPgn such as "3cs", so the
    // separate codes come through componentCode: "3" and "S" make the key "3S".
    const auto person = componentCode(group, D::person);
    const auto number = componentCode(group, D::number);
    if (!person || !number)
        return std::nullopt;
    if (language == BiblicalLanguage::greek)
        return lookup(greekPronouns(), *person + *number);
    const auto gender = group.values.code(D::gender);
    if (!gender)
        return std::nullopt;
    return lookup(hebrewPronouns(), *person + *gender + *number);
}

// Number and gender go through componentCode because Greek folds them into subjectPgn, while case
// stays a dimension of its own. Part of speech is not tested here; articleState does that before
// it calls.
std::optional<QString> FormsExplorerBuilder::greekArticleFor(const FormsExplorerFormGroup& group)
{
    const auto grammaticalCase = group.values.code(D::grammaticalCase);
    if (!grammaticalCase)
        return std::nullopt;
    const auto number = componentCode(group, D::number);
    const auto gender = componentCode(group, D::gender);
    if (!number || !gender)
        return std::nullopt;
    return lookup(greekArticles(), *grammaticalCase + *number + *gender);
}

// The first flag says that the language and the presence of verbs allow the helper, the second
// that at least one group really gets a pronoun. The search stops at the first success.
FormsExplorerHelperState FormsExplorerBuilder::pronounState(const FormsExplorerModel& model)
{
    const bool language = model.language == BiblicalLanguage::hebrew || model.language == BiblicalLanguage::greek;
    if (!language || !hasPartOfSpeech(model.formGroups, {u"V"}))
        return {FormsExplorerHelperKind::pronoun, false, false, QStringLiteral("Supported verb forms are required.")};
    bool available = false;
    for (const auto& group : model.formGroups) {
        if (pronounFor(model.language, *group)) {
            available = true;
            break;
        }
    }
    return {FormsExplorerHelperKind::pronoun, true, available,
            available ? QStringLiteral("Add compatible independent pronouns for practice.")
                      : QStringLiteral("Person, number, and gender data are required.")};
}

FormsExplorerHelperState FormsExplorerBuilder::articleState(const FormsExplorerModel& model)
{
    if (model.language != BiblicalLanguage::greek || !hasPartOfSpeech(model.formGroups, {u"N", u"A"}))
        return {FormsExplorerHelperKind::article, false, false,
                QStringLiteral("Greek noun or adjective forms are required.")};
    bool available = false;
    for (const auto& group : model.formGroups) {
        const auto pos = group->values.code(D::partOfSpeech);
        if ((pos == u"N" || pos == u"A") && greekArticleFor(*group)) {
            available = true;
            break;
        }
    }
    return {FormsExplorerHelperKind::article, true, available,
            available ? QStringLiteral("Add compatible Greek definite articles for practice.")
                      : QStringLiteral("Case, number, and gender are required.")};
}

// At most one helper word is added. With both switches on the article wins, and the pronoun is
// tried only for a group that has no article.
QString FormsExplorerBuilder::displayFor(const FormsExplorerModel& model, const FormsExplorerFormGroup& group,
                                         bool articles, bool pronouns)
{
    if (articles) {
        if (auto article = greekArticleFor(group))
            return *article + u' ' + group.displayForm;
    }
    if (pronouns) {
        if (auto pronoun = pronounFor(model.language, group))
            return *pronoun + u' ' + group.displayForm;
    }
    return group.displayForm;
}

namespace forms_explorer {

// Higher frequency first, then displayForm ascending. Groups equal in both keep their earlier
// order, since the callers use a stable sort.
bool compareFormGroupsByFrequency(const FormsExplorerFormGroupPtr& a, const FormsExplorerFormGroupPtr& b)
{
    if (a->frequency != b->frequency)
        return a->frequency > b->frequency;
    return a->displayForm < b->displayForm;
}

// The first group with a known language code decides, so in a mixed family the order of the groups
// matters. The corpus number is consulted only when no group has such a code.
BiblicalLanguage languageFor(int corpusId, const std::vector<FormsExplorerFormGroupPtr>& groups)
{
    for (const auto& group : groups) {
        const auto code = group->values.code(D::language);
        if (code == u"A")
            return BiblicalLanguage::aramaic;
        if (code == u"G")
            return BiblicalLanguage::greek;
        if (code == u"H")
            return BiblicalLanguage::hebrew;
    }
    return corpusId == 2 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
}

// Finds dimensions with a single distinct code among the groups that carry them. Groups without
// the dimension do not count against it: if two of five groups have a state and both have "c", the
// state is still reported.
FormsDimensionValues fixedDimensions(const std::vector<FormsExplorerFormGroupPtr>& groups)
{
    // The map sorts by enum value, so this list preserves the order in which dimensions were first
    // met.
    std::vector<D> order;
    std::map<D, std::pair<FormsExplorerDimensionValue, QSet<QString>>> seen;
    for (const auto& group : groups) {
        for (const auto& value : group->values) {
            auto it = seen.find(value.dimension);
            if (it == seen.end()) {
                order.push_back(value.dimension);
                it = seen.emplace(value.dimension, std::make_pair(value, QSet<QString>())).first;
            }
            it->second.second.insert(value.code);
        }
    }
    FormsDimensionValues out;
    for (auto dimension : order) {
        const auto& entry = seen.at(dimension);
        if (entry.second.size() == 1)
            out.set(entry.first);
    }
    return out;
}

// Groups with the same codes on all axes share a cell. Without axes there is exactly one cell,
// holding the groups in the order given, even when there are none.
std::vector<FormsExplorerCell> cellsFor(const std::vector<FormsExplorerFormGroupPtr>& groups,
                                        const std::vector<MorphLabelDimension>& axes)
{
    if (axes.empty())
        return {FormsExplorerCell{{}, groups}};
    std::vector<FormsExplorerCell> cells;
    QHash<QString, size_t> byKey;
    for (const auto& group : groups) {
        QString key;
        for (size_t i = 0; i < axes.size(); ++i) {
            // The separator keeps neighbouring codes from running together: "1" and "2s" would
            // otherwise make the same key as "12" and "s". A missing value adds an empty part, so
            // such groups still get a cell.
            if (i > 0)
                key += QChar(0x0001);
            key += group->values.code(axes[i]).value_or(QString());
        }
        auto it = byKey.constFind(key);
        if (it == byKey.constEnd()) {
            byKey.insert(key, cells.size());
            cells.push_back({{}, {group}});
        } else {
            cells[it.value()].groups.push_back(group);
        }
    }
    for (auto& cell : cells) {
        std::stable_sort(cell.groups.begin(), cell.groups.end(), compareFormGroupsByFrequency);
        // Any group of the cell could supply the axis codes, as they agree on them; the front one
        // is the most frequent after the sort. An axis it lacks stays unset in the cell.
        for (auto axis : axes) {
            if (const auto* value = cell.groups.front()->values.find(axis))
                cell.values.set(*value);
        }
    }
    // The first axis orders the cells and later axes only break ties: keys (0, 3) come before (1,
    // 2). Cells equal on every axis stay in the order in which they were created.
    std::stable_sort(cells.begin(), cells.end(), [&axes](const FormsExplorerCell& a, const FormsExplorerCell& b) {
        for (auto axis : axes) {
            const int ka = formsDimensionSortKey(axis, a.values.code(axis).value_or(QString()));
            const int kb = formsDimensionSortKey(axis, b.values.code(axis).value_or(QString()));
            if (ka != kb)
                return ka < kb;
        }
        return false;
    });
    return cells;
}

} // namespace forms_explorer

} // namespace zyv
