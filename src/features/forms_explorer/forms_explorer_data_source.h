#pragma once

#include "data/study_scope_filter.h"
#include "models/morph_code_interpretation.h"
#include "models/strongs_records.h"
#include "platform/async/shared_task.h"
#include "utils/morph_label_resolver.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class BibleRepository;

struct FormsExplorerData {
    FormsExplorerDetails details;
    // The repository's interpretations, resolved for every load that reads them.
    std::shared_ptr<const MorphLabelResolver> resolver;
};

// Fetches what the Forms Explorer shows: from the local corpus first, and from the server's Bible
// API when the local corpus has nothing or cannot be reached. Each repository's morphology
// interpretations are read once and shared as one resolver, whose resolutions then serve every
// later load; a failed read is forgotten so the next load asks again. UI thread only.
class FormsExplorerDataSource {
public:
    // The HTTP status a failure of the Bible API carries, or none for any other failure; a status of
    // 500 or more sends a failed local load to the remote repository.
    using FailureStatus = std::function<std::optional<int>(std::exception_ptr)>;

    explicit FormsExplorerDataSource(std::shared_ptr<BibleRepository> localRepository,
                                     std::shared_ptr<BibleRepository> remoteRepository = nullptr,
                                     FailureStatus failureStatus = nullptr);

    QCoro::Task<std::optional<FormsExplorerData>> load(StudyScopeFilter filter);

    BibleRepository* localRepository() const { return m_local.get(); }
    BibleRepository* remoteRepository() const { return m_remote.get(); }
    // Whether a failed local load may be answered by the remote repository.
    bool shouldAskRemote(std::exception_ptr error) const;

private:
    QCoro::Task<std::optional<FormsExplorerData>> loadFrom(std::shared_ptr<BibleRepository> repository,
                                                           StudyScopeFilter filter);
    QCoro::Task<std::shared_ptr<const MorphLabelResolver>> dictionary(std::shared_ptr<BibleRepository> repository);

    struct PendingInterpretations {
        int serial = 0;
        SharedTask<std::shared_ptr<const MorphLabelResolver>> task;
    };

    std::shared_ptr<BibleRepository> m_local;
    std::shared_ptr<BibleRepository> m_remote;
    FailureStatus m_failureStatus;
    std::map<const BibleRepository*, PendingInterpretations> m_interpretationsByRepository;
    int m_nextSerial = 0;
};

} // namespace zyv
