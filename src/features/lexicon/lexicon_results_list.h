#pragma once

#include "features/lexicon/lexicon_scope.h"
#include "features/lexicon/lexicon_search_texts.h"
#include "models/text_version.h"
#include "shared/widgets/laid_out_line.h"

#include <QAbstractListModel>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QPair>
#include <QStyledItemDelegate>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// One painted row of a result list: the language badge, a lead text (Strong's key or reference),
// the original text in its own font and up to two lines of subtitle.
struct LexiconResultRow {
    LanguageTag tag;
    QString lead;
    QString original;
    int corpusId = 1;
    QString subtitle;
};

class LexiconResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    const LexiconResultRow& row(int index) const { return m_rows.at(size_t(index)); }

    // Replaces every row.
    void setRows(std::vector<LexiconResultRow> rows);
    // Adds a page at the end (Load more), keeping what is shown.
    void appendRows(std::vector<LexiconResultRow> rows);

private:
    std::vector<LexiconResultRow> m_rows;
};

// Paints a row: badge, lead, original text, subtitle; the selected row in the theme's secondary
// container colours.
class LexiconResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LexiconResultDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The fonts rows are drawn in; set by the screen from the display settings.
    void setBaseFont(const QFont& font);

private:
    QFont originalFont(int corpusId) const;
    // The lines (one or two) a subtitle takes at `width`.
    int subtitleLines(const QString& subtitle, int width) const;
    // The subtitle as drawn in `width`: whole, or cut with "…" to two lines.
    QString fittedSubtitle(const QString& subtitle, int width) const;
    // The lead as drawn in `width` (cut with "…" when it does not fit) and its advance.
    const QPair<QString, int>& fittedLead(const QString& lead, int width) const;
    // The original text as drawn in `width` in its corpus's font.
    const QString& fittedOriginal(const QString& original, int corpusId, int width) const;
    enum class DrawnText { badge, lead, hebrew, other, subtitle, count };
    // A row's text as it is drawn, laid out once for every row and frame that draws it.
    LaidOutLine& drawnText(DrawnText kind, const QString& text) const;

    QFont m_base;
    // Both original fonts: each paint would otherwise build a font of its own and look its engine up.
    mutable std::optional<QFont> m_hebrewFont;
    mutable std::optional<QFont> m_otherFont;
    // Cutting a text to a width and measuring it lay the text out, for every row of every frame.
    mutable QHash<QPair<QString, int>, QPair<QString, int>> m_fittedLeads;
    mutable QHash<QPair<QString, QPair<int, int>>, QString> m_fittedOriginals;
    // Measuring and fitting a subtitle lays its text out (once per cut when fitting), and every
    // frame and selection change asks again for the same rows: both are kept per text and width.
    mutable QHash<QPair<QString, int>, int> m_subtitleLines;
    mutable QHash<QPair<QString, int>, QString> m_fittedSubtitles;
    // Shaping a row's texts is most of what painting the row costs, and every frame and selection
    // change paints the same rows again.
    mutable std::array<QHash<QString, std::shared_ptr<LaidOutLine>>, size_t(DrawnText::count)> m_drawn;
};

// The list of one mode's loaded results. A right click, the Menu key or a long press on a row
// asks for that row's menu; without rows it shows the mode's prompt or its no-results text.
class LexiconResultsView : public QListView {
    Q_OBJECT
public:
    explicit LexiconResultsView(QWidget* parent = nullptr);
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return m_placeholder; }

signals:
    void rowMenuRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_placeholder;
    QTimer m_pressTimer;
    QPoint m_pressPos;
};

// Draws a language tag as a compact chip: label and border in the tag's colour for the theme, and
// in a dark theme a faint fill of it; over a given background the colour reaches 4.5:1 against it.
// The width it needs for a font is badgeSize's. The label is drawn through `label`, which keeps it
// laid out between paints (one for each badge painted).
void paintLanguageBadge(QPainter& painter, const QRect& rect, const LanguageTag& tag, bool dark, LaidOutLine& label,
                        const QColor& background = QColor());
// The fill of a selected result row.
QColor selectedFill(const QPalette& palette);
QSize languageBadgeSize(const QFontMetrics& metrics, const LanguageTag& tag);

// A compact chip: the language of a result, in its colour.
class CorpusBadge : public QLabel {
    Q_OBJECT
public:
    CorpusBadge(int corpusId, std::optional<int> bookId = std::nullopt, std::optional<int> chapter = std::nullopt,
                std::optional<int> verse = std::nullopt, std::optional<QString> morphology = std::nullopt,
                std::optional<TextVersion> version = std::nullopt, QWidget* parent = nullptr);
    const LanguageTag& tag() const { return m_tag; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LanguageTag m_tag;
    LaidOutLine m_drawnLabel;
};

// What an empty list says: the mode's prompt while the query is blank, else that nothing matched.
QString resultListPlaceholder(LexiconSearchMode mode, const QString& query);

} // namespace zyv
