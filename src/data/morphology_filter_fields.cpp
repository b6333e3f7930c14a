/*
 * Resolves the morphology choices of a study scope: code() picks the single code field of a
 * dimension, while the two effective methods merge a list of codes with its single counterpart.
 */
#include "data/morphology_filter_fields.h"

namespace zyv {

// Returns a reference into this object, so it must not outlive the holder.
const std::optional<QString>& MorphologyFilterFields::code(MorphDimension dimension) const
{
    switch (dimension) {
    case MorphDimension::language: return languageCode;
    case MorphDimension::partOfSpeech: return partOfSpeechCode;
    case MorphDimension::stem: return stemCode;
    case MorphDimension::tenseForm: return tenseFormCode;
    case MorphDimension::voice: return voiceCode;
    case MorphDimension::mood: return moodCode;
    case MorphDimension::person: return personCode;
    case MorphDimension::gender: return genderCode;
    case MorphDimension::number: return numberCode;
    case MorphDimension::grammaticalCase: return caseCode;
    case MorphDimension::state: return stateCode;
    case MorphDimension::properType: return properTypeCode;
    }
    return properTypeCode;   // unreachable: the switch covers every dimension
}

QStringList MorphologyFilterFields::effectiveLanguageCodes() const
{
    // The list wins outright: languageCodes {"H", "A"} beside languageCode "G" gives H and A.
    if (!languageCodes.isEmpty())
        return languageCodes;
    return languageCode ? QStringList{*languageCode} : QStringList{};
}

QStringList MorphologyFilterFields::effectivePartOfSpeechCodes() const
{
    if (!partOfSpeechCodes.isEmpty())
        return partOfSpeechCodes;
    // Empty means no choice; filterParameters then sends no partOfSpeechCodes.
    return partOfSpeechCode ? QStringList{*partOfSpeechCode} : QStringList{};
}

} // namespace zyv
