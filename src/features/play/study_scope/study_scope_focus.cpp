/*
 * Turns choices made in the focus controls into new scopes and decides which detailed rows a scope
 * offers. Nothing here keeps state apart from one constant list: the with-functions fill a
 * StudyScopeChanges, directly or through a row's write function, and return the result of
 * copyWith, so the scope they are given stays untouched. A MorphRow carries its own read and write
 * functions, which lets a caller handle case, tense or proper type alike. The pseudo code for
 * proper nouns is translated in both directions, into N plus proper type "*" on writing and back
 * on reading, so it stays out of the scope's part-of-speech fields.
 */
#include "features/play/study_scope/study_scope_focus.h"

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

using ScopeCode = std::optional<QString> MorphologyFilterFields::*;
using ChangeCode = std::optional<QString> StudyScopeChanges::*;
using ChangeClear = bool StudyScopeChanges::*;

// A detailed row over one code field: setting a code, or clearing the field when there is none.
MorphRow codeRow(QString label, MorphDimension dimension, ScopeCode field, ChangeCode change, ChangeClear clear)
{
    MorphRow row;
    row.label = std::move(label);
    row.dimension = dimension;
    // Both lambdas copy the member pointers, so a row can outlive this call and be applied to
    // whichever scope it is handed.
    row.read = [field](const StudyScope& scope) { return scope.*field; };
    row.write = [change, clear](const StudyScope& scope, const std::optional<QString>& code) {
        StudyScopeChanges c;
        // Exactly one of the two members is set: the code, or the flag that asks for the field to
        // be emptied.
        if (code)
            c.*change = code;
        else
            c.*clear = true;
        return scope.copyWith(c);
    };
    return row;
}

MorphRow genderRow()
{
    return codeRow(u"Gender"_s, MorphDimension::gender, &MorphologyFilterFields::genderCode,
                   &StudyScopeChanges::genderCode, &StudyScopeChanges::clearGender);
}

MorphRow numberRow()
{
    return codeRow(u"Number"_s, MorphDimension::number, &MorphologyFilterFields::numberCode,
                   &StudyScopeChanges::numberCode, &StudyScopeChanges::clearNumber);
}

MorphRow personRow()
{
    return codeRow(u"Person"_s, MorphDimension::person, &MorphologyFilterFields::personCode,
                   &StudyScopeChanges::personCode, &StudyScopeChanges::clearPerson);
}

// Greek verbs call this row Tense and other verbs call it Form; only the label differs, the field
// behind it is the same.
MorphRow tenseRow(QString label)
{
    return codeRow(std::move(label), MorphDimension::tenseForm, &MorphologyFilterFields::tenseFormCode,
                   &StudyScopeChanges::tenseFormCode, &StudyScopeChanges::clearTenseForm);
}

// A proper type chosen here means the learner wants those names: the exclusion goes off with it.
MorphRow properTypeRow()
{
    MorphRow row;
    row.label = u"Proper/common"_s;
    row.dimension = MorphDimension::properType;
    row.read = [](const StudyScope& scope) { return scope.properTypeCode; };
    row.write = [](const StudyScope& scope, const std::optional<QString>& code) {
        StudyScopeChanges c;
        if (code) {
            c.properTypeCode = code;
            c.excludeProperNouns = false;
        } else {
            // Going back to no proper type leaves excludeProperNouns as the scope has it; only
            // choosing a type touches the switch.
            c.clearProperType = true;
        }
        return scope.copyWith(c);
    };
    return row;
}

// Both "p" and "*" count as the proper-noun choice, but only together with part of speech N. Nouns
// with another proper type, or with none, remain ordinary nouns.
bool isProperNounChoice(const StudyScope& scope)
{
    return scope.partOfSpeechCode == u"N"_s && (scope.properTypeCode == u"p"_s || scope.properTypeCode == u"*"_s);
}

} // namespace

// The order matters to callers that map a chip index back to an entry. The list is built at the
// first call and then shared, so the returned reference stays valid.
const std::vector<PartOfSpeechChoice>& partOfSpeechChoices()
{
    static const std::vector<PartOfSpeechChoice> choices{
        {u"N"_s, u"Nouns"_s},          {u"A"_s, u"Adjectives"_s},      {u"V"_s, u"Verbs"_s},
        {u"ADV"_s, u"Adverbs"_s},      {u"PREP"_s, u"Prepositions"_s}, {u"CONJ"_s, u"Conjunctions"_s},
        {kProperNounsChoice, u"Proper Nouns"_s},
    };
    return choices;
}

std::vector<MorphRow> activeMorphRows(const StudyScope& scope)
{
    const QStringList parts = scope.effectivePartOfSpeechCodes();
    if (parts.size() != 1)
        return {};
    const QStringList languages = scope.effectiveLanguageCodes();
    // The Greek rows need G as the only language; an empty list or a list of two falls through to
    // the other set.
    const bool greek = languages.size() == 1 && languages.front() == u"G"_s;
    if (parts.front() == u"V"_s) {
        if (greek)
            return {tenseRow(u"Tense"_s),
                    codeRow(u"Voice"_s, MorphDimension::voice, &MorphologyFilterFields::voiceCode,
                            &StudyScopeChanges::voiceCode, &StudyScopeChanges::clearVoice),
                    codeRow(u"Mood"_s, MorphDimension::mood, &MorphologyFilterFields::moodCode,
                            &StudyScopeChanges::moodCode, &StudyScopeChanges::clearMood),
                    personRow(), genderRow(), numberRow()};
        return {codeRow(u"Stem/Binyan"_s, MorphDimension::stem, &MorphologyFilterFields::stemCode,
                        &StudyScopeChanges::stemCode, &StudyScopeChanges::clearStem),
                tenseRow(u"Form"_s), personRow(), genderRow(), numberRow()};
    }
    if (greek)
        return {codeRow(u"Case"_s, MorphDimension::grammaticalCase, &MorphologyFilterFields::caseCode,
                        &StudyScopeChanges::caseCode, &StudyScopeChanges::clearCase),
                genderRow(), numberRow(), properTypeRow()};
    return {genderRow(), numberRow(),
            codeRow(u"State"_s, MorphDimension::state, &MorphologyFilterFields::stateCode,
                    &StudyScopeChanges::stateCode, &StudyScopeChanges::clearState),
            properTypeRow()};
}

