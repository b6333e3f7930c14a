// The census and the proposal are derived once from the corpus and committed with the program;
// every pin on them (the compiled digests, the proposal's "source_identities" and "input_pins")
// must come from one run over one corpus build.
#include "morphology_assets.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_source_identities.h"
#include "models/lexicon_entry.h"
#include "models/pinned_morph_ids.h"
#include "models/verse_word.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zyv::corpus {

namespace {

// The proposal's families, in the interpreter's column order: the graded ten, then proper type.
const char* const kProposalFamilies[] = {"part_of_speech", "stem", "tense_form", "voice", "mood", "person",
                                         "gender", "number", "case", "state", "proper_type"};
// Only the first ten families become units; proper_type stands last so that the unit loop can stop
// before it, and it appears in the profiles alone.
constexpr int kGradedFamilyCount = 10;
// The position here is the system number used throughout: 0 and 1 are the word systems, 2 and 3
// the lexicons. The census sections, the code tallies and the unit groups are all indexed by it,
// so the order must agree with the fixed census sections.
const char* const kSystemOrder[] = {"OT_WORD", "NT_WORD", "OT_LEXICON", "NT_LEXICON"};
const char* const kLanguageOrder[] = {"H", "A", "G"};

// One census row: the source row's id and the digest of its descriptor. On disk it takes 4 key
// bytes followed by the 32 digest bytes.
struct MorphologyCensusRecord {
    uint32_t key = 0;
    QByteArray digest;
};

// What the interpreter table says of one code. A family without a value stays nullopt, which
// becomes null in the proposal.
struct MorphologyInterpreterFacts {
    int64_t id = 0;
    bool compound = false;
    std::optional<QString> features[std::size(kProposalFamilies)];
};

// Starts at 0, so a code met for the first time can be incremented straight through the map's
// operator[].
struct MorphologyCodeTally {
    int64_t occurrences = 0;
};

// Replaces the whole file; a failed open or a short write throws.
void writeMorphologyFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

// Lays the census out as 9 magic bytes, four little-endian 32-bit section sizes, then the records
// of the four sections in turn. It sorts and pads the caller's sections in place, so they hold
// more than real records afterwards.
QByteArray censusBytes(std::array<std::vector<MorphologyCensusRecord>, 4>& sections, MorphologyAssetsReport& report)
{
    QByteArray out;
    out.reserve(DikDukSourceIdentities::kByteCount);
    out.append(DikDukSourceIdentities::kMagic, 9);
    const auto& fixed = DikDukSourceIdentities::sections();
    for (size_t i = 0; i < 4; ++i) {
        auto& records = sections[i];
        // Taken before padding, so the report gives the real number of records.
        report.records[i] = int(records.size());
        if (records.size() > fixed[i].second)
            throw std::runtime_error(std::string("the corpus has more records than the census holds for ") + fixed[i].first);
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
        // Padding fills at most the top N key values for a section of size N. Keeping real keys at
        // or below UINT32_MAX - N therefore rules out a clash and keeps the section sorted once
        // padding is appended.
        if (!records.empty() && records.back().key > UINT32_MAX - fixed[i].second)
            throw std::runtime_error("a source key reaches the census's padding keys");
        // The census's section sizes are fixed: padding keys lie above every real key and their
        // zero digests match no descriptor.
        const uint32_t padding = fixed[i].second - uint32_t(records.size());
        // The padding keys rise to end exactly at UINT32_MAX. With a section size of 5 and 3 real
        // records, the two added keys are UINT32_MAX - 1 and UINT32_MAX.
        for (uint32_t p = 0; p < padding; ++p)
            records.push_back({UINT32_MAX - (padding - 1 - p), QByteArray(32, '\0')});
        // The size written is the fixed one, padding included, not the number of real records.
        char count[4];
        qToLittleEndian<uint32_t>(fixed[i].second, count);
        out.append(count, 4);
    }
    // A second pass is needed because all four sizes precede the first record.
    for (const auto& records : sections) {
        for (const auto& record : records) {
            char key[4];
            qToLittleEndian<uint32_t>(record.key, key);
            out.append(key, 4);
            out.append(record.digest);
        }
    }
    // Also catches a digest that is not 32 bytes long, which the loop above appends unchecked.
    if (out.size() != DikDukSourceIdentities::kByteCount)
        throw std::runtime_error("the census does not have its pinned size");
    return out;
}

} // namespace

