/*
 * Turns the JSON facts, two Strong's lexicons and the corpus into the maps database, with its
 * metadata, region outlines, coordinates, seed pack and optional base images. Each fact is first
 * gathered as a MapEntityRow in memory; later passes check the rows against each other and the
 * corpus, then insert them. The order matters: names come before keys, ids must be complete before
 * links are resolved, and regions need their years before they are stored. A broken rule throws
 * MapsBuildError, and the previous database stays in place until the new one is complete.
 */
#include "maps_builder.h"

#include "fact_names.h"
#include "maps_build_rows.h"
#include "map_inputs.h"

#include "core/links/app_link.h"
#include "core/links/book_codes.h"
#include "core/maps/map_calibration.h"
#include "core/maps/maps_schema.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "utils/search_text.h"
#include "utils/strongs_keys.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <map>
#include <set>

namespace zyv::mapsbuild {

namespace {

// A missing field and one that is not a string both give empty text. Callers take empty as absent,
// so a mistyped required field is reported as missing.
QString factsText(const json& obj, const char* key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Accepts only a whole JSON number: "70" in quotes or 70.5 counts as no year. Years before Christ
// are negative, as yearLabel in build() writes them.
std::optional<int> factsYear(const json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int>();
}

// Keeps the order of the facts, which later becomes the stored sort order of keys, aliases and
// links. Elements that are not strings are skipped, and a missing list is an empty one.
QStringList factsList(const json& obj, const char* key)
{
    QStringList out;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_array())
        return out;
    for (const auto& v : *it) {
        if (v.is_string())
            out << QString::fromStdString(v.get<std::string>());
    }
    return out;
}

// Returns the whole document; build() then takes the member named like the file. Each facts file
// must exist, even if its list is empty.
json readFacts(const QString& dir, const QString& name)
{
    QFile f(QDir(dir).filePath(name + QStringLiteral(".json")));
    if (!f.open(QIODevice::ReadOnly))
        throw MapsBuildError("cannot read facts file " + f.fileName().toStdString());
    return jsonutil::parse(f.readAll());
}

// H0059 for H59: the stored and searched form.
QString paddedKey(const QString& key)
{
    // The reverse of corpusKey, which takes the zeros off again for the corpus and the lexicons.
    // Refusing a bad key here matters because lexiconFor and sensesOf look at the last character
    // of the converted key without testing for an empty one.
    const auto padded = paddedStrongsKey(key);
    if (!padded)
        throw MapsBuildError("not a Strong's key: " + key.toStdString());
    return *padded;
}

// One known year is enough to count as dated. The label only decides between the other two states:
// "c. 950 BC" with a year is circa, the same label without years is undated.
QString dateStateOf(const MapEntityRow& e)
{
    if (!e.start && !e.end)
        return QStringLiteral("undated");
    return e.dateLabel.startsWith(QLatin1String("c.")) ? QStringLiteral("circa") : QStringLiteral("dated");
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or short
// write leaves the earlier file as it was. The folder is made first because opening the file would
// not create it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw MapsBuildError("cannot write " + path.toStdString());
}

json polygonGeoJson(const json& ring, const QString& id, const QString& label)
{
    // GeoJSON wants a polygon as a list of rings, the outer one first, hence the extra array
    // around the single ring. The ring goes in as the facts hold it, so they must already give it
    // closed and as longitude, latitude pairs.
    json feature = {{"type", "Feature"},
                    {"properties", {{"id", id.toStdString()}, {"name", label.toStdString()}, {"detail", "simplified outline"}}},
                    {"geometry", {{"type", "Polygon"}, {"coordinates", json::array({ring})}}}};
    return {{"type", "FeatureCollection"}, {"features", json::array({feature})}};
}

// Used twice: parsed for the calibration that places the markers, and written out unchanged as
// map_coordinates.json, so the two agree. The size follows from the bounds: 4096 pixels over 40
// degrees is 102.4 a degree, and 22 degrees at that scale is 2252.8, rounded to 2253. Change
// bounds and size together.
const char* const kCoordinatesJson = R"({
  "width": 4096,
  "height": 2253,
  "west": 10,
  "east": 50,
  "south": 22,
  "north": 44,
  "localDisplayCorrection": false,
  "source": "GSHHG high-resolution shorelines and rivers, drawn by zyv-maps-build"
}
)";

} // namespace

