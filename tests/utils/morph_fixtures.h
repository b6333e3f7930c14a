#pragma once

#include "models/morph_code_interpretation.h"

#include <QHash>
#include <QString>

#include <vector>

namespace zyv::test {

// An interpretation row as the corpus would hold it. Fields by short name: lang, pos, stem,
// tense, voice, mood, person, gender, number, case, state, proper; a trailing L names the label
// (posL, stemL ...); norm sets the normalized code (the raw code otherwise).
inline MorphCodeInterpretation morphRow(const QString& system, const QString& raw,
                                        const QHash<QString, QString>& fields = {})
{
    MorphCodeInterpretation m;
    m.sourceSystem = system;
    m.rawCode = raw;
    m.normalizedCode = fields.value(QStringLiteral("norm"), raw);
    auto opt = [&fields](const char* key) -> std::optional<QString> {
        const QString k = QString::fromLatin1(key);
        if (!fields.contains(k))
            return std::nullopt;
        return fields.value(k);
    };
    m.languageCode = opt("lang");
    m.languageLabel = opt("langL");
    m.partOfSpeechCode = opt("pos");
    m.partOfSpeechLabel = opt("posL");
    m.stemCode = opt("stem");
    m.stemLabel = opt("stemL");
    m.tenseFormCode = opt("tense");
    m.tenseFormLabel = opt("tenseL");
    m.voiceCode = opt("voice");
    m.voiceLabel = opt("voiceL");
    m.moodCode = opt("mood");
    m.moodLabel = opt("moodL");
    m.personCode = opt("person");
    m.personLabel = opt("personL");
    m.genderCode = opt("gender");
    m.genderLabel = opt("genderL");
    m.numberCode = opt("number");
    m.numberLabel = opt("numberL");
    m.caseCode = opt("case");
    m.caseLabel = opt("caseL");
    m.stateCode = opt("state");
    m.stateLabel = opt("stateL");
    m.properTypeCode = opt("proper");
    m.properTypeLabel = opt("properL");
    return m;
}

} // namespace zyv::test
