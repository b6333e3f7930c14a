#pragma once

#include "features/forms_explorer/forms_display_options.h"
#include "features/forms_explorer/forms_explorer_chart.h"

#include <QAbstractButton>
#include <QFont>
#include <QPointer>

#include <optional>
#include <vector>

namespace zyv {

// One slot of a table, or (with a title) one card of a list: the first forms of its cell, "+N"
// for the rest, "—" when nothing is attested. Pressing it opens the cell's details.
class FormsCellButton : public QAbstractButton {
    Q_OBJECT
public:
    FormsCellButton(FormsExplorerLoadResult result, FormsExplorerCell cell, FormsChartFlags flags,
                    FormsDisplayOptions* options, std::optional<QString> title = std::nullopt,
                    QWidget* parent = nullptr);

    const FormsExplorerCell& cell() const { return m_cell; }
    std::optional<QString> title() const { return m_title; }
    // The texts drawn now: the forms shown (helper word first) and "+N", or "—".
    QStringList shownForms() const;
    QString moreText() const;

    // Widths a slot of a table keeps within, and the widest a card of a list grows.
    static constexpr int kMinWidth = 96;
    static constexpr int kMaxWidth = 180;
    static constexpr int kCardWidth = 520;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Line {
        QString helper;
        QString form;
    };
    std::vector<Line> lines() const;
    int uniqueCount() const;

    FormsExplorerLoadResult m_result;
    FormsExplorerCell m_cell;
    FormsChartFlags m_flags;
    QPointer<FormsDisplayOptions> m_options;
    std::optional<QString> m_title;
    std::vector<Line> m_unique;   // every distinct display text, in order
    QFont m_formFont;
    bool m_hovered = false;
};

} // namespace zyv
