// The pinned identity of the shipped card pack, over the files that ship in the data folder.
#include "games/abagada/abagada_card_pack_repository.h"
#include "games/abagada/abagada_scoring_inventory.h"
#include "platform/assets/asset_bundle.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using zyv::test::runTask;

namespace {

// A real folder path, needed because one test copies a file out of the pack and not just reads its
// bytes.
QString shippedPackFolder()
{
    return AssetBundle::pathOf(QStringLiteral("assets/play/abagada/card_pack"));
}

// Throws when a file can't be opened. An empty result would surface later as a wrong checksum and
// hide the real cause.
QByteArray shippedFile(const QString& relative)
{
    QFile file(QDir(shippedPackFolder()).filePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing " + relative.toStdString());
    return file.readAll();
}

// The baseline lies outside the card pack, under the scoring assets, so it is loaded by its own
// path.
QByteArray shippedBaseline()
{
    return AssetBundle::load(QStringLiteral("assets/scoring/v2_baseline.json"));
}

// Walks the pinned names and reads each from disk. The relative path, such as cards/700.json, is
// both the map key and the file name, so a pinned band that is not shipped throws here.
QMap<QString, QByteArray> shippedBands()
{
    QMap<QString, QByteArray> out;
    for (auto it = AbagadaScoringInventory::bandPins().cbegin(); it != AbagadaScoringInventory::bandPins().cend(); ++it)
        out.insert(it.key(), shippedFile(it.key()));
    return out;
}

// Turns the outcome into one string, so that success and failure fit the same table column. Only
// format errors are caught; a missing file still escapes as a test failure.
QString inventoryFailure(const QMap<QString, QByteArray>& bands, const QByteArray& baseline, const QByteArray& manifest)
{
    try {
        AbagadaScoringInventory::fromPack(bands, baseline, manifest);
    } catch (const AbagadaFormatError& e) {
        return e.message();
    }
    return QStringLiteral("(pinned)");
}

// The index counts from 0 in the file's own card order, so reordering a band file changes which
// card the table rows below mean.
AbagadaCard shippedCard(const QString& bandFile, int index)
{
    const json doc = jsonutil::parse(shippedFile(bandFile));
    return AbagadaCard::fromJson(doc["cards"].at(size_t(index)));
}

} // namespace

class TestAbagadaScoringInventory : public QObject {
    Q_OBJECT
private slots:
    void pinsAreTheShippedFiles();
    void identityFailures_data();
    void identityFailures();
    void lexicalSources_data();
    void lexicalSources();
    void repositoryLoadsTheInventory();
};

// Fixes the size of the shipped edition. A changed pack needs new pins and new counts here
// together.
void TestAbagadaScoringInventory::pinsAreTheShippedFiles()
{
    QCOMPARE(AbagadaScoringInventory::bandPins().size(), 16);
    QCOMPARE(AbagadaScoringInventory::bandPins().firstKey(), QStringLiteral("cards/100.json"));
    // The names sort as text, not by number. After the common start cards/100 a full stop comes
    // before a zero, so 1000 follows 100 directly, ahead of 200.
    QCOMPARE(AbagadaScoringInventory::bandPins().keys().at(1), QStringLiteral("cards/1000.json"));
    const auto inventory = AbagadaScoringInventory::fromPack(shippedBands(), shippedBaseline(), shippedFile("manifest.json"));
    QCOMPARE(inventory.pinnedCards().size(), 234);
    QCOMPARE(inventory.lexicalUnits().size(), 14492);
}

// Two kinds of failure are told apart: altered bytes give the unpinned message, and a wrong set of
// band names gives the incomplete one.
void TestAbagadaScoringInventory::identityFailures_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("manifest one byte") << "manifest" << "Unpinned ABAGADA identity resource";
    QTest::newRow("baseline one byte") << "baseline" << "Unpinned ABAGADA identity resource";
    QTest::newRow("band one byte") << "band" << "Unpinned ABAGADA identity resource";
    QTest::newRow("band missing") << "missing" << "Incomplete ABAGADA identity pack";
    // The renamed band keeps its bytes and the count stays at 16, so this row fails only if the
    // names themselves are compared.
    QTest::newRow("band renamed") << "renamed" << "Incomplete ABAGADA identity pack";
    QTest::newRow("shipped") << "" << "(pinned)";
}

