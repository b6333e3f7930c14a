/*
 * Shows one entry's root analysis as a clickable row of labels and, when pressed, starts the
 * caller's lookup and hands it to the details dialog. Two static functions derive the root and
 * status texts, which serve both the labels and the accessible name. The flow layout decides the
 * row's size, and painting adds just a background wash.
 */
#include "shared/widgets/root_register_line.h"

#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>

namespace zyv {

RootRegisterLine::RootRegisterLine(LexiconEntry entry, LoadDetails loadDetails, QWidget* parent)
    : QAbstractButton(parent), m_entry(std::move(entry)), m_loadDetails(std::move(loadDetails))
{
    setObjectName(QStringLiteral("rootRegisterLine"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* row = new FlowLayout(this, 8, 4);
    row->setContentsMargins(8, 4, 8, 4);
    auto* caption = new QLabel(QStringLiteral("Root analysis:"), this);
    caption->setTextFormat(Qt::PlainText);
    row->addWidget(caption);
    m_root = new QLabel(rootText(m_entry), this);
    m_root->setObjectName(QStringLiteral("rootRegisterRoot"));
    m_root->setTextFormat(Qt::PlainText);
    QFont hebrew;
    hebrew.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    hebrew.setPixelSize(20);
    m_root->setFont(hebrew);
    m_root->setLayoutDirection(m_entry.corpusId == 1 ? Qt::RightToLeft : Qt::LeftToRight);
    row->addWidget(m_root);
    m_status = new QLabel(statusText(m_entry), this);
    m_status->setObjectName(QStringLiteral("rootRegisterStatus"));
    m_status->setTextFormat(Qt::PlainText);
    row->addWidget(m_status);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    row->addWidget(m_icon);
    refreshIcon();
    setAccessibleName(QStringLiteral("Root analysis: ") + rootText(m_entry) + QStringLiteral(", ") + statusText(m_entry));
    connect(this, &QAbstractButton::clicked, this, &RootRegisterLine::openDetails);
}

// A rootAnalysisDisplay that is set wins even when it is empty; the plain root is used only when
// it has text.
QString RootRegisterLine::rootText(const LexiconEntry& entry)
{
    if (entry.rootAnalysisDisplay)
        return *entry.rootAnalysisDisplay;
    if (entry.root && !entry.root->isEmpty())
        return *entry.root;
    return QStringLiteral("Origin unresolved");
}

QString RootRegisterLine::statusText(const LexiconEntry& entry)
{
    return entry.rootRegisterStatus == QStringLiteral("accepted") ? QStringLiteral("Accepted pilot analysis")
                                                                 : QStringLiteral("Proposed analysis");
}

// The labels wrap in a narrow row, so the height depends on the width. Parent layouts call
// heightForWidth() only when this is true.
bool RootRegisterLine::hasHeightForWidth() const { return true; }

int RootRegisterLine::heightForWidth(int width) const { return layout()->heightForWidth(width); }

QSize RootRegisterLine::sizeHint() const { return layout()->sizeHint(); }

void RootRegisterLine::paintEvent(QPaintEvent*)
{
    // A text button: only the hover, press and focus wash, no frame.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = palette().color(QPalette::Highlight);
    // Pressed takes precedence over hover and focus, so a held button shows the stronger wash; at
    // 0.0 nothing is painted.
    const qreal alpha = isDown() ? 0.18 : (underMouse() || hasFocus()) ? 0.10 : 0.0;
    if (alpha > 0) {
        wash.setAlphaF(alpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(rect(), 6, 6);
    }
}

void RootRegisterLine::changeEvent(QEvent* event)
{
    // The icon is a pixmap drawn in the text colour of the moment, so it has to be made again when
    // the palette changes.
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
    QAbstractButton::changeEvent(event);
}

void RootRegisterLine::refreshIcon()
{
    m_icon->setPixmap(AppIcon::icon(QStringLiteral("info"), palette().color(QPalette::WindowText), 18).pixmap(18, 18));
}

void RootRegisterLine::openDetails()
{
    // Calling an empty std::function throws, so a line without a loader ignores the press.
    if (!m_loadDetails)
        return;
    // Each press loads afresh; the lookup belongs to the dialog it opens.
    spawn(showRootDetailsDialog(this, m_loadDetails(m_entry.lexiconId)), "root details dialog");
}

} // namespace zyv

#include "moc_root_register_line.cpp"
