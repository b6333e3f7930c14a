/*
 * Makes MP3 speech by running espeak-ng into lame, and lays the results out as audio for Bible
 * verses and lexicon words. Hebrew is first turned from transliteration into phoneme codes with a
 * stress mark, while Greek is passed on as written. writeAudio gathers one list of clips from the
 * database, records it in parallel, and then describes the finished files in manifests. When a
 * packs folder is given, it reads the same recordings back, zips them by language and by book, and
 * lists the archives with their checksums. The phoneme conversion and the recorder are also
 * offered to other callers.
 */
#include "audio_assets.h"

#include "core/audio/audio_pack_repository.h"
#include "core/audio/mp3_duration_estimator.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <zip.h>

#include <atomic>
#include <stdexcept>

namespace zyv::corpus {

using ojson = nlohmann::ordered_json;

namespace {

// Corpus transliteration → "he" phonemes. Long vowels (macron, circumflex) are long; reduced
// vowels are short; spirantised stops become their fricatives; the gutturals keep their own
// sounds (the voice has ? for aleph, Q" for ayin, X for het), and so do qof (the uvular q, not k)
// and waw (w, not the v of spirantised bet).
struct Symbol {
    // An espeak-ng phoneme code, which may be longer than one character, such as "a:" or "ts".
    const char* phoneme;
    // Tells wordPhonemes where syllables have their centre, so that it can place the stress.
    bool vowel;
};

// Built once, on first use. The keys are composed characters, so callers must pass NFC text; p
// with a macron has no composed form and remains a key of two code points.
const QHash<QString, Symbol>& phonemeTable()
{
    static const QHash<QString, Symbol> table = {
        {QStringLiteral("a"), {"a", true}},      {QStringLiteral("ā"), {"a:", true}},
        {QStringLiteral("â"), {"a:", true}},     {QStringLiteral("ă"), {"a", true}},
        {QStringLiteral("e"), {"e", true}},      {QStringLiteral("ē"), {"e:", true}},
        {QStringLiteral("ê"), {"e:", true}},     {QStringLiteral("ĕ"), {"e", true}},
        {QStringLiteral("ə"), {"@", true}},      {QStringLiteral("i"), {"i", true}},
        {QStringLiteral("î"), {"i:", true}},     {QStringLiteral("o"), {"o", true}},
        {QStringLiteral("ō"), {"o:", true}},     {QStringLiteral("ô"), {"o:", true}},
        {QStringLiteral("ŏ"), {"o", true}},      {QStringLiteral("u"), {"u", true}},
        {QStringLiteral("û"), {"u:", true}},     {QStringLiteral("ʾ"), {"?", false}},
        {QStringLiteral("ʿ"), {"Q\"", false}},   {QStringLiteral("b"), {"b", false}},
        {QStringLiteral("ḇ"), {"v", false}},     {QStringLiteral("g"), {"g", false}},
        {QStringLiteral("ḡ"), {"g", false}},     {QStringLiteral("d"), {"d", false}},
        {QStringLiteral("ḏ"), {"d", false}},     {QStringLiteral("h"), {"h", false}},
        {QStringLiteral("w"), {"w", false}},     {QStringLiteral("z"), {"z", false}},
        {QStringLiteral("ḥ"), {"X", false}},     {QStringLiteral("ṭ"), {"t", false}},
        {QStringLiteral("y"), {"j", false}},     {QStringLiteral("k"), {"k", false}},
        {QStringLiteral("ḵ"), {"x", false}},     {QStringLiteral("l"), {"l", false}},
        {QStringLiteral("m"), {"m", false}},     {QStringLiteral("n"), {"n", false}},
        {QStringLiteral("s"), {"s", false}},     {QStringLiteral("p"), {"p", false}},
        {QStringLiteral("p\u0304"), {"f", false}}, {QStringLiteral("ṣ"), {"ts", false}},
        {QStringLiteral("q"), {"q", false}},     {QStringLiteral("r"), {"r", false}},
        {QStringLiteral("š"), {"S", false}},     {QStringLiteral("ś"), {"s", false}},
        {QStringLiteral("t"), {"t", false}},     {QStringLiteral("ṯ"), {"t", false}},
    };
    return table;
}

// Converts one word and stresses its last syllable. "šālôm" becomes the symbols S, a:, l, o:, m;
// the last vowel is o:, the consonant before it is l, and the result is "Sa:'lo:m".
QString wordPhonemes(const QString& word)
{
    const auto& table = phonemeTable();
    QList<Symbol> symbols;
    for (int i = 0; i < word.size();) {
        // Two code points first: a letter with a combining mark.
        if (i + 1 < word.size()) {
            // The longer key has to be tried first. Otherwise p with a macron would match as plain
            // "p" and its mark would be passed over, giving p instead of f.
            if (const auto it = table.constFind(word.mid(i, 2)); it != table.cend()) {
                symbols << *it;
                i += 2;
                continue;
            }
        }
        if (const auto it = table.constFind(word.mid(i, 1)); it != table.cend())
            symbols << *it;
        ++i;   // anything else (punctuation) is silent
    }
    // Stays -1 for a word without a vowel; no index equals that below, so such a word gets no
    // stress mark.
    int lastVowel = -1;
    for (int i = symbols.size() - 1; i >= 0; --i) {
        if (symbols[i].vowel) {
            lastVowel = i;
            break;
        }
    }
    // The stress mark goes before the last syllable's onset consonant.
    int stressAt = lastVowel;
    // The test for a position above 0 keeps the index valid when the word starts with its only
    // vowel. The mark then goes before the vowel itself, as it does when two vowels meet. Of
    // several consonants only the nearest one is taken into the syllable.
    if (lastVowel > 0 && !symbols[lastVowel - 1].vowel)
        stressAt = lastVowel - 1;
    QString out;
    for (int i = 0; i < symbols.size(); ++i) {
        if (i == stressAt)
            out += QLatin1Char('\'');
        out += QLatin1String(symbols[i].phoneme);
    }
    return out;
}

using Clip = SpeechClip;

// espeak-ng's WAV piped into lame: 22.05 kHz mono MPEG-2 Layer III at 32 kbit/s.
void makeClip(const Clip& clip)
{
    QDir().mkpath(QFileInfo(clip.output).absolutePath());
    QProcess speech;
    QProcess encoder;
    // The pipe between the two processes must be set up before either is started.
    speech.setStandardOutputProcess(&encoder);
    speech.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), clip.voice, QStringLiteral("--stdout"), clip.text});
    // The lone "-" makes lame read from standard input, which is the other process's output.
    encoder.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("m"),
                                           QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-"), clip.output});
    // Each wait allows two minutes. A timeout, a crash and a non-zero exit code all count as
    // failure.
    const bool spoke = speech.waitForFinished(120000) && speech.exitStatus() == QProcess::NormalExit && speech.exitCode() == 0;
    const bool encoded = encoder.waitForFinished(120000) && encoder.exitStatus() == QProcess::NormalExit && encoder.exitCode() == 0;
    // The size test also catches an encoder that reports success but leaves no file or an empty
    // one. The message joins the error output of both programs, since either may be the cause.
    if (!spoke || !encoded || QFileInfo(clip.output).size() <= 0)
        throw std::runtime_error("cannot make audio " + clip.output.toStdString() + ": " +
                                 QString::fromLocal8Bit(speech.readAllStandardError() + encoder.readAllStandardError())
                                     .toStdString());
}

