// The shipped card pack: what the tool writes from the real corpus, and what the game reads of it.
#include "abagada_pack.h"
#include "app/registration/service_registration.h"
#include "core/audio/mp3_duration_estimator.h"
#include "core/user_data/user_database.h"
#include "games/abagada/abagada_card_pack_repository.h"
#include "games/abagada/abagada_challenge.h"
#include "games/abagada/abagada_progress_repository.h"
#include "platform/paths/resource_paths.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <QDirIterator>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;

namespace {

QStringList packJsonFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray packFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAbagadaPackAssets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void toolReproducesTheCommittedPack();
    void shippedPackLoads();
    void firstHebrewLoopThroughTheContainer();

private:
    QString m_corpus;
};

void TestAbagadaPackAssets::initTestCase()
{
    m_corpus = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    if (!QFileInfo(m_corpus).isFile())
        QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(m_corpus)));
}

void TestAbagadaPackAssets::toolReproducesTheCommittedPack()
{
    QTemporaryDir out;
    QTemporaryDir scoring;
    const QString source = qEnvironmentVariable("ZYV_SOURCE_DIR");
    QVERIFY(QFile::copy(source + QStringLiteral("/assets/scoring/v2_baseline.json"), scoring.filePath("v2_baseline.json")));
    const auto report = corpus::writeAbagadaPack(m_corpus, out.path(), scoring.path());
    QCOMPARE(report.bands, 16);
    for (const char* asset : {"v2_abagada_reading_proposal.json", "v2_abagada_compound_roles.json"})
        QVERIFY2(packFileBytes(scoring.filePath(asset)) == packFileBytes(source + QStringLiteral("/assets/scoring/") + asset),
                 asset);
    const QString committed = source + QStringLiteral("/assets/play/abagada/card_pack");
    const QStringList files = packJsonFiles(out.path());
    QCOMPARE(files.size(), 17);
    QCOMPARE(packJsonFiles(committed), files);
    for (const auto& file : files)
        QVERIFY2(packFileBytes(QDir(out.path()).filePath(file)) == packFileBytes(QDir(committed).filePath(file)),
                 qPrintable(file + QStringLiteral(" differs from the tool's output: rerun zyv-corpus-build --abagada-pack")));
}

void TestAbagadaPackAssets::shippedPackLoads()
{
    AbagadaCardPackRepository repository;
    const auto pack = runTask(repository.loadPack());
    QVERIFY2(pack, "no shipped pack in the data folder");
    QCOMPARE(pack->bands.size(), size_t(16));
    QCOMPARE(pack->languageBandOrder.value("hebrew"), (std::vector<int64_t>{100, 200, 300, 400, 1000, 1100, 1200, 1400}));
    QCOMPARE(pack->languageBandOrder.value("aramaic"), (std::vector<int64_t>{900, 1300, 1500}));
    QCOMPARE(pack->languageBandOrder.value("greek"), (std::vector<int64_t>{500, 600, 700, 800, 1600}));
    int twoWayGreek = 0;
    QHash<int64_t, QString> identities;
    for (const auto& band : pack->bands) {
        const AbagadaDeck deck = runTask(repository.loadBand(band));
        QCOMPARE(int64_t(deck.cards.size()), band.cardCount);
        QSet<QString> sounds;
        for (const auto& card : deck.cards) {
            QCOMPARE(card.band(), band.band);
            QCOMPARE(card.displayText, card.displayText.normalized(QString::NormalizationForm_C));
            sounds.insert(card.transliteration);
            if (card.language == AbagadaCardLanguage::greek && card.transliteration.contains(QLatin1Char('/')))
                ++twoWayGreek;
            if (card.kind.endsWith(QLatin1String("Word")) || card.kind == AbagadaCardKind::lexicalForm)
                QVERIFY2(card.sourceKey, qPrintable(QString::number(card.id)));
            const QString audio = repository.audioFilePath(card);
            QVERIFY(pathLiesInside(audio, *repository.packDirectory()));
            QVERIFY2(Mp3DurationEstimator::durationMsForFileNow(audio) >= 200, qPrintable(audio));
        }
        QVERIFY2(sounds.size() >= 3, qPrintable(QString::number(band.band)));
        // Every band can be played as a challenge.
        AbagadaChallengeEngine{}.createSession(deck, {}, 7);
        for (const auto& card : deck.cards)
            identities.insert(card.id, abagadaAudibleKey(card));
    }
    // Cards the voice reads alike (ṭa and ta, ka and qa) are one sound, whatever their letters.
    for (const auto& [a, b] : {std::pair{110, 126}, {112, 122}, {117, 125}, {103, 107}, {202, 216}, {204, 211}})
        QVERIFY2(identities.value(a) == identities.value(b), qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
    QVERIFY(identities.value(110) != identities.value(112));
    QCOMPARE(twoWayGreek, 9);
}

void TestAbagadaPackAssets::firstHebrewLoopThroughTheContainer()
{
    test::TestHome home;
    UserDatabase::resetInstance();
    {
        ServiceContainer services;
        registerUserDataServices(services);
        auto& progress = services.get<AbagadaProgressRepository>();
        AbagadaCardPackRepository repository;
        const auto pack = runTask(repository.loadPack());
        QVERIFY(pack);
        const auto loop = progress.nextLoopForLanguage(*pack, QStringLiteral("hebrew"));
        QCOMPARE(loop.band.band, int64_t(100));
        QCOMPARE(loop.cardIds, (std::vector<int64_t>{101, 102, 103, 104, 105, 106, 107}));
        const AbagadaDeck deck = runTask(repository.loadBand(loop.band));
        progress.recordCardExposure(deck.cards.front());
        QCOMPARE(progress.progressForCards({101}).value(101).exposureCount, int64_t(1));
    }
    UserDatabase::resetInstance();
}

ZYV_TEST_MAIN(TestAbagadaPackAssets)
#include "tst_abagada_pack_assets.moc"
