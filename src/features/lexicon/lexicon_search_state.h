#pragma once

#include "features/lexicon/lexicon_search_texts.h"
#include "models/search_types.h"
#include "models/text_version.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zyv {

class BibleRepository;
class SearchTask;

// The Lexicon screen's search flow: one run from the text to the first page, paging, refinement
// within results with its undo stack, cancellation and the snapshots it owns. A generation counter
// resolves overlaps: every run, undo and settings change moves it, and work that finds it moved
// disposes what it made and stops. Each snapshot leaves the live set and is disposed in one step.
class LexiconSearchState : public QObject {
    Q_OBJECT
public:
    explicit LexiconSearchState(std::shared_ptr<BibleRepository> repository, QObject* parent = nullptr);
    ~LexiconSearchState() override;

    // Input
    QString text() const { return m_text; }
    // An edit of the field: a settings change.
    void editText(const QString& text);
    // Sets the text without counting it as an edit (undo, Strong's links).
    void setText(const QString& text);

    // Settings
    LexiconSearchMode mode() const { return m_mode; }
    const LexiconSearchSettings& settings() const { return m_settings; }
    bool within() const { return m_within; }
    void setMode(LexiconSearchMode mode);
    // The single gate for every settings change.
    void changeSettings(const std::function<void(LexiconSearchSettings&)>& update);
    void setWithin(bool on);
    // Runs the text as a Strong's key in Lexicon mode.
    void openStrong(const QString& key);
    void cancelSearch();
    void searchAll();

    // Runs
    QCoro::Task<> search();
    QCoro::Task<> loadMore();
    QCoro::Task<> undoRefinement();
    void retry();

    // Results
    const std::vector<LexiconEntry>& entries() const { return m_entries; }
    const std::vector<BibleSearchResult>& words() const { return m_words; }
    const std::vector<VerseSearchResult>& verses() const { return m_verses; }
    int rowCount(LexiconSearchMode mode) const;
    int rowCount() const { return rowCount(m_mode); }
    std::optional<int> selectedIndex(LexiconSearchMode mode) const;
    std::optional<int> selectedIndex() const { return selectedIndex(m_mode); }
    void select(int index);
    std::shared_ptr<SearchSnapshot> currentSnapshot() const { return m_current; }
    std::shared_ptr<SearchSnapshot> modeSnapshot(LexiconSearchMode mode) const;
    std::shared_ptr<SearchSnapshot> modeSnapshot() const { return modeSnapshot(m_mode); }
    QString snapshotSummary(const SearchSnapshot& snapshot) const;
    int refinementDepth() const { return static_cast<int>(m_stack.size()); }
    int liveSnapshotCount() const { return static_cast<int>(m_live.size()); }

    // Run status
    bool searching() const { return m_searching; }
    bool loadingMore() const { return m_loadingMore; }
    bool settingsChanged() const { return m_settingsChanged; }
    bool cancelled() const { return m_cancelled; }
    QString progressTitle() const { return m_progressTitle; }
    QString progressDetail() const { return m_progressDetail; }
    std::optional<QString> errorText() const { return m_error; }
    int generation() const { return m_generation; }
    QString summary() const;

    const QHash<int, TextVersion>& versionsByCorpus() const { return m_versions; }
    std::shared_ptr<BibleRepository> repository() const { return m_repository; }
    // The verse the current book and chapter scopes refer to.
    std::optional<VerseReference> scopeReference() const;
    void setRouteReference(std::optional<VerseReference> reference) { m_routeReference = std::move(reference); }

    // Starts the versions lookup; later calls do nothing.
    void loadTextVersions();
    // Cancels the run and disposes every live snapshot (the screen closes).
    void close();

signals:
    void changed();
    // A run that took the focus away from the search field is starting.
    void runStarted();

private:
    enum class RetryKind { search, loadMore, undo };
    struct Restore {
        LexiconSearchSettings settings;
    };

    void showPage(const SearchPage& page, bool append);
    void adopt(const std::shared_ptr<SearchSnapshot>& snapshot, const LexiconSearchSettings& settings, const QString& summary);
    void releaseUnused();
    void disposeLater(std::shared_ptr<SearchSnapshot> snapshot);
    void fail(std::exception_ptr error, RetryKind retry);
    QCoro::Task<BibleSearchOptions> searchOptions(LexiconSearchSettings settings, std::optional<VerseReference> reference);
    static QCoro::Task<> performSearch(QPointer<LexiconSearchState> self, int generation,
                                       std::shared_ptr<SearchTask> task);
    static QCoro::Task<> versionsJob(QPointer<LexiconSearchState> self, std::shared_ptr<BibleRepository> repository);

    std::shared_ptr<BibleRepository> m_repository;
    QString m_text;
    LexiconSearchMode m_mode = LexiconSearchMode::lexicon;
    LexiconSearchSettings m_settings;
    bool m_within = false;
    std::optional<VerseReference> m_routeReference;

    std::vector<LexiconEntry> m_entries;
    std::vector<BibleSearchResult> m_words;
    std::vector<VerseSearchResult> m_verses;
    std::map<LexiconSearchMode, int> m_selected;
    std::shared_ptr<SearchSnapshot> m_current;
    std::map<LexiconSearchMode, std::shared_ptr<SearchSnapshot>> m_perMode;
    std::set<std::shared_ptr<SearchSnapshot>> m_live;
    std::vector<std::shared_ptr<SearchSnapshot>> m_stack;
    std::map<const SearchSnapshot*, Restore> m_restore;
    std::map<const SearchSnapshot*, QString> m_summaries;

    int m_generation = 0;
    std::shared_ptr<SearchTask> m_task;
    bool m_searching = false;
    bool m_loadingMore = false;
    bool m_settingsChanged = false;
    bool m_cancelled = false;
    bool m_closed = false;
    bool m_versionsStarted = false;
    QString m_progressTitle = QStringLiteral("Searching...");
    QString m_progressDetail;
    std::optional<QString> m_error;
    RetryKind m_retry = RetryKind::search;
    QHash<int, TextVersion> m_versions;
};

} // namespace zyv
