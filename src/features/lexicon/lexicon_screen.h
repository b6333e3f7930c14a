#pragma once

#include "features/lexicon/lexicon_search_state.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStandardItemModel>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class ChipButton;
class FlowLayout;
class ServiceContainer;

// A compact chip: the language of a result, in its colour.
class CorpusBadge : public QLabel {
    Q_OBJECT
public:
    CorpusBadge(int corpusId, std::optional<int> bookId = std::nullopt, std::optional<int> chapter = std::nullopt,
                std::optional<int> verse = std::nullopt, std::optional<QString> morphology = std::nullopt,
                std::optional<TextVersion> version = std::nullopt, QWidget* parent = nullptr);
    const LanguageTag& tag() const { return m_tag; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LanguageTag m_tag;
};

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
    QListView* resultsView() const { return m_list; }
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildChips();
    void rebuildStatus();
    void rebuildList();
    void rebuildDetail();
    void updatePaneDirection();
    QWidget* buildEntryDetail(const LexiconEntry& entry);
    QWidget* buildWordDetail(const BibleSearchResult& result);
    QWidget* buildVerseDetail(const VerseSearchResult& result);
    void showRowActions(const QModelIndex& index, const QPoint& globalPos);
    QFont glossFont() const;

    ServiceContainer& m_services;
    std::unique_ptr<LexiconSearchState> m_state;
    QLineEdit* m_field = nullptr;
    QWidget* m_chipArea = nullptr;
    FlowLayout* m_modeRow = nullptr;
    FlowLayout* m_fieldRow = nullptr;
    QWidget* m_progress = nullptr;
    QBoxLayout* m_panes = nullptr;
    QWidget* m_resultsPane = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusBody = nullptr;
    QWidget* m_statusButtons = nullptr;
    QListView* m_list = nullptr;
    QStandardItemModel m_model;
    QScrollArea* m_detailScroll = nullptr;
    QWidget* m_detail = nullptr;
    QLabel* m_detailTitle = nullptr;
    QLabel* m_detailBody = nullptr;
    QWidget* m_detailPlaceholder = nullptr;
    int m_builtDetailKey = -1;
    LexiconSearchMode m_builtDetailMode = LexiconSearchMode::lexicon;
};

} // namespace zyv
