#pragma once

#include <QObject>

namespace zyv {

// A service that screens watch: they connect `changed` to their refresh.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject* parent = nullptr) : QObject(parent) {}
    ~ChangeNotifier() override = default;

signals:
    void changed();

protected:
    void notifyListeners() { emit changed(); }
    // Several changes inside one event become one notification on the next turn of the loop.
    void notifyListenersCoalesced();

private:
    bool m_notifyQueued = false;
};

} // namespace zyv
