/*
 * Checks the pairs of a finished puzzle against the learner's study scope and writes the outcome
 * into the puzzle's scoring pool. Each pair ends either in the verified list or with one exclusion
 * reason. Cheap tests on the pair and the deck come first, and only the remaining candidates go
 * into one awaited repository query. A problem that concerns the whole check becomes a global
 * reason, which empties the verified list. The caller's check runs at the start, after the deck is
 * read, after the await and before the record is built, so that work on outdated state stops
 * early.
 */
#include "games/bua_bua/bua_bua_scoring_scope.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/progression/scoring_v2/vocabulary_practice_selector.h"
#include "core/user_data/vocab_deck_repository.h"
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zyv {

QCoro::Task<BuaBuaPuzzle> BuaBuaScoringScope::audit(BuaBuaPuzzle puzzle, std::shared_ptr<StudyScopePoolBuilder> pools,
                                                    int sessionDifficulty, StudyScopePoolResult poolResult,
                                                    StudyScope requestScope, std::function<void()> check,
                                                    StudyScope selectionScope, QString stage)
{
    // The guard is optional: an empty function would throw when called, so it is tested first.
    const auto checked = [&check] {
        if (check)
            check();
    };
    checked();
    QStringList order;
    QHash<QString, const BuaBuaPair*> indexed;
    for (const BuaBuaPair& pair : puzzle.pairs()) {
        // A repeated id is listed once, at its first place, while the index keeps the last pair
        // with that id. The stored pointers have to stay valid across the await below, which is
        // why the coroutine holds its own puzzle.
        if (!indexed.contains(pair.id))
            order << pair.id;
        indexed.insert(pair.id, &pair);
    }

    std::optional<QString> globalReason;
    std::optional<QSet<QString>> membership;
    QHash<QString, QString> reasons;
    QStringList verified;
    try {
        if (requestScope.source == StudyScopeSource::deck) {
            const QString deckId = requestScope.deckId.value_or(QString()).trimmed();
            VocabDeckRepository* decks = pools ? pools->dependencies().deckRepository.get() : nullptr;
            if (!deckId.isEmpty() && decks) {
                QSet<QString> members;
                // Deleted items and blank keys do not count as members, so a deck holding only
                // those gives an empty membership, which excludes every lexical pair rather than
                // none.
                for (const VocabDeckItem& item : decks->items(deckId)) {
                    const QString key = item.strongsKey.trimmed();
                    if (!item.isDeleted() && !key.isEmpty())
                        members.insert(key);
                }
                membership = std::move(members);
                checked();
            } else {
                globalReason = QStringLiteral("deck_membership_unavailable");
            }
        }
        QStringList candidates;
        for (const QString& id : order) {
            const BuaBuaPair& pair = *indexed.value(id);
            // The first matching reason wins: a pair with a written answer language is reported as
            // such even if it is also outside the deck.
            if (pair.answerLanguage)
                reasons.insert(id, QStringLiteral("written_language_answer"));
            else if (pair.source != QLatin1String("lexical_pool"))
                reasons.insert(id, QStringLiteral("unverified_context_or_caller_source"));
            else if (membership && !membership->contains(id))
                reasons.insert(id, QStringLiteral("outside_active_deck"));
            else
                candidates << id;
        }
        if (!globalReason && !candidates.isEmpty()) {
            // The deck was already applied through the membership, so the query takes the
            // selection scope with its source switched to focus and narrows it to the candidate
            // ids.
            StudyScopeChanges focus;
            focus.source = StudyScopeSource::focus;
            const StudyScopeFilter filter = selectionScope.copyWith(focus).toFilter().withStrongsKeys(candidates);
            const std::optional<std::vector<LexiconEntry>> entries =
                co_await pools->dependencies().repository->completeLexicalEntriesForStudyScope(filter);
            checked();
            // No result differs from an empty one: the first is a global reason, while an empty
            // list excludes each candidate separately.
            if (!entries) {
                globalReason = QStringLiteral("lexical_scope_verification_unavailable");
            } else {
                for (const QString& id : candidates) {
                    const BuaBuaPair& pair = *indexed.value(id);
                    const LexiconEntry* match = nullptr;
                    int count = 0;
                    for (const LexiconEntry& entry : *entries) {
                        if (entry.dstr == id) {
                            ++count;
                            match = &entry;
                        }
                    }
                    // Exactly one entry must carry the id, and its trimmed lemma and gloss must
                    // equal the pair's texts. Zero entries or two exclude the pair, since neither
                    // identifies a single source.
                    if (count == 1 && match->lemma.value_or(QString()).trimmed() == pair.prompt
                        && match->gloss.value_or(QString()).trimmed() == pair.answer)
                        verified << id;
                    else
                        reasons.insert(id, QStringLiteral("outside_verified_scope_or_source"));
                }
            }
        }
    } catch (const StaleScoreSnapshot&) {
        // This handler has to stand before the general one, which would otherwise be able to turn
        // a stale snapshot into an ordinary exclusion reason.
        throw;
    } catch (const std::exception&) {
        globalReason = QStringLiteral("scope_verification_failed");
    }
    // Outside the try block, so whatever the guard throws here reaches the caller instead of
    // becoming a reason.
    checked();
    if (globalReason) {
        // Nothing stays verified after a global failure, but pairs that already have their own,
        // more exact reason keep it.
        verified.clear();
        for (const QString& id : order)
            if (!reasons.contains(id))
                reasons.insert(id, *globalReason);
    }

    std::sort(verified.begin(), verified.end());
    // Hash keys come in no fixed order; sorting makes the same outcome give the same list each
    // time.
    QStringList excluded = reasons.keys();
    std::sort(excluded.begin(), excluded.end());
    json exclusions = json::object();
    for (const QString& id : excluded)
        exclusions[id.toStdString()] = jsonText(reasons.value(id));

    json request = json::object();
    request["scope"] = requestScope.toJson();
    request["manual"] = requestScope.difficulty != StudyDifficulty::adaptive;
    request["sessionDifficulty"] = sessionDifficulty;
    json record = json::object();
    record["policy"] = "bua-bua-bounded-final-scope-v1";
    record["request"] = std::move(request);
    record["selectionScope"] = selectionScope.toJson();
    record["stage"] = jsonText(stage);
    record["upstreamPracticeSelection"] =
        poolResult.upstreamPracticeSelection ? poolResult.upstreamPracticeSelection->toJson() : json(nullptr);
    record["verifiedIds"] = jsonTextList(verified);
    record["exclusions"] = std::move(exclusions);
    // Null means that no deck membership was read, whereas 0 means a deck without usable items.
    record["deckMembershipCount"] = membership ? json(membership->size()) : json(nullptr);
    // These three values are constant: this audit claims neither a complete scope, nor a
    // probability, nor a review of demand.
    record["completeScope"] = false;
    record["finalQuestionProbability"] = nullptr;
    record["demandReviewed"] = false;
    // Through the one writer and back: what the pool keeps is what a reader of its text sees.
    const json normalized = decodeScoringJson(encodeScoringJson(record));
    co_return puzzle.withScoringPool(puzzle.scoringPool().withScopeAudit(normalized));
}

} // namespace zyv
