/*
 * Loads the bundled scoring data and checks evidence records against it. Loading verifies the
 * digests of the baseline and the task profiles, reads the corpus weights and compiles the
 * evidence schema into a tree of rules that point into the schema document. Validating a record
 * walks that tree first and then applies the rules that span several fields: correctness, task
 * profile, timing and unit allocation. Faults in a record are raised as format errors, while a
 * broken schema raises a JSON type error and unfit bundled data mostly a state error. Compiled
 * patterns and their matches are cached per thread, so validation takes no lock for them.
 */
#include "core/progression/scoring_v2/scoring_baseline.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "platform/assets/asset_bundle.h"
#include "platform/crypto/crypto.h"
#include "platform/time/utc_time.h"
#include "scoring_asset_digests.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// Uses the JSON library's own type error, so that a fault in the schema stays distinct from the
// ScoringFormatError raised for a bad record.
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

// The schema's type names, by the index evidenceTypeIndex gives a value.
constexpr const char* kSchemaTypeNames[] = {"null", "boolean", "integer", "number", "string", "array", "object", "unknown"};

// Signed and unsigned integers share index 2, because the schema has one integer type. The indexes
// must stay in step with kSchemaTypeNames, as they also select bits in the compiled type mask.
int evidenceTypeIndex(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return 0;
    case json::value_t::boolean:
        return 1;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return 2;
    case json::value_t::number_float:
        return 3;
    case json::value_t::string:
        return 4;
    case json::value_t::array:
        return 5;
    case json::value_t::object:
        return 6;
    default:
        return 7;
    }
}

// The name number also admits integers, but integer does not admit floats. With the types null and
// number, an integer finds no exact match and passes through the number flag. A value that is
// neither a string nor a filled array restricts nothing.
bool typeAllowed(const std::string& name, const json& types)
{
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
    // One cache per thread avoids locking. Use the returned reference before the next call, since
    // an insertion may move the entries.
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(pattern));
    return *it;
}

// A pattern with the values it has matched on this thread. Stored records repeat most of their
// texts (builds, templates, units, devices), and matching one anew took a conversion, a match
// object and the expression's run for every record. Only matches are kept: a value that fails
// is refused, and the record with it. Bounded, as some values are unique to their record.
struct PatternMatches {
    static constexpr size_t kMaxKept = 2048;

    explicit PatternMatches(const QString& pattern) : expression(pattern) {}

    // Both arguments must stand for the same string: the UTF-8 text is the cache key, and the JSON
    // value is converted only when that key is not found.
    bool matches(const std::string& utf8, const json& value)
    {
        if (kept.contains(utf8))
            return true;
        if (!expression.match(textOf(value)).hasMatch())
            return false;
        // The whole set is dropped instead of choosing an entry to evict. With 2048 texts kept,
        // the next new match empties the set and is then stored alone, which costs repeated
        // matching but never changes an answer.
        if (kept.size() >= kMaxKept)
            kept.clear();
        kept.insert(utf8);
        return true;
    }

    QRegularExpression expression;
    std::unordered_set<std::string> kept;
};

// A schema's pattern with its hash, taken once when the schema is compiled.
struct SchemaPattern {
    QString text;
    size_t hash = 0;

    explicit SchemaPattern(QString pattern) : text(std::move(pattern)), hash(qHash(text)) {}
};

struct SchemaPatternHash {
    using is_transparent = void;
    // Both overloads must give the same hash for the same text, or a lookup by SchemaPattern would
    // miss entries stored under a QString.
    size_t operator()(const QString& text) const { return qHash(text); }
    size_t operator()(const SchemaPattern& pattern) const { return pattern.hash; }
};

struct SchemaPatternEqual {
    using is_transparent = void;
    // The mixed overloads let the map be searched with a SchemaPattern directly, which reuses its
    // stored hash instead of hashing the text for every value checked.
    bool operator()(const QString& a, const QString& b) const { return a == b; }
    bool operator()(const SchemaPattern& a, const QString& b) const { return a.text == b; }
    bool operator()(const QString& a, const SchemaPattern& b) const { return a == b.text; }
};

