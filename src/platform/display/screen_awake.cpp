/*
 * Turns the wish to keep the screen on into calls to the desktop's screen saver service. setHeld
 * records the wish, and sync compares it with the cookie in hand and sends at most one call to
 * bring the two together. The answer to Inhibit runs sync again, so a hold that was dropped while
 * its request was out is released as soon as its cookie arrives.
 */
#include "platform/display/screen_awake.h"

#include "platform/log/log_categories.h"

#include <QCoreApplication>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace zyv {

namespace {

std::unique_ptr<ScreenAwake>& sharedScreenAwake()
{
    static std::unique_ptr<ScreenAwake> instance;
    return instance;
}

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QLatin1String(ScreenAwake::kService), QLatin1String(ScreenAwake::kPath),
                                          QLatin1String(ScreenAwake::kService), method);
}

} // namespace

ScreenAwake::ScreenAwake(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

ScreenAwake::~ScreenAwake()
{
    // A hold must not outlive the application (the desktop also drops it when the process ends).
    if (m_cookie && m_bus.isConnected())
        m_bus.call(screenSaverCall(QStringLiteral("UnInhibit")) << *m_cookie, QDBus::NoBlock);
}

ScreenAwake& ScreenAwake::shared()
{
    auto& instance = sharedScreenAwake();
    if (!instance)
        instance = std::make_unique<ScreenAwake>(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
                                                     ? QDBusConnection::sessionBus()
                                                     : QDBusConnection(QString()));
    return *instance;
}

void ScreenAwake::setShared(std::unique_ptr<ScreenAwake> instance) { sharedScreenAwake() = std::move(instance); }

bool ScreenAwake::available() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // This asks whether the name has an owner now, so a service the bus could start but has not
    // started counts as absent.
    const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(QLatin1String(kService));
    return registered.isValid() && registered.value();
}

void ScreenAwake::setHeld(bool held)
{
    // The wish is recorded even where no service answers, so held() can be true while cookie() is
    // empty.
    if (held == m_wanted)
        return;
    m_wanted = held;
    sync();
}

void ScreenAwake::sync()
{
    // While an Inhibit is out its cookie is unknown: a second one sent now would leave two holds
    // with room to remember only one.
    if (m_pending || !m_bus.isConnected())
        return;
    if (m_wanted && !m_cookie) {
        if (!available())
            return;
        auto message = screenSaverCall(QStringLiteral("Inhibit"));
        message << QCoreApplication::applicationName() << QStringLiteral("Reading with the screen kept on");
        m_pending = true;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        // With this object as context and as the watcher's parent, the lambda cannot run after the
        // object is destroyed.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            // Cleared before the sync below, which would otherwise return at once.
            m_pending = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError())
                qCWarning(lcServices) << "the screen saver refused to hold the screen:" << reply.error().message();
            else
                m_cookie = reply.value();
            emit answered();
            sync();   // the wish may have changed meanwhile
        });
    } else if (!m_wanted && m_cookie) {
        const uint cookie = *m_cookie;
        // Forgotten before the answer comes, so the same cookie is not released twice and a new
        // wish can send a fresh Inhibit straight away.
        m_cookie.reset();
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(screenSaverCall(QStringLiteral("UnInhibit")) << cookie),
                                                    this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (w->isError())
                qCWarning(lcServices) << "the screen saver did not release the screen:" << w->error().message();
            emit answered();
        });
    }
}

} // namespace zyv

#include "moc_screen_awake.cpp"
