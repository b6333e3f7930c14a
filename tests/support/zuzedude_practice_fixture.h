/*
 * Opens the game's entry screen in a page harness and leads a test from there to a practice page
 * or the passage picker. open registers a builder that swaps in the scripted player, verse audio,
 * recorder and clock, then waits for the entry screen to finish its check for saved practice.
 * resume and choose are the two ways onward, by a stored passage or through the dialog, and
 * practice waits for the page they lead to. Stored state lives in the shared preferences, which
 * outlast a fixture, so the constructor clears it.
 */
#pragma once

// ZUZEDUDE's entry screen over the application's services and the real corpus, with its practice
// page's audio, recorder and clock scripted by the test (or left real).
#include "core/audio/audio_playback_service.h"
#include "core/audio/bible_audio_service.h"
#include "core/audio/zuzedude_recording_service.h"
#include "games/zuzedude/zuzedude_game_play_screen.h"
#include "games/zuzedude/zuzedude_passage_picker.h"
#include "games/zuzedude/zuzedude_practice_screen.h"
#include "platform/audio/microphone_recorder.h"
#include "platform/preferences/preferences.h"
#include "support/game_page_harness.h"

#include <QFile>
#include <QTemporaryDir>

namespace zyv::test {

// A player that plays nothing: it walks its states as a real one does and logs what it was told.
class ScriptedAudio final : public AudioPlaybackService {
public:
    // Holds plays and effective stops only, in call order; pauses, resumes and seeks leave no
    // trace.
    QStringList log;
    double asked = 1.0;
    bool honoursRate = true;   // false: as MP3 plays, at 1.0 whatever was asked
    // When set, playVerse fails with this text as the exception's message.
    std::optional<QString> failPlay;
    VerseAudioMetadata current;

    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds position) override
    {
        // Logged ahead of the failure check, so a failed play appears in the log, while current
        // keeps the last clip that did start.
        log << QStringLiteral("play %1 @%2").arg(metadata.id).arg(position.count());
        if (failPlay) {
            setState(AudioPlaybackState::error);
            throw AudioPlaybackException(*failPlay);
        }
        current = metadata;
        // Both states are passed through in one call, so a listener sees loading before playing.
        setState(AudioPlaybackState::loading);
        setState(AudioPlaybackState::playing);
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override
    {
        // A stop with nothing playing or loading is not logged, so a stop after end() adds no
        // entry.
        if (state() == AudioPlaybackState::playing || state() == AudioPlaybackState::loading)
            log << QStringLiteral("stop");
        setState(AudioPlaybackState::stopped);
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double speed) override
    {
        asked = speed;
        co_return;
    }
    // With honoursRate false the asked rate is still recorded, but the player reports 1.0; a page
    // can then be tested against a player that ignores the speed.
    double effectivePlaybackSpeed() const override { return honoursRate ? asked : 1.0; }
    void dispose() override {}

    // The clip plays to its end.
    void end() { setState(AudioPlaybackState::stopped); }
    QString lastPlay() const
    {
        // Searches from the newest entry back, passing over stops; null when nothing was played.
        for (qsizetype i = log.size() - 1; i >= 0; --i)
            if (log[i].startsWith(QStringLiteral("play ")))
                return log[i];
        return {};
    }
};

// Verse audio of a fixed length for every verse of Genesis 1–3, and none elsewhere.
class FixedVerseAudio final : public BibleAudioService {
public:
    // Read at each request, so a test can change the length before a verse is looked up.
    int64_t durationMs = 6000;
    QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int bookId, int chapter, int verse) override
    {
        if (bookId != 1 || chapter > 3)
            co_return std::nullopt;
        // Numbers are padded to three digits: chapter 1 verse 2 is verse:heb:GEN:001:002.
        // genesis() builds its ids the same way, and the two must stay alike.
        co_return VerseAudioMetadata{
            QStringLiteral("verse:heb:GEN:%1:%2").arg(chapter, 3, 10, QChar(u'0')).arg(verse, 3, 10, QChar(u'0')),
            durationMs, {}, {}};
    }
    QCoro::Task<void> prefetchAroundVerse(int, int) override { co_return; }
};

