#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyv::corpus {

// A crude English stem for comparing renderings with lexicon senses: lower case, irregular
// verb and noun forms to their base ("said" -> "say", "was" -> "be"), then common endings cut
// ("created" and "create" -> "creat").
QString englishStem(const QString& word);
// Articles, prepositions, pronouns and auxiliaries: words that say little about a key.
bool isEnglishStopWord(const QString& lowerWord);

// How the tagged English renders one key: its content words counted by stem and by exact form.
class RenderingCounts {
public:
    void add(const QString& englishText, int weight = 1);
    int stemCount(const QString& stem) const { return m_stems.value(stem); }
    int formCount(const QString& lowerForm) const { return m_forms.value(lowerForm); }
    int capitalizedCount(const QString& lowerForm) const { return m_capitalized.value(lowerForm); }
    bool isEmpty() const { return m_stems.isEmpty(); }

private:
    QHash<QString, int> m_stems, m_forms, m_capitalized;
};

// The short senses a lexicon text offers: split at top-level commas and semicolons, notes in
// brackets, "×"/"+" marks, "to " before verbs and leading articles removed
// ("choose, create (creator), cut down" -> "choose", "create", "cut down").
QStringList glossOptions(const QString& lexiconText);

// The option the English renders most (by exact form, then by stem; earlier options win ties).
// `senses` are the lexicon's own senses, `listed` the renderings a lexicon lists (KJV usage):
// a sense wins unless the English renders it less than a third as often as the best listed one,
// and the first sense (the headword's) wins where it is rendered a quarter as often as the best
// and is no longer or holds it ("go out" for "out").
// `fallback` when no option is rendered at all. A gloss in capitals is written "Jesus"; a
// capital that the English does not write ("Apostle" first in a list) is dropped.
QString chooseGloss(const QStringList& senses, const QStringList& listed, const RenderingCounts& renderings,
                    const QString& fallback);

// The gloss of a grammatical word by its function ("the", "(object marker)", "and"), for the
// keys where a lexicon's first sense is a grammar note or a root meaning.
std::optional<QString> functionWordGloss(const QString& key);

} // namespace zyv::corpus
