/*
 * Builds a quiz session on prepositions: for each drawn mapping, a round that pairs its scene with
 * a set of meanings and a set of forms, one of each being right. build drives the work: it
 * validates the tables, narrows the mappings to the learner's languages and levels, shuffles them,
 * gathers choices for each and finally spreads repeated meanings apart. The choice helpers share
 * one Prepared index, which must hold the forms of all mappings involved before distractors
 * compares them. They work on pointers into the caller's mappings and copy only what ends up in a
 * result. Broken tables, too few mappings or no buildable round end in a
 * VivIvaRoundBuildException.
 */
#include "games/viv_iva/viv_iva_game.h"

#include "features/play/rounds/answer_similarity.h"
#include "features/play/rounds/round_draw.h"


#include <algorithm>

namespace zyv {

namespace {

// Throws at the first id met a second time, so the message names one duplicate even if there are
// several.
void assertUnique(const QString& kind, const QStringList& ids)
{
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA has duplicate %1 id: %2.").arg(kind, id));
        seen.insert(id);
    }
}

template <class Record>
QStringList idsOf(const std::vector<Record>& records)
{
    QStringList out;
    for (const Record& record : records)
        out << record.id;
    return out;
}

std::vector<BiblicalLanguage> languagesForScope(const std::optional<QString>& code)
{
    // A missing code compares unequal to each letter, so it falls through to all three languages,
    // as does an unknown code.
    if (code == QLatin1String("H"))
        return {BiblicalLanguage::hebrew};
    if (code == QLatin1String("A"))
        return {BiblicalLanguage::aramaic};
    if (code == QLatin1String("G"))
        return {BiblicalLanguage::greek};
    return {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek};
}

// The language prefix keeps equal spellings in two languages apart, so a Hebrew row does not lend
// its meanings to an Aramaic one.
QString formKey(const VivIvaMapping& mapping)
{
    return toWireId(mapping.language) + QLatin1Char(':') + VivIvaRoundSet::mappingAnswerKey(mapping);
}

// Labels and forms prepared once per build for the similarity test, never per pair.
struct Prepared {
    QHash<QString, GameAnswerSimilarity::Text> labels;   // by semantic id
    QHash<QString, GameAnswerSimilarity::Text> forms;    // by mapping id
    // Every meaning each form of a language carries in the whole table, by formKey: a form
    // enters the candidates through one of its rows, yet any of them may make it a right answer.
    QHash<QString, QSet<QString>> meaningsOfForm;

    // Indexes the whole table rather than the eligible rows: a row above the learner's level still
    // makes its form a right answer for that row's meaning.
    explicit Prepared(const VivIvaTables& tables)
    {
        for (const VivIvaSemanticValue& value : tables.semanticValues)
            labels.insert(value.id, GameAnswerSimilarity::prepare(value.label));
        for (const VivIvaMapping& mapping : tables.mappings)
            meaningsOfForm[formKey(mapping)].insert(mapping.semanticId);
    }

    // Must run over the candidates and the round's own mapping before distractors. There the
    // lookup in the const hash yields a default text for a missing id, so a skipped form would be
    // compared as that without any error.
    void prepareForms(const std::vector<const VivIvaMapping*>& mappings)
    {
        for (const VivIvaMapping* mapping : mappings)
            if (!forms.contains(mapping->id))
                forms.insert(mapping->id, GameAnswerSimilarity::prepare(mapping->form));
    }

    bool formMeans(const VivIvaMapping& mapping, const QString& semanticId) const
    {
        return meaningsOfForm.value(formKey(mapping)).contains(semanticId);
    }

