/*
 * Turns short morphology codes into the inputs the Forms Explorer tests need. A test usually
 * passes the codes of its forms through codesOf to interpreterRows, builds a FormsExplorerBuilder
 * from the rows and hands it the same forms wrapped by details. Tests of cells and axis choice
 * skip that path and use group to make finished groups directly.
 */
#pragma once

// Forms and interpreter rows for the Forms Explorer tests. The rows come from the corpus
// builder's own interpreter, so the codes read exactly as they do in a built corpus.
#include "features/forms_explorer/forms_explorer_model.h"
#include "models/morph_code_interpretation.h"
#include "models/strongs_records.h"
#include "morphology_codes.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace zyv::test {

inline MorphCodeInterpretation interpreterRow(const QString& system, const QString& code)
{
    const auto m = corpus::interpretMorphology(code);
    // An empty value becomes nullopt, so a dimension the code doesn't express is absent and not
    // present with an empty string. Codes and labels share the same index.
    auto opt = [&m](corpus::MorphDim d, bool labelText) -> std::optional<QString> {
        const QString& v = labelText ? m.labels[static_cast<size_t>(d)] : m.codes[static_cast<size_t>(d)];
        return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    };
    using corpus::MorphDim;
    MorphCodeInterpretation row;
    row.sourceSystem = system;
    row.rawCode = code;
    // The code is stored unchanged as its own normalised form, so callers must pass codes without
    // stray blanks.
    row.normalizedCode = code;
    row.languageCode = opt(MorphDim::Language, false);
    row.languageLabel = opt(MorphDim::Language, true);
    row.partOfSpeechCode = opt(MorphDim::PartOfSpeech, false);
    row.partOfSpeechLabel = opt(MorphDim::PartOfSpeech, true);
    row.stemCode = opt(MorphDim::Stem, false);
    row.stemLabel = opt(MorphDim::Stem, true);
    row.tenseFormCode = opt(MorphDim::TenseForm, false);
    row.tenseFormLabel = opt(MorphDim::TenseForm, true);
    row.voiceCode = opt(MorphDim::Voice, false);
    row.voiceLabel = opt(MorphDim::Voice, true);
    row.moodCode = opt(MorphDim::Mood, false);
    row.moodLabel = opt(MorphDim::Mood, true);
    row.personCode = opt(MorphDim::Person, false);
    row.personLabel = opt(MorphDim::Person, true);
    row.genderCode = opt(MorphDim::Gender, false);
    row.genderLabel = opt(MorphDim::Gender, true);
    row.numberCode = opt(MorphDim::Number, false);
    row.numberLabel = opt(MorphDim::Number, true);
    row.caseCode = opt(MorphDim::Case, false);
    row.caseLabel = opt(MorphDim::Case, true);
    row.stateCode = opt(MorphDim::State, false);
    row.stateLabel = opt(MorphDim::State, true);
    row.properTypeCode = opt(MorphDim::ProperType, false);
    row.properTypeLabel = opt(MorphDim::ProperType, true);
    row.isCompound = m.isCompound;
    return row;
}

// The interpreter rows the builder writes for these word codes: each whole code and, for a
// compound Hebrew or Aramaic code, each of its segments.
inline std::vector<MorphCodeInterpretation> interpreterRows(const QStringList& codes)
{
    std::vector<MorphCodeInterpretation> rows;
    QSet<QString> seen;
    for (const auto& code : codes) {
        // A leading G selects the Greek system; every other code, Hebrew H or Aramaic A, falls
        // under the Old Testament one.
        const QString system = code.startsWith(u'G') ? QStringLiteral("NT_WORD") : QStringLiteral("OT_WORD");
        if (!seen.contains(code)) {
            seen.insert(code);
            rows.push_back(interpreterRow(system, code));
        }
        const QStringList segments = corpus::morphologySegments(code);
        // A code with a single segment is already covered by its whole-code row.
        if (segments.size() < 2)
            continue;
        for (const QString& segment : segments) {
            // Whole codes and segments share one set, so each code string gets one row however
            // many compounds contain it.
            if (seen.contains(segment))
                continue;
            seen.insert(segment);
            rows.push_back(interpreterRow(system, segment));
        }
    }
    return rows;
}

// Creates references to verses 1 to refs, independent of frequency, so a test can tell summed
// counts from collected references.
inline StrongsForm form(const QString& text, const QString& morphology, int64_t frequency, int refs = 1)
{
    StrongsForm f;
    f.formText = text;
    f.morphology = morphology;
    f.frequency = frequency;
    for (int i = 0; i < refs; ++i) {
        StrongsFormRef r;
        r.bookId = 1;
        r.chapter = 1;
        r.verse = i + 1;
        r.refText = QStringLiteral("Gen 1:%1").arg(i + 1);
        r.occurrenceCountInVerse = 1;
        f.refs.push_back(r);
    }
    return f;
}

// The family holds just this one summary, so the result describes a single entry and not a merged
// family.
inline FormsExplorerDetails details(const QString& key, std::vector<StrongsForm> forms, int corpusId = 1)
{
    FormsExplorerDetails d;
    d.summary.strongsKey = key;
    d.summary.corpusId = corpusId;
    d.forms = std::move(forms);
    d.familySummaries = {d.summary};
    return d;
}

// Keeps order and duplicates; a form without morphology yields an empty string, so indexes still
// match the forms.
inline QStringList codesOf(const std::vector<StrongsForm>& forms)
{
    QStringList out;
    for (const auto& f : forms)
        out << f.morphology.value_or(QString());
    return out;
}

// A group with the given values (code, and the code as its label), for the axis choice.
inline FormsExplorerFormGroupPtr group(std::vector<std::pair<MorphLabelDimension, QString>> values,
                                       int64_t frequency = 1, const QString& display = QStringLiteral("x"))
{
    auto g = std::make_shared<FormsExplorerFormGroup>();
    g->displayForm = display;
    g->frequency = frequency;
    // Dimensions that aren't listed stay absent, which is how tests express a missing value.
    for (auto& [d, c] : values)
        g->values.set({d, c, c});
    return g;
}

} // namespace zyv::test
