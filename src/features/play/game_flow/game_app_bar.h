#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace zyv {

// The bar above a game: its leading button pauses the game while it plays and quits through the
// enclosing pause route once it has stopped. Outside a pause route it keeps the default back
// button of a page that can go back.
class GameAppBar final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QList<QWidget*> actions;
        QWidget* leading = nullptr;   // replaces the pause and back buttons
        bool playing = true;
    };

    GameAppBar(QWidget* title, Options options, QWidget* parent = nullptr);
    GameAppBar(const QString& title, Options options, QWidget* parent = nullptr);

    void setPlaying(bool playing);
    // The leading widget now shown, or null.
    QWidget* leadingWidget() const { return m_leading; }

private:
    void updateLeading();
    QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& name);

    QHBoxLayout* m_row = nullptr;
    QPointer<QWidget> m_givenLeading;
    QPointer<QWidget> m_leading;
    bool m_playing = true;
};

} // namespace zyv
