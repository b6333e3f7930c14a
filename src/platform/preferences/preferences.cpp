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

void Preferences::resetShared() { sharedSlot().reset(); }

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
    // A damaged file is set aside rather than overwritten by the next change.
    const QString aside = m_path + QStringLiteral(".damaged");
    QFile::remove(aside);
    QFile::rename(m_path, aside);
    qCWarning(lcPlatform) << "preferences: damaged file set aside as" << aside;
}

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
