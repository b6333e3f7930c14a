#include "core/progression/scoring_v2/scoring_baseline.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "platform/assets/asset_bundle.h"
#include "platform/crypto/crypto.h"
#include "platform/time/utc_time.h"
#include "scoring_asset_digests.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <map>

namespace zyv {

namespace {

[[noreturn]] void formatError(const char* message)
{
    throw ScoringFormatError(QString::fromLatin1(message));
}

[[noreturn]] void stateError(const char* message)
{
    throw ScoringStateError(QString::fromLatin1(message));
}

[[noreturn]] void brokenSchema(const json& schema, const char* member)
{
    throw json::type_error::create(302, std::string("evidence schema lacks ") + member, &schema);
}

const json& schemaMember(const json& schema, const char* key)
{
    const auto it = schema.find(key);
    if (it == schema.end())
        brokenSchema(schema, key);
    return *it;
}

int64_t schemaInteger(const json& schema, const char* key)
{
    const json& value = schemaMember(schema, key);
    if (!value.is_number_integer())
        brokenSchema(schema, key);
    return value.get<int64_t>();
}

const char* typeName(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "integer";
    case json::value_t::number_float:
        return "number";
    case json::value_t::string:
        return "string";
    case json::value_t::array:
        return "array";
    case json::value_t::object:
        return "object";
    default:
        return "unknown";
    }
}

bool typeAllowed(const json& value, const json& types)
{
    const std::string name = typeName(value);
    if (types.is_string())
        return types.get<std::string>() == name || (name == "integer" && types.get<std::string>() == "number");
    if (!types.is_array() || types.empty())
        return true;
    bool number = false;
    for (const auto& t : types) {
        if (t.is_string() && t.get<std::string>() == name)
            return true;
        number = number || (t.is_string() && t.get<std::string>() == "number");
    }
    return name == "integer" && number;
}

// Patterns are compiled once; they use [0-9] and no Unicode property classes.
const QRegularExpression& compiled(const QString& pattern)
{
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(pattern));
    return *it;
}

void checkString(const QString& text, const json& schema)
{
    const int64_t minLength = schema.contains("minLength") ? schemaInteger(schema, "minLength") : 0;
    const int64_t maxLength = schema.contains("maxLength") ? schemaInteger(schema, "maxLength") : 10000;
    if (text.size() < minLength || text.size() > maxLength)
        formatError("Invalid identifier");
    if (const auto pattern = schema.find("pattern"); pattern != schema.end()) {
        if (!compiled(textOf(*pattern)).match(text).hasMatch())
            formatError("Invalid identifier");
    }
    if (const auto format = schema.find("format"); format != schema.end()) {
        const QString name = textOf(*format);
        if (name == QLatin1String("uuid")) {
            static const QString uuid = QStringLiteral(
                "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
            if (!compiled(uuid).match(text).hasMatch())
                formatError("Invalid UUID");
        } else if (name == QLatin1String("date-time")) {
            if (!UtcTime::parse(text))
                formatError("Invalid date format");
        }
    }
}

// The baseline holds some 15,000 weights. An ordered object checks every key it inserts against
// all earlier ones, which makes decoding it quadratic (most of a second); the weights need no order,
// so the document is decoded into sorted maps instead.
using SortedJson = nlohmann::json;

QHash<QString, int64_t> positiveCounts(const SortedJson& object)
{
    if (!object.is_object())
        throw json::type_error::create(302, "scoring baseline counts are not an object", &object);
    QHash<QString, int64_t> out;
    out.reserve(static_cast<qsizetype>(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it->is_number_integer())
            throw json::type_error::create(302, "scoring baseline count is not an integer", &*it);
        const int64_t value = it->get<int64_t>();
        if (value < 1)
            stateError("Invalid corpus weights");
        out.insert(QString::fromStdString(it.key()), value);
    }
    return out;
}

} // namespace

QString ScoringBaseline::pinnedBaselineDigest()
{
    return QString::fromLatin1(kScoringBaselineSha256);
}

QString ScoringBaseline::pinnedTaskProfilesDigest()
{
    return QString::fromLatin1(kScoringTaskProfilesSha256);
}

ScoringBaseline::Sources ScoringBaseline::installedSources()
{
    return Sources{[](const QString& key) { return AssetBundle::load(key); }, pinnedBaselineDigest(),
                   pinnedTaskProfilesDigest()};
}

ScoringBaseline ScoringBaseline::loadNow(const Sources& sources)
{
    const QByteArray baselineBytes = sources.read(QString::fromLatin1(kBaselineAsset));
    if (crypto::sha256Hex(baselineBytes) != sources.baselineDigest)
        stateError("Invalid bundled scoring checksum");
    SortedJson document;
    try {
        document = SortedJson::parse(baselineBytes.constBegin(), baselineBytes.constEnd());
    } catch (const SortedJson::parse_error&) {
        throw ScoringFormatError(QStringLiteral("Invalid scoring JSON"));
    }
    if (!document.is_object() || document.value("schema", SortedJson()) != SortedJson(1) ||
        document.value("kernel", SortedJson()) != SortedJson("balanced-posterior-v1") ||
        document.value("id", SortedJson()) != SortedJson(kScheduleId))
        stateError("Incompatible scoring baseline");
    auto weights = std::make_shared<QHash<QString, int64_t>>(positiveCounts(document.at("weights")));
    positiveCounts(document.at("denominators"));

    auto schema = std::make_shared<json>(decodeScoringJsonUtf8(sources.read(QString::fromLatin1(kEvidenceSchemaAsset))));
    if (!schema->is_object())
        throw json::type_error::create(302, "evidence schema is not an object", schema.get());

    QByteArray profiles = sources.read(QString::fromLatin1(kTaskProfilesAsset));
    profiles.replace("\r\n", "\n");
    if (crypto::sha256Hex(profiles) != sources.taskProfilesDigest)
        stateError("Invalid bundled task profile checksum");

    ScoringBaseline baseline;
    baseline.m_payload = QString::fromUtf8(baselineBytes);
    baseline.m_checksum = sources.baselineDigest;
    baseline.m_weights = std::move(weights);
    baseline.m_evidenceSchema = std::move(schema);
    return baseline;
}

