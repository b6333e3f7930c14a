#pragma once

#include "features/forms_explorer/forms_explorer_model.h"
#include "models/morph_code_interpretation.h"
#include "utils/morph_label_resolver.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// Turns the attested forms of a Strong's family into form groups, dimension values and cells
// along chosen axes. Pure apart from two caches: each morphology code is resolved once (by the
// resolver, which builders of one source share), and the forms list last grouped is kept with its
// groups, so a rebuild for new axes does not regroup. UI thread only.
class FormsExplorerBuilder {
public:
    explicit FormsExplorerBuilder(std::vector<MorphCodeInterpretation> interpretations);
    explicit FormsExplorerBuilder(std::shared_ptr<const MorphLabelResolver> resolver);
    FormsExplorerBuilder(const FormsExplorerBuilder&) = delete;
    FormsExplorerBuilder& operator=(const FormsExplorerBuilder&) = delete;

    // The model of the details along the requested axes, or along automatic ones when none are
    // requested. The selected morphology only steers which part of speech the automatic axes
    // follow. Never touches the database.
    FormsExplorerModel buildForDetails(const FormsExplorerDetails& details,
                                       const std::optional<QString>& selectedMorphology = std::nullopt,
                                       const std::optional<std::vector<MorphLabelDimension>>& requestedAxes = std::nullopt);

    // The dimension values that one morphology code carries.
    FormsDimensionValues dimensionValuesFor(const QString& morphology);

    FormsExplorerHelperState pronounState(const FormsExplorerModel& model);
    FormsExplorerHelperState articleState(const FormsExplorerModel& model);
    std::optional<QString> pronounFor(BiblicalLanguage language, const FormsExplorerFormGroup& group);
    std::optional<QString> greekArticleFor(const FormsExplorerFormGroup& group);
    // The text a cell shows for a group, with the helper word in front when it is switched on.
    QString displayFor(const FormsExplorerModel& model, const FormsExplorerFormGroup& group, bool articles,
                       bool pronouns);

    // The spelling that groups forms: spaces, Hebrew accents and punctuation dropped.
    static QString normalizeSurface(const QString& text);
    // A Greek noun, adjective, article or pronoun code without parts after its case, number and
    // gender ("G:N-NSM-P" reads "G:N-NSM").
    static QString equivalentMorphologyForDisplay(const QString& code);

    // Grouping counts, for checking that rebuilds reuse the groups.
    int groupingCount() const { return m_groupingCount; }

private:
    const MorphCodeResolution& resolution(const QString& morphology);
    std::vector<FormsExplorerFormGroupPtr> formGroups(const std::vector<StrongsForm>& forms);
    const std::vector<FormsExplorerFormGroupPtr>& groupsFor(const std::vector<StrongsForm>& forms);
    std::optional<QString> componentCode(const FormsExplorerFormGroup& group, MorphLabelDimension dimension);

    std::shared_ptr<const MorphLabelResolver> m_resolver;
    QHash<QString, FormsDimensionValues> m_valuesByCode;
    const void* m_groupedForms = nullptr;   // identity of the forms list last grouped
    size_t m_groupedFormCount = 0;
    std::vector<FormsExplorerFormGroupPtr> m_groups;
    int m_groupingCount = 0;
};

namespace forms_explorer {

// The steps of the model that do not need the resolver; exposed for the axis choice and tests.
BiblicalLanguage languageFor(int corpusId, const std::vector<FormsExplorerFormGroupPtr>& groups);
FormsDimensionValues fixedDimensions(const std::vector<FormsExplorerFormGroupPtr>& groups);
std::vector<FormsExplorerCell> cellsFor(const std::vector<FormsExplorerFormGroupPtr>& groups,
                                        const std::vector<MorphLabelDimension>& axes);
bool compareFormGroupsByFrequency(const FormsExplorerFormGroupPtr& a, const FormsExplorerFormGroupPtr& b);

// The automatic axes of groups in a language with a part of speech in focus.
std::vector<MorphLabelDimension> availableDimensions(const std::vector<FormsExplorerFormGroupPtr>& groups,
                                                     BiblicalLanguage language,
                                                     const std::optional<QString>& partOfSpeech);
std::vector<MorphLabelDimension> defaultAxes(const std::vector<FormsExplorerFormGroupPtr>& groups,
                                             BiblicalLanguage language, const std::optional<QString>& partOfSpeech,
                                             const std::vector<MorphLabelDimension>& available);
std::vector<MorphLabelDimension> validAxes(const std::vector<MorphLabelDimension>& requested,
                                           const std::vector<MorphLabelDimension>& available);
// The score of one arrangement (lower is better).
double scoreAxes(const std::vector<MorphLabelDimension>& axes, const std::vector<FormsExplorerFormGroupPtr>& groups,
                 BiblicalLanguage language, int targetCount, const std::optional<QString>& partOfSpeech);

} // namespace forms_explorer

} // namespace zyv
