/*
 * Reads the table that says how each meaning, and sometimes a single mapping, is drawn, and finds
 * the entry for a round. The asset's text passes a size check, the JSON parser, fromJson and
 * validate in that order, and the caller gets data only if all of them succeed. Pack limit errors
 * met in fromJson are thrown on as VivIvaRoundBuildException, the type the game's policy
 * recognises as a failed build. In a lookup a mapping's own entry goes before the entry of its
 * meaning.
 */
#include "games/viv_iva/viv_iva_visual_data.h"

#include "features/play/game_flow/scoring_hooks.h"
#include "games/viv_iva/viv_iva_content.h"
#include "games/viv_iva/viv_iva_game.h"
#include "platform/assets/asset_bundle.h"
#include "platform/records/pack_files.h"

#include <QMutex>

#include <cmath>

namespace zyv {

namespace {

const QString kInvalidCoordinate = QStringLiteral("VIV-IVA visual data contains an invalid coordinate.");

// Treats an absent key and a JSON null alike, so the readers below have one case for a missing
// value. The result points into the object and must not outlive it.
const json* present(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A text key: the value's text form; absent, null or empty gives the default.
QString textOf(const json& object, const char* key, const QString& fallback)
{
    const json* value = present(object, key);
    if (!value)
        return fallback;
    const QString text = jsonutil::toQString(*value);
    requirePackText(text, QStringLiteral("VIV-IVA visual data %1").arg(QLatin1String(key)), packlimits::kNameChars);
    return text.isEmpty() ? fallback : text;
}

// Accepts a number or a string that holds one, so 12.5 and " 12.5 " read the same. Anything else
// throws, a missing key included, because a coordinate has no sensible default here.
double numberOf(const json& object, const char* key)
{
    const json* value = present(object, key);
    if (value && value->is_number())
        return value->get<double>();
    if (value && value->is_string()) {
        bool ok = false;
        const double parsed = jsonutil::toQString(*value).trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    throw VivIvaRoundBuildException(kInvalidCoordinate);
}

// Gives 0 for a missing or unreadable value where numberOf would throw. Numbers are cut toward
// zero, so 2.9 gives 2 and -2.9 gives -2, but a string must hold a whole number: "2.9" gives 0.
int integerOf(const json& object, const char* key)
{
    const json* value = present(object, key);
    if (value && value->is_number()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? int(std::trunc(number)) : 0;
    }
    if (value && value->is_string()) {
        bool ok = false;
        const int parsed = jsonutil::toQString(*value).trimmed().toInt(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

// A boolean counts as it stands and other values by their text in any case, so "TRUE" is true and
// "yes" is false.
bool flagOf(const json& object, const char* key)
{
    const json* value = present(object, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return jsonutil::toQString(*value).toLower() == QLatin1String("true");
}

} // namespace

VivIvaVisualPoint VivIvaVisualPoint::fromJson(const json& object, const char* xKey, const char* yKey)
{
    const double x = numberOf(object, xKey);
    return {x, numberOf(object, yKey)};
}

// The fallback is used only when both keys are missing. With just one present, fromJson throws
// over the other, so a point is never put together from the entry and the fallback.
VivIvaVisualPoint VivIvaVisualPoint::fromJsonWithFallback(const json& object, const char* xKey, const char* yKey,
                                                          VivIvaVisualPoint fallback)
{
    if (!present(object, xKey) && !present(object, yKey))
        return fallback;
    return fromJson(object, xKey, yKey);
}

VivIvaVisualAssignment VivIvaVisualAssignment::fromJson(const json& object)
{
    VivIvaVisualAssignment a;
    // Read first, because heart and control below fall back to it.
    a.target = VivIvaVisualPoint::fromJson(object, "targetX", "targetY");
    a.semanticId = textOf(object, "semanticId", QString());
    // The semantic id is the key the table is stored and searched by, so it has no default.
    if (a.semanticId.isEmpty())
        throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data is missing semanticId."));
    // Stays unset when absent or empty, which is how the reader of mappingAssignments knows to
    // skip an entry.
    const QString mappingId = textOf(object, "mappingId", QString());
    if (!mappingId.isEmpty())
        a.mappingId = mappingId;
    a.scene = textOf(object, "scene", QStringLiteral("single_box"));
    a.movement = textOf(object, "movement", QStringLiteral("none"));
    a.referenceShape = textOf(object, "referenceShape", QStringLiteral("box"));
    a.targetAnchor = textOf(object, "targetAnchor", QStringLiteral("center"));
    // "behavior", the anchors, "optionSet" and "customOptions" are accepted and not drawn.
    a.otherHearts = integerOf(object, "otherHearts");
    a.showBoundary = flagOf(object, "showBoundary");
    a.heartBehindReference = flagOf(object, "heartBehindReference");
    a.heartFadesOut = flagOf(object, "heartFadesOut");
    // An entry with its target at 40, 60 and no heart or control keys gets both at 40, 60. The
    // start and end points have no such fallback and throw when missing.
    a.heart = VivIvaVisualPoint::fromJsonWithFallback(object, "heartX", "heartY", a.target);
    a.control = VivIvaVisualPoint::fromJsonWithFallback(object, "controlX", "controlY", a.target);
    a.start = VivIvaVisualPoint::fromJson(object, "startX", "startY");
    a.end = VivIvaVisualPoint::fromJson(object, "endX", "endY");
    return a;
}

// Only "assignments" is required; the other two lists may be absent or of another type and then
// stay empty. In both assignment lists an element that is no object is skipped, while an object
// with a bad field ends the whole read.
VivIvaVisualData VivIvaVisualData::fromJson(const json& document)
{
    const json* assignments = document.is_object() ? present(document, "assignments") : nullptr;
    if (!assignments || !assignments->is_array())
        throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data is missing assignments."));
    requirePackCount(assignments->size(), QStringLiteral("VIV-IVA visual data"));
    VivIvaVisualData data;
    for (const json& item : *assignments) {
        if (!item.is_object())
            continue;
        VivIvaVisualAssignment a = VivIvaVisualAssignment::fromJson(item);
        // Copied out first, because the insert moves from a and takes its semanticId along.
        QString key = a.semanticId;
        data.m_assignments.insert(key, std::move(a));   // a later one replaces an earlier one
    }
    if (const json* mappings = present(document, "mappingAssignments"); mappings && mappings->is_array()) {
        requirePackCount(mappings->size(), QStringLiteral("VIV-IVA visual data"));
        for (const json& item : *mappings) {
            if (!item.is_object())
                continue;
            VivIvaVisualAssignment a = VivIvaVisualAssignment::fromJson(item);
            if (!a.mappingId)
                continue;
            const QString key = *a.mappingId;
            // A repeated id replaces the entry in place, so it keeps its first position and takes
            // the later content.
            auto it = std::find_if(data.m_mappingAssignments.begin(), data.m_mappingAssignments.end(),
                                   [&key](const auto& entry) { return entry.first == key; });
            if (it != data.m_mappingAssignments.end())
                it->second = std::move(a);
            else
                data.m_mappingAssignments.emplace_back(key, std::move(a));
        }
    }
    if (const json* excluded = present(document, "excludedMappingIds"); excluded && excluded->is_array()) {
        requirePackCount(excluded->size(), QStringLiteral("VIV-IVA visual data"));
        for (const json& item : *excluded) {
            // Repeats are dropped and the first order is kept: a, b, a becomes a, b.
            const QString id = jsonutil::toQString(item);
            if (!data.m_excluded.contains(id))
                data.m_excluded.append(id);
        }
    }
    return data;
}

// Checks the data against the game's tables. Every meaning there needs an assignment, whereas
// exclusions and mapping entries are optional but must name known mappings. Assignments for
// meanings the tables do not have are let through.
void VivIvaVisualData::validate(const VivIvaTables& tables) const
{
    for (const VivIvaSemanticValue& value : tables.semanticValues)
        if (!m_assignments.contains(value.id))
            throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data is missing semantic value %1.").arg(value.id));
    for (const QString& id : m_excluded)
        if (!tables.mapping(id))
            throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data excludes unknown mapping %1.").arg(id));
    for (const auto& [id, assignment] : m_mappingAssignments) {
        const VivIvaMapping* mapping = tables.mapping(id);
        if (!mapping)
            throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data assigns unknown mapping %1.").arg(id));
        // A mapping's own picture must carry that mapping's meaning, or the round would show a
        // scene for a different one than it asks about.
        if (assignment.semanticId != mapping->semanticId)
            throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data maps %1 to %2, expected %3.")
                                                .arg(id, assignment.semanticId, mapping->semanticId));
    }
}

void VivIvaVisualData::validate() const
{
    validate(vivIvaTables());
}

// The pointer leads into this object's own map, so it holds only while the object exists and is
// not changed.
const VivIvaVisualAssignment* VivIvaVisualData::assignmentForSemantic(const QString& semanticId) const
{
    const auto it = m_assignments.constFind(semanticId);
    return it == m_assignments.constEnd() ? nullptr : &*it;
}

const VivIvaVisualAssignment* VivIvaVisualData::assignmentForMapping(const QString& mappingId) const
{
    for (const auto& [id, assignment] : m_mappingAssignments)
        if (id == mappingId)
            return &assignment;
    return nullptr;
}

// Null comes back only when neither the mapping nor its meaning has an entry, which validate rules
// out for the meanings of the tables it checked.
const VivIvaVisualAssignment* VivIvaVisualData::assignmentForRound(const VivIvaRound& round) const
{
    if (const VivIvaVisualAssignment* own = assignmentForMapping(round.mapping.id))
        return own;
    return assignmentForSemantic(round.semantic.id);
}

VivIvaLoadedVisualData readVivIvaVisualData(const QByteArray& text)
{
    // Cut off or oversized, the table is refused in the game's words (never the parser's).
    if (text.size() > packlimits::kJsonFileBytes)
        throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data is larger than any pack holds."));
    const auto parsed = jsonutil::tryParse(text);
    if (!parsed)
        throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data could not be read."));
    const json& document = *parsed;
    if (!document.is_object())
        throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA visual data must be a JSON object."));
    std::optional<VivIvaVisualData> data;
    try {
        data = VivIvaVisualData::fromJson(document);
    } catch (const PackLimitError& error) {
        throw VivIvaRoundBuildException(error.message());
    }
    // The id is made from the whole parsed document, so it also covers keys that fromJson does not
    // keep, while spacing in the text plays no part.
    VivIvaLoadedVisualData out{std::move(*data), scoringOpaqueId(QStringLiteral("viv-iva-visual-v1"), document)};
    // Checked before the return, so a table that does not fit the game's mappings throws here and
    // not later in a round.
    out.data.validate();
    return out;
}

VivIvaLoadedVisualData loadVivIvaVisualData()
{
    // The asset's text is read once; a failed read is tried again next time.
    static QMutex mutex;
    static std::optional<QByteArray> cached;
    QByteArray text;
    {
        // The lock covers the test, the load and the copy, so threads that arrive together load
        // the asset once. Parsing runs outside it on the caller's own copy, and since only the
        // text is kept, each call parses and validates afresh.
        QMutexLocker lock(&mutex);
        if (!cached)
            cached = AssetBundle::load(VivIvaVisualData::kAssetKey);
        text = *cached;
    }
    return readVivIvaVisualData(text);
}

} // namespace zyv
