#pragma once

#include "shared/widgets/app_button.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace zyv {

class BibleRepository;

// "See Example": finds a short verse that uses the word and opens it in the reader. A game is
// told when the search starts and, once the example page is closed again, how long the learner
// spent (searching and reading together), so that it can leave that time out of its timing.
class SeeExampleButton final : public AppButton {
    Q_OBJECT
public:
    static inline const QString kProgressRouteName = QStringLiteral("see-example-progress");

    SeeExampleButton(BibleRepository* repository, QString strongsKey, std::function<void()> onStart = {},
                     std::function<void(std::chrono::milliseconds)> onEnd = {}, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    const QString& strongsKey() const { return m_key; }
    // A screen that keeps one button across its questions gives it each question's word; a search
    // already running keeps the word it was started for.
    void setStrongsKey(QString strongsKey);
    // The clock the visit is measured by; a game passes its own so that both agree. Default: a
    // steady clock.
    using Clock = std::function<std::chrono::milliseconds()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // What a press does; ends after the example page was closed (or the search failed).
    QCoro::Task<> showExample();

private:
    void refresh();

    BibleRepository* m_repository;
    QString m_key;
    std::function<void()> m_onStart;
    std::function<void(std::chrono::milliseconds)> m_onEnd;
    Clock m_clock;
    bool m_busy = false;
};

} // namespace zyv