bool matchesPattern(const SchemaPattern& pattern, const json& value)
{
    thread_local std::unordered_map<QString, PatternMatches, SchemaPatternHash, SchemaPatternEqual> patterns;
    auto it = patterns.find(pattern);
    if (it == patterns.end())
        it = patterns.try_emplace(pattern.text, pattern.text).first;
    // The value must already be known to be a string, because get_ref throws for other types;
    // checkString is reached only for strings.
    return it->second.matches(value.get_ref<const std::string&>(), value);
}

// A UTC time of the form "2026-09-27T08:30:00.000Z" that names a real day and time of a year
// from 1 on, which UtcTime::parse surely reads; anything else is left to it.
bool plainUtcTime(const std::string& text)
{
    // Reads a fixed run of ASCII digits, so 08 gives 8. The caller must have made sure that the
    // range lies inside the text.
    const auto digits = [&text](size_t at, size_t count, int& number) {
        number = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            number = number * 10 + (text[i] - '0');
        }
        return true;
    };
    // The size is tested first because the later tests index up to position 16 and the digit reads
    // go up to 18. The shortest accepted form, 2026-09-27T08:30:00Z, has exactly 20 characters.
    if (text.size() < 20 || text.back() != 'Z' || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':')
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute) || !digits(17, 2, second))
        return false;
    if (text.size() > 20) {
        // Twenty-one characters are the date, the time, the point and the Z, so a text of 24 has 3
        // fraction digits. The limit of 9 digits keeps the number within an int.
        const size_t fractionDigits = text.size() - 21;
        if (text[19] != '.' || fractionDigits < 1 || fractionDigits > 9 || !digits(20, fractionDigits, fraction))
            return false;
    }
    // QDate rejects days such as 30 February. A false answer here is not yet a refusal, since the
    // caller then tries UtcTime::parse.
    return year >= 1 && QDate::isValid(year, month, day) && hour < 24 && minute < 60 && second < 60;
}

bool hexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A UUID in the 8-4-4-4-12 form, which the expression below surely matches; anything else is
// left to the expression.
bool plainUuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    // With the length fixed at 36, the dashes must stand at 8, 13, 18 and 23, and every other
    // place must hold a hex digit.
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !hexDigit(text[i]))
            return false;
    }
    return true;
}

// The length of a string value in UTF-16 code units, as QString counts it.
qsizetype schemaTextLength(const json& value)
{
    // For pure ASCII the byte count equals the UTF-16 length, so no conversion is needed. The
    // first byte from 0x80 on forces one: an accented letter can take two bytes but count as one
    // unit.
    const auto& s = value.get_ref<const std::string&>();
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return textOf(value).size();
    }
    return static_cast<qsizetype>(s.size());
}

// The baseline holds some 15,000 weights. An ordered object checks every key it inserts against
// all earlier ones, which makes decoding it quadratic (most of a second); the weights need no order,
// so the document is decoded into sorted maps instead.
using SortedJson = nlohmann::json;

// Turns an object of counts into a hash and refuses the whole document on the first entry that is
// not an integer or is below 1, so a lookup never meets a zero or negative weight. An empty object
// gives an empty hash.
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

// The evidence schema taken apart once. Looking every rule up by name in the ordered document,
// value by value, was most of the cost of replaying a history (every stored record is checked).
// A rule the document gets wrong is kept as it stands and fails where a value first reaches it,
// with the error the document itself would give there.
struct ScoringBaseline::CompiledSchema {
    enum class Format { none, uuid, dateTime };
    enum class Unique { no, yes, invalid };

    // This and the other JSON pointers refer into the document that was compiled, so that document
    // must stay alive and unmoved for as long as the rules are used.
    const json* schema = nullptr;
    const json* constValue = nullptr;
    const json* enumValues = nullptr;      // present and not null
    // All bits set means no restriction. The types null and string leave bits 0 and 4, which is
    // 0x11.
    unsigned types = 0xff;                 // bit per kSchemaTypeNames index

    // Objects: a member properties or required broken, or the rules.
    const char* objectBroken = nullptr;
    std::unordered_map<std::string, size_t> properties;   // name to index in children
    std::vector<std::optional<std::string>> propertyNames;  // by index in children; none if shadowed
    bool requiredBroken = false;           // a required entry no value can satisfy
    size_t requiredCount = 0;              // distinct required names
    bool required = false;                 // this node's name is required by its parent

    // Arrays.
    std::optional<int64_t> minItems;
    std::optional<int64_t> maxItems;
    Unique unique = Unique::no;
    std::optional<size_t> items;

