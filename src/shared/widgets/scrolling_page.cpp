/*
 * Builds the usual page frame: a navigation bar on top and, below it, a frameless scroll area
 * whose content widget carries one vertical column, which callers fill through the returned
 * pointers.
 */
#include "shared/widgets/scrolling_page.h"

#include "shared/widgets/app_navigation_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

ScrollingColumn scrollingPage(QWidget* page, const QString& title, ScrollingColumnStyle style, std::vector<QWidget*> actions)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppNavigationBar(title, page, std::move(actions)));

    ScrollingColumn out;
    out.scroll = new QScrollArea(page);
    out.scroll->setWidgetResizable(true);
    out.scroll->setFrameShape(QFrame::NoFrame);
    out.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    out.content = new QWidget;
    if (style.maxWidth > 0) {
        auto* inner = new QWidget(out.scroll);
        auto* centre = new QHBoxLayout(inner);
        centre->setContentsMargins(0, 0, 0, 0);
        out.content->setParent(inner);
        out.content->setMaximumWidth(style.maxWidth);
        // Centred once the page is wider than the column; below that the column takes the width.
        centre->addStretch(1);
        // The stretches are 1, 100 and 1, so the column gets nearly the whole width until its
        // maximum caps it. With maxWidth 600 on a page 1000 wide, the 400 left over goes half to
        // each side, 200 apiece.
        centre->addWidget(out.content, 100);
        centre->addStretch(1);
        out.scroll->setWidget(inner);
    } else {
        out.scroll->setWidget(out.content);
    }
    out.column = new QVBoxLayout(out.content);
    out.column->setContentsMargins(style.margins);
    out.column->setSpacing(style.spacing);
    outer->addWidget(out.scroll, 1);
    return out;
}

} // namespace zyv
