#pragma once

#include "core/audio/audio_playback_service.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QToolButton;

namespace zyv {

class BibleAudioService;
class ServiceContainer;

// The reader's verse audio button: shown only when the verse has audio or audio is playing or
// loading; a stop button while playing ("Stop verse audio"), a speaker otherwise ("Verse audio"),
// disabled while loading. Availability is asked of the container's BibleAudioService whenever the
// verse or the service changes; only the latest answer counts. Hidden, it takes no room.
class VerseAudioButton : public QWidget {
    Q_OBJECT
public:
    VerseAudioButton(ServiceContainer& services, QWidget* parent = nullptr);
    ~VerseAudioButton() override;

    void setVerse(std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse);
    void setPlaybackState(AudioPlaybackState state);

    bool isAvailable() const { return m_available; }
    AudioPlaybackState playbackState() const { return m_state; }
    QToolButton* button() const { return m_button; }

signals:
    void pressed();
    // An availability answer was applied (or dropped as stale); for tests and the bar's layout.
    void availabilityChecked();

private:
    void followService();
    void checkAvailability();
    void refresh();

    ServiceContainer& m_services;
    QToolButton* m_button;
    std::shared_ptr<BibleAudioService> m_service;
    std::optional<int> m_bookId, m_chapter, m_verse;
    AudioPlaybackState m_state = AudioPlaybackState::idle;
    bool m_available = false;
    uint64_t m_checks = 0;
};

} // namespace zyv
