#pragma once

#include "games/bua_bua/bua_bua_physics.h"
#include "games/bua_bua/bua_bua_scoring_sources.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace zyv {

// What the learner has seen and tried of one unit: the copies of its bubbles ever rendered
// ("leg<n>:<bubble id>") and how often one of them was selected.
struct BuaBuaLexicalExposure {
    QSet<QString> promptCopies;
    QSet<QString> answerCopies;
    int priorSelections = 0;

    // True unless every copy ever rendered is among the current ones and the unit was never selected.
    bool repeatedBeyond(const QSet<QString>& currentCopies) const;
};

// The exposure of some units frozen at one moment, in the order they were asked for.
class BuaBuaExposureSnapshot {
public:
    explicit BuaBuaExposureSnapshot(std::vector<std::pair<QString, BuaBuaLexicalExposure>> entries = {});

    const BuaBuaLexicalExposure* find(const QString& lexicalId) const;
    const std::vector<std::pair<QString, BuaBuaLexicalExposure>>& entries() const { return *m_entries; }

private:
    std::shared_ptr<const std::vector<std::pair<QString, BuaBuaLexicalExposure>>> m_entries;
};

// Everything rendered and selected during one game load.
class BuaBuaScoringExposure {
public:
    static QString copyText(int legIndex, const QString& bubbleId);

    void observe(int legIndex, const std::vector<BuaBuaRenderedBubble>& frame, const BuaBuaLexicalInventory& inventory);
    void selected(const QString& lexicalId);
    BuaBuaExposureSnapshot freeze(const QStringList& lexicalIds) const;

private:
    QHash<QString, QSet<QString>> m_promptCopies;
    QHash<QString, QSet<QString>> m_answerCopies;
    QHash<QString, int> m_selections;
};

} // namespace zyv
