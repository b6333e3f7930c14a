/*
 * Turns fixed passages from the corpus into chanted songs: a WAV file and a JSON song with word
 * timings for each, plus a manifest. For each song writeZadarPack() fetches the words, has
 * espeak-ng speak them in parallel on the notes of a repeating tune, then joins the clips in order
 * with rests between them. Word times are read off the length of the audio built so far, so sound
 * and timings stay together. The samples remain raw 16-bit mono at one rate until the WAV header
 * is added at the end.
 */
#include "zadar_pack.h"

#include "audio_assets.h"
#include "games/zadar/zadar_song.h"
#include "platform/sqlite/database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace zyv::corpus {

namespace {

using ojson = nlohmann::ordered_json;

// speak() does not read the rate from the clips' headers, so the timings and the written header
// both rest on espeak-ng delivering this rate.
constexpr int kRate = 22050;
constexpr int kLeadInMs = 800;
constexpr int kWordRestMs = 150;
constexpr int kVerseRestMs = 650;
constexpr int kTailMs = 900;
constexpr int kEdgeMs = 15;          // kept around a clip's trimmed sound
constexpr int kSilence = 300;        // sample amplitude counted as silence at a clip's edges
// The tune: one note (espeak-ng pitch, 0..99) per word, over and over.
constexpr int kTune[] = {46, 54, 62, 54, 46, 40, 46, 54, 62, 70, 62, 54};
// The songs: authored facts, their words from the corpus.
struct SongFacts {
    const char* id;
    const char* title;
    const char* category;
    int corpusId;
    const char* book;   // the corpus's English name
    int chapter;
    int firstVerse;
    int lastVerse;
    bool hebrew;
    // Text for people: the query uses the book, chapter and verses above, so the two have to be
    // kept in step by hand.
    const char* ref;
    const char* label;
};
constexpr SongFacts kSongs[] = {
    {"psalm-23", "Psalm 23: The LORD Is My Shepherd", "psalms", 1, "Psalms", 23, 1, 6, true, "Psalm 23:1\u20136", "Psalm 23"},
    {"shema-deuteronomy-6", "Deuteronomy 6: The Shema", "torah", 1, "Deuteronomy", 6, 4, 9, true, "Deuteronomy 6:4\u20139",
     "Deuteronomy 6:4\u20139"},
    {"john-1-prologue", "John 1: In the Beginning Was the Word", "gospels", 2, "John", 1, 1, 5, false, "John 1:1\u20135",
     "John 1:1\u20135"},
};

struct Word {
    int verse = 0;
    QString text;
    QString spoken;   // what espeak-ng reads
    QByteArray samples;
};

// Runs one espeak-ng process and returns its trimmed samples without the WAV header. A program
// that cannot start, takes over two minutes or ends with an error code makes this throw.
QByteArray speak(const QString& voice, const QString& text, int pitch)
{
    QProcess speech;
    speech.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-p"), QString::number(pitch),
                                               QStringLiteral("-s"), QStringLiteral("135"), QStringLiteral("--stdout"), text});
    if (!speech.waitForFinished(120000) || speech.exitStatus() != QProcess::NormalExit || speech.exitCode() != 0)
        throw std::runtime_error("espeak-ng failed on " + text.toStdString() + ": " +
                                 QString::fromLocal8Bit(speech.readAllStandardError()).toStdString());
    const QByteArray wav = speech.readAllStandardOutput();
    // espeak-ng writes a 44-byte header whose sizes it cannot know on a pipe; the rest is 16-bit mono.
    if (wav.size() <= 44 || !wav.startsWith("RIFF"))
        throw std::runtime_error("espeak-ng gave no audio for " + text.toStdString());
    QByteArray samples = wav.mid(44);
    // Drops an odd last byte, so 1001 bytes become 1000 and only whole samples remain.
    samples.truncate(samples.size() & ~qsizetype(1));
    // The voice pads each clip with silence; the chant keeps only a hair of it.
    const auto* data = reinterpret_cast<const int16_t*>(samples.constData());
    const qsizetype count = samples.size() / 2;
    qsizetype first = 0;
    while (first < count && std::abs(int(data[first])) < kSilence)
        ++first;
    qsizetype last = count;
    while (last > first && std::abs(int(data[last - 1])) < kSilence)
        --last;
    // 22050 * 15 / 1000 gives 330 samples. Sound from sample 1000 up to 5000 is widened to 670 up
    // to 5330, so 4660 samples are kept; the limits below stop the margin at the clip's ends.
    const qsizetype edge = kRate * kEdgeMs / 1000;
    first = std::max<qsizetype>(0, first - edge);
    last = std::min(count, last + edge);
    if (last <= first)
        throw std::runtime_error("espeak-ng gave silence for " + text.toStdString());
    return samples.mid(first * 2, (last - first) * 2);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

