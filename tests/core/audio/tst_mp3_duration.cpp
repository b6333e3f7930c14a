/*
 * Checks the play time that Mp3DurationEstimator works out by walking MPEG audio frames. Most
 * inputs are built from frames with a valid header and an empty body, so the expected value is
 * samples × 1,000 ÷ sample rate, rounded to the nearest millisecond. Further tests cover missing
 * files, data that is not audio and a long file. The last one compares real clips with
 * QMediaPlayer, and is skipped where the audio has not been generated.
 */
#include "core/audio/mp3_duration_estimator.h"
#include "platform/assets/asset_bundle.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

using namespace zyv;

namespace {

// The values are the two-bit version codes of the frame header, and frame() shifts them into place
// as they are. Code 1 is reserved in the format, which is why a row below casts it.
enum class Version { mpeg1 = 3, mpeg2 = 2, mpeg25 = 0 };

// One frame: its header and zeros up to `length` bytes (the header of the next frame follows).
QByteArray frame(Version version, int layer, int rateIndex, int sampleIndex, int length, bool padding = false)
{
    // A zero body holds no 0xFF, so nothing inside a frame can be taken for another header.
    QByteArray bytes(length, '\0');
    bytes[0] = char(0xFF);
    // Sync bits, version, layer and a set last bit for "no checksum". The layer is stored as 4
    // minus its number, so MPEG-1 Layer III gives E0 | 18 | 02 | 01 = FB.
    bytes[1] = char(0xE0 | (int(version) << 3) | ((4 - layer) << 1) | 1);
    // Bit-rate index 9 with sample-rate index 0 gives 0x90, or 0x92 with padding.
    bytes[2] = char((rateIndex << 4) | (sampleIndex << 2) | (padding ? 2 : 0));
    return bytes;
}

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes, 1,152 samples.
QByteArray mp3Frames(int count) { return frame(Version::mpeg1, 3, 9, 0, 417).repeated(count); }

// An ID3v2 tag whose size is spread over four bytes of seven bits each, so 0x0FFFFFFF is the
// largest it can state. At most 64 bytes of body are written, so a larger size claims more than is
// there.
QByteArray id3(int size)
{
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end.
    QByteArray tag("ID3\x04\x00\x00", 6);
    tag += char((size >> 21) & 0x7F);
    tag += char((size >> 14) & 0x7F);
    tag += char((size >> 7) & 0x7F);
    tag += char(size & 0x7F);
    return tag + QByteArray(qMin(size, 64), 'x');
}

} // namespace

class TestMp3Duration : public QObject {
    Q_OBJECT
private slots:
    void estimates_data();
    void estimates();
    void missingFileIsZero();
    void notAudioIsZero();
    void longFileIsStreamed();
    void toolClipsMatchThePlayer();
};

void TestMp3Duration::estimates_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("three bytes") << QByteArray("\xFF\xFB\x90", 3) << qint64(0);
    QTest::newRow("100 frames of 417 bytes") << mp3Frames(100) << qint64(2612);
    QTest::newRow("after an ID3 tag") << id3(20) + mp3Frames(100) << qint64(2612);
    // The stated size skips everything that follows, the 100 good frames included.
    QTest::newRow("ID3 tag past the end") << id3(0x0FFFFFFF) + mp3Frames(100) << qint64(0);
    // The empty tag takes ten bytes and leaves three, one fewer than a frame header needs.
    QTest::newRow("tag shorter than 4 bytes after it") << id3(0) + QByteArray("\xFF\xFB\x90", 3) << qint64(0);
    // 72 × 64,000 ÷ 22,050 = 208 bytes, 576 samples each.
    QTest::newRow("MPEG-2 Layer III 64k") << frame(Version::mpeg2, 3, 8, 0, 208).repeated(10) << qint64(261);
    QTest::newRow("frame short by two bytes") << frame(Version::mpeg2, 3, 8, 0, 208).left(206) << qint64(0);
    // 72 × 8,000 ÷ 11,025 = 52 bytes. Four frames of 576 samples last 208.98 ms, so 209 shows that
    // the result is rounded, not cut.
    QTest::newRow("MPEG-2.5 Layer III 8k") << frame(Version::mpeg25, 3, 1, 0, 52).repeated(4) << qint64(209);
    QTest::newRow("Layer I 128k") << frame(Version::mpeg1, 1, 4, 0, 136).repeated(10) << qint64(87);
    QTest::newRow("Layer II 128k") << frame(Version::mpeg1, 2, 8, 0, 417).repeated(10) << qint64(261);
    QTest::newRow("padding adds a byte") << frame(Version::mpeg1, 3, 9, 0, 418, true).repeated(3) << qint64(78);
    // In this row and the next two a header with an unusable field is passed over, and the search
    // goes on to the ten real frames after it.
    QTest::newRow("bit-rate index 15 skipped") << QByteArray("\xFF\xFB\xF0\x00", 4) + mp3Frames(10) << qint64(261);
    QTest::newRow("sample-rate index 3 skipped") << QByteArray("\xFF\xFB\x9C\x00", 4) + mp3Frames(10) << qint64(261);
    QTest::newRow("free format skipped") << QByteArray("\xFF\xFB\x00\x00", 4) + mp3Frames(10) << qint64(261);
    QTest::newRow("version 1 rejected") << frame(Version(1), 3, 9, 0, 417).repeated(5) << qint64(0);
    QTest::newRow("FF FB with one byte after at the end") << mp3Frames(10) + QByteArray("\xFF\xFB\x90", 3) << qint64(261);
    QTest::newRow("last frame lacks its final byte") << mp3Frames(100).chopped(1) << qint64(2612);
    // One missing byte is tolerated in the row above, two are not: 99 × 1,152 ÷ 44.1 = 2,586.
    QTest::newRow("last frame lacks two bytes") << mp3Frames(100).chopped(2) << qint64(2586);
    // 2 × 1,152 samples at the last frame's 48 kHz.
    QTest::newRow("rate of the last frame") << mp3Frames(1) + frame(Version::mpeg1, 3, 9, 1, 384) << qint64(48);
    // A header that no frame follows is noise, also between real frames.
    QTest::newRow("lone header in noise") << QByteArray(50, 'x') + frame(Version::mpeg1, 3, 9, 0, 417) + QByteArray(50, 'x')
                                          << qint64(0);
    // The stray header points 417 bytes ahead, which is byte 387 of the first real frame and holds
    // a zero. It is therefore dropped and the search finds the frames at byte 30.
    QTest::newRow("stray header before frames") << frame(Version::mpeg1, 3, 9, 0, 417).left(30) + mp3Frames(10)
                                                << qint64(261);
}

