#pragma once

#include "core/user_data/user_data_enums.h"
#include "models/strongs_records.h"
#include "utils/morph_label_resolver.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// The order in which this feature lists dimensions: case first, language last.
inline constexpr std::array<MorphLabelDimension, 14> standardFormsDimensionOrder = {
    MorphLabelDimension::grammaticalCase, MorphLabelDimension::number,     MorphLabelDimension::gender,
    MorphLabelDimension::state,           MorphLabelDimension::subjectPgn, MorphLabelDimension::suffixPgn,
    MorphLabelDimension::person,          MorphLabelDimension::tenseForm,  MorphLabelDimension::stem,
    MorphLabelDimension::voice,           MorphLabelDimension::mood,       MorphLabelDimension::properType,
    MorphLabelDimension::partOfSpeech,    MorphLabelDimension::language,
};

// The position of a dimension in the standard order.
int standardFormsDimensionPosition(MorphLabelDimension dimension);

struct FormsExplorerDimensionValue {
    MorphLabelDimension dimension = MorphLabelDimension::partOfSpeech;
    QString code;    // ASCII letters and digits only, possibly empty
    QString label;

    bool operator==(const FormsExplorerDimensionValue&) const = default;
};

// Dimension values in the order they were first stored; storing a dimension again replaces its
// value in place.
class FormsDimensionValues {
public:
    const FormsExplorerDimensionValue* find(MorphLabelDimension dimension) const;
    bool contains(MorphLabelDimension dimension) const { return find(dimension) != nullptr; }
    // The code of a dimension, or none.
    std::optional<QString> code(MorphLabelDimension dimension) const;
    void set(FormsExplorerDimensionValue value);

    bool empty() const { return m_values.empty(); }
    size_t size() const { return m_values.size(); }
    auto begin() const { return m_values.begin(); }
    auto end() const { return m_values.end(); }
    bool operator==(const FormsDimensionValues&) const = default;

private:
    std::vector<FormsExplorerDimensionValue> m_values;
};

struct FormsExplorerOriginalForm {
    QString text;   // as the corpus spells it
    int64_t frequency = 0;
    std::vector<StrongsFormRef> references;
};

// Corpus forms with one spelling (once punctuation and accents are dropped) and one morphology.
struct FormsExplorerFormGroup {
    QString displayForm;
    QString morphology;
    QString morphologyDescription;
    int64_t frequency = 0;
    std::vector<StrongsFormRef> references;
    FormsDimensionValues values;
};

// Groups are shared between the cache, the models and the cells: a rebuild for new axes copies
// no form.
using FormsExplorerFormGroupPtr = std::shared_ptr<const FormsExplorerFormGroup>;

struct FormsExplorerCell {
    FormsDimensionValues values;   // the axes' values; an axis the forms lack is absent
    std::vector<FormsExplorerFormGroupPtr> groups;
};

enum class FormsExplorerLayout { simpleList, groupedList, table, tableGroup };

FormsExplorerLayout formsExplorerLayoutFor(const std::vector<MorphLabelDimension>& axes);

struct FormsExplorerModel {
    QString strongsKey;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    StrongsSummary summary;
    std::vector<StrongsSummary> familySummaries;
    std::vector<FormsExplorerFormGroupPtr> formGroups;
    std::vector<FormsExplorerCell> cells;
    std::vector<MorphLabelDimension> axes;
    FormsDimensionValues fixedDimensions;
    std::vector<MorphLabelDimension> availableDimensions;

    bool hasForms() const { return !formGroups.empty(); }
    FormsExplorerLayout layout() const { return formsExplorerLayoutFor(axes); }
    // The same family restricted to the cells whose code for `dimension` (empty when absent) is
    // `code`, without that axis.
    FormsExplorerModel tableGroup(MorphLabelDimension dimension, const QString& code) const;
};

enum class FormsExplorerHelperKind { pronoun, article };

// Whether a practice helper applies to the model and has a word for at least one form.
struct FormsExplorerHelperState {
    FormsExplorerHelperKind kind = FormsExplorerHelperKind::pronoun;
    bool supported = false;
    bool available = false;
    QString message;
};

// The order key of one value: PGN codes by person, gender and number, listed codes by their
// place, unlisted ones after them, an empty code last.
int formsDimensionSortKey(MorphLabelDimension dimension, const QString& code);
// Negative, zero or positive as `a` sorts before, with or after `b`.
int compareFormsDimensionValues(const FormsExplorerDimensionValue& a, const FormsExplorerDimensionValue& b);

} // namespace zyv
