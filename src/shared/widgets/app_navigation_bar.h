#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zyv {

class AppNavigationController;
class Navigator;

// The app bar of pushed screens: a back control, the title and optional actions. A page opened
// from inside a game offers "Return to" that game; in a wide window the words stand beside the
// arrow, otherwise they are the arrow's tooltip.
class AppNavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kWideWidth = 640;
    static constexpr int kWideLeadingWidth = 220;

    explicit AppNavigationBar(const QString& title, QWidget* parent = nullptr, std::vector<QWidget*> actions = {},
                              QWidget* leading = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // "Back", or "Return to " and the game's title.
    QString backLabel() const { return m_backLabel; }
    bool isWideReturn() const { return m_wide; }
    QToolButton* backButton() const { return m_back; }

    // Recomputes the back control from the page stack (also done when shown, resized or told).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectSources();
    void goBack();

    QHBoxLayout* m_layout = nullptr;
    QWidget* m_leadingArea = nullptr;
    QToolButton* m_back = nullptr;
    QPointer<QWidget> m_leading;
    QLabel* m_title = nullptr;
    QPointer<Navigator> m_navigator;
    QPointer<AppNavigationController> m_controller;
    QString m_backLabel = QStringLiteral("Back");
    bool m_wide = false;
};

} // namespace zyv
