#include "platform/preferences/preferences.h"

#include "platform/log/log_categories.h"
#include "platform/paths/app_paths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QDateTime>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <vector>

namespace zyv {

namespace {
std::unique_ptr<Preferences>& sharedSlot()
{
    static std::unique_ptr<Preferences> slot;
    return slot;
}

std::unique_ptr<Preferences>& ownerRecordsSlot()
{
    static std::unique_ptr<Preferences> slot;
    return slot;
}

std::string keyOf(const QString& key)
{
    const QByteArray utf8 = key.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}
} // namespace

namespace {

// A save cut off by a kill leaves its temporary file ("preferences.json.A1b2C3") beside the file.
// One older than any save takes is left over; a younger one may be another writer's, mid-save.
void removeLeftoverSaves(const QString& path)
{
    const QFileInfo info(path);
    static const QRegularExpression leftover(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QDir dir = info.absoluteDir();
    const QString name = info.fileName();
    for (const QFileInfo& entry : dir.entryInfoList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden)) {
        if (leftover.match(entry.fileName().mid(name.size())).hasMatch() && entry.lastModified().toUTC() < before)
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace

Preferences::Preferences(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath))
{
    removeLeftoverSaves(m_path);
    reload();
}

Preferences::~Preferences() = default;

Preferences& Preferences::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<Preferences>(AppPaths::join(AppPaths::applicationSupportDir(),
                                                            QStringLiteral("preferences.json")));
    return *slot;
}

Preferences& Preferences::sharedOwnerRecords()
{
    auto& slot = ownerRecordsSlot();
    if (!slot)
        slot = std::make_unique<Preferences>(AppPaths::join(AppPaths::applicationSupportDir(),
                                                            QStringLiteral("owner_storage.json")));
    return *slot;
}

void Preferences::resetShared()
{
    sharedSlot().reset();
    ownerRecordsSlot().reset();
}

namespace prefsread {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end (one past the closing quote) of the string that opens at `at`, or -1 when it never closes.
qsizetype stringEnd(const QByteArray& bytes, qsizetype at)
{
    for (qsizetype i = at + 1, n = bytes.size(); i < n; ++i) {
        if (bytes[i] == '\\')
            ++i;
        else if (bytes[i] == '"')
            return i + 1;
    }
    return -1;
}

// The end of the value that starts at `at`, found without parsing it (and without recursing, so
// that any depth is measured safely): -1 when the text stops before the value does.
qsizetype valueEnd(const QByteArray& bytes, qsizetype at)
{
    const qsizetype n = bytes.size();
    if (at >= n)
        return -1;
    if (bytes[at] == '"')
        return stringEnd(bytes, at);
    if (bytes[at] == '{' || bytes[at] == '[') {
        // Brackets are matched by kind: a lost one must not end the value at its neighbour's.
        std::vector<char> open;
        for (qsizetype i = at; i < n; ++i) {
            const char c = bytes[i];
            if (c == '"') {
                i = stringEnd(bytes, i);
                if (i < 0)
                    return -1;
                --i;
            } else if (c == '{' || c == '[') {
                open.push_back(c == '{' ? '}' : ']');
            } else if (c == '}' || c == ']') {
                if (open.back() != c)
                    return -1;
                open.pop_back();
                if (open.empty())
                    return i + 1;
            }
        }
        return -1;
    }
    qsizetype i = at;
    while (i < n && !isSpace(bytes[i]) && bytes[i] != ',' && bytes[i] != '}' && bytes[i] != ']')
        ++i;
    return i;
}

struct MemberRead {
    json values = json::object();
    QStringList dropped;   // keys (or what could be read of them) whose values were lost
    bool damaged = false;
};

// Where the next member may start after `from`: a quote at the start of a line indented by two
// spaces, which is how every file this store writes lays out its members (nested values are
// indented further, and a string never holds a raw line break). -1 when there is none.
qsizetype nextMemberLine(const QByteArray& bytes, qsizetype from)
{
    const qsizetype at = bytes.indexOf("\n  \"", from);
    return at < 0 ? -1 : at + 3;
}

// Whether a value that ended at `end` is followed by what may follow a member: a comma, the
// closing brace, the end of the text, or (the separator itself damaged) a line with no quote on it
// and then the next member's line or the closing brace's.
bool separatorFollows(const QByteArray& bytes, qsizetype end)
{
    const qsizetype n = bytes.size();
    qsizetype j = end;
    while (j < n && isSpace(bytes[j]))
        ++j;
    if (j >= n || bytes[j] == ',' || bytes[j] == '}')
        return true;
    const qsizetype lineEnd = bytes.indexOf('\n', end);
    if (lineEnd < 0)
        return bytes.indexOf('"', end) < 0;
    if (bytes.mid(end, lineEnd - end).contains('"'))
        return false;
    qsizetype k = lineEnd + 1;
    while (k < n && isSpace(bytes[k]))
        ++k;
    return k >= n || bytes[k] == '}' || nextMemberLine(bytes, lineEnd) == lineEnd + 3;
}

enum class MemberState { read, valueUnreadable, broken };

struct Member {
    MemberState state = MemberState::broken;
    QByteArray keyText;
    std::string key;
    json value;
    qsizetype end = -1;
};

// One member at `at`: "read" with its key and value; "valueUnreadable" when its layout holds but
// its key or value does not parse (the text goes on after it); "broken" when the layout itself is
// damaged, so that where the member ends is unknown.
Member readMember(const QByteArray& bytes, qsizetype at)
{
    Member m;
    const qsizetype n = bytes.size();
    if (at >= n || bytes[at] != '"')
        return m;
    const qsizetype keyEnd = stringEnd(bytes, at);
    if (keyEnd < 0)
        return m;
    m.keyText = bytes.mid(at, keyEnd - at);
    qsizetype i = keyEnd;
    while (i < n && isSpace(bytes[i]))
        ++i;
    if (i >= n || bytes[i] != ':')
        return m;
    ++i;
    while (i < n && isSpace(bytes[i]))
        ++i;
    const qsizetype end = valueEnd(bytes, i);
    if (end < 0 || end == i || !separatorFollows(bytes, end))
        return m;
    // A value running over the next member's line lost its closing bracket or quote.
    if (const qsizetype next = nextMemberLine(bytes, i); next >= 0 && next < end)
        return m;
    m.end = end;
    const auto key = jsonutil::tryParse(m.keyText);
    auto value = jsonutil::tryParse(bytes.mid(i, end - i));
    if (!key || !key->is_string() || !value) {
        m.state = MemberState::valueUnreadable;
        return m;
    }
    m.state = MemberState::read;
    m.key = key->get<std::string>();
    m.value = std::move(*value);
    return m;
}

// Reads a preferences file member by member: a key or value that does not parse is dropped alone,
// and the members around it are kept. Where the damage hides where a member ends (a lost quote,
// colon or bracket), reading goes on at the next member's line: only that member is lost.
MemberRead readMembers(const QByteArray& bytes)
{
    MemberRead out;
    out.damaged = true;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && isSpace(bytes[i]))
        ++i;
    if (i < n && bytes[i] == '{')
        ++i;
    while (true) {
        while (i < n && isSpace(bytes[i]))
            ++i;
        if (i >= n)
            return out;
        if (bytes[i] == '}') {
            // The closing brace, unless members follow it: then a value lost its opening bracket.
            const qsizetype next = nextMemberLine(bytes, i);
            if (next < 0)
                return out;
            i = next;
            continue;
        }
        if (bytes[i] == ',') {   // also a trailing or doubled comma
            ++i;
            continue;
        }
        Member member = readMember(bytes, i);
        if (member.state == MemberState::read) {
            out.values[member.key] = std::move(member.value);
            i = member.end;
            continue;
        }
        if (member.state == MemberState::valueUnreadable) {
            out.dropped << QString::fromUtf8(member.keyText);
            i = member.end;
            continue;
        }
        const qsizetype next = nextMemberLine(bytes, i);
        // Damage with no quote in it held no key: nothing was lost there (a bad brace or comma).
        const QByteArray lost = bytes.mid(i, (next < 0 ? n : next) - i);
        if (lost.contains('"')) {
            const qsizetype open = lost.indexOf('"');
            const qsizetype close = lost.indexOf('"', open + 1);
            const QByteArray keyText = close > open ? lost.mid(open, close - open + 1) : QByteArray();
            const auto key = keyText.isEmpty() ? std::nullopt : jsonutil::tryParse(keyText);
            out.dropped << (key && key->is_string() ? QString::fromUtf8(keyText)
                                                     : QStringLiteral("(a setting at byte %1)").arg(i));
        }
        if (next < 0)
            return out;
        i = next;
    }
}

} // namespace prefsread

void Preferences::reload()
{
    m_values = json::object();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform) << "preferences: cannot read" << m_path;
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    auto doc = jsonutil::tryParse(bytes);
    if (doc && doc->is_object()) {
        m_values = std::move(*doc);
        return;
    }
    // Only what is damaged is lost: the rest is read member by member. The original is kept aside
    // for a look later, and the file is rewritten at once so that the loss is reported only once.
    prefsread::MemberRead read = prefsread::readMembers(bytes);
    // Text that gave nothing at all back held something all the same.
    if (read.values.empty() && read.dropped.isEmpty() && !bytes.trimmed().isEmpty())
        read.dropped << QStringLiteral("(the whole file)");
    m_values = std::move(read.values);
    m_resetKeys << read.dropped;
    const QString aside = m_path + QStringLiteral(".damaged");
    QFile::remove(aside);
    QFile::copy(m_path, aside);
    qCWarning(lcPlatform).noquote() << "preferences: unreadable values dropped from" << m_path << ":"
                                    << read.dropped.join(QStringLiteral(", ")) << "(the file is kept as" << aside
                                    << ")";
    try {
        save();
    } catch (const std::exception& error) {
        qCWarning(lcPlatform) << "preferences: the repaired file could not be written:" << error.what();
    }
}

