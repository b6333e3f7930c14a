#pragma once

#include "core/user_data/vocab_deck_records.h"
#include "features/play/study_scope/study_scope.h"
#include "models/book.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class AppButton;
class ScopeChipGroup;
class ScopeSummaryCard;
class ServiceContainer;
class StudyScopeController;
class StudyScopeFocusBuilder;

// The editor of the learner's study scope: where games draw their words from (a focus over the
// corpus or a vocabulary deck), which forms they show, play or study, and the difficulty. Every
// control hands a new scope, made from the one last shown, to the controller at once; the page is
// drawn again from the controller's scope whenever it announces a change. It also keeps the saved
// scopes, turns a focus into deck candidates and leads to the placement test.
class StudyScopeScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StudyScopeScreen(ServiceContainer& services, QWidget* parent = nullptr);

    // What tests look at.
    ScopeSummaryCard* summaryCard() const { return m_summary; }
    StudyScopeFocusBuilder* focusBuilder() const { return m_focus; }
    ScopeChipGroup* chipGroup(const QString& section) const;
    QWidget* section(const QString& title) const;
    QLineEdit* savedScopeNameField() const { return m_savedName; }
    QLineEdit* chapterField(bool start) const { return start ? m_startChapter : m_endChapter; }
    QComboBox* bookList(bool start) const { return start ? m_startBook : m_endBook; }
    QWidget* customRangeFields() const { return m_customFields; }
    QPushButton* addToDeckButton() const;
    bool isAdding() const { return m_adding; }

    void addCurrentScopeToDeck();
    void openPlacementTest();

private:
    void scheduleRefresh();
    void refresh();
    void apply(StudyScope scope);
    void refreshSummary();
    void refreshDecks();
    void refreshCustomFields();
    void refreshSavedScopes();
    void loadDecks();
    void save(const QString& name);
    QWidget* buildCustomFields();
    QWidget* buildSavedScopes();

    static QCoro::Task<> loadBooks(QPointer<StudyScopeScreen> self, BibleRepository* repository);
    static QCoro::Task<> openDeckLibrary(QPointer<StudyScopeScreen> self);
    static QCoro::Task<> addToDeck(QPointer<StudyScopeScreen> self, StudyScope scope);
    static QCoro::Task<> placement(QPointer<StudyScopeScreen> self);

    ServiceContainer& m_services;
    StudyScopeController& m_controller;
    BibleRepository* m_repository = nullptr;
    // The scope the page was last drawn from: every control starts from it.
    StudyScope m_scope;
    std::optional<std::vector<Book>> m_books;   // none while loading and after a failed read
    std::vector<VocabDeck> m_decks;
    bool m_adding = false;
    bool m_refreshQueued = false;

    ScopeSummaryCard* m_summary = nullptr;
    QWidget* m_deckSection = nullptr;
    QLabel* m_deckNote = nullptr;
    QList<QWidget*> m_focusSections;
    StudyScopeFocusBuilder* m_focus = nullptr;
    QWidget* m_customFields = nullptr;
    QComboBox* m_startBook = nullptr;
    QComboBox* m_endBook = nullptr;
    QLineEdit* m_startChapter = nullptr;
    QLineEdit* m_endChapter = nullptr;
    bool m_customFieldsShown = false;
    QLineEdit* m_savedName = nullptr;
    QWidget* m_savedChips = nullptr;
    QStringList m_savedNames;
    AppButton* m_addToDeck = nullptr;
    QWidget* m_addingSpinner = nullptr;
    QHash<QString, ScopeChipGroup*> m_groups;
    QHash<QString, QWidget*> m_sections;
};

} // namespace zyv
