/*
 * Checks the records of a map pack against each other and gathers a message for each broken rule.
 * A run first collects the ids of every referable kind into sets, because a record may point to a
 * kind that is checked later. It then goes through the pack's own values, the uniqueness of ids
 * and the records kind by kind. The checks append to one shared list, so one fault does not stop
 * the rest and the messages keep the order of the calls.
 */
#include "core/maps/historical_map_validator.h"

#include "core/links/app_link_resolver.h"
#include "core/maps/historical_map_pack.h"

#include <QRegularExpression>
#include <QSet>

namespace zyv {

namespace {

// Made for a single run: the sets and the error list only grow, so a second run on the same object
// would report every fault twice. The pack is held by reference and has to outlive the object.
class HistoricalMapPackValidator {
public:
    explicit HistoricalMapPackValidator(const HistoricalMapPack& pack) : m_pack(pack) {}

    HistoricalMapValidationResult run()
    {
        // Ids go in exactly as written, without trimming, so " a" and "a" are different ids. A set
        // also hides duplicates, which is why uniqueIds walks the records themselves.
        for (const auto& p : m_pack.places) m_places.insert(p.id);
        for (const auto& r : m_pack.regions) m_regions.insert(r.id);
        for (const auto& p : m_pack.periods) m_periods.insert(p.id);
        for (const auto& r : m_pack.routes) m_routes.insert(r.id);
        for (const auto& e : m_pack.events) m_events.insert(e.id);
        for (const auto& p : m_pack.people) m_people.insert(p.id);
        for (const auto& s : m_pack.sources) m_sources.insert(s.id);
        for (const auto& p : m_pack.provenance) m_provenance.insert(p.id);

        // The order of these calls is the order of the messages in the result.
        packValues();
        uniqueIds(m_pack.places, "place");
        uniqueIds(m_pack.regions, "region");
        uniqueIds(m_pack.periods, "period");
        uniqueIds(m_pack.routes, "route");
        uniqueIds(m_pack.events, "event");
        uniqueIds(m_pack.people, "person");
        uniqueIds(m_pack.sources, "source");
        uniqueIds(m_pack.provenance, "provenance");
        places();
        regions();
        periods();
        events();
        routes();
        people();
        links();
        provenance();
        return {m_errors};
    }

private:
    void add(const QString& message) { m_errors << message; }

    void packValues()
    {
        if (m_pack.version.trimmed().isEmpty())
            add(QStringLiteral("pack.version is required."));
        if (m_pack.mapSvgResourceId.trimmed().isEmpty())
            add(QStringLiteral("pack.mapSvgResourceId is required."));
        // An exact, case-sensitive comparison: "Historical_Map" is reported.
        if (m_pack.packKind != QLatin1String("historical_map"))
            add(QStringLiteral("pack.packKind must be historical_map."));
    }

    // Works on any record type with an `id`. Each call has its own `seen` set, so ids are unique
    // within a kind, and a place and a region may share one. Three records with the id "a" give
    // two messages, one for each repeat.
    template <typename R>
    void uniqueIds(const std::vector<R>& records, const char* kind)
    {
        QSet<QString> seen;
        for (const auto& r : records) {
            if (r.id.trimmed().isEmpty()) {
                add(QLatin1String(kind) + QStringLiteral(" id cannot be empty."));
                // Blank ids are left out of `seen`, so two of them are reported as empty and not
                // as duplicates of each other.
                continue;
            }
            if (seen.contains(r.id))
                add(QStringLiteral("Duplicate %1 id: %2.").arg(QLatin1String(kind), r.id));
            seen.insert(r.id);
        }
    }

    // `path` names the field in the message. Blank entries are passed over, and the others are
    // compared untrimmed, so "a " does not match a known "a". An unknown id listed twice is
    // reported twice.
    void knownIds(const QString& path, const QStringList& ids, const QSet<QString>& known)
    {
        for (const auto& id : ids) {
            if (id.trimmed().isEmpty())
                continue;
            if (!known.contains(id))
                add(path + QStringLiteral(" references unknown id: ") + id + QLatin1Char('.'));
        }
    }

    // A link counts as supported when the resolver gives any result for it; the result itself is
    // not used.
    bool resolves(const QString& link) const { return AppLinkResolver::instance().resolve(link).has_value(); }

    // The prefix of the messages: kind "place" and id "x" give "place.x".
    static QString pathOf(const char* kind, const QString& id) { return QLatin1String(kind) + QLatin1Char('.') + id; }

    // The rules shared by all six entity kinds. The per-kind methods call it first and then add
    // their own, so a record's shared faults come before its special ones.
    void entity(const HistoricalMapEntity& e, const char* kind)
    {
        const QString base = pathOf(kind, e.id);
        if (e.id.trimmed().isEmpty())
            add(base + QStringLiteral(".id is required."));
        if (e.label.trimmed().isEmpty())
            add(base + QStringLiteral(".label is required."));
        // Both years have to be present for this check, and equal years pass. A start of -900 with
        // an end of -1000 is reported, while -1000 to -900 is fine.
        if (e.startYear && e.endYear && *e.endYear < *e.startYear)
            add(base + QStringLiteral(" has startYear after endYear."));
        knownIds(base + QStringLiteral(".periodIds"), e.periodIds, m_periods);
        knownIds(base + QStringLiteral(".sourceIds"), e.sourceIds, m_sources);
        knownIds(base + QStringLiteral(".provenanceIds"), e.provenanceIds, m_provenance);
        for (const auto& link : e.relatedLinks) {
            if (!resolves(link))
                add(base + QStringLiteral(".relatedLinks has unsupported app link: ") + link + QLatin1Char('.'));
        }
    }

