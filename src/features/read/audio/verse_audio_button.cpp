/*
 * Shows a speaker or stop button for one verse and decides when it can be seen. A changed verse or
 * a replaced audio service starts an asynchronous lookup whose answer sets the availability flag,
 * while the playback state is handed in from outside. Both routes end in refresh, which derives
 * the button's look from those two fields. A click is only passed on as a signal, so playing and
 * stopping are left to whoever listens.
 */
#include "features/read/audio/verse_audio_button.h"

#include "ui/service_container.h"
#include "core/audio/bible_audio_service.h"
#include "platform/async/spawn.h"
#include "shared/widgets/themed_icon.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

namespace zyv {

VerseAudioButton::VerseAudioButton(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_button(new QToolButton(this))
{
    setObjectName(QStringLiteral("verseAudio"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button->setObjectName(QStringLiteral("verseAudioButton"));
    m_button->setAutoRaise(true);
    m_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &VerseAudioButton::pressed);
    if (m_services.isRegistered<BibleAudioService>())
        connect(&m_services.changes<BibleAudioService>(), &ServiceEntrySignal::changed, this,
                &VerseAudioButton::followService);
    refresh();
    followService();
}

VerseAudioButton::~VerseAudioButton() = default;

void VerseAudioButton::followService()
{
    std::shared_ptr<BibleAudioService> current =
        m_services.isRegistered<BibleAudioService>() ? m_services.getShared<BibleAudioService>() : nullptr;
    // Until a first check has run, an equal pointer does not end the call: with no service both
    // are null, and checkAvailability must still run once.
    if (current == m_service && m_checks > 0)
        return;
    m_service = std::move(current);
    checkAvailability();
}

void VerseAudioButton::setVerse(std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse)
{
    if (bookId == m_bookId && chapter == m_chapter && verse == m_verse)
        return;
    m_bookId = bookId;
    m_chapter = chapter;
    m_verse = verse;
    checkAvailability();
}

void VerseAudioButton::setPlaybackState(AudioPlaybackState state)
{
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

void VerseAudioButton::checkAvailability()
{
    // Raising the counter first makes a lookup still under way stale, even when this call returns
    // early below.
    const uint64_t check = ++m_checks;
    m_available = false;
    refresh();
    if (!m_bookId || !m_chapter || !m_verse || !m_service)
        return;
    // The lambda captures nothing, because captures would die with the temporary lambda while the
    // coroutine is suspended; parameters live in its frame. The shared pointer keeps the service
    // alive across the await, and the QPointer tells whether the button still exists.
    spawn([](QPointer<VerseAudioButton> self, std::shared_ptr<BibleAudioService> service, uint64_t check, int bookId,
             int chapter, int verse) -> QCoro::Task<> {
        bool available = false;
        try {
            available = co_await service->hasAudioForVerse(bookId, chapter, verse);
        } catch (...) {
            available = false;   // a failing lookup hides the button
        }
        if (!self)
            co_return;
        // A later verse (or service) has asked since: this answer belongs to an earlier one.
        if (check == self->m_checks) {
            self->m_available = available;
            self->refresh();
        }
        emit self->availabilityChecked();
    }(QPointer<VerseAudioButton>(this), m_service, check, *m_bookId, *m_chapter, *m_verse),
          "verse audio availability");
}

void VerseAudioButton::refresh()
{
    const bool playing = m_state == AudioPlaybackState::playing;
    const bool loading = m_state == AudioPlaybackState::loading;
    // A verse change while audio plays resets m_available, yet the button stays, so the sound can
    // still be stopped.
    setVisible(m_available || playing || loading);
    const QString tip = playing ? QStringLiteral("Stop verse audio") : QStringLiteral("Verse audio");
    m_button->setToolTip(tip);
    m_button->setAccessibleName(tip);
    setThemedIcon(m_button, playing ? QStringLiteral("stop") : QStringLiteral("volume_up"), 24);
    m_button->setEnabled(!loading);
}

} // namespace zyv

#include "moc_verse_audio_button.cpp"
