#pragma once

#include <QAbstractButton>

namespace zyv {

// A compact rounded chip with a text; checkable chips (filters, toggles) show a check mark and a
// filled background while checked. Plain chips act as small buttons.
class ChipButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChipButton(const QString& text, bool checkable = false, QWidget* parent = nullptr);

    // A font of its own for the text (original-language script); the chip keeps its height.
    void setTextFont(const QFont& font);
    // Draws no check mark even while checked (segmented choices).
    void setShowsCheckMark(bool shows);
    // An icon of the icon font before the text; a chip with an icon shows it in place of the
    // check mark (its fill says that it is selected).
    void setIconName(const QString& name);
    const QString& iconName() const { return m_iconName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;
    int leadingWidth() const;
    bool m_hovered = false;
    bool m_showsCheckMark = true;
    bool m_hasTextFont = false;
    QFont m_textFont;
    QString m_iconName;
};

} // namespace zyv
