/*
 * Turns the game's generated rows of UTF-8 text and numbers into Qt value types and finds records
 * by id. The tables are built on the first call of vivIvaTables and stay unchanged after it, so
 * pointers looked up in them stay good until the program exits. Records refer to each other by id
 * string, a mapping to its meaning and a meaning to its scene; these links are not checked here.
 */
#include "games/viv_iva/viv_iva_content.h"

#include "games/viv_iva/viv_iva_table_rows.h"


namespace zyv {

namespace {

// Scans in table order, so the first of two records with the same id wins. An unknown id gives
// null, which callers must test for.
template <class Record>
const Record* findById(const std::vector<Record>& records, const QString& id)
{
    for (const Record& record : records)
        if (record.id == id)
            return &record;
    return nullptr;
}

VivIvaTables buildTables()
{
    VivIvaTables tables;
    for (const VivIvaSemanticRow& row : vivIvaSemanticRows()) {
        VivIvaSemanticValue value;
        value.id = QString::fromUtf8(row.id);
        value.label = QString::fromUtf8(row.label);
        value.kind = VivIvaRelationshipKind(row.kind);
        value.sceneId = QString::fromUtf8(row.sceneId);
        value.family = QString::fromUtf8(row.family);
        // Split on commas without trimming: "a,b" gives a and b, while an empty list adds nothing
        // because empty parts are skipped.
        for (const QString& id : QString::fromUtf8(row.closeContrasts).split(QLatin1Char(','), Qt::SkipEmptyParts))
            value.closeContrasts.insert(id);
        tables.semanticValues.push_back(std::move(value));
    }
    for (const VivIvaSceneRow& row : vivIvaSceneRows())
        tables.sceneTemplates.push_back({QString::fromUtf8(row.id), VivIvaRelationshipKind(row.kind), row.referenceCount,
                                         QString::fromUtf8(row.referenceStyle), QString::fromUtf8(row.cameraAngle),
                                         QString::fromUtf8(row.path)});
    for (const VivIvaMappingRow& row : vivIvaMappingRows()) {
        VivIvaMapping mapping;
        mapping.id = QString::fromUtf8(row.id);
        mapping.language = BiblicalLanguage(row.language);
        mapping.form = QString::fromUtf8(row.form);
        mapping.semanticId = QString::fromUtf8(row.semanticId);
        mapping.gloss = QString::fromUtf8(row.gloss);
        mapping.sequence = row.sequence;
        mapping.curriculumLevel = row.curriculumLevel;
        mapping.lemma = QString::fromUtf8(row.lemma);
        // A null pointer means no case is recorded; the optional then stays empty, which differs
        // from holding an empty string.
        if (row.governedCase)
            mapping.governedCase = QString::fromUtf8(row.governedCase);
        tables.mappings.push_back(std::move(mapping));
    }
    return tables;
}

} // namespace

QString kindName(VivIvaRelationshipKind kind)
{
    switch (kind) {
    case VivIvaRelationshipKind::state:
        return QStringLiteral("state");
    case VivIvaRelationshipKind::motion:
        return QStringLiteral("motion");
    case VivIvaRelationshipKind::action:
        return QStringLiteral("action");
    }
    // Reached only by a value outside the three enumerators; the name is then a null string.
    return {};
}

QString toString(VivIvaRelationshipKind kind)
{
    return QStringLiteral("VivIvaRelationshipKind.") + kindName(kind);
}

const VivIvaSemanticValue* VivIvaTables::semantic(const QString& id) const
{
    return findById(semanticValues, id);
}

const VivIvaSceneTemplate* VivIvaTables::scene(const QString& id) const
{
    return findById(sceneTemplates, id);
}

const VivIvaMapping* VivIvaTables::mapping(const QString& id) const
{
    return findById(mappings, id);
}

const VivIvaTables& vivIvaTables()
{
    static const VivIvaTables tables = buildTables();
    return tables;
}

bool needsFrontMarker(const QString& semanticId)
{
    return semanticId == QLatin1String("before") || semanticId == QLatin1String("behind")
        || semanticId == QLatin1String("opposite") || semanticId == QLatin1String("from_before");
}

} // namespace zyv
