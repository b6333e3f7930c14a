#pragma once

#include <QString>
#include <QStringList>

namespace zyv {

// The fixed feedback sounds of the games, each with the asset key of its clip.
enum class PlayFeedbackCue { wrong, trafficBeep, trafficGreen, engineRev, tiresScreech, cheer };

QString feedbackCueAsset(PlayFeedbackCue cue);
// Every cue in declaration order.
const QList<PlayFeedbackCue>& allFeedbackCues();
// The spoken encouragements and the end-of-game arpeggios, in list order.
const QStringList& encouragementAssets();
const QStringList& gameEndAssets();

} // namespace zyv
