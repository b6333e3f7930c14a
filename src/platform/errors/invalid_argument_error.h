#pragma once

#include "platform/errors/user_facing_error.h"

#include <QString>

#include <optional>

namespace zyv {

// A value refused by a store or service. Its text names the field, the reason and the value:
// Invalid argument (target_app_link): Unsupported ZYV app link: "zyv://nowhere/1"
// An absent value prints as null, without quotes.
class InvalidArgumentError : public UserFacingError {
public:
    InvalidArgumentError(QString field, QString reason, std::optional<QString> value);

    const QString& field() const { return m_field; }
    const QString& reason() const { return m_reason; }
    const std::optional<QString>& value() const { return m_value; }

private:
    QString m_field;
    QString m_reason;
    std::optional<QString> m_value;
};

} // namespace zyv
