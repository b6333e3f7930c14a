#pragma once

#include "models/morph_code_interpretation.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zyv {

// The fourteen label dimensions; the position is the value's index. Twelve are those of
// MorphDimension; subjectPgn and suffixPgn (person, gender and number as one code such as 3ms)
// exist only for labels.
enum class MorphLabelDimension {
    language,
    partOfSpeech,
    stem,
    tenseForm,
    voice,
    mood,
    subjectPgn,
    suffixPgn,
    person,
    gender,
    number,
    grammaticalCase,
    state,
    properType,
};

inline constexpr std::array<MorphLabelDimension, 14> allMorphLabelDimensions = {
    MorphLabelDimension::language, MorphLabelDimension::partOfSpeech,
    MorphLabelDimension::stem, MorphLabelDimension::tenseForm, MorphLabelDimension::voice,
    MorphLabelDimension::mood, MorphLabelDimension::subjectPgn, MorphLabelDimension::suffixPgn,
    MorphLabelDimension::person, MorphLabelDimension::gender, MorphLabelDimension::number,
    MorphLabelDimension::grammaticalCase, MorphLabelDimension::state,
    MorphLabelDimension::properType,
};

// The display name: "Stem / binyan".
QString label(MorphLabelDimension dimension);
// The name used in keys: "stem".
QString name(MorphLabelDimension dimension);
// "MorphLabelDimension.stem"
QString toString(MorphLabelDimension dimension);

// The value of one dimension of one interpretation.
struct MorphLabelDimensionValue {
    MorphLabelDimension dimension = MorphLabelDimension::partOfSpeech;
    QString code;    // trimmed
    QString label;
    bool isResolved = false;   // the label can be trusted (and offered as an answer)

    // The trimmed label, or the code when the label is blank.
    QString displayLabel() const;
};

// One labelled piece of a resolved code.
struct MorphLabelToken {
    MorphLabelDimension dimension = MorphLabelDimension::partOfSpeech;
    QString code;
    QString label;
    bool isResolved = false;

    // "Part of speech: Verb"
    QString display() const;
};

// One segment of a code, in its canonical form.
struct MorphLabelSegment {
    QString code;
    std::vector<MorphLabelToken> tokens;
    std::optional<MorphCodeInterpretation> interpretation;
};

// A whole code cut into segments and labelled tokens.
struct MorphCodeResolution {
    QString code;
    std::vector<MorphLabelSegment> segments;

    std::vector<MorphLabelToken> tokens() const;
    std::vector<MorphLabelToken> unresolvedTokens() const;
    // The code, then per segment (when there are several) its code, then one line per token;
    // repeated lines left out.
    QString tooltipText() const;
    // Token labels without repeats, joined with " - "; the code when there are no tokens.
    QString compactLabel() const;

    static const MorphCodeResolution& empty();
};

// The one place where morphology codes become labels, answer options and tooltip texts. Built
// once from a list of interpretations; only its caches change afterwards. UI thread only.
class MorphLabelResolver {
public:
    explicit MorphLabelResolver(std::vector<MorphCodeInterpretation> interpretations = {});
    MorphLabelResolver(const MorphLabelResolver&) = delete;
    MorphLabelResolver& operator=(const MorphLabelResolver&) = delete;

    // For mapping an asynchronous list of interpretations straight into a resolver.
    static std::shared_ptr<MorphLabelResolver> create(std::vector<MorphCodeInterpretation> interpretations);

    const std::vector<MorphCodeInterpretation>& interpretations() const { return m_interpretations; }

    MorphCodeResolution resolve(const QString& code) const;
    // The same, resolved once per code and kept: the reference stays valid for the resolver's
    // life, however many codes are resolved after it (callers hold several at once).
    const MorphCodeResolution& resolveOnce(const QString& code) const;
    // The labelled values of one interpretation, computed once for each interpretation this
    // resolver holds (others are computed on every call).
    std::vector<MorphLabelDimensionValue> dimensionsFor(const MorphCodeInterpretation& interpretation) const;
    // The interpretation stored under the trimmed code; it lives as long as the resolver.
    const MorphCodeInterpretation* interpretationFor(const QString& code) const;