// A microphone that writes an empty WAV file at once.
class InstantRecorder final : public MicrophoneRecorder {
public:
    // The file in progress; empty when nothing is being recorded.
    QString recording;
    QCoro::Task<MicrophoneAccess> access() override { co_return MicrophoneAccess::granted; }
    QCoro::Task<void> start(QString path, MicrophoneRecordingSettings settings) override
    {
        QFile file(path);
        // The header declares zero bytes of sound, so the file is a well-formed WAV with no
        // samples.
        if (file.open(QIODevice::WriteOnly))
            file.write(wavPcm16Header(settings.sampleRate, settings.channelCount, 0));
        recording = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Takes the path and clears it in one step, so a second stop, or one without a start,
        // yields no recording.
        const QString path = std::exchange(recording, QString());
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    QCoro::Task<void> cancel() override
    {
        // Clearing the path as the file is deleted keeps a later stop from returning a deleted
        // recording.
        QFile::remove(std::exchange(recording, QString()));
        co_return;
    }
    QCoro::Task<void> dispose() override { co_return; }
};

// The scripted clock starts here and stored practice states carry the same time, so tests can
// count elapsed time from it.
inline const UtcTime kZuzedudeT0 = UtcTime::fromMicros(1767225600000000);

struct ZuzedudeFixture {
    GamePageHarness h;
    ScriptedAudio audio;
    std::shared_ptr<FixedVerseAudio> verseAudio = std::make_shared<FixedVerseAudio>();
    // The practice page's clock reads this field at each call, so a test moves time on by changing
    // it.
    UtcTime now = kZuzedudeT0;
    QTemporaryDir recordings;
    bool scripted = true;
    // Holds the replacement builder for as long as the fixture lives or until open is called
    // again.
    std::optional<ScopedGameScreenOverride> row;
    // Set by open and null before it; entry is likewise null until the screen is found.
    GamePlayScreen* page = nullptr;
    ZuzedudeGamePlayScreen* entry = nullptr;

    // Every case starts as a learner who has never practised (the home is the program's).
    explicit ZuzedudeFixture(bool scriptedPractice = true) : scripted(scriptedPractice)
    {
        // Both keys are derived from the current profile, which comes from the harness's services.
        Preferences::shared().remove(lastPassageKey());
        Preferences::shared().remove(practiceStateKey());
    }

    UserAccessProfile profile() { return h.services.get<UserProfileController>().profile(); }
    QString lastPassageKey() { return zuzedudeLastPassageKey(profile()); }
    QString practiceStateKey() { return zuzedudePracticeStateKey(profile()); }
    // Reads the preferences afresh, so it shows what has been written so far, not what a page
    // still holds in memory.
    std::optional<ZuzedudePracticeState> storedState()
    {
        return ZuzedudePracticeState::tryDecode(Preferences::shared().getString(practiceStateKey()));
    }
    std::optional<ZuzedudePassage> storedPassage()
    {
        const auto text = Preferences::shared().getString(lastPassageKey());
        return text ? ZuzedudePassage::tryDecode(*text) : std::nullopt;
    }

    // Genesis 1:1-3 stored as the last passage at `positionMs`, with totals as a practice page leaves them.
    void storePractice(int64_t positionMs, int64_t practiceMs, int64_t replays, int64_t recordings, bool completed)
    {
        ZuzedudePracticeState state;
        state.lastPassageLabel = QStringLiteral("Gen 1:1-3");
        state.lastReferenceLabel = QStringLiteral("Gen 1:2");
        state.lastPositionMs = positionMs;
        state.totalPracticeMs = practiceMs;
        state.replayCycles = replays;
        state.recordCycles = recordings;
        state.updatedAt = kZuzedudeT0;
        // Without completion the field stays unset, which is how an unfinished practice is told
        // from a finished one.
        if (completed)
            state.completedAt = kZuzedudeT0;
        Preferences::shared().setString(practiceStateKey(), state.encode());
        // The position is written in the passage as well as in the state, so the two records
        // agree.
        Preferences::shared().setString(lastPassageKey(), genesis(1, 1, 3, positionMs).encode());
    }

    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        // The builder must be registered before h.open, which creates the screen through it.
        row.emplace(QStringLiteral("zuzedude"), [this](const GameBuildArgs& args) -> QWidget* {
            auto* screen = new ZuzedudeGamePlayScreen(args);
            // With scripted false the setup is skipped and the practice page keeps its real audio,
            // recorder and clock.
            if (scripted)
                screen->setPracticeSetup([this](ZuzedudePracticeArgs& a) {
                    // The page gets a plain pointer to the fixture's player, so the test and the
                    // page share one log.
                    a.audio = &audio;
                    a.bibleAudio = verseAudio;
                    a.clock = [this] { return now; };
                    // The path is copied into the lambdas, so they do not reach back into the
                    // fixture for it. Each call makes a new service with a new recorder.
                    const QString folder = recordings.path();
                    a.makeRecordingService = [folder] {
                        return std::make_unique<ZuzedudeRecordingService>(std::make_unique<InstantRecorder>(),
                                                                          [folder] { return folder; });
                    };
                });
            return screen;
        });
        page = h.open(QStringLiteral("zuzedude"), mode);
        // The entry pointer is looked up at each poll, as the page may not have built its game
        // yet. False means there was no such screen or its check did not end in time.
        return waitUntil([&] {
            entry = page ? qobject_cast<ZuzedudeGamePlayScreen*>(page->game()) : nullptr;
            return entry && !entry->checkingSavedPractice();
        }, std::chrono::seconds(30));
    }

