#pragma once

#include "core/suggestions/user_suggestion.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class RemoteAdminSuggestionService;
class SuggestionRepository;

// One load of the review queue and where it came from.
struct AdminSuggestionQueue {
    std::vector<UserSuggestion> suggestions;
    // Set when the server could not be used and the device's own copy is shown: why.
    std::optional<QString> serverFailure;
};

// The review queue as administrators see it: the server's when it can be used, else the
// suggestions kept on this device. A review falls back to the device only when nobody is signed in
// or the server cannot be reached; a refusal reaches the caller and nothing is stored.
class AdminSuggestionRepository {
public:
    // The reviewer and editor id the console records for its own decisions and edits.
    static constexpr const char* kConsoleAdminId = "uvgni-yrksv";

    AdminSuggestionRepository(std::shared_ptr<SuggestionRepository> local, std::shared_ptr<RemoteAdminSuggestionService> remote,
                              Clock clock = systemClock());

    QCoro::Task<std::vector<UserSuggestion>> queue(QString query = {}, std::optional<SuggestionStatus> status = std::nullopt,
                                                   std::optional<SuggestionType> type = std::nullopt);
    // The same, saying when the device's copy stands in for the server's.
    QCoro::Task<AdminSuggestionQueue> queueWithSource(QString query = {},
                                                      std::optional<SuggestionStatus> status = std::nullopt,
                                                      std::optional<SuggestionType> type = std::nullopt);
    QCoro::Task<> review(UserSuggestion suggestion, QString reviewNote, QString reviewerId, SuggestionStatus status);
    QCoro::Task<UserSuggestion> improve(UserSuggestion suggestion, QString adminEditNote, QString payloadJson,
                                        QString proposedAppLink, QString sourceAppLink, QString targetAppLink,
                                        QString userNote);
    QCoro::Task<std::vector<UserSuggestion>> allForExport();

    static std::vector<UserSuggestion> filterByQuery(std::vector<UserSuggestion> list, const QString& query);

private:
    std::shared_ptr<SuggestionRepository> m_localStore;
    std::shared_ptr<RemoteAdminSuggestionService> m_remoteService;
    SuggestionRepository& m_local;
    RemoteAdminSuggestionService& m_remote;
    Clock m_clock;
};

} // namespace zyv
