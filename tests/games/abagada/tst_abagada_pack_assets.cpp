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

#include "platform/json/json.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTest>

#include <tuple>

using namespace zyv;
using zyv::test::runTask;

namespace {

// Collects the JSON files below the folder as sorted relative paths. QDirIterator promises no
// order, so without the sort two equal folders could give unequal lists. Relative paths let the
// tool's temporary output be compared directly with the committed folder.
QStringList packJsonFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A file that can't be opened gives the same empty array as an empty file, so the sound test
// checks for emptiness before it hashes a recording.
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
    void cardsTheVoiceReadsAlikeShareASound();
    void firstHebrewLoopThroughTheContainer();

private:
    // Path of the built corpus database, set once in initTestCase and handed to the pack tool.
    QString m_corpus;
};

void TestAbagadaPackAssets::initTestCase()
{
    m_corpus = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    // QSKIP inside initTestCase skips the whole class, so without a built corpus the tests that
    // read only the shipped pack don't run either.
    if (!QFileInfo(m_corpus).isFile())
        QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(m_corpus)));
}

// Runs the tool into temporary folders and compares its JSON byte for byte with what is committed,
// so even a change in formatting or key order fails. Recordings aren't compared here.
void TestAbagadaPackAssets::toolReproducesTheCommittedPack()
{
    QTemporaryDir out;
    QTemporaryDir scoring;
    const QString source = qEnvironmentVariable("ZYV_SOURCE_DIR");
    // The tool gets a scoring folder that holds just the baseline. The two assets compared below
    // must therefore have been written by this run, and the source tree stays untouched.
    QVERIFY(QFile::copy(source + QStringLiteral("/assets/scoring/v2_baseline.json"), scoring.filePath("v2_baseline.json")));
    const auto report = corpus::writeAbagadaPack(m_corpus, out.path(), scoring.path());
    QCOMPARE(report.bands, 16);
    for (const char* asset : {"v2_abagada_reading_proposal.json", "v2_abagada_compound_roles.json"})
        QVERIFY2(packFileBytes(scoring.filePath(asset)) == packFileBytes(source + QStringLiteral("/assets/scoring/") + asset),
                 asset);
    const QString committed = source + QStringLiteral("/assets/play/abagada/card_pack");
    const QStringList files = packJsonFiles(out.path());
    // One card file for each of the 16 bands plus the manifest makes 17.
    QCOMPARE(files.size(), 17);
    // Comparing the lists before the contents catches a file that exists on one side only, such as
    // a stale band file left in the committed folder, which the loop below would not visit.
    QCOMPARE(packJsonFiles(committed), files);
    for (const auto& file : files)
        QVERIFY2(packFileBytes(QDir(out.path()).filePath(file)) == packFileBytes(QDir(committed).filePath(file)),
                 qPrintable(file + QStringLiteral(" differs from the tool's output: rerun zyv-corpus-build --abagada-pack")));
}

