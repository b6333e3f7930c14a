#pragma once
// The start and the end every benchmark program shares: its own temporary home, the offscreen
// platform for a GUI application, the application object, the benchmark library's flags, the data
// folder and the corpus check; then running the registered cases.

#include "platform/paths/app_paths.h"
#include "bench_support.h"
#include "ui/app_style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <type_traits>

namespace zyv::bench {

struct BenchProgramOptions {
    bool temporaryHome = true;   // ZYV_HOME in a throwaway folder of the program's own
    bool needsCorpus = false;    // without the real corpus there is nothing to measure: ready() is false
    bool useDataDir = false;     // the application's data folder is dataDir()
};

// `App` is the application object: QCoreApplication, or QGuiApplication or QApplication, which run
// on the offscreen platform; widgets are drawn in the application's own style, as learners see them. Declare the program first in main: the cases' fixtures, made after it,
// are gone before it ends.
template <typename App = QCoreApplication>
class BenchProgram {
public:
    BenchProgram(int& argc, char** argv, const char* name, BenchProgramOptions options = {})
        : m_name(name), m_argv0(argv[0])
    {
        if (options.temporaryHome) {
            m_home.emplace();
            qputenv("ZYV_HOME", m_home->path().toUtf8());
        }
        if constexpr (!std::is_same_v<App, QCoreApplication>)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<App>(argc, argv);
        if constexpr (std::is_same_v<App, QApplication>)
            AppStyle::install();
        benchmark::Initialize(&argc, argv);
        if (options.useDataDir)
            AppPaths::setDataDirOverride(dataDir());
        m_ready = !options.needsCorpus || corpusFound(name, corpusPath());
    }

    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    const char* name() const { return m_name; }
    // False when the real corpus is needed and absent (said so): main then ends with 0.
    bool ready() const { return m_ready; }
    // The temporary home; empty without one.
    QString home() const { return m_home ? m_home->path() : QString(); }
    QString homeFile(const QString& name) const { return QDir(home()).filePath(name); }
    QString dataDir() const { return bench::dataDir(m_argv0); }
    QString corpusPath() const { return bench::corpusPath(m_argv0); }

    // Runs the registered cases the command line selects, then shuts the library down.
    void run() const
    {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

private:
    const char* m_name;
    const char* m_argv0;
    std::optional<QTemporaryDir> m_home;
    std::unique_ptr<App> m_app;
    bool m_ready = true;
};

} // namespace zyv::bench
