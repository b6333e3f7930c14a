#pragma once

#include "platform/notify/change_notifier.h"

namespace zyv {

// The application-wide signal that the learner's lasting progress changed (a result committed, a
// sync merged rows). Score snapshots listen to it and drop what they cached.
class ProgressionRefreshSignal final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit ProgressionRefreshSignal(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    void committed() { notifyListeners(); }
};

} // namespace zyv
