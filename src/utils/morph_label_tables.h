#pragma once

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

// The built-in label tables behind MorphLabelResolver. Codes are compared exactly (case
// matters); the labels are the texts the learner reads.
namespace zyv::morph_tables {

// Code to label, with the entries also kept in their written order.
class LabelTable {
public:
    LabelTable(std::initializer_list<std::pair<const char*, const char*>> entries);
    explicit LabelTable(std::vector<std::pair<QString, QString>> entries);
    const QString* find(const QString& code) const;
    bool contains(const QString& code) const { return m_byCode.contains(code); }
    bool contains(QChar code) const { return m_byCode.contains(QString(code)); }
    const std::vector<std::pair<QString, QString>>& entries() const { return m_entries; }
    int size() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<std::pair<QString, QString>> m_entries;
    QHash<QString, QString> m_byCode;
};

const LabelTable& language();
const LabelTable& partOfSpeech();
const LabelTable& stem();
const LabelTable& tenseForm();
const LabelTable& voice();
const LabelTable& mood();
const LabelTable& person();
const LabelTable& gender();
const LabelTable& number();
const LabelTable& grammaticalCase();
const LabelTable& state();
const LabelTable& properType();
const LabelTable& pgnGender();
const LabelTable& pgnNumber();
const LabelTable& suffixKind();
const LabelTable& suffixNumber();
const LabelTable& suffixPerson();
const LabelTable& suffixGender();
const LabelTable& lexiconSuffixKind();
const LabelTable& lexiconSuffixNumber();
const LabelTable& lexiconSuffixGender();

// Labels that depend on the source system, language and part of speech. Keys are
// "SYSTEM|language|partOfSpeech or *|dimensionName|code", in written order.
const LabelTable& qualified();

// Default answer options (code, label) of the dimensions that have them.
const LabelTable& defaultPerson();
const LabelTable& defaultGreekTenseForm();
const LabelTable& defaultHebrewTenseForm();
const LabelTable& defaultGreekVoice();
const LabelTable& defaultGreekMood();
const LabelTable& defaultGreekGender();
const LabelTable& defaultHebrewGender();
const LabelTable& defaultGreekNumber();
const LabelTable& defaultHebrewNumber();
const LabelTable& defaultGreekCase();
const LabelTable& defaultState();

} // namespace zyv::morph_tables
