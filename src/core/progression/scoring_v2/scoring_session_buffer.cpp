/*
 * Keeps a session's per-prompt bookkeeping in memory and runs its queued local writes one pass at
 * a time. A presentation and attempt index lead to a generated question key, and that key leads to
 * the timing and the probe draw. Assist marks are kept by presentation, so they reach timings made
 * before and after the mark. Each flush appends a pass to the chain, and a pass skips the keys
 * that earlier passes completed.
 */
#include "core/progression/scoring_v2/scoring_session_buffer.h"

#include "core/progression/scoring_v2/scoring_attempt_diagnostic.h"
#include "core/progression/scoring_v2/scoring_practice_selection.h"

#include <QPointer>

namespace zyv {

namespace {

QCoro::Task<> completed()
{
    co_return;
}

QCoro::Task<> ignoringFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // The failure stays with the pass; callers who need it await flushLocalProgress.
    }
}

} // namespace

ScoringSessionBuffer::ScoringSessionBuffer() : ScoringSessionBuffer(Options{}) {}

// m_uuids must stay declared before m_sessionId, because members initialise in declaration order
// and the session ID is drawn from it. Both chains start with a finished task, so the first pass
// has something to await.
ScoringSessionBuffer::ScoringSessionBuffer(Options options, QObject* parent)
    : QObject(parent), m_origin(std::move(options.origin)), m_writeGuard(std::move(options.writeGuard)),
      m_uuids(options.uuids ? std::move(options.uuids) : defaultScoringUuidSource()), m_sessionId(m_uuids()),
      m_evidenceChain(completed()), m_localWriteChain(completed())
{
}

ScoringSessionBuffer::~ScoringSessionBuffer() = default;

QString ScoringSessionBuffer::questionKey(const QString& presentation, int attemptIndex)
{
    const auto pair = std::make_pair(presentation, attemptIndex);
    auto it = m_questionKeys.find(pair);
    if (it == m_questionKeys.end())
        it = m_questionKeys.insert(pair, m_uuids());
    return *it;
}

// The timing is held by shared_ptr, so the returned reference stays valid when the hash grows and
// moves its entries.
ScoringPromptTiming& ScoringSessionBuffer::timingFor(const QString& questionKey)
{
    auto it = m_timings.find(questionKey);
    if (it == m_timings.end())
        it = m_timings.insert(questionKey, std::make_shared<ScoringPromptTiming>());
    return **it;
}

ScoringPromptTiming* ScoringSessionBuffer::existingTiming(const QString& questionKey)
{
    const auto it = m_timings.constFind(questionKey);
    return it == m_timings.constEnd() ? nullptr : it->get();
}

ScoringPromptTiming& ScoringSessionBuffer::timingForPresentation(const QString& presentation, int attemptIndex)
{
    ScoringPromptTiming& timing = timingFor(questionKey(presentation, attemptIndex));
    const auto assist = m_assistedPresentations.constFind(presentation);
    if (assist != m_assistedPresentations.constEnd())
        timing.assistance(*assist);
    return timing;
}

void ScoringSessionBuffer::assistPresentation(const QString& presentation, const QString& reason)
{
    m_assistedPresentations.insert(presentation, reason);
    // Attempts of one presentation have separate keys, so the whole hash is searched; the mark
    // stored above serves timings made later.
    for (auto it = m_questionKeys.cbegin(); it != m_questionKeys.cend(); ++it) {
        if (it.key().first != presentation)
            continue;
        ScoringPromptTiming* timing = existingTiming(*it);
        if (timing && !timing->isFinished())
            timing->assistance(reason);
    }
}

bool ScoringSessionBuffer::attachProbeDelivery(const QString& questionKey, const json& draw, const json& delivery)
{
    if (m_capturedEvidence.contains(questionKey))
        return false;
    const auto stored = m_probeDraws.constFind(questionKey);
    const json none;
    // An unknown key counts as a null drawId, so a draw with an ID is refused unless the same ID
    // was stored for this key first.
    const json& storedDrawId = stored == m_probeDraws.constEnd() ? none : stored->value("drawId", none);
    const json& drawId = draw.value("drawId", none);
    if (storedDrawId != drawId)
        return false;
    if (stored != m_probeDraws.constEnd() && stored->contains("delivery"))
        return false;
    if (delivery.value("drawId", none) != drawId)
        return false;
    const std::string key = questionKey.toStdString();
    if (delivery.value("questionId", none) != json(key) || delivery.value("sessionId", none) != json(m_sessionId.toStdString()))
        return false;
    json copy = draw;
    copy["delivery"] = delivery;
    m_probeDraws.insert(questionKey, copy);
    return true;
}

void ScoringSessionBuffer::queueLocalProgress(const QString& key, LocalWrite write)
{
    bool registered = false;
    for (const auto& entry : m_localWrites)
        registered = registered || entry.first == key;
    if (!registered)
        m_localWrites.emplace_back(key, std::move(write));
    // The pass runs even when the key was already registered, so queueing it again retries a write
    // that failed.
    spawn(ignoringFailure(flushLocalProgress()), "local progress pass");
}

QCoro::Task<> ScoringSessionBuffer::flushLocalProgress()
{
    const SharedTask<void> previous = m_localWriteChain;
    m_localWriteChain = SharedTask<void>(localPass(QPointer<ScoringSessionBuffer>(this), previous));
    return m_localWriteChain.get();
}

// Static, with a QPointer, because the buffer may be destroyed while the pass is suspended; self
// is tested again after each await.
QCoro::Task<> ScoringSessionBuffer::localPass(QPointer<ScoringSessionBuffer> self, SharedTask<void> previous)
{
    try {
        co_await previous.get();
    } catch (...) {
        // A failed earlier pass does not stop this one; its keys are tried again here.
    }
    if (!self)
        co_return;
    // A copy, since a write queued during an await can reallocate m_localWrites; it also keeps the
    // running callable alive.
    const auto entries = self->m_localWrites;
    for (const auto& [key, write] : entries) {
        if (!self)
            co_return;
        if (self->m_completedLocalWrites.contains(key))
            continue;
        if (self->m_writeGuard)
            self->m_writeGuard();
        co_await write();
        if (!self)
            co_return;
        // If the guard throws here, the key is not marked complete and a later pass runs the write
        // again, so a write must bear repetition.
        if (self->m_writeGuard)
            self->m_writeGuard();
        self->m_completedLocalWrites.insert(key);
    }
}

bool ScoringSessionBuffer::hasPending() const
{
    for (auto it = m_capturedEvidence.cbegin(); it != m_capturedEvidence.cend(); ++it) {
        if (!m_savedKeys.contains(it.key()))
            return true;
    }
    return false;
}

} // namespace zyv

#include "moc_scoring_session_buffer.cpp"
