#include "platform/json/json.h"
#include "platform/json/plain_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zyv::jsonutil {

namespace {

// Byte offset of the first bracket that opens a level past kMaxJsonDepth, or -1. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that).
qsizetype tooDeepAt(const QByteArray& utf8)
{
    int depth = 0;
    const char* data = utf8.constData();
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '"') {
            // Straight to the closing quote: most of a document is text.
            for (++i; i < n && data[i] != '"'; ++i) {
                if (data[i] == '\\')
                    ++i;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return -1;
}

// An object of members gathered first, moved in at their final size: growing an ordered object
// copies every member already in it, subtree and all (its keys are const, so its elements cannot
// be moved).
json objectOfMembers(std::vector<std::pair<std::string, json>>& members)
{
    json object(json::value_t::object);
    auto& map = object.get_ref<json::object_t&>();
    map.reserve(members.size());
    for (auto& [key, member] : members)
        map.emplace_back(std::move(key), std::move(member));
    return object;
}

// Where a key already stands among the members of an object being read. Most objects have a
// few members and are scanned; a large one (an asset keyed by 14,000 words) gets a hash index,
// since scanning for every key is quadratic in the member count.
class MemberLookup {
public:
    static constexpr std::size_t kScanLimit = 32;

    std::optional<std::size_t> find(const std::vector<std::pair<std::string, json>>& members, const std::string& key)
    {
        if (members.size() <= kScanLimit) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == key)
                    return i;
            return std::nullopt;
        }
        // Members are only ever appended: the index catches up with the ones added since.
        for (std::size_t i = m_index.size(); i < members.size(); ++i)
            m_index.emplace(members[i].first, i);
        const auto found = m_index.find(key);
        return found == m_index.end() ? std::nullopt : std::optional<std::size_t>(found->second);
    }
    void clear() { m_index.clear(); }

private:
    std::unordered_map<std::string, std::size_t> m_index;
};

// The document the library's own reader builds (an object keeps its first key's place and its
// last key's value), with each object's members gathered first and moved in once it closes.
class MovingJsonReader {
public:
    explicit MovingJsonReader(bool throwErrors) : m_throwErrors(throwErrors) {}

    bool null() { return value(json(nullptr)); }
    bool boolean(bool v) { return value(json(v)); }
    bool number_integer(json::number_integer_t v) { return value(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return value(json(v)); }
    bool string(json::string_t& v) { return value(json(std::move(v))); }
    bool binary(json::binary_t& v) { return value(json(std::move(v))); }

    bool start_object(std::size_t) { return open(true); }
    bool key(json::string_t& k)
    {
        Level& level = m_levels[m_depth - 1];
        auto& members = level.members;
        if (const std::optional<std::size_t> same = level.keys.find(members, k)) {
            level.slot = *same;
        } else {
            members.emplace_back(std::move(k), json());
            level.slot = members.size() - 1;
        }
        return true;
    }
    bool end_object()
    {
        Level& level = m_levels[--m_depth];
        json object = objectOfMembers(level.members);
        level.members.clear();
        level.keys.clear();
        return value(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return value(std::move(m_levels[--m_depth].array)); }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex)
    {
        if (m_throwErrors)
            throw ex;
        return false;
    }

    json take() { return std::move(m_root); }

private:
    // One open array or object; levels are kept for reuse, so their buffers are allocated once.
    struct Level {
        bool object = false;
        json array;
        std::vector<std::pair<std::string, json>> members;
        MemberLookup keys;
        std::size_t slot = 0;
    };

    bool open(bool object)
    {
        if (m_levels.size() == m_depth)
            m_levels.emplace_back();
        Level& level = m_levels[m_depth++];
        level.object = object;
        if (!object)
            level.array = json(json::value_t::array);
        return true;
    }

    bool value(json&& v)
    {
        if (m_depth == 0) {
            m_root = std::move(v);
            return true;
        }
        Level& level = m_levels[m_depth - 1];
        if (level.object)
            level.members[level.slot].second = std::move(v);
        else
            level.array.get_ref<json::array_t&>().push_back(std::move(v));
        return true;
    }

    bool m_throwErrors;
    std::vector<Level> m_levels;
    std::size_t m_depth = 0;
    json m_root;
};

// A pointer into the text as a type of this file's own: the library's reader is then compiled
// for this file alone, its per-character calls direct and inlined, rather than one shared copy
// called through the library's symbol table for every character.
struct JsonTextCursor {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;

