#pragma once

#include "features/play/game_flow/game_home_panel.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/rounds/verse_passage.h"
#include "features/play/study_scope/study_scope.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;

namespace zyv {

class AppButton;
class BibleRepository;
class ServiceContainer;

// The card on Zidiz's home that switches the game to verse mode and picks its start verse by book,
// chapter and verse, or suggests one: the learner's stored verse cursor where there is one. It
// tells the home after every change whether verse mode is on and which verse is chosen.
class ZidizVerseSelectionPanel final : public GameHomePanel {
    Q_OBJECT
public:
    using Changed = std::function<void(bool verseMode, std::optional<ZidizVerseSelection> selection)>;

    static inline const QString kNoPassageText = QStringLiteral(
        "No passage matches this corpus and language. Change Study Scope to select a matching corpus or language.");
    static inline const QString kNoChaptersText = QStringLiteral("No chapters are available in this selection.");
    static inline const QString kCompleteText =
        QStringLiteral("Passage complete. Choose a start verse to practice again.");
    static inline const QString kNoWordsText = QStringLiteral(
        "No words in the selected language in this chapter. Choose another chapter or use Suggest verse.");

    ZidizVerseSelectionPanel(ServiceContainer& services, std::shared_ptr<BibleRepository> repository, StudyScope scope,
                             int revision, Changed changed, QWidget* parent = nullptr);

    // The home's newer scope and revision: another passage scope starts over, a new revision
    // with verse mode on suggests again.
    void update(StudyScope scope, int revision) override;
    // The signed-in owner may have changed: with verse mode on, its cursor is suggested.
    void ownerMayHaveChanged() override;

    void setVerseMode(bool on);
    void select(std::optional<int> book, std::optional<int> chapter, std::optional<int> verse, bool suggest = false);

    bool verseMode() const { return m_verseMode; }
    bool loading() const { return m_loading; }
    bool passageComplete() const { return m_passageComplete; }
    const std::optional<PassageReference>& selected() const { return m_selected; }
    const std::optional<QString>& message() const { return m_message; }
    const QString& verseText() const { return m_verseText; }
    QLabel* verseTextLabel() const { return m_verseLabel; }
    QComboBox* bookList() const { return m_bookList; }
    QComboBox* chapterList() const { return m_chapterList; }
    QComboBox* verseList() const { return m_verseList; }

    // The key that decides whether a scope needs a loader of its own.
    static QString scopeKey(const StudyScope& scope);

private:
    static QCoro::Task<> runSelect(QPointer<ZidizVerseSelectionPanel> self, std::optional<int> book,
                                   std::optional<int> chapter, std::optional<int> verse, bool suggest);
    void publish();
    void rebuild();
    void resetLoader();

    ServiceContainer& m_services;
    std::shared_ptr<BibleRepository> m_repository;
    StudyScope m_scope;
    int m_revision = 0;
    Changed m_changed;
    std::shared_ptr<VersePassageLoader> m_loader;

    bool m_verseMode = false;
    bool m_loading = false;
    bool m_passageComplete = false;
    QString m_owner;
    int m_requestGeneration = 0;
    std::optional<QString> m_message;
    std::vector<Book> m_books;
    std::vector<int> m_chapters;
    std::vector<int> m_verses;
    std::optional<PassageReference> m_selected;
    std::optional<int> m_selectedBook;
    std::optional<int> m_selectedChapter;
    QString m_verseText;
    bool m_rebuilding = false;

    QCheckBox* m_switch = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_deckNote = nullptr;
    AppButton* m_suggest = nullptr;
    QProgressBar* m_progress = nullptr;
    QComboBox* m_bookList = nullptr;
    QComboBox* m_chapterList = nullptr;
    QComboBox* m_verseList = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_verseLabel = nullptr;
    QLabel* m_modeNote = nullptr;
};

} // namespace zyv
