#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "games/zadar/zadar_song.h"
#include "games/zadar/zadar_song_page.h"
#include "shared/widgets/pressable_row.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class ZadarSongPackRepository;

// One song of the list: a music note, the title on one line, a history mark when it was practised
// lately, and a chevron.
class ZadarSongTile final : public PressableRow {
    Q_OBJECT
public:
    ZadarSongTile(ZadarSongPackEntry entry, bool recent, QWidget* parent = nullptr);
    const ZadarSongPackEntry& entry() const { return m_entry; }
    bool recent() const { return m_recent; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ZadarSongPackEntry m_entry;
    bool m_recent = false;
    QLabel* m_title = nullptr;
};

// ZADAR's first screen: the song pack's songs, the recently practised first, with a search; a song
// opens in learn mode above it. It scores nothing.
class ZadarGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRecentLimit = 12;
    static inline const QString kRecentKey = QStringLiteral("zyv.zadar.recentSongIds");

    explicit ZadarGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);

    // Recent ids first (the later row of an id listed twice), the rest by title in character order.
    static std::vector<ZadarSongPackEntry> orderedSongs(const std::vector<ZadarSongPackEntry>& songs,
                                                        const QStringList& recent);
    static std::vector<ZadarSongPackEntry> filteredSongs(const std::vector<ZadarSongPackEntry>& songs,
                                                         const QString& query);

    void openSong(const ZadarSongPackEntry& entry);
    void setSearchOpen(bool open);
    void setSearchText(const QString& text);

    bool loading() const { return m_loading; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<ZadarSongPack>& pack() const { return m_pack; }
    const QStringList& recentIds() const { return m_recent; }
    QList<ZadarSongTile*> tiles() const;
    std::shared_ptr<ZadarSongPackRepository> repository() const { return m_repository; }
    // The learn page this screen has open, or null.
    ZadarSongPage* openPage() const { return m_page; }

    // What the pages are made with beyond their song (tests script the audio and the clock).
    void setPageSetup(std::function<void(ZadarPageArgs&)> setup) { m_pageSetup = std::move(setup); }

signals:
    void packLoaded();

protected:
    // A new theme recolours the tiles and the search icons.
    void changeEvent(QEvent* event) override;

private:
    void showBody();
    void rebuildList();
    void markPracticed(const QString& songId);
    void recolorSearch();
    static QCoro::Task<> load(QPointer<ZadarGamePlayScreen> self);

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    std::shared_ptr<ZadarSongPackRepository> m_repository;
    std::function<void(ZadarPageArgs&)> m_pageSetup;
    bool m_loading = true;
    std::optional<QString> m_failure;
    std::optional<ZadarSongPack> m_pack;
    QStringList m_recent;
    QString m_search;
    bool m_searchOpen = false;
    QPointer<ZadarSongPage> m_page;

    QToolButton* m_searchToggle = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_listView = nullptr;
    QLineEdit* m_searchField = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_body = nullptr;
};

} // namespace zyv
