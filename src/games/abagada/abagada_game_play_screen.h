#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "games/abagada/abagada_card_pack.h"
#include "games/abagada/abagada_loop_screen.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace zyv {

class AbagadaCardPackRepository;
class GameAppBar;
class ServiceContainer;

// One language of the choice: a card with its icon and name; a language the pack does not
// enable ignores taps.
class AbagadaLanguageButton final : public QAbstractButton {
    Q_OBJECT
public:
    AbagadaLanguageButton(QString language, bool enabled, QWidget* parent = nullptr);
    const QString& language() const { return m_language; }
    QSize sizeHint() const override;

signals:
    void selected(const QString& language);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_language;
};

// The page that asks for a language when the study scope covers all of them.
class AbagadaLanguageChoice final : public QWidget {
    Q_OBJECT
public:
    explicit AbagadaLanguageChoice(const AbagadaCardPack& pack, QWidget* parent = nullptr);
    AbagadaLanguageButton* button(const QString& language) const;

signals:
    void selected(const QString& language);

private:
    std::vector<AbagadaLanguageButton*> m_buttons;
};

// ABAGADA's entry: it finds or downloads the card pack, asks for a language when the scope names
// none, and then hands over to the loop screen for the rest of the game.
class AbagadaGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    // `packs`: the card packs to read (a test's); none takes the container's, or makes one.
    explicit AbagadaGamePlayScreen(const GameBuildArgs& args, AbagadaLoopScreenOptions options = {},
                                   std::shared_ptr<AbagadaCardPackRepository> packs = nullptr,
                                   QWidget* parent = nullptr);
    ~AbagadaGamePlayScreen() override;

    // The scope's language: "hebrew", "aramaic", "greek", or none for all languages.
    static std::optional<QString> scopeLanguage(const StudyScope& scope);
    static std::optional<int> levelLimit(const StudyScope& scope);

    bool loading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QString& loadMessage() const { return m_loadMessage; }
    const std::optional<QString>& chosenLanguage() const { return m_chosen; }
    AbagadaLoopScreen* loopScreen() const { return m_loopScreen; }
    AbagadaLanguageChoice* languageChoice() const { return m_choice; }
    GameAppBar* appBar() const { return m_appBar; }
    QWidget* body() const { return m_body; }

    void chooseLanguage(const QString& language);

    // The loop's rounds seen from outside; a loop ends only when its rounds are played.
    const GameSession* probeSession() const override;
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeBeginPlay() override;

private:
    static QCoro::Task<> load(QPointer<AbagadaGamePlayScreen> self);
    std::shared_ptr<AbagadaCardPackRepository> createRepository();
    void setLoadMessage(const QString& text);
    StudyScope scope() const;
    void refresh();
    void showBody(QWidget* body);

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    AbagadaLoopScreenOptions m_options;
    std::shared_ptr<AbagadaCardPackRepository> m_repository;
    bool m_loading = true;
    std::optional<QString> m_loadError;
    std::shared_ptr<const AbagadaCardPack> m_pack;
    std::optional<QString> m_chosen;
    QString m_loadMessage = QStringLiteral("Checking ABAGADA card and audio pack...");

    QVBoxLayout* m_layout = nullptr;
    GameAppBar* m_appBar = nullptr;
    QPointer<QWidget> m_body;
    AbagadaLoadingPanel* m_loadingPanel = nullptr;
    AbagadaLanguageChoice* m_choice = nullptr;
    AbagadaLoopScreen* m_loopScreen = nullptr;
    enum class Shown { none, loading, error, unavailable, choice, loop } m_shown = Shown::none;
};

} // namespace zyv
