// The scoring assets that are derived, written once and committed: the baseline document with its
// corpus weights (distinct verses per language and Strong's key) and the task-profile table as the
// program holds it. Once shipped their bytes are frozen: a changed baseline under the same schedule
// id makes every existing user database refuse new evidence.
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace zyv::corpus {

namespace {

// The language letter of a word: G in the New Testament, else the first letter of its
// morphology code (H or A); a verse is identified by its book, chapter and verse.
const char* const kWordLanguage = R"SQL(
  SELECT CASE WHEN corpus_id = 2 THEN 'G' ELSE substr(morphology, 1, 1) END AS lang,
         strongs_key, book_id * 1000000 + chapter * 1000 + verse AS verse_key
  FROM verse_words
  WHERE corpus_id = 2 OR substr(morphology, 1, 1) IN ('H', 'A')
)SQL";

void writeAssetFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

} // namespace

void writeScoringAssets(const QString& corpusPath, const QString& outputDir)
{
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    json weights = json::object();
    for (const auto& row : db->query(QStringLiteral("SELECT lang, strongs_key, COUNT(DISTINCT verse_key) AS n FROM (%1) "
                                                    "WHERE strongs_key IS NOT NULL AND strongs_key <> '' "
                                                    "GROUP BY lang, strongs_key ORDER BY lang, strongs_key")
                                         .arg(QLatin1String(kWordLanguage)))) {
        const QString unit = row.text(QStringLiteral("lang")) + QStringLiteral(":vocabulary:") +
                             row.text(QStringLiteral("strongs_key"));
        weights[unit.toStdString()] = row.integer(QStringLiteral("n"));
    }
    json denominators = json::object();
    for (const auto& row : db->query(QStringLiteral("SELECT lang, COUNT(DISTINCT verse_key) AS n FROM (%1) "
                                                    "GROUP BY lang ORDER BY lang")
                                         .arg(QLatin1String(kWordLanguage)))) {
        denominators[(row.text(QStringLiteral("lang")) + QStringLiteral(":vocabulary")).toStdString()] =
            row.integer(QStringLiteral("n"));
    }
    if (weights.empty() || denominators.size() != 3)
        throw std::runtime_error("the corpus has no words of all three languages");

    const json baseline = {{"schema", 1},
                           {"kernel", "balanced-posterior-v1"},
                           {"id", "baseline-phase1-identity-v2"},
                           {"weights", weights},
                           {"denominators", denominators}};
    QDir().mkpath(outputDir);
    writeAssetFile(QDir(outputDir).filePath(QStringLiteral("v2_baseline.json")), encodeScoringJsonUtf8(baseline) + '\n');
    writeAssetFile(QDir(outputDir).filePath(QStringLiteral("v2_task_profiles.json")),
              encodeScoringJsonUtf8(ScoringTaskProfiles::table()) + '\n');
}

} // namespace zyv::corpus