    // Numbers.
    const json* minimum = nullptr;
    const json* maximum = nullptr;

    // Strings.
    bool minLengthBroken = false;
    bool maxLengthBroken = false;
    int64_t minLength = 0;
    int64_t maxLength = 10000;
    std::optional<SchemaPattern> pattern;
    Format format = Format::none;

    // Holds the rules of the properties first and then the one for array items, addressed by
    // index, because pointers to elements would break when the vector grows during compilation.
    std::vector<CompiledSchema> children;

    // Compiles a node and, by recursion, the nodes below it. Most faults are only recorded here,
    // so that a broken rule does no harm until a value of the matching kind reaches it.
    static CompiledSchema compile(const json& schema)
    {
        CompiledSchema c;
        c.schema = &schema;
        auto member = [&schema](const char* key) -> const json* {
            const auto it = schema.find(key);
            return it == schema.end() ? nullptr : &*it;
        };
        c.constValue = member("const");
        if (const json* e = member("enum"); e && !e->is_null())
            c.enumValues = e;
        if (const json* t = member("type")) {
            for (unsigned i = 0; i < std::size(kSchemaTypeNames); ++i) {
                if (!typeAllowed(kSchemaTypeNames[i], *t))
                    c.types &= ~(1u << i);
            }
        }

        const json* properties = member("properties");
        const json* requiredNames = member("required");
        // A schema for a string or number normally lacks these members and is marked broken here
        // too. That has no effect, because only checkObject looks at the mark.
        if (!properties)
            c.objectBroken = "properties";
        else if (!requiredNames)
            c.objectBroken = "required";
        else if (!properties->is_object() || !requiredNames->is_array())
            c.objectBroken = "properties";
        else {
            for (auto it = properties->begin(); it != properties->end(); ++it) {
                // The first entry of a repeated name wins the lookup. The later one still gets a
                // slot in both vectors, so that names and children keep the same indexes.
                const bool added = c.properties.emplace(it.key(), c.children.size()).second;
                c.propertyNames.push_back(added ? std::optional<std::string>(it.key()) : std::nullopt);
                c.children.push_back(compile(*it));
            }
            for (const json& name : *requiredNames) {
                const auto found = name.is_string() ? c.properties.find(name.get_ref<const std::string&>())
                                                    : c.properties.end();
                // A required name without a property can never be met, because checkObject refuses
                // unknown fields; every object that reaches this node will therefore fail.
                if (found == c.properties.end()) {
                    c.requiredBroken = true;
                } else if (!c.children[found->second].required) {
                    // The flag makes a repeated name count once: requiring a, a and b gives a
                    // count of 2, which matches the number of distinct members that a record can
                    // hold.
                    c.children[found->second].required = true;
                    ++c.requiredCount;
                }
            }
        }

        // A missing or non-integer bound stays empty, and checkArray then raises the schema error
        // when an array arrives.
        if (const json* v = member("minItems"); v && v->is_number_integer())
            c.minItems = v->get<int64_t>();
        if (const json* v = member("maxItems"); v && v->is_number_integer())
            c.maxItems = v->get<int64_t>();
        if (const json* u = member("uniqueItems"))
            c.unique = !u->is_boolean() ? Unique::invalid : u->get<bool>() ? Unique::yes : Unique::no;
        if (const json* items = member("items")) {
            // The index is taken before the push, so it names the slot that the items rule is
            // about to fill, after those of the properties.
            c.items = c.children.size();
            c.children.push_back(compile(*items));
        }

        // The bounds stay as raw JSON, so one of the wrong type throws only when a number is
        // compared with it.
        c.minimum = member("minimum");
        c.maximum = member("maximum");

        if (const json* v = member("minLength")) {
            c.minLengthBroken = !v->is_number_integer();
            if (!c.minLengthBroken)
                c.minLength = v->get<int64_t>();
        }
        if (const json* v = member("maxLength")) {
            c.maxLengthBroken = !v->is_number_integer();
            if (!c.maxLengthBroken)
                c.maxLength = v->get<int64_t>();
        }
        if (const json* p = member("pattern"))
            c.pattern.emplace(textOf(*p));
        // Any other format name leaves Format::none, and the string is then held only to its
        // length and pattern.
        if (const json* f = member("format")) {
            const QString name = textOf(*f);
            if (name == QLatin1String("uuid"))
                c.format = Format::uuid;
            else if (name == QLatin1String("date-time"))
                c.format = Format::dateTime;
        }
        return c;
    }

