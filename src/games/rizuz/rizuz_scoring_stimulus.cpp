#include "games/rizuz/rizuz_scoring_stimulus.h"

#include "features/play/game_flow/scoring_hooks.h"
#include "games/rizuz/rizuz_game.h"

#include <QUrl>

namespace zyv {

namespace {

QString uriComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QStringList rizuzScoringStimulusIds(const RizuzRound& round)
{
    const QString ink = QStringLiteral("%1").arg(quint32(round.renderedColor), 8, 16, QLatin1Char('0')).toLower();
    const json stimulus = json::array({
        round.id.toStdString(),
        toWireId(round.language).toStdString(),
        round.text.toStdString(),
        round.gloss.toStdString(),
        round.expectedColorName.toStdString(),
        round.renderedColorName.toStdString(),
        ink.toStdString(),
        round.isMatch(),
    });
    return {
        QStringLiteral("rizuz-expected-v1:") + uriComponent(round.expectedColorName),
        QStringLiteral("rizuz-rendered-v1:") + uriComponent(round.renderedColorName) + QLatin1Char(':') + ink,
        QStringLiteral("rizuz-relation-v1:") + (round.isMatch() ? QStringLiteral("match") : QStringLiteral("mismatch")),
        scoringOpaqueId(QStringLiteral("rizuz-stimulus-v1"), stimulus),
    };
}

} // namespace zyv