    reference operator*() const { return *at; }
    JsonTextCursor& operator++()
    {
        ++at;
        return *this;
    }
    JsonTextCursor operator++(int)
    {
        JsonTextCursor before = *this;
        ++at;
        return before;
    }
    bool operator==(const JsonTextCursor&) const = default;
};

// The document of valid text; none, or the library's parse_error when `throwErrors`, otherwise.
std::optional<json> readJson(const QByteArray& utf8, bool throwErrors)
{
    MovingJsonReader reader(throwErrors);
    if (!json::sax_parse(JsonTextCursor{utf8.constBegin()}, JsonTextCursor{utf8.constEnd()}, &reader))
        return std::nullopt;
    return reader.take();
}


// Reads the plain shape parsePlain takes and gives up (false) at anything else, leaving the
// judgement, and every error, to the full parser. Numbers get the kinds the full parser gives
// them: unsigned for integers without a sign, signed for negative ones, real otherwise.
class PlainJsonReader {
public:
    // What objects and arrays gather before they close, one of each per nesting level; kept for
    // the next document of the thread, so that a stored record is read without growing them.
    struct Scratch {
        // A buffer grown past this by a large document is given back rather than kept.
        static constexpr size_t kKept = 256;

        std::deque<std::vector<std::pair<std::string, json>>> members;
        std::deque<std::vector<json>> items;

        template <typename T>
        static void release(std::vector<T>& buffer)
        {
            if (buffer.capacity() > kKept)
                std::vector<T>().swap(buffer);
            else
                buffer.clear();
        }
    };

    PlainJsonReader(const char* begin, const char* end, Scratch& scratch) : m_p(begin), m_end(end), m_scratch(scratch) {}

    bool document(json& out)
    {
        skipSpace();
        if (m_p == m_end || (*m_p != '{' && *m_p != '['))
            return false;
        if (!value(out, 0))
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool value(json& out, int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        default:
            return number(out);
        }
    }

    bool literal(std::string_view word)
    {
        if (static_cast<size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool string(std::string& out)
    {
        const char* start = ++m_p;
        for (; m_p != m_end; ++m_p) {
            m_p = plainTextEnd(m_p, m_end);
            if (m_p == m_end)
                break;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out.assign(start, m_p);
                ++m_p;
                return true;
            }
            if (c >= 0x80) {
                const int length = utf8Sequence(m_p);
                if (length == 0)
                    return false;
                m_p += length - 1;
                continue;
            }
            if (c < 0x20 || c == '\\')
                return false;
        }
        return false;
    }

    // The length of the well-formed UTF-8 sequence starting at `at` (a byte of 0x80 or more), or
    // 0: what the full parser accepts (no overlong forms, no surrogates, nothing past U+10FFFF).
    int utf8Sequence(const char* at) const
    {
        const auto byte = [&](int i) { return static_cast<unsigned char>(at[i]); };
        const unsigned char lead = byte(0);
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        else
            return 0;
        if (m_end - at < length || byte(1) < low || byte(1) > high)
            return 0;
        for (int i = 2; i < length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF)
                return 0;
        return length;
    }

    bool number(json& out)
    {
        const char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end || !digit(*m_p))
            return false;
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p != m_end && digit(*m_p))
                ++m_p;
        bool integral = true;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            if (++m_p == m_end || !digit(*m_p))
                return false;
            while (m_p != m_end && digit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            if (++m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !digit(*m_p))
                return false;
            while (m_p != m_end && digit(*m_p))
                ++m_p;
        }
        if (integral) {
            if (m_p - start - (negative ? 1 : 0) > 18)   // longer ones may not fit: the full parser decides
                return false;
            if (negative) {
                int64_t n = 0;
                if (std::from_chars(start, m_p, n).ptr != m_p)
                    return false;
                out = n;
            } else {
                uint64_t n = 0;
                if (std::from_chars(start, m_p, n).ptr != m_p)
                    return false;
                out = n;
            }
            return true;
        }
        double real = 0;
        const auto read = std::from_chars(start, m_p, real);
        if (read.ec != std::errc() || read.ptr != m_p || !std::isfinite(real))
            return false;
        out = real;
        return true;
    }

