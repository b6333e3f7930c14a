/*
 * Orders and looks up the dimension values of the Forms Explorer and cuts a model down to one
 * table of a table group. FormsDimensionValues holds at most one value per dimension, and its
 * lookups are what tableGroup() filters cells with. The sort key turns each code into an integer,
 * so comparing two values is a subtraction.
 */
#include "features/forms_explorer/forms_explorer_model.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace zyv {

// A dimension missing from the list gets the list's size, 14, and so sorts after the listed ones.
int standardFormsDimensionPosition(MorphLabelDimension dimension)
{
    const auto it = std::find(standardFormsDimensionOrder.begin(), standardFormsDimensionOrder.end(), dimension);
    return static_cast<int>(it - standardFormsDimensionOrder.begin());
}

// The pointer leads into the vector: a set() that adds a dimension may move the storage and leave
// it dangling.
const FormsExplorerDimensionValue* FormsDimensionValues::find(MorphLabelDimension dimension) const
{
    for (const auto& value : m_values) {
        if (value.dimension == dimension)
            return &value;
    }
    return nullptr;
}

std::optional<QString> FormsDimensionValues::code(MorphLabelDimension dimension) const
{
    if (const auto* value = find(dimension))
        return value->code;
    return std::nullopt;
}

// Replacing in place keeps one value per dimension, which find() relies on as it stops at the
// first match.
void FormsDimensionValues::set(FormsExplorerDimensionValue value)
{
    for (auto& existing : m_values) {
        if (existing.dimension == value.dimension) {
            existing = std::move(value);
            return;
        }
    }
    m_values.push_back(std::move(value));
}

FormsExplorerLayout formsExplorerLayoutFor(const std::vector<MorphLabelDimension>& axes)
{
    switch (axes.size()) {
    case 0: return FormsExplorerLayout::simpleList;
    case 1: return FormsExplorerLayout::groupedList;
    case 2: return FormsExplorerLayout::table;
    default: return FormsExplorerLayout::tableGroup;
    }
}

// With axes case, number and gender, asking for gender "m" keeps the masculine cells and leaves
// case and number, so layout() of the result is a table.
FormsExplorerModel FormsExplorerModel::tableGroup(MorphLabelDimension dimension, const QString& code) const
{
    FormsExplorerModel out;
    out.strongsKey = strongsKey;
    out.language = language;
    out.summary = summary;
    out.familySummaries = familySummaries;
    out.fixedDimensions = fixedDimensions;
    out.availableDimensions = availableDimensions;
    for (auto axis : axes) {
        if (axis != dimension)
            out.axes.push_back(axis);
    }
    for (const auto& cell : cells) {
        // An absent value is read as an empty code, so asking for "" gathers the cells that lack
        // the dimension.
        if (cell.values.code(dimension).value_or(QString()) != code)
            continue;
        out.cells.push_back(cell);
        // The groups are collected from the kept cells only, so hasForms() speaks for this table
        // and not for the whole family.
        out.formGroups.insert(out.formGroups.end(), cell.groups.begin(), cell.groups.end());
    }
    return out;
}

namespace {

// Niphal is written "N" by the corpus; "n" is kept for codes of other sources.
const QStringList& listFor(MorphLabelDimension dimension)
{
    using D = MorphLabelDimension;
    // Static because the function returns a reference that must outlive the call.
    static const QStringList empty;
    static const QStringList cases{"N", "G", "D", "A", "V"};
    static const QStringList numbers{"s", "S", "p", "P", "d", "D"};
    static const QStringList genders{"m", "M", "f", "F", "n", "N", "b"};
    static const QStringList persons{"1", "2", "3"};
    static const QStringList pgns{"0",   "1cs", "1bs", "1ms", "1fs", "1cp", "1bp", "1mp", "1fp", "2ms",
                                  "2fs", "2mp", "2fp", "3ms", "3fs", "3mp", "3fp", "3cp", "3bp"};
    static const QStringList states{"a", "c", "d"};
    static const QStringList tenses{"p", "q", "i", "u", "w", "C", "v", "r", "a", "c"};
    static const QStringList stems{"q", "n", "N", "p", "h", "H", "t"};
    switch (dimension) {
    case D::grammaticalCase: return cases;
    case D::number: return numbers;
    case D::gender: return genders;
    case D::person: return persons;
    case D::subjectPgn:
    case D::suffixPgn: return pgns;
    case D::state: return states;
    case D::tenseForm: return tenses;
    case D::stem: return stems;
    default: return empty;
    }
}

} // namespace

// For PGN codes the person weighs 100, the gender 10 and the number 1: "3ms" gives 300, "2fp" 211
// and "1cs" 130, while "0" comes before them all with -1. A PGN code the pattern rejects falls
// through to the rules for other dimensions.
int formsDimensionSortKey(MorphLabelDimension dimension, const QString& code)
{
    if (dimension == MorphLabelDimension::subjectPgn || dimension == MorphLabelDimension::suffixPgn) {
        if (code == u"0")
            return -1;
        static const QRegularExpression pgn(QStringLiteral("^([123])?([mfncb])([spd])?$"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = pgn.match(code);
        if (m.hasMatch()) {
            // A missing person counts as 4, so "ms" gives 400 and follows every third-person code.
            const int person = m.captured(1).isEmpty() ? 4 : m.captured(1).toInt();
            const int gender = static_cast<int>(QStringLiteral("mfncb").indexOf(m.captured(2).toLower()));
            const int number = m.captured(3).isEmpty()
                ? 0
                : static_cast<int>(QStringLiteral("spd").indexOf(m.captured(3).toLower()));
            return person * 100 + gender * 10 + number;
        }
    }
    if (code.isEmpty())
        return 9999;
    const auto position = listFor(dimension).indexOf(code);
    if (position >= 0)
        return static_cast<int>(position);
    // Listed codes stay far below 1000, so an unlisted "X" gets 1088 and follows them, still ahead
    // of the 9999 of an empty code.
    return 1000 + code.at(0).unicode();
}

// The keys lie between -1 and 66535, so the subtraction cannot overflow.
int compareFormsDimensionValues(const FormsExplorerDimensionValue& a, const FormsExplorerDimensionValue& b)
{
    return formsDimensionSortKey(a.dimension, a.code) - formsDimensionSortKey(b.dimension, b.code);
}

} // namespace zyv
