#pragma once

#include "features/admin/suggestions/suggestion_intake.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace zyv {

class AdminNotice;
class ServiceContainer;

// The Suggestion Review section: the queue with its filters, each suggestion's detail dialog and
// what it leads to (a review, an improvement, a content patch, an applied map edit, a studio
// draft), and the export of every suggestion.
class SuggestionReviewSection final : public QWidget {
    Q_OBJECT
public:
    SuggestionReviewSection(ServiceContainer& services, std::function<void(int64_t)> onPendingCountChanged,
                            QWidget* parent = nullptr);

    // Status and type go to the repository; domain and readiness filter the loaded list here.
    void reload();
    void setStatusFilter(std::optional<SuggestionStatus> status);
    void setTypeFilter(std::optional<SuggestionType> type);
    void setDomainFilter(SuggestionDomainFilter filter);
    void setValidationFilter(SuggestionValidationFilter filter);
    void showDetail(const UserSuggestion& suggestion);
    void copyAllSuggestionsJson();

    QLineEdit* searchField() const { return m_search; }
    // The rows shown, in order; none before the first load has finished.
    const std::vector<SuggestionIntake>& shownIntakes() const { return m_shown; }
    bool hasLoaded() const { return m_loaded.has_value(); }
    int loadsStarted() const { return m_generation; }
    // A load is running whose list has not been shown yet.
    bool isLoading() const { return m_shownGeneration != m_generation; }

signals:
    void loaded();
    // A review, improvement, patch, map apply, copy or export has run to its end (or stopped).
    void actionFinished();

private:
    void showList();
    QWidget* buildList(const std::vector<SuggestionIntake>& shown);
    void setState(QWidget* state);

    static QCoro::Task<> detailFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion);
    static QCoro::Task<> reviewFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion, QString note,
                                    SuggestionStatus status);
    static QCoro::Task<> improveFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion);
    static QCoro::Task<> applyMapFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion,
                                      std::optional<MapEditPatchDocument> patch, QString note);
    static QCoro::Task<> createPatchFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion,
                                         std::optional<AdminContentPatch> patch, QString note);
    static QCoro::Task<> exportFlow(QPointer<SuggestionReviewSection> self);
    void notify(const QString& message);

    ServiceContainer& m_services;
    std::function<void(int64_t)> m_onPendingCountChanged;
    std::optional<SuggestionStatus> m_statusFilter;
    std::optional<SuggestionType> m_typeFilter;
    SuggestionDomainFilter m_domainFilter = SuggestionDomainFilter::all;
    SuggestionValidationFilter m_validationFilter = SuggestionValidationFilter::all;
    // The last load, classified once; the filters pick from it.
    std::optional<std::vector<SuggestionIntake>> m_loaded;
    std::vector<SuggestionIntake> m_shown;
    int m_generation = 0;
    int m_shownGeneration = 0;
    QLineEdit* m_search = nullptr;
    QComboBox* m_status = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_domain = nullptr;
    QComboBox* m_validation = nullptr;
    QVBoxLayout* m_stateHost = nullptr;
    QPointer<QWidget> m_state;
    AdminNotice* m_sourceNotice = nullptr;
};

} // namespace zyv
