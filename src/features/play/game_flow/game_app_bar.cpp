/*
 * Lays out a game's top bar as one row: leading button, stretching title, actions. The leading
 * button is either supplied by the caller and fixed, or chosen by updateLeading from the playing
 * flag, the surrounding pause action and the navigator. That choice is made at construction and
 * again when the scope or the playing flag changes.
 */
#include "features/play/game_flow/game_app_bar.h"

#include "features/play/game_flow/game_pause_scope.h"
#include "platform/async/spawn.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zyv {

// The title must not be null. It takes the spare width through its stretch of 1, which pushes the
// actions to the far end.
GameAppBar::GameAppBar(QWidget* title, Options options, QWidget* parent)
    : QWidget(parent), m_givenLeading(options.leading), m_playing(options.playing)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 4, 8, 4);
    m_row->setSpacing(4);
    if (m_givenLeading)
        m_row->addWidget(m_givenLeading);
    title->setParent(this);
    m_row->addWidget(title, 1);
    for (auto* action : options.actions)
        m_row->addWidget(action);
    setMinimumHeight(56);
    onScopeChanged(this, [this] { updateLeading(); });
    updateLeading();
}

GameAppBar::GameAppBar(const QString& title, Options options, QWidget* parent)
    : GameAppBar(
          [&title] {
              // The label has no parent until the delegated constructor adopts it. Plain text
              // makes any markup in a title show literally.
              auto* label = new QLabel(title);
              label->setTextFormat(Qt::PlainText);
              label->setObjectName(QStringLiteral("game-app-bar-title"));
              QFont f = label->font();
              f.setPixelSize(22);
              label->setFont(f);
              return label;
          }(),
          std::move(options), parent)
{
}

void GameAppBar::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    updateLeading();
}

QToolButton* GameAppBar::iconButton(const QString& icon, const QString& tooltip, const QString& name)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    setThemedIcon(button, icon, 24);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    // The button shows only an icon, so the tooltip text also serves as its name for screen
    // readers.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    return button;
}

void GameAppBar::updateLeading()
{
    if (m_givenLeading) {
        m_leading = m_givenLeading;
        return;
    }
    auto* action = GamePauseAction::of(this);
    auto* navigator = Navigator::of(this);
    QString want;   // which button the bar needs now
    // Pause needs both a running game and a pause action. A playing bar without that action still
    // gets Back if the navigator can pop, and no button if it cannot.
    if (m_playing && action)
        want = QStringLiteral("game-app-bar-pause");
    else if (action || (navigator && navigator->canPop()))
        want = QStringLiteral("game-app-bar-back");
    // The object name records which kind of button is in place, so repeated calls keep a matching
    // button and its focus.
    if (m_leading && m_leading->objectName() == want)
        return;
    delete m_leading.data();
    if (want.isEmpty())
        return;

    QToolButton* button = nullptr;
    if (want == QLatin1String("game-app-bar-pause")) {
        button = iconButton(QStringLiteral("pause"), QStringLiteral("Pause"), want);
        connect(button, &QToolButton::clicked, this, [this] {
            // Looked up at the click, not captured when the button is made, so the press reaches
            // the action in scope at that moment.
            if (auto* a = GamePauseAction::of(this))
                a->pause();
        });
    } else {
        button = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), want);
        connect(button, &QToolButton::clicked, this, [this] {
            // Inside a game, Back goes through the pause action's quit; the navigator is asked
            // only when there is no such action.
            if (auto* a = GamePauseAction::of(this)) {
                a->quit();
            } else if (auto* nav = Navigator::of(this)) {
                spawn(nav->maybePop(), "game back");
            }
        });
    }
    // Index 0 puts the button before the title, which was added to the row earlier.
    m_row->insertWidget(0, button);
    button->show();   // now, not at the layout's next turn: a start error shows its Back with it
    m_leading = button;
}

} // namespace zyv

#include "moc_game_app_bar.cpp"
