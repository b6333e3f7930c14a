/*
 * Supplies the building blocks of a scope page: groups of checkable chips, a chip with its own
 * delete button, titled sections, notes, and a summary card that paints its own background. The
 * widgets hold no scope themselves. Taps and clicks go out through callbacks, and the owner pushes
 * the resulting state back in with setChips or setState. Colours come from the active theme, and
 * the card recolours its labels and button when its palette changes.
 */
#include "features/play/study_scope/study_scope_widgets.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconLeft = 16;
constexpr int kIconSize = 24;

// Plain text format shows a title containing something like "<b>" literally instead of letting Qt
// read it as markup. The size is in pixels, so it doesn't vary with the screen's point scaling.
QLabel* styledLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

} // namespace

// Wrapping chips sit directly in the group, while a single line needs an inner widget inside a
// horizontal scroll area. Either way m_layout ends up as the layout that receives the chips, so
// setChips can find their parent through it.
ScopeChipGroup::ScopeChipGroup(Flow flow, QWidget* parent) : QWidget(parent), m_flow(flow)
{
    if (flow == Flow::wrap) {
        m_layout = new FlowLayout(this, 8, 8);
        m_layout->setContentsMargins(0, 0, 0, 0);
        return;
    }
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner line fill the viewport when there is room, yet never shrink below its minimum
    // width, which is when the horizontal scroll bar appears.
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* line = new QWidget(m_scroll);
    line->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The trailing stretch takes up spare width and keeps the chips at the left. It has to stay
    // the last item, which setChips ensures by inserting in front of it.
    row->addStretch(1);
    m_layout = row;
    m_scroll->setWidget(line);
    // Room for the chips and, under them, the scroll bar when the line is wider than the page.
    m_scroll->setFixedHeight(34 + m_scroll->horizontalScrollBar()->sizeHint().height() + 4);
    outer->addWidget(m_scroll);
}

// Chips are rebuilt only when the labels differ; otherwise the same buttons stay and just their
// state is updated. The selected and tooltips lists go by index and may be shorter than the
// labels: with three labels and one entry in selected, the second and third chips are unchecked.
void ScopeChipGroup::setChips(const QStringList& labels, const QList<bool>& selected, const QStringList& tooltips)
{
    if (labels != m_labels) {
        for (auto* chip : m_chips)
            delete chip;
        m_chips.clear();
        m_labels = labels;
        for (int i = 0; i < labels.size(); ++i) {
            auto* chip = new ChipButton(labels[i], /*checkable=*/true, m_layout->parentWidget());
            chip->setObjectName(u"scopeChip"_s);
            // The index is captured by value and stays right because a change of labels replaces
            // the whole set of chips.
            connect(chip, &ChipButton::clicked, this, [this, i](bool checked) {
                if (m_onTapped)
                    m_onTapped(i, checked);
            });
            if (m_flow == Flow::wrap)
                m_layout->addWidget(chip);
            else
                static_cast<QHBoxLayout*>(m_layout)->insertWidget(i, chip);
            m_chips.push_back(chip);
        }
    }
    for (int i = 0; i < int(m_chips.size()); ++i) {
        // A click has already flipped the chip by itself, so this loop also puts it back in line
        // with the owner's selection.
        const QSignalBlocker block(m_chips[i]);
        m_chips[i]->setChecked(i < selected.size() && selected[i]);
        m_chips[i]->setToolTip(i < tooltips.size() ? tooltips[i] : QString());
        m_chips[i]->updateGeometry();   // the check mark widens the chip; its own toggled signal is blocked
    }
}

// Gives null for an unknown label, and the first match if a label occurs twice. The result is
// valid only until setChips gets different labels, which deletes the chips.
ChipButton* ScopeChipGroup::chip(const QString& label) const
{
    const int index = m_labels.indexOf(label);
    return index < 0 ? nullptr : m_chips[size_t(index)];
}