// Everything is computed before the first file is written, so a corpus that fails a check leaves
// the existing files untouched.
MorphologyAssetsReport writeMorphologyAssets(const QString& corpusPath, const QString& outputDir)
{
    MorphologyAssetsReport report;
    // The digest covers the database file itself and goes into both the proposal and the separate
    // digest file, so any change to the corpus file calls for a new run.
    const auto databaseSha256 = crypto::sha256FileHex(corpusPath);
    if (!databaseSha256)
        throw std::runtime_error(("cannot read " + corpusPath).toStdString());
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});

    std::map<QString, MorphologyInterpreterFacts> interpreter;   // "OT_WORD|HVqp3ms"
    {
        // Built from the family list, so columns[f] and kProposalFamilies[f] name the same family;
        // "stem" reads stem_code.
        QStringList columns;
        for (const char* family : kProposalFamilies)
            columns << QStringLiteral("%1_code").arg(QLatin1String(family));
        // The order matters if a system and code occur twice: the row with the highest id
        // overwrites the earlier ones.
        for (const auto& row : db->query(QStringLiteral("SELECT id, source_system, raw_code, is_compound, %1 "
                                                        "FROM morph_code_interpreter ORDER BY id")
                                             .arg(columns.join(QStringLiteral(", "))))) {
            MorphologyInterpreterFacts facts;
            facts.id = row.integer(QStringLiteral("id"));
            facts.compound = row.optInteger(QStringLiteral("is_compound")).value_or(0) != 0;
            for (size_t f = 0; f < std::size(kProposalFamilies); ++f) {
                const auto code = row.optText(columns[qsizetype(f)]);
                if (code && !code->trimmed().isEmpty())
                    facts.features[f] = *code;
            }
            interpreter[row.text(QStringLiteral("source_system")) + u'|' + row.text(QStringLiteral("raw_code"))] = facts;
        }
    }

    std::array<std::vector<MorphologyCensusRecord>, 4> census;
    std::array<std::map<QString, MorphologyCodeTally>, 4> codes;   // byte order of the code
    // Rows without a code still enter the census but give no profile.
    const auto tally = [&](int system, const std::optional<QString>& code) {
        if (code && !code->isEmpty())
            codes[size_t(system)][*code].occurrences += 1;
    };
    for (const auto& row : db->query(QStringLiteral("SELECT * FROM verse_words ORDER BY word_id"))) {
        const VerseWord word = VerseWord::fromMap(row);
        // Corpus 2 is the New Testament; any other corpus id counts as Old Testament, here and for
        // the lexicon entries below.
        const int system = word.corpusId == 2 ? 1 : 0;
        const QString name = QLatin1String(kSystemOrder[system]);
        census[size_t(system)].push_back(
            {uint32_t(word.wordId),
             DikDukSourceIdentities::descriptorDigest(DikDukSourceIdentities::wordDescriptor(name, word))});
        tally(system, word.morphology);
    }
    for (const auto& row : db->query(QStringLiteral("SELECT * FROM lexicon_entries ORDER BY lexicon_id"))) {
        const LexiconEntry entry = LexiconEntry::fromMap(row);
        const int system = entry.corpusId == 2 ? 3 : 2;
        const QString name = QLatin1String(kSystemOrder[system]);
        census[size_t(system)].push_back(
            {uint32_t(entry.lexiconId),
             DikDukSourceIdentities::descriptorDigest(DikDukSourceIdentities::lexicalDescriptor(name, entry))});
        tally(system, entry.morphology);
    }
    // Has to follow both loops, since it needs all four sections filled. The padding it adds does
    // not reach the tallies, which are kept apart.
    const QByteArray censusFile = censusBytes(census, report);

    // Profiles, and the feature-value tokens of the simple word codes.
    json profiles = json::array();
    // (language, system, family) -> code -> tokens
    std::map<std::tuple<int, int, int>, std::map<QString, int64_t>> unitTokens;
    for (int system = 0; system < 4; ++system) {
        const QString name = QLatin1String(kSystemOrder[system]);
        const bool lexicon = system >= 2;
        for (const auto& [code, counted] : codes[size_t(system)]) {
            // Greek systems have a fixed language; elsewhere the code's first letter gives it, so
            // HVqp3ms yields H.
            const QString language = system == 1 || system == 3 ? QStringLiteral("G") : code.left(1);
            const auto row = interpreter.find(name + u'|' + code);
            // Lexicon codes get no interpreter facts even if a row exists, which gives them
            // classifier id 0 and null features.
            const MorphologyInterpreterFacts* facts = !lexicon && row != interpreter.end() ? &row->second : nullptr;
            // A joining sign in the code or the interpreter's own flag is enough to make it
            // compound.
            const bool compound = code.contains(u'/') || code.contains(u'\\') || code.contains(u'+')
                || (facts && facts->compound);
            // A lexicon code is excluded for being a lexicon code, a word code only when it has no
            // pinned id. An excluded code keeps its profile but adds nothing to the units.
            json exclusions = json::array();
            if (lexicon)
                exclusions.push_back("lexical_form_without_classifier");
            else if (!pinnedMorphId(name, code))
                exclusions.push_back("unpinned_source_code");
            json features = json::object();
            // Every profile lists all eleven families, with null where there is no value, so the
            // profiles share one shape.
            for (size_t f = 0; f < std::size(kProposalFamilies); ++f)
                features[kProposalFamilies[f]] = facts && facts->features[f] ? jsonText(*facts->features[f]) : json(nullptr);
            profiles.push_back({{"source_system", jsonText(name)},
                                {"raw_code", jsonText(code)},
                                {"language", jsonText(language)},
                                {"occurrences", counted.occurrences},
                                {"classifier_id", facts ? facts->id : 0},
                                {"features", std::move(features)},
                                {"exclusions", exclusions},
                                {"is_compound", compound}});
            ++report.profiles;
            if (!exclusions.empty())
                continue;
            // Counted before the next test, so this number includes compound codes and codes
            // without interpreter facts, though neither yields units.
            ++report.simpleProfiles;
            if (compound || !facts)
                continue;
            // A letter outside the list gives index 3, and such groups are dropped when the units
            // are written.
            const int languageIndex = int(std::find(std::begin(kLanguageOrder), std::end(kLanguageOrder), language)
                                          - std::begin(kLanguageOrder));
            // A code's full count goes to each family it has a value for: 40 occurrences of a code
            // with a stem and a person add 40 to both.
            for (int f = 0; f < kGradedFamilyCount; ++f) {
                if (facts->features[f])
                    unitTokens[{languageIndex, system, f}][*facts->features[f]] += counted.occurrences;
            }
        }
    }
    json units = json::array();
    for (const auto& [group, values] : unitTokens) {
        const auto [languageIndex, system, family] = group;
        if (languageIndex >= 3)
            continue;
        // The total covers one language, system and family. If its two values have 30 and 10
        // tokens, both units carry 40 as family_occurrences beside their own count.
        int64_t familyTokens = 0;
        for (const auto& [value, tokens] : values)
            familyTokens += tokens;
        for (const auto& [value, tokens] : values) {
            const QString language = QLatin1String(kLanguageOrder[languageIndex]);
            const QString id = language + QStringLiteral(":morphology:") + QLatin1String(kSystemOrder[system]) + u':'
                + QLatin1String(kProposalFamilies[family]) + u':' + value;
            units.push_back({{"id", jsonText(id)},
                             {"language", jsonText(language)},
                             {"family", kProposalFamilies[family]},
                             {"occurrences", tokens},
                             {"family_occurrences", familyTokens}});
            ++report.units;
        }
    }

    // The census digest is taken over the finished bytes, padding included, and must describe the
    // same bytes that are written below.
    const json proposal = {{"schema", 1},
                           {"version", "source-qualified-morphology-proposal-v2"},
                           {"status", "proposal_only"},
                           {"admission", "closed"},
                           {"source_identities",
                            {{"sha256", crypto::sha256Hex(censusFile).toStdString()},
                             {"bytes", DikDukSourceIdentities::kByteCount}}},
                           {"input_pins", {{"database_sha256", databaseSha256->toStdString()}}},
                           {"profiles", std::move(profiles)},
                           {"units", std::move(units)}};
    QByteArray proposalFile = encodeScoringJsonUtf8(proposal);
    proposalFile.append('\n');

    // A directory that cannot be created shows up as an error from the first write.
    QDir().mkpath(outputDir);
    const QDir dir(outputDir);
    writeMorphologyFile(dir.filePath(QStringLiteral("v2_morphology_sources.bin")), censusFile);
    writeMorphologyFile(dir.filePath(QStringLiteral("v2_morphology_proposal.json")), proposalFile);
    writeMorphologyFile(dir.filePath(QStringLiteral("v2_corpus.sha256")), databaseSha256->toUtf8() + '\n');
    report.proposalBytes = proposalFile.size();
    report.censusBytes = censusFile.size();
    return report;
}

} // namespace zyv::corpus
