// Answer options of the morphology quizzes: the values a dimension takes in the corpus, then the
// built-in defaults they do not already cover.
#include "utils/morph_label_resolver.h"

#include "utils/morph_label_tables.h"

namespace zyv {

namespace tables = morph_tables;
using Dim = MorphLabelDimension;
using Value = MorphLabelDimensionValue;

namespace {

// Absent and blank both become empty, which buildOptions reads as "no restriction".
QString optionTrimmed(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// Used for the cache key only. Unlike optionTrimmed it keeps an absent value apart from an empty
// one and does not trim.
QString optionKeyPart(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

// Takes over a label table in its own order. The values are marked resolved because their labels
// come straight from the table.
std::vector<Value> valuesOf(Dim dimension, const tables::LabelTable& table)
{
    std::vector<Value> out;
    out.reserve(table.entries().size());
    for (const auto& [code, label] : table.entries())
        out.push_back({dimension, code, label, true});
    return out;
}

// QChar::isDigit would also accept digits of other scripts.
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

} // namespace

namespace morph_labels {

std::vector<MorphLabelDimensionValue> defaultOptionsForDimension(MorphLabelDimension dimension,
                                                                 const std::optional<QString>& languageCode)
{
    // Anything but G, an absent language included, is served from the Hebrew tables wherever a
    // dimension has two sets.
    const QString language = optionTrimmed(languageCode);
    const bool greek = language == u"G";
    switch (dimension) {
    case Dim::person:
        return valuesOf(dimension, tables::defaultPerson());
    case Dim::stem: {
        if (greek)
            return {};
        // The stems of the language, as the qualified table lists them for verbs.
        const QString prefix = QStringLiteral("OT_WORD|") + language + QStringLiteral("|V|stem|");
        std::vector<Value> out;
        // What follows the prefix is the bare code: a key OT_WORD|H|V|stem|x would give the code
        // x.
        for (const auto& [key, label] : tables::qualified().entries()) {
            if (key.startsWith(prefix))
                out.push_back({dimension, key.mid(prefix.size()), label, true});
        }
        return out;
    }
    case Dim::tenseForm:
        return valuesOf(dimension, greek ? tables::defaultGreekTenseForm() : tables::defaultHebrewTenseForm());
    case Dim::voice:
        // Voice, mood and case have defaults for Greek alone; other languages get just what the
        // corpus rows supply.
        return greek ? valuesOf(dimension, tables::defaultGreekVoice()) : std::vector<Value>{};
    case Dim::mood:
        return greek ? valuesOf(dimension, tables::defaultGreekMood()) : std::vector<Value>{};
    case Dim::gender:
        return valuesOf(dimension, greek ? tables::defaultGreekGender() : tables::defaultHebrewGender());
    case Dim::number:
        return valuesOf(dimension, greek ? tables::defaultGreekNumber() : tables::defaultHebrewNumber());
    case Dim::grammaticalCase:
        return greek ? valuesOf(dimension, tables::defaultGreekCase()) : std::vector<Value>{};
    case Dim::state:
        return valuesOf(dimension, tables::defaultState());
    // These dimensions have no built-in defaults, so their options come from the corpus rows or
    // not at all.
    case Dim::language:
    case Dim::partOfSpeech:
    case Dim::subjectPgn:
    case Dim::suffixPgn:
    case Dim::properType:
        return {};
    }
    return {};
}

bool isChoiceCodeAllowed(MorphLabelDimension dimension, const QString& rawCode)
{
    const QString code = rawCode.trimmed();
    if (code.isEmpty())
        return false;
    // The comparison is exact and case-sensitive, which is why the lists below name both cases
    // where both are accepted.
    auto oneOf = [&code](std::initializer_list<const char16_t*> allowed) {
        for (const char16_t* a : allowed) {
            if (code == QStringView(a))
                return true;
        }
        return false;
    };
    switch (dimension) {
    case Dim::partOfSpeech:
        // Compound and keyed codes (G:N, H430=N, Ss3m) make no sense as a word class to pick.
        for (QChar c : code) {
            if (c == u':' || c == u'=' || isAsciiDigit(c))
                return false;
        }
        return true;
    case Dim::gender:
        return oneOf({u"m", u"M", u"f", u"F", u"n", u"N", u"b"});
    case Dim::number:
        return oneOf({u"s", u"S", u"p", u"P", u"d", u"D", u"U"});
    case Dim::grammaticalCase:
        return oneOf({u"N", u"G", u"D", u"A", u"V"});
    case Dim::language:
        return oneOf({u"H", u"A", u"G", u"N"});
    // The remaining dimensions accept any code that is not blank.
    default:
        return true;
    }
}

} // namespace morph_labels

std::vector<MorphLabelDimensionValue> MorphLabelResolver::buildOptions(MorphLabelDimension dim,
                                                                       const std::optional<QString>& languageCode,
                                                                       const std::optional<QString>& partOfSpeechCode,
                                                                       const std::optional<QString>& sourceSystem) const
{
    const QString system = optionTrimmed(sourceSystem);
    const QString language = optionTrimmed(languageCode);
    const QString pos = optionTrimmed(partOfSpeechCode);
    // When the question is about the language or the word class itself, the given word class must
    // not narrow the rows, or that class would be the one answer left.
    const bool posRestricts = !pos.isEmpty() && dim != Dim::language && dim != Dim::partOfSpeech;

    std::vector<Value> out;
    // Options are told apart by label, not by code: two codes that read the same would look like
    // the same answer twice. Since the corpus rows are stored before the defaults, the corpus
    // value wins.
    QSet<QString> labels;   // the first option stored under a label stays
    auto store = [&](const Value& value, const QString& optionLabel) {
        if (labels.contains(optionLabel))
            return;
        labels.insert(optionLabel);
        out.push_back(value);
    };

    // With a system and a language, only the rows filed under them can match.
    const std::vector<size_t>* filed = nullptr;
    // A null pointer means "scan all rows", so a key without rows needs a real empty list to point
    // to.
    static const std::vector<size_t> none;
    if (!system.isEmpty() && !language.isEmpty()) {
        // The key must be put together as in the constructor: system, language, then word class,
        // with the last two trimmed.
        const QString key = system + u'|' + language;
        const auto& index = posRestricts ? m_rowsByPartOfSpeech : m_rowsByLanguage;
        const auto found = index.constFind(posRestricts ? key + u'|' + pos : key);
        filed = found == index.constEnd() ? &none : &found.value();
    }
    const size_t count = filed ? filed->size() : m_interpretations.size();
    for (size_t n = 0; n < count; ++n) {
        // In a filed list n is a position in that list and has to be turned into a row number; in
        // a full scan it is the row number.
        const size_t index = filed ? (*filed)[n] : n;
        // This must stay a reference: cachedDimensions works out the row from the object's
        // address, and a copy would give a meaningless index.
        const auto& interpretation = m_interpretations[index];
        // These tests do the filtering in the full scan, which runs when the system or the
        // language is not given.
        if (!system.isEmpty() && interpretation.sourceSystem != system)
            continue;
        const auto& [rowLanguage, rowPos] = m_optionKeys[index];
        if (!language.isEmpty() && rowLanguage != language)
            continue;
        if (posRestricts && rowPos != pos)
            continue;
        const Value* value = nullptr;
        // The first value of the dimension counts. The pointer leads into the cached list, which
        // outlives this loop step.
        for (const auto& v : cachedDimensions(interpretation)) {
            if (v.dimension == dim) {
                value = &v;
                break;
            }
        }
        // A resolved value's label already passed isChoiceLabel.
        if (!value || !value->isResolved || !morph_labels::isChoiceCodeAllowed(dim, value->code))
            continue;
        // This text serves to spot duplicates; the stored value keeps its own label.
        QString optionLabel = value->label.trimmed();
        if (optionLabel.isEmpty()) {
            const QString encoded = encodedOnly(value->code);
            optionLabel = fallbackLabel(dim, encoded, &interpretation).value_or(encoded);
        }
        store(*value, optionLabel);
    }

    // Defaults fill the gaps last. They follow the language but not the system or the word class,
    // and they do not go through isChoiceCodeAllowed.
    for (const auto& value : morph_labels::defaultOptionsForDimension(dim, languageCode)) {
        QString optionLabel = value.label.trimmed();
        if (optionLabel.isEmpty()) {
            const QString encoded = encodedOnly(value.code);
            optionLabel = fallbackLabel(dim, encoded).value_or(encoded);
        }
        store(value, optionLabel);
    }
    return out;
}

std::vector<MorphLabelDimensionValue> MorphLabelResolver::optionsForDimension(
    MorphLabelDimension dimension,
    const QSet<QString>& excludedCodes,
    const QSet<QString>& excludedLabels,
    const std::optional<QString>& languageCode,
    const std::optional<QString>& partOfSpeechCode,
    const std::optional<QString>& sourceSystem) const
{
    // The key holds the filters but not the exclusions, so one built list serves many questions.
    // The parts are not trimmed: "H" and "H " get separate entries with the same content.
    const QString key = name(dimension) + u'|' + optionKeyPart(sourceSystem) + u'|' + optionKeyPart(languageCode)
        + u'|' + optionKeyPart(partOfSpeechCode);
    auto it = m_optionsCache.find(key);
    if (it == m_optionsCache.end()) {
        std::vector<CachedOption> options;
        for (auto& option : buildOptions(dimension, languageCode, partOfSpeechCode, sourceSystem)) {
            // Both comparison texts must be made before the option is moved into the list, because
            // afterwards its code and label may be gone.
            QString encoded = encodedOnly(option.code);
            QString lowered = option.label.trimmed().toLower();
            options.push_back({std::move(option), std::move(encoded), std::move(lowered)});
        }
        it = m_optionsCache.insert(key, std::move(options));
    }

    // Exclusions are brought to the same form as the cached keys: codes reduced to letters and
    // digits with their case kept, labels trimmed and in lower case. Excluding " masculine" thus
    // drops "Masculine".
    QSet<QString> codes;
    for (const QString& code : excludedCodes)
        codes.insert(encodedOnly(code));
    QSet<QString> labels;
    for (const QString& label : excludedLabels)
        labels.insert(label.trimmed().toLower());

    std::vector<MorphLabelDimensionValue> out;
    for (const auto& option : it.value()) {
        // Either match is enough, so a second code with the excluded label cannot slip in as a
        // wrong answer that reads the same as the right one.
        if (codes.contains(option.encodedCode) || labels.contains(option.labelKey))
            continue;
        out.push_back(option.value);
    }
    return out;
}

} // namespace zyv
