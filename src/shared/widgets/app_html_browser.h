#pragma once

#include "ui/app_link_navigator.h"

#include <QTextBrowser>

#include <memory>
#include <utility>
#include <vector>

namespace zyv {

// The one place where trusted HTML (resource notes, lexicon entries) is shown. It fetches nothing:
// every resource (images, style sheets, file:// and bare paths, web addresses) loads as empty, and
// it never follows a link itself; a clicked link goes through the app-link navigator, which says
// "Unable to open link: ..." when it cannot open it. Body text takes the widget's font size and
// text colour, links the theme's primary colour, underlined; no margins. Paragraphs run left to
// right (the text is English with original-language words inside). The height follows the
// document at the given width, so it sits in a layout like a label.
class AppHtmlBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit AppHtmlBrowser(AppLinkNavigator navigator = AppLinkNavigator(), QWidget* parent = nullptr);

    // Sets the colours and sizes first, then the HTML, so the document is laid out once with them.
    void setAppHtml(const QString& html);
    const QString& appHtml() const { return m_html; }

    QVariant loadResource(int type, const QUrl& name) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The style sheet set before the HTML.
    QString defaultStyleSheet() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static int clampedPixels(qreal size, int extra = 0);
    // Until a layout has placed it, the widget's width is a default no layout keeps (a parentless
    // widget starts 640 pixels wide, an unlaid document is 0 wide): the hints then give a height
    // already known at that width, or a line's, rather than lay the document out at a width it
    // never shows. Layouts take the heights of a placed browser from heightForWidth.
    bool placed() const;
    int unplacedHeight(int width) const;
    void openLink(const QUrl& url);
    void render();
    void setLeftToRightParagraphs();
    AppLinkNavigator m_navigator;
    QString m_html;
    QString m_renderedSheet;
    mutable std::unique_ptr<QTextDocument> m_measure;      // a copy laid out at trial widths
    mutable std::vector<std::pair<int, int>> m_measured;   // (width, height), oldest first
};

} // namespace zyv