    bool object(json& out, int depth)
    {
        if (depth > kMaxJsonDepth)
            return false;
        ++m_p;
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            out = json(json::value_t::object);
            return true;
        }
        if (m_scratch.members.size() < static_cast<size_t>(depth))
            m_scratch.members.resize(static_cast<size_t>(depth));
        std::vector<std::pair<std::string, json>>& members = m_scratch.members[static_cast<size_t>(depth) - 1];
        members.clear();
        MemberLookup keys;
        auto finish = [&] {
            out = objectOfMembers(members);
            Scratch::release(members);
            return true;
        };
        for (;;) {
            skipSpace();
            std::string key;
            if (m_p == m_end || *m_p != '"' || !string(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
            if (keys.find(members, key))
                return false;
            members.emplace_back(std::move(key), nullptr);
            if (!value(members.back().second, depth))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p++ == '}')
                return finish();
            if (m_p[-1] != ',')
                return false;
        }
    }

    bool array(json& out, int depth)
    {
        if (depth > kMaxJsonDepth)
            return false;
        ++m_p;
        out = json(json::value_t::array);
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        if (m_scratch.items.size() < static_cast<size_t>(depth))
            m_scratch.items.resize(static_cast<size_t>(depth));
        std::vector<json>& items = m_scratch.items[static_cast<size_t>(depth) - 1];
        items.clear();
        for (;;) {
            skipSpace();
            items.emplace_back();
            if (!value(items.back(), depth))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p++ == ']') {
                // Moved in at the final size.
                auto& array = out.get_ref<json::array_t&>();
                array.reserve(items.size());
                for (json& item : items)
                    array.push_back(std::move(item));
                Scratch::release(items);
                return true;
            }
            if (m_p[-1] != ',')
                return false;
        }
    }

    const char* m_p;
    const char* m_end;
    Scratch& m_scratch;
};

} // namespace

const char* plainTextEnd(const char* begin, const char* end)
{
    // Eight bytes at a time: a word without any of the stopping bytes is passed over whole.
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
    const char* p = begin;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const uint64_t stops = (word & highs) | zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\'))
                               | ((word - ones * 0x20) & ~word & highs);
        if (stops)
            break;
    }
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            return p;
    }
    return end;
}

std::optional<json> parsePlain(const QByteArray& utf8)
{
    thread_local PlainJsonReader::Scratch scratch;
    json out;
    if (!PlainJsonReader(utf8.constData(), utf8.constData() + utf8.size(), scratch).document(out))
        return std::nullopt;
    return out;
}

json parse(const QByteArray& utf8)
{
    if (const qsizetype at = tooDeepAt(utf8); at >= 0) {
        throw json::parse_error::create(
            101, static_cast<std::size_t>(at) + 1,
            "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", static_cast<const json*>(nullptr));
    }
    return readJson(utf8, true).value();
}

json parse(const QString& text) { return parse(text.toUtf8()); }

std::optional<json> tryParse(const QByteArray& utf8)
{
    if (tooDeepAt(utf8) >= 0)
        return std::nullopt;
    return readJson(utf8, false);
}

QByteArray pretty(const json& doc)
{
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray compact(const json& doc)
{
    const std::string text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString toQString(const json& value)
{
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    if (value.is_null())
        return {};
    return QString::fromUtf8(compact(value));
}

json fromQString(const QString& text) { return json(text.toStdString()); }

const json* find(const json& obj, std::initializer_list<const char*> keys)
{
    if (!obj.is_object())
        return nullptr;
    for (const char* key : keys) {
        auto it = obj.find(key);
        if (it != obj.end())
            return &*it;
    }
    return nullptr;
}

const json* member(const json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    // The key's length once: the object's own find measures it again for every member it passes.
    const std::string_view name(key);
    for (const auto& [k, value] : obj.get_ref<const json::object_t&>()) {
        if (k == name)
            return value.is_null() ? nullptr : &value;
    }
    return nullptr;
}

const json& memberOrNull(const json& obj, const char* key)
{
    static const json null;
    const json* value = member(obj, key);
    return value ? *value : null;
}

bool isTrue(const json& obj, const char* key) { return boolean(obj, key, false); }

QString string(const json& obj, const char* key, const QString& fallback)
{
    auto v = optString(obj, key);
    return v ? *v : fallback;
}

std::optional<QString> optString(const json& obj, const char* key)
{
    const json* v = member(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(*v);
}

int64_t integer(const json& obj, const char* key, int64_t fallback)
{
    const json* v = member(obj, key);
    if (v && v->is_number_integer())
        return v->get<int64_t>();
    if (v && v->is_number_float())
        return static_cast<int64_t>(v->get<double>());
    return fallback;
}

double number(const json& obj, const char* key, double fallback)
{
    const json* v = member(obj, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool boolean(const json& obj, const char* key, bool fallback)
{
    const json* v = member(obj, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

} // namespace zyv::jsonutil
