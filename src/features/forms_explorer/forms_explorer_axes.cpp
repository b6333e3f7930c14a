// The assembly of a model and the choice of its axes: conventional axes for the main parts of
// speech, a scored search over arrangements for everything else, and the check of a learner's
// own choice.
#include "features/forms_explorer/forms_explorer_builder.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace zyv {

using D = MorphLabelDimension;

namespace {

// What one arrangement of axes costs on the page, as weighed by scoreAxes(). Slots, empty slots
// and tables are summed over all tables; the two maxima come from the table with the most columns
// and from the longest column label, which need not be the same table.
struct AxisLayoutMetrics {
    int slotCount = 0;
    int emptySlots = 0;
    int maxColumns = 0;
    int maxColumnLabelLength = 0;
    int tableCount = 0;
};

// Parts of speech that get conventional axes instead of the scored search. "T" counts for Greek
// only, and an unknown part of speech is not primary.
bool isPrimary(BiblicalLanguage language, const std::optional<QString>& pos)
{
    if (!pos)
        return false;
    return *pos == u"V" || *pos == u"N" || *pos == u"A" || (*pos == u"T" && language == BiblicalLanguage::greek);
}

// The order carries meaning: first axis rows, second columns, third separate tables, as
// layoutMetrics() reads them. Both callers use the result only for primary parts of speech, so the
// full standard order at the end has no effect on the others.
std::vector<D> preferredAxes(BiblicalLanguage language, const std::optional<QString>& pos)
{
    const bool greek = language == BiblicalLanguage::greek;
    const QString p = pos.value_or(QString());
    if (p == u"V")
        return greek ? std::vector<D>{D::subjectPgn, D::tenseForm, D::voice, D::mood}
                     : std::vector<D>{D::subjectPgn, D::tenseForm, D::stem};
    if (greek && (p == u"T" || p == u"N" || p == u"A"))
        return {D::grammaticalCase, D::subjectPgn};
    if (!greek && p == u"N")
        return {D::suffixPgn, D::number, D::state};
    if (!greek && p == u"A")
        return {D::suffixPgn, D::number, D::gender, D::state};
    return {standardFormsDimensionOrder.begin(), standardFormsDimensionOrder.end()};
}

// Distinct codes per dimension over the groups.
std::map<D, QSet<QString>> dimensionValues(const std::vector<FormsExplorerFormGroupPtr>& groups)
{
    std::map<D, QSet<QString>> out;
    for (const auto& group : groups) {
        for (const auto& value : group->values)
            out[value.dimension].insert(value.code);
    }
    return out;
}

// A dimension that no group carries is missing from the map and counts as 0.
int distinctValueCount(const std::map<D, QSet<QString>>& values, D dimension)
{
    auto it = values.find(dimension);
    return it == values.end() ? 0 : static_cast<int>(it->second.size());
}

// True when the state can be told from the suffix alone: suffix "0" goes with state "a", every
// other suffix with "c". One group that breaks the pattern, or lacks either code, is enough for
// false, and so is having no "N" or "A" group at all. Groups of other parts of speech are passed
// over.
bool nounStateMirrorsSuffixPresence(const std::vector<FormsExplorerFormGroupPtr>& groups)
{
    bool any = false;
    for (const auto& group : groups) {
        const auto pos = group->values.code(D::partOfSpeech);
        if (pos != u"N" && pos != u"A")
            continue;
        any = true;
        const auto suffix = group->values.code(D::suffixPgn);
        const auto state = group->values.code(D::state);
        if (!suffix || !state)
            return false;
        if (*state != (*suffix == u"0" ? u"a" : u"c"))
            return false;
    }
    return any;
}

std::vector<D> withoutRedundantNounStateAxis(std::vector<D> candidates,
                                             const std::vector<FormsExplorerFormGroupPtr>& groups)
{
    // The state may go only while the suffix is also a candidate, since the suffix then carries
    // the same distinction.
    const bool both = std::find(candidates.begin(), candidates.end(), D::suffixPgn) != candidates.end()
        && std::find(candidates.begin(), candidates.end(), D::state) != candidates.end();
    if (both && nounStateMirrorsSuffixPresence(groups))
        candidates.erase(std::find(candidates.begin(), candidates.end(), D::state));
    return candidates;
}

// Counts the tables an arrangement would make without building any cells. Two rows and three
// columns with four filled pairs give 6 slots, 2 of them empty. A fourth axis is not measured
// here; it affects the score only through the number of axes and the tie-break.
AxisLayoutMetrics layoutMetrics(const std::vector<D>& axes, const std::vector<FormsExplorerFormGroupPtr>& groups)
{
    AxisLayoutMetrics m;
    if (axes.empty())
        return m;
    // A single axis is a plain list: one column, no empty slots, and the dimension's own name as
    // the label to measure.
    if (axes.size() == 1) {
        QSet<QString> codes;
        for (const auto& group : groups) {
            if (auto code = group->values.code(axes[0]))
                codes.insert(*code);
        }
        m.slotCount = static_cast<int>(codes.size());
        m.maxColumns = 1;
        m.maxColumnLabelLength = static_cast<int>(label(axes[0]).size());
        m.tableCount = 1;
        return m;
    }
    // Tables by the third axis's code (one table of all groups without a third axis).
    std::map<QString, std::vector<const FormsExplorerFormGroup*>> tables;
    for (const auto& group : groups) {
        if (axes.size() >= 3) {
            // A group without a code on the third axis belongs to no table and is left out of the
            // count.
            if (auto code = group->values.code(axes[2]))
                tables[*code].push_back(group.get());
        } else {
            tables[QString()].push_back(group.get());
        }
    }
    int filled = 0;
    for (const auto& [code, members] : tables) {
        (void)code;
        // Rows and columns are collected per table, so a code that occurs only in another table
        // costs no empty slots in this one.
        QSet<QString> rows;
        std::map<QString, int> columnLabels;   // code -> label length
        std::set<std::pair<QString, QString>> pairs;
        for (const auto* group : members) {
            const auto* row = group->values.find(axes[0]);
            const auto* column = group->values.find(axes[1]);
            if (row)
                rows.insert(row->code);
            if (column) {
                // Groups may label the same code differently; the longest label counts.
                auto& length = columnLabels[column->code];
                length = std::max(length, static_cast<int>(column->label.size()));
            }
            // A set, because several groups can share one slot and must fill it only once.
            if (row && column)
                pairs.insert({row->code, column->code});
        }
        if (rows.isEmpty() || columnLabels.empty())
            continue;
        const int columns = static_cast<int>(columnLabels.size());
        m.slotCount += static_cast<int>(rows.size()) * columns;
        m.tableCount += 1;
        m.maxColumns = std::max(m.maxColumns, columns);
        for (const auto& [c, length] : columnLabels) {
            (void)c;
            m.maxColumnLabelLength = std::max(m.maxColumnLabelLength, length);
        }
        filled += static_cast<int>(pairs.size());
    }
    m.emptySlots = std::clamp(m.slotCount - filled, 0, m.slotCount);
    return m;
}

// Lower is better, as in the whole score. For Greek "P", case and then number earns 360 + 80 = 440
// off, while number and then case costs 220. Arrangements without case get neither the large bonus
// nor the penalty.
double axisConventionScore(const std::vector<D>& axes, BiblicalLanguage language, const std::optional<QString>& pos)
{
    if (language != BiblicalLanguage::greek || pos != u"P")
        return 0;
    double score = 0;
    if (!axes.empty() && axes[0] == D::grammaticalCase)
        score -= 360;
    else if (std::find(axes.begin(), axes.end(), D::grammaticalCase) != axes.end())
        score += 220;
    if (axes.size() >= 2 && axes[1] == D::number)
        score -= 80;
    return score;
}

// Adds hundredths only, so it matters where the other terms come out equal or nearly so. A
// dimension outside the standard order counts as position 99.
double pedagogicalTieBreakScore(const std::vector<D>& axes)
{
    double score = 0;
    for (size_t i = 0; i < axes.size(); ++i) {
        const int position = standardFormsDimensionPosition(axes[i]);
        const int standard = position < static_cast<int>(standardFormsDimensionOrder.size()) ? position : 99;
        score += standard * 0.01 * static_cast<double>(i + 1);
    }
    return score;
}

// Every ordered selection of k distinct candidates, each candidate in turn first.
void axisPermutations(const std::vector<D>& candidates, size_t k, std::vector<D>& prefix,
                      std::vector<bool>& used, std::vector<std::vector<D>>& out)
{
    if (prefix.size() == k) {
        out.push_back(prefix);
        return;
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        prefix.push_back(candidates[i]);
        axisPermutations(candidates, k, prefix, used, out);
        // Undoes this choice so that the next candidate starts from the same prefix.
        prefix.pop_back();
        used[i] = false;
    }
}

// Tries every arrangement of one up to targetCount axes and keeps the cheapest.
std::vector<D> bestDefaultAxes(std::vector<D> candidates, const std::vector<FormsExplorerFormGroupPtr>& groups,
                               BiblicalLanguage language, int targetCount, const std::optional<QString>& pos)
{
    // Bounds the search: six candidates and a target of three make 6 + 30 + 120 = 156
    // arrangements, and each is measured against all groups. The candidates listed first survive
    // the cut.
    if (candidates.size() > 6)
        candidates.resize(6);
    if (candidates.empty())
        return {};
    std::vector<D> best;
    double bestScore = std::numeric_limits<double>::infinity();
    const size_t most = std::min(static_cast<size_t>(std::max(targetCount, 0)), candidates.size());
    // Smaller counts are tried too, because a sparse extra axis can cost more than the 300 points
    // charged for each axis short of the target.
    for (size_t k = 1; k <= most; ++k) {
        std::vector<std::vector<D>> arrangements;
        std::vector<D> prefix;
        std::vector<bool> used(candidates.size(), false);
        axisPermutations(candidates, k, prefix, used, arrangements);
        for (const auto& axes : arrangements) {
            const double score = forms_explorer::scoreAxes(axes, groups, language, targetCount, pos);
            // Strictly less, so on a tie the arrangement tried first stays: fewer axes, then the
            // earlier candidates.
            if (score < bestScore) {
                bestScore = score;
                best = axes;
            }
        }
    }
    return best;
}

// Weighs by frequency, not by number of groups: one group seen 10 times beats three seen twice
// each. Groups without a code are ignored, and if none has one the result is empty.
std::optional<QString> dominantPartOfSpeech(const std::vector<FormsExplorerFormGroupPtr>& groups)
{
    // A vector rather than a map, to keep the order of first appearance; with the strict
    // comparison below, the part of speech met first wins a tie.
    std::vector<std::pair<QString, int64_t>> sums;
    for (const auto& group : groups) {
        const auto pos = group->values.code(D::partOfSpeech);
        if (!pos || pos->isEmpty())
            continue;
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == *pos; });
        if (it == sums.end())
            sums.emplace_back(*pos, group->frequency);
        else
            it->second += group->frequency;
    }
    std::optional<QString> best;
    int64_t bestSum = 0;
    for (const auto& [code, sum] : sums) {
        // The test for an empty best lets the first entry in even when its sum is 0.
        if (!best || sum > bestSum) {
            best = code;
            bestSum = sum;
        }
    }
    return best;
}

} // namespace