    // Null when no practice page appears, when it is still loading at the time limit, or when its
    // load failed.
    ZuzedudePracticeScreen* practice()
    {
        ZuzedudePracticeScreen* shown = entry ? entry->practicePage() : nullptr;
        waitUntil([&] {
            shown = entry ? entry->practicePage() : nullptr;
            return shown && !shown->loading();
        }, std::chrono::seconds(30));
        return shown && shown->loaded() ? shown : nullptr;
    }

    // Stores `passage` as the last one and resumes it from the continue tile.
    ZuzedudePracticeScreen* resume(const ZuzedudePassage& passage, GamePlayMode mode = GamePlayMode::play)
    {
        // Stored before open, so the passage is already there when the entry screen checks for
        // saved practice.
        Preferences::shared().setString(lastPassageKey(), passage.encode());
        if (!open(mode))
            return nullptr;
        entry->resumeLastPassage();
        return practice();
    }

    // The picker dialog once it shows its books.
    ZuzedudePassagePickerDialog* picker()
    {
        ZuzedudePassagePickerDialog* dialog = nullptr;
        // A dialog counts as ready only with a start verse set, since books alone do not yet give
        // a range to change. Null if the dialog never appears; one that appears but stays unready
        // is still returned.
        waitUntil([&] {
            dialog = h.window.findChild<ZuzedudePassagePickerDialog*>();
            return dialog && !dialog->loading() && dialog->startVerse();
        }, std::chrono::seconds(20));
        return dialog;
    }
    static bool settled(ZuzedudePassagePickerDialog* d)
    {
        return waitUntil([&] { return !d->loading() && d->startVerse(); });
    }

    // The picker driven to book, chapter and range, then Continue.
    bool choose(int bookId, int chapter, int first, int last)
    {
        // Needs a successful open first, as entry is used unchecked.
        entry->choosePassage();
        ZuzedudePassagePickerDialog* d = picker();
        if (!d)
            return false;
        for (const Book& b : d->books())
            if (b.bookId == bookId)
                d->selectBook(b);
        // The new book must have loaded before a chapter is picked, or the choice would be made
        // against the old book's data. A book id missing from the list ends here as false.
        if (!waitUntil([&] { return d->bookId() == bookId && !d->loading() && d->startVerse(); }))
            return false;
        // The chapter already shown is not selected again, so there is no second load to wait for.
        if (d->chapter() != chapter) {
            d->selectChapter(chapter);
            if (!waitUntil([&] { return d->chapter() == chapter && !d->loading() && d->startVerse(); }))
                return false;
        }
        d->selectEndVerse(last);
        d->selectStartVerse(first);
        d->continueButton()->click();
        return true;
    }

    // The Study Scope narrowed to Ruth, a book with no audio on the device.
    void narrowToRuth()
    {
        // Starts from the current scope, so settings other than the corpus and range are kept. The
        // same book at both ends makes a range of one.
        StudyScope ruth = h.scopes().scope();
        ruth.corpus = StudyCorpus::custom;
        ruth.corpora.clear();
        ruth.customStartBook = 31;
        ruth.customEndBook = 31;
        // Runs the update to its end, so the narrowed scope holds when the helper returns.
        runTask(h.scopes().update(ruth));
    }

    static ZuzedudePassage genesis(int chapter, int first, int last, int64_t positionMs = 0)
    {
        ZuzedudePassage p{1, QStringLiteral("Genesis"), QStringLiteral("Gen"), chapter, first, last, {}, positionMs};
        // Both ends are included: genesis(1, 1, 3) lists verses 1, 2 and 3. A last verse before
        // the first leaves the list empty.
        for (int v = first; v <= last; ++v)
            p.verses.append({1, QStringLiteral("Gen"), chapter, v,
                             QStringLiteral("verse:heb:GEN:%1:%2").arg(chapter, 3, 10, QChar(u'0')).arg(v, 3, 10, QChar(u'0'))});
        return p;
    }
};

} // namespace zyv::test
