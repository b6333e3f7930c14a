#pragma once

#include "ui/app_link_navigator.h"

#include <QWidget>

class QLabel;

namespace zyv {

class AppHtmlBrowser;

// A corpus note: plain text as it stands, or, when it holds resource-note blocks, the blocks'
// HTML with the plain parts escaped; links open through the navigator.
class ResourceNoteText : public QWidget {
    Q_OBJECT
public:
    explicit ResourceNoteText(QString text, AppLinkNavigator navigator = AppLinkNavigator(), QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // Null when the note is shown as plain text.
    AppHtmlBrowser* browser() const { return m_browser; }
    // Null when the note is shown as HTML.
    QLabel* plainLabel() const { return m_plain; }

private:
    QString m_text;
    AppHtmlBrowser* m_browser = nullptr;
    QLabel* m_plain = nullptr;
};

} // namespace zyv
