// DikDuk's pinned morphology assets are the tool's output over the corpus they pin: the tool run
// again reproduces the committed files byte for byte, and the corpus built here is that corpus.
#include "morphology_assets.h"
#include "support/test_main.h"

#include "features/play/parse_steps/dik_duk_source_identities.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

namespace {

// A file that can't be opened gives the same empty array as an empty file, so callers have to
// check for emptiness before they treat two results as equal.
QByteArray morphologyFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestMorphologyAssets : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this slot before the test functions, so SQLite is set up before the corpus
    // database is read.
    void initTestCase() { sql::initializeSqlite(); }
    void reproducesCommittedAssets();
};

void TestMorphologyAssets::reproducesCommittedAssets()
{
    // With ZYV_DATA_DIR unset the path becomes /assets/db/zyv.sqlite, and if nothing exists there
    // the test is skipped rather than failed.
    const QString corpus = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    if (!QFileInfo::exists(corpus))
        QSKIP("the real corpus is not built: run scripts/build-corpus");
    const QString committed = qEnvironmentVariable("ZYV_SOURCE_DIR") + QStringLiteral("/assets/scoring/");
    // The tool writes into a temporary directory that is deleted with this object, so a run leaves
    // the committed assets untouched.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const auto report = corpus::writeMorphologyAssets(corpus, out.path());
    qInfo("census: %d + %d words, %d + %d entries; proposal: %d profiles (%d without exclusions), %d units, %lld bytes",
          report.records[0], report.records[1], report.records[2], report.records[3], report.profiles,
          report.simpleProfiles, report.units, static_cast<long long>(report.proposalBytes));
    QCOMPARE(report.censusBytes, DikDukSourceIdentities::kByteCount);
    for (const char* name : {"v2_morphology_sources.bin", "v2_morphology_proposal.json", "v2_corpus.sha256"}) {
        // A file the tool did not write reads as empty here. The check that the shipped copy is
        // non-empty comes first, so two missing files can't pass as a match.
        const QByteArray written = morphologyFileBytes(out.filePath(QString::fromLatin1(name)));
        const QByteArray shipped = morphologyFileBytes(committed + QString::fromLatin1(name));
        QVERIFY2(!shipped.isEmpty(), name);
        QVERIFY2(written == shipped, name);   // QCOMPARE would print 17 MB
    }
    // The committed checksum file is the hex digest plus one newline. If hashing fails, the left
    // side is just a newline and the comparison fails.
    QCOMPARE(crypto::sha256FileHex(corpus).value_or(QString()) + u'\n',
             QString::fromLatin1(morphologyFileBytes(committed + QStringLiteral("v2_corpus.sha256"))));
}

ZYV_QTEST_GUILESS_MAIN(TestMorphologyAssets)
#include "tst_morphology_assets.moc"
