#pragma once

#include "core/links/link_route_args.h"
#include "features/vocab_decks/deck_library_data.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zyv {

class AddToVocabDeckService;
class AppNavigationBar;
class ServiceContainer;
class SharedDeckLinkBanner;
class SharedVocabDeckService;
class VocabDeckCsvService;
class VocabDeckRepository;

// The deck library: the learner's decks beside (or, in a narrow window, above) the chosen deck's
// settings, progress and cards, with every deck operation. Everything shown is read from the deck
// store at each load; every change goes through the deck services and ends in a reload. Opened
// from a shared-deck link, a banner above offers that deck for copying.
class VocabDeckLibraryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoPaneMinWidth = 860;
    static constexpr int kDeckListWidth = 340;

    VocabDeckLibraryScreen(ServiceContainer& services, const QVariant& arguments = {}, QWidget* parent = nullptr);
    ~VocabDeckLibraryScreen() override;

    const VocabDeckRouteArgs& arguments() const { return m_args; }
    bool isLoading() const { return m_loading; }
    const DeckLibraryData& data() const { return m_data; }
    const std::optional<QString>& selectedDeckId() const { return m_selectedId; }
    // The deck the detail pane shows: the selected one, else the first.
    std::optional<VocabDeck> shownDeck() const;
    bool isTwoPane() const { return m_twoPane; }
    SharedDeckLinkBanner* banner() const { return m_banner; }
    AppNavigationBar* navigationBar() const { return m_bar; }
    // The shown body (loading message, empty state or decks).
    QWidget* body() const { return m_content; }

    // Starts a new load; the last one started is the one shown.
    void refresh();
    // Makes the deck the selection and redraws, without a reload.
    void selectDeck(const QString& deckId);

    QCoro::Task<> editDeck(std::optional<VocabDeck> deck = std::nullopt);
    QCoro::Task<> deleteDeck(VocabDeck deck);
    QCoro::Task<> moveItem(VocabDeck deck, VocabDeckItem item, int step);
    QCoro::Task<> removeItem(VocabDeck deck, VocabDeckItem item);
    QCoro::Task<> importDeck(std::optional<VocabDeck> targetDeck = std::nullopt);
    QCoro::Task<> exportDeck(VocabDeck deck);
    QCoro::Task<> publishDeck(VocabDeck deck);
    QCoro::Task<> unpublishDeck(VocabDeck deck);
    void copyDeckLink(const VocabDeck& deck);
    QCoro::Task<> browseSharedDecks();

signals:
    // A load has been shown.
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    // Runs an action of the learner; an unexpected failure is logged and told in a snack bar.
    void run(QCoro::Task<> action, const char* what);
    void render();
    QWidget* buildEmptyState();
    QWidget* buildDeckList(const VocabDeck& shown, bool withHeading);
    QWidget* buildDetailPane(const VocabDeck& deck);
    bool wantsTwoPanes() const;

    VocabDeckRepository* m_store = nullptr;
    AddToVocabDeckService* m_adder = nullptr;
    VocabDeckCsvService* m_csv = nullptr;
    SharedVocabDeckService* m_shared = nullptr;
    VocabDeckRouteArgs m_args;
    AppNavigationBar* m_bar = nullptr;
    QWidget* m_bodyArea = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    SharedDeckLinkBanner* m_banner = nullptr;
    QPointer<QWidget> m_content;
    DeckLibraryData m_data;
    std::optional<QString> m_selectedId;
    int m_loadRequest = 0;
    bool m_loading = true;
    bool m_twoPane = false;
};

} // namespace zyv
