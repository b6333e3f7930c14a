#pragma once

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>
#include <utility>

namespace zyv::wireids {

// Enumerations whose stored and wire ids are fixed texts, read leniently: an unknown id gives the
// caller's fallback.
template <typename Enum, size_t N>
using Table = std::array<std::pair<Enum, const char*>, N>;

template <typename Enum, size_t N>
QString idOf(const Table<Enum, N>& table, Enum value)
{
    for (const auto& [v, id] : table) {
        if (v == value)
            return QString::fromLatin1(id);
    }
    return {};
}

template <typename Enum, size_t N>
Enum valueOf(const Table<Enum, N>& table, const QString& id, Enum fallback)
{
    for (const auto& [v, text] : table) {
        if (id == QLatin1String(text))
            return v;
    }
    return fallback;
}

} // namespace zyv::wireids
