#include "app/shell/home_environment.h"

#include "features/home/home_study_scope.h"
#include "features/play/models/game_catalog.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "ui/service_container.h"

#include <QPointer>

namespace zyv {

namespace {

class ControllerStudyScope final : public HomeStudyScope {
public:
    explicit ControllerStudyScope(StudyScopeController* controller) : m_controller(controller) {}

    ChangeNotifier* notifier() const override { return m_controller; }
    QString summary() const override { return m_controller ? m_controller->summary() : QString(); }
    std::optional<int64_t> poolCount() const override
    {
        return m_controller ? m_controller->poolCount() : std::nullopt;
    }
    bool isCounting() const override { return m_controller && m_controller->isCountingPool(); }
    StudyScopeFilter verseFilter() const override
    {
        StudyScope scope = m_controller ? m_controller->scope() : StudyScope{};
        StudyScopeChanges changes;
        changes.formSource = StudyFormSource::context;
        return scope.copyWith(changes).toFilter();
    }

private:
    QPointer<StudyScopeController> m_controller;
};

} // namespace

HomeEnvironment homeEnvironmentFrom(ServiceContainer& services)
{
    HomeEnvironment env;
    for (const auto& game : GameCatalog::games())
        env.games.push_back({game.id, game.title, gameCategoryTitle(game.category)});
    auto* controller = services.isRegistered<StudyScopeController>() ? services.find<StudyScopeController>() : nullptr;
    env.studyScope = std::make_shared<ControllerStudyScope>(controller);
    return env;
}

} // namespace zyv
