/*
 * Stands in for a song pack on disk and for the player that would sound it. zadarFixtureSong
 * computes a song whose timings follow from the word index, and writeZadarFixturePack stores such
 * songs with a manifest that points to each song file and audio file. ZadarScriptedAudio records
 * what a page asks of it and moves through the playback states without any sound, so a test
 * compares its logs with the known word times.
 */
#pragma once

// Header only: a small ZADAR song pack written into a folder, and a playback service whose every
// request is logged and answered at once (plays, pauses, seeks and speeds), for the ZADAR pages.
#include "core/audio/audio_playback_service.h"
#include "games/zadar/zadar_song.h"
#include "support/resource_fixtures.h"

#include <QDir>
#include <QList>
#include <QStringList>

namespace zyv::test {

// The coroutines never suspend, so the log entry and the state change are in place as soon as a
// call returns. No position advances by itself.
class ZadarScriptedAudio final : public AudioPlaybackService {
public:
    struct Play {
        QString id;
        QString path;
        int64_t fromMs = 0;
    };
    QList<Play> plays;
    QList<int64_t> seeks;
    int pauses = 0;
    int resumes = 0;
    int stops = 0;
    // While set, playVerse ends in the error state and throws; the other requests still succeed.
    bool fail = false;
    double speed = 1.0;

    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds position = {}) override
    {
        // Logged before the failure check, so a refused play is counted too.
        plays << Play{metadata.id, metadata.localPath, position.count()};
        setState(AudioPlaybackState::loading);
        if (fail) {
            setState(AudioPlaybackState::error);
            throw AudioPlaybackException(QStringLiteral("No playable audio source found."));
        }
        setState(AudioPlaybackState::playing);
        co_return;
    }
    QCoro::Task<void> pause() override
    {
        ++pauses;
        setState(AudioPlaybackState::paused);
        co_return;
    }
    QCoro::Task<void> resume() override
    {
        ++resumes;
        setState(AudioPlaybackState::playing);
        co_return;
    }
    QCoro::Task<void> seek(std::chrono::milliseconds position) override
    {
        // A seek leaves the playback state as it was, whether playing or paused.
        seeks << position.count();
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        ++stops;
        setState(AudioPlaybackState::stopped);
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double rate) override
    {
        speed = rate;
        co_return;
    }
    double effectivePlaybackSpeed() const override { return speed; }
    void dispose() override {}
};

// A song of `words` words, four to a line: word i sounds from 1000 i to 1000 i + 800 ms, its text
// "w<i>" (Hebrew letters in a right-to-left song); the audio lasts 1000 × words + 500 ms.
inline ZadarSong zadarFixtureSong(const QString& id, int words, bool rtl = false)
{
    ZadarSong song;
    song.schemaVersion = 1;
    song.songId = id;
    song.title = QStringLiteral("Song ") + id;
    song.direction = rtl ? ZadarTextDirection::rtl : ZadarTextDirection::ltr;
    song.audio.file = QStringLiteral("audio/%1.wav").arg(id);
    // A song without words has length 0, not the 500 ms tail; eight words give 8500 ms.
    song.audio.durationMs = words > 0 ? 1000 * words + 500 : 0;
    static const QString letters = QString::fromUtf8("אבגדהוזחטיכלמנסעפצקרשת");
    for (int i = 0; i < words; ++i) {
        if (i % 4 == 0) {
            ZadarLine line;
            line.lineId = QStringLiteral("%1-l%2").arg(id).arg(i / 4);
            line.order = i / 4;
            line.startMs = 1000 * i;
            song.lines.push_back(line);
        }
        ZadarWord word;
        word.wordId = QStringLiteral("%1-w%2").arg(id).arg(i);
        word.index = i;
        // The first letter cycles through the 22 letters and the second moves on after each full
        // cycle, with the index at the end: word 23 is letter 1 twice, then 23. The number keeps
        // the texts distinct.
        word.text = rtl ? QString(letters[i % letters.size()]) + QString(letters[(i / letters.size()) % letters.size()]) + QString::number(i)
                        : QStringLiteral("w%1").arg(i);
        word.normalized = ZadarSong::normalizeText(word.text);
        word.startMs = 1000 * i;
        word.endMs = 1000 * i + 800;
        word.challengeEligible = true;
        song.lines.back().words.push_back(word);
        // Each word moves the end of its line, so the line closes with its last word: 3800 ms for
        // a full first line.
        song.lines.back().endMs = word.endMs;
    }
    return song;
}

// The pack folder holding `songs` (titles as given), dated `generatedAt` when not empty.
inline void writeZadarFixturePack(const QString& folder, const std::vector<ZadarSong>& songs,
                                  const QString& generatedAt = {}, const QStringList& categories = {})
{
    QDir().mkpath(folder + "/songs");
    QDir().mkpath(folder + "/audio");
    json rows = json::array();
    for (size_t i = 0; i < songs.size(); ++i) {
        const ZadarSong& song = songs[i];
        writeAll(folder + "/songs/" + song.songId + ".json", jsonutil::pretty(song.toJson()));
        // Four bytes make the file exist; it holds no playable sound, which suffices for a
        // scripted player.
        writeAll(folder + "/" + song.audio.file, "RIFF");
        rows.push_back({{"song_id", song.songId.toStdString()},
                        {"title", song.title.toStdString()},
                        {"category", (i < size_t(categories.size()) ? categories[int(i)] : QString()).toStdString()},
                        {"manifest", ("songs/" + song.songId + ".json").toStdString()},
                        {"audio", song.audio.file.toStdString()},
                        {"duration_ms", song.audio.durationMs}});
    }
    json manifest{{"pack_kind", "zadar_song_pack"}, {"songs", rows}};
    // The key is left out altogether when no date is given, so a pack without one can be tested.
    if (!generatedAt.isEmpty())
        manifest["generated_at"] = generatedAt.toStdString();
    writeAll(folder + "/manifest.json", jsonutil::pretty(manifest));
}

} // namespace zyv::test
