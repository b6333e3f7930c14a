/*
 * Plays one clip at a time on one of two engines: Qt's media player at speed 1.0, or the stretched
 * player, fed with a decoded clip, at another speed. playVerse resolves the file, stops both
 * engines and starts the one the current speed calls for; later calls go to the stretched player
 * while it holds a clip, else to the media player. m_open marks a clip under way, so late signals
 * leave the state alone, while m_sourcePath outlives a clip's end so that resume can replay it.
 * m_generation tells a slow decode that a later play or stop has overtaken it.
 */
#include "core/audio/desktop_audio_playback_service.h"

#include "core/audio/stretched_clip_player.h"

#include "platform/assets/asset_bundle.h"
#include "platform/audio/audio_output.h"
#include "platform/log/log_categories.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoroSignal>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>

namespace zyv {

namespace {
constexpr auto kAssetPrefix = "asset:";
// How long a start may take before it counts as failed (the FFmpeg back end opens a file in a few
// milliseconds; a stuck device is what this guards against).
constexpr std::chrono::seconds kStartTimeout{10};

QString noSourceMessage() { return QStringLiteral("No playable audio source found."); }
} // namespace

DesktopAudioPlaybackService::DesktopAudioPlaybackService(QObject* parent) : AudioPlaybackService(parent) {}

DesktopAudioPlaybackService::~DesktopAudioPlaybackService() { dispose(); }

std::optional<QString> DesktopAudioPlaybackService::resolveSource(const QString& localPath)
{
    const QString source = localPath.trimmed();
    if (source.isEmpty())
        return std::nullopt;
    if (source.startsWith(QLatin1String(kAssetPrefix))) {
        const QString key = source.mid(int(qstrlen(kAssetPrefix)));
        if (!AssetBundle::exists(key))
            return std::nullopt;
        return QFileInfo(AssetBundle::pathOf(key)).absoluteFilePath();
    }
    const QFileInfo info(source);
    if (!info.isFile())
        return std::nullopt;
    return info.absoluteFilePath();
}

// Creates the media player on first use, so a session that plays only stretched clips never makes
// one. The back end is selected before the player is constructed, because Qt Multimedia loads its
// back end once per process.
void DesktopAudioPlaybackService::ensurePlayer()
{
    if (m_player)
        return;
    selectMediaBackend();
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &DesktopAudioPlaybackService::onPlayerStateChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &DesktopAudioPlaybackService::onMediaStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &DesktopAudioPlaybackService::onPlayerError);
}

