#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace zyv {

// Where the pictures of a word-to-picture round go in a round area of `width` × `height`, when
// `above` pixels of it are taken by the prompt and the footer.
struct VodavuPictureGrid {
    bool wide = false;
    int columns = 1;
    int rows = 1;
    int cell = 96;
    int gridWidth = 96;

    static constexpr int kGap = 12;
    static VodavuPictureGrid forArea(int width, int height, int count, int above);
};

// The sizes of a picture-to-word round: the content column's width and the picture's side.
struct VodavuPromptSizes {
    static constexpr int kSmallest = 180;

    bool narrow = false;
    int contentWidth = 0;
    int pictureSize = 0;

    // `gameWidth`: the whole game area; `roundHeight`: the round's area under the status bar.
    static VodavuPromptSizes forArea(int gameWidth, int roundHeight);
};

// The prompt and the footer in a centred column at most 780 wide, and under them the grid of
// pictures, each made by the builder for its index and cell size. Relaid whenever its width or
// the height it is given changes.
class VodavuPictureLayout final : public QWidget {
    Q_OBJECT
public:
    using PictureBuilder = std::function<QWidget*(int index, int cellSize)>;

    VodavuPictureLayout(QWidget* prompt, QWidget* footer, int count, PictureBuilder pictureBuilder,
                        QWidget* parent = nullptr);

    // The height of the round's area the grid fits into (the view scrolls when it needs more).
    void setAreaHeight(int height);
    const VodavuPictureGrid& grid() const { return m_grid; }
    const std::vector<QWidget*>& cells() const { return m_cells; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout(int width);
    int headHeight(int width) const;

    QWidget* m_prompt;
    QWidget* m_footer;
    int m_count;
    PictureBuilder m_builder;
    int m_areaHeight = 600;
    int m_laidOutWidth = -1;
    VodavuPictureGrid m_grid;
    std::vector<QWidget*> m_cells;
};

} // namespace zyv
