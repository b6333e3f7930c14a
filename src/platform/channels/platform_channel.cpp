/*
 * Keeps one process-wide table from channel name to handler and runs a call by looking its channel
 * up there; a name without an entry makes the returned task fail with MissingPluginError.
 */
#include "platform/channels/platform_channel.h"

namespace zyv {

namespace {
QHash<QString, PlatformChannels::Handler>& handlers()
{
    static QHash<QString, PlatformChannels::Handler> map;
    return map;
}
} // namespace

void PlatformChannels::setHandler(const QString& channel, Handler handler)
{
    // Registering a channel again replaces its earlier handler.
    handlers().insert(channel, std::move(handler));
}

void PlatformChannels::removeHandler(const QString& channel) { handlers().remove(channel); }

QCoro::Task<QVariant> PlatformChannels::invoke(QString channel, QString method, QVariantMap arguments)
{
    auto it = handlers().constFind(channel);
    if (it == handlers().constEnd())
        throw MissingPluginError(channel);
    co_return (*it)(method, arguments);
}

} // namespace zyv
