/*
 * Draws one slot or titled card of a forms chart and opens the cell's details on a click. The
 * constructor reduces the cell's groups once to distinct display texts in m_unique; lines() cuts
 * that list to the current limit, and the painted forms, the "+N" remainder and the size hint all
 * follow from that cut. A new limit therefore needs only a fresh layout and a repaint, not a new
 * button. sizeHint() and paintEvent() repeat the same paddings, fonts and gaps, so a change to one
 * must be made in the other.
 */
#include "features/forms_explorer/forms_cell_button.h"

#include "ui/app_theme.h"

#include <QPainter>

#include <algorithm>

namespace zyv {

namespace {
constexpr int kCellPadding = 10;
} // namespace

FormsCellButton::FormsCellButton(FormsExplorerLoadResult result, FormsExplorerCell cell, FormsChartFlags flags,
                                 FormsDisplayOptions* options, std::optional<QString> title, QWidget* parent)
    : QAbstractButton(parent),
      m_result(std::move(result)),
      m_cell(std::move(cell)),
      m_flags(flags),
      m_options(options),
      m_title(std::move(title))
{
    setObjectName(m_title ? QStringLiteral("formsListCard") : QStringLiteral("formsCell"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A card may be given more width than its hint, while a slot asks for exactly the hint's
    // width; minimumSizeHint() equals the hint, so neither is meant to shrink below it.
    setSizePolicy(m_title ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read from m_result because the parameter has been moved from by now. Without a model the
    // Greek font is used.
    const auto language = m_result.model ? m_result.model->language : BiblicalLanguage::greek;
    m_formFont = forms_chart::originalLanguageFont(language, flags.glossSize, font());
    // Distinct display texts only: a helper word can make two groups read alike, or keep them apart.
    QStringList seen;
    for (const auto& group : m_cell.groups) {
        const auto helper = forms_chart::helperText(m_result, *group, m_flags);
        const QString shown = helper ? *helper + u' ' + group->displayForm : group->displayForm;
        if (seen.contains(shown))
            continue;
        seen << shown;
        // Helper and form are kept apart because painting gives them different fonts and swaps
        // their sides with the reading direction.
        m_unique.push_back({helper.value_or(QString()), group->displayForm});
    }
    if (m_options) {
        connect(m_options, &FormsDisplayOptions::formsPerCellChanged, this, [this] {
            // The number of lines changes the height, so the layout must ask for the size hint
            // again; update() covers the case where the size stays the same.
            updateGeometry();
            update();
        });
    }
    // The details get the whole cell, so forms hidden behind "+N" are passed on too.
    connect(this, &QAbstractButton::clicked, this,
            [this] { showFormsCellDetails(this, m_flags, m_cell, m_result); });
    setAccessibleName(m_cell.groups.empty() ? QStringLiteral("—") : shownForms().join(QStringLiteral(", ")));
}

int FormsCellButton::uniqueCount() const { return static_cast<int>(m_unique.size()); }

std::vector<FormsCellButton::Line> FormsCellButton::lines() const
{
    // Two forms are shown when there are no options or they have been destroyed. A negative
    // setting becomes 0 here, since the cast to size_t below would turn it into a huge count.
    const int limit = m_options ? std::max(0, m_options->formsPerCell()) : 2;
    const auto count = std::min(static_cast<size_t>(limit), m_unique.size());
    return {m_unique.begin(), m_unique.begin() + static_cast<std::ptrdiff_t>(count)};
}

QStringList FormsCellButton::shownForms() const
{
    if (m_cell.groups.empty())
        return {QStringLiteral("—")};
    QStringList out;
    for (const auto& line : lines())
        out << (line.helper.isEmpty() ? line.form : line.helper + u' ' + line.form);
    return out;
}

QString FormsCellButton::moreText() const
{
    // Counts distinct texts, not groups: five texts with a limit of three give "+2".
    const int hidden = uniqueCount() - static_cast<int>(lines().size());
    return hidden > 0 ? QStringLiteral("+%1").arg(hidden) : QString();
}

QSize FormsCellButton::sizeHint() const
{
    const QFontMetrics formMetrics(m_formFont);
    const QFontMetrics labelMetrics(font());
    int width = 0;
    int height = 2 * kCellPadding;
    if (m_title) {
        QFont bold = font();
        bold.setBold(true);
        width = QFontMetrics(bold).horizontalAdvance(*m_title);
        // The 4 pixels are the gap that paintEvent() leaves under the title.
        height += labelMetrics.height() + 4;
    }
    if (m_cell.groups.empty()) {
        height += formMetrics.height();
        width = std::max(width, formMetrics.horizontalAdvance(QStringLiteral("—")));
    } else {
        QFont italic = m_formFont;
        italic.setItalic(true);
        const QFontMetrics helperMetrics(italic);
        for (const auto& line : lines()) {
            int w = formMetrics.horizontalAdvance(line.form);
            // Measured in italics with the trailing space, just as it is painted; the plain font
            // could give too narrow a width.
            if (!line.helper.isEmpty())
                w += helperMetrics.horizontalAdvance(line.helper + u' ');
            width = std::max(width, w);
            height += formMetrics.height();
        }
        if (!moreText().isEmpty())
            height += labelMetrics.height();
    }
    width += 2 * kCellPadding;
    // The clamp can leave less room than the text needs, and paintEvent() then elides. A slot
    // whose text is 200 wide wants 220, gets 180 and has 160 left inside the padding.
    if (m_title)
        return {std::clamp(width, 240, kCardWidth), height};
    return {std::clamp(width, kMinWidth, kMaxWidth), height};
}

void FormsCellButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FormsCellButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FormsCellButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    // The half-pixel inset keeps a one-pixel outline inside the widget and on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool empty = m_cell.groups.empty();
    // A scheme may leave a colour unset, which shows as an invalid QColor; the widget's palette
    // then stands in.
    QColor fill = scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : palette().color(QPalette::Base);
    if (empty)
        fill = palette().color(QPalette::Window);
    p.setPen(QPen(scheme.outline.isValid() ? scheme.outline : palette().color(QPalette::Mid), empty ? 0.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    // Keyboard focus shares the hover tint, and a press doubles it. The pen is switched off so
    // that the tint does not draw over the outline.
    if (m_hovered || isDown() || hasFocus()) {
        QColor overlay = palette().color(QPalette::WindowText);
        overlay.setAlphaF(isDown() ? 0.12f : 0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(box, 8, 8);
    }

    const QColor text = palette().color(QPalette::WindowText);
    const QColor secondary = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant
                                                               : palette().color(QPalette::PlaceholderText);
    const int inner = width() - 2 * kCellPadding;
    // A slot stretched to its row keeps its forms in the middle.
    int y = m_title ? kCellPadding : std::max(kCellPadding, (height() - sizeHint().height()) / 2 + kCellPadding);
    if (m_title) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(text);
        const QFontMetrics fm(bold);
        p.drawText(QRect(kCellPadding, y, inner, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(*m_title, Qt::ElideRight, inner));
        y += fm.height() + 4;
    }
    const QFontMetrics formMetrics(m_formFont);
    if (empty) {
        p.setFont(m_formFont);
        p.setPen(secondary);
        p.drawText(QRect(kCellPadding, y, inner, formMetrics.height()), Qt::AlignCenter, QStringLiteral("—"));
        return;
    }
    const bool rtl = m_result.model && forms_chart::isRightToLeft(m_result.model->language);
    QFont italic = m_formFont;
    italic.setItalic(true);
    const QFontMetrics helperMetrics(italic);
    // A card's lines sit on the side where reading starts, a slot's in the middle; the "+N" line
    // uses the same alignment.
    const auto align = (m_title ? (rtl ? Qt::AlignRight : Qt::AlignLeft) : Qt::AlignHCenter) | Qt::AlignVCenter;
    for (const auto& line : lines()) {
        const QString helper = line.helper.isEmpty() ? QString() : line.helper + u' ';
        const int helperWidth = helperMetrics.horizontalAdvance(helper);
        // Only the form is shortened, the helper keeps its full width: with 160 inside and a
        // helper of 40, the form gets at most 120.
        const QString form = formMetrics.elidedText(line.form, Qt::ElideRight, std::max(0, inner - helperWidth));
        const int total = helperWidth + formMetrics.horizontalAdvance(form);
        int start = kCellPadding;
        if (align & Qt::AlignHCenter)
            start = kCellPadding + std::max(0, (inner - total) / 2);
        else if (align & Qt::AlignRight)
            start = kCellPadding + std::max(0, inner - total);
        // QRect::right() is the last pixel inside, hence the + 1 below. A row from 40 with a total
        // of 100 and a helper of 30 gives, right to left, the helper 110 to 139 and the form 40 to
        // 109.
        const QRect row(start, y, total, formMetrics.height());
        // The helper word stands before the form in reading order: on the right in Hebrew.
        QRect helperRect = rtl ? QRect(row.right() - helperWidth + 1, y, helperWidth, row.height())
                               : QRect(row.left(), y, helperWidth, row.height());
        QRect formRect = rtl ? QRect(row.left(), y, total - helperWidth, row.height())
                             : QRect(row.left() + helperWidth, y, total - helperWidth, row.height());
        if (!helper.isEmpty()) {
            p.setFont(italic);
            p.setPen(secondary);
            p.drawText(helperRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, line.helper);
        }
        p.setFont(m_formFont);
        p.setPen(text);
        p.drawText(formRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, form);
        y += formMetrics.height();
    }
    const QString more = moreText();
    if (!more.isEmpty()) {
        QFont small = font();
        small.setPointSizeF(font().pointSizeF() * 0.85);
        p.setFont(small);
        p.setPen(secondary);
        // The box has the height of the normal font, as reserved in sizeHint(), although the text
        // is smaller.
        p.drawText(QRect(kCellPadding, y, inner, QFontMetrics(font()).height()), align, more);
    }
}

} // namespace zyv

#include "moc_forms_cell_button.cpp"