void TestMp3Duration::estimates()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, expected);
    QCOMPARE(Mp3DurationEstimator::durationMsFromBytes(data), expected);
}

// A path that cannot be read as a file gives zero, not an exception.
void TestMp3Duration::missingFileIsZero()
{
    test::TestHome home;
    QCOMPARE(test::runTask(Mp3DurationEstimator::durationMsForFile(home.file("none.mp3"))), int64_t(0));
    QCOMPARE(test::runTask(Mp3DurationEstimator::durationMsForFile(home.path())), int64_t(0));   // a folder
}

// Random bytes hold a header that passes every field check every few thousand bytes; text has
// none. Neither is audio.
void TestMp3Duration::notAudioIsZero()
{
    // The fixed seed gives the same noise in each run.
    QRandomGenerator random(98);
    QByteArray noise(1 << 20, Qt::Uninitialized);
    // The size is a multiple of four, so the fill reaches every byte that was left uninitialized.
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QCOMPARE(Mp3DurationEstimator::durationMsFromBytes(noise), int64_t(0));

    test::TestHome home;
    const QString renamed = home.file("notes.mp3");
    QFile text(renamed);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("In the beginning God created the heaven and the earth.\n").repeated(2000));
    text.close();
    // This variant returns the value directly, with no task to run.
    QCOMPARE(Mp3DurationEstimator::durationMsForFileNow(renamed), int64_t(0));
}

// A file several times the read window long, with a tag and noise inside, is walked whole.
void TestMp3Duration::longFileIsStreamed()
{
    test::TestHome home;
    const QString path = home.file("long.mp3");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(id3(20));
    for (int part = 0; part < 4; ++part) {
        file.write(mp3Frames(10000));   // 4.17 MB a part
        // The frame before the noise has no header right after it and still counts, since the
        // total below needs all 40,000.
        file.write(QByteArray(333, 'x'));
    }
    file.close();
    // 40,000 frames of 1,152 samples at 44.1 kHz.
    QCOMPARE(Mp3DurationEstimator::durationMsForFileNow(path), int64_t(1044898));
}

void TestMp3Duration::toolClipsMatchThePlayer()
{
    const QStringList keys = {QStringLiteral("server/content/audio/bible/hebrew/GEN/001/GEN_001_001_heb.mp3"),
                              QStringLiteral("server/content/audio/bible/hebrew/JHN/001/JHN_001_001_heb.mp3"),
                              QStringLiteral("server/content/audio/lexicon/greek/G3056.mp3")};
    // Only the first clip is looked for; the other two are expected to be there with it.
    if (!AssetBundle::exists(keys.front()))
        QSKIP("no generated audio in the data folder (run scripts/build-corpus)");
    for (const auto& key : keys) {
        const QString path = AssetBundle::pathOf(key);
        QMediaPlayer player;
        player.setSource(QUrl::fromLocalFile(path));
        // The player loads in the background and reports 0 until it knows the length.
        QVERIFY2(test::waitUntil([&] { return player.duration() > 0; }), qPrintable(key));
        const auto estimate = test::runTask(Mp3DurationEstimator::durationMsForFile(path));
        // One frame of 1,152 samples at 44.1 kHz lasts about 26 ms, so the two may differ by
        // roughly one frame.
        QVERIFY2(qAbs(estimate - player.duration()) <= 30,
                 qPrintable(QStringLiteral("%1: %2 against %3 ms").arg(key).arg(estimate).arg(player.duration())));
    }
}

ZYV_TEST_MAIN(TestMp3Duration)
#include "tst_mp3_duration.moc"
