/*
 * Turns a round's code slots into tiles and paints them on a strip inside a scroll area.
 * setState() has tilesFor() decide state, text and width, stores the tiles, then resizes and
 * repaints the strip, which reads them back from the row. The painter picks colours from the state
 * and decides nothing about what is solved, so a change in what is revealed belongs in tilesFor().
 */
#include "features/play/parse_steps/dik_duk_code_row.h"

#include "ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace zyv {

namespace {

constexpr int kGap = 6;

bool hasLetterOrDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

// Keeps no tiles of its own: size and painting both read the row's current list through the back
// pointer, so the row must announce a changed list itself.
class DikDukMorphCodeRow::Strip final : public QWidget {
public:
    explicit Strip(DikDukMorphCodeRow* row) : QWidget(row), m_row(row) {}

    QSize sizeHint() const override
    {
        int width = 0;
        for (const DikDukTile& tile : m_row->m_tiles)
            width += tile.width;
        // Gaps lie between tiles only: widths 36, 18 and 36 give 90 + 2 * 6 = 102. The max keeps
        // an empty row at 0 instead of -6.
        width += kGap * std::max(0, int(m_row->m_tiles.size()) - 1);
        return {width, kTileHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& scheme = AppTheme::active().scheme;
        QFont base = font();
        base.setPixelSize(18);
        // Centres the tiles when there is room, so 102 pixels of tiles in a strip of 300 start at
        // 99; otherwise they start at the left edge.
        int x = std::max(0, (width() - sizeHint().width()) / 2);
        for (const DikDukTile& tile : m_row->m_tiles) {
            const QRectF box(x + 1, 1, tile.width - 2, kTileHeight - 2);
            QFont f = base;
            QColor ink = scheme.onSurface;
            if (tile.state != DikDukTileState::fixed) {
                QColor fill = scheme.surface, border = scheme.outlineVariant;
                qreal line = 2;
                switch (tile.state) {
                case DikDukTileState::solved:
                    fill = scheme.tertiaryContainer;
                    border = scheme.tertiary;
                    ink = scheme.onTertiaryContainer;
                    break;
                case DikDukTileState::wrong:
                    fill = scheme.errorContainer;
                    border = scheme.error;
                    ink = scheme.onErrorContainer;
                    break;
                case DikDukTileState::current:
                    fill = scheme.primaryContainer;
                    border = scheme.primary;
                    ink = scheme.onPrimaryContainer;
                    break;
                // Reached by pending tiles, since fixed ones were ruled out above.
                default:
                    border = scheme.outline;
                    line = 1;
                    break;
                }
                p.setPen(QPen(border, line));
                p.setBrush(fill);
                // Qt centres a stroke on its path, so the box shrinks by half the line width to
                // keep the border inside it.
                p.drawRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), 8, 8);
                f.setWeight(QFont::DemiBold);
            } else {
                f.setBold(true);
            }
            if (!tile.text.isEmpty()) {
                p.setFont(f);
                p.setPen(ink);
                p.drawText(box, Qt::AlignCenter, tile.text);
            }
            x += tile.width + kGap;
        }
    }

private:
    DikDukMorphCodeRow* m_row;
};

DikDukMorphCodeRow::DikDukMorphCodeRow(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("dik-duk-code-row"));
    setFrameShape(QFrame::NoFrame);
    // Lets the strip grow to the viewport's width, which the centring needs; the minimum width set
    // in setState() stops it from shrinking below its tiles and makes the area scroll instead.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    m_strip = new Strip(this);
    m_strip->setAutoFillBackground(false);
    setWidget(m_strip);
    // Room for the scroll bar is reserved even while it is hidden, so it doesn't cover the tiles
    // when it appears.
    setFixedHeight(kTileHeight + horizontalScrollBar()->sizeHint().height());
}

std::vector<DikDukTile> DikDukMorphCodeRow::tilesFor(const DikDukRound& round, int currentStep,
                                                     const std::optional<QString>& revealedCode, bool hasWrongAnswer,
                                                     bool revealAll)
{
    std::vector<DikDukTile> out;
    out.reserve(round.codeSlots.size());
    for (const DikDukMorphSlot& slot : round.codeSlots) {
        DikDukTile tile;
        // A slot without a step index counts as fixed too, which is why the index can be
        // dereferenced below. A fixed "-" gets the narrow width, a fixed "V" the full one.
        if (slot.isFixed || !slot.stepIndex) {
            tile.state = DikDukTileState::fixed;
            tile.text = slot.text;
            tile.width = hasLetterOrDigit(slot.text) ? kTileWidth : kNarrowTileWidth;
            out.push_back(std::move(tile));
            continue;
        }
        const int k = *slot.stepIndex;
        // The order of tests matters: a revealed code wins over a wrong answer at the same step.
        // At step 2, steps 0 and 1 are solved, 2 is solved, wrong or current, and 3 is pending.
        // Only the presence of revealedCode counts; the text comes from the slot.
        if (revealAll || k < currentStep || (k == currentStep && revealedCode))
            tile.state = DikDukTileState::solved;
        else if (k == currentStep && hasWrongAnswer)
            tile.state = DikDukTileState::wrong;
        else if (k == currentStep)
            tile.state = DikDukTileState::current;
        else
            tile.state = DikDukTileState::pending;
        // Unsolved text is withheld here and not in the painter, because setState() also builds
        // the accessible name from the tiles.
        if (tile.state == DikDukTileState::solved)
            tile.text = slot.text;
        out.push_back(std::move(tile));
    }
    return out;
}

void DikDukMorphCodeRow::setState(const DikDukRound& round, int currentStep, const std::optional<QString>& revealedCode,
                                  bool hasWrongAnswer, bool revealAll)
{
    m_tiles = tilesFor(round, currentStep, revealedCode, hasWrongAnswer, revealAll);
    QStringList names;
    for (const DikDukTile& tile : m_tiles)
        names << tile.text;
    setAccessibleName(names.join(QString()));
    // Must follow the assignment of m_tiles, since sizeHint() measures the new list.
    m_strip->setMinimumWidth(m_strip->sizeHint().width());
    m_strip->updateGeometry();
    m_strip->update();
}

} // namespace zyv

#include "moc_dik_duk_code_row.cpp"
