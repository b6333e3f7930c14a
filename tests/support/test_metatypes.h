#pragma once

// Data-column types that tests of many folders use, declared once: a folder's tests compile
// together in unity batches, where a second declaration of the same type is a redefinition.
#include "platform/json/json.h"

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(zyv::json)
