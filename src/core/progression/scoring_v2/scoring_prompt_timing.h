#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zyv {

// The frozen measurement of one prompt, copied into its evidence record.
struct ScoringTimingSample {
    std::optional<int64_t> activeDurationMs;   // none when the prompt never became ready
    QStringList reasons;                        // invalidation reasons, ascending
    bool assisted = false;
    QString inputClass;
    QString deviceClass;

    bool operator==(const ScoringTimingSample&) const = default;
};

// Active answering time of one prompt: time counts only after the prompt was rendered and only
// while nothing blocks the learner. Finishing freezes it into a sample; later calls change nothing.
class ScoringPromptTiming {
public:
    using ElapsedMilliseconds = std::function<int64_t()>;

    // Without a clock, a stopwatch started now.
    explicit ScoringPromptTiming(ElapsedMilliseconds elapsedMilliseconds = {});

    void ready();
    void setBlocked(const QString& reason, bool blocked);
    void assistance(const QString& reason);
    ScoringTimingSample finish(bool answered = true);
    // How the learner answered ("mouse", "touch", "keyboard", "unknown") and on what kind of device;
    // set by the prompt's observer, ignored once finished.
    void setInputClass(const QString& inputClass);
    void setDeviceClass(const QString& deviceClass);

    bool isReady() const { return m_isReady; }
    bool assisted() const { return m_assisted; }
    bool isFinished() const { return m_sample.has_value(); }
    const std::optional<ScoringTimingSample>& sample() const { return m_sample; }
    const QString& inputClass() const { return m_inputClass; }
    const QString& deviceClass() const { return m_deviceClass; }

private:
    int64_t now() const;
    void accumulate();
    void addReason(const QString& reason);

    ElapsedMilliseconds m_clock;
    QElapsedTimer m_stopwatch;
    QSet<QString> m_blockers;
    QStringList m_reasons;
    std::optional<int64_t> m_activeSince;
    int64_t m_activeMs = 0;
    bool m_isReady = false;
    bool m_assisted = false;
    QString m_inputClass = QStringLiteral("unknown");
    QString m_deviceClass = QStringLiteral("unknown");
    std::optional<ScoringTimingSample> m_sample;
};

} // namespace zyv
