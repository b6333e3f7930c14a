#pragma once

#include "games/abagada/abagada_card.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zyv {

// The pinned identity of the installed card pack: present only when the manifest, every band file
// and the scoring baseline are byte for byte the editions this program was built with.
class AbagadaScoringInventory {
public:
    using BaselineReader = std::function<QByteArray()>;
    using PackFileReader = std::function<QByteArray(const QString& relativePath)>;

    // Nothing on any failure: a missing or changed file only leaves the prompts unpinned.
    static std::optional<AbagadaScoringInventory> load(const BaselineReader& baseline, const PackFileReader& packFile);
    // Throws AbagadaFormatError "Unpinned ABAGADA identity resource", "Incomplete ABAGADA identity
    // pack" or "Duplicate ABAGADA card".
    static AbagadaScoringInventory fromPack(const QMap<QString, QByteArray>& bandFiles, const QByteArray& baseline,
                                            const QByteArray& manifest);

    // The compiled pins: the manifest's, and the band files' in the paths' text order.
    static QString manifestPin();
    static QString baselinePin();
    static const QMap<QString, QString>& bandPins();
    static std::optional<QString> bandPinOf(const QString& path);

    bool matchesPinnedCard(const AbagadaCard& card) const;
    // "H:vocabulary:<key>" (A, G) when the pinned card's source key is a baseline lexical unit.
    std::optional<QString> lexicalSourceFor(const AbagadaCard& card) const;

    const QHash<int64_t, QString>& pinnedCards() const { return m_pinnedCards; }
    const QSet<QString>& lexicalUnits() const { return m_lexicalUnits; }

    // The JSON text a card is compared by.
    static QString cardText(const AbagadaCard& card);
    // The digest of a pool: its cards' texts, sorted, as one JSON list.
    static QString poolFingerprint(const std::vector<AbagadaCard>& cards);

private:
    QHash<int64_t, QString> m_pinnedCards;
    QSet<QString> m_lexicalUnits;
};

} // namespace zyv
