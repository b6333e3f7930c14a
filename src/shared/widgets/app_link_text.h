#pragma once

#include "ui/app_link_navigator.h"

#include <QLabel>

#include <optional>

namespace zyv {

// Underlined text in the theme's primary colour that opens an in-app link when clicked.
class AppLinkText : public QLabel {
    Q_OBJECT
public:
    AppLinkText(QString link, const QString& text, std::optional<QFont> style = std::nullopt,
                AppLinkNavigator navigator = AppLinkNavigator(), QWidget* parent = nullptr);

    const QString& link() const { return m_link; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();
    void activate();

    QString m_link;
    std::optional<QFont> m_style;
    AppLinkNavigator m_navigator;
    bool m_applyingStyle = false;   // our own font and palette changes come back as change events
};

} // namespace zyv