    // An absent or blank place is accepted, since the field is optional; any other value has to be
    // the id of a place in the pack.
    void primaryPlace(const char* kind, const QString& id, const std::optional<QString>& placeId)
    {
        if (placeId && !placeId->trimmed().isEmpty() && !m_places.contains(*placeId))
            add(pathOf(kind, id) + QStringLiteral(".primaryPlaceId references unknown id: ") + *placeId
                + QLatin1Char('.'));
    }

    void places()
    {
        // Static, so the pattern is compiled once. A key needs a capital H or G and at least one
        // letter or digit after it: "H123" and "G12a" pass, "h123" and "H" do not. Spaces around a
        // key are trimmed before the match.
        static const QRegularExpression keyForm(QStringLiteral("^[HG][0-9A-Za-z]+$"));
        for (const auto& p : m_pack.places) {
            entity(p, "place");
            knownIds(pathOf("place", p.id) + QStringLiteral(".regionIds"), p.regionIds, m_regions);
            for (const auto& key : p.strongsKeys) {
                if (!keyForm.match(key.trimmed()).hasMatch())
                    add(pathOf("place", p.id) + QStringLiteral(".strongsKeys has invalid key: ") + key
                        + QLatin1Char('.'));
            }
        }
    }

    void regions()
    {
        for (const auto& r : m_pack.regions) {
            entity(r, "region");
            // An empty string counts as missing here, and either one of the two fields is enough.
            const bool noSvg = !r.svgElementId || r.svgElementId->isEmpty();
            const bool noRef = !r.geometryRef || r.geometryRef->isEmpty();
            if (noSvg && noRef)
                add(pathOf("region", r.id) + QStringLiteral(" must define svgElementId or geometryRef."));
        }
    }

    void periods()
    {
        // A default layer may be a region, a route or an event, so a place id is reported as
        // unknown. The set has to be a copy: uniting into m_regions itself would make later region
        // checks accept route and event ids.
        QSet<QString> layers = m_regions;
        layers.unite(m_routes);
        layers.unite(m_events);
        for (const auto& p : m_pack.periods) {
            entity(p, "period");
            // Tests whether the fields are set, not what they hold, so even an empty string is
            // reported for a period.
            if (p.svgElementId || p.geometryRef)
                add(pathOf("period", p.id) + QStringLiteral(" cannot define map geometry; use a region record."));
            knownIds(pathOf("period", p.id) + QStringLiteral(".defaultLayerIds"), p.defaultLayerIds, layers);
        }
    }

    void events()
    {
        for (const auto& e : m_pack.events) {
            entity(e, "event");
            // The primary place is checked only against the pack's places; it need not appear in
            // the event's own placeIds.
            primaryPlace("event", e.id, e.primaryPlaceId);
            knownIds(pathOf("event", e.id) + QStringLiteral(".placeIds"), e.placeIds, m_places);
            knownIds(pathOf("event", e.id) + QStringLiteral(".regionIds"), e.regionIds, m_regions);
        }
    }

    void routes()
    {
        for (const auto& r : m_pack.routes) {
            entity(r, "route");
            knownIds(pathOf("route", r.id) + QStringLiteral(".placeIds"), r.placeIds, m_places);
            knownIds(pathOf("route", r.id) + QStringLiteral(".regionIds"), r.regionIds, m_regions);
        }
    }

    void people()
    {
        for (const auto& p : m_pack.people) {
            entity(p, "person");
            primaryPlace("person", p.id, p.primaryPlaceId);
            knownIds(pathOf("person", p.id) + QStringLiteral(".placeIds"), p.placeIds, m_places);
        }
    }

    // The two ends of a link are app links and not record ids, so they go through the resolver
    // instead of the id sets.
    void links()
    {
        for (const auto& l : m_pack.links) {
            const QString base = pathOf("link", l.id);
            if (l.source.trimmed().isEmpty())
                add(base + QStringLiteral(".source is required."));
            if (l.target.trimmed().isEmpty())
                add(base + QStringLiteral(".target is required."));
            if (l.relation.trimmed().isEmpty())
                add(base + QStringLiteral(".relation is required."));
            if (!resolves(l.source))
                add(base + QStringLiteral(".source has unsupported app link: ") + l.source + QLatin1Char('.'));
            if (!resolves(l.target))
                add(base + QStringLiteral(".target has unsupported app link: ") + l.target + QLatin1Char('.'));
            knownIds(base + QStringLiteral(".provenanceIds"), l.provenanceIds, m_provenance);
        }
    }

    void provenance()
    {
        for (const auto& p : m_pack.provenance) {
            knownIds(pathOf("provenance", p.id) + QStringLiteral(".sourceIds"), p.sourceIds, m_sources);
            // A blank recordId is allowed and ends the checks for this entry, after its sources
            // have been checked.
            if (p.recordId.trimmed().isEmpty())
                continue;
            const QString& r = p.recordId;
            // The record may be of any of the six entity kinds. The id of a source or of another
            // provenance entry does not count.
            if (!m_places.contains(r) && !m_regions.contains(r) && !m_periods.contains(r) && !m_routes.contains(r)
                && !m_events.contains(r) && !m_people.contains(r))
                add(pathOf("provenance", p.id) + QStringLiteral(".recordId references unknown id: ") + r
                    + QLatin1Char('.'));
        }
    }

    const HistoricalMapPack& m_pack;
    QStringList m_errors;
    QSet<QString> m_places, m_regions, m_periods, m_routes, m_events, m_people, m_sources, m_provenance;
};

} // namespace

HistoricalMapValidationResult validateHistoricalMapPack(const HistoricalMapPack& pack)
{
    // The validator lives only for this expression. The result holds its own list of strings, so
    // it stays valid after the pack is gone.
    return HistoricalMapPackValidator(pack).run();
}

} // namespace zyv