    // The distinct resolved values the interpretations take in one dimension (optionally of one
    // source system, language and part of speech), completed by built-in defaults, without the
    // excluded codes (compared by their letters and digits) and labels (ignoring case and
    // surrounding spaces).
    std::vector<MorphLabelDimensionValue> optionsForDimension(
        MorphLabelDimension dimension,
        const QSet<QString>& excludedCodes = {},
        const QSet<QString>& excludedLabels = {},
        const std::optional<QString>& languageCode = std::nullopt,
        const std::optional<QString>& partOfSpeechCode = std::nullopt,
        const std::optional<QString>& sourceSystem = std::nullopt) const;

    // The label to show: the trimmed label when not blank, else the built-in label of the code
    // in the dimension (when one is given), else the code.
    static QString labelFor(const QString& code,
                            const std::optional<QString>& label,
                            std::optional<MorphLabelDimension> dimension = std::nullopt,
                            const MorphCodeInterpretation* interpretation = nullptr);
    // Whether a label can be offered as an answer.
    static bool isChoiceLabel(const QString& code, const QString& label);
    static QString canonicalSegmentForLookup(const QString& segment);
    // A segment after the first of a Hebrew or Aramaic word code, with the language letter of the
    // whole code in front ("AC/Vqrmsa": "AVqrmsa"); none for other codes and keyed segments.
    static std::optional<QString> continuationInLanguage(const QString& segment, const QString& wholeCode);
    // Only the ASCII letters and digits of the text, in order.
    static QString encodedOnly(const QString& text);
    static bool isEncodedCharacter(const QString& text);

    // The built-in label of a code in a dimension (the qualified table first when an
    // interpretation is given), or none.
    static std::optional<QString> fallbackLabel(std::optional<MorphLabelDimension> dimension,
                                                const QString& code,
                                                const MorphCodeInterpretation* interpretation = nullptr);
    static std::optional<QString> pgnLabel(const QString& code);

private:
    MorphLabelSegment resolveSegment(const QString& segment, const QString& wholeCode,
                                     const QString& bareSegment = {}) const;
    std::vector<MorphLabelDimensionValue> resolveDimensions(const MorphCodeInterpretation& interpretation) const;
    const std::vector<MorphLabelDimensionValue>& cachedDimensions(const MorphCodeInterpretation& interpretation) const;
    std::vector<MorphLabelDimensionValue> buildOptions(MorphLabelDimension dimension,
                                                       const std::optional<QString>& languageCode,
                                                       const std::optional<QString>& partOfSpeechCode,
                                                       const std::optional<QString>& sourceSystem) const;
    bool owns(const MorphCodeInterpretation* interpretation) const;

    std::vector<MorphCodeInterpretation> m_interpretations;
    QHash<QString, int> m_byRawCode;   // trimmed raw code -> index; the later one wins
    // Per interpretation, by position: its trimmed language and part-of-speech codes (what option
    // lists filter on) and its dimension values once computed.
    std::vector<std::pair<QString, QString>> m_optionKeys;
    mutable std::vector<std::optional<std::vector<MorphLabelDimensionValue>>> m_dimensionCache;
    // Positions of the interpretations by "system|language" and "system|language|part of speech",
    // in order: the rows an option list of one language reads.
    QHash<QString, std::vector<size_t>> m_rowsByLanguage;
    QHash<QString, std::vector<size_t>> m_rowsByPartOfSpeech;
    // An option with the forms its exclusions compare: its letters and digits, its trimmed
    // lower-case label.
    struct CachedOption {
        MorphLabelDimensionValue value;
        QString encodedCode;
        QString labelKey;
    };
    mutable QHash<QString, std::vector<CachedOption>> m_optionsCache;
    // Node-based, so an insert never moves a resolution already handed out (a QHash's may).
    mutable std::unordered_map<QString, MorphCodeResolution> m_resolutionCache;
};

namespace morph_labels {
// The defaults that complete the answer options of a dimension for a language (none = not G).
std::vector<MorphLabelDimensionValue> defaultOptionsForDimension(MorphLabelDimension dimension,
                                                                 const std::optional<QString>& languageCode);
bool isChoiceCodeAllowed(MorphLabelDimension dimension, const QString& code);
} // namespace morph_labels

} // namespace zyv
