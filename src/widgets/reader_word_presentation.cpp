/*
 * Computes the fill colour of a selection and runs the timed pulse of a revealed word. RevealPulse
 * holds one word id at a time: start sets it, the animation emits tick for it, and value turns the
 * animation's progress into a strength for that id alone. The id is cleared before the closing
 * signals go out, so a repaint they cause sees no pulse.
 */
#include "widgets/reader_word_presentation.h"

#include <cmath>
#include <numbers>

namespace zyv {

bool reducedMotionRequested() { return qEnvironmentVariable("ZYV_REDUCED_MOTION") == QLatin1String("1"); }

QColor selectionFill(const QColor& primary, const QColor& background, double pulse)
{
    // A primary channel of 1 over a background of 0 gives 0.1 at pulse 0 and 0.22 at pulse 1; the
    // result is already blended, hence opaque.
    const double a = 0.1 + 0.12 * pulse;
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(primary.redF(), background.redF())), float(mix(primary.greenF(), background.greenF())),
                            float(mix(primary.blueF(), background.blueF())), 1.0f);
}

RevealPulse::RevealPulse(QObject* parent)
    : QObject(parent)
{
}

QVariantAnimation* RevealPulse::animation()
{
    // Created on first use: most words are never revealed.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(kDurationMs);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this] {
            if (m_wordId)
                emit tick(*m_wordId);
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            if (const auto id = m_wordId) {
                m_wordId.reset();
                emit tick(*id);
                emit finished(*id);
            }
        });
    }
    return m_animation;
}

void RevealPulse::start(int64_t wordId)
{
    if (m_animation)
        m_animation->stop();
    if (reducedMotionRequested()) {
        m_wordId.reset();
        emit finished(wordId);
        return;
    }
    m_wordId = wordId;
    animation()->start();
}

void RevealPulse::stop()
{
    const auto id = m_wordId;
    m_wordId.reset();
    if (m_animation)
        m_animation->stop();
    if (id)
        emit tick(*id);
}

bool RevealPulse::isRunning() const { return m_animation && m_animation->state() == QAbstractAnimation::Running; }

double RevealPulse::value(int64_t wordId) const
{
    if (!isRunning() || m_wordId != wordId || reducedMotionRequested())
        return 0;
    const double t = m_animation->currentValue().toDouble();
    // Starts and ends at 0, so the pulse joins the resting state without a jump: t = 1/6, 1/2 and
    // 5/6 give 1, t = 1/3 and 2/3 give 0.
    return (1 - std::cos(6 * std::numbers::pi * t)) / 2;
}

} // namespace zyv

#include "moc_reader_word_presentation.cpp"
