#pragma once
// What every benchmark program shares: where the built data lives, running a task to its end,
// timing iterations by hand and reporting the percentiles the targets are stated in.

#include "data/app_database.h"

#include "../../tests/support/task_runner.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zyv::bench {

// How many timed runs a case makes: `full`, or one when ZYV_BENCH_BRIEF is set (the test script's
// brief run only checks that every case still works).
inline int runs(int full)
{
    return qEnvironmentVariableIsSet("ZYV_BENCH_BRIEF") ? 1 : full;
}

// ZYV_DATA_DIR, or the data folder the build puts beside the benchmark programs.
inline QString dataDir(const char* argv0)
{
    const QString env = qEnvironmentVariable("ZYV_DATA_DIR");
    if (!env.isEmpty())
        return env;
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteDir().filePath(QStringLiteral("../data"));
}

// The real corpus inside dataDir(argv0).
inline QString corpusPath(const char* argv0)
{
    return QDir(dataDir(argv0)).filePath(QLatin1String(AppDatabase::kAssetDatabase));
}

// Whether the real corpus is at `corpus`; if not, says so for `program`, which then has nothing to
// measure (and ends with 0: a build without the corpus is not a failure).
inline bool corpusFound(const char* program, const QString& corpus)
{
    if (QFileInfo(corpus).isFile())
        return true;
    std::printf("%s: real corpus not found at %s; nothing to measure.\n", program, qPrintable(corpus));
    return false;
}

// Runs a task to its end on a local event loop (workers hand their results back through it) and
// rethrows its failure. The bound only keeps a stuck case from hanging the run.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::minutes(5))
{
    return test::runTask(std::move(task), timeout);
}

// A corpus connection that is already open, in the form the repositories take.
inline PendingCorpusConnection ready(CorpusConnection worker)
{
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// The sample at quantile q (0..1) of the samples.
inline double percentile(std::vector<double> samples, double q)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
}

// As statistics for repeated runs (benchmark's ComputeStatistics).
inline double p50(const std::vector<double>& samples) { return percentile(samples, 0.50); }
inline double p95(const std::vector<double>& samples) { return percentile(samples, 0.95); }

// Reports p50_ms and p95_ms of samples in milliseconds; returns the p95, none without samples.
inline std::optional<double> percentiles(benchmark::State& state, const std::vector<double>& samples)
{
    if (samples.empty())
        return std::nullopt;
    const double high = p95(samples);
    state.counters["p50_ms"] = p50(samples);
    state.counters["p95_ms"] = high;
    return high;
}

// The CPU time of the whole process (every thread, workers included) in milliseconds: where a
// case's wall time hides waiting, the difference of two readings shows the work itself.
inline double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop with nothing to do for `duration`, asleep as an application's is between a
// learner's actions. A case whose first timed run would come straight after heavy set-up (writing
// a large cache, building a long fixture) waits this long first: under load, that first run was
// otherwise held back 2-3 times as long as any later one, which no learner's action meets.
inline void idleFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reports cpu_ms, the p95 of per-run process CPU samples in milliseconds, beside p95_ms.
inline void cpuPercentile(benchmark::State& state, const std::vector<double>& cpuSamples)
{
    if (!cpuSamples.empty())
        state.counters["cpu_ms"] = p95(cpuSamples);
}

// Ends one hand-timed iteration begun at start: its manual time, and its sample in milliseconds.
inline void lap(benchmark::State& state, std::vector<double>& samples, std::chrono::steady_clock::time_point start)
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    samples.push_back(elapsed.count() * 1000.0);
}

// Each case's p95, printed after the run as "<program> <case> p95_ms=<x>", one line per case.
class P95Summary {
public:
    void record(const std::string& name, double p95Ms) { m_p95[name] = p95Ms; }

    void print(const char* program, std::initializer_list<const char*> names) const
    {
        for (const char* name : names) {
            const auto it = m_p95.find(name);
            if (it != m_p95.end())
                std::printf("%s %s p95_ms=%.2f\n", program, name, it->second);
        }
    }

private:
    std::map<std::string, double> m_p95;
};

struct TimedOptions {
    bool warmUp = false;              // one untimed call before the timed ones
    P95Summary* summary = nullptr;    // where the case's p95 goes under `name`
    const char* name = "";
};

// Times each call of fn by hand and reports its percentiles.
template <typename Fn>
void timed(benchmark::State& state, Fn&& fn, const TimedOptions& options = {})
{
    if (options.warmUp)
        fn();
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        fn();
        lap(state, samples, start);
        cpuSamples.push_back(processCpuMs() - cpuStart);
    }
    cpuPercentile(state, cpuSamples);
    const auto high = percentiles(state, samples);
    if (high && options.summary)
        options.summary->record(options.name, *high);
}

} // namespace zyv::bench
