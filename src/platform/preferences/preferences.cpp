#include "platform/preferences/preferences.h"

#include "platform/log/log_categories.h"
#include "platform/paths/app_paths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

#include <cmath>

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

Preferences::Preferences(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath))
{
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
        qsizetype depth = 0;
        for (qsizetype i = at; i < n; ++i) {
            const char c = bytes[i];
            if (c == '"') {
                i = stringEnd(bytes, i);
                if (i < 0)
                    return -1;
                --i;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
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

// Reads a preferences file member by member: a key or value that does not parse is dropped alone,
// and the members around it are kept. Nothing is kept when the text is not an object at all.
MemberRead readMembers(const QByteArray& bytes)
{
    MemberRead out;
    out.damaged = true;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && isSpace(bytes[i]))
            ++i;
    };
    skipSpace();
    if (i >= n || bytes[i] != '{') {
        out.dropped << QStringLiteral("(the whole file)");
        return out;
    }
    ++i;
    while (true) {
        skipSpace();
        if (i >= n) {
            out.dropped << QStringLiteral("(the end of the file)");
            return out;
        }
        if (bytes[i] == '}')
            return out;
        if (bytes[i] == ',') {   // also a trailing or doubled comma
            ++i;
            continue;
        }
        const qsizetype keyEnd = bytes[i] == '"' ? stringEnd(bytes, i) : -1;
        if (keyEnd < 0) {
            out.dropped << QStringLiteral("(everything after byte %1)").arg(i);
            return out;
        }
        const QByteArray keyText = bytes.mid(i, keyEnd - i);
        i = keyEnd;
        skipSpace();
        if (i >= n || bytes[i] != ':') {
            out.dropped << QString::fromUtf8(keyText) << QStringLiteral("(everything after it)");
            return out;
        }
        ++i;
        skipSpace();
        const qsizetype end = valueEnd(bytes, i);
        if (end < 0) {
            out.dropped << QString::fromUtf8(keyText) << QStringLiteral("(everything after it)");
            return out;
        }
        const auto key = jsonutil::tryParse(keyText);
        const auto value = jsonutil::tryParse(bytes.mid(i, end - i));
        i = end;
        if (key && key->is_string() && value)
            out.values[key->get<std::string>()] = std::move(*value);
        else
            out.dropped << QString::fromUtf8(keyText);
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
