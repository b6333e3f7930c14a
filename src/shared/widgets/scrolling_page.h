#pragma once

#include <QMargins>
#include <QString>

#include <vector>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace zyv {

struct ScrollingColumn {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;   // the column's own widget: the parent of what goes in it
    QVBoxLayout* column = nullptr;
};

struct ScrollingColumnStyle {
    int maxWidth = 0;   // 0: the column takes the whole width; else it is centred once the page is wider
    QMargins margins{16, 16, 16, 24};
    int spacing = 12;
};

// Fills `page` with the app bar, titled and with its actions, above one vertically scrolling column.
ScrollingColumn scrollingPage(QWidget* page, const QString& title, ScrollingColumnStyle style = {},
                              std::vector<QWidget*> actions = {});

} // namespace zyv