// Pressing and deleting are separate buttons, so a click on one doesn't trigger the other's
// callback. Both callbacks must be set, as they are called without a check.
DeletableChip::DeletableChip(const QString& label, std::function<void()> onPressed, std::function<void()> onDeleted,
                             QWidget* parent)
    : QWidget(parent), m_chip(new ChipButton(label, false, this)), m_delete(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_chip);
    m_delete->setObjectName(u"deleteSavedScope"_s);
    m_delete->setAutoRaise(true);
    m_delete->setToolTip(u"Delete"_s);
    // The button shows only an icon, so the label is added to tell a screen reader which chip it
    // deletes.
    m_delete->setAccessibleName(u"Delete "_s + label);
    setThemedIcon(m_delete, u"close"_s, 18);
    row->addWidget(m_delete);
    connect(m_chip, &ChipButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    connect(m_delete, &QToolButton::clicked, this, [onDeleted = std::move(onDeleted)] { onDeleted(); });
}

// The content is reparented to the section, which from then on owns it and deletes it along with
// itself. The title is also put in the object name, so a section can be looked up by it.
QWidget* scopeSection(const QString& title, QWidget* content, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(u"section:"_s + title);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    column->addWidget(styledLabel(title, 16, QFont::DemiBold, section));
    content->setParent(section);
    column->addWidget(content);
    return section;
}

QLabel* scopeNote(const QString& text, QWidget* parent)
{
    auto* label = styledLabel(text, 12, QFont::Normal, parent);
    // Using a palette role rather than a fixed colour lets the note follow later palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* scopeRowLabel(const QString& text, QWidget* parent) { return styledLabel(text, 14, QFont::Medium, parent); }

ScopeSummaryCard::ScopeSummaryCard(std::function<void()> onRecalculate, QWidget* parent)
    : QWidget(parent), m_title(styledLabel(QString(), 16, QFont::DemiBold, this)),
      m_subtitle(styledLabel(QString(), 13, QFont::Normal, this)), m_recalculate(new QToolButton(this))
{
    setObjectName(u"studyScopeSummary"_s);
    m_title->setObjectName(u"studyScopeSummaryTitle"_s);
    m_subtitle->setObjectName(u"studyScopeSummarySubtitle"_s);
    auto* row = new QHBoxLayout(this);
    // The left margin keeps the texts clear of the icon, which is painted rather than laid out: 16
    // + 24 + 14 = 54 pixels.
    row->setContentsMargins(kIconLeft + kIconSize + 14, 12, 8, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_recalculate->setObjectName(u"recalculatePool"_s);
    m_recalculate->setToolTip(u"Recalculate"_s);
    m_recalculate->setAccessibleName(u"Recalculate"_s);
    m_recalculate->setAutoRaise(true);
    row->addWidget(m_recalculate, 0, Qt::AlignVCenter);
    connect(m_recalculate, &QToolButton::clicked, this, [onRecalculate = std::move(onRecalculate)] { onRecalculate(); });
    restyle();
}

void ScopeSummaryCard::setState(const QString& title, const QString& subtitle, bool warning)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    if (warning != m_warning) {
        // The flag has to be stored first, since restyle reads it to pick the ink.
        m_warning = warning;
        restyle();
    }
    // The fill and the left icon exist only in paintEvent, so a repaint is needed for them to
    // follow the warning state.
    update();
}

void ScopeSummaryCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // restyle sets the palettes of the child labels, not the card's own, so it doesn't lead back
    // here.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// The texts and the button's icon in the colours of the card's fill.
void ScopeSummaryCard::restyle()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    // A theme without a valid onErrorContainer falls back to the ordinary text colour.
    const QColor ink = m_warning && scheme.onErrorContainer.isValid() ? scheme.onErrorContainer : scheme.onSurface;
    for (auto* label : {m_title, m_subtitle}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ink);
        label->setPalette(p);
    }
    // The icon is made in a given colour, so it has to be created again whenever the ink changes.
    m_recalculate->setIcon(AppIcon::icon(u"refresh"_s, ink, 24));
    m_recalculate->setIconSize(QSize(24, 24));
}

void ScopeSummaryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor warningFill = scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_warning ? warningFill : scheme.surfaceContainer);
    // The half-pixel inset keeps the antialiased edge inside the widget: a width of 100 is filled
    // from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Centres the icon vertically with whole-number division: at a height of 81 it starts at 40 -
    // 12 = 28.
    AppIcon::paint(painter, QRectF(kIconLeft, height() / 2 - kIconSize / 2, kIconSize, kIconSize),
                   m_warning ? u"warning"_s : u"filter_alt"_s, m_warning ? scheme.error : scheme.primary);
}

} // namespace zyv
