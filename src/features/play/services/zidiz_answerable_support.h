#pragma once

#include "features/play/services/study_scope_pool_result.h"

#include <QSet>
#include <QString>

#include <vector>

namespace zyv {

// Which vocabulary targets of a pool Zidiz could ask at all, so that practice targets are drawn
// only among answerable words. The pool builder calls `enumerate`; the game flow implements it
// over Zidiz's round builder.
struct ZidizAnswerableSupport {
    // Written beside the fingerprint as the policy of a practice selection's answerable support.
    static inline const QString kPolicy = QStringLiteral("zidiz-scoped-answerable-targets-v1");

    std::vector<StudyScopePoolItem> answerable;   // in candidate order
    std::vector<StudyScopePoolItem> candidates;   // every item considered, sorted by unit id
    QString fingerprint;                          // SHA-256 hex of the support descriptor

    // Items whose unit id occurs once in the pool (and whose source word, if any, carries the
    // item's own key) are candidates; a candidate is answerable when the answerability test
    // builds its question. A build failure means nothing is answerable; other errors pass.
    static ZidizAnswerableSupport enumerate(const StudyScopePoolResult& result, const QSet<QString>& excludedIds);
};

} // namespace zyv