    // Tests the constant, the enumeration and the type before anything specific to the kind of
    // value, and throws at the first failure. That order decides which message a value with
    // several faults gets.
    void check(const json& value) const
    {
        if (constValue && value != *constValue)
            formatError("Schema version");
        if (enumValues) {
            if (!enumValues->is_array() || std::find(enumValues->begin(), enumValues->end(), value) == enumValues->end())
                formatError("Unsupported value");
        }
        // The index picks one bit: an integer has index 2 and passes only if bit 4 is set in the
        // mask.
        if (!(types & (1u << evidenceTypeIndex(value))))
            formatError("Invalid evidence type");
        if (value.is_null())
            return;
        if (value.is_object())
            return checkObject(value);
        if (value.is_array())
            return checkArray(value);
        if (value.is_number()) {
            // Integers are compared as doubles as well. Both bounds are inclusive, so a value
            // equal to the minimum or maximum passes.
            const double number = value.get<double>();
            if (!std::isfinite(number))
                formatError("Invalid evidence number");
            if (minimum && number < minimum->get<double>())
                formatError("Invalid evidence number");
            if (maximum && number > maximum->get<double>())
                formatError("Invalid evidence number");
            return;
        }
        if (value.is_string())
            checkString(value);
    }

    // Works in two passes. The first pairs each member with its rule and settles missing and
    // unknown names; the second checks the values. A wrong set of fields is therefore reported
    // before any fault inside a member.
    void checkObject(const json& value) const
    {
        if (objectBroken)
            brokenSchema(*schema, objectBroken);
        // Keys of one object are distinct, so counting the required members found tells whether
        // every required name is there.
        // Held inline: one heap block per checked object was a good part of a replay's allocations.
        QVarLengthArray<const CompiledSchema*, 32> rules;
        rules.reserve(qsizetype(value.size()));
        size_t requiredFound = 0;
        // Records are written in the schema's order: the rule after the last one found is tried
        // before the name is looked up.
        size_t next = 0;
        for (auto it = value.begin(); it != value.end(); ++it) {
            size_t index = next;
            // With schema fields a, b and c and a record holding a and c, a matches slot 0
            // directly. Slot 1 is b, so c is looked up, gives 2, and the next guess becomes 3. The
            // guess only saves time; the lookup decides.
            if (index >= propertyNames.size() || !propertyNames[index] || *propertyNames[index] != it.key()) {
                const auto found = properties.find(it.key());
                if (found == properties.end())
                    formatError("Missing or unknown evidence fields");
                index = found->second;
            }
            next = index + 1;
            rules.push_back(&children[index]);
            if (rules.back()->required)
                ++requiredFound;
        }
        if (requiredBroken || requiredFound != requiredCount)
            formatError("Missing or unknown evidence fields");
        size_t i = 0;
        // Iterates in the same order as the first pass, which is what makes rules[i] belong to the
        // current member.
        for (auto it = value.begin(); it != value.end(); ++it)
            rules[i++]->check(*it);
    }

    void checkArray(const json& value) const
    {
        // schemaInteger is called only for a bound that compilation could not read, and then
        // throws the schema error. An array therefore needs both bounds in its schema.
        const int64_t low = minItems ? *minItems : schemaInteger(*schema, "minItems");
        const int64_t high = maxItems ? *maxItems : schemaInteger(*schema, "maxItems");
        const auto size = static_cast<int64_t>(value.size());
        if (size < low || size > high)
            formatError("Invalid evidence array");
        if (unique == Unique::invalid)
            (void)schema->value("uniqueItems", false);   // throws the document's type error
        // Items count as equal when their encoded scoring JSON is the same, which lets objects and
        // arrays be compared like plain values.
        if (unique == Unique::yes && value.size() <= 16) {
            // A few items (languages, reasons) are compared in place, without a set.
            QVarLengthArray<QByteArray, 16> seen;
            for (const auto& item : value) {
                QByteArray text = encodeScoringJsonUtf8(item);
                if (std::find(seen.cbegin(), seen.cend(), text) != seen.cend())
                    formatError("Invalid evidence array");
                seen.push_back(std::move(text));
            }
        } else if (unique == Unique::yes) {
            QSet<QByteArray> seen;
            for (const auto& item : value) {
                const QByteArray text = encodeScoringJsonUtf8(item);
                if (seen.contains(text))
                    formatError("Invalid evidence array");
                seen.insert(text);
            }
        }
        // Comes before the loop, so even an empty array of permitted size fails when the schema
        // gives no rule for its items.
        if (!items)
            brokenSchema(*schema, "items");
        const CompiledSchema& rule = children[*items];
        for (const auto& item : value)
            rule.check(item);
    }

