#pragma once

#include <QFrame>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zyv {

// A card with one expandable tile: an icon and a title over children shown while expanded. The
// outlined form is the About group's nested tile. Expansion is the user's after it is built.
class SettingsGroup : public QFrame {
    Q_OBJECT
public:
    SettingsGroup(const QString& title, const QString& iconName, bool initiallyExpanded, QWidget* parent = nullptr,
                  bool outlined = false, const QString& subtitle = QString());

    void addWidget(QWidget* child);
    void addDivider();
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QString title() const { return m_title; }
    const QString& iconName() const { return m_iconName; }
    QToolButton* header() const { return m_header; }

signals:
    void expandedChanged(bool expanded);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    QString m_title;
    QString m_iconName;
    QToolButton* m_header = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
};

// A thin horizontal rule between rows.
QWidget* settingsDivider(QWidget* parent = nullptr);
// A label of outside or user text, never read as rich text, wrapping; small or bold as asked.
QLabel* settingsLabel(const QString& text, QWidget* parent = nullptr, bool small = false, bool bold = false);
// A left-aligned paragraph of the page's own text, selectable.
QWidget* settingsParagraph(const QString& text, QWidget* parent = nullptr, bool small = false);

} // namespace zyv
