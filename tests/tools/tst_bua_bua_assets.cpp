// BUA-BUA's pinned catalog and source rules are the tool's output over the pinned corpus and the
// shipped baseline: rerun, it writes the committed files byte for byte, and they load under the
// compiled pins with a binding for exactly every unit of the inventory.
#include "bua_bua_assets.h"
#include "support/test_main.h"

#include "games/bua_bua/bua_bua_scoring_semantics.h"
#include "platform/sqlite/database.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

namespace {

QByteArray buaBuaAssetBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestBuaBuaAssets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { sql::initializeSqlite(); }
    void reproducesCommittedAssets();
    void loadsUnderCompiledPins();
};

void TestBuaBuaAssets::reproducesCommittedAssets()
{
    const QString corpus = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    if (!QFileInfo::exists(corpus))
        QSKIP("the real corpus is not built: run scripts/build-corpus");
    const QString committed = qEnvironmentVariable("ZYV_SOURCE_DIR") + QStringLiteral("/assets/scoring/");
    QTemporaryDir out;
    QVERIFY(QFile::copy(committed + QStringLiteral("v2_baseline.json"), out.filePath(QStringLiteral("v2_baseline.json"))));
    const auto report = corpus::writeBuaBuaAssets(corpus, out.path());
    qInfo("inventory %d units (%d with an entry); catalog %d entries, %lld bytes; rules %d reviews in %d gloss groups, "
          "%d competing prompts, %lld bytes",
          report.units, report.withEntry, report.catalogEntries, static_cast<long long>(report.catalogBytes),
          report.reviews, report.glossGroups, report.competingPrompts, static_cast<long long>(report.rulesBytes));
    for (const char* name : {"v2_content_catalog.json", "v2_bua_bua_source_rules.json"}) {
        const QByteArray written = buaBuaAssetBytes(out.filePath(QString::fromLatin1(name)));
        const QByteArray shipped = buaBuaAssetBytes(committed + QString::fromLatin1(name));
        QVERIFY2(!shipped.isEmpty(), name);
        QVERIFY2(written == shipped, name);   // QCOMPARE would print megabytes
    }
}

void TestBuaBuaAssets::loadsUnderCompiledPins()
{
    const BuaBuaScoringSemantics semantics = BuaBuaScoringSemantics::loadInstalled();
    const BuaBuaLexicalInventory& inventory = semantics.inventory();
    // 14,492 baseline keys less the seven units listed under both Hebrew and Aramaic.
    QCOMPARE(inventory.size(), qsizetype(14478));
    for (const char* both : {"H3605", "H3964", "H5020", "H5714", "H5921A", "H6032", "H6676"})
        QVERIFY2(inventory.languageOf(QString::fromLatin1(both)).isEmpty(), both);
    const BuaBuaScoringSources& sources = semantics.sources();
    QCOMPARE(sources.bindingCount(), inventory.size());
    for (const QString& unit : inventory.unitIds()) {
        const BuaBuaSourceBinding* binding = sources.binding(unit);
        QVERIFY2(binding, qPrintable(unit));
        QCOMPARE(buaBuaLanguageName(binding->language), inventory.languageOf(unit));
    }
    QCOMPARE(semantics.canonicalPairCount(), qsizetype(14471));
    QCOMPARE(sources.reviewCount(), qsizetype(5537));
}

ZYV_QTEST_GUILESS_MAIN(TestBuaBuaAssets)
#include "tst_bua_bua_assets.moc"