// Gathers the rows, checks them, writes the database beside the old one, swaps it in, then writes
// the files that go with it. The checks that come before the database section stop the build with
// nothing written yet.
Summary build(const Options& options)
{
    const json placesFacts = readFacts(options.factsDir, QStringLiteral("places"))["places"];
    const json regionsFacts = readFacts(options.factsDir, QStringLiteral("regions"))["regions"];
    const json peopleFacts = readFacts(options.factsDir, QStringLiteral("people"))["people"];
    const json eventsFacts = readFacts(options.factsDir, QStringLiteral("events"))["events"];
    const json periodsFacts = readFacts(options.factsDir, QStringLiteral("periods"))["periods"];
    const json routesFacts = readFacts(options.factsDir, QStringLiteral("routes"))["routes"];
    // Kept whole, unlike the others, because two lists are read from it further down: the
    // viewpoints and the sources.
    const json sourcesFacts = readFacts(options.factsDir, QStringLiteral("sources"));

    // Both lexicons live until build() returns, so the entry pointers that lexiconFor hands out
    // stay valid throughout.
    const Lexicon hebrew = readHebrewLexicon(options.hebrewStrongPath);
    const Lexicon greek = readGreekLexicon(options.greekStrongPath);
    CorpusIndex corpus(options.corpusPath);
    const auto coordinates = jsonutil::parse(QByteArray(kCoordinatesJson));
    // The same calibration gives the map positions in the database and goes to the seed pack.
    const MapCalibration calibration =
        MapCalibration::fromMetadata(HistoricalMapGeoMetadata::fromJson(coordinates), mapImageSizeFromJson(coordinates, false));

    std::vector<MapEntityRow> rows;
    QSet<QString> ids;
    // Every row enters through here, and all types share one set of ids, so a place and a person
    // cannot have the same one. The row is moved in, so the caller must have finished filling it.
    auto add = [&](MapEntityRow row) {
        // The ids become file names (regions/<id>.geojson) and parts of other ids (geometry_<id>,
        // <id>_identification), so spaces, slashes and capitals are kept out.
        static const QRegularExpression slug(QStringLiteral("^[a-z0-9_]+$"));
        if (!slug.match(row.id).hasMatch())
            throw MapsBuildError("ids are slugs of a-z, 0-9 and _: " + row.id.toStdString());
        if (ids.contains(row.id))
            throw MapsBuildError("duplicate id " + row.id.toStdString());
        // This holds for periods, events and routes too, although only places, regions and people
        // have the wording of their verses checked.
        if (row.evidence.isEmpty())
            throw MapsBuildError(row.id.toStdString() + " cites no verse");
        ids.insert(row.id);
        rows.push_back(std::move(row));
    };
    // Takes a padded or a corpus key: H0059 is looked up as H59, H2275A as H2275. Returns null
    // when the lexicon has no such entry, which the callers must test.
    auto lexiconFor = [&](const QString& key) -> const LexiconEntry* {
        QString k = corpusKey(key);
        if (k.back().isLetter())   // the lexicons describe a family; the corpus splits it in senses
            k.chop(1);
        const Lexicon& lex = k.startsWith(QLatin1Char('H')) ? hebrew : greek;
        const auto it = lex.find(k);
        return it == lex.end() ? nullptr : &it->second;
    };
    // The senses of a fact's key in the corpus: a key with a sense letter (H2275A) is that sense; a
    // bare key is every word of its family, and where the corpus splits the family into two or more
    // senses (Hebron the city, H2275A, and the Levite, H2275B) the fact must name the one it means.
    auto sensesOf = [&](const MapEntityRow& row, const QString& raw, const QString& key) -> QStringList {
        // For a lettered key this is that key or nothing; for a bare one it is the whole family
        // the corpus uses.
        const QStringList senses = corpus.senses(key);
        const QString exact = corpusKey(key);
        if (exact.back().isLetter()) {
            if (!senses.contains(exact))
                throw MapsBuildError(row.id.toStdString() + ": the corpus has no word keyed " + raw.toStdString());
            return {exact};
        }
        // Counts the senses other than the bare key itself. H2275A and H2275B make two, so a bare
        // H2275 is refused as ambiguous; a bare key found along with a single lettered one makes
        // one, and both are taken.
        int lettered = 0;
        for (const auto& sense : senses)
            lettered += sense != exact ? 1 : 0;
        if (lettered >= 2)
            throw MapsBuildError(row.id.toStdString() + ": the corpus splits " + raw.toStdString() + " into the senses "
                                 + senses.join(QStringLiteral(", ")).toStdString() + ": name the one meant");
        // A bare key that the corpus never uses is kept as it stands. It can still be searched,
        // and its concordance count is 0.
        return senses.isEmpty() ? QStringList{exact} : senses;
    };
    // A key is refused unless its lexicon entry names the entity: the label or an alias in the
    // entry's definition or the key's gloss (H1835 is Dan, not Daniel).
    auto addKeys = [&](MapEntityRow& row, const QStringList& keys, bool location, bool namesake) {
        // Needs nameRow to have run: with row.names still empty no entry could name the entity,
        // and the first key would be refused.
        for (const auto& raw : keys) {
            const QString key = paddedKey(raw);
            const LexiconEntry* entry = lexiconFor(key);
            if (!entry)
                throw MapsBuildError(row.id.toStdString() + ": no lexicon entry " + raw.toStdString());
            // The dictionary tags a few places otherwise (Azzah, Gaza, as a feminine noun); its
            // meaning still calls them places.
            static const QRegularExpression placeWords(QStringLiteral("\\b(place|city|town|region|country|district|mountain|river)\\b"));
            // Only Hebrew keys are tested, since the part of speech is read from the Hebrew
            // lexicon alone. Either the tag or a place word in the meaning is enough.
            if (location && key.startsWith(QLatin1Char('H')) && !entry->pos.contains(QStringLiteral("n-pr-loc"))
                && !placeWords.match(entry->meaning).hasMatch())
                throw MapsBuildError(row.id.toStdString() + ": " + raw.toStdString() + " is no location entry");
            const QStringList senses = sensesOf(row, raw, key);
            QString glosses;
            // The space keeps the words apart. Without it the last word of the meaning and the
            // first of the gloss would run together, and neither would match a name.
            for (const auto& sense : senses)
                glosses += QLatin1Char(' ') + corpus.gloss(sense);
            // The glosses are added to the definition because either may be the one that holds the
            // name. The start of the entry goes into the message to show which word the key really
            // stands for.
            if (!textNamesEntity(entry->meaning + glosses, row.names))
                throw MapsBuildError(row.id.toStdString() + ": " + raw.toStdString() + " does not name " + row.label.toStdString()
                                     + " (its entry reads \"" + entry->meaning.left(80).toStdString() + "\")");
            // A namesake's key only helps a cited verse to count as naming the entity. It is kept
            // out of keys and corpusKeys, so it brings no occurrences, references or search terms
            // of its own.
            for (const auto& sense : senses) {
                row.namingKeys.insert(sense);
                if (namesake)
                    continue;
                row.corpusKeys << sense;
                row.keys << paddedKey(sense);
            }
            // The original word and its transliteration become aliases after row.names has been
            // made, so they can be searched but do not count as names when verses and entries are
            // checked.
            for (const auto& alias : {entry->transliteration, entry->word}) {
                if (!alias.isEmpty() && !row.aliases.contains(alias) && alias != row.label)
                    row.aliases << alias;
            }
        }
    };
    // The English names of a fact ("Noph" for Memphis) and the words its keys and verses are
    // checked for.
    auto nameRow = [&](MapEntityRow& row, const json& fact) {
        // Call it once the label is set and before addKeys. The names are built from the label and
        // the aliases of the facts, and those aliases come first in the stored order, ahead of the
        // lexicon's spellings.
        row.notVerses = factsList(fact, "notVerses");
        const QStringList aliases = factsList(fact, "aliases");
        row.names = entityNameTokens(row.label, aliases);
        for (const auto& alias : aliases)
            if (!row.aliases.contains(alias))
                row.aliases << alias;
    };

    const std::map<std::string, std::string> precisions = {
        {"exact", "exact"}, {"approximate", "approximate"}, {"traditional", "traditional"}, {"uncertain", "uncertain"}};
    for (const auto& p : placesFacts) {
        MapEntityRow row;
        row.id = factsText(p, "id");
        row.type = QStringLiteral("place");
        row.label = factsText(p, "label");
        row.kind = factsText(p, "kind");
        row.region = factsText(p, "region");
        row.precision = factsText(p, "precision");
        // The word is stored more than once: as the precision and the confidence of the place, and
        // as the label and confidence of its identification claim.
        if (!precisions.count(row.precision.toStdString()))
            throw MapsBuildError(row.id.toStdString() + ": precision must be exact, approximate, traditional or uncertain");
        row.note = factsText(p, "identificationNote");
        if (row.note.isEmpty())
            throw MapsBuildError(row.id.toStdString() + " has no identification note");
        // Unlike the helpers above, at() throws when the field is missing, so a place cannot be
        // built without a point.
        row.lat = p.at("latitude").get<double>();
        row.lng = p.at("longitude").get<double>();
        row.evidence = factsList(p, "evidence");
        row.periods = factsList(p, "periodIds");
        row.regions = factsList(p, "regionIds");
        nameRow(row, p);
        // The entity's own keys go first. Both calls ask for location entries, so a place's
        // namesake keys must belong to places as well.
        addKeys(row, factsList(p, "strongsKeys"), true, false);
        addKeys(row, factsList(p, "namesakeKeys"), true, true);
        // Used only for the summary below. It is null when the place has no keys.
        const LexiconEntry* first = row.keys.isEmpty() ? nullptr : lexiconFor(row.keys.first());
        row.summary = factsText(p, "summary");
        // Taken before the fallback fills the summary, so that only text written for this place
        // becomes its own description claim. The summary falls back to the meaning of the first
        // key, then to the note, which cannot be empty here.
        row.authoredDescription = row.summary;
        if (row.summary.isEmpty())
            row.summary = first && !first->meaning.isEmpty() ? first->meaning : row.note;
        add(std::move(row));
    }
    for (const auto& r : regionsFacts) {
        // Regions take no keys, so each verse cited for one must hold its name in the English
        // text. Their years are left open here and come from their periods later.
        MapEntityRow row;
        row.id = factsText(r, "id");
        row.type = QStringLiteral("region");
        row.label = factsText(r, "label");
        row.kind = QStringLiteral("region");
        row.evidence = factsList(r, "evidence");
        row.periods = factsList(r, "periodIds");
        // Must be the same text as the id given to the outline when map_geometry is filled.
        row.geometryId = QStringLiteral("geometry_") + row.id;
        nameRow(row, r);
        add(std::move(row));
    }
    for (const auto& p : periodsFacts) {
        // Both years are needed in practice: the table of period years further down reads them
        // with at(), which throws if one is missing.
        MapEntityRow row;
        row.id = factsText(p, "id");
        row.type = QStringLiteral("period");
        row.label = factsText(p, "label");
        row.summary = factsText(p, "summary");
        row.start = factsYear(p, "startYear");
        row.end = factsYear(p, "endYear");
        row.evidence = factsList(p, "evidence");
        add(std::move(row));
    }
    for (const auto& e : eventsFacts) {
        MapEntityRow row;
        row.id = factsText(e, "id");
        row.type = QStringLiteral("event");
        row.label = factsText(e, "label");
        row.start = factsYear(e, "startYear");
        row.end = factsYear(e, "endYear");
        row.dateLabel = factsText(e, "dateLabel");
        // Set even when the field is empty, which makes the place compulsory: no row can have an
        // empty id, so the later link check refuses such an event. For people the field may be
        // left out.
        row.primaryPlaceId = factsText(e, "primaryPlaceId");
        row.periods = factsList(e, "periodIds");
        row.evidence = factsList(e, "evidence");
        add(std::move(row));
    }
    for (const auto& p : peopleFacts) {
        MapEntityRow row;
        row.id = factsText(p, "id");
        row.type = QStringLiteral("person");
        row.label = factsText(p, "label");
        row.summary = factsText(p, "summary");
        row.start = factsYear(p, "birthYear");
        row.end = factsYear(p, "deathYear");
        // A single known year stands for both ends, so a person with only a birth year of -1000
        // spans -1000 to -1000. This gives the midpoint two years to work with; the person details
        // read the facts again and leave the unknown year open.
        if (row.start && !row.end)
            row.end = row.start;
        if (row.end && !row.start)
            row.start = row.end;
        if (const QString place = factsText(p, "primaryPlaceId"); !place.isEmpty())
            row.primaryPlaceId = place;
        row.evidence = factsList(p, "evidence");
        // Life years stand on verses of their own (ages, reigns), cited after the others.
        const QStringList life = factsList(p, "lifeEvidence");
        // Tested after the ends are filled in, so one known year is enough to require a verse.
        if ((row.start || row.end) && life.isEmpty())
            throw MapsBuildError(row.id.toStdString() + " has life years but no lifeEvidence verse");
        // Joining the evidence puts these verses under the same rule as the rest: each must name
        // the person by key or in English. One already cited is not added again.
        for (const auto& verse : life)
            if (!row.evidence.contains(verse))
                row.evidence << verse;
        nameRow(row, p);
        addKeys(row, factsList(p, "strongsKeys"), false, false);
        addKeys(row, factsList(p, "namesakeKeys"), false, true);
        add(std::move(row));
    }
    for (const auto& r : routesFacts) {
        MapEntityRow row;
        row.id = factsText(r, "id");
        row.type = QStringLiteral("route");
        row.label = factsText(r, "label");
        row.start = factsYear(r, "startYear");
        row.end = factsYear(r, "endYear");
        row.dateLabel = factsText(r, "dateLabel");
        row.periods = factsList(r, "periodIds");
        row.evidence = factsList(r, "evidence");
        // Only a route with a stored line refers to a geometry; others have just their list of
        // places.
        if (r.contains("line"))
            row.geometryId = QStringLiteral("geometry_") + row.id;
        add(std::move(row));
    }

    // Two places never share a point: a marker would hide the other (Pithom and Succoth, Moab and
    // Dibon were once one point).
    std::map<std::pair<double, double>, QString> points;
    for (const auto& row : rows) {
        if (row.type != QLatin1String("place") || !row.lat || !row.lng)
            continue;
        // When the point is taken, emplace changes nothing and returns the entry already there,
        // whose id goes into the message. Only exactly equal coordinates count as the same point.
        const auto [it, fresh] = points.emplace(std::make_pair(*row.lat, *row.lng), row.id);
        if (!fresh)
            throw MapsBuildError(row.id.toStdString() + " shares its point with " + it->second.toStdString());
    }
    // A verse cited for a place, region or person must name it: hold a word of its keys (any sense)
    // or its English name. The corpus numbers verses as the Hebrew text does (1 Sam 21:2 for the
    // English 21:1).
    for (const auto& row : rows) {
        // The other types are free of this check, since an event or a period need not be named in
        // its verses. Their verses must still exist, which is seen when the references are made.
        if (row.type != QLatin1String("place") && row.type != QLatin1String("region") && row.type != QLatin1String("person"))
            continue;
        for (const auto& text : row.evidence) {
            // The evidence call itself throws when the text is malformed or the corpus has no such
            // verse, so the name test works on a real verse.
            if (!corpus.verseNames(corpus.evidence(text, row.id), row.namingKeys, row.names))
                throw MapsBuildError(row.id.toStdString() + ": " + text.toStdString() + " does not name " + row.label.toStdString());
        }
        // Only the entity's own keys are used here, without namesake keys or names, because only
        // these bring verses in by occurrence. An exclusion for a verse without such a word would
        // have nothing to take out.
        const QSet<QString> own(row.corpusKeys.cbegin(), row.corpusKeys.cend());
        for (const auto& text : row.notVerses) {
            if (!corpus.verseNames(corpus.evidence(text, row.id), own, {}))
                throw MapsBuildError(row.id.toStdString() + ": the verse left out, " + text.toStdString() + ", holds none of its keys");
        }
    }

    // Regions span the periods they belong to.
    std::map<QString, std::pair<int, int>> periodYears;
    // Both years must be there for each period, as the spans below have no rule for an open end.
    for (const auto& p : periodsFacts)
        periodYears[factsText(p, "id")] = {p.at("startYear").get<int>(), p.at("endYear").get<int>()};
    // Also used while the database is filled. It can only run once the rows have all been added,
    // because a fact may point to a record from a list read later.
    auto requireId = [&](const QString& owner, const QString& id) {
        if (!ids.contains(id))
            throw MapsBuildError(owner.toStdString() + " names an unknown id " + id.toStdString());
    };
    // Checks the links of each type and widens the regions in the same pass. It must come before
    // the insert, which stores the years as they then stand.
    for (auto& row : rows) {
        for (const auto& period : row.periods) {
            if (!periodYears.count(period))
                throw MapsBuildError(row.id.toStdString() + " names an unknown period " + period.toStdString());
            if (row.type == QLatin1String("region")) {
                const auto [s, e] = periodYears[period];
                // Takes the earliest start and the latest end: periods of -1000 to -900 and -950
                // to -800 give a region -1000 to -800. Gaps between periods are covered too.
                row.start = row.start ? std::min(*row.start, s) : s;
                row.end = row.end ? std::max(*row.end, e) : e;
            }
        }
        // Checked only now, as these ids may belong to rows added after this one.
        for (const auto& region : row.regions)
            requireId(row.id, region);
        if (row.primaryPlaceId)
            requireId(row.id, *row.primaryPlaceId);
    }

    // The database, written beside its final name and renamed once whole.
    const QString dbPath = QDir(options.dataDir).filePath(QStringLiteral("assets/db/zyv_maps.sqlite"));
    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    // In the same folder as the final file, so the rename at the end stays on one file system. A
    // partial file from a stopped run is removed first, or the tables would be created in a
    // database that already has them.
    const QString tmpPath = dbPath + QStringLiteral(".partial");
    QFile::remove(tmpPath);
    Summary summary;
    // The content revision follows the facts and the inputs read with them.
    QCryptographicHash revision(QCryptographicHash::Sha256);
    // The order of the names is part of the result: the same files hashed in another order would
    // give another revision.
    for (const char* name : {"places", "regions", "people", "events", "periods", "routes", "sources"}) {
        QFile f(QDir(options.factsDir).filePath(QLatin1String(name) + QStringLiteral(".json")));
        if (f.open(QIODevice::ReadOnly))
            revision.addData(f.readAll());
    }
    // The lexicons enter by their number of entries and the corpus by its file size, not by their
    // text.
    revision.addData(QByteArray::number(qulonglong(hebrew.size())) + QByteArray::number(qulonglong(greek.size())));
    revision.addData(QByteArray::number(QFileInfo(options.corpusPath).size()));
    // 16 hex digits make the content revision. The source revision puts the day before its first
    // 8, so a build on another day changes the source revision but not the content revision.
    const QString contentRevision = QString::fromLatin1(revision.result().toHex().left(16));
    const QString sourceRevision =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy.MM.dd")) + QLatin1Char('-') + contentRevision.left(8);
    {
        // Opened in a block of its own so that the connection is closed before the file is
        // renamed.
        auto db = sql::Database::open(tmpPath);
        maps_schema::create(*db);
        // The rows go in as one transaction. An exception in here leaves build() before the old
        // database is removed.
        db->transaction([&] {
            std::map<QString, int> occurrenceCounts;
            for (const auto& row : rows) {
                std::optional<double> x, y;
                // Rows without a point, which is every type but places, keep x and y unset.
                if (row.lat && row.lng) {
                    const QPointF at = calibration.lonLatToImageOffset({*row.lat, *row.lng});
                    x = at.x();
                    y = at.y();
                }
                // These three turn an absent year, text or number into an empty value, so that
                // unknown is not stored as 0 or as an empty string.
                const auto yearValue = [](const std::optional<int>& v) { return v ? sql::Value(*v) : sql::Value(); };
                const auto textValue = [](const QString& v) { return v.isEmpty() ? sql::Value() : sql::Value(v); };
                const auto realValue = [](const std::optional<double>& v) { return v ? sql::Value(*v) : sql::Value(); };
                // The representative year is the middle of the span: -1010 and -970 give -990. The
                // division drops the fraction toward zero, so -5 and -2 give -3. For places the
                // precision fills the confidence column as well.
                db->exec(QStringLiteral("INSERT INTO map_entities(entity_id, entity_type, label, summary, start_year, end_year, "
                                        "representative_year, date_label, approximate_date, confidence, kind, latitude, "
                                        "longitude, map_x, map_y, geometry_id, primary_place_id, region, precision, "
                                        "identification_note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {row.id, row.type, row.label, textValue(row.summary), yearValue(row.start), yearValue(row.end),
                          yearValue(row.start ? std::optional<int>((*row.start + *row.end) / 2) : std::nullopt),
                          textValue(row.dateLabel), row.dateLabel.startsWith(QLatin1String("c.")) ? 1 : 0,
                          textValue(row.precision), textValue(row.kind), realValue(row.lat), realValue(row.lng),
                          realValue(x), realValue(y), row.geometryId ? sql::Value(*row.geometryId) : sql::Value(),
                          row.primaryPlaceId ? sql::Value(*row.primaryPlaceId) : sql::Value(), textValue(row.region),
                          textValue(row.precision), textValue(row.note)});
                // The timeline repeats the years and their midpoint, with a date state from
                // dateStateOf. Undated rows are entered too.
                db->exec(QStringLiteral("INSERT INTO map_entity_timeline(entity_id, range_start_year, range_end_year, "
                                        "representative_year, date_label, date_state) VALUES (?, ?, ?, ?, ?, ?)"),
                         {row.id, yearValue(row.start), yearValue(row.end),
                          yearValue(row.start ? std::optional<int>((*row.start + *row.end) / 2) : std::nullopt),
                          textValue(row.dateLabel), dateStateOf(row)});
                // One counter runs on through the periods, the regions and the primary place. With
                // two periods, one region and a place they get 0, 1, 2 and 3.
                int order = 0;
                for (const auto& period : row.periods)
                    db->exec(QStringLiteral("INSERT INTO map_entity_relationships VALUES (?, ?, 'period', ?)"),
                             {row.id, period, order++});
                for (const auto& region : row.regions)
                    db->exec(QStringLiteral("INSERT INTO map_entity_relationships VALUES (?, ?, 'region', ?)"),
                             {row.id, region, order++});
                if (row.primaryPlaceId)
                    db->exec(QStringLiteral("INSERT INTO map_entity_relationships VALUES (?, ?, 'primary_place', ?)"),
                             {row.id, *row.primaryPlaceId, order++});
                // The position is stored because the order has a meaning: the first key gives a
                // place its fallback summary.
                for (int i = 0; i < row.keys.size(); ++i)
                    db->exec(QStringLiteral("INSERT INTO map_entity_strongs VALUES (?, ?, ?)"), {row.id, row.keys[i], i});
                for (int i = 0; i < row.aliases.size(); ++i)
                    db->exec(QStringLiteral("INSERT INTO map_entity_aliases VALUES (?, ?, ?)"), {row.id, row.aliases[i], i});
                // Each record rests on at least one verse, so it gets this source. The
                // identifications source is added where there is a note, and only places have one.
                db->exec(QStringLiteral("INSERT INTO map_record_sources VALUES (?, ?, 'bible_text')"), {row.id, row.type});
                if (!row.note.isEmpty()) {
                    db->exec(QStringLiteral("INSERT INTO map_record_sources VALUES (?, ?, 'identifications')"), {row.id, row.type});
                    db->exec(QStringLiteral("INSERT INTO map_entity_claims(claim_id, entity_id, claim_type, viewpoint_id, "
                                            "text_value, display_label, confidence, is_default, sort_order, source_id) "
                                            "VALUES (?, ?, 'identification', 'default', ?, ?, ?, 1, 0, 'identifications')"),
                             {row.id + QStringLiteral("_identification"), row.id, row.note, row.precision, row.precision});
                }

                // References: the cited verses first, then every verse that holds one of the keys.
                std::vector<std::pair<Verse, QString>> refs;
                // One set of verses serves the exclusions, the evidence and the occurrences, so a
                // verse becomes a reference at most once.
                std::set<Verse> seen;
                // Marked as seen without being added, which keeps these verses out of both loops
                // that follow.
                for (const auto& text : row.notVerses)
                    seen.insert(corpus.evidence(text, row.id));
                for (const auto& text : row.evidence) {
                    const Verse v = corpus.evidence(text, row.id);
                    // The insert tells whether the verse is new. As the evidence goes first, a
                    // verse that is cited and also holds a key is listed as evidence.
                    if (seen.insert(v).second)
                        refs.emplace_back(v, QStringLiteral("evidence"));
                }
                // Has sort order 0, ahead of the lexicon's description, which is stored with 1.
                if (!row.authoredDescription.isEmpty())
                    db->exec(QStringLiteral("INSERT INTO map_entity_claims(claim_id, entity_id, claim_type, viewpoint_id, "
                                            "text_value, is_default, sort_order, source_id) VALUES "
                                            "(?, ?, 'description', 'default', ?, 1, 0, 'identifications')"),
                             {row.id + QStringLiteral("_description"), row.id, row.authoredDescription});
                // One description from the lexicons: the Hebrew entry's where there is one (the Greek dictionary says
                // of the same place "the capitol of Palestine" again), else the first Greek one.
                QString describedBy;
                // The first round looks at Hebrew keys only and the second at any. Once a key is
                // chosen the empty test stops further changes, so a Hebrew key wins even when a
                // Greek one is listed before it.
                for (const bool hebrewOnly : {true, false}) {
                    for (const auto& key : row.keys) {
                        const LexiconEntry* entry = lexiconFor(key);
                        if (describedBy.isEmpty() && entry && !entry->meaning.isEmpty()
                            && (!hebrewOnly || key.startsWith(QLatin1Char('H'))))
                            describedBy = key;
                    }
                }
                int occurrences = 0;
                for (const auto& key : row.keys) {
                    const auto found = corpus.occurrences(key);   // the padded sense: H2275A
                    // Counts words over all the entity's keys, including those in verses left out
                    // of the references. The sum becomes the renown score below.
                    occurrences += int(found.size());
                    db->exec(QStringLiteral("INSERT INTO map_concordance VALUES (?, ?, ?)"),
                             {row.id, key, int(found.size())});
                    // The occurrence table gets every word found, while the references take only
                    // verses not yet seen, so the two can differ in number.
                    for (const auto& v : found) {
                        db->exec(QStringLiteral("INSERT INTO map_entity_occurrences VALUES (?, ?, ?, ?, ?)"),
                                 {row.id, key, bookCodeForId(v.bookId).value_or(QString()), v.chapter, v.verse});
                        if (seen.insert(v).second)
                            refs.emplace_back(v, QStringLiteral("occurrence"));
                    }
                    // Only the chosen key writes a claim. Its claim id ends in the key, and its
                    // source depends on which lexicon the key belongs to.
                    if (const LexiconEntry* entry = lexiconFor(key); entry && key == describedBy) {
                        db->exec(QStringLiteral("INSERT INTO map_entity_claims(claim_id, entity_id, claim_type, viewpoint_id, "
                                                "text_value, display_label, is_default, sort_order, source_id) VALUES "
                                                "(?, ?, 'description', 'default', ?, ?, 1, 1, ?)"),
                                 {row.id + QStringLiteral("_description_") + key, row.id, entry->meaning, key,
                                  key.startsWith(QLatin1Char('H')) ? QStringLiteral("hebrew_strong") : QStringLiteral("greek_strong")});
                    }
                }
                occurrenceCounts[row.id] = occurrences;
                // The number serves as the sort order and as the end of the reference id: <id>_0,
                // <id>_1 and so on, with the cited verses first.
                int refOrder = 0;
                QStringList displays;
                for (const auto& [v, kind] : refs) {
                    const QString code = bookCodeForId(v.bookId).value_or(QString());
                    const QString display = corpus.display(v);
                    displays << display;
                    db->exec(QStringLiteral("INSERT INTO map_entity_references VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             {QStringLiteral("%1_%2").arg(row.id).arg(refOrder), row.id, code, v.chapter, v.verse, display,
                              buildVerseAppLink(code, v.chapter, v.verse), kind, refOrder});
                    ++refOrder;
                }
                summary.references += refOrder;
                // Set by an update because the count is known only after the keys have been
                // walked. The logarithm flattens large counts: 0 words give 0, 99 give about 4.6
                // and 999 about 6.9.
                db->exec(QStringLiteral("UPDATE map_entities SET renown_score = ? WHERE entity_id = ?"),
                         {std::log1p(double(occurrences)), row.id});

                // The index holds folded text, as the search folds its terms.
                QStringList keyTexts;
                // Both forms are indexed, h0059 and h59, so a search finds the entity by either.
                for (const auto& k : row.keys)
                    keyTexts << k.toLower() << corpusKey(k).toLower();
                // The kind is added to the summary so that a search for it finds the entity, and
                // the references are indexed in the form in which they are displayed.
                db->exec(QStringLiteral("INSERT INTO map_search_fts(entity_id, label, aliases, summary, strongs, refs) "
                                        "VALUES (?, ?, ?, ?, ?, ?)"),
                         {row.id, normalizeSearchText(row.label), normalizeSearchText(row.aliases.join(QLatin1Char(' '))),
                          normalizeSearchText(row.summary + QLatin1Char(' ') + row.kind), keyTexts.join(QLatin1Char(' ')),
                          normalizeSearchText(displays.join(QLatin1Char(' ')))});
                // Reads as "city in Judah" when the region is known and as "city" otherwise.
                // Regions have a kind too, but are left out.
                if (!row.kind.isEmpty() && row.type == QLatin1String("place"))
                    db->exec(QStringLiteral("INSERT INTO map_entity_descriptors VALUES (?, ?)"),
                             {row.id, row.kind + (row.region.isEmpty() ? QString() : QStringLiteral(" in ") + row.region)});
            }

            // People: details, family links and event roles.
            for (const auto& p : peopleFacts) {
                // Goes back to the facts for what a row does not carry: gender, the separate birth
                // and death years, and the family.
                const QString id = factsText(p, "id");
                // The card's "Birth" and "Death" rows read the labels, written as the maps write years.
                const auto year = [&](const char* key) {
                    const auto y = factsYear(p, key);
                    return y ? sql::Value(*y) : sql::Value();
                };
                // Writes -586 as "586 BC" and 70 as "70 AD". An unknown year has no label.
                const auto yearLabel = [&](const char* key) {
                    const auto y = factsYear(p, key);
                    if (!y)
                        return sql::Value();
                    return sql::Value(*y >= 0 ? QStringLiteral("%1 AD").arg(*y) : QStringLiteral("%1 BC").arg(-*y));
                };
                // Start and end of each range get the same year, since the facts give only one. A
                // missing death year stays missing here, even though the row's span was closed
                // with the birth year.
                db->exec(QStringLiteral("INSERT INTO map_person_details(entity_id, birth_year_start, birth_year_end, "
                                        "birth_date_label, death_year_start, death_year_end, death_date_label, gender, "
                                        "profile_summary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {id, year("birthYear"), year("birthYear"), yearLabel("birthYear"), year("deathYear"),
                          year("deathYear"), yearLabel("deathYear"), factsText(p, "gender"), factsText(p, "summary")});
                int order = 0;
                // The relation name is both the field that is read and the type that is stored.
                // Absent relatives take no number, so a person with only a partner has it at 0.
                for (const char* relation : {"father", "mother", "partner"}) {
                    const QString other = factsText(p, relation);
                    if (other.isEmpty())
                        continue;
                    requireId(id, other);
                    db->exec(QStringLiteral("INSERT INTO map_person_relationships(subject_person_id, object_person_id, "
                                            "relationship_type, sort_order, source_id) VALUES (?, ?, ?, ?, 'bible_text')"),
                             {id, other, QLatin1String(relation), order++});
                }
            }
            // Comes after the rows are inserted, so the events and people these records refer to
            // are already in the table.
            for (const auto& e : eventsFacts) {
                const QString id = factsText(e, "id");
                int order = 0;
                // An event without the list simply has no participants, but each one listed must
                // be a known id.
                for (const auto& part : e.value("participants", json::array())) {
                    const QString person = factsText(part, "personId");
                    requireId(id, person);
                    db->exec(QStringLiteral("INSERT INTO map_event_participants(event_id, person_entity_id, role, sort_order, "
                                            "source_id) VALUES (?, ?, ?, ?, 'bible_text')"),
                             {id, person, factsText(part, "role"), order++});
                }
                // The default date and the other chronologies' dates, as claims: the label is the text
                // a reader sees (the card compares it with the event's own date), the years stay in
                // the structured value.
                db->exec(QStringLiteral("INSERT INTO map_entity_claims(claim_id, entity_id, claim_type, viewpoint_id, "
                                        "text_value, structured_value, display_label, is_default, sort_order) VALUES "
                                        "(?, ?, 'date', 'default', ?, ?, ?, 1, 0)"),
                         {id + QStringLiteral("_date"), id, factsText(e, "dateLabel"),
                          QString::fromUtf8(jsonutil::compact({{"startYear", e.at("startYear")}, {"endYear", e.at("endYear")}})),
                          factsText(e, "dateLabel")});
                // Starts at 1 because the default date above holds order 0.
                int alt = 1;
                for (const auto& d : e.value("alternateDates", json::array())) {
                    // The viewpoint is part of the claim id, so an event can have one alternate
                    // date for each viewpoint. These are stored as not default.
                    db->exec(QStringLiteral("INSERT INTO map_entity_claims(claim_id, entity_id, claim_type, viewpoint_id, "
                                            "text_value, structured_value, display_label, is_default, sort_order) VALUES "
                                            "(?, ?, 'date', ?, ?, ?, ?, 0, ?)"),
                             {id + QStringLiteral("_date_") + factsText(d, "viewpointId"), id, factsText(d, "viewpointId"),
                              factsText(d, "dateLabel"), QString::fromUtf8(jsonutil::compact({{"startYear", d.at("startYear")}, {"endYear", d.at("endYear")}})),
                              factsText(d, "dateLabel"), alt++});
                }
            }
            // Both lists may be missing from the facts, and then nothing is inserted.
            for (const auto& v : sourcesFacts.value("viewpoints", json::array()))
                db->exec(QStringLiteral("INSERT INTO map_viewpoints VALUES (?, ?)"), {factsText(v, "id"), factsText(v, "label")});
            // The inserts above write some source ids as fixed text (bible_text, identifications,
            // hebrew_strong, greek_strong). Their labels and licences come from these facts, so an
            // id renamed in one place must be renamed in the other.
            for (const auto& s : sourcesFacts.value("sources", json::array()))
                db->exec(QStringLiteral("INSERT INTO map_sources(source_id, label, license, note) VALUES (?, ?, ?, ?)"),
                         {factsText(s, "id"), factsText(s, "label"), factsText(s, "license"), factsText(s, "note")});

            // Routes: their places in order, and the stored line of a sea voyage.
            for (const auto& r : routesFacts) {
                // The places are linked from the facts because a route's row does not hold them.
                const QString id = factsText(r, "id");
                int order = 0;
                for (const auto& place : factsList(r, "placeIds")) {
                    requireId(id, place);
                    db->exec(QStringLiteral("INSERT INTO map_entity_relationships VALUES (?, ?, 'place', ?)"), {id, place, order++});
                }
                // The direction turns round here: the period is the subject and the route its
                // layer. The counter runs on from the places, so after three places the first
                // period gets 3.
                for (const auto& period : factsList(r, "periodIds"))
                    db->exec(QStringLiteral("INSERT INTO map_entity_relationships VALUES (?, ?, 'default_layer', ?)"),
                             {period, id, order++});
                // The line is stored in the row itself, whereas a region's outline is a file that
                // the row points to. The same test decided above whether the route has a geometry
                // id.
                if (r.contains("line"))
                    db->exec(QStringLiteral("INSERT INTO map_geometry VALUES (?, 'route', NULL, ?)"),
                             {QStringLiteral("geometry_") + id,
                              QString::fromUtf8(jsonutil::compact({{"type", "LineString"}, {"coordinates", r.at("line")}}))});
            }
            for (const auto& r : regionsFacts) {
                const QString id = factsText(r, "id");
                // Relative to assets/maps, where the file itself is written below.
                const QString ref = QStringLiteral("regions/") + id + QStringLiteral(".geojson");
                db->exec(QStringLiteral("INSERT INTO map_geometry VALUES (?, 'polygon', ?, NULL)"),
                         {QStringLiteral("geometry_") + id, ref});
                writeFile(QDir(options.dataDir).filePath(QStringLiteral("assets/maps/") + ref),
                          jsonutil::pretty(polygonGeoJson(r.at("polygon"), id, factsText(r, "label"))));
                // As with routes, the period comes first and the region is its layer, here with a
                // fixed order of 0.
                for (const auto& period : factsList(r, "periodIds"))
                    db->exec(QStringLiteral("INSERT INTO map_entity_relationships VALUES (?, ?, 'default_layer', 0)"),
                             {period, id});
            }
            // Counted from the rows, so the printed totals are those of the records that were
            // stored.
            for (const auto& row : rows) {
                if (row.type == QLatin1String("place")) ++summary.places;
                else if (row.type == QLatin1String("region")) ++summary.regions;
                else if (row.type == QLatin1String("person")) ++summary.people;
                else if (row.type == QLatin1String("event")) ++summary.events;
                else if (row.type == QLatin1String("period")) ++summary.periods;
                else if (row.type == QLatin1String("route")) ++summary.routes;
            }
            // In the same transaction as the records, so the revision and the content it describes
            // go in together.
            db->exec(QStringLiteral("INSERT INTO map_metadata VALUES ('schema_version', '1'), ('content_revision', ?), "
                                    "('source_revision', ?)"),
                     {contentRevision, sourceRevision});
        });
        // Merges the full-text index into a compact form, which pays off once the rows are all in.
        db->exec(QStringLiteral("INSERT INTO map_search_fts(map_search_fts) VALUES ('optimize')"));
    }
    // QFile::rename does not overwrite an existing file, so the old database has to go first. This
    // is the first moment at which it is touched.
    QFile::remove(dbPath);
    if (!QFile::rename(tmpPath, dbPath))
        throw MapsBuildError("cannot move the maps database into place");

    // Repeats the revisions outside the database, so they can be read without opening it.
    json meta = json::object();
    meta["schema_version"] = 1;
    meta["content_revision"] = contentRevision.toStdString();
    meta["sourceRevision"] = sourceRevision.toStdString();
    writeFile(QDir(options.dataDir).filePath(QStringLiteral("assets/db/zyv_maps.metadata.json")), jsonutil::pretty(meta));
    writeFile(QDir(options.dataDir).filePath(QStringLiteral("assets/maps/map_coordinates.json")), QByteArray(kCoordinatesJson));

    // The seed pack: the same records for a build whose database cannot be read.
    std::map<QString, QStringList> routePlaces;
    // Passed separately because the rows have no field for a route's places. The order of the
    // facts is the order of travel.
    for (const auto& r : routesFacts)
        routePlaces[factsText(r, "id")] = factsList(r, "placeIds");
    QList<QPair<QString, QString>> sources;
    for (const auto& s : sourcesFacts.value("sources", json::array()))
        sources.append({factsText(s, "id"), factsText(s, "label")});
    // Gets the rows as they were stored, with the regions' years filled in, and the source
    // revision as its version.
    const json pack = seedPackJson(rows, routePlaces, sources, calibration, sourceRevision);
    writeFile(QDir(options.dataDir).filePath(QStringLiteral("assets/content/maps/zyv-historical-map-pack.json")),
              jsonutil::pretty(pack));

    // With --no-base-map the images are not painted; the other output is written just the same.
    if (options.baseMap)
        paintBaseMaps(QDir(options.dataDir).filePath(QStringLiteral("assets/maps")));
    return summary;
}

} // namespace zyv::mapsbuild
