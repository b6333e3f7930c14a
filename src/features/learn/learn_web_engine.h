#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;
class QWebEngineProfile;
class QWidget;

namespace zyv {

// What a lesson's player view is made from: the page it loads, the pages it may stay on, the
// object its script reaches, and what it reports back.
struct LearnPlayerViewSetup {
    QUrl playerUrl;                             // loaded again when the page leaves the allowed ones
    std::function<bool(const QUrl&)> allowed;   // main-frame pages the view may stay on
    QObject* bridge = nullptr;                  // reached by the page as "zyvLearnBridge"
    QObject* context = nullptr;                 // the callbacks below stop when it goes
    std::function<void()> loadFailed;
    std::function<void(bool on)> fullscreenRequested;   // already accepted
};

// The web engine as lesson videos use it. The application module does not link the engine: its
// libraries take tens of milliseconds to load and bind, so they come with a module of their own,
// loaded the first time a lesson needs a web view.
class LearnWebEngine {
public:
    virtual ~LearnWebEngine() = default;

    // A profile stored in `folder` (its cache in "cache" under it), owned by `parent`.
    virtual QWebEngineProfile* makeProfile(const QString& name, const QString& folder, QObject* parent) = 0;
    virtual void destroyProfile(QWebEngineProfile* profile) = 0;
    // A web view on its own page of `profile`; it loads nothing until load().
    virtual QWidget* makePlayerView(QWebEngineProfile* profile, LearnPlayerViewSetup setup, QWidget* parent) = 0;
    virtual void load(QWidget* view, const QUrl& url) = 0;
    // Runs `script` in the main frame of a view made above.
    virtual void runScript(QWidget* view, const QString& script) = 0;
};

// The engine, loaded on the first call; null when it cannot be loaded (said once in the log).
LearnWebEngine* learnWebEngine();

} // namespace zyv