// Loads the pack through the repository, as the game does, and checks rules that hold for single
// cards, for a band and across bands.
void TestAbagadaPackAssets::shippedPackLoads()
{
    AbagadaCardPackRepository repository;
    const auto pack = runTask(repository.loadPack());
    QVERIFY2(pack, "no shipped pack in the data folder");
    QCOMPARE(pack->bands.size(), size_t(16));
    // The three orders hold 8, 3 and 5 bands, which together account for the 16 above. The order
    // inside each list matters, because the vectors are compared element by element.
    QCOMPARE(pack->languageBandOrder.value("hebrew"), (std::vector<int64_t>{100, 200, 300, 400, 1000, 1100, 1200, 1400}));
    QCOMPARE(pack->languageBandOrder.value("aramaic"), (std::vector<int64_t>{900, 1300, 1500}));
    QCOMPARE(pack->languageBandOrder.value("greek"), (std::vector<int64_t>{500, 600, 700, 800, 1600}));
    // Counts Greek cards whose transliteration contains a slash. The total is taken over all bands
    // and checked after the loop.
    int twoWayGreek = 0;
    // Maps card id to audible key. It is filled from all bands first, since the pairs compared
    // after the loop are looked up by id alone.
    QHash<int64_t, QString> identities;
    for (const auto& band : pack->bands) {
        const AbagadaDeck deck = runTask(repository.loadBand(band));
        QCOMPARE(int64_t(deck.cards.size()), band.cardCount);
        // Distinct transliterations within this band; fewer than three fails the band.
        QSet<QString> sounds;
        for (const auto& card : deck.cards) {
            QCOMPARE(card.band(), band.band);
            // Display text must already be in composed form (NFC): normalizing it again has to
            // change nothing, otherwise text that looks the same could compare as different.
            QCOMPARE(card.displayText, card.displayText.normalized(QString::NormalizationForm_C));
            sounds.insert(card.transliteration);
            if (card.language == AbagadaCardLanguage::greek && card.transliteration.contains(QLatin1Char('/')))
                ++twoWayGreek;
            // Cards of a word kind or of the lexical form kind must carry a source key; other
            // kinds may go without one.
            if (card.kind.endsWith(QLatin1String("Word")) || card.kind == AbagadaCardKind::lexicalForm)
                QVERIFY2(card.sourceKey, qPrintable(QString::number(card.id)));
            const QString audio = repository.audioFilePath(card);
            // The audio path is built from card data, so it must not lead out of the pack folder.
            QVERIFY(pathLiesInside(audio, *repository.packDirectory()));
            QVERIFY2(Mp3DurationEstimator::durationMsForFileNow(audio) >= 200, qPrintable(audio));
        }
        QVERIFY2(sounds.size() >= 3, qPrintable(QString::number(band.band)));
        // Every band can be played as a challenge.
        AbagadaChallengeEngine{}.createSession(deck, {}, 7);
        for (const auto& card : deck.cards)
            identities.insert(card.id, abagadaAudibleKey(card));
    }
    // Cards the voice reads alike (ṭa and ta, sa and śa) are one sound, whatever their letters; the
    // pairs it voices apart (ka and qa, ḇa and wa) are two.
    for (const auto& [a, b] : {std::pair{110, 126}, {117, 125}, {202, 216}, {204, 211}})
        QVERIFY2(identities.value(a) == identities.value(b), qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
    for (const auto& [a, b] : {std::pair{110, 112}, {112, 122}, {103, 107}})
        QVERIFY2(identities.value(a) != identities.value(b), qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
    QCOMPARE(twoWayGreek, 9);
}

// The pack says which cards sound the same, so that a game never asks to tell them apart by ear:
// cards share a sound id exactly when their recordings are the same bytes, and the distinctions the
// voice can make (qof and kaf, waw and spirant bet) are voiced.
void TestAbagadaPackAssets::cardsTheVoiceReadsAlikeShareASound()
{
    // Reads the JSON and recordings straight from the source tree, without the repository, so the
    // rule is tested on the files themselves.
    const QString pack = qEnvironmentVariable("ZYV_SOURCE_DIR") + QStringLiteral("/assets/play/abagada/card_pack");
    QHash<QString, QPair<qint64, QByteArray>> byTransliteration;   // hebrew cards: sound id, recording
    // These two maps are the two directions of one relation, sound id to digest and digest to
    // sound id. Checking both proves it one to one: the first catches one id with two recordings,
    // the second one recording with two ids.
    QHash<qint64, QByteArray> soundOf;
    QHash<QByteArray, qint64> idOf;
    int cards = 0;
    for (const QString& file : packJsonFiles(pack)) {
        // The manifest is in the list too but holds no cards array, so only files below cards/ are
        // read.
        if (!file.startsWith(QLatin1String("cards/")))
            continue;
        const json doc = jsonutil::parse(packFileBytes(QDir(pack).filePath(file)));
        for (const auto& card : doc.at("cards")) {
            ++cards;
            QVERIFY2(card.contains("sound_id") && card["sound_id"].is_number_integer(), qPrintable(file));
            const qint64 sound = card["sound_id"].get<qint64>();
            const QByteArray bytes = packFileBytes(QDir(pack).filePath(QString::fromStdString(card["audio"].get<std::string>())));
            QVERIFY(!bytes.isEmpty());
            const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
            // The default passed to value() is the card's own digest, so the first card with a
            // sound id passes. If sound 5 was stored with digest A and a later card brings sound 5
            // with digest B, A is returned and the check fails.
            QVERIFY2(soundOf.value(sound, digest) == digest, qPrintable(QStringLiteral("sound %1 differs").arg(sound)));
            QVERIFY2(idOf.value(digest, sound) == sound, qPrintable(QStringLiteral("one recording, sounds %1 and %2")
                                                                        .arg(idOf.value(digest)).arg(sound)));
            soundOf.insert(sound, digest);
            idOf.insert(digest, sound);
            if (card["language"] == "hebrew")
                byTransliteration.insert(QString::fromStdString(card["transliteration"].get<std::string>()), {sound, digest});
        }
    }
    // Fixes the number of cards visited, so the checks inside the loop can't pass merely because
    // no card file was found.
    QCOMPARE(cards, 234);
    for (const auto& [a, b, alike] : {std::tuple{"ka", "qa", false}, std::tuple{"ḇa", "wa", false},
                                      std::tuple{"ṭa", "ta", true}, std::tuple{"sa", "śa", true},
                                      std::tuple{"bā", "bâ", true}, std::tuple{"ba", "bă", true}}) {
        // Both keys must exist first. For a missing key value() returns a default pair with sound
        // 0, so two misspelt entries would otherwise count as alike.
        QVERIFY2(byTransliteration.contains(QString::fromUtf8(a)) && byTransliteration.contains(QString::fromUtf8(b)), a);
        QCOMPARE(byTransliteration.value(QString::fromUtf8(a)).first == byTransliteration.value(QString::fromUtf8(b)).first,
                 alike);
    }
}

// Follows a new user's first step through the registered services: choose the loop, load its band,
// record one exposure and read it back.
void TestAbagadaPackAssets::firstHebrewLoopThroughTheContainer()
{
    // The test home must exist before the database is first opened, and the reset makes sure no
    // instance from earlier use is carried into it.
    test::TestHome home;
    UserDatabase::resetInstance();
    {
        // The inner block destroys the container, and with it the progress repository, before the
        // database instance is reset below.
        ServiceContainer services;
        registerUserDataServices(services);
        auto& progress = services.get<AbagadaProgressRepository>();
        AbagadaCardPackRepository repository;
        const auto pack = runTask(repository.loadPack());
        QVERIFY(pack);
        const auto loop = progress.nextLoopForLanguage(*pack, QStringLiteral("hebrew"));
        QCOMPARE(loop.band.band, int64_t(100));
        // With no progress recorded, the loop starts at the first band of the Hebrew order, 100,
        // and takes seven cards from it.
        QCOMPARE(loop.cardIds, (std::vector<int64_t>{101, 102, 103, 104, 105, 106, 107}));
        const AbagadaDeck deck = runTask(repository.loadBand(loop.band));
        // The front card of band 100 is expected to be 101, the id whose count is read back next.
        progress.recordCardExposure(deck.cards.front());
        QCOMPARE(progress.progressForCards({101}).value(101).exposureCount, int64_t(1));
    }
    UserDatabase::resetInstance();
}

ZYV_TEST_MAIN(TestAbagadaPackAssets)
#include "tst_abagada_pack_assets.moc"
