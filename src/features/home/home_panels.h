#pragma once

#include "features/home/home_dashboard_model.h"

#include <QFrame>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;
class QVBoxLayout;

namespace zyv {

class HomeStudyScope;
struct UserAccessProfile;

// A rounded card painted in the theme's colours at paint time (style sheets would cascade into the
// rows and take the theme's palette from them). Tinted tones also give their text colour.
class HomeCard : public QFrame {
public:
    enum class Tone { surface, chip, tertiary, secondary };
    explicit HomeCard(Tone tone, QWidget* parent = nullptr);
    Tone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone m_tone;
};

// A card with an icon and a title in one line and its rows below; `body` is where they go.
QWidget* homeSectionPanel(const QString& icon, const QString& title, QVBoxLayout** body, const QString& objectName);
// A row: icon, title above subtitle, and a text button that runs `onPressed`.
QWidget* homeActionRow(const QString& key, const QString& icon, const QString& title, const QString& subtitle,
                       const QString& actionLabel, std::function<void()> onPressed);
// Pushes a named route from the navigator that holds `from`.
void homePush(QWidget* from, const QString& route, QVariant argument = {});

QWidget* homeHeader(const UserAccessProfile& profile, std::function<void()> refresh);
QWidget* homeContinuePanel(const HomeDashboardModel& model);
QWidget* homeNextStepsPanel(const HomeDashboardModel& model, const HomeStudyScope* scope);
QWidget* homeProgressionPanel(const HomeDashboardModel& model);
QWidget* homeFieldScoreGrid(const HomeDashboardModel& model);
// "More": collapsible, its open state kept by the caller across rebuilds.
QWidget* homeMorePanel(bool* expanded);

// The grid's cell texts.
QString homeLegacyScoreLabel(const ProgressionProfileReadModel& progression, BiblicalLanguage language,
                             LanguageSkill skill);
QString homeProjectedScoreLabel(const std::optional<ScoreSnapshot>& snapshot, BiblicalLanguage language,
                                LanguageSkill skill);
// Under the policy every field but Aramaic and Greek comprehension shows its projected score.
bool homeCellUsesProjection(bool usesScorePolicy, BiblicalLanguage language, LanguageSkill skill);

} // namespace zyv
