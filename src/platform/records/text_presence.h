#pragma once

#include <QString>

#include <optional>

namespace zyv {

// Whether an optional text holds anything besides white space.
inline bool hasText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

inline bool isBlank(const std::optional<QString>& text)
{
    return !hasText(text);
}

} // namespace zyv
