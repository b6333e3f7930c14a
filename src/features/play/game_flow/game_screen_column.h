#pragma once

#include "features/play/game_flow/game_app_bar.h"

#include <QPointer>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace zyv {

// The column of a game screen that draws its own page: the game app bar over one body, which the
// screen replaces as it loads, fails or plays.
class GameScreenColumn final {
public:
    GameScreenColumn(QWidget* screen, const QString& title, GameAppBar::Options options = {});

    GameAppBar* appBar() const { return m_appBar; }
    QWidget* body() const { return m_body; }
    // Shows `body` under the app bar, filling the rest; the body shown before is taken out and
    // deleted once control is back in the event loop.
    void showBody(QWidget* body);
    // The message of the start-error panel while it is the body, else empty.
    QString startFailure() const;

private:
    QVBoxLayout* m_layout = nullptr;
    GameAppBar* m_appBar = nullptr;
    QPointer<QWidget> m_body;
    bool m_showsStartError = false;
};

} // namespace zyv
