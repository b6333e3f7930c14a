// Home's data, warm, over the application's own service graph without a server.
// HomeDashboardLoad: the four activity lists and the progression profile over a user database with
// 1,000 game scores, 200 bookmarks and 500 lesson rows, and the dashboard model's choices built.
// VerseOfDayLoad: the verse of the day drawn from the default study scope on the real corpus.
// ReadingPlanToday: today's reading (asset read, CSV and passage parsed). Each case reports p50
// and p95 in ms.
#include "app/app_component.h"
#include "core/learn/course_catalog_repository.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/home/home_dashboard_model.h"
#include "features/home/reading_plan/daily_reading_plan.h"
#include "features/home/verse_of_day.h"
#include "features/play/models/game_catalog.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/paths/app_paths.h"
#include "platform/sqlite/database.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <QDate>
#include <benchmark/benchmark.h>

#include <QApplication>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Filled by each case with its p95 under the case's name; main prints it once all the cases have
// run.
P95Summary g_summary;
// Set in main before any seeding or case runs, and reset there by hand, so that the services go
// while the program object still lives and not during static destruction.
std::unique_ptr<ServiceContainer> g_services;

// Every value follows from the loop index, so each run seeds the same activity. The modulo
// indexing needs at least one game, one course and one lesson in each course.
void seedActivity()
{
    auto& scores = g_services->get<GameScoreRepository>();
    auto& progress = g_services->get<LessonProgressRepository>();
    const auto games = GameCatalog::games();
    const auto courses = await(g_services->get<CourseCatalogRepository>().courses());
    // A fixed start instead of the current time; the rows follow one second apart, so the last
    // score falls at 10:16:39.
    const UtcTime base = *UtcTime::parse(QStringLiteral("2026-12-01T10:00:00Z"));
    for (int i = 0; i < 1000; ++i) {
        UserGameScore s;
        s.gameId = games[size_t(i) % games.size()].id;
        s.score = 10 * i;
        // Runs from 0 to 8 and starts again, so no seeded game reaches the full 9.
        s.correctCount = i % 9;
        s.totalCount = 9;
        s.playedAt = base.addSeconds(i);
        scores.recordGameScore(s);
    }
    for (int i = 0; i < 500; ++i) {
        const auto& course = courses[size_t(i) % courses.size()];
        UserLessonProgress row;
        row.courseId = course.id;
        // The division moves to the next lesson only after a full round of the courses. With 4
        // courses of 3 lessons, i = 5 gives course 1, lesson 1, and i = 12 is back at course 0,
        // lesson 0, so the same lesson can be saved more than once.
        row.lessonId = course.lessons[size_t(i / courses.size()) % course.lessons.size()].id;
        row.status = i % 3 == 0 ? QStringLiteral("completed") : QStringLiteral("inProgress");
        row.updatedAt = base.addSeconds(i);
        progress.saveLessonProgress(row);
    }
    auto& db = g_services->get<UserDatabase>().database();
    // One transaction around the inserts means one commit instead of 200.
    db.transaction([&] {
        for (int i = 0; i < 200; ++i) {
            // The remainders keep books in 1 to 66, chapters in 1 to 20 and verses in 1 to 10: i =
            // 70 gives 5, 11, 1. Book and chapter together repeat only after 660 rows, so the 200
            // references all differ.
            const QString at = base.addSeconds(i).toIso();
            db.exec(QStringLiteral("INSERT INTO bookmarks (book_id, chapter, verse, label, created_at, updated_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {1 + i % 66, 1 + i % 20, 1 + i % 10, QStringLiteral("Bookmark %1").arg(i), at, at});
        }
    });
}

void BM_HomeDashboardLoad(benchmark::State& state)
{
    // The services are looked up and the game list is built before the loop, which keeps their
    // cost out of the samples.
    auto& catalog = g_services->get<CourseCatalogRepository>();
    auto& progress = g_services->get<LessonProgressRepository>();
    auto& bookmarks = g_services->get<BookmarkRepository>();
    auto& scores = g_services->get<GameScoreRepository>();
    auto& readModels = g_services->get<ProgressionReadModelRepository>();
    std::vector<HomeGameEntry> games;
    for (const auto& game : GameCatalog::games())
        games.push_back({game.id, game.title, gameCategoryTitle(game.category)});
    std::vector<double> samples;
    // Builds a new model on each call, with the reads one after another. The model is destroyed
    // before the lambda returns, so its teardown is part of the measured time.
    auto once = [&] {
        HomeDashboardModel model;
        model.courses = await(catalog.courses());
        model.lessonProgress = progress.allLessonProgress();
        model.bookmarks = bookmarks.bookmarks();
        model.scores = scores.allGameScores();
        model.progression = await(readModels.profile(3));
        model.games = games;
        // The results are not used otherwise; DoNotOptimize keeps the compiler from dropping the
        // work.
        benchmark::DoNotOptimize(model.resumeLesson());
        benchmark::DoNotOptimize(model.recommendedCourse());
        benchmark::DoNotOptimize(model.recommendedGame());
        benchmark::DoNotOptimize(model.lowestSampledSkill());
        return model.scores.size() + model.bookmarks.size();
    };
    // An untimed run first, so that the samples measure warm reads.
    once();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const size_t rows = once();
        lap(state, samples, start);
        benchmark::DoNotOptimize(rows);
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("HomeDashboardLoad", *high);
}

void BM_VerseOfDayLoad(benchmark::State& state)
{
    auto corpus = g_services->getShared<BibleRepository>();
    StudyScopeChanges changes;
    changes.formSource = StudyFormSource::context;
    // Default scope except for the form source; built once, outside the timing.
    const StudyScopeFilter filter = StudyScope{}.copyWith(changes).toFilter();
    std::vector<double> samples;
    // Warms up with the same arguments as the timed calls. The date is the current one, so runs on
    // different days may draw different verses.
    await(loadVerseOfDay(corpus, filter, QDate::currentDate(), nullptr));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // No kept verse: the first load of a day, the one that draws.
        const VerseOfDay verse = await(loadVerseOfDay(corpus, filter, QDate::currentDate(), nullptr));
        lap(state, samples, start);
        benchmark::DoNotOptimize(verse.text.size());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("VerseOfDayLoad", *high);
}

void BM_ReadingPlanToday(benchmark::State& state)
{
    const DailyReadingPlanRepository plans;
    std::vector<double> samples;
    await(plans.today(ReadingPlanKind::chronological));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto plan = await(plans.today(ReadingPlanKind::chronological));
        lap(state, samples, start);
        // Comes after the lap, so neither this nor the release of the plan is timed.
        benchmark::DoNotOptimize(plan.has_value());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("ReadingPlanToday", *high);
}

} // namespace

int main(int argc, char** argv)
{
    qunsetenv("ZYV_API_BASE_URL");   // no server: the catalog's manifest check fails at once
    BenchProgram<QApplication> program(argc, argv, "bench_home", {.needsCorpus = true, .useDataDir = true});
    // Not being ready ends with 0, as a skip; a missing service graph below ends with 1, as a
    // failure.
    if (!program.ready())
        return 0;
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;
    // Has to come before the run, since the dashboard case only reads what is stored.
    seedActivity();
    const int repetitions = runs(30);
    // All cases share these settings: manual time reports the durations the cases set themselves,
    // and the fixed iteration count sets how many samples the percentiles rest on.
    for (auto* b : {benchmark::RegisterBenchmark("HomeDashboardLoad", BM_HomeDashboardLoad),
                    benchmark::RegisterBenchmark("VerseOfDayLoad", BM_VerseOfDayLoad),
                    benchmark::RegisterBenchmark("ReadingPlanToday", BM_ReadingPlanToday)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_home", {"HomeDashboardLoad", "VerseOfDayLoad", "ReadingPlanToday"});
    g_services.reset();
    return 0;
}
