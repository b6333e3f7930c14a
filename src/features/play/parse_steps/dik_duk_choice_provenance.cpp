/*
 * Collects choice keys from the proposal's profiles, then tests the choices a step offers against
 * that set and against the installed labels. The constructor joins source system, language,
 * qualifier, dimension and code into one key per usable feature. choice() rebuilds a key in the
 * same way for an offered code, so both sides must agree on the format and on the qualifier or
 * nothing will be admitted. audit() runs choice() over a step and leaves the set unchanged.
 */
#include "features/play/parse_steps/dik_duk_choice_provenance.h"

#include "features/play/parse_steps/dik_duk_notation_tables.h"
#include "features/play/parse_steps/dik_duk_game.h"

namespace zyv {

using Dim = MorphLabelDimension;

namespace {

// The eleven dimensions that have choice keys, in the order profiles are read.
constexpr std::array<Dim, 11> kVocabularyDimensions = {
    Dim::partOfSpeech, Dim::stem,   Dim::tenseForm,       Dim::voice, Dim::mood,       Dim::person,
    Dim::gender,       Dim::number, Dim::grammaticalCase, Dim::state, Dim::properType,
};

// Keys of these dimensions carry the part of speech in the qualifier place, the others "*". The
// constructor and choice() both ask here, which keeps stored and looked-up keys alike.
bool isQualifiedDimension(Dim dimension)
{
    return dimension == Dim::properType || dimension == Dim::stem;
}

QString choiceKeyOf(const QString& system, const QString& language, const QString& qualifier, Dim dimension,
                    const QString& code)
{
    return system + u'|' + language + u'|' + qualifier + u'|' + name(dimension) + u'|' + code;
}

json provenanceText(const std::optional<QString>& text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

// A missing key and a value that isn't a string both give an empty text, so callers need one
// isEmpty() test for either case.
QString profileText(const json& profile, const char* key)
{
    const auto it = profile.find(key);
    return it != profile.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// Readers find the fields by position, so an absent value is written as null instead of being left
// out.
json DikDukChoiceProvenance::toJson() const
{
    return json::array({code.toStdString(), label.toStdString(), provenanceText(vocabularyKey), admitted,
                        provenanceText(installedLabel), labelMatches ? json(*labelMatches) : json(nullptr)});
}

std::optional<QString> DikDukChoiceVocabulary::featureName(MorphLabelDimension dimension)
{
    switch (dimension) {
    case Dim::partOfSpeech: return QStringLiteral("part_of_speech");
    case Dim::stem: return QStringLiteral("stem");
    case Dim::tenseForm: return QStringLiteral("tense_form");
    case Dim::voice: return QStringLiteral("voice");
    case Dim::mood: return QStringLiteral("mood");
    case Dim::person: return QStringLiteral("person");
    case Dim::gender: return QStringLiteral("gender");
    case Dim::number: return QStringLiteral("number");
    case Dim::grammaticalCase: return QStringLiteral("case");
    case Dim::state: return QStringLiteral("state");
    case Dim::properType: return QStringLiteral("proper_type");
    default: return std::nullopt;
    }
}

DikDukChoiceVocabulary::DikDukChoiceVocabulary(const std::vector<json>& profiles)
{
    for (const json& profile : profiles) {
        if (!profile.is_object())
            continue;
        // One entry in "exclusions" drops the whole profile; an empty list, or none at all, lets
        // it count.
        if (const auto exclusions = profile.find("exclusions");
            exclusions != profile.end() && exclusions->is_array() && !exclusions->empty())
            continue;
        const auto features = profile.find("features");
        if (features == profile.end() || !features->is_object())
            continue;
        const QString system = profileText(profile, "source_system");
        const QString language = profileText(profile, "language");
        for (Dim dimension : kVocabularyDimensions) {
            // The dereference relies on featureName() having a case for each entry of
            // kVocabularyDimensions; a dimension added there needs a name too.
            const QString code = profileText(*features, featureName(dimension)->toUtf8().constData());
            if (code.isEmpty())
                continue;
            QString qualifier = QStringLiteral("*");
            if (isQualifiedDimension(dimension)) {
                const QString pos = profileText(*features, "part_of_speech");
                // "?" stands for a part of speech that is missing or not a string. choice() falls
                // back to the same mark when it gets no qualifier, so the two still meet.
                qualifier = features->contains("part_of_speech") && (*features)["part_of_speech"].is_string()
                                ? pos
                                : QStringLiteral("?");
            }
            m_admittedKeys.insert(choiceKeyOf(system, language, qualifier, dimension, code));
        }
    }
}

QString DikDukChoiceVocabulary::labelKey(const QString& text)
{
    // simplified(): trimmed, and every inner run of white space one space.
    return text.simplified().toLower();
}

std::vector<DikDukChoiceProvenance> DikDukChoiceVocabulary::audit(const DikDukStep& step, const QString& language,
                                                                  const std::optional<QString>& qualifier) const
{
    std::vector<DikDukChoiceProvenance> out;
    for (const auto& offered : step.choices)
        out.push_back(choice(offered, step.dimension, step.sourceSystem, language, qualifier));
    return out;
}

DikDukChoiceProvenance DikDukChoiceVocabulary::choice(const DikDukChoice& offered, MorphLabelDimension dimension,
                                                      const std::optional<QString>& sourceSystem,
                                                      const QString& language,
                                                      const std::optional<QString>& qualifier) const
{
    const QString system = sourceSystem.value_or(QString());
    DikDukChoiceProvenance out;
    out.code = offered.code;
    out.label = offered.label;
    if (featureName(dimension)) {
        // For code q of a stem in OT_WORD, language H and qualifier V, this gives
        // "OT_WORD|H|V|stem|q", the form the constructor stored.
        const QString q = isQualifiedDimension(dimension) ? qualifier.value_or(QStringLiteral("?")) : QStringLiteral("*");
        out.vocabularyKey = choiceKeyOf(system, language, q, dimension, offered.code);
    }
    // Here the qualifier is tried for any dimension, not just the qualified ones, and the "*"
    // label is the fallback. A label can therefore be found for a choice that isn't admitted.
    if (qualifier)
        out.installedLabel = dik_duk_tables::installedChoiceLabel(choiceKeyOf(system, language, *qualifier, dimension, offered.code));
    if (!out.installedLabel)
        out.installedLabel = dik_duk_tables::installedChoiceLabel(
            choiceKeyOf(system, language, QStringLiteral("*"), dimension, offered.code));
    out.admitted = out.vocabularyKey && m_admittedKeys.contains(*out.vocabularyKey);
    // Left unset without an installed label, so that "nothing to compare" stays distinct from
    // "differs".
    if (out.installedLabel)
        out.labelMatches = labelKey(*out.installedLabel) == labelKey(offered.label);
    return out;
}

} // namespace zyv