QCoro::Task<ScoringBaseline> ScoringBaseline::load(Sources sources)
{
    co_return loadNow(sources);
}

void ScoringBaseline::checkSchema(const json& value, const json& schema)
{
    if (const auto c = schema.find("const"); c != schema.end() && value != *c)
        formatError("Schema version");
    if (const auto e = schema.find("enum"); e != schema.end() && !e->is_null()) {
        if (!e->is_array() || std::find(e->begin(), e->end(), value) == e->end())
            formatError("Unsupported value");
    }
    if (const auto t = schema.find("type"); t != schema.end() && !typeAllowed(value, *t))
        formatError("Invalid evidence type");
    if (value.is_null())
        return;
    if (value.is_object()) {
        const json& properties = schemaMember(schema, "properties");
        const json& required = schemaMember(schema, "required");
        if (!properties.is_object() || !required.is_array())
            brokenSchema(schema, "properties");
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!properties.contains(it.key()))
                formatError("Missing or unknown evidence fields");
        }
        for (const auto& name : required) {
            if (!name.is_string() || !value.contains(name.get<std::string>()))
                formatError("Missing or unknown evidence fields");
        }
        for (auto it = value.begin(); it != value.end(); ++it)
            checkSchema(*it, properties.at(it.key()));
        return;
    }
    if (value.is_array()) {
        const int64_t minItems = schemaInteger(schema, "minItems");
        const int64_t maxItems = schemaInteger(schema, "maxItems");
        const auto size = static_cast<int64_t>(value.size());
        if (size < minItems || size > maxItems)
            formatError("Invalid evidence array");
        if (schema.value("uniqueItems", false)) {
            QSet<QByteArray> seen;
            for (const auto& item : value) {
                const QByteArray text = encodeScoringJsonUtf8(item);
                if (seen.contains(text))
                    formatError("Invalid evidence array");
                seen.insert(text);
            }
        }
        const json& items = schemaMember(schema, "items");
        for (const auto& item : value)
            checkSchema(item, items);
        return;
    }
    if (value.is_number()) {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            formatError("Invalid evidence number");
        if (const auto m = schema.find("minimum"); m != schema.end() && number < m->get<double>())
            formatError("Invalid evidence number");
        if (const auto m = schema.find("maximum"); m != schema.end() && number > m->get<double>())
            formatError("Invalid evidence number");
        return;
    }
    if (value.is_string())
        checkString(textOf(value), schema);
}

void ScoringBaseline::validate(const json& evidence) const
{
    checkSchema(evidence, *m_evidenceSchema);

    const json& outcome = evidence.at("outcome");
    if (outcome.value("reason", json()) != json("answered")) {
        const auto correct = outcome.find("firstAttemptCorrect");
        const bool noCorrectness = correct == outcome.end() || correct->is_null();
        if (!noCorrectness || !outcome.at("components").empty())
            formatError("Non-answer correctness");
    }

    ScoringTaskProfiles::validate(evidence);

    const json& timing = evidence.at("timing");
    if (timing.value("valid", false) == true) {
        const auto duration = timing.find("activeDurationMs");
        const bool eligible = duration != timing.end() && !duration->is_null() &&
                              timing.at("invalidationReasons").empty() &&
                              outcome.value("hintUsed", json()) != json(true) &&
                              outcome.value("answerRevealed", json()) != json(true);
        if (!eligible)
            formatError("Invalid timing eligibility");
    }

    const json& content = evidence.at("content");
    const json& languages = content.at("languages");
    std::map<std::string, double> sums;
    QSet<QString> unitIds;
    for (const auto& unit : content.at("knowledgeUnits")) {
        const bool shaped = unit.is_object() && unit.contains("unitId") && unit.contains("language") &&
                            unit.contains("field") && unit.contains("membership") && unit.at("membership").is_number();
        if (!shaped)
            formatError("Invalid unit allocation");
        const QString unitId = encodeScoringJson(unit.at("unitId"));
        const json& language = unit.at("language");
        if (unitIds.contains(unitId) || unit.at("membership").get<double>() <= 0 ||
            std::find(languages.begin(), languages.end(), language) == languages.end())
            formatError("Invalid unit allocation");
        unitIds.insert(unitId);
        sums[language.dump() + ":" + unit.at("field").dump()] += unit.at("membership").get<double>();
    }
    for (const auto& [key, sum] : sums) {
        if (std::fabs(sum - 1.0) > 1e-12)
            formatError("Unnormalized evidence");
    }
}

} // namespace zyv
