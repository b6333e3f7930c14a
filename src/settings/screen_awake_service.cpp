/*
 * Merges two flags, the keep-on choice and whether the reader is shown, into a single hold on the
 * screen. Each setter stores its own flag and then reapplies both, so the calls may come in either
 * order.
 */
#include "settings/screen_awake_service.h"

#include "platform/display/screen_awake.h"

namespace zyv {

namespace {

struct ScreenAwakeWish {
    bool keepOn = false;
    bool readerShown = false;
};

// Created on first use and shared by both setters.
ScreenAwakeWish& screenAwakeWish()
{
    static ScreenAwakeWish wish;
    return wish;
}

void applyScreenAwakeWish()
{
    const auto& wish = screenAwakeWish();
    ScreenAwake::shared().setHeld(wish.keepOn && wish.readerShown);
}

} // namespace

QCoro::Task<> ScreenAwakeService::setKeepScreenOn(bool enabled)
{
    screenAwakeWish().keepOn = enabled;
    applyScreenAwakeWish();
    co_return;
}

void ScreenAwakeService::setReaderShown(bool shown)
{
    screenAwakeWish().readerShown = shown;
    applyScreenAwakeWish();
}

bool ScreenAwakeService::available() { return ScreenAwake::shared().available(); }

bool ScreenAwakeService::holding() { return ScreenAwake::shared().held(); }

} // namespace zyv