namespace forms_explorer {

// A dimension normally needs two distinct values to divide the forms. The conventional axes of a
// primary part of speech need only one, so a Greek "N" attested in a single case still keeps case
// as an axis. The result is in standard order.
std::vector<D> availableDimensions(const std::vector<FormsExplorerFormGroupPtr>& groups, BiblicalLanguage language,
                                   const std::optional<QString>& partOfSpeech)
{
    const auto values = dimensionValues(groups);
    const bool primary = isPrimary(language, partOfSpeech);
    const auto preferred = preferredAxes(language, partOfSpeech);
    std::vector<D> out;
    for (auto dimension : standardFormsDimensionOrder) {
        const int count = distinctValueCount(values, dimension);
        const bool isPreferred = std::find(preferred.begin(), preferred.end(), dimension) != preferred.end();
        if (count >= 2 || (primary && isPreferred && count >= 1))
            out.push_back(dimension);
    }
    return out;
}

std::vector<D> defaultAxes(const std::vector<FormsExplorerFormGroupPtr>& groups, BiblicalLanguage language,
                           const std::optional<QString>& partOfSpeech, const std::vector<D>& available)
{
    auto isAvailable = [&available](D d) { return std::find(available.begin(), available.end(), d) != available.end(); };
    if (isPrimary(language, partOfSpeech)) {
        std::vector<D> out;
        // Runs over the preferred list rather than the available one, to keep the conventional
        // order of rows, columns and tables.
        for (auto dimension : preferredAxes(language, partOfSpeech)) {
            if (isAvailable(dimension))
                out.push_back(dimension);
        }
        return out;
    }
    const auto candidates = withoutRedundantNounStateAxis(available, groups);
    // With so few dimensions there is nothing to search, and the standard order stands.
    if (available.size() <= 2)
        return candidates;
    const size_t count = groups.size();
    // Few forms do not fill a large table: 3 groups aim for one axis, 8 for two and 9 for three.
    const int target = count <= 3 ? 1 : count <= 8 ? 2 : 3;
    return bestDefaultAxes(candidates, groups, language, target, partOfSpeech);
}

// Keeps the requested order and drops dimensions that are unavailable or repeated. Dropped entries
// do not use up the limit of four. If nothing survives the result is empty; the default axes are
// not put in its place.
std::vector<D> validAxes(const std::vector<D>& requested, const std::vector<D>& available)
{
    std::vector<D> out;
    for (auto dimension : requested) {
        if (out.size() >= 4)
            break;
        if (std::find(available.begin(), available.end(), dimension) == available.end())
            continue;
        if (std::find(out.begin(), out.end(), dimension) != out.end())
            continue;
        out.push_back(dimension);
    }
    return out;
}

// Lower is better. Two rows by three columns with 2 empty slots, a longest label of 10 and both
// target axes used cost 900 * 2 / 6 = 300, plus 24, 78, 20 and 14, which makes 436 before
// convention and tie-break. Without any slots the ratio is taken as 0 to avoid dividing by zero.
double scoreAxes(const std::vector<D>& axes, const std::vector<FormsExplorerFormGroupPtr>& groups,
                 BiblicalLanguage language, int targetCount, const std::optional<QString>& partOfSpeech)
{
    const auto m = layoutMetrics(axes, groups);
    const double emptyRatio = m.slotCount == 0 ? 0.0 : 900.0 * m.emptySlots / static_cast<double>(m.slotCount);
    return emptyRatio + 12.0 * m.emptySlots + 26.0 * m.maxColumns + 2.0 * m.maxColumnLabelLength
        + 14.0 * m.tableCount + 300.0 * (targetCount - static_cast<int>(axes.size()))
        + axisConventionScore(axes, language, partOfSpeech) + pedagogicalTieBreakScore(axes);
}

} // namespace forms_explorer