QCoro::Task<void> DesktopAudioPlaybackService::playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds position)
{
    setState(AudioPlaybackState::loading);
    // The service may be destroyed while this coroutine is suspended, so members are touched after
    // a wait only once this pointer has been tested.
    QPointer<DesktopAudioPlaybackService> self(this);
    const quint64 generation = ++m_generation;
    try {
        const auto file = resolveSource(metadata.localPath);
        if (!file)
            throw AudioPlaybackException(noSourceMessage());
        // Without a device the back end would report the clip as ended at once, or crash.
        if (m_disposed || !hasAudioOutput())
            throw AudioPlaybackException(QStringLiteral("No audio output device is available."));
        // Both engines are silenced whichever one comes next, as a change of speed may move
        // playback from one to the other.
        if (m_player)
            m_player->stop();
        if (m_stretched)
            m_stretched->stop();
        m_sourcePath = *file;
        m_open = true;
        m_pendingSeekMs.reset();
        if (m_speed != 1.0) {
            // The old clip is already stopped here, so there is silence while the new one decodes.
            auto clip = co_await StretchedClipPlayer::decode(*file);
            // A later play or a stop while it decoded has the last word.
            if (!self || generation != m_generation || m_disposed)
                co_return;
            if (!m_stretched) {
                m_stretched = new StretchedClipPlayer(this);
                connect(m_stretched, &StretchedClipPlayer::finished, this,
                        &DesktopAudioPlaybackService::onStretchedFinished);
                connect(m_stretched, &StretchedClipPlayer::failed, this, &DesktopAudioPlaybackService::onStretchedFailed);
            }
            if (!m_stretched->play(std::move(clip), std::max<qint64>(0, position.count()), m_speed))
                throw AudioPlaybackException(QStringLiteral("Unable to start audio for ") + metadata.id + QLatin1Char('.'));
        } else {
            ensurePlayer();
            // The default device is read again for each clip, so a newly chosen output takes
            // effect from the next clip.
            m_output->setDevice(QMediaDevices::defaultAudioOutput());
            // A start position is applied twice: right after setSource, and again once the media
            // reports that it is loaded, in case the player ignored the first call. A start at
            // 1500 ms leaves 1500 pending until then; a start at 0 leaves nothing pending.
            if (position.count() > 0)
                m_pendingSeekMs = position.count();
            m_player->setSource(QUrl::fromLocalFile(*file));
            applySpeed();
            if (m_pendingSeekMs)
                m_player->setPosition(*m_pendingSeekMs);
            m_player->play();
            if (m_player->error() != QMediaPlayer::NoError)
                throw AudioPlaybackException(m_player->errorString().isEmpty() ? noSourceMessage()
                                                                               : m_player->errorString());
            // If play() has already reached PlayingState, startSettled was emitted before anyone
            // listened, and waiting for it would only run into the ten-second timeout.
            if (m_player->playbackState() != QMediaPlayer::PlayingState) {
                const auto settled = co_await qCoro(this, &DesktopAudioPlaybackService::startSettled, kStartTimeout);
                if (!self)
                    co_return;
                // The wait has three outcomes: no value means the timeout passed, an empty text
                // means playback began, and any other text is the player's error message.
                if (!settled)
                    throw AudioPlaybackException(QStringLiteral("Unable to start audio for ") + metadata.id +
                                                 QLatin1Char('.'));
                if (!settled->isEmpty())
                    throw AudioPlaybackException(*settled);
            }
        }
    } catch (const AudioPlaybackException&) {
        // The pointer is tested before the member is read, since the service may be gone. An
        // overtaken request still throws to its own caller, but must not put its error over the
        // state of the newer one.
        if (self && generation == m_generation) {
            m_open = false;
            setState(AudioPlaybackState::error);
        }
        throw;
    }
    setState(AudioPlaybackState::playing);
}

bool DesktopAudioPlaybackService::stretching() const { return m_stretched && m_stretched->isOpen(); }

void DesktopAudioPlaybackService::onStretchedFinished()
{
    if (!m_open)
        return;
    // The clip stays decoded, so resume plays it again.
    m_open = false;
    setState(AudioPlaybackState::stopped);
}

void DesktopAudioPlaybackService::onStretchedFailed(const QString& message)
{
    qCWarning(lcServices) << "audio playback failed:" << message;
    if (m_open) {
        m_open = false;
        setState(AudioPlaybackState::error);
    }
}

void DesktopAudioPlaybackService::onPlayerStateChanged()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        // The back end may drop the rate when it (re)starts.
        applySpeed();
        emit startSettled(QString());
    }
}

void DesktopAudioPlaybackService::onMediaStatusChanged()
{
    const auto status = m_player->mediaStatus();
    // The pending position is used once and then cleared; otherwise a later buffering report in
    // the same clip would jump back to the start position.
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && m_pendingSeekMs) {
        m_player->setPosition(*m_pendingSeekMs);
        m_pendingSeekMs.reset();
    }
    if (status == QMediaPlayer::EndOfMedia && m_open) {
        // The source is kept, so resume plays the clip again.
        m_open = false;
        setState(AudioPlaybackState::stopped);
    }
    // An unreadable clip can arrive here as well as through errorOccurred. Whichever comes second
    // finds m_open false and leaves the state as it is.
    if (status == QMediaPlayer::InvalidMedia)
        onPlayerError();
}

void DesktopAudioPlaybackService::onPlayerError()
{
    QString message = m_player->errorString();
    if (message.isEmpty())
        message = noSourceMessage();
    qCWarning(lcServices) << "audio playback failed:" << message;
    if (m_open) {
        m_open = false;
        // While a start is loading, the error state is left to playVerse, which learns of the
        // failure from the player's error or from startSettled and sets the state in its handler.
        if (state() != AudioPlaybackState::loading)
            setState(AudioPlaybackState::error);
    }
    emit startSettled(message);
}

