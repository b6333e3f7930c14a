#include "features/learn/learn_web_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

#include <dlfcn.h>

// Defined by the engine's own module (learn_web_engine_module.cpp). Libraries that link that file
// in (the learn library's shared build) bind to it here; the application module leaves it out and
// finds it null.
extern "C" zyv::LearnWebEngine* zyv_learn_web_engine() __attribute__((weak));

namespace zyv {

namespace {

Q_LOGGING_CATEGORY(lcLearnWebEngine, "zyv.learn")

using EngineEntry = LearnWebEngine* (*)();

// The engine's module lies beside the module that holds this code.
QString engineModulePath()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&learnWebEngine), &self) == 0 || !self.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(self.dli_fname)).dir().filePath(QStringLiteral("libapp_web_engine.so"));
}

LearnWebEngine* loadEngine()
{
    if (zyv_learn_web_engine)
        return zyv_learn_web_engine();
    const QString path = engineModulePath();
    // Never unloaded: profiles and pages live until the application ends.
    auto* module = new QLibrary(path);
    auto entry = module->load() ? reinterpret_cast<EngineEntry>(module->resolve("zyv_learn_web_engine")) : nullptr;
    if (!entry) {
        qCWarning(lcLearnWebEngine).noquote() << "no web engine module: lesson videos are not available"
                                              << module->errorString();
        delete module;
        return nullptr;
    }
    return entry();
}

} // namespace

LearnWebEngine* learnWebEngine()
{
    static LearnWebEngine* const engine = loadEngine();
    return engine;
}

} // namespace zyv