FormsExplorerModel FormsExplorerBuilder::buildForDetails(const FormsExplorerDetails& details,
                                                         const std::optional<QString>& selectedMorphology,
                                                         const std::optional<std::vector<D>>& requestedAxes)
{
    const auto& groups = groupsFor(details.forms);

    std::optional<QString> partOfSpeech;
    if (selectedMorphology) {
        const QString filter = equivalentMorphologyForDisplay(selectedMorphology->trimmed());
        const auto selected = dimensionValuesFor(filter).code(D::partOfSpeech);
        if (selected && !selected->isEmpty()) {
            // The selected part of speech counts only if some group has it; otherwise the axes
            // would be chosen for forms that are not in the chart, so the dominant one is used.
            const bool attested = std::any_of(groups.begin(), groups.end(), [&](const auto& g) {
                return g->values.code(D::partOfSpeech) == *selected;
            });
            if (attested)
                partOfSpeech = selected;
        }
    }
    if (!partOfSpeech)
        partOfSpeech = dominantPartOfSpeech(groups);

    FormsExplorerModel model;
    model.strongsKey = details.summary.strongsKey;
    // Set before the dimensions and axes, which are chosen by language.
    model.language = forms_explorer::languageFor(details.summary.corpusId, groups);
    model.summary = details.summary;
    model.familySummaries = details.familySummaries;
    model.formGroups = groups;
    model.availableDimensions = forms_explorer::availableDimensions(groups, model.language, partOfSpeech);
    model.fixedDimensions = forms_explorer::fixedDimensions(groups);
    const auto wanted = requestedAxes
        ? *requestedAxes
        : forms_explorer::defaultAxes(groups, model.language, partOfSpeech, model.availableDimensions);
    // Default axes pass the same check as a learner's choice, so the model never has more than
    // four axes, and each is distinct and available.
    model.axes = forms_explorer::validAxes(wanted, model.availableDimensions);
    // Built from the checked axes, not the wanted ones, so that cells and axes agree.
    model.cells = forms_explorer::cellsFor(groups, model.axes);
    return model;
}

} // namespace zyv
