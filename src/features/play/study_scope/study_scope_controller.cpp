/*
 * Holds the active study scope and the list of saved ones, keeps both in preferences and counts
 * the words the active scope yields. Changes to the active scope after loading go through update,
 * which stores it, notifies listeners and starts a new count. Counts run as coroutines and can
 * overlap, so a generation number decides which result may be shown, and a QPointer guards members
 * after a wait. When a scope yields too few words, the broadening walk tries wider copies with
 * separate counts and leaves the active scope alone until one is applied.
 */
#include "features/play/study_scope/study_scope_controller.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/vocab_deck_repository.h"
#include "data/bible_repository.h"
#include "features/play/play_log.h"
#include "features/play/study_scope/study_scope_summary.h"
#include "platform/preferences/preferences.h"

#include <QPointer>
#include <QSet>

#include <array>

namespace zyv {

namespace {

// The distinct, trimmed, non-empty Strong keys of a deck's live items, in deck order.
QStringList liveDeckKeys(VocabDeckRepository& decks, const QString& deckId)
{
    QStringList keys;
    for (const auto& item : decks.items(deckId)) {
        if (item.deletedAt)
            continue;
        const QString key = item.strongsKey.trimmed();
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    return keys;
}

// A blank id counts as no deck, which countScope turns into a count of 0.
std::optional<QString> trimmedDeckId(const StudyScope& scope)
{
    if (!scope.deckId)
        return std::nullopt;
    const QString id = scope.deckId->trimmed();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

// Text that is not JSON, not an object or holds a wrongly typed value gives none, and load then
// uses the default scope. The stored text is not rewritten here.
std::optional<StudyScope> decodeActive(const QString& text)
{
    const auto doc = jsonutil::tryParse(text.toUtf8());
    if (!doc || !doc->is_object())
        return std::nullopt;
    try {
        return StudyScope::fromJson(*doc);
    } catch (const StudyScopeFormatError& e) {
        qCDebug(lcPlay) << "stored study scope unreadable:" << e.what();
        return std::nullopt;
    }
}

// The saved scopes a backup can carry: the newest whose encoded list fits its preference limit.
// The oldest go first, so that a list past the limit (an older version, a hand-edited file) opens
// at once and still backs up.
void capSavedScopes(std::vector<SavedStudyScope>& saved)
{
    // Adds up the list's encoded size from the newest entry back: two brackets, each entry, and a
    // comma for each entry after the first. Entries of 50 and then 100 bytes make 52 and then 153.
    // The sum must keep matching how the list is encoded.
    size_t bytes = 2;   // the brackets
    size_t keep = 0;
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        const size_t next = bytes + static_cast<size_t>(encodeScoringJsonUtf8(it->toJson()).size()) + (keep ? 1 : 0);
        // Stops at the first entry that does not fit, even if an older one is smaller, so the kept
        // entries are an unbroken run at the end of the list.
        if (next > UserDataBackupService::kPreferenceValueLimit)
            break;
        bytes = next;
        ++keep;
    }
    if (keep < saved.size()) {
        qCInfo(lcPlay) << "saved scopes: kept the newest" << keep << "of" << saved.size();
        saved.erase(saved.begin(), saved.end() - static_cast<std::ptrdiff_t>(keep));
    }
}

// Any unreadable element empties the whole list; the stored text stays until the next save.
std::vector<SavedStudyScope> decodeSavedScopes(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto doc = jsonutil::tryParse(text->toUtf8());
    if (!doc || !doc->is_array())
        return {};
    std::vector<SavedStudyScope> out;
    try {
        // Elements that are not objects are passed over; a format error in an object also discards
        // the scopes already read.
        for (const auto& element : *doc)
            if (element.is_object())
                out.push_back(SavedStudyScope::fromJson(element));
    } catch (const StudyScopeFormatError& e) {
        qCDebug(lcPlay) << "stored saved scopes unreadable:" << e.what();
        return {};
    }
    capSavedScopes(out);
    return out;
}

// The broadening steps, in the order they are tried; each returns the scope itself when it has
// nothing to broaden.
StudyScope broadenCorpus(const StudyScope& s)
{
    if (s.corpus == StudyCorpus::all && s.corpora.empty() && !s.customStartBook && !s.customStartChapter &&
        !s.customEndBook && !s.customEndChapter)
        return s;
    return s.copyWith({.corpus = StudyCorpus::all, .corpora = std::vector<StudyCorpus>{}, .clearCustomCorpus = true});
}

StudyScope broadenFrequency(const StudyScope& s)
{
    if (!s.minFrequency && !s.maxFrequency && s.frequencyRanges.empty())
        return s;
    return s.copyWith({.clearFrequency = true});
}

// The proper type is left to the part-of-speech step, so a scope limited only by it comes back
// unchanged here.
StudyScope broadenMorphology(const StudyScope& s)
{
    if (!s.morphologyPattern && !s.stemCode && !s.tenseFormCode && !s.voiceCode && !s.moodCode && !s.personCode &&
        !s.genderCode && !s.numberCode && !s.caseCode && !s.stateCode)
        return s;
    StudyScopeChanges c;
    c.clearMorphologyPattern = c.clearStem = c.clearTenseForm = c.clearVoice = c.clearMood = true;
    c.clearPerson = c.clearGender = c.clearNumber = c.clearCase = c.clearState = true;
    return s.copyWith(c);
}

StudyScope broadenPartOfSpeech(const StudyScope& s)
{
    if (!s.partOfSpeechCode && s.partOfSpeechCodes.isEmpty() && !s.properTypeCode)
        return s;
    return s.copyWith({.clearPartOfSpeech = true, .clearProperType = true});
}

StudyScope includeProperNouns(const StudyScope& s)
{
    if (!s.excludeProperNouns)
        return s;
    return s.copyWith({.excludeProperNouns = false});
}

StudyScope broadenLanguage(const StudyScope& s)
{
    if (!s.languageCode && s.languageCodes.isEmpty())
        return s;
    return s.copyWith({.clearLanguage = true});
}

using Step = StudyScope (*)(const StudyScope&);
// The order decides the outcome, because the walk returns the first playable candidate: the corpus
// is given up first and the language last.
constexpr std::array<Step, 6> kSteps = {broadenCorpus,       broadenFrequency,   broadenMorphology,
                                        broadenPartOfSpeech, includeProperNouns, broadenLanguage};

} // namespace

StudyScopeController::StudyScopeController(BibleRepository& corpus, VocabDeckRepository& decks, Preferences& prefs,
                                           QObject* parent)
    : ChangeNotifier(parent), m_corpus(corpus), m_decks(decks), m_prefs(prefs)
{
}

StudyScopeController::~StudyScopeController() = default;

QCoro::Task<> StudyScopeController::load()
{
    // With nothing stored the scope keeps its present value; unreadable text replaces it with the
    // default.
    if (const auto active = m_prefs.getString(kActiveKey))
        m_scope = decodeActive(*active).value_or(StudyScope());
    m_saved = decodeSavedScopes(m_prefs.getString(kSavedKey));
    notifyListeners();
    co_await refreshPoolCount();
}

QCoro::Task<> StudyScopeController::update(StudyScope scope)
{
    // Active before the write, so a screen built meanwhile already shows it.
    m_scope = std::move(scope);
    m_prefs.setString(kActiveKey, m_scope.toJsonText());
    notifyListeners();
    co_await refreshPoolCount();
}

QCoro::Task<> StudyScopeController::reset()
{
    co_await update(StudyScope());
}

QCoro::Task<> StudyScopeController::refreshPoolCount()
{
    QPointer<StudyScopeController> self(this);
    // Each run takes a new number. If run 2 starts while run 1 waits, run 1 finds the number at 2
    // and leaves the count, the error and the counting flag to run 2.
    const uint64_t generation = ++m_poolGeneration;
    m_isCountingPool = true;
    m_poolCountError.reset();
    notifyListeners();

    // Copied because m_scope may be replaced during the wait, and the log line below needs the
    // scope that was counted.
    const StudyScope scope = m_scope;
    std::optional<int64_t> count;
    std::optional<QString> failure;
    try {
        count = co_await countScope(scope, m_counts);
    } catch (const QueryOvertaken&) {
        // A newer count took over; it will set what is shown.
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The controller may have been destroyed during the wait, so this check must come before any
    // member is touched.
    if (!self)
        co_return;
    // Needed besides the request group: a lexical deck count never enters the group, so it cannot
    // overtake a corpus count still running.
    const bool current = generation == m_poolGeneration;
    if (failure) {
        qCDebug(lcPlay).nospace().noquote()
            << (scope.source == StudyScopeSource::deck ? "Study Scope deck pool count failed: "
                                                       : "Study Scope pool count failed: ")
            << *failure;
        if (current) {
            m_poolCount.reset();
            m_poolCountError = kCountFailedText;
        }
    } else if (count && current) {
        m_poolCount = count;
    }
    if (current)
        m_isCountingPool = false;
    notifyListeners();
}

// Runs outside the m_counts group, so trial counts and the displayed count do not overtake each
// other. Failures reach the caller as exceptions.
QCoro::Task<int64_t> StudyScopeController::poolCountForScope(StudyScope scope)
{
    co_return co_await countScope(std::move(scope), std::nullopt);
}

// A focus scope is counted by the corpus query under its filters. A deck scope starts from its
// live keys: for lexical forms their number is the answer and the filters play no part, so a deck
// with one key entered twice and another one deleted counts 1.
QCoro::Task<int64_t> StudyScopeController::countScope(StudyScope scope, std::optional<SupersedingRequests> group)
{
    if (scope.source == StudyScopeSource::focus)
        co_return co_await m_corpus.scopedWordPoolCount(scope.toFilter(), std::move(group));
    const auto deckId = trimmedDeckId(scope);
    if (!deckId)
        co_return 0;
    const QStringList keys = liveDeckKeys(m_decks, *deckId);
    // Lexical forms are the deck's own keys; verse forms need the corpus.
    if (scope.formSource == StudyFormSource::lexical)
        co_return keys.size();
    // The keys go onto a copy just for this query, as deckStrongKeys is never stored.
    co_return co_await m_corpus.scopedWordPoolCount(scope.toDeckFilterScope(keys).toFilter(), std::move(group));
}

QCoro::Task<StudyScope> StudyScopeController::minimalPlayableBroadening()
{
    QPointer<StudyScopeController> self(this);
    const StudyScope active = m_scope;
    if (active.source == StudyScopeSource::deck)
        co_return active;

    // Starting with the active scope's text means a step that changes nothing is skipped without a
    // query.
    QSet<QString> seen{active.toJsonText()};
    // Counts each candidate not seen before; the first playable one ends the walk.
    auto tryCandidate = [](QPointer<StudyScopeController> self, QSet<QString>* seen,
                           StudyScope candidate) -> QCoro::Task<bool> {
        const QString text = candidate.toJsonText();
        if (seen->contains(text))
            co_return false;
        seen->insert(text);
        if (!self)
            co_return false;
        co_return co_await self->poolCountForScope(std::move(candidate)) >= kPlayableThreshold;
    };

    // One limit lifted at a time, built only when the one before it was not enough.
    for (Step step : kSteps) {
        // For torah with 500+, this pass tries all books with 500+, then torah at any frequency,
        // then torah and 500+ with proper nouns. The second pass skips its first candidate as
        // already seen and goes on to all books at any frequency.
        StudyScope candidate = step(active);
        if (co_await tryCandidate(self, &seen, candidate))
            co_return candidate;
    }

    // Then the limits lifted one after another, each on top of the ones before.
    StudyScope cumulative = active;
    std::vector<StudyScope> widened;
    for (Step step : kSteps) {
        StudyScope next = step(cumulative);
        if (!(next == cumulative))
            widened.push_back(next);
        cumulative = std::move(next);
    }
    for (auto& candidate : widened)
        if (co_await tryCandidate(self, &seen, candidate))
            co_return candidate;

    if (!self)
        co_return active;
    // The default scope also resets settings no step touches, such as difficulty and form source.
    // If even that is too small, the scope with all six steps applied is returned, so the result
    // is not guaranteed to be playable.
    const StudyScope fallback;
    if (co_await self->poolCountForScope(fallback) < kPlayableThreshold)
        co_return cumulative;
    co_return fallback;
}

QCoro::Task<StudyScope> StudyScopeController::applyMinimalPlayableBroadening()
{
    QPointer<StudyScopeController> self(this);
    StudyScope broadened = co_await minimalPlayableBroadening();
    // Passed as a copy because the caller still gets the scope, even when the controller is gone.
    if (self)
        co_await self->update(broadened);
    co_return broadened;
}

QCoro::Task<> StudyScopeController::saveCurrentScope(QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Saving under an existing name replaces that entry and moves it to the end, making it the
    // newest and the last to be dropped by the cap. The cap runs before writing, so the stored
    // list fits the limit.
    std::erase_if(m_saved, [&](const SavedStudyScope& s) { return s.name == trimmed; });
    m_saved.push_back(SavedStudyScope{trimmed, m_scope});
    capSavedScopes(m_saved);
    writeSaved();
    notifyListeners();
}

QCoro::Task<> StudyScopeController::applySavedScope(SavedStudyScope saved)
{
    co_await update(std::move(saved.scope));
}

QCoro::Task<> StudyScopeController::deleteSavedScope(SavedStudyScope saved)
{
    // Matches by name alone; the scope inside the argument is not compared.
    std::erase_if(m_saved, [&](const SavedStudyScope& s) { return s.name == saved.name; });
    writeSaved();
    notifyListeners();
    // Nothing is awaited here; this statement is what makes the function a coroutine.
    co_return;
}

void StudyScopeController::writeSaved()
{
    // Written oldest first, the order capSavedScopes relies on when the list is read back.
    json list = json::array();
    for (const auto& s : m_saved)
        list.push_back(s.toJson());
    m_prefs.setString(kSavedKey, encodeScoringJson(list));
}

QString StudyScopeController::summary() const
{
    return studyScopeSummary(m_scope);
}

} // namespace zyv

#include "moc_study_scope_controller.cpp"
