#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zyv {

class VocabularyPracticeSelection;

// How one prompt's practice target was drawn, frozen when a game builds its rounds from a
// vocabulary practice selection. Bound to the evidence of the answer, its text is stored as an
// immutable checkpoint beside the attempt; a later replay verifies it against that attempt.
class ScoringPracticeSelection {
public:
    // The values the game supplies for one prompt, named like the record's members.
    struct Prompt {
        int characterCount = 0;
        int choiceCount = 0;
        QString downstreamPolicy;
        int drawIndex = 0;
        int excludedTargetCount = 0;
        QString generatedFingerprint;
        int generatedRoundCount = 0;
        int generatedRoundIndex = 0;
        QString poolFingerprint;
        int poolItemCount = 0;
        QString promptFingerprint;
        QStringList requiredWordIds;
        int tokenCount = 0;
    };

    explicit ScoringPracticeSelection(QString diagnosticJson);

    // "Invalid practice selection draw" when the draw index names no draw of the selection.
    static ScoringPracticeSelection freeze(const VocabularyPracticeSelection& selection, const Prompt& prompt);
    static QString checkpointId(const QString& attemptId);

    const QString& diagnosticJson() const { return m_diagnosticJson; }
    json diagnostic() const;

    // The bound record's text for the evidence as captured; a state error "Practice selection does
    // not describe this prompt" when the record was frozen for another prompt.
    QString bind(const json& evidence) const;

    // Verifies a stored bound record against its attempt (source payload as text and decoded,
    // stored payload decoded) and the attempt's prior band. Returns the verified ceiling band, or
    // none for a record without answerable support; throws ScoringFormatError on any mismatch.
    static std::optional<int> replayCeiling(const QString& boundJson, const QString& sourcePayloadText,
                                            const json& sourcePayload, const json& storedPayload, int priorBand,
                                            const QString& baselineChecksum);
    // The same for a stored payload the caller may change while the call runs (it is left as it
    // was): its match with the source is tested in place, or not again when the caller has just
    // shown it (storedMatchesSourceInPlace held for these same payloads and text).
    static std::optional<int> replayCeiling(const QString& boundJson, const QString& sourcePayloadText,
                                            const json& sourcePayload, json& storedPayload, int priorBand,
                                            const QString& baselineChecksum, bool storedMatchShown);

    // Whether the stored payload, with the members the store sets (device identity and repeat
    // exposure) taken from the source payload, encodes to the source payload's text.
    static bool storedMatchesSource(const json& storedPayload, const json& sourcePayload,
                                    const QString& sourcePayloadText);
    // The same test without a copy: the members are swapped in and back, so the payload is left
    // as it was.
    static bool storedMatchesSourceInPlace(json& storedPayload, const json& sourcePayload,
                                           const QString& sourcePayloadText);

private:
    static json bindValue(const json& frozen, const json& evidence);
    static std::optional<int> replayCeilingWith(const QString& boundJson, const QString& sourcePayloadText,
                                                const json& sourcePayload, const json& storedPayload, int priorBand,
                                                const QString& baselineChecksum,
                                                const std::function<bool()>& storedMatches);

    QString m_diagnosticJson;
    json m_frozen;
};

} // namespace zyv
