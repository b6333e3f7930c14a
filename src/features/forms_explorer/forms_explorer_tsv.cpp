/*
 * Turns a forms model into one clipboard-ready string. The header and the value rows pass through
 * the same quoting step, and their fields are gathered in the same order, so a new column must be
 * added in both places.
 */
#include "features/forms_explorer/forms_explorer_tsv.h"

#include "utils/strongs_keys.h"

#include <QStringList>

namespace zyv {

namespace {

// A field that a spreadsheet would read as a formula is written as text: a downloaded corpus is
// outside input.
QString quoted(QString field)
{
    // Runs before the enclosing quotes go on, when the first character is still the field's own:
    // -a becomes '-a, then "'-a".
    if (!field.isEmpty()) {
        const QChar first = field.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@')
            field.prepend(u'\'');
    }
    // A quote inside a field is doubled so that it doesn't end the field: a"b becomes "a""b".
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QString row(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const auto& field : fields)
        out << quoted(field);
    return out.join(u'\t');
}

} // namespace

QString formsExplorerTsv(const FormsExplorerModel& model)
{
    QStringList header{QStringLiteral("dStrong")};
    for (auto axis : model.axes)
        header << label(axis);
    header << QStringLiteral("Form") << QStringLiteral("Morphology") << QStringLiteral("Occurrences");

    // With two or more family summaries the rows share the family key; where none can be derived,
    // the model's own key stands.
    QString key = model.strongsKey;
    if (model.familySummaries.size() >= 2)
        key = strongsFamilyKey(model.strongsKey).value_or(model.strongsKey);

    QStringList rows{row(header)};
    for (const auto& cell : model.cells) {
        QStringList values;
        for (auto axis : model.axes) {
            const auto* value = cell.values.find(axis);
            // An axis the cell has no value for still adds an empty field, which keeps later
            // columns under their headers.
            values << (value ? value->label : QString());
        }
        for (const auto& group : cell.groups) {
            QStringList fields{key};
            fields << values << group->displayForm << group->morphology << QString::number(group->frequency);
            rows << row(fields);
        }
    }
    return rows.join(QStringLiteral("\r\n"));
}

} // namespace zyv