void DesktopAudioPlaybackService::applySpeed()
{
    // The media player plays clips at normal speed only; the stretched player does the rest.
    if (m_player)
        m_player->setPlaybackRate(1.0);
}

QCoro::Task<void> DesktopAudioPlaybackService::pause()
{
    if (m_open && stretching()) {
        m_stretched->pause();
        setState(AudioPlaybackState::paused);
    } else if (m_player && m_open) {
        m_player->pause();
        setState(AudioPlaybackState::paused);
    }
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::resume()
{
    // An ended clip still has its path and can be replayed, but after stop() the path is empty and
    // resume does nothing.
    if (m_sourcePath.isEmpty() || m_disposed || (!m_player && !stretching()))
        co_return;
    if (!hasAudioOutput())
        throw AudioPlaybackException(QStringLiteral("No audio output device is available."));
    // Set again because the end of a clip clears it; without this the next end would be ignored
    // and the state would stay at playing.
    m_open = true;
    if (stretching()) {
        m_stretched->resume();
    } else {
        m_player->play();
        applySpeed();
    }
    setState(AudioPlaybackState::playing);
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::seek(std::chrono::milliseconds position)
{
    if (m_open && stretching())
        m_stretched->seek(std::max<qint64>(0, position.count()));
    else if (m_player && m_open)
        m_player->setPosition(std::max<qint64>(0, position.count()));
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::stop()
{
    // Counted even when nothing is playing, so that a start still decoding its clip gives up when
    // it resumes.
    ++m_generation;
    if (!m_sourcePath.isEmpty() && (m_player || m_stretched)) {
        // Cleared before the players are stopped, so signals raised by stopping them are not taken
        // for the end of a clip or a failure.
        m_open = false;
        if (m_player) {
            m_player->stop();
            m_player->setSource(QUrl());
        }
        if (m_stretched)
            m_stretched->stop();
        m_sourcePath.clear();
        m_pendingSeekMs.reset();
        setState(AudioPlaybackState::stopped);
    }
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::setPlaybackSpeed(double speed)
{
    m_speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    // A stretched clip follows the new speed at once and stays on its engine even at 1.0; a clip
    // on the media player keeps its pace, and the new value chooses the engine at the next
    // playVerse.
    if (stretching())
        m_stretched->setSpeed(m_speed);
    co_return;
}

double DesktopAudioPlaybackService::effectivePlaybackSpeed() const
{
    if (stretching())
        return m_speed;
    // With 1.5 set during a normal-speed clip this gives 1.0 until that clip ends or is stopped,
    // then 1.5 for the next one.
    return m_open ? 1.0 : m_speed;
}

std::chrono::milliseconds DesktopAudioPlaybackService::position() const
{
    if (stretching())
        return std::chrono::milliseconds(m_stretched->positionMs());
    if (m_player && !m_sourcePath.isEmpty())
        // An ended clip is at its end, where the player has gone back to the start.
        return !m_open && state() == AudioPlaybackState::stopped ? duration()
                                                                 : std::chrono::milliseconds(m_player->position());
    return {};
}

std::chrono::milliseconds DesktopAudioPlaybackService::duration() const
{
    if (stretching())
        return std::chrono::milliseconds(m_stretched->durationMs());
    if (m_player && !m_sourcePath.isEmpty())
        return std::chrono::milliseconds(m_player->duration());
    return {};
}

void DesktopAudioPlaybackService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_open = false;
    if (m_player) {
        // Disconnected first, so that stopping the player does not call back into a
        // half-dismantled service. The player goes before the output it was given, and m_disposed
        // makes later plays fail and later resumes do nothing.
        m_player->disconnect(this);
        m_player->stop();
        delete m_player;
        m_player = nullptr;
    }
    delete m_output;
    m_output = nullptr;
    delete m_stretched;
    m_stretched = nullptr;
    m_sourcePath.clear();
}

} // namespace zyv

#include "moc_desktop_audio_playback_service.cpp"

#include "moc_audio_playback_service.cpp"
