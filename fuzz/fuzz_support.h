#pragma once

// Shared by the fuzz targets: inputs as text, and property checks that stop the run with a message
// (libFuzzer then keeps the input as a crash).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace zyv::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// An exception as a line of a failure report: its type and its message.
inline QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("not a std::exception");
    }
}

[[noreturn]] inline void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz property failed: %s %s\n", what, qPrintable(detail.left(400)));
    std::abort();
}

} // namespace zyv::fuzz

#define ZYV_FUZZ_CHECK(cond, detail) \
    do { \
        if (!(cond)) \
            ::zyv::fuzz::fail(#cond, detail); \
    } while (false)
