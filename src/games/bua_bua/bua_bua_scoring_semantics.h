#pragma once

#include "games/bua_bua/bua_bua_scoring_sources.h"
#include "games/bua_bua/bua_bua_scoring_support.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace zyv {

class BuaBuaPuzzle;

// The canonical prompt and gloss of every unit from the pinned content catalog, the prompts the
// catalog gives more than one gloss, and the inventory and sources they were checked against.
// Immutable; kept by the play screen to audit each new leg.
class BuaBuaScoringSemantics {
public:
    static inline const QString kUnpinned = QStringLiteral("Unpinned BUA-BUA content");
    static inline const QString kUnsupported = QStringLiteral("Unsupported BUA-BUA content");
    static inline const QString kOutsideInventory = QStringLiteral("Content outside BUA-BUA inventory");

    static BuaBuaScoringSemantics fromCatalog(const QByteArray& text, BuaBuaLexicalInventory inventory,
                                              BuaBuaScoringSources sources,
                                              const BuaBuaScoringPins& pins = BuaBuaScoringPins::compiled());

    // The three installed assets read, checked and built in order: baseline, catalog, source rules.
    // Blocking (a few megabytes of JSON): the play screen runs it off the UI thread.
    static BuaBuaScoringSemantics loadInstalled();

    const BuaBuaLexicalInventory& inventory() const { return m_body->inventory; }
    const BuaBuaScoringSources& sources() const { return m_body->sources; }
    const BuaBuaCanonicalPair* canonicalPair(const QString& unitId) const;
    qsizetype canonicalPairCount() const { return m_body->pairs.size(); }
    // "<language name>:<prompt>" of a prompt with two or more canonical glosses.
    bool isAmbiguousPrompt(const QString& key) const { return m_body->ambiguous.contains(key); }
    const QSet<QString>& ambiguousPromptKeys() const { return m_body->ambiguous; }

    // The semantic audit of one leg: which pairs may be scored, written into the leg's pool.
    BuaBuaScoringSupport audit(const BuaBuaPuzzle& puzzle) const;

private:
    struct Body {
        BuaBuaLexicalInventory inventory;
        BuaBuaScoringSources sources;
        BuaBuaScoringPins pins;
        QHash<QString, BuaBuaCanonicalPair> pairs;
        QSet<QString> ambiguous;
    };
    explicit BuaBuaScoringSemantics(std::shared_ptr<const Body> body) : m_body(std::move(body)) {}
    std::shared_ptr<const Body> m_body;
};

} // namespace zyv
