#pragma once

#include <QCoroTask>

namespace zyv {

// The keep-screen-on choice: the screen is held awake while the learner wants it and the reader
// is on screen, through the desktop's screen saver service. Where the desktop offers none, the
// choice does nothing and the settings say so.
class ScreenAwakeService {
public:
    static QCoro::Task<> setKeepScreenOn(bool enabled);
    // The reader shows or hides.
    static void setReaderShown(bool shown);
    // Whether this desktop lets an application keep the screen on.
    static bool available();
    // The hold asked of the desktop now.
    static bool holding();
};

} // namespace zyv
