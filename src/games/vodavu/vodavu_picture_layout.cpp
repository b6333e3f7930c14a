/*
 * Sizes and places a centred prompt and footer with a grid of square picture cells below them. The
 * forArea functions are plain arithmetic; the widget reports its height through heightForWidth and
 * places its children in relayout, and both must compute the same head and grid, or the content is
 * cut off or leaves a gap. The area height comes from setAreaHeight, not from the widget's own
 * height, so the reported height does not feed back into the cell size.
 */
#include "games/vodavu/vodavu_picture_layout.h"

#include <QResizeEvent>

#include <algorithm>

namespace zyv {

namespace {

// Caps the prompt and footer only; the grid may use the whole width.
constexpr int kColumnWidth = 780;
constexpr int kFooterGap = 8;

} // namespace

VodavuPictureGrid VodavuPictureGrid::forArea(int width, int height, int count, int above)
{
    VodavuPictureGrid g;
    count = std::max(1, count);
    g.wide = width >= 720 && width > 1.6 * height;
    g.columns = std::min(count, g.wide ? 4 : 2);
    // Rounds up, so three pictures in two columns take (3 + 1) / 2 = 2 rows.
    g.rows = (count + g.columns - 1) / g.columns;
    const int byWidth = (width - (g.columns - 1) * kGap) / g.columns;
    int cell = std::min(count == 1 ? 512 : 256, byWidth);
    const int byHeight = (height - above - kGap - (g.rows - 1) * kGap) / g.rows;
    // Cells shrink to fit the height only down to 96; below that the grid grows taller than the
    // area. The width limit still holds: with byWidth 80 the cell stays 80.
    cell = std::min(cell, std::max(96, byHeight));
    g.cell = std::max(0, cell);
    g.gridWidth = g.columns * g.cell + (g.columns - 1) * kGap;
    return g;
}

VodavuPromptSizes VodavuPromptSizes::forArea(int gameWidth, int roundHeight)
{
    VodavuPromptSizes s;
    s.narrow = gameWidth < 560;
    s.contentWidth = std::min(gameWidth - 32, s.narrow ? 520 : 780);
    s.pictureSize = std::clamp(s.contentWidth, 220, 512);
    // A game width of 500 gives content and picture 468; a round height of 400 then limits the
    // picture to 220, or to kSmallest if that is larger.
    s.pictureSize = std::min(s.pictureSize, std::max(roundHeight - 180, kSmallest));
    return s;
}

VodavuPictureLayout::VodavuPictureLayout(QWidget* prompt, QWidget* footer, int count, PictureBuilder pictureBuilder,
                                         QWidget* parent)
    : QWidget(parent), m_prompt(prompt), m_footer(footer), m_count(std::max(1, count)),
      m_builder(std::move(pictureBuilder))
{
    setObjectName(QStringLiteral("vodavuPictureLayout"));
    if (m_prompt)
        m_prompt->setParent(this);
    if (m_footer)
        m_footer->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void VodavuPictureLayout::setAreaHeight(int height)
{
    if (height == m_areaHeight)
        return;
    m_areaHeight = height;
    // Forces new cells even if their size stays the same. While the width is still 0, relayout
    // returns early and the mark waits for the first resize.
    m_laidOutWidth = -1;
    relayout(width());
    updateGeometry();
}

int VodavuPictureLayout::headHeight(int width) const
{
    const int column = std::min(width, kColumnWidth);
    int height = 0;
    if (m_prompt)
        height += m_prompt->hasHeightForWidth() ? m_prompt->heightForWidth(column) : m_prompt->sizeHint().height();
    // A footer of height 0 takes no gap either, just as in relayout.
    if (m_footer) {
        const int footer = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(column) : m_footer->sizeHint().height();
        if (footer > 0)
            height += kFooterGap + footer;
    }
    return height;
}

int VodavuPictureLayout::heightForWidth(int width) const
{
    const int above = headHeight(width);
    const VodavuPictureGrid g = VodavuPictureGrid::forArea(width, m_areaHeight, m_count, above);
    return above + VodavuPictureGrid::kGap + g.rows * g.cell + (g.rows - 1) * VodavuPictureGrid::kGap;
}

QSize VodavuPictureLayout::sizeHint() const
{
    const int w = width() > 0 ? width() : 800;
    return {w, heightForWidth(w)};
}

QSize VodavuPictureLayout::minimumSizeHint() const
{
    return {96, heightForWidth(std::max(96, width()))};
}

void VodavuPictureLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(event->size().width());
}

void VodavuPictureLayout::relayout(int width)
{
    if (width <= 0)
        return;
    const int column = std::min(width, kColumnWidth);
    const int left = (width - column) / 2;
    int y = 0;
    if (m_prompt) {
        const int h = m_prompt->hasHeightForWidth() ? m_prompt->heightForWidth(column) : m_prompt->sizeHint().height();
        m_prompt->setGeometry(left, y, column, h);
        y += h;
    }
    if (m_footer) {
        const int h = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(column) : m_footer->sizeHint().height();
        if (h > 0) {
            y += kFooterGap;
            m_footer->setGeometry(left, y, column, h);
            y += h;
        }
    }
    m_grid = VodavuPictureGrid::forArea(width, m_areaHeight, m_count, y);
    y += VodavuPictureGrid::kGap;
    // The builder makes a cell for one size, so a changed size needs new cells.
    if (m_laidOutWidth < 0 || int(m_cells.size()) != m_count || m_cells.empty() || m_cells.front()->width() != m_grid.cell) {
        // deleteLater keeps the old cells alive until the event loop runs again, so a relayout
        // started from a cell's own event does not destroy it in mid-handler.
        for (QWidget* cell : m_cells)
            cell->deleteLater();
        m_cells.clear();
        for (int i = 0; i < m_count; ++i) {
            QWidget* cell = m_builder ? m_builder(i, m_grid.cell) : new QWidget;
            cell->setParent(this);
            // setParent leaves a widget hidden, so it has to be shown again.
            cell->show();
            m_cells.push_back(cell);
        }
    }
    m_laidOutWidth = width;
    for (int i = 0; i < m_count; ++i) {
        const int row = i / m_grid.columns;
        const int col = i % m_grid.columns;
        // A short last row is centred on its own: of three pictures in two columns, the third has
        // inRow = min(2, 3 - 2) = 1.
        const int inRow = std::min(m_grid.columns, m_count - row * m_grid.columns);
        const int rowWidth = inRow * m_grid.cell + (inRow - 1) * VodavuPictureGrid::kGap;
        const int x = (width - rowWidth) / 2 + col * (m_grid.cell + VodavuPictureGrid::kGap);
        m_cells[size_t(i)]->setGeometry(x, y + row * (m_grid.cell + VodavuPictureGrid::kGap), m_grid.cell, m_grid.cell);
    }
}

} // namespace zyv

#include "moc_vodavu_picture_layout.cpp"