// Records the clips in parallel and returns when the work is over. Two clips must not share an
// output path, because they could be written at the same time.
void makeClips(const QList<Clip>& clips)
{
    QThreadPool pool;
    // Four clips at once means up to eight processes, as each clip runs a speaker and an encoder.
    pool.setMaxThreadCount(4);
    std::atomic<bool> failed{false};
    QString firstError;
    QMutex errorLock;
    QtConcurrent::blockingMap(&pool, clips, [&](const Clip& clip) {
        // After a failure the clips not yet begun are skipped, while those already running finish.
        if (failed.load())
            return;
        // The exception is caught inside the worker because QtConcurrent does not carry an
        // ordinary std::exception to the caller with its message.
        try {
            makeClip(clip);
        } catch (const std::exception& e) {
            QMutexLocker lock(&errorLock);
            // The exchange returns the former value, so only the first failure stores its text;
            // later ones find the flag already set.
            if (!failed.exchange(true))
                firstError = QString::fromUtf8(e.what());
        }
    });
    // The workers have finished by now, so the message can be read without the lock and thrown in
    // the caller's thread.
    if (failed.load())
        throw std::runtime_error(firstError.toStdString());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// QSaveFile puts the new content in place only on commit, so a failed write does not leave a
// half-written file under the final name.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Chapters run from 1 to lastChapter inclusive. The voice also decides the text: "he" takes
// phonemes from the transliteration, and other voices take the original words.
struct VerseRange {
    int bookId;
    int corpusId;
    const char* voice;
    int lastChapter;
};

constexpr VerseRange kVerseAudio[] = {{1, 1, "he", 3}, {43, 2, "grc", 3}};

} // namespace

