#pragma once

#include "games/bua_bua/bua_bua_scoring_sources.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

struct BuaBuaScoringChoice {
    QString bubbleId;
    QString lexicalId;   // the bubble's pair id
    QString label;       // the text as rendered

    bool operator==(const BuaBuaScoringChoice&) const = default;
};

struct BuaBuaScoringResponse {
    BuaBuaScoringChoice choice;
    bool correct = false;
    bool assisted = false;   // the question's flag when the response was given
};

// One opened word bubble with every gloss bubble of the board at that moment. Open until its first
// response (final) or until a frame shows something else than it records (invalidated, final).
class BuaBuaScoringQuestion {
public:
    static std::optional<BuaBuaScoringQuestion> begin(const BuaBuaLexicalInventory& inventory,
                                                      const QString& languageName, const QString& presentationId,
                                                      const QString& promptBubbleId,
                                                      std::vector<BuaBuaScoringChoice> choices, bool repeatExposure,
                                                      const QString& targetId);

    void observeRenderedAnswers(const std::vector<BuaBuaScoringChoice>& rendered);
    std::optional<BuaBuaScoringResponse> submit(const QString& tappedBubbleId, const QStringList& renderedAnswerIds);
    void markAssisted();
    json toJson() const;

    const QString& presentationId() const { return m_presentationId; }
    const QString& promptBubbleId() const { return m_promptBubbleId; }
    const QString& targetId() const { return m_targetId; }
    const QString& language() const { return m_language; }
    const std::vector<BuaBuaScoringChoice>& choices() const { return m_choices; }
    bool repeatExposure() const { return m_repeatExposure; }
    bool assisted() const { return m_assisted; }
    bool invalidated() const { return m_invalidated; }
    const std::optional<BuaBuaScoringResponse>& response() const { return m_response; }

private:
    BuaBuaScoringQuestion() = default;

    QString m_presentationId;
    QString m_promptBubbleId;
    QString m_targetId;
    QString m_language;
    std::vector<BuaBuaScoringChoice> m_choices;
    bool m_repeatExposure = false;
    bool m_assisted = false;
    bool m_invalidated = false;
    std::optional<BuaBuaScoringResponse> m_response;
};

} // namespace zyv
