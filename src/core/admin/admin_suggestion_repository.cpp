/*
 * Combines the server's review queue with the suggestions stored on this device. Reads ask the
 * server first and use the device's copy when the service returns none, which means nobody is
 * signed in, or throws a standard exception. A review also goes to the server first, and the
 * device then stores either the server's reviewed copy or a locally built one. Improvements are
 * written to the device only, and the edit marks they leave change how a later approval is
 * recorded.
 */
#include "core/admin/admin_suggestion_repository.h"

#include "core/admin/remote_admin_suggestion_service.h"
#include "core/suggestions/suggestion_repository.h"
#include "platform/http/network_errors.h"
#include "platform/log/log_categories.h"

#include <QStringList>

namespace zyv {

namespace {

// The one definition of an open suggestion. It filters the server's answer and also selects from
// the device's store, so both sources show the same statuses.
const std::vector<SuggestionStatus>& adminOpenStatuses()
{
    static const std::vector<SuggestionStatus> open{SuggestionStatus::pendingLocal, SuggestionStatus::submitted,
                                                    SuggestionStatus::inReview, SuggestionStatus::syncFailed};
    return open;
}

bool adminStatusIsOpen(SuggestionStatus status)
{
    const auto& open = adminOpenStatuses();
    return std::find(open.begin(), open.end(), status) != open.end();
}

// Keeps blank input from being stored as an empty text in an optional field.
std::optional<QString> adminBlankToNull(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Only an absent server lets a decision stand on the device; a server that answered has decided.
bool adminServerUnreachable(std::exception_ptr error)
{
    // Throws the stored exception again so that its type can be examined, and so needs a non-null
    // pointer. A missing server is recognised first, without consulting the network check.
    try {
        std::rethrow_exception(error);
    } catch (const ServerNotConfiguredError&) {
        return true;
    } catch (const std::exception& e) {
        return isNoInternetAccessError(e);
    } catch (...) {
        return false;
    }
}

} // namespace

// The references are bound through the members, because the parameters have already been moved
// from at that point. This relies on the shared pointers being declared before the references, and
// on neither pointer being null.
AdminSuggestionRepository::AdminSuggestionRepository(std::shared_ptr<SuggestionRepository> local,
                                                     std::shared_ptr<RemoteAdminSuggestionService> remote, Clock clock)
    : m_localStore(std::move(local)), m_remoteService(std::move(remote)), m_local(*m_localStore),
      m_remote(*m_remoteService), m_clock(std::move(clock))
{
}

std::vector<UserSuggestion> AdminSuggestionRepository::filterByQuery(std::vector<UserSuggestion> list,
                                                                     const QString& query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return list;
    std::vector<UserSuggestion> out;
    for (auto& s : list) {
        // The fields are joined with spaces into one text, so a query may also match across two
        // neighbouring fields.
        const QStringList parts{s.id,
                                s.remoteId.value_or(QString()),
                                toWireId(s.type),
                                toWireId(s.status),
                                s.targetAppLink,
                                s.sourceAppLink.value_or(QString()),
                                s.proposedAppLink.value_or(QString()),
                                s.payloadJson.value_or(QString()),
                                s.userNote.value_or(QString())};
        if (parts.join(QLatin1Char(' ')).toLower().contains(needle))
            out.push_back(std::move(s));
    }
    return out;
}

QCoro::Task<std::vector<UserSuggestion>> AdminSuggestionRepository::queue(QString query,
                                                                          std::optional<SuggestionStatus> status,
                                                                          std::optional<SuggestionType> type)
{
    AdminSuggestionQueue loaded = co_await queueWithSource(std::move(query), status, type);
    co_return std::move(loaded.suggestions);
}

QCoro::Task<AdminSuggestionQueue> AdminSuggestionRepository::queueWithSource(QString query,
                                                                             std::optional<SuggestionStatus> status,
                                                                             std::optional<SuggestionType> type)
{
    std::optional<std::vector<UserSuggestion>> remote;
    std::optional<QString> failure;
    try {
        // A missing token gives none without an exception. The failure then stays unset, although
        // the list comes from the device.
        remote = co_await m_remote.suggestions(status, type);
    } catch (const std::exception& e) {
        qCWarning(lcServices).noquote() << "admin suggestions: the queue comes from the device:" << errorText(e);
        remote.reset();
        failure = errorText(e);
    }
    if (remote) {
        std::vector<UserSuggestion> kept;
        // Without a requested status the server is asked for no particular one, so closed
        // suggestions are dropped here. With one, the server's selection is kept as it is.
        for (auto& s : *remote)
            if (status || adminStatusIsOpen(s.status))
                kept.push_back(std::move(s));
        co_return AdminSuggestionQueue{filterByQuery(std::move(kept), query), std::nullopt};
    }
    // A requested status replaces the open set, which is how closed suggestions can be listed from
    // the device.
    const std::vector<SuggestionStatus> statuses = status ? std::vector<SuggestionStatus>{*status} : adminOpenStatuses();
    const std::vector<SuggestionType> types = type ? std::vector<SuggestionType>{*type} : std::vector<SuggestionType>{};
    co_return AdminSuggestionQueue{filterByQuery(m_local.suggestions(statuses, types), query), failure};
}

QCoro::Task<> AdminSuggestionRepository::review(UserSuggestion suggestion, QString reviewNote, QString reviewerId,
                                                SuggestionStatus status)
{
    // Taken before the server is asked, so a decision kept only on the device carries the time it
    // was made and not the time the attempt ended.
    const UtcTime now = m_clock();
    // Approving a suggestion that improve has marked is recorded as an approval with edits. The
    // remote service then sends it as a PATCH instead of using the approve path.
    if (status == SuggestionStatus::approved && (suggestion.editedAt || suggestion.editedByAdminId))
        status = SuggestionStatus::approvedWithEdits;

    std::optional<UserSuggestion> reviewed;
    try {
        reviewed = co_await m_remote.review(suggestion, reviewNote, status);
    } catch (...) {
        if (!adminServerUnreachable(std::current_exception()))
            throw;
        // The device write has to wait until after this handler, because co_await is not allowed
        // inside a catch block.
        reviewed.reset();
    }
    if (reviewed) {
        try {
            co_await m_local.saveSuggestion(*reviewed);
            co_return;
        } catch (const std::exception& e) {
            // The server has the decision; the device keeps it in its own words below.
            qCWarning(lcServices).noquote() << "admin suggestions: the reviewed copy was not stored:" << errorText(e);
        }
    }
    // Reached when nobody is signed in, when the server is unreachable, or when storing the
    // server's copy failed.
    UserSuggestion::Changes changes;
    changes.status = status;
    changes.syncState = toWireId(status);
    changes.reviewedAt = now;
    changes.reviewerId = reviewerId;
    changes.reviewNote = adminBlankToNull(reviewNote);
    UserSuggestion local = suggestion.copyWith(now, changes);
    co_await m_local.saveSuggestion(std::move(local));
}

QCoro::Task<UserSuggestion> AdminSuggestionRepository::improve(UserSuggestion suggestion, QString adminEditNote,
                                                               QString payloadJson, QString proposedAppLink,
                                                               QString sourceAppLink, QString targetAppLink,
                                                               QString userNote)
{
    const UtcTime now = m_clock();
    UserSuggestion::Changes changes;
    // The target link is not optional, so a blank one stays an empty text, while the blank
    // optional fields below become none.
    changes.targetAppLink = targetAppLink.trimmed();
    changes.sourceAppLink = adminBlankToNull(sourceAppLink);
    changes.proposedAppLink = adminBlankToNull(proposedAppLink);
    changes.payloadJson = adminBlankToNull(payloadJson);
    changes.userNote = adminBlankToNull(userNote);
    changes.adminEditNote = adminBlankToNull(adminEditNote);
    // The first improvement keeps the learner's own values; later ones never overwrite them.
    changes.originalTargetAppLink = suggestion.originalTargetAppLink.value_or(suggestion.targetAppLink);
    changes.originalSourceAppLink = suggestion.originalSourceAppLink ? suggestion.originalSourceAppLink
                                                                     : suggestion.sourceAppLink;
    changes.originalProposedAppLink = suggestion.originalProposedAppLink ? suggestion.originalProposedAppLink
                                                                         : suggestion.proposedAppLink;
    changes.originalPayloadJson = suggestion.originalPayloadJson ? suggestion.originalPayloadJson
                                                                 : suggestion.payloadJson;
    changes.originalUserNote = suggestion.originalUserNote ? suggestion.originalUserNote : suggestion.userNote;
    changes.editedByAdminId = QString::fromLatin1(kConsoleAdminId);
    changes.editedAt = now;
    // Puts the device's copy back in review whatever its status was, so it appears among the open
    // suggestions again.
    changes.status = SuggestionStatus::inReview;
    changes.syncState = QStringLiteral("in_review");
    UserSuggestion improved = suggestion.copyWith(now, changes);
    co_await m_local.saveSuggestion(improved);
    // The caller should pass this copy on to review, since it carries the edit marks that review
    // looks at.
    co_return improved;
}

QCoro::Task<std::vector<UserSuggestion>> AdminSuggestionRepository::allForExport()
{
    std::optional<std::vector<UserSuggestion>> remote;
    try {
        // Asks without any filter and applies none afterwards, so the export also holds closed
        // suggestions, unlike the queue.
        remote = co_await m_remote.suggestions();
    } catch (const std::exception& e) {
        qCWarning(lcServices).noquote() << "admin suggestions: the export comes from the device:" << errorText(e);
        remote.reset();
    }
    if (remote)
        co_return *remote;
    co_return m_local.suggestions();
}

} // namespace zyv
