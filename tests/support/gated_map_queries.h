/*
 * Wraps a real map repository so that a test decides when an answer arrives. A test arms a hold,
 * triggers the query, changes something, then calls open(); the held query resumes and asks the
 * real repository only at that point. Marker queries, grouped references and searches share one
 * gate but have separate flags, while the other queries go straight through. Searches are also
 * counted when they start and when they are answered, and one can be made to fail. The function at
 * the end builds map content whose queries run through such a wrapper.
 */
#pragma once

// Map queries whose next marker query (or grouped-references read, or search) can be held at a gate until the test opens it: a database
// worker answers whenever it likes, and some tests need an answer to arrive after a change.
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "support/fixture_maps.h"

#include <QCoroFuture>
#include <QFutureInterface>

#include <memory>
#include <stdexcept>

namespace zyv::test {

class GatedQueries final : public HistoricalMapQueryRepository {
public:
    explicit GatedQueries(std::shared_ptr<SqliteHistoricalMapQueryRepository> real) : m_real(std::move(real)) {}

    // The next marker query waits until open() is called.
    void holdNext()
    {
        // A finished future stays finished, so every hold needs a fresh gate. Call open() before
        // arming another hold: a query still waiting keeps the old gate, which open() can no
        // longer reach.
        m_gate = QFutureInterface<void>();
        m_gate.reportStarted();
        m_holdNext = true;
    }
    // The next read of grouped references waits until open() is called.
    void holdNextReferences()
    {
        holdNext();
        // holdNext() is called for its fresh gate, so the marker flag it set is taken back. This
        // also cancels a marker hold armed earlier and not yet used.
        m_holdNext = false;
        m_holdReferences = true;
    }
    // The next search waits until open() is called.
    void holdNextSearch()
    {
        holdNext();
        m_holdNext = false;
        m_holdSearch = true;
    }
    // The next search fails as a broken database read would.
    void failNextSearch() { m_failSearch = true; }
    // If this runs before the held query arrives, that query still uses up its flag but finds the
    // gate finished and does not wait.
    void open() { m_gate.reportFinished(); }
    int searches() const { return m_searches; }
    // Failures made by failNextSearch() count as answered too, so a held search shows as
    // searches() one ahead of searchesAnswered(). An exception from the real repository leaves
    // this count unchanged.
    int searchesAnswered() const { return m_searchesAnswered; }

