#pragma once

#include "features/lexicon/lexicon_details.h"
#include "features/lexicon/lexicon_results_list.h"
#include "features/lexicon/lexicon_search_state.h"
#include "shared/widgets/content_action_target.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class ChipButton;
class FlowLayout;
class LexiconSearchChips;
class ServiceContainer;

// The one screen from which the learner searches lexicon entries, corpus words and verses and
// reads the selected result in full.
class LexiconScreen : public QWidget {
    Q_OBJECT
public:
    // The argument is a Strong's key (runs at once) or a verse reference (the current passage).
    LexiconScreen(ServiceContainer& services, const QVariant& argument = {}, QWidget* parent = nullptr);
    ~LexiconScreen() override;

    LexiconSearchState& state() { return *m_state; }
    QLineEdit* searchField() const { return m_field; }
    LexiconResultsView* resultsView() const { return m_list; }
    const LexiconResultsModel& resultsModel() const { return m_model; }
    // The context target of a row of the current mode (none past the rows).
    std::optional<ContentActionTarget> rowTarget(int row);
    // Opens a row's menu; null when there is nothing to offer.
    QMenu* showRowActions(const QModelIndex& index, const QPoint& globalPos);
    QString statusTitle() const { return m_statusTitle->text(); }
    QString statusBody() const { return m_statusBody->text(); }
    QString countLine() const { return m_countLabel->text(); }
    QString detailPlaceholder() const;
    QWidget* detailWidget() const { return m_detail; }
    // Whether the panes stand side by side.
    bool panesSideBySide() const;

    // Arrow keys: -1/+1 through the results, loading the next page at the end.
    QCoro::Task<> navigateResult(int step);
    void stepMode(int step);
    // A scope chip: Custom asks for the passage, Current Book and Current Chapter need a verse.
    QCoro::Task<> setBibleScopeMode(BibleScopeMode mode);
    LexiconSearchChips* searchChips() const { return m_chips; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void rebuildStatus();
    void rebuildList();
    void rebuildDetail();
    void updatePaneDirection();
    void placeStatusButtons(bool withRows);
    void styleSearchField();
    LexiconDetailContext detailContext();
    QString queryText() const;
    QString allResultsCopyText();
    QFont glossFont() const;

    ServiceContainer& m_services;
    std::unique_ptr<LexiconSearchState> m_state;
    QLineEdit* m_field = nullptr;
    QAction* m_fieldIcon = nullptr;
    bool m_selectAllOnRelease = false;
    LexiconSearchChips* m_chips = nullptr;
    QWidget* m_progress = nullptr;
    QBoxLayout* m_panes = nullptr;
    QWidget* m_resultsPane = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QWidget* m_statusBox = nullptr;
    QVBoxLayout* m_statusMessage = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusBody = nullptr;
    QWidget* m_statusButtons = nullptr;
    LexiconResultsView* m_list = nullptr;
    LexiconResultDelegate* m_delegate = nullptr;
    LexiconResultsModel m_model;
    QString m_listSignature;
    QFont m_listFont;
    std::optional<QString> m_allResultsCopy;
    QScrollArea* m_detailScroll = nullptr;
    QWidget* m_detail = nullptr;
    QLabel* m_detailTitle = nullptr;
    QLabel* m_detailBody = nullptr;
    QWidget* m_detailPlaceholder = nullptr;
    int m_builtDetailKey = -1;
    LexiconSearchMode m_builtDetailMode = LexiconSearchMode::lexicon;
};

} // namespace zyv
