#pragma once

#include "core/user_data/vocab_deck_candidate.h"
#include "core/user_data/vocab_deck_records.h"

#include <QCoroTask>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zyv {

class AddToVocabDeckService;
class VocabDeckRepository;

// The words a sheet offers: keys in the deck's strict form, unusable ones dropped, and one word per
// key, the last one given for it standing where the key first came.
std::vector<VocabDeckCandidate> distinctVocabCandidates(const std::vector<VocabDeckCandidate>& candidates);

// "Add בְּרֵאשִׁית H7225" (the word, else its lemma, else the key alone) for one word; "Add 3 words".
QString addToVocabDeckSheetTitle(const std::vector<VocabDeckCandidate>& candidates);

// The add-to-deck sheet: the learner's decks, each adding the words when chosen, and a form that
// names a new deck for them. Adding goes through the deck service, which refuses what the lexicon
// does not know; the outcome is told in a snack bar and the sheet closes.
class AddToVocabDeckSheet : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("addToVocabDeck");

    AddToVocabDeckSheet(VocabDeckRepository& decks, AddToVocabDeckService& service,
                        std::vector<VocabDeckCandidate> candidates, QWidget* parent = nullptr);

    const std::vector<VocabDeckCandidate>& candidates() const { return m_candidates; }
    QString title() const;
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool isNewDeckFormShown() const { return m_formShown; }
    QLineEdit* newDeckField() const { return m_newName; }

    // Reads the deck list again (a failed read lists no decks).
    void reload();
    void showNewDeckForm(bool shown);
    // Adds every word to the deck; ignored while an add runs. A failure is told and the sheet can be
    // used again.
    QCoro::Task<> addToDeck(VocabDeck deck);
    // Creates a private deck in random order from the trimmed name (a blank name does nothing) and
    // adds the words to it.
    QCoro::Task<> createAndAdd();

signals:
    // The words were added: the sheet is done.
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadDecks();
    void showDecks(const std::vector<VocabDeck>& decks);
    void setBusy(bool busy);

    VocabDeckRepository& m_decks;
    AddToVocabDeckService& m_service;
    std::vector<VocabDeckCandidate> m_candidates;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_listArea = nullptr;
    QWidget* m_list = nullptr;
    QPushButton* m_newDeck = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_newName = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_create = nullptr;
    bool m_loading = false;
    bool m_busy = false;
    bool m_formShown = false;
};

// Opens the sheet over the navigator of the context for the usable words and ends when it closes
// (at once when no word is usable). Without the deck services the learner is told that decks are
// unavailable here.
QCoro::Task<> showAddToVocabDeckSheet(QPointer<QWidget> context, std::vector<VocabDeckCandidate> candidates);

// An icon button offering one word for a deck. Disabled without a candidate or when its key is
// not a deck key; otherwise a press opens the add-to-deck sheet for it.
class AddToVocabDeckButton : public QToolButton {
    Q_OBJECT
public:
    explicit AddToVocabDeckButton(std::optional<VocabDeckCandidate> candidate, int iconSize = 24, bool compact = false,
                                  QString tooltip = QStringLiteral("Add to vocabulary deck"), QWidget* parent = nullptr);

    const std::optional<VocabDeckCandidate>& candidate() const { return m_candidate; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    std::optional<VocabDeckCandidate> m_candidate;
    int m_iconSize;
};

} // namespace zyv