    // The same rule as VivIvaRoundSet::semanticsAreConfusing, but on prepared labels; change both
    // together. Contrasts are looked up both ways because a pair may be listed on one side only.
    bool confusing(const VivIvaSemanticValue& a, const VivIvaSemanticValue& b) const
    {
        return a.id == b.id || a.closeContrasts.contains(b.id) || b.closeContrasts.contains(a.id)
            || GameAnswerSimilarity::areConfusing(labels[a.id], labels[b.id]);
    }
};

std::vector<VivIvaSemanticValue> semanticChoices(const VivIvaTables& tables, const Prepared& prepared,
                                                 const VivIvaSemanticValue& value, std::mt19937& random,
                                                 const std::vector<const VivIvaMapping*>& candidates)
{
    // Wrong meanings come only from those that some candidate of the round's language carries, so
    // the learner is not offered a meaning outside the current scope.
    QSet<QString> offered;
    for (const VivIvaMapping* candidate : candidates)
        offered.insert(candidate->semanticId);
    offered.remove(value.id);
    std::vector<VivIvaSemanticValue> pool;
    for (const VivIvaSemanticValue& other : tables.semanticValues)
        if (offered.contains(other.id) && other.family == value.family && !prepared.confusing(value, other))
            pool.push_back(other);
    // build needs three meanings, the right one and two others. With fewer than two in the family,
    // the pool is refilled from all families, which takes in the family's own again: one relative
    // and four outsiders give a pool of five.
    if (pool.size() < 2) {
        pool.clear();
        for (const VivIvaSemanticValue& other : tables.semanticValues)
            if (offered.contains(other.id) && !prepared.confusing(value, other))
                pool.push_back(other);
    }
    std::shuffle(pool.begin(), pool.end(), random);
    std::vector<VivIvaSemanticValue> out{value};
    // At most three wrong meanings join the right one, making four. A pool of one leaves two
    // choices, and build then drops the round.
    for (size_t i = 0; i < pool.size() && i < 3; ++i)
        out.push_back(pool[i]);
    // The right meaning was put in first, so this second shuffle is what hides its position.
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

// The forms a round of `mapping` may offer beside it, before the draw.
std::vector<const VivIvaMapping*> distractors(const VivIvaTables& tables, const Prepared& prepared,
                                              const VivIvaMapping& mapping,
                                              const std::vector<const VivIvaMapping*>& candidates)
{
    // In build, validate has already thrown for a mapping without its semantic value, so the
    // lookup can be dereferenced there.
    const VivIvaSemanticValue& value = *tables.semantic(mapping.semanticId);
    const QString key = VivIvaRoundSet::mappingAnswerKey(mapping);
    // One pass over the candidates applies every exclusion; the flag only adds the demand for the
    // same family, so the wider pass returns all that the narrow one did and perhaps more.
    const auto pass = [&](bool sameFamily) {
        std::vector<const VivIvaMapping*> out;
        for (const VivIvaMapping* candidate : candidates) {
            // Besides the mapping itself, this drops other rows whose button would read the same.
            if (candidate->id == mapping.id || VivIvaRoundSet::mappingAnswerKey(*candidate) == key)
                continue;
            // A second right answer: the form carries the round's meaning through another row.
            if (prepared.formMeans(*candidate, value.id))
                continue;
            if (GameAnswerSimilarity::areConfusing(prepared.forms[candidate->id], prepared.forms[mapping.id],
                                                   candidate->language, mapping.language))
                continue;
            const VivIvaSemanticValue& other = *tables.semantic(candidate->semanticId);
            if (sameFamily && other.family != value.family)
                continue;
            // The form test above compares spellings; this one compares meanings, so a form quite
            // unlike the right one is still dropped when its sense is too close.
            if (prepared.confusing(value, other))
                continue;
            out.push_back(candidate);
        }
        return out;
    };
    std::vector<const VivIvaMapping*> pool = pass(true);
    // Three buttons need two wrong forms, so a shorter family pool gives way to one from all
    // families.
    if (pool.size() < 2)
        pool = pass(false);
    return pool;
}

std::vector<VivIvaMapping> mappingChoices(const VivIvaTables& tables, const Prepared& prepared,
                                          const VivIvaMapping& mapping, std::mt19937& random,
                                          const std::vector<const VivIvaMapping*>& candidates)
{
    const QString key = VivIvaRoundSet::mappingAnswerKey(mapping);
    std::vector<const VivIvaMapping*> pool = distractors(tables, prepared, mapping, candidates);
    std::shuffle(pool.begin(), pool.end(), random);
    std::vector<VivIvaMapping> out{mapping};
    QSet<QString> keys{key};
    for (const VivIvaMapping* candidate : pool) {
        if (out.size() == 3)
            break;
        const QString candidateKey = VivIvaRoundSet::mappingAnswerKey(*candidate);
        // Two rows may share a form under different meanings and both pass distractors. The first
        // in shuffled order keeps its place and the later is skipped, so no two buttons read
        // alike.
        if (keys.contains(candidateKey))
            continue;
        keys.insert(candidateKey);
        out.push_back(*candidate);
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
}

} // namespace

QString toString(VivIvaMode)
{
    return QStringLiteral("VivIvaMode.reverse");
}

QString VivIvaRoundSet::mappingAnswerKey(const VivIvaMapping& mapping)
{
    // Duplicate checks use this key too, so forms that differ only in spacing count as one answer.
    return mapping.form.simplified();
}

bool VivIvaRoundSet::semanticsAreConfusing(const VivIvaSemanticValue& a, const VivIvaSemanticValue& b)
{
    return a.id == b.id || a.closeContrasts.contains(b.id) || b.closeContrasts.contains(a.id)
        || GameAnswerSimilarity::areConfusing(a.label, b.label);
}

void VivIvaRoundSet::validate(const VivIvaTables& tables)
{
    // Ids are checked first because the reference checks below look records up by id, which is
    // only meaningful when each id names one record.
    assertUnique(QStringLiteral("semantic value"), idsOf(tables.semanticValues));
    assertUnique(QStringLiteral("scene template"), idsOf(tables.sceneTemplates));
    assertUnique(QStringLiteral("mapping"), idsOf(tables.mappings));
    for (const VivIvaSemanticValue& value : tables.semanticValues) {
        if (!tables.scene(value.sceneId))
            throw VivIvaRoundBuildException(
                QStringLiteral("VIV-IVA semantic value %1 references missing scene %2.").arg(value.id, value.sceneId));
        for (const QString& contrast : value.closeContrasts)
            if (!tables.semantic(contrast))
                throw VivIvaRoundBuildException(
                    QStringLiteral("VIV-IVA semantic value %1 references an unknown close contrast.").arg(value.id));
    }
    for (const VivIvaMapping& mapping : tables.mappings) {
        if (!tables.semantic(mapping.semanticId))
            throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA mapping %1 references missing semantic value %2.")
                                                .arg(mapping.id, mapping.semanticId));
        if (mapping.curriculumLevel < 1 || mapping.curriculumLevel > 5)
            throw VivIvaRoundBuildException(QStringLiteral("VIV-IVA mapping %1 has invalid curriculum level %2.")
                                                .arg(mapping.id)
                                                .arg(mapping.curriculumLevel));
        // A plus sign in a Greek form calls for a governed case; an absent, empty or blank one is
        // rejected alike.
        if (mapping.language == BiblicalLanguage::greek && mapping.form.contains(QLatin1Char('+'))
            && (!mapping.governedCase || mapping.governedCase->trimmed().isEmpty()))
            throw VivIvaRoundBuildException(
                QStringLiteral("VIV-IVA Greek mapping %1 must include a governed case.").arg(mapping.id));
    }
}

void VivIvaRoundSet::validate()
{
    validate(vivIvaTables());
}

std::vector<VivIvaMapping> VivIvaRoundSet::distractorPool(const VivIvaMapping& mapping,
                                                          const std::vector<VivIvaMapping>& candidates)
{
    const VivIvaTables& tables = vivIvaTables();
    std::vector<const VivIvaMapping*> pointers;
    for (const VivIvaMapping& candidate : candidates)
        pointers.push_back(&candidate);
    // The mapping joins the list only so that its form gets prepared as well; it is taken off
    // again before the list serves as candidates.
    pointers.push_back(&mapping);
    Prepared prepared(tables);
    prepared.prepareForms(pointers);
    pointers.pop_back();
    std::vector<VivIvaMapping> out;
    for (const VivIvaMapping* candidate : distractors(tables, prepared, mapping, pointers))
        out.push_back(*candidate);
    return out;
}

void VivIvaRoundSet::spreadRepeats(std::vector<VivIvaRound>& rounds, const QString& shownBefore)
{
    // Greedy in the drawn order: the earliest round whose meaning differs from the last one shown,
    // unless one meaning holds so many of the rest that it must come now to be spread at all.
    std::vector<VivIvaRound> rest = std::move(rounds);
    rounds.clear();
    QString last = shownBefore;
    while (!rest.empty()) {
        QHash<QString, int> counts;
        for (const VivIvaRound& r : rest)
            ++counts[r.semantic.id];
        QString most;
        int mostCount = 0;
        // The smaller id wins a tie, so the result does not hang on the hash's iteration order.
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            if (it.value() > mostCount || (it.value() == mostCount && it.key() < most)) {
                most = it.key();
                mostCount = it.value();
            }
        // With n rounds left, a meaning held by more than half of them must come now. Three A
        // among five gives 6 >= 6, and only A?A?A keeps them apart; two A among four gives 4 >= 5,
        // so the drawn order still decides. If that meaning was just shown, another one goes
        // first.
        const bool forced = 2 * mostCount >= int(rest.size()) + 1 && most != last;
        auto pick = std::find_if(rest.begin(), rest.end(), [&](const VivIvaRound& r) {
            return forced ? r.semantic.id == most : r.semantic.id != last;
        });
        // Reached only when all remaining rounds carry the meaning just shown; the repeat is then
        // unavoidable and the drawn order stands.
        if (pick == rest.end())
            pick = rest.begin();
        // Read before the move below, which may leave the round's strings empty.
        last = pick->semantic.id;
        rounds.push_back(std::move(*pick));
        rest.erase(pick);
    }
}

// A non-empty languageCodes takes precedence over languageCode, and a level in
// difficultyByLanguage over difficulty. With the same generator state and inputs the order of
// draws matters, so moving a shuffle changes what a replay yields.
VivIvaRoundSet VivIvaRoundSet::build(int difficulty, const std::map<BiblicalLanguage, int>& difficultyByLanguage,
                                     const QSet<QString>& excludedMappingIds, const std::optional<QString>& languageCode,
                                     const QStringList& languageCodes, std::mt19937* random)
{
    const VivIvaTables& tables = vivIvaTables();
    validate(tables);
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    std::vector<BiblicalLanguage> languages;
    if (languageCodes.isEmpty()) {
        languages = languagesForScope(languageCode);
    } else {
        for (const QString& code : languageCodes) {
            // Unknown codes are skipped here because languagesForScope would widen them to all
            // languages. A list of nothing but unknown codes leaves no language and ends in
            // kTooFewText.
            if (code != QLatin1String("H") && code != QLatin1String("A") && code != QLatin1String("G"))
                continue;
            for (BiblicalLanguage language : languagesForScope(code))
                if (std::find(languages.begin(), languages.end(), language) == languages.end())
                    languages.push_back(language);
        }
    }

    std::vector<const VivIvaMapping*> eligible;
    for (const VivIvaMapping& mapping : tables.mappings) {
        if (std::find(languages.begin(), languages.end(), mapping.language) == languages.end())
            continue;
        const auto own = difficultyByLanguage.find(mapping.language);
        // Levels outside the range are pulled in: 7 acts as 5 and 0 as 1. A language's own level
        // of 2 hides its level 3 rows even when the general difficulty is 4.
        const int level = std::clamp(own == difficultyByLanguage.end() ? difficulty : own->second, 1, 5);
        if (mapping.curriculumLevel > level || excludedMappingIds.contains(mapping.id))
            continue;
        eligible.push_back(&mapping);
    }
    // The stable sort keeps table order for equal sequence numbers, which fixes both set.mappings
    // and the starting order for the shuffle.
    std::stable_sort(eligible.begin(), eligible.end(), [](const VivIvaMapping* a, const VivIvaMapping* b) {
        if (a->language != b->language)
            return int(a->language) < int(b->language);
        return a->sequence < b->sequence;
    });
    // Counts all languages together, while choices stay within one. Two Hebrew rows and one Greek
    // pass here but give no round, and the build then fails with kNoRoundsText.
    if (eligible.size() < 3)
        throw VivIvaRoundBuildException(kTooFewText);

    std::map<BiblicalLanguage, std::vector<const VivIvaMapping*>> byLanguage;
    for (const VivIvaMapping* mapping : eligible)
        byLanguage[mapping->language].push_back(mapping);

    Prepared prepared(tables);
    prepared.prepareForms(eligible);

    // A copy is shuffled so that eligible keeps its curriculum order for set.mappings.
    std::vector<const VivIvaMapping*> shuffled = eligible;
    std::shuffle(shuffled.begin(), shuffled.end(), draw);
    VivIvaRoundSet set;
    for (const VivIvaMapping* mapping : shuffled) {
        const VivIvaSemanticValue& semantic = *tables.semantic(mapping->semanticId);
        const std::vector<const VivIvaMapping*>& candidates = byLanguage[mapping->language];
        std::vector<VivIvaSemanticValue> meanings = semanticChoices(tables, prepared, semantic, draw, candidates);
        std::vector<VivIvaMapping> forms = mappingChoices(tables, prepared, *mapping, draw, candidates);
        // A mapping without enough choices is passed over, not fatal; the next one in the shuffled
        // order takes its turn, so the cap counts finished rounds only.
        if (meanings.size() < 3 || forms.size() < 3)
            continue;
        VivIvaRound round;
        round.id = QStringLiteral("reverse-") + mapping->id;
        round.mapping = *mapping;
        round.semantic = semantic;
        round.scene = *tables.scene(semantic.sceneId);
        round.semanticChoices = std::move(meanings);
        round.mappingChoices = std::move(forms);
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) == kMaxRounds)
            break;
    }
    if (set.rounds.empty())
        throw VivIvaRoundBuildException(kNoRoundsText);
    // Runs after the cap, so it reorders the chosen rounds without swapping any for another
    // mapping.
    spreadRepeats(set.rounds);
    // Holds the eligible mappings that got no round as well.
    for (const VivIvaMapping* mapping : eligible)
        set.mappings.push_back(*mapping);
    return set;
}

} // namespace zyv
