// Stand-in until study help lands: nothing is ever held.
#include "features/play/game_flow/study_help.h"

#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

StudyHelpController::StudyHelpController(QObject* parent) : ChangeNotifier(parent) {}
StudyHelpController::~StudyHelpController() = default;
void StudyHelpController::hold() {}
void StudyHelpController::resume() {}
void StudyHelpController::runOrDefer(std::function<void()> callback)
{
    if (!m_disposed)
        callback();
}
void StudyHelpController::dismissPending() {}
void StudyHelpController::dispose() { m_disposed = true; }

struct StudyHelpBoundary::Impl {};

StudyHelpBoundary::StudyHelpBoundary(bool enabled, bool requiresContinue, QWidget* child, QWidget* parent)
    : QWidget(parent), m_enabled(enabled), m_requiresContinue(requiresContinue), m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 1);
}
StudyHelpBoundary::~StudyHelpBoundary() = default;
bool StudyHelpBoundary::held() const { return false; }
StudyHelpController* StudyHelpBoundary::controller() const { return nullptr; }
StudyHelpController* StudyHelpBoundary::controllerOf(const QWidget*) { return nullptr; }

namespace {
class ImmediateTimer final : public GameFeedbackTimer {
public:
    ImmediateTimer(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, callback = std::move(callback)] {
            m_fired = true;
            callback();
        });
        m_timer.start(delay);
    }
    bool isActive() const override { return !m_fired && m_timer.isActive(); }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
    bool m_fired = false;
};
} // namespace

std::unique_ptr<GameFeedbackTimer> gameFeedbackTimer(QWidget*, std::chrono::milliseconds delay,
                                                     std::function<void()> callback)
{
    return std::make_unique<ImmediateTimer>(delay, std::move(callback));
}

} // namespace zyv
