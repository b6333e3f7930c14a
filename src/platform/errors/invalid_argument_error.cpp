/*
 * Composes the error's text for the base class, which is built before the field, reason and value
 * are moved into the members.
 */
#include "platform/errors/invalid_argument_error.h"

namespace zyv {

namespace {
QString describe(const QString& field, const QString& reason, const std::optional<QString>& value)
{
    const QString shown = value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("null");
    // One arg call fills all three places together, so a %1 inside a value stays as written.
    return QStringLiteral("Invalid argument (%1): %2: %3").arg(field, reason, shown);
}
} // namespace

InvalidArgumentError::InvalidArgumentError(QString field, QString reason, std::optional<QString> value)
    : UserFacingError(describe(field, reason, value)), m_field(std::move(field)), m_reason(std::move(reason)),
      m_value(std::move(value))
{
}

} // namespace zyv
