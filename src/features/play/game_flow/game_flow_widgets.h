#pragma once

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPointer>

class QVBoxLayout;

namespace zyv {

// Fills an end-of-game page: the app bar with its title, then one scrolling column at a readable
// width, whose layout is returned for the page's content.
QVBoxLayout* gameFlowPageColumn(QWidget* page, const QString& title);

// Puts `next` in place of a game's body (its loading message, start failure or game view) at the
// end of `layout`; the old body goes at once from the page and is deleted later.
void replaceGameBody(QVBoxLayout* layout, QPointer<QWidget>& body, QWidget* next);

// A panel filled in the theme's container colour, with rounded corners.
class FilledPanel : public QWidget {
public:
    explicit FilledPanel(QWidget* parent = nullptr, qreal radius = 8);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

// A box with a thin rounded outline in the theme's outline colour.
class OutlinedBox final : public QFrame {
public:
    explicit OutlinedBox(int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
};

// An icon drawn in one colour role of the palette (the primary colour is `Link`, the error colour
// `BrightText`), drawn again when the palette changes.
class RoleIconLabel final : public QLabel {
public:
    RoleIconLabel(const QString& icon, QPalette::ColorRole role, int size, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void repaintIcon();

    QString m_icon;
    QPalette::ColorRole m_role;
    int m_size;
};

} // namespace zyv
