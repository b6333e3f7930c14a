/*
 * Shows a verse reference link above the verse text inside a scroll area, on a rounded background
 * it paints itself. The constructor builds the parts that stay; setContent() swaps the link and
 * refills the label, then has the height computed again. Clicks on the text arrive through an
 * event filter on the label, which calls the stored callback.
 */
#include "features/play/rounds/verse_context_panel.h"

#include "ui/app_theme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kRadius = 8;
constexpr int kPanelPadding = 12;

} // namespace

VerseContextPanel::VerseContextPanel(int maxHeight, QWidget* parent) : QFrame(parent), m_maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("verse-context-panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so long text wraps instead of running off
    // sideways, where no scroll bar would show.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(false);
    m_innerLayout = new QVBoxLayout(m_inner);
    m_innerLayout->setContentsMargins(kPanelPadding, kPanelPadding - 4, kPanelPadding, kPanelPadding);
    m_innerLayout->setSpacing(6);
    m_text = new QLabel(m_inner);
    m_text->setObjectName(QStringLiteral("verse-context-text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A plain QLabel has no clicked signal, so the panel watches the label's mouse events itself.
    m_text->installEventFilter(this);
    m_innerLayout->addWidget(m_text);
    m_scroll->setWidget(m_inner);
    layout->addWidget(m_scroll);
    setMaximumHeight(maxHeight);
}

void VerseContextPanel::setContent(Content content)
{
    // Immediate deletion also takes the old link out of the layout, so the new one inserted at
    // index 0 stands alone above the text.
    if (m_link)
        delete m_link.data();
    QFont linkFont = font();
    linkFont.setWeight(QFont::DemiBold);
    m_link = verseReferenceLink(m_inner, content.reference, linkFont, content.target, Qt::AlignHCenter);
    m_innerLayout->insertWidget(0, m_link, 0, Qt::AlignHCenter);
    m_text->setFont(content.textFont);
    m_text->setLayoutDirection(content.direction);
    m_text->setText(content.text);
    m_openText = std::move(content.openText);
    m_text->setCursor(m_openText ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_text->setToolTip(m_openText ? QStringLiteral("Open in Read") : QString());
    // The extra leading of the verse's line height, shared above and below each line.
    const int leading = qRound(QFontMetricsF(content.textFont).height() * (content.lineHeight - 1.0));
    // This is the gap between link and text. A font height of 20 with a line height of 1.5 gives a
    // leading of 10 and a spacing of 11.
    m_innerLayout->setSpacing(6 + leading / 2);
    // Palette roles, not colours: the text follows a theme switch.
    m_text->setForegroundRole(m_openText ? QPalette::Link : QPalette::WindowText);
    // The scroll area is reused, so without this a new verse would open at the previous one's
    // scroll position.
    m_scroll->verticalScrollBar()->setValue(0);
    fitHeight();
}

void VerseContextPanel::fitHeight()
{
    // Wrapped text has a height only for a given width, so the viewport's width is the input; the
    // floor of 1 covers a panel that has no size yet.
    const int width = std::max(1, m_scroll->viewport()->width());
    const int inner = m_inner->layout()->hasHeightForWidth() ? m_inner->layout()->totalHeightForWidth(width)
                                                              : m_inner->sizeHint().height();
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    // With a maximum of 200 and 8 of margins, an inner height of 150 gives 160, while 300 is cut
    // to 200 and the rest scrolls.
    setFixedHeight(std::min(m_maxHeight, inner + margins.top() + margins.bottom() + 2));
}

void VerseContextPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A new width wraps the text differently, so the height has to follow.
    fitHeight();
}

bool VerseContextPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event->type() == QEvent::MouseButtonRelease && m_openText) {
        // Other buttons, and releases while no callback is set, go on to the base class; a handled
        // left release stops here and never reaches the label.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_openText();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void VerseContextPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its straight
    // edges sharp and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const ColorScheme& scheme = AppTheme::active().scheme;
    painter.fillPath(path, scheme.surfaceContainer);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.drawPath(path);
}

} // namespace zyv

#include "moc_verse_context_panel.cpp"
