// The catalog and the source rules are derived once from the pinned corpus and the frozen baseline
// and committed with the program; the rules pin the baseline, the catalog and the corpus, so all
// three come from one run.
#include "bua_bua_assets.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_source_identities.h"
#include "games/bua_bua/bua_bua_scoring_sources.h"
#include "models/lexicon_entry.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zyv::corpus {

namespace {

// Pairs one lexicon row with the two values that the source rules record about it. UnitRow and the
// key lookup point at these objects, so the vector holding them must not grow or be reordered once
// those pointers are taken.
struct SourceEntry {
    LexiconEntry entry;
    // Zero-based position within the entry's own section, not within the whole table.
    int64_t sourceIndex = 0;
    QString descriptorSha256;
};

// What is known of one inventory unit. When `source` is null, lemma and gloss stay empty and
// `complete` stays false.
struct UnitRow {
    QString unit;
    QString name;   // hebrew, aramaic, greek
    QString code;   // H, A, G
    const SourceEntry* source = nullptr;
    QString lemma;
    QString gloss;
    // True only if lemma and gloss both have text after trimming; just these units reach the
    // catalog and the sharing groups.
    bool complete = false;
};

QByteArray readBuaBuaAsset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return file.readAll();
}

// Replaces the whole file. A write that takes fewer bytes than given throws, as a failed open
// does.
void writeBuaBuaAsset(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

// An object built from its members in one go: growing an ordered object member by member copies
// every earlier member each time.
json buaBuaObjectOf(std::vector<std::pair<std::string, json>>& members)
{
    json object(json::value_t::object);
    auto& map = object.get_ref<json::object_t&>();
    map.reserve(members.size());
    // Appending does not look for an existing key, so the caller must pass distinct keys. The
    // strings and values are moved out, which leaves `members` with emptied elements.
    for (auto& [key, value] : members)
        map.emplace_back(std::move(key), std::move(value));
    return object;
}

// The closing newline belongs to the bytes that are hashed for the catalog checksum, so changing
// it changes the rules file too.
QByteArray buaBuaFileText(const json& doc)
{
    return encodeScoringJsonUtf8(doc) + '\n';
}

} // namespace

