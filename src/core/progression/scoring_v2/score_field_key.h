#pragma once

#include "core/user_data/user_data_enums.h"

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

// The key of one scored field: a language and a skill. Every per-field map of the scoring engine
// is keyed by it.
struct ScoreFieldKey {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::reading;

    auto operator<=>(const ScoreFieldKey&) const = default;
};

inline size_t qHash(const ScoreFieldKey& key, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(key.language), static_cast<int>(key.skill));
}

// The letter that scoring evidence writes for a language: "H", "A" or "G".
inline QString scoringLanguageLetter(BiblicalLanguage language)
{
    switch (language) {
    case BiblicalLanguage::aramaic:
        return QStringLiteral("A");
    case BiblicalLanguage::greek:
        return QStringLiteral("G");
    case BiblicalLanguage::hebrew:
        break;
    }
    return QStringLiteral("H");
}

// The language of an evidence letter; none for any other text.
inline std::optional<BiblicalLanguage> scoringLanguageFromLetter(const QString& letter)
{
    if (letter == QLatin1String("H"))
        return BiblicalLanguage::hebrew;
    if (letter == QLatin1String("A"))
        return BiblicalLanguage::aramaic;
    if (letter == QLatin1String("G"))
        return BiblicalLanguage::greek;
    return std::nullopt;
}

// A per-field table that keeps its keys in insertion order: field tables are small (ten fields at
// most) and their order is part of what readers see.
template <typename T>
class ScoreFieldMap {
public:
    using Entry = std::pair<ScoreFieldKey, T>;

    const T* find(const ScoreFieldKey& key) const
    {
        for (const Entry& e : m_entries) {
            if (e.first == key)
                return &e.second;
        }
        return nullptr;
    }
    T* find(const ScoreFieldKey& key)
    {
        return const_cast<T*>(std::as_const(*this).find(key));
    }
    bool contains(const ScoreFieldKey& key) const { return find(key) != nullptr; }
    // Replaces the value of a present key in place; a new key goes last.
    void insert(const ScoreFieldKey& key, T value)
    {
        if (T* present = find(key))
            *present = std::move(value);
        else
            m_entries.emplace_back(key, std::move(value));
    }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
};

} // namespace zyv
