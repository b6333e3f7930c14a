#pragma once

#include "core/user_data/vocab_deck_records.h"
#include "features/vocab_decks/vocab_deck_metatypes.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zyv {

class ProgressSpinner;
class SharedVocabDeckService;

// The strip above the deck library opened from a shared-deck link: the shared deck's name and
// size, and "Copy", which saves a copy in the learner's decks (again at each press).
class SharedDeckLinkBanner : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed };

    SharedDeckLinkBanner(SharedVocabDeckService* service, QString sharedDeckKey, QWidget* parent = nullptr);

    const QString& sharedDeckKey() const { return m_key; }
    // Asks for the deck of another key (nothing happens for the same key).
    void setSharedDeckKey(const QString& key);
    State state() const { return m_state; }
    bool isCopying() const { return m_copying; }
    QString titleText() const;
    QString detailText() const;
    QPushButton* copyButton() const { return m_copy; }

    QCoro::Task<> copySharedDeck();

signals:
    void deckCopied(const zyv::VocabDeck& deck);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load();
    void setCopying(bool copying);

    SharedVocabDeckService* m_service;
    QString m_key;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QPushButton* m_copy = nullptr;
    ProgressSpinner* m_copySpinner = nullptr;
    State m_state = State::loading;
    int m_request = 0;
    bool m_copying = false;
};

} // namespace zyv
