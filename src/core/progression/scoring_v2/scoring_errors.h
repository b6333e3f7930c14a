#pragma once

#include "platform/errors/user_facing_error.h"

namespace zyv {

// The three kinds of failure of the scoring engine. Each carries the text that callers show or log;
// callers tell them apart by type (a format error is bad data, a state error a refused operation
// in the current state, an argument error a malformed call).
class ScoringFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class ScoringStateError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class ScoringArgumentError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// An argument error about one named numeric argument, carrying the refused value.
class ScoringArgumentValueError : public ScoringArgumentError {
public:
    ScoringArgumentValueError(QString name, double value)
        : ScoringArgumentError(QStringLiteral("Invalid argument (%1): %2").arg(name).arg(value)), m_name(std::move(name)),
          m_value(value)
    {
    }
    const QString& name() const { return m_name; }
    double value() const { return m_value; }

private:
    QString m_name;
    double m_value;
};

} // namespace zyv
