#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace zyv {

// No handler is registered for the channel or method on this host.
class MissingPluginError : public std::runtime_error {
public:
    explicit MissingPluginError(const QString& channel)
        : std::runtime_error(("no handler for channel " + channel).toStdString()) {}
};

// The host answered the call with an error of its own.
class PlatformChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Named method channels between the application and its host ("zyv/display", "zyv/app_update").
// The host of this build registers no handlers, so calls fail with MissingPluginError, which the
// callers treat as a refused call. Tests register handlers to watch the calls.
class PlatformChannels {
public:
    using Handler = std::function<QVariant(const QString& method, const QVariantMap& arguments)>;

    static void setHandler(const QString& channel, Handler handler);
    static void removeHandler(const QString& channel);
    static QCoro::Task<QVariant> invoke(QString channel, QString method, QVariantMap arguments);
};

} // namespace zyv