    QCoro::Task<std::vector<HistoricalMapSearchHit>> search(QString q, int limit) override
    {
        ++m_searches;
        // Failure is checked before the hold. With both armed, this search throws at once and the
        // hold stays for the following one. The exception reaches the caller when it awaits the
        // task.
        if (m_failSearch) {
            m_failSearch = false;
            ++m_searchesAnswered;
            throw std::runtime_error("search failed");
        }
        if (m_holdSearch) {
            // Cleared before waiting, so a second search made meanwhile passes straight through
            // and can answer before the first. That is how a test gets answers out of order.
            m_holdSearch = false;
            // The local copy keeps the awaited state alive in the coroutine even if m_gate is
            // replaced during the wait.
            QFuture<void> gate = m_gate.future();
            co_await gate;
        }
        auto hits = co_await m_real->search(q, limit);
        ++m_searchesAnswered;
        co_return hits;
    }
    QCoro::Task<std::optional<HistoricalMapStrongTarget>> targetForStrongsKeys(QStringList keys) override
    {
        co_return co_await m_real->targetForStrongsKeys(keys);
    }
    QCoro::Task<std::vector<HistoricalMapOverlay>> visibleOverlays(HistoricalMapLayerQuery q) override
    {
        // This is the marker query that holdNext() delays. visibleShapes() has no gate, so shapes
        // for the same view can arrive while the markers are still held.
        if (m_holdNext) {
            m_holdNext = false;
            QFuture<void> gate = m_gate.future();
            co_await gate;
        }
        co_return co_await m_real->visibleOverlays(q);
    }
    QCoro::Task<std::vector<HistoricalMapShape>> visibleShapes(HistoricalMapLayerQuery q) override
    {
        co_return co_await m_real->visibleShapes(q);
    }
    QCoro::Task<std::vector<HistoricalTimelineItem>> timelineItems(std::optional<QString> c, QSet<QString> f, int a,
                                                                   int l, int b) override
    {
        co_return co_await m_real->timelineItems(c, f, a, l, b);
    }
    QCoro::Task<std::optional<HistoricalMapEntityRecord>> entityById(QString id) override
    {
        co_return co_await m_real->entityById(id);
    }
    QCoro::Task<std::optional<HistoricalTimelineItem>> timelineItemForEntity(QString id) override
    {
        co_return co_await m_real->timelineItemForEntity(id);
    }
    QCoro::Task<std::vector<HistoricalEntityClaim>> claimsForEntity(QString id) override
    {
        co_return co_await m_real->claimsForEntity(id);
    }
    QCoro::Task<QStringList> strongsForEntity(QString id) override { co_return co_await m_real->strongsForEntity(id); }
    QCoro::Task<std::optional<HistoricalPersonProfile>> personProfileById(QString id) override
    {
        co_return co_await m_real->personProfileById(id);
    }
    QCoro::Task<HistoricalGroupedEntityReferences> referencesForEntityGroupedByLinkedEvent(QString id) override
    {
        // Taken by the first call whatever its id, so arm the hold just before the read that
        // should wait.
        if (m_holdReferences) {
            m_holdReferences = false;
            QFuture<void> gate = m_gate.future();
            co_await gate;
        }
        co_return co_await m_real->referencesForEntityGroupedByLinkedEvent(id);
    }
    QCoro::Task<std::vector<HistoricalPersonRelationship>> relationshipsForPerson(QString id) override
    {
        co_return co_await m_real->relationshipsForPerson(id);
    }
    QCoro::Task<std::vector<HistoricalEventParticipant>> eventsForPerson(QString id) override
    {
        co_return co_await m_real->eventsForPerson(id);
    }
    QCoro::Task<std::vector<HistoricalEventParticipant>> participantsForEvent(QString id) override
    {
        co_return co_await m_real->participantsForEvent(id);
    }
    QCoro::Task<std::vector<HistoricalRelatedEntity>> relatedEntitiesFor(QString id, QStringList types, int limit) override
    {
        co_return co_await m_real->relatedEntitiesFor(id, types, limit);
    }

private:
    std::shared_ptr<SqliteHistoricalMapQueryRepository> m_real;
    // Shared by the three kinds of hold, so one open() releases whichever queries wait on the
    // current gate.
    QFutureInterface<void> m_gate;
    bool m_holdNext = false;
    bool m_holdReferences = false;
    bool m_holdSearch = false;
    bool m_failSearch = false;
    int m_searches = 0;
    int m_searchesAnswered = 0;
};

// Map content over a fresh fixture maps database at `path`, as the database source gives it, its
// queries behind a gate.
inline HistoricalMapContent fixtureMapContent(const QString& path, std::shared_ptr<GatedQueries>* gated = nullptr)
{
    // The file must be complete first, because the connection below is read-only and cannot create
    // it.
    writeFixtureMapsDatabase(path);
    auto queries = std::make_shared<SqliteHistoricalMapQueryRepository>(
        std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly, false})));
    HistoricalMapContent content;
    content.pack = queries->emptyPack();
    content.imageSize = {4096, 2253};
    content.imageAssetPath = QStringLiteral("assets/maps/Ancientworld.png");
    // The content and the optional out parameter share this one object, so a hold armed through
    // `gated` affects the queries made through the content.
    auto gate = std::make_shared<GatedQueries>(queries);
    content.queries = gate;
    if (gated)
        *gated = gate;
    return content;
}

} // namespace zyv::test