void makeSpeechClips(const QList<SpeechClip>& clips)
{
    makeClips(clips);
}

// Spaces, hyphens and maqaf split the text, and each part is stressed by itself: "ha-melek" gives
// "'ha me'lek". Parts with no known symbol are dropped, so the result can be empty.
QString hebrewPhonemes(const QString& transliteration)
{
    QStringList words;
    // Composing turns "a" plus a macron into the single "ā" that the table has as its key.
    const QString text = transliteration.normalized(QString::NormalizationForm_C);
    for (const auto& part : text.split(QRegularExpression(QStringLiteral("[\\s\\-\u05BE]+")), Qt::SkipEmptyParts)) {
        const QString phonemes = wordPhonemes(part);
        if (!phonemes.isEmpty())
            words << phonemes;
    }
    return words.join(QLatin1Char(' '));
}

// Returns the archive as bytes, with the manifest as first entry. The temporary folder is deleted
// on return, so the file has to be read before that.
QByteArray audioPackZip(const ojson& manifest, const QList<QPair<QString, QByteArray>>& files)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pack.zip"));
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create a ZIP");
    QList<QByteArray> kept;   // sources stay alive until zip_close writes them
    kept.append(QByteArray::fromStdString(manifest.dump(2)));
    // Each entry holds a name and a position in `kept`; the manifest is position 0 and the given
    // files follow from 1.
    QList<QPair<QString, int>> entries{{QStringLiteral("manifest.json"), 0}};
    for (const auto& [name, bytes] : files) {
        kept.append(bytes);
        entries.append({name, int(kept.size() - 1)});
    }
    for (const auto& [name, index] : entries) {
        const QByteArray& bytes = kept[index];
        // The last argument 0 tells libzip not to free the buffer, which still belongs to `kept`.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name.toStdString() + " to a ZIP");
        }
    }
    // The archive is written only by this call, so errors in writing show up here and reading the
    // file must wait for it.
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write a ZIP");
    return readFile(path);
}