QStringList Preferences::takeResetKeys() { return std::exchange(m_resetKeys, {}); }

const json* Preferences::find(const QString& key) const
{
    auto it = m_values.find(keyOf(key));
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    const json* v = find(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<int64_t> Preferences::getInt(const QString& key) const
{
    const json* v = find(key);
    if (!v || !v->is_number_integer())
        return std::nullopt;
    return v->get<int64_t>();
}

std::optional<double> Preferences::getDouble(const QString& key) const
{
    const json* v = find(key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    const json* v = find(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return jsonutil::toQString(*v);
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    const json* v = find(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& item : *v) {
        if (!item.is_string())
            return std::nullopt;
        out << jsonutil::toQString(item);
    }
    return out;
}

std::optional<json> Preferences::getRaw(const QString& key) const
{
    const json* v = find(key);
    if (!v)
        return std::nullopt;
    return *v;
}

bool Preferences::holding(const QString& key)
{
    if (!m_batchBefore)
        return false;
    if (!m_batchKeys.contains(key))
        m_batchKeys << key;
    return true;
}

Preferences::Batch::Batch(Preferences& preferences) : m_preferences(preferences)
{
    if (m_preferences.m_batchBefore)
        throw std::logic_error("preferences: a batch is already open");
    m_preferences.m_batchBefore = m_preferences.m_values;
}

Preferences::Batch::~Batch()
{
    if (!m_open)
        return;
    m_preferences.m_values = std::move(*m_preferences.m_batchBefore);
    m_preferences.m_batchBefore.reset();
    m_preferences.m_batchKeys.clear();
}

void Preferences::Batch::commit()
{
    if (!m_open)
        throw std::logic_error("preferences: the batch is closed");
    if (!m_preferences.m_batchKeys.isEmpty())
        m_preferences.save();   // a failure leaves the batch open: its end puts the values back
    m_open = false;
    m_preferences.m_batchBefore.reset();
    const QStringList keys = std::exchange(m_preferences.m_batchKeys, {});
    for (const QString& key : keys)
        emit m_preferences.keyChanged(key);
}

void Preferences::put(const QString& key, json value)
{
    const std::string k = keyOf(key);
    std::optional<json> before;
    if (const auto it = m_values.find(k); it != m_values.end())
        before = *it;
    m_values[k] = std::move(value);
    if (holding(key))
        return;
    try {
        save();
    } catch (...) {
        // A value that could not be written must not look saved to later readers.
        if (before)
            m_values[k] = std::move(*before);
        else
            m_values.erase(k);
        throw;
    }
    emit keyChanged(key);
}

void Preferences::setStrings(const std::vector<std::pair<QString, QString>>& values)
{
    const json before = m_values;
    bool held = false;
    for (const auto& [key, value] : values) {
        m_values[keyOf(key)] = value.toStdString();
        held = holding(key);
    }
    if (held)
        return;
    try {
        save();
    } catch (...) {
        m_values = before;
        throw;
    }
    for (const auto& entry : values)
        emit keyChanged(entry.first);
}

void Preferences::setBool(const QString& key, bool value) { put(key, value); }
void Preferences::setInt(const QString& key, int64_t value) { put(key, value); }

void Preferences::setDouble(const QString& key, double value)
{
    if (!std::isfinite(value)) {
        remove(key);
        return;
    }
    put(key, value);
}

void Preferences::setString(const QString& key, const QString& value) { put(key, value.toStdString()); }

void Preferences::setStringList(const QString& key, const QStringList& value)
{
    json arr = json::array();
    for (const auto& s : value)
        arr.push_back(s.toStdString());
    put(key, std::move(arr));
}

void Preferences::setRaw(const QString& key, const json& value) { put(key, value); }

bool Preferences::contains(const QString& key) const { return find(key) != nullptr; }

void Preferences::remove(const QString& key)
{
    const std::string k = keyOf(key);
    const auto it = m_values.find(k);
    if (it == m_values.end())
        return;
    json before = *it;
    m_values.erase(k);
    if (holding(key))
        return;
    try {
        save();
    } catch (...) {
        m_values[k] = std::move(before);   // the key stays on disk, so it stays here too
        throw;
    }
    emit keyChanged(key);
}

QStringList Preferences::keys() const
{
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out << QString::fromUtf8(it.key().data(), static_cast<qsizetype>(it.key().size()));
    return out;
}

void Preferences::clear()
{
    if (m_batchBefore) {
        for (const QString& key : keys())
            holding(key);
        m_values = json::object();
        return;
    }
    m_values = json::object();
    save();
}

void Preferences::save()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes beside the file and renames over it: a crash mid-write keeps the old file.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("preferences: cannot write " + m_path.toStdString());
    file.write(jsonutil::pretty(m_values));
    if (!file.commit())
        throw std::runtime_error("preferences: cannot save " + m_path.toStdString());
}

} // namespace zyv

#include "moc_preferences.cpp"
