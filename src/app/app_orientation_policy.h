#pragma once

#include "platform/orientation/orientation_platform.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zyv {

// Tells the platform which orientations the application accepts. On the desktop every orientation
// is accepted whatever the window size; the platform is asked once, after the window is measured.
class AppOrientationPolicy : public QObject {
    Q_OBJECT
public:
    // Returns the process's policy, creating it on the first call; later calls change nothing.
    static AppOrientationPolicy& install(QWidget* view);
    static AppOrientationPolicy* installed();
    static void beginFullscreenOrientationOverride();
    static void endFullscreenOrientationOverride();
    static void resetForTests();

    void apply();
    void didChangeMetrics() { apply(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppOrientationPolicy(QWidget* view);
    std::optional<double> shortestSideDp() const;
    bool sameOrientations(const QList<DeviceOrientation>& requested) const;

    QPointer<QWidget> m_view;
    std::optional<QList<DeviceOrientation>> m_lastApplied;
};

} // namespace zyv