AudioReport writeAudio(const QString& corpusPath, const QString& dataFolder, const QString& packsFolder,
                       int wordsPerLanguage)
{
    auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
    AudioReport report;
    const QDir data(dataFolder);
    const QString bibleRoot = data.filePath(QStringLiteral("server/content/audio/bible/hebrew"));
    const QString lexiconRoot = data.filePath(QStringLiteral("server/content/audio/lexicon"));
    // Old recordings are removed first, so the folders end up with only the verses and words
    // chosen in this run.
    QDir(bibleRoot).removeRecursively();
    QDir(lexiconRoot).removeRecursively();

    QList<Clip> clips;
    struct VerseClip {
        QString code;
        int chapter;
        int verse;
        QString relative;
    };
    QList<VerseClip> verseClips;
    for (const auto& range : kVerseAudio) {
        // The result is used without a test, so a book added to kVerseAudio must have an audio
        // code.
        const QString code = *bibleAudioBookCode(range.bookId);
        const auto rows = db->query(
            QStringLiteral("SELECT chapter, verse, original_word, transliteration FROM verse_words "
                           "WHERE corpus_id = ? AND book_id = ? AND chapter BETWEEN 1 AND ? "
                           "ORDER BY chapter, verse, word_num"),
            {range.corpusId, range.bookId, range.lastChapter});
        // The map sorts by chapter and then verse, which also fixes the order of the clips. Words
        // within a verse keep the order of the query.
        QMap<QPair<int, int>, QStringList> verses;
        const bool hebrew = QLatin1String(range.voice) == QLatin1String("he");
        for (const auto& row : rows) {
            const QString word = hebrew ? hebrewPhonemes(row.text(QStringLiteral("transliteration")))
                                        : row.text(QStringLiteral("original_word"));
            // A word that gives no phonemes adds nothing, and a verse made up only of such words
            // gets no clip.
            if (!word.isEmpty())
                verses[{int(row.integer(QStringLiteral("chapter"))), int(row.integer(QStringLiteral("verse")))}] << word;
        }
        for (auto it = verses.cbegin(); it != verses.cend(); ++it) {
            const QString ccc = bibleAudioNumber(it.key().first);
            const QString vvv = bibleAudioNumber(it.key().second);
            // The verse lookup names every recording with the Hebrew folder and "heb".
            const QString relative = code + QLatin1Char('/') + ccc + QLatin1Char('/') + code + QLatin1Char('_') + ccc +
                                     QLatin1Char('_') + vvv + QStringLiteral("_heb.mp3");
            const QString text = it.value().join(QLatin1Char(' '));
            clips << Clip{QLatin1String(range.voice), hebrew ? QStringLiteral("[[") + text + QStringLiteral("]]") : text,
                          QDir(bibleRoot).filePath(relative)};
            verseClips << VerseClip{code, it.key().first, it.key().second, relative};
        }
    }
    report.verseClips = int(verseClips.size());

    const char* folders[2] = {"hebrew", "greek"};
    // Index 0 is Hebrew and 1 is Greek here and in the folders, manifests and report; the corpus
    // id is the index plus 1.
    QList<QPair<QString, QString>> words[2];   // key, file name
    for (int l = 0; l < 2; ++l) {
        const auto rows = db->query(
            QStringLiteral("SELECT dstr, lemma, transliteration FROM lexicon_entries WHERE corpus_id = ? "
                           "ORDER BY dstr_freq DESC, dstr"),
            {l + 1});
        QSet<QString> seen;
        for (const auto& row : rows) {
            // The limit counts accepted words, so skipped rows do not use up places.
            if (words[l].size() >= wordsPerLanguage)
                break;
            const auto key = normalizedLexiconAudioKey(row.text(QStringLiteral("dstr")));
            // Several rows may share one audio key. Rows come by falling frequency, so the most
            // frequent usable one supplies the recording.
            if (!key || seen.contains(*key))
                continue;
            const QString transliteration = row.text(QStringLiteral("transliteration")).trimmed();
            // The key is not yet marked as seen here, so a later row with the same key and a
            // transliteration can still be used.
            if (transliteration.isEmpty()) {
                ++report.wordsSkipped[l];
                continue;
            }
            const QString text = l == 0 ? QStringLiteral("[[") + hebrewPhonemes(transliteration) + QStringLiteral("]]")
                                        : row.text(QStringLiteral("lemma"));
            seen.insert(*key);
            const QString file = *key + QStringLiteral(".mp3");
            words[l] << qMakePair(*key, file);
            clips << Clip{QLatin1String(l == 0 ? "he" : "grc"), text,
                          QDir(lexiconRoot).filePath(QLatin1String(folders[l]) + QLatin1Char('/') + file)};
        }
        report.wordClips[l] = int(words[l].size());
    }

    // Verses and words are recorded in one batch, and a failure throws before a manifest is
    // written.
    makeClips(clips);
    for (const auto& clip : clips)
        report.bytes += QFileInfo(clip.output).size();

    // Word audio: each language folder is an unpacked pack that the application records as installed.
    ojson lexiconManifests[2];
    for (int l = 0; l < 2; ++l) {
        ojson files = ojson::array();
        for (const auto& [key, file] : words[l])
            files.push_back({{"path", file.toStdString()}, {"strongs", key.toStdString()}});
        // Kept in the array because the zipped word packs below contain the same manifest.
        lexiconManifests[l] = {{"packKind", "audio"}, {"scope", "lexicon"}, {"language", folders[l]}, {"files", files}};
        writeFile(QDir(lexiconRoot).filePath(QLatin1String(folders[l]) + QStringLiteral("/manifest.json")),
                  QByteArray::fromStdString(lexiconManifests[l].dump(2)));
    }
    // Without a packs folder the work ends here; the report already has its final counts and size.
    if (packsFolder.isEmpty())
        return report;

    ojson resources = ojson::array();
    // Taken once, so the packs and the resource manifest carry the same time.
    const std::string now = UtcTime::now().toIso().toStdString();
    // The id serves as file name and as url, and the checksum and size are taken from the same
    // bytes that are written.
    auto addPack = [&](const QString& id, const ojson& manifest, const QList<QPair<QString, QByteArray>>& files,
                       const ojson& metadata) {
        const QByteArray zip = audioPackZip(manifest, files);
        writeFile(QDir(packsFolder).filePath(id), zip);
        resources.push_back({{"id", id.toStdString()},
                             {"type", "audio_pack"},
                             {"version", "1"},
                             {"checksumSha256", crypto::sha256Hex(zip).toStdString()},
                             {"url", id.toStdString()},
                             {"sizeBytes", zip.size()},
                             {"updated_at", now},
                             {"metadata", metadata}});
    };
    for (int l = 0; l < 2; ++l) {
        QList<QPair<QString, QByteArray>> files;
        ojson strongs = ojson::array();
        for (const auto& [key, file] : words[l]) {
            // Reads the finished recording back from the lexicon folder, so the pack holds the
            // same bytes as the unpacked folder.
            files << qMakePair(file, readFile(QDir(lexiconRoot).filePath(QLatin1String(folders[l]) + QLatin1Char('/') + file)));
            strongs.push_back(key.toStdString());
        }
        addPack(QStringLiteral("audio-lexicon-") + QLatin1String(folders[l]) + QStringLiteral(".zip"), lexiconManifests[l],
                files, {{"scope", "lexicon"}, {"language", folders[l]}, {"coverage", ojson{{"strongs", strongs}}}});
    }
    // One pack is made per book. The map orders the books by code, and each list keeps its verses
    // in reading order.
    QMap<QString, QList<VerseClip>> byBook;
    for (const auto& clip : verseClips)
        byBook[clip.code] << clip;
    for (auto it = byBook.cbegin(); it != byBook.cend(); ++it) {
        QList<QPair<QString, QByteArray>> files;
        ojson entries = ojson::array();
        ojson chapters = ojson::array();
        ojson verses = ojson::array();
        QSet<int> chapterSeen;
        for (const auto& clip : it.value()) {
            const QByteArray bytes = readFile(QDir(bibleRoot).filePath(clip.relative));
            files << qMakePair(clip.relative, bytes);
            entries.push_back({{"path", clip.relative.toStdString()},
                               {"book", clip.code.toStdString()},
                               {"chapter", clip.chapter},
                               {"verse", clip.verse},
                               {"durationMs", Mp3DurationEstimator::durationMsFromBytes(bytes)}});
            // Verses of one chapter follow each other, but the chapter is to be listed once, at
            // its first verse.
            if (!chapterSeen.contains(clip.chapter)) {
                chapterSeen.insert(clip.chapter);
                chapters.push_back((clip.code + QLatin1Char(' ') + bibleAudioNumber(clip.chapter)).toStdString());
            }
            // Verses are written with plain numbers, unlike the chapters above, which use the same
            // number form as the file paths.
            verses.push_back((clip.code + QLatin1Char(' ') + QString::number(clip.chapter) + QLatin1Char(':') +
                              QString::number(clip.verse))
                                 .toStdString());
        }
        // The language is "hebrew" for the Greek book too, in line with the folder its recordings
        // are kept in.
        const ojson manifest = {{"packKind", "audio"}, {"scope", "bible"}, {"language", "hebrew"}, {"files", entries}};
        addPack(QStringLiteral("audio-bible-hebrew-") + it.key().toLower() + QStringLiteral(".zip"), manifest, files,
                {{"scope", "bible"},
                 {"language", "hebrew"},
                 {"coverage", ojson{{"books", ojson::array({it.key().toStdString()})}, {"chapters", chapters}, {"verses", verses}}}});
    }
    const ojson resourceManifest = {{"generatedAt", now}, {"resources", resources}};
    // Written after the archives, so the files it lists are already in place.
    writeFile(QDir(packsFolder).filePath(QStringLiteral("resource-manifest.json")),
              QByteArray::fromStdString(resourceManifest.dump(2)));
    return report;
}

} // namespace zyv::corpus
