#pragma once

#include <QtDBus/QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zyv {

// Keeps the screen from blanking through the desktop's screen saver service on the session bus
// (org.freedesktop.ScreenSaver: Inhibit gives a cookie, UnInhibit with it ends the hold). Calls go
// out asynchronously, so a slow desktop never stalls the window; a release asked for before the
// cookie came is sent when it comes. Where no such service answers, nothing is held.
class ScreenAwake final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

    explicit ScreenAwake(QDBusConnection bus, QObject* parent = nullptr);
    ~ScreenAwake() override;

    // The process-wide instance over the session bus, or over none where the environment names no
    // session bus (so that nothing starts one); tests put one over a private bus.
    static ScreenAwake& shared();
    static void setShared(std::unique_ptr<ScreenAwake> instance);

    // Whether the desktop offers the service.
    bool available() const;
    // Holds the screen awake, or lets it go; repeated calls with the same wish send nothing.
    void setHeld(bool held);
    bool held() const { return m_wanted; }
    // The cookie of the hold in force, none while nothing is held.
    std::optional<uint> cookie() const { return m_cookie; }

signals:
    // The desktop answered a call (for tests and logs).
    void answered();

private:
    void sync();

    QDBusConnection m_bus;
    bool m_wanted = false;
    bool m_pending = false;          // an Inhibit call is out
    std::optional<uint> m_cookie;
};

} // namespace zyv
