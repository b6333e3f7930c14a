#include "core/audio/desktop_audio_playback_service.h"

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
    QPointer<DesktopAudioPlaybackService> self(this);
    try {
        const auto file = resolveSource(metadata.localPath);
        if (!file)
            throw AudioPlaybackException(noSourceMessage());
        // Without a device the back end would report the clip as ended at once, or crash.
        if (m_disposed || !hasAudioOutput())
            throw AudioPlaybackException(QStringLiteral("No audio output device is available."));
        ensurePlayer();
        m_player->stop();
        m_output->setDevice(QMediaDevices::defaultAudioOutput());
        m_sourcePath = *file;
        m_isWav = file->toLower().endsWith(QLatin1String(".wav"));
        m_open = true;
        m_pendingSeekMs.reset();
        if (position.count() > 0)
            m_pendingSeekMs = position.count();
        m_player->setSource(QUrl::fromLocalFile(*file));
        applySpeed();
        if (m_pendingSeekMs)
            m_player->setPosition(*m_pendingSeekMs);
        m_player->play();
        if (m_player->error() != QMediaPlayer::NoError)
            throw AudioPlaybackException(m_player->errorString().isEmpty() ? noSourceMessage() : m_player->errorString());
        if (m_player->playbackState() != QMediaPlayer::PlayingState) {
            const auto settled = co_await qCoro(this, &DesktopAudioPlaybackService::startSettled, kStartTimeout);
            if (!self)
                co_return;
            if (!settled)
                throw AudioPlaybackException(QStringLiteral("Unable to start audio for ") + metadata.id + QLatin1Char('.'));
            if (!settled->isEmpty())
                throw AudioPlaybackException(*settled);
        }
    } catch (const AudioPlaybackException&) {
        if (self)
            setState(AudioPlaybackState::error);
        throw;
    }
    setState(AudioPlaybackState::playing);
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
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && m_pendingSeekMs) {
        m_player->setPosition(*m_pendingSeekMs);
        m_pendingSeekMs.reset();
    }
    if (status == QMediaPlayer::EndOfMedia && m_open) {
        // The source is kept, so resume plays the clip again.
        m_open = false;
        setState(AudioPlaybackState::stopped);
    }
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
        if (state() != AudioPlaybackState::loading)
            setState(AudioPlaybackState::error);
    }
    emit startSettled(message);
}

void DesktopAudioPlaybackService::applySpeed()
{
    if (!m_player)
        return;
    m_player->setPlaybackRate(m_isWav ? m_speed : 1.0);
}

QCoro::Task<void> DesktopAudioPlaybackService::pause()
{
    if (m_player && m_open) {
        m_player->pause();
        setState(AudioPlaybackState::paused);
    }
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::resume()
{
    if (m_player && !m_sourcePath.isEmpty() && !m_disposed) {
        if (!hasAudioOutput())
            throw AudioPlaybackException(QStringLiteral("No audio output device is available."));
        m_open = true;
        m_player->play();
        applySpeed();
        setState(AudioPlaybackState::playing);
    }
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::seek(std::chrono::milliseconds position)
{
    if (m_player && m_open)
        m_player->setPosition(std::max<qint64>(0, position.count()));
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::stop()
{
    if (m_player && !m_sourcePath.isEmpty()) {
        m_open = false;
        m_player->stop();
        m_player->setSource(QUrl());
        m_sourcePath.clear();
        m_isWav = false;
        m_pendingSeekMs.reset();
        setState(AudioPlaybackState::stopped);
    }
    co_return;
}

QCoro::Task<void> DesktopAudioPlaybackService::setPlaybackSpeed(double speed)
{
    m_speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    applySpeed();
    co_return;
}

double DesktopAudioPlaybackService::effectivePlaybackSpeed() const
{
    return m_open && !m_isWav ? 1.0 : m_speed;
}

void DesktopAudioPlaybackService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_open = false;
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
        delete m_player;
        m_player = nullptr;
    }
    delete m_output;
    m_output = nullptr;
    m_sourcePath.clear();
}

} // namespace zyv
