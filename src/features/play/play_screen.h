#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zyv {

class GameSection;
class PlayFavoritesController;
class ServiceContainer;
class StudyScopeCard;
class StudyScopeController;

// The body of the shell's Play section: the study scope card, the tutorial, the favourite games
// and every game of the catalog by category. It keeps no state of its own: it redraws from the
// two controllers whenever either changes (each is optional; what needs a missing one is left out).
class PlayScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PlayScreen(ServiceContainer& services, QWidget* parent = nullptr);

    // Two and a half tiles across the available width, held between 118 and 176.
    static int tileWidthFor(int availableWidth);

    // Whether this page is the shell's shown section (kept for the shell's bookkeeping).
    void setSectionShown(bool shown) { m_shown = shown; }
    bool isSectionShown() const { return m_shown; }

    StudyScopeCard* scopeCard() const { return m_card; }
    // "My Favorites" (null while there is none) and the category sections by title.
    GameSection* favoritesSection() const { return m_favorites; }
    GameSection* categorySection(const QString& title) const;

private:
    void refreshScope();
    void refreshFavorites();
    void openGame(const QString& gameId);
    void openStudyScope();
    void toggleFavorite(GameSection* from, const QString& gameId);
    QWidget* tileOf(GameSection* section, const QString& gameId) const;
    void holdAnchor();

    // The tile whose heart was pressed and where it stood in the viewport: the page scrolls so that
    // it stays under the pointer when "My Favorites" appears or goes above it.
    struct ScrollAnchor {
        QPointer<QWidget> tile;
        int y = 0;
    };
    std::optional<ScrollAnchor> m_anchor;

    StudyScopeController* m_scopes = nullptr;
    PlayFavoritesController* m_favoritesController = nullptr;
    StudyScopeCard* m_card = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    GameSection* m_favorites = nullptr;
    std::map<QString, GameSection*> m_categories;
    bool m_shown = false;
};

} // namespace zyv
