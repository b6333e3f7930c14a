/*
 * Turns a pool of scoped words into multiple-choice rounds that ask which pattern a word follows.
 * The scope first gets the form source its difficulty asks for. The pool built from it then goes
 * through one function that gathers the answers of each language, shuffles the usable items and
 * fills rounds until the count is met. Wrong choices come from the other answers of the word's own
 * language, so the pool supplies both questions and distractors.
 */
#include "games/vedorar/vedorar_game.h"
#include "platform/records/text_presence.h"

#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/rounds/reading_alike_keys.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"

#include <QHash>

#include <algorithm>

namespace zyv {

namespace {

const QString kNoPatterns = QStringLiteral(
    "VEDORAR needs scoped words with populated SynPattern and DiaPattern values. Broaden Study Scope or sync more "
    "Vivararuz data.");
const QString kNoRounds = QStringLiteral("VEDORAR could not build pattern-identification rounds from this Study Scope.");

constexpr int kMaxDistractors = 3;

} // namespace

QString VedorarRound::contentId() const
{
    return scoringOpaqueId(QStringLiteral("pattern-item"), id.toStdString());
}

QString VedorarRound::unitId() const
{
    // Built from the answer alone, so different words with the same answer share one unit, while
    // contentId tells them apart.
    return scoringOpaqueId(QStringLiteral("pattern"), answer.toStdString());
}

StudyScope vedorarEffectiveScope(const StudyScope& scope)
{
    StudyScope out = scope;
    switch (scope.difficulty) {
    case StudyDifficulty::easy:
    case StudyDifficulty::level2:
        out.formSource = StudyFormSource::lexical;
        break;
    case StudyDifficulty::medium:
    case StudyDifficulty::hard:
    case StudyDifficulty::expert:
        out.formSource = StudyFormSource::context;
        break;
    case StudyDifficulty::adaptive:
        break;
    }
    return out;
}

VedorarRoundSet VedorarRoundSet::fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds,
                                          int count, std::mt19937* random)
{
    if (const auto tooSmall = result.recoveryMessage())
        throw VedorarRoundBuildException(*tooSmall);
    // `draw` may refer to this generator, so it has to live as long as `draw` does.
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    std::vector<const StudyScopePoolItem*> candidates;
    // The distinct answers of each language, in order of first appearance; spellings of one
    // pattern that read alike count once, under the first spelling met.
    QHash<int, QStringList> answersOf;
    QSet<QString> answers;
    QSet<QString> languageAnswers;
    for (const auto& item : result.items) {
        // An item without a prompt or an answer gives neither a round nor a distractor.
        if (!hasText(item.prompt) || !hasText(item.answer))
            continue;
        candidates.push_back(&item);
        const QString answer = item.answer->trimmed();
        answers.insert(patternAnswerKey(answer));
        // The language prefix keeps equal answer keys of two languages apart, so each language
        // gets its own entry.
        const QString key = toWireId(item.language) + QLatin1Char(':') + patternAnswerKey(answer);
        if (!languageAnswers.contains(key)) {
            languageAnswers.insert(key);
            answersOf[int(item.language)] << answer;
        }
    }
    // Counts answers over all languages together. One Hebrew and one Greek answer pass here, yet
    // neither word finds a distractor and both are dropped below.
    if (candidates.empty() || answers.size() < 2)
        throw VedorarRoundBuildException(kNoPatterns);
    std::shuffle(candidates.begin(), candidates.end(), draw);

    VedorarRoundSet set;
    QSet<QString> asked;
    for (const auto* item : candidates) {
        if (int(set.rounds.size()) >= count)
            break;
        // Targets limit what is asked, not what is offered: items outside them have already added
        // their answers as distractors.
        if (result.targetIds && !result.targetIds->contains(item->id))
            continue;
        VedorarRound round;
        round.answer = item->answer->trimmed();
        round.id = item->id + QLatin1Char(':') + round.answer;
        if (excludedIds.contains(round.id))
            continue;
        const QString askedKey = toWireId(item->language) + QLatin1Char(':') + *item->prompt + QLatin1Char(':')
            + round.answer;
        if (asked.contains(askedKey))
            continue;
        asked.insert(askedKey);

        QStringList distractors;
        const QString answerKey = patternAnswerKey(round.answer);
        // Compared by key, so another spelling of the right pattern is not offered as a wrong
        // choice.
        for (const QString& other : answersOf.value(int(item->language)))
            if (patternAnswerKey(other) != answerKey)
                distractors << other;
        std::shuffle(distractors.begin(), distractors.end(), draw);
        round.choices << round.answer;
        // Five distractors give four choices with the answer; a single one gives two.
        for (qsizetype i = 0; i < distractors.size() && i < kMaxDistractors; ++i)
            round.choices << distractors[i];
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        if (round.choices.size() < 2)
            continue;

        round.prompt = item->prompt->trimmed();
        round.language = item->language;
        round.contextual = item->sourceWord.has_value();
        const auto& word = item->sourceWord;
        // The item's own id stands in when the source word has no key, so a lemma without a verse
        // word still has one.
        round.strongKey = word && hasText(word->strongsKey) ? word->strongsKey->trimmed() : item->id.trimmed();
        round.morphology = item->morphology;
        round.reference = item->detail;
        round.gloss = word ? word->gloss : std::nullopt;
        round.sourceWord = word;
        set.rounds.push_back(std::move(round));
    }

    requireRoundsForTargets(set.rounds, VedorarRoundBuildException(kNoRounds), result, &VedorarRound::strongKey);
    return set;
}

} // namespace zyv