    void checkString(const json& value) const
    {
        // A length of the wrong type throws here, at the first string that meets it. When the
        // schema gives no length, the limits are 0 and 10000.
        const int64_t low = minLengthBroken ? schemaInteger(*schema, "minLength") : minLength;
        const int64_t high = maxLengthBroken ? schemaInteger(*schema, "maxLength") : maxLength;
        if (!pattern && format == Format::none) {
            const qsizetype length = schemaTextLength(value);
            if (length < low || length > high)
                formatError("Invalid identifier");
            return;
        }
        // The length goes first, so an overlong text never reaches the regular expression or the
        // cache of matches.
        const qsizetype length = schemaTextLength(value);
        if (length < low || length > high)
            formatError("Invalid identifier");
        if (pattern && !matchesPattern(*pattern, value))
            formatError("Invalid identifier");
        if (format == Format::uuid) {
            static const QString uuid = QStringLiteral(
                "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
            // The plain test can only accept. A text that it turns down still goes to the
            // expression, which has the last word.
            if (!plainUuid(value.get_ref<const std::string&>()) && !compiled(uuid).match(textOf(value)).hasMatch())
                formatError("Invalid UUID");
        } else if (format == Format::dateTime) {
            if (!plainUtcTime(value.get_ref<const std::string&>()) && !UtcTime::parse(textOf(value)))
                formatError("Invalid date format");
        }
    }
};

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

// Either returns a complete baseline or throws. The result is put together only after every source
// has passed, so a caller never sees a partly loaded one.
ScoringBaseline ScoringBaseline::loadNow(const Sources& sources)
{
    const QByteArray baselineBytes = sources.read(QString::fromLatin1(kBaselineAsset));
    // The digest covers the raw bytes and is compared before parsing, so changed data is refused
    // whether or not it is still valid JSON.
    if (crypto::sha256Hex(baselineBytes) != sources.baselineDigest)
        stateError("Invalid bundled scoring checksum");
    SortedJson document;
    try {
        document = SortedJson::parse(baselineBytes.constBegin(), baselineBytes.constEnd());
    } catch (const SortedJson::parse_error&) {
        throw ScoringFormatError(QStringLiteral("Invalid scoring JSON"));
    }
    // The object test must come first, because value() throws on other types. A missing member
    // reads as null, which equals none of the expected values and so counts as incompatible.
    if (!document.is_object() || document.value("schema", SortedJson()) != SortedJson(1) ||
        document.value("kernel", SortedJson()) != SortedJson("balanced-posterior-v1") ||
        document.value("id", SortedJson()) != SortedJson(kScheduleId))
        stateError("Incompatible scoring baseline");
    auto weights = std::make_shared<QHash<QString, int64_t>>(positiveCounts(document.at("weights")));
    // Called only for its checks: the counts are discarded, but a denominator below 1 or of the
    // wrong type still stops the load.
    positiveCounts(document.at("denominators"));

    auto schema = std::make_shared<json>(decodeScoringJsonUtf8(sources.read(QString::fromLatin1(kEvidenceSchemaAsset))));
    if (!schema->is_object())
        throw json::type_error::create(302, "evidence schema is not an object", schema.get());

    QByteArray profiles = sources.read(QString::fromLatin1(kTaskProfilesAsset));
    // Line endings are unified before hashing, so a copy with CRLF endings gives the same digest
    // as one with LF. These bytes are only verified here and not kept in the baseline.
    profiles.replace("\r\n", "\n");
    if (crypto::sha256Hex(profiles) != sources.taskProfilesDigest)
        stateError("Invalid bundled task profile checksum");

    ScoringBaseline baseline;
    baseline.m_payload = QString::fromUtf8(baselineBytes);
    baseline.m_checksum = sources.baselineDigest;
    baseline.m_weights = std::move(weights);
    // The rules point into the document owned by the shared pointer. Moving that pointer in the
    // next step leaves the document where it is, and the baseline holds both, so the rules stay
    // valid.
    baseline.m_compiledSchema = std::make_shared<const CompiledSchema>(CompiledSchema::compile(*schema));
    baseline.m_evidenceSchema = std::move(schema);
    return baseline;
}

QCoro::Task<ScoringBaseline> ScoringBaseline::load(Sources sources)
{
    // The sources are taken by value, so the coroutine owns them. Nothing is awaited inside, and
    // the load runs as one uninterrupted step.
    co_return loadNow(sources);
}

void ScoringBaseline::checkSchema(const json& value, const json& schema)
{
    // Compiles the schema anew at each call, which suits single checks; validate uses the tree
    // kept from loading instead.
    CompiledSchema::compile(schema).check(value);
}

void ScoringBaseline::validate(const json& evidence) const
{
    // The schema goes first, so a record that breaks it fails there, before the steps below read
    // members by name.
    m_compiledSchema->check(evidence);

    const json& outcome = evidence.at("outcome");
    // A missing reason reads as null and so counts as a non-answer. Such a record may carry
    // neither a correctness value, though an explicit null is fine, nor any components.
    if (outcome.value("reason", json()) != json("answered")) {
        const auto correct = outcome.find("firstAttemptCorrect");
        const bool noCorrectness = correct == outcome.end() || correct->is_null();
        if (!noCorrectness || !outcome.at("components").empty())
            formatError("Non-answer correctness");
    }

    ScoringTaskProfiles::validate(evidence);

    const json& timing = evidence.at("timing");
    // Only timing that claims to be valid is tested; timing marked invalid, or without the mark,
    // passes whatever its reasons say.
    if (timing.value("valid", false) == true) {
        const auto duration = timing.find("activeDurationMs");
        // Valid timing needs a duration, no invalidation reasons, and neither a hint nor a
        // revealed answer. A missing or null flag does not disqualify; only true does.
        const bool eligible = duration != timing.end() && !duration->is_null() &&
                              timing.at("invalidationReasons").empty() &&
                              outcome.value("hintUsed", json()) != json(true) &&
                              outcome.value("answerRevealed", json()) != json(true);
        if (!eligible)
            formatError("Invalid timing eligibility");
    }

    const json& content = evidence.at("content");
    const json& languages = content.at("languages");
    // A record allocates one or a few units: their ids and sums are kept in place, not in sets.
    QVarLengthArray<std::pair<std::string, double>, 4> sums;
    QVarLengthArray<QByteArray, 4> unitIds;
    for (const auto& unit : content.at("knowledgeUnits")) {
        const bool shaped = unit.is_object() && unit.contains("unitId") && unit.contains("language") &&
                            unit.contains("field") && unit.contains("membership") && unit.at("membership").is_number();
        if (!shaped)
            formatError("Invalid unit allocation");
        QByteArray unitId = encodeScoringJsonUtf8(unit.at("unitId"));
        const json& language = unit.at("language");
        // Refuses a unit id that was already seen in this record, a membership of zero or less,
        // and a language that the content does not list.
        if (std::find(unitIds.cbegin(), unitIds.cend(), unitId) != unitIds.cend() ||
            unit.at("membership").get<double>() <= 0 ||
            std::find(languages.begin(), languages.end(), language) == languages.end())
            formatError("Invalid unit allocation");
        unitIds.push_back(std::move(unitId));
        // Memberships are summed per language and field, so each such pair must reach 1 by itself.
        // The dumped texts keep their quotes, which stops a colon inside a name from merging two
        // pairs.
        std::string key = language.dump() + ":" + unit.at("field").dump();
        auto sum = std::find_if(sums.begin(), sums.end(), [&key](const auto& entry) { return entry.first == key; });
        if (sum == sums.end()) {
            sums.push_back({std::move(key), 0.0});
            sum = sums.end() - 1;
        }
        sum->second += unit.at("membership").get<double>();
    }
    for (const auto& [key, sum] : sums) {
        // The tolerance absorbs rounding: ten memberships of 0.1 add up to slightly less than 1 in
        // doubles and pass, while 0.5 and 0.4 give 0.9 and fail. A record without units has no
        // sums and passes.
        if (std::fabs(sum - 1.0) > 1e-12)
            formatError("Unnormalized evidence");
    }
}

} // namespace zyv
