#pragma once

#include "core/user_data/vocab_deck_candidate.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace zyv {

class AddToVocabDeckService;

// The add-to-deck sheet: the learner's decks, each adding the words when chosen, and a new deck
// made from a typed name. Adding goes through the deck service, which refuses what the lexicon
// does not know; the outcome is told in a snack bar.
class AddToVocabDeckSheet : public QFrame {
    Q_OBJECT
public:
    AddToVocabDeckSheet(AddToVocabDeckService& service, std::vector<VocabDeckCandidate> candidates,
                        QWidget* parent = nullptr);

    // Adds the words to the deck, tells the outcome and closes the sheet; the number of cards saved.
    QCoro::Task<int> addTo(QString deckId, QString deckName);
    // Creates a deck named as typed ("Untitled Deck" when blank) and adds the words to it.
    QCoro::Task<int> addToNewDeck();
    QLineEdit* newDeckField() const { return m_newName; }

signals:
    void finished();

private:
    AddToVocabDeckService& m_service;
    std::vector<VocabDeckCandidate> m_candidates;
    QLineEdit* m_newName = nullptr;
    bool m_busy = false;
};

// Opens the sheet over the navigator of the context; without the deck services the learner is
// told that decks are unavailable here.
void openAddToVocabDeckSheet(QWidget* context, std::vector<VocabDeckCandidate> candidates);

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