// Applies one change to otherwise shipped bytes, then checks both ways in: fromPack, which names
// the failure, and load, which only returns nothing.
void TestAbagadaScoringInventory::identityFailures()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    auto bands = shippedBands();
    QByteArray baseline = shippedBaseline();
    QByteArray manifest = shippedFile("manifest.json");
    // A trailing space or line break leaves the JSON valid with the same content, so only a check
    // of the raw bytes can notice it. The empty change matches no branch and leaves the shipped
    // bytes as they are.
    if (change == QLatin1String("manifest"))
        manifest.append(' ');
    else if (change == QLatin1String("baseline"))
        baseline.append(' ');
    else if (change == QLatin1String("band"))
        bands["cards/700.json"].append('\n');
    else if (change == QLatin1String("missing"))
        bands.remove("cards/1600.json");
    else if (change == QLatin1String("renamed"))
        bands.insert("cards/1700.json", bands.take("cards/1600.json"));
    QCOMPARE(inventoryFailure(bands, baseline, manifest), message);
    // Through load, every failure is simply no inventory.
    const bool pinned = message == QLatin1String("(pinned)");
    // The readers hand out the edited bytes held above, so load meets the same change that
    // fromPack just met.
    const auto loaded = AbagadaScoringInventory::load([&] { return baseline; },
                                                      [&](const QString& path) {
                                                          if (path == QLatin1String("manifest.json"))
                                                              return manifest;
                                                          // A missing file is reported by throwing, as a real
                                                          // reader might do. It must not leave load as an
                                                          // exception but come back as no inventory.
                                                          if (!bands.contains(path))
                                                              throw std::runtime_error("missing");
                                                          return bands.value(path);
                                                      });
    QCOMPARE(loaded.has_value(), pinned);
}

// The expected text is a language letter, the word vocabulary and the key. The Aramaic row shows
// that the first letter is not taken from the key: H1768 comes under A.
void TestAbagadaScoringInventory::lexicalSources_data()
{
    QTest::addColumn<QString>("bandFile");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("greek word") << "cards/800.json" << 1 << "" << "G:vocabulary:G2532";
    QTest::newRow("aramaic word") << "cards/900.json" << 0 << "" << "A:vocabulary:H1768";
    QTest::newRow("hebrew word") << "cards/1200.json" << 0 << "" << "H:vocabulary:H853";
    // This card is pinned like the others but has no lexical source, so a match alone does not
    // promise one.
    QTest::newRow("letter without key") << "cards/100.json" << 0 << "" << "(none)";
    QTest::newRow("display changed") << "cards/800.json" << 1 << "display" << "(none)";
}

void TestAbagadaScoringInventory::lexicalSources()
{
    QFETCH(QString, bandFile);
    QFETCH(int, index);
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    const auto inventory = AbagadaScoringInventory::fromPack(shippedBands(), shippedBaseline(), shippedFile("manifest.json"));
    AbagadaCard card = shippedCard(bandFile, index);
    // Checked before the edit, so the mismatch below can only come from the shortened text.
    QVERIFY(inventory.matchesPinnedCard(card));
    if (edit == QLatin1String("display")) {
        // Drops the last UTF-16 unit and keeps the id, which shows that a card has to match by
        // content. The lexical source disappears with the match.
        card.displayText.chop(1);
        QVERIFY(!inventory.matchesPinnedCard(card));
    }
    QCOMPARE(inventory.lexicalSourceFor(card).value_or(QStringLiteral("(none)")), expected);
}

// Takes the repository's own path from pack to inventory, then holds each loaded card against the
// pins.
void TestAbagadaScoringInventory::repositoryLoadsTheInventory()
{
    AbagadaCardPackRepository repository;
    const auto pack = runTask(repository.loadPack());
    QVERIFY(pack);
    // The pack is loaded first because the repository needs it to find the files; the baseline is
    // passed in as a reader, since it is not part of the pack.
    const auto inventory = runTask(repository.loadScoringInventory(*pack, [] { return shippedBaseline(); }));
    QVERIFY(inventory);
    const auto deck = runTask(repository.loadAllCards(*pack));
    // The message carries the card's id, because a bare failure inside the loop would not say
    // which card differs.
    for (const auto& card : deck.cards)
        QVERIFY2(inventory->matchesPinnedCard(card), qPrintable(QString::number(card.id)));
    // A pack elsewhere with a changed manifest is not the pinned edition.
    QTemporaryDir copy;
    QFile::copy(QDir(shippedPackFolder()).filePath("manifest.json"), copy.filePath("manifest.json"));
    AbagadaCardPack other = *pack;
    other.rootPath = copy.path();
    QVERIFY(!runTask(repository.loadScoringInventory(other, [] { return shippedBaseline(); })));
}

ZYV_TEST_MAIN(TestAbagadaScoringInventory)
#include "tst_abagada_scoring_inventory.moc"
