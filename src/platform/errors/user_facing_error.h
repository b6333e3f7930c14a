#pragma once

#include <QString>

#include <exception>
#include <string>

namespace zyv {

// The base of every failure whose text is shown to the learner.
class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// The text of any exception, for logs and for errors without a user text of their own.
QString errorText(const std::exception& error);
QString currentExceptionText(std::exception_ptr error);

} // namespace zyv
