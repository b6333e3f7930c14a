// The detail card's reads on the real maps database, warm: every read the card starts for David
// (claims three times, Strong's keys, timeline presence, the profile twice, references and the
// three related-entity reads), all at once, until the last answer; and those it starts for
// Jerusalem (no profile, no presence). Each case reports its p50 and p95 in milliseconds.
// Skips (exit 0) when the maps database is not built.
#include "support/bench_maps.h"
#include "support/bench_program.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace zyv;
using namespace zyv::bench;

namespace {

BenchMaps g_bench;

// Starts the reads together, as the card does, and waits for them all.
QCoro::Task<size_t> cardReads(std::shared_ptr<HistoricalMapQueryRepository> q, QString id, bool person)
{
    const QStringList locations{QStringLiteral("place"), QStringLiteral("region"), QStringLiteral("route")};
    auto claims = q->claimsForEntity(id);
    auto timelineClaims = q->claimsForEntity(id);
    auto evidenceClaims = q->claimsForEntity(id);
    auto strongs = q->strongsForEntity(id);
    auto references = q->referencesForEntityGroupedByLinkedEvent(id);
    auto events = q->relatedEntitiesFor(id, {QStringLiteral("event")}, 16);
    auto people = q->relatedEntitiesFor(id, {QStringLiteral("person")}, 16);
    auto places = q->relatedEntitiesFor(id, locations, 16);
    size_t rows = 0;
    if (person) {
        auto presence = q->timelineItemForEntity(id);
        auto primary = q->personProfileById(id);
        auto family = q->personProfileById(id);
        rows += (co_await std::move(presence)).has_value();
        rows += (co_await std::move(primary))->events.size();
        rows += (co_await std::move(family))->relationships.size();
    }
    rows += (co_await std::move(claims)).size() + (co_await std::move(timelineClaims)).size()
            + (co_await std::move(evidenceClaims)).size();
    rows += static_cast<size_t>((co_await std::move(strongs)).size());
    rows += (co_await std::move(references)).references.size();
    rows += (co_await std::move(events)).size() + (co_await std::move(people)).size() + (co_await std::move(places)).size();
    co_return rows;
}

void BM_DetailReadsPerson(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(cardReads(g_bench.content.queries, QStringLiteral("david"), true))); },
          warmMapOptions());
}

void BM_DetailReadsPlace(benchmark::State& state)
{
    timed(state,
          [] { benchmark::DoNotOptimize(await(cardReads(g_bench.content.queries, QStringLiteral("jerusalem"), false))); },
          warmMapOptions());
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_maps_detail");   // the documents copy goes to its throwaway home
    if (const int opened = g_bench.open(program.name(), argv[0]); opened != 0)
        return opened < 0 ? 0 : opened;

    for (auto* b : {benchmark::RegisterBenchmark("DetailReadsPerson", BM_DetailReadsPerson),
                    benchmark::RegisterBenchmark("DetailReadsPlace", BM_DetailReadsPlace)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    program.run();
    g_bench.close();
    return 0;
}
