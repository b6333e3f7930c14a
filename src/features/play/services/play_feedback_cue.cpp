/*
 * Maps each feedback cue to the asset key of its clip and holds the key lists for encouragements
 * and game endings. Nothing here touches files or audio: the playback service takes a key or draws
 * one at random from a list, then checks that the asset exists.
 */
#include "features/play/services/play_feedback_cue.h"

namespace zyv {

QString feedbackCueAsset(PlayFeedbackCue cue)
{
    // With no default branch, a compiler that warns about unhandled enumerators can point out a
    // cue added without a clip.
    switch (cue) {
    case PlayFeedbackCue::wrong:
        return QStringLiteral("assets/play/sfx/wrong.wav");
    case PlayFeedbackCue::trafficBeep:
        return QStringLiteral("assets/play/sfx/traffic_beep.wav");
    case PlayFeedbackCue::trafficGreen:
        return QStringLiteral("assets/play/sfx/traffic_green.wav");
    case PlayFeedbackCue::engineRev:
        return QStringLiteral("assets/play/sfx/divav_engine_rev.mp3");
    case PlayFeedbackCue::tiresScreech:
        return QStringLiteral("assets/play/sfx/divav_tires_screech.mp3");
    case PlayFeedbackCue::cheer:
        return QStringLiteral("assets/play/sfx/divav_cheer.mp3");
    }
    return {};
}

const QList<PlayFeedbackCue>& allFeedbackCues()
{
    // Kept by hand, so a new cue has to be added here as well as to the enum and the switch above.
    static const QList<PlayFeedbackCue> cues{PlayFeedbackCue::wrong,     PlayFeedbackCue::trafficBeep,
                                             PlayFeedbackCue::trafficGreen, PlayFeedbackCue::engineRev,
                                             PlayFeedbackCue::tiresScreech, PlayFeedbackCue::cheer};
    return cues;
}

const QStringList& encouragementAssets()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The random pick draws an index from 0 to size minus one, here 0 to 6, so the list
    // must not become empty.
    static const QStringList keys{
        QStringLiteral("server/content/audio/sound_effects/encourage/good-job.mp3"),
        QStringLiteral("server/content/audio/sound_effects/encourage/kol-hakavod.mp3"),
        QStringLiteral("server/content/audio/sound_effects/encourage/metzuyan.mp3"),
        QStringLiteral("server/content/audio/sound_effects/encourage/meuleh.mp3"),
        QStringLiteral("server/content/audio/sound_effects/encourage/tov-meod.mp3"),
        QStringLiteral("server/content/audio/sound_effects/encourage/well-done.mp3"),
        QStringLiteral("server/content/audio/sound_effects/encourage/yofi.mp3"),
    };
    return keys;
}

const QStringList& gameEndAssets()
{
    // The same rule holds here: six keys give indexes 0 to 5.
    static const QStringList keys{
        QStringLiteral("server/content/audio/sound_effects/game-end/sablethorn-marimba-win-b-2-209675.mp3"),
        QStringLiteral("server/content/audio/sound_effects/game-end/sablethorn-marimba-win-b-3-209679.mp3"),
        QStringLiteral("server/content/audio/sound_effects/game-end/sablethorn-marimba-win-e-3-209687.mp3"),
        QStringLiteral("server/content/audio/sound_effects/game-end/sablethorn-marimba-win-f-2-209688.mp3"),
        QStringLiteral("server/content/audio/sound_effects/game-end/sablethorn-marimba-win-i-1-209698.mp3"),
        QStringLiteral("server/content/audio/sound_effects/game-end/sablethorn-marimba-win-i-2-209696.mp3"),
    };
    return keys;
}

} // namespace zyv