QString focusSummary(const StudyScope& scope)
{
    QStringList parts;
    // Pairs each prefix with a pointer into the scope. The order here is the order in the summary:
    // person 3 and gender m give "person 3 | gender m".
    const std::pair<QString, const std::optional<QString>*> codes[] = {
        {u"stem "_s, &scope.stemCode},     {u"form "_s, &scope.tenseFormCode}, {u"voice "_s, &scope.voiceCode},
        {u"mood "_s, &scope.moodCode},     {u"person "_s, &scope.personCode},  {u"gender "_s, &scope.genderCode},
        {u"number "_s, &scope.numberCode}, {u"case "_s, &scope.caseCode},      {u"state "_s, &scope.stateCode},
    };
    for (const auto& [prefix, code] : codes)
        if (*code)
            parts << prefix + **code;
    // "*" is every kind of proper noun (the Proper Nouns chip): a lone star would mean nothing.
    if (scope.properTypeCode)
        parts << (*scope.properTypeCode == u"*"_s ? u"Proper Nouns"_s : *scope.properTypeCode);
    const QString pattern = scope.morphologyPattern.value_or(QString()).trimmed();
    if (!pattern.isEmpty())
        parts << pattern;
    return parts.isEmpty() ? u"All detailed values"_s : parts.join(u" | "_s);
}

// With ["N", "V"], selecting A gives ["N", "V", "A"], deselecting N gives ["V"], and selecting V
// again changes nothing.
QStringList toggledCodes(const QStringList& selected, const QString& code, bool selects)
{
    QStringList out = selected;
    if (selects && !out.contains(code))
        out << code;
    else if (!selects)
        out.removeAll(code);
    return out;
}

StudyScope withLanguages(const StudyScope& scope, const QStringList& codes)
{
    StudyScopeChanges c;
    // The single code is filled in only for a list of exactly one, while the list itself is passed
    // on in either case. An empty list also raises the clear flag.
    if (codes.size() == 1)
        c.languageCode = codes.front();
    c.languageCodes = codes;
    c.clearLanguage = codes.isEmpty();
    return scope.copyWith(c).clearMorphDependents();
}

QStringList partOfSpeechSelection(const StudyScope& scope)
{
    return isProperNounChoice(scope) ? QStringList{kProperNounsChoice} : scope.effectivePartOfSpeechCodes();
}

StudyScope withPartsOfSpeech(const StudyScope& scope, const QStringList& codes)
{
    // The pseudo code wins over whatever else is in the list: ["V", "__proper_nouns"] ends as N
    // with proper type "*". The exclusion goes off because it would contradict the choice.
    if (codes.contains(kProperNounsChoice)) {
        StudyScopeChanges c;
        c.partOfSpeechCode = u"N"_s;
        c.partOfSpeechCodes = QStringList{u"N"_s};
        c.properTypeCode = u"*"_s;
        c.excludeProperNouns = false;
        // Clearing comes first here, the reverse of the branch below, so that it cannot remove the
        // "*" just chosen.
        return scope.clearMorphDependents().copyWith(c);
    }
    StudyScopeChanges c;
    if (codes.size() == 1)
        c.partOfSpeechCode = codes.front();
    c.partOfSpeechCodes = codes;
    // An ordinary choice drops the proper type, so that leaving Proper Nouns does not carry "*"
    // over to the new part of speech.
    c.clearProperType = true;
    c.clearPartOfSpeech = codes.isEmpty();
    return scope.copyWith(c).clearMorphDependents();
}

StudyScope withExcludeProperNouns(const StudyScope& scope, bool exclude)
{
    StudyScopeChanges c;
    c.excludeProperNouns = exclude;
    if (exclude) {
        c.clearProperType = true;
        // The part of speech is cleared only when it came with the proper-noun choice. A scope of
        // plain N stays on nouns and just gains the exclusion.
        c.clearPartOfSpeech = isProperNounChoice(scope);
    }
    return scope.copyWith(c);
}

StudyScope withMorphRowCodes(const StudyScope& scope, const MorphRow& row, const QStringList& codes)
{
    // An empty list becomes a missing code, which makes the row's write function clear its field.
    return row.write(scope, codes.isEmpty() ? std::nullopt : std::optional(codes.front()));
}

StudyScope withMorphologyPattern(const StudyScope& scope, const QString& text)
{
    // Outer blanks are cut before the test, so " HN* " is kept as "HN*" and a field of blanks
    // counts as no pattern.
    const QString trimmed = text.trimmed();
    StudyScopeChanges c;
    if (trimmed.isEmpty())
        c.clearMorphologyPattern = true;
    else
        c.morphologyPattern = trimmed;
    return scope.copyWith(c);
}

} // namespace zyv