int64_t samplesToMs(qsizetype samples)
{
    return int64_t(samples) * 1000 / kRate;
}

// Dividing before doubling gives whole samples: 150 ms is 3307 samples and so 6614 bytes, never an
// odd count.
QByteArray silence(int ms)
{
    return QByteArray(qsizetype(kRate) * ms / 1000 * 2, '\0');
}

// Rows come sorted by verse and word number, which the splitting into lines in writeZadarPack()
// relies on. Words with empty text, or Hebrew words without phonemes, are left out of the song
// altogether.
std::vector<Word> passageWords(sql::Database& db, const SongFacts& song)
{
    const auto rows = db.query(QStringLiteral("SELECT w.verse, w.original_word, w.transliteration FROM verse_words w "
                                              "JOIN books b ON b.book_id = w.book_id "
                                              "WHERE w.corpus_id = ? AND b.name_en = ? AND w.chapter = ? AND w.verse BETWEEN ? AND ? "
                                              "ORDER BY w.verse, w.word_num"),
                               {song.corpusId, QString::fromUtf8(song.book), song.chapter, song.firstVerse, song.lastVerse});
    std::vector<Word> words;
    for (const auto& row : rows) {
        Word word;
        word.verse = int(row.integer(QStringLiteral("verse")));
        word.text = row.text(QStringLiteral("original_word")).trimmed();
        if (word.text.isEmpty())
            continue;
        if (song.hebrew) {
            const QString phonemes = hebrewPhonemes(row.text(QStringLiteral("transliteration")));
            if (phonemes.isEmpty())
                continue;
            // Double square brackets make espeak-ng read phoneme codes, so Hebrew is spoken from
            // its transliteration while Greek goes in as written.
            word.spoken = QStringLiteral("[[") + phonemes + QStringLiteral("]]");
        } else {
            word.spoken = word.text;
        }
        words.push_back(std::move(word));
    }
    if (words.empty())
        throw std::runtime_error(std::string("the corpus has no words for ") + song.ref);
    return words;
}

// Runs up to four espeak-ng processes at a time and returns when the workers are done. Each task
// writes only its own word's samples, so those need no lock. After a failure the words not yet
// started are skipped, and the first message recorded is thrown once the workers have finished.
void speakAll(std::vector<Word>& words, const QString& voice)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<bool> failed{false};
    QString firstError;
    QMutex lock;
    std::vector<int> order(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        order[i] = int(i);
    QtConcurrent::blockingMap(&pool, order, [&](int i) {
        if (failed.load())
            return;
        try {
            // The note follows the word's place in the whole passage, not in its verse: with
            // twelve notes, index 12 starts the tune again at 46.
            words[size_t(i)].samples = speak(voice, words[size_t(i)].spoken, kTune[size_t(i) % std::size(kTune)]);
        } catch (const std::exception& e) {
            QMutexLocker held(&lock);
            if (!failed.exchange(true))
                firstError = QString::fromUtf8(e.what());
        }
    });
    if (failed.load())
        throw std::runtime_error(firstError.toStdString());
}

} // namespace

