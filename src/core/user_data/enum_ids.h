#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace zyv::enumids {

// The stored id and the shown label of each value of an enumeration, in the values' order.
struct Names {
    const char* id;
    const char* label;
};

// Exact, case-sensitive match of the id; none when no value has it.
template <typename E, std::size_t N>
std::optional<E> find(const std::array<Names, N>& names, const QString& id)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (id == QLatin1String(names[i].id))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
QString idOf(const std::array<Names, N>& names, E value)
{
    return QString::fromLatin1(names.at(static_cast<std::size_t>(value)).id);
}

template <typename E, std::size_t N>
QString labelOf(const std::array<Names, N>& names, E value)
{
    return QString::fromLatin1(names.at(static_cast<std::size_t>(value)).label);
}

} // namespace zyv::enumids
