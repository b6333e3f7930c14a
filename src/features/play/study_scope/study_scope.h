#pragma once

#include "core/progression/study_difficulty.h"
#include "data/study_scope_filter.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zyv {

// The parts of the Bible a scope can name; `all` and `custom` have no fixed book range.
enum class StudyCorpus { all, torah, prophets, writings, gospels, paul, generalEpistles, custom };
// Lexicon forms or forms as they stand in verses.
enum class StudyFormSource { lexical, context };
enum class StudyPlayMode { play, study };
// Words from the corpus under the scope's filters, or from one vocabulary deck.
enum class StudyScopeSource { focus, deck };

// Stored names (the values' own names) and the labels of the scope summary.
QString toWireId(StudyCorpus value);
QString toWireId(StudyDifficulty value);
QString toWireId(StudyFormSource value);
QString toWireId(StudyPlayMode value);
QString toWireId(StudyScopeSource value);
QString studyCorpusLabel(StudyCorpus value);           // "All", "Torah", …, "General Epistles", "Custom"
QString studyDifficultyLabel(StudyDifficulty value);   // "Adaptive", "Level 1" … "Level 5"
QString studyFormSourceLabel(StudyFormSource value);   // "Lexical forms", "Biblical context forms"
QString studyPlayModeLabel(StudyPlayMode value);       // "Play", "Study Mode"
// The inclusive book range of a named corpus; none for `all` and `custom`.
std::optional<CorpusRange> studyCorpusBooks(StudyCorpus value);

// A stored scope value of the wrong type ("minFrequency": "5"); readers fall back to the default.
class StudyScopeFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StudyScopeChanges;

// What the learner practises. An immutable value: games and the pool builder work on copies.
// The morphology fields are the filter's own: toFilter copies them whole.
struct StudyScope : MorphologyFilterFields {
    std::optional<int> minFrequency;
    std::optional<int> maxFrequency;
    std::vector<FrequencyRange> frequencyRanges;   // when not empty, labels show these bands
    bool excludeProperNouns = true;
    StudyCorpus corpus = StudyCorpus::all;   // when `corpora` is empty
    std::vector<StudyCorpus> corpora;
    std::optional<int> customStartBook;
    std::optional<int> customStartChapter;
    std::optional<int> customEndBook;
    std::optional<int> customEndChapter;
    StudyDifficulty difficulty = StudyDifficulty::adaptive;
    StudyFormSource formSource = StudyFormSource::lexical;
    StudyPlayMode playMode = StudyPlayMode::play;
    StudyScopeSource source = StudyScopeSource::focus;
    // Set on copies for one draw, never stored.
    std::optional<QString> sessionGame;
    std::optional<QStringList> deckTargetKeys;
    std::optional<QString> deckId;
    QStringList deckStrongKeys;   // filled just before a query (toDeckFilterScope), never stored

    // The thirty stored keys in their fixed order; absent values are null.
    json toJson() const;
    // Every key may be missing; a value of the wrong type throws StudyScopeFormatError.
    static StudyScope fromJson(const json& doc);
    // The JSON text of toJson through the one deterministic writer: equal texts are the same scope.
    QString toJsonText() const;

    // A clear flag wins over a value given for the same field.
    StudyScope copyWith(const StudyScopeChanges& changes) const;
    // Clears the codes that depend on language and part of speech; the pattern and the parts
    // of speech stay.
    StudyScope clearMorphDependents() const;
    // A copy carrying the deck's keys, trimmed, without empty ones or repeats (first place kept).
    StudyScope toDeckFilterScope(const QStringList& keys) const;

    std::vector<StudyCorpus> effectiveCorpora() const;

    // The parameters of the corpus queries.
    StudyScopeFilter toFilter() const;

    bool operator==(const StudyScope&) const;
};

// The named arguments of copyWith: a field left none keeps its value.
struct StudyScopeChanges {
    std::optional<QString> morphologyPattern{};
    std::optional<QString> languageCode{};
    std::optional<QStringList> languageCodes{};
    std::optional<QString> partOfSpeechCode{};
    std::optional<QStringList> partOfSpeechCodes{};
    std::optional<QString> stemCode{};
    std::optional<QString> tenseFormCode{};
    std::optional<QString> voiceCode{};
    std::optional<QString> moodCode{};
    std::optional<QString> personCode{};
    std::optional<QString> genderCode{};
    std::optional<QString> numberCode{};
    std::optional<QString> caseCode{};
    std::optional<QString> stateCode{};
    std::optional<QString> properTypeCode{};
    std::optional<int> minFrequency{};
    std::optional<int> maxFrequency{};
    std::optional<std::vector<FrequencyRange>> frequencyRanges{};
    std::optional<bool> excludeProperNouns{};
    std::optional<StudyCorpus> corpus{};
    std::optional<std::vector<StudyCorpus>> corpora{};
    std::optional<int> customStartBook{};
    std::optional<int> customStartChapter{};
    std::optional<int> customEndBook{};
    std::optional<int> customEndChapter{};
    std::optional<StudyDifficulty> difficulty{};
    std::optional<StudyFormSource> formSource{};
    std::optional<StudyPlayMode> playMode{};
    std::optional<StudyScopeSource> source{};
    std::optional<QString> sessionGame{};
    std::optional<QStringList> deckTargetKeys{};
    std::optional<QString> deckId{};
    std::optional<QStringList> deckStrongKeys{};

    bool clearMorphologyPattern = false;
    bool clearLanguage = false;        // languageCode and languageCodes
    bool clearPartOfSpeech = false;    // partOfSpeechCode and partOfSpeechCodes
    bool clearStem = false;
    bool clearTenseForm = false;
    bool clearVoice = false;
    bool clearMood = false;
    bool clearPerson = false;
    bool clearGender = false;
    bool clearNumber = false;
    bool clearCase = false;
    bool clearState = false;
    bool clearProperType = false;
    bool clearFrequency = false;       // both bounds and the bands
    bool clearCustomCorpus = false;    // the four custom bounds
    bool clearDeck = false;            // deckId and deckStrongKeys (not deckTargetKeys)
};

} // namespace zyv