// Resolves each inventory unit to its lexicon entry, groups units by shared lemma and gloss, then
// builds both documents from those rows. Both are finished in memory before the first write, so an
// exception while reading or building leaves the existing files as they were.
BuaBuaAssetsReport writeBuaBuaAssets(const QString& corpusPath, const QString& assetsDir)
{
    BuaBuaAssetsReport report;
    const QDir dir(assetsDir);
    const QByteArray baselineText = readBuaBuaAsset(dir.filePath(QStringLiteral("v2_baseline.json")));
    const QString baselineSha256 = crypto::sha256Hex(baselineText);
    BuaBuaScoringPins pins;
    pins.baseline = baselineSha256;
    // Parsed from the same bytes that were just hashed, so the pinned checksum and the inventory
    // cannot come from different file contents.
    const BuaBuaLexicalInventory inventory = BuaBuaLexicalInventory::fromBaseline(baselineText, pins);
    const auto corpusSha256 = crypto::sha256FileHex(corpusPath);
    if (!corpusSha256)
        throw std::runtime_error(("cannot read " + corpusPath).toStdString());

    // Every entry in census order (by lexicon id within its section); the first entry of a key wins.
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    std::vector<SourceEntry> sources;
    int64_t sectionIndex[2] = {0, 0};
    for (const auto& row : db->query(QStringLiteral("SELECT * FROM lexicon_entries ORDER BY lexicon_id"))) {
        SourceEntry source;
        source.entry = LexiconEntry::fromMap(row);
        const bool greek = source.entry.corpusId == 2;
        // The two sections count separately: rows with corpus ids 1, 2, 1 get the indexes 0, 0, 1.
        // The query's ORDER BY is what makes these numbers repeatable.
        source.sourceIndex = sectionIndex[greek ? 1 : 0]++;
        const QString system = QLatin1String(greek ? "NT_LEXICON" : "OT_LEXICON");
        source.descriptorSha256 = QString::fromLatin1(
            DikDukSourceIdentities::descriptorDigest(DikDukSourceIdentities::lexicalDescriptor(system, source.entry))
                .toHex());
        sources.push_back(std::move(source));
    }
    // The values point into `sources`, which is complete by now and must stay unchanged until the
    // rules are built.
    QHash<QString, const SourceEntry*> byKey;   // "<corpus>|<dstr>"
    for (const SourceEntry& source : sources) {
        const QString key = QString::number(source.entry.corpusId) + u'|' + source.entry.dstr;
        // QHash::insert would replace an earlier value, so this test is what lets the lowest
        // lexicon id win.
        if (!byKey.contains(key))
            byKey.insert(key, &source);
    }

    std::vector<UnitRow> units;
    units.reserve(size_t(inventory.size()));
    QHash<QString, QStringList> byLemma;   // "<name>:<lemma>" -> units
    QHash<QString, QStringList> byGloss;   // "<name>:<gloss>" -> units
    for (const QString& unit : inventory.unitIds()) {
        UnitRow row;
        row.unit = unit;
        row.name = inventory.languageOf(unit);
        row.code = buaBuaLanguageCode(row.name);
        // Every code other than G is looked up in corpus 1, so Hebrew and Aramaic units share one
        // section: unit X becomes "2|X" for G and "1|X" for H or A. An unknown key yields a null
        // pointer.
        row.source = byKey.value(QString::number(row.code == QLatin1String("G") ? 2 : 1) + u'|' + unit);
        if (row.source) {
            ++report.withEntry;
            row.lemma = row.source->entry.lemma.value_or(QString()).trimmed();
            row.gloss = row.source->entry.gloss.value_or(QString()).trimmed();
            row.complete = !row.lemma.isEmpty() && !row.gloss.isEmpty();
            // Grouping only complete units keeps blank glosses from counting as shared. The
            // language name in the key keeps equal Hebrew and Aramaic texts apart.
            if (row.complete) {
                byLemma[row.name + u':' + row.lemma] << unit;
                byGloss[row.name + u':' + row.gloss] << unit;
            }
        }
        units.push_back(std::move(row));
    }
    report.units = int(units.size());

    std::vector<std::pair<std::string, json>> catalogEntries;
    std::vector<std::pair<std::string, json>> ruleEntries;
    std::vector<std::pair<std::string, json>> reviews;
    const QString zeros(64, u'0');
    // Every unit gets a rule, complete or not; catalog entries and reviews are added only further
    // down.
    for (const UnitRow& row : units) {
        const bool greek = row.code == QLatin1String("G");
        const QString lemmaKey = row.name + u':' + row.lemma;
        const QString glossKey = row.name + u':' + row.gloss;
        // A group contains the unit itself, so a size above 1 means that another unit has the same
        // text.
        const bool sharedPrompt = row.complete && byLemma.value(lemmaKey).size() > 1;
        const bool sharedGloss = row.complete && byGloss.value(glossKey).size() > 1;
        json exclusions = json::array();
        if (!row.source)
            exclusions.push_back("no_lexicon_entry");
        else if (!row.complete)
            exclusions.push_back("blank_lemma_or_gloss");
        // A positional array of ten elements, so order and count matter. Without an entry, zeros
        // fill the places of ids and hashes. Index 0 is also the real index of a section's first
        // entry, so the exclusion, not the 0, shows that the entry is absent.
        json rule = json::array({jsonText(row.code), row.source ? row.source->entry.lexiconId : 0,
                                 row.source ? row.source->sourceIndex : 0, 0, greek ? "NT_LEXICON" : "OT_LEXICON",
                                 jsonText(row.source ? row.source->descriptorSha256 : zeros),
                                 jsonText(row.source ? crypto::sha256Hex(row.source->entry.entryHtml.value_or(QString()).toUtf8())
                                                     : zeros),
                                 sharedPrompt ? jsonText(lemmaKey) : json(nullptr),
                                 sharedGloss ? jsonText(glossKey) : json(nullptr), exclusions});
        ruleEntries.emplace_back(row.unit.toStdString(), std::move(rule));
        if (!row.complete)
            continue;
        catalogEntries.emplace_back((row.name + u':' + row.unit).toStdString(),
                                    json{{"prompt", jsonText(row.lemma)}, {"answer", jsonText(row.gloss)}});
        if (!sharedGloss)
            continue;
        // A copy of the group without the unit itself, sorted so that the inventory's order has no
        // effect: for unit C, the group C, B, A gives A, B.
        QStringList alternatives = byGloss.value(glossKey);
        alternatives.removeAll(row.unit);
        std::sort(alternatives.begin(), alternatives.end());
        json witness = json::object();
        witness["alternatives"] = jsonTextList(alternatives);
        witness["conflictingGloss"] = jsonText(row.gloss);
        witness["missingCue"] = jsonText(row.lemma);
        witness["decision"] = BuaBuaFinalAlternativeWitness::kDecision;
        // The fingerprint covers the four members set so far and cannot include itself, so it goes
        // into a second object that places it before the decision.
        const QString witnessSha256 = scoringFingerprint(witness);
        json ordered = json::object();
        ordered["alternatives"] = witness["alternatives"];
        ordered["conflictingGloss"] = witness["conflictingGloss"];
        ordered["missingCue"] = witness["missingCue"];
        ordered["witnessSha256"] = jsonText(witnessSha256);
        ordered["decision"] = BuaBuaFinalAlternativeWitness::kDecision;
        reviews.emplace_back(row.unit.toStdString(),
                             json{{"alternatives", jsonTextList(alternatives)}, {"witnesses", json::array({ordered})}});
    }
    report.catalogEntries = int(catalogEntries.size());
    report.reviews = int(reviews.size());
    // Counts groups where `reviews` counts units: three units sharing a gloss add one here and
    // three there.
    for (const QStringList& group : byGloss)
        report.glossGroups += group.size() > 1 ? 1 : 0;
    {
        // Sets ignore repeats, so two units with the same lemma and the same gloss do not compete,
        // although both are marked as sharing a prompt.
        QHash<QString, QSet<QString>> glossesByLemma;
        for (const UnitRow& row : units)
            if (row.complete)
                glossesByLemma[row.name + u':' + row.lemma].insert(row.gloss);
        for (const QSet<QString>& glosses : glossesByLemma)
            report.competingPrompts += glosses.size() > 1 ? 1 : 0;
    }

    json catalog = json::object();
    catalog["schema"] = 1;
    catalog["policy"] = "pinned-lexical-probe-content-v1";
    catalog["baselineChecksum"] = jsonText(baselineSha256);
    catalog["entries"] = buaBuaObjectOf(catalogEntries);
    // Encoded before the rules are built, because they store the hash of exactly these bytes.
    const QByteArray catalogFile = buaBuaFileText(catalog);

    json entries = buaBuaObjectOf(ruleEntries);
    json finalReviews = buaBuaObjectOf(reviews);
    json rules = json::object();
    rules["schema"] = 3;
    rules["policy"] = "bua-bua-source-and-final-alternative-review-v3";
    rules["admission"] = "closed";
    rules["baselineChecksum"] = jsonText(baselineSha256);
    rules["catalogChecksum"] = jsonText(crypto::sha256Hex(catalogFile));
    rules["resourceSha256"] = jsonText(*corpusSha256);
    // Both fingerprints must be taken before the moves below, which empty `entries` and
    // `finalReviews`.
    rules["reviewSha256"] = jsonText(scoringFingerprint(entries));
    rules["answerReviewSha256"] = jsonText(scoringFingerprint(finalReviews));
    rules["entries"] = std::move(entries);
    rules["finalAlternativeReviews"] = std::move(finalReviews);
    const QByteArray rulesFile = buaBuaFileText(rules);

    // Writes the very bytes hashed above; encoding again here could break the match with the
    // catalog checksum.
    writeBuaBuaAsset(dir.filePath(QStringLiteral("v2_content_catalog.json")), catalogFile);
    writeBuaBuaAsset(dir.filePath(QStringLiteral("v2_bua_bua_source_rules.json")), rulesFile);
    report.catalogBytes = catalogFile.size();
    report.rulesBytes = rulesFile.size();
    return report;
}

} // namespace zyv::corpus
