#pragma once

#include "core/links/link_route_args.h"
#include "features/forms_explorer/forms_display_options.h"
#include "features/forms_explorer/forms_explorer_chart.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class FormsExplorerDataSource;
class ServiceContainer;
struct VerseWord;

// The Forms Explorer page: every attested form of a word's Strong's family as a paradigm, with
// its axes, helper words and a tab-separated copy.
class FormsExplorerScreen : public QWidget {
    Q_OBJECT
public:
    enum class LoadStatus { running, finished, failed };
    static constexpr int kAllForms = 1000000;

    FormsExplorerScreen(ServiceContainer& services, FormsExplorerRouteArgs args, QWidget* parent = nullptr);
    ~FormsExplorerScreen() override;

    const FormsExplorerRouteArgs& arguments() const { return m_args; }
    // New arguments: a change of word, key, lexicon entry, morphology or language loads again
    // and resets the axes and helper switches.
    void setArguments(FormsExplorerRouteArgs args);

    LoadStatus loadStatus() const { return m_status; }
    const FormsExplorerLoadResult& result() const { return m_result; }
    // The centred text shown instead of a body (a message or the failure), or empty.
    QString shownMessage() const;
    int loadGeneration() const { return m_loadGeneration; }

    std::optional<std::vector<MorphLabelDimension>> selectedAxes() const { return m_selectedAxes; }
    bool showArticles() const { return m_showArticles; }
    bool showPronouns() const { return m_showPronouns; }
    bool abbreviatedLabels() const { return m_abbreviatedLabels; }
    int formsPerCell() const { return m_options->formsPerCell(); }

    // Rebuilds the model for new axes over the loaded details; nothing is read again.
    void reloadWithAxes(std::vector<MorphLabelDimension> axes);
    void setShowArticles(bool on);
    void setShowPronouns(bool on);
    void setAbbreviatedLabels(bool on);
    void setFormsPerCell(int count);
    // Puts the table on the clipboard and says so.
    void copyTable();

    // Which language a corpus word is in, by its code first and its corpus second.
    static BiblicalLanguage languageForWord(const VerseWord& word);

signals:
    // A load ended (shown or overtaken).
    void loadSettled();

private:
    void load();
    void showLoading();
    void showMessage(const QString& text);
    void showBody();
    void setContent(QWidget* content);
    void finishLoad(int generation, FormsExplorerLoadResult result, std::shared_ptr<FormsExplorerDetails> details,
                    std::optional<QString> morphology);
    void failLoad(int generation);
    FormsChartFlags chartFlags() const;
    static QCoro::Task<> runLoad(QPointer<FormsExplorerScreen> self, int generation, FormsExplorerRouteArgs args,
                                 std::shared_ptr<BibleRepository> repository,
                                 std::shared_ptr<FormsExplorerDataSource> dataSource);

    ServiceContainer& m_services;
    std::shared_ptr<BibleRepository> m_repository;
    std::shared_ptr<FormsExplorerDataSource> m_dataSource;
    FormsExplorerRouteArgs m_args;
    double m_glossSize = 0;

    LoadStatus m_status = LoadStatus::running;
    FormsExplorerLoadResult m_result;
    std::optional<std::vector<MorphLabelDimension>> m_selectedAxes;
    bool m_showArticles = false;
    bool m_showPronouns = false;
    bool m_abbreviatedLabels = false;
    FormsDisplayOptions* m_options = nullptr;
    std::shared_ptr<FormsExplorerDetails> m_details;
    std::shared_ptr<FormsExplorerBuilder> m_builder;
    std::optional<QString> m_morphologyFilter;
    int m_loadGeneration = 0;

    QVBoxLayout* m_area = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_bodyScroll;
    QString m_message;
};

} // namespace zyv
