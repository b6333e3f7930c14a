#include "data/study_scope_filter.h"

namespace zyv {

StudyScopeFilter StudyScopeFilter::withStrongsKeys(const QStringList& keys) const
{
    StudyScopeFilter copy = *this;
    copy.strongsKeys = keys;
    return copy;
}

const std::optional<QString>& StudyScopeFilter::code(MorphDimension dimension) const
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

QStringList StudyScopeFilter::effectiveLanguages() const
{
    if (!languageCodes.isEmpty())
        return languageCodes;
    return languageCode ? QStringList{*languageCode} : QStringList{};
}

QStringList StudyScopeFilter::effectivePartsOfSpeech() const
{
    if (!partOfSpeechCodes.isEmpty())
        return partOfSpeechCodes;
    return partOfSpeechCode ? QStringList{*partOfSpeechCode} : QStringList{};
}

} // namespace zyv
