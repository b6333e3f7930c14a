// The Learn screen's data, warm, over the application's own service graph without a server.
// CourseCatalogCourses: the registered course catalog read once (the manifest check fails at once,
// the installed or asset pack is read and parsed). LearnDataLoad: the catalog, the progress of
// every course over 500 lesson progress rows, and the sort. Each case reports p50 and p95 in ms.
#include "app/app_component.h"
#include "core/learn/course_catalog_repository.h"
#include "core/user_data/user_data_repositories.h"
#include "features/learn/learn_state.h"
#include "platform/paths/app_paths.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>

using namespace zyv;
using namespace zyv::bench;

namespace {

P95Summary g_summary;
std::unique_ptr<ServiceContainer> g_services;

void seedLessonRows()
{
    auto& progress = g_services->get<LessonProgressRepository>();
    const auto courses = await(g_services->get<CourseCatalogRepository>().courses());
    const UtcTime base = *UtcTime::parse(QStringLiteral("2026-12-01T10:00:00Z"));
    for (int i = 0; i < 500; ++i) {
        const auto& course = courses[size_t(i) % courses.size()];
        UserLessonProgress row;
        row.courseId = course.id;
        row.lessonId = course.lessons.empty() || i < int(courses.size()) ? course.lessons.front().id
                                                                          : QStringLiteral("bench-lesson-%1").arg(i);
        row.status = i % 3 == 0 ? QStringLiteral("completed") : QStringLiteral("inProgress");
        row.startedAt = base;
        row.updatedAt = base.addSeconds(i);
        progress.saveLessonProgress(row);
    }
}

void BM_CourseCatalogCourses(benchmark::State& state)
{
    auto& catalog = g_services->get<CourseCatalogRepository>();
    std::vector<double> samples;
    await(catalog.courses());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto courses = await(catalog.courses());
        lap(state, samples, start);
        benchmark::DoNotOptimize(courses.size());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("CourseCatalogCourses", *high);
}

void BM_LearnDataLoad(benchmark::State& state)
{
    auto* catalog = &g_services->get<CourseCatalogRepository>();
    auto* progress = &g_services->get<LessonProgressRepository>();
    std::vector<double> samples;
    await(LearnState::loadLearnData(catalog, progress));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto data = await(LearnState::loadLearnData(catalog, progress));
        lap(state, samples, start);
        benchmark::DoNotOptimize(data.courses.size());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("LearnDataLoad", *high);
}

} // namespace

int main(int argc, char** argv)
{
    qunsetenv("ZYV_API_BASE_URL");   // no server: the manifest check fails at once
    BenchProgram<QApplication> program(argc, argv, "bench_learn", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;
    seedLessonRows();
    const int repetitions = runs(50);
    for (auto* b : {benchmark::RegisterBenchmark("CourseCatalogCourses", BM_CourseCatalogCourses),
                    benchmark::RegisterBenchmark("LearnDataLoad", BM_LearnDataLoad)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_learn", {"CourseCatalogCourses", "LearnDataLoad"});
    g_services.reset();
    return 0;
}
