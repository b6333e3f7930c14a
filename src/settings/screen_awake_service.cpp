#include "settings/screen_awake_service.h"

#include "platform/channels/platform_channel.h"

namespace zyv {

QCoro::Task<> ScreenAwakeService::setKeepScreenOn(bool enabled)
{
    try {
        co_await PlatformChannels::invoke(QStringLiteral("zyv/display"), QStringLiteral("setKeepScreenOn"),
                                          QVariantMap{{QStringLiteral("enabled"), enabled}});
    } catch (const MissingPluginError&) {
    } catch (const PlatformChannelError&) {
    }
}

} // namespace zyv