// Puts a 44-byte header before the samples. Numbers are appended low byte first, as RIFF requires:
// 22050, or 0x5622, becomes 22 56 00 00.
QByteArray zadarWavFile(const QByteArray& samples)
{
    QByteArray wav;
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&wav](uint16_t v) {
        wav.append(char(v & 0xff));
        wav.append(char(v >> 8));
    };
    wav.append("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file, so 44 - 8 = 36 bytes of header
    // count.
    u32(uint32_t(36 + samples.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);   // PCM
    u16(1);   // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(uint32_t(samples.size()));
    wav.append(samples);
    return wav;
}

ZadarPackReport writeZadarPack(const QString& corpusPath, const QString& outputDir)
{
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    // The old pack goes before a song is built and manifest.json is written last, so a run that
    // throws in between does not reach the manifest.
    QDir(outputDir).removeRecursively();
    ZadarPackReport report;
    ojson manifestSongs = ojson::array();
    for (const SongFacts& facts : kSongs) {
        std::vector<Word> words = passageWords(*db, facts);
        speakAll(words, QLatin1String(facts.hebrew ? "he" : "grc"));

        QByteArray audio = silence(kLeadInMs);
        ZadarSong song;
        song.schemaVersion = 1;
        song.songId = QLatin1String(facts.id);
        song.title = QString::fromUtf8(facts.title);
        song.language = facts.hebrew ? ZadarSongLanguage::hebrew : ZadarSongLanguage::greek;
        song.direction = facts.hebrew ? ZadarTextDirection::rtl : ZadarTextDirection::ltr;
        song.category = QLatin1String(facts.category);
        song.sourceNote = QStringLiteral("Synthetic chant: each word spoken by espeak-ng on one note of a fixed tune.");
        ZadarSongReference reference;
        reference.kind = QStringLiteral("passage");
        reference.ref = QString::fromUtf8(facts.ref);
        reference.label = QString::fromUtf8(facts.label);
        song.references.push_back(reference);
        int64_t index = 0;
        int challengeWords = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            const Word& word = words[i];
            if (song.lines.empty() || i == 0 || words[i - 1].verse != word.verse) {
                // The word before has already added its 150 ms rest, so 500 ms more makes the gap
                // between verses 650 ms.
                if (!song.lines.empty())
                    audio += silence(kVerseRestMs - kWordRestMs);
                ZadarLine line;
                line.lineId = QStringLiteral("%1-v%2").arg(song.songId).arg(word.verse);
                line.order = int64_t(song.lines.size());
                song.lines.push_back(std::move(line));
            }
            ZadarWord timed;
            // Built before index++ below, so id and index agree: the first word of psalm-23 is
            // psalm-23-w0 with index 0.
            timed.wordId = QStringLiteral("%1-w%2").arg(song.songId).arg(index);
            timed.index = index++;
            timed.text = word.text;
            timed.normalized = ZadarSong::normalizeText(word.text);
            // After 800 ms of lead-in the audio holds 17640 samples, so the first word starts at
            // 800; a clip of 11025 samples ends it at 1300. Taking both times from the total
            // length keeps rounding errors from adding up.
            timed.startMs = samplesToMs(audio.size() / 2);
            audio += word.samples;
            timed.endMs = samplesToMs(audio.size() / 2);
            // remove() changes a string in place, hence the copy. A word with a single character
            // left besides spaces is not eligible.
            timed.challengeEligible = QString(timed.normalized).remove(QLatin1Char(' ')).size() >= 2;
            challengeWords += timed.challengeEligible ? 1 : 0;
            audio += silence(kWordRestMs);
            song.lines.back().words.push_back(std::move(timed));
        }
        audio += silence(kTailMs);
        for (auto& line : song.lines) {
            // front() and back() are valid because a line is added only together with a word. The
            // rests around a line stay outside its span.
            line.startMs = line.words.front().startMs;
            line.endMs = line.words.back().endMs;
        }
        const QByteArray wav = zadarWavFile(audio);
        const QString audioPath = QStringLiteral("audio/%1.wav").arg(song.songId);
        const QString songPath = QStringLiteral("songs/%1.json").arg(song.songId);
        song.audio.file = audioPath;
        // Measured on the samples alone, lead-in and tail included, while the checksum below
        // covers the whole file with its header.
        song.audio.durationMs = samplesToMs(audio.size() / 2);
        song.audio.checksum =
            QStringLiteral("sha256:") + QString::fromLatin1(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex());
        song.audio.mimeType = QStringLiteral("audio/wav");
        writeFile(QDir(outputDir).filePath(audioPath), wav);
        writeFile(QDir(outputDir).filePath(songPath), QByteArray::fromStdString(song.toJson().dump(2)) + '\n');

        manifestSongs.push_back(ojson{{"song_id", song.songId.toStdString()},
                                      {"title", song.title.toStdString()},
                                      {"language", toWireId(song.language).toStdString()},
                                      {"direction", toWireId(song.direction).toStdString()},
                                      {"category", song.category.toStdString()},
                                      {"manifest", songPath.toStdString()},
                                      {"audio", audioPath.toStdString()},
                                      {"duration_ms", song.audio.durationMs},
                                      {"line_count", song.lines.size()},
                                      {"word_count", index},
                                      {"challenge_word_count", challengeWords}});
        ++report.songs;
        report.words += int(index);
        report.audioMs += song.audio.durationMs;
        report.audioBytes += wav.size();
    }
    // A fixed date: any pack installed later is newer and wins.
    const ojson manifest{{"pack_kind", "zadar_song_pack"},
                         {"generated_at", "2024-01-01T00:00:00Z"},
                         {"songs", std::move(manifestSongs)}};
    writeFile(QDir(outputDir).filePath(QStringLiteral("manifest.json")), QByteArray::fromStdString(manifest.dump(2)) + '\n');
    return report;
}

} // namespace zyv::corpus
