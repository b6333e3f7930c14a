/*
 * Builds the shared widgets and text helpers of the admin pages: labels, icons, boxes, framed
 * panels, status rows, errors and the base of panels that reload. Text starts in adminPlainText,
 * which scaledText resizes, while adminElidedLines cuts long text for AdminClampedText and
 * AdminStatusLine, which ask again when their width changes. Colours come from the active AppTheme
 * scheme at paint time, so a repaint picks up a new theme. AdminRefreshablePanel puts its body
 * inside an AdminPanelFrame, and showState swaps the widget that body shows for the current state.
 */
#include "features/admin/admin_components.h"

#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStringList>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

// Turns an underscore id into words: "user_created" gives "User Created". Empty pieces are
// dropped, so "a__b" gives "A B" and an empty id gives an empty label. Only the first letter of
// each piece changes, so capitals further on survive.
QString labelForId(const QString& id)
{
    QStringList words;
    for (const QString& piece : id.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words << piece.left(1).toUpper() + piece.mid(1);
    return words.join(QLatin1Char(' '));
}

// Shows the time in the machine's local zone, zero-padded to a fixed width, for example 2024-03-07
// 09:05. Seconds are cut off, not rounded.
QString dateTimeLabel(const UtcTime& time)
{
    const QDateTime local = time.toDateTime().toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString optionalDateLabel(const std::optional<UtcTime>& time)
{
    return time ? dateTimeLabel(*time) : QStringLiteral("No activity");
}

namespace {

constexpr int kAdminRadius = 8;

// Scales the label's own default font, so sizes follow the application font. The font must be set
// in points, since pointSizeF() returns -1 for one set in pixels.
QLabel* scaledText(const QString& text, QWidget* parent, qreal scale, QFont::Weight weight)
{
    auto* label = adminPlainText(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

QLabel* adminPlainText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render text that looks like HTML. Plain text
    // shows the characters as they were typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Wraps text to a pixel width and returns at most maxLines lines joined by newlines, so the label
// showing it needs no word wrap of its own. A maxLines of 0 gives an empty string.
QString adminElidedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    // Each paragraph wraps on its own; the last line shown ends in an ellipsis where text goes on.
    const QFontMetrics metrics(font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    QStringList lines;
    for (qsizetype p = 0; p < paragraphs.size() && lines.size() < maxLines; ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // This is the last line allowed, so it takes everything still unshown, later
            // paragraphs included, and lets elidedText cut it to the width. With maxLines 2,
            // "a\nb\nc" gives "a" and then "b c"; the ellipsis appears only if "b c" is too wide.
            if (lines.size() + 1 == maxLines) {
                QString rest = paragraph.mid(line.textStart()).simplified();
                if (p + 1 < paragraphs.size())
                    rest += QStringLiteral(" ") + paragraphs.mid(p + 1).join(QLatin1Char(' ')).simplified();
                lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
                break;
            }
            // A wrapped line keeps the space it broke at, which trimming removes.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // Keeps an empty paragraph as a blank line when the layout made no line for it. The line
        // count check prevents a second blank when the loop above has already added one.
        if (paragraph.isEmpty() && lines.size() < maxLines && layout.lineCount() == 0)
            lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

// Keeps the full text in m_text and gives the label only the lines that fit, so widening it brings
// text back. The Ignored width policy stops the current lines from dictating the width they are
// themselves computed from.
AdminClampedText::AdminClampedText(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), m_text(text), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    clamp();
}

void AdminClampedText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    clamp();
}

void AdminClampedText::clamp()
{
    // Before the first layout the width means little, so at least 120 pixels are assumed. A label
    // narrower than that is still wrapped as if it were 120 wide.
    const QString shown = adminElidedLines(m_text, font(), std::max(width(), 120), m_maxLines);
    if (shown != QLabel::text())
        setText(shown);
}

// Puts a scroll area of fixed width into the dialog's layout and returns the column inside it, to
// which the caller adds its fields. The dialog owns all of it. The right margin of 8 keeps the
// fields off the scroll bar.
QVBoxLayout* adminScrollingDialogBody(QFrame* dialog, QVBoxLayout* layout, int width)
{
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(width);
    scroll->setMinimumHeight(320);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    // The column must already be set on the body here, because QScrollArea needs the widget's
    // layout in place before setWidget.
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    return column;
}

QLabel* adminEmptyLine(const QString& text, QWidget* parent)
{
    auto* label = scaledText(text, parent, kSmallBodyScale, QFont::Normal);
    label->setObjectName(QStringLiteral("admin.emptyLine"));
    return label;
}

QLabel* adminSubheading(const QString& text, QWidget* parent)
{
    auto* label = scaledText(text, parent, 1.0, QFont::Medium);
    label->setObjectName(QStringLiteral("admin.subheading"));
    return label;
}

QWidget* adminLoadingMessage(QWidget* parent)
{
    auto* loading = new LoadingMessage(QStringLiteral("Loading admin data..."), false, parent);
    loading->setObjectName(QStringLiteral("admin.loading"));
    return loading;
}

// Takes a function rather than a colour, and calls it on each paint so the icon follows the theme.
// The function must not be empty.
AdminSchemeIcon::AdminSchemeIcon(QString name, std::function<QColor()> color, int size, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(std::move(color))
{
    setFixedSize(size, size);
}

void AdminSchemeIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    AppIcon::paint(painter, QRectF(rect()), m_name, m_color());
}

AdminDivider::AdminDivider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("admin.divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AdminDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::active().scheme.outlineVariant);
}

AdminTintedBox::AdminTintedBox(Tint tint, QWidget* parent) : QWidget(parent), m_tint(tint) {}

void AdminTintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& s = AppTheme::active().scheme;
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the outline inside the
    // widget and on whole pixels: a width of 100 is drawn from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_tint == Tint::outlined) {
        painter.setPen(QPen(s.outlineVariant, 1));
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.surfaceContainerHighest);
    }
    painter.drawRoundedRect(box, kAdminRadius, kAdminRadius);
}

// Stacks a heading row above an outlined box holding the child. Both child and trailing are
// reparented into the frame, which then owns them; child must not be null, while trailing may be.
AdminPanelFrame::AdminPanelFrame(const QString& icon, const QString& title, QWidget* child, QWidget* trailing,
                                 QWidget* parent)
    : QWidget(parent), m_child(child), m_trailing(trailing)
{
    setObjectName(QStringLiteral("admin.panelFrame"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_headerRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_headerRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_headingIcon = new AdminSchemeIcon(icon, [] { return AppTheme::active().scheme.onSurface; }, 22, m_headerRow);
    row->addWidget(m_headingIcon);
    m_headingTitle = scaledText(title, m_headerRow, 1.15, QFont::DemiBold);
    m_headingTitle->setObjectName(QStringLiteral("admin.panelFrame.title"));
    row->addWidget(m_headingTitle, 1);
    if (m_trailing) {
        // Gets no width while the title, with its stretch of 1, is visible. Once nesting hides the
        // title, this spacer fills the row and keeps the trailing widget at the right edge.
        row->addStretch(0);
        row->addWidget(m_trailing, 0, Qt::AlignRight);
    }
    m_column->addWidget(m_headerRow);
    auto* box = new AdminTintedBox(AdminTintedBox::Tint::outlined, this);
    box->setObjectName(QStringLiteral("admin.panelFrame.box"));
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(12, 12, 12, 12);
    child->setParent(box);
    inside->addWidget(child);
    m_column->addWidget(box);
    applyNesting();
    // Nesting depends on where the frame sits, which can change after construction, so the heading
    // is worked out again on each scope change.
    onScopeChanged(this, [this] { applyNesting(); });
}

// Asks isHidden() rather than isVisible(), so the answer is right even before the page itself is
// on screen.
bool AdminPanelFrame::showsHeading() const
{
    return !m_headingTitle->isHidden();
}

// Drops the frame's own icon and title inside a nested section, along with the 12 pixel gap below
// the box. It sets every property both ways, so it can run repeatedly and undo itself.
void AdminPanelFrame::applyNesting()
{
    const bool nested = NestedAdminSectionScope::isNested(this);
    m_headingIcon->setHidden(nested);
    m_headingTitle->setHidden(nested);
    // The section's refresh button still stands above the box.
    m_headerRow->setHidden(nested && !m_trailing);
    m_column->setContentsMargins(0, 0, 0, nested ? 0 : 12);
}

AdminNotice::AdminNotice(const QString& text, QWidget* parent) : AdminTintedBox(Tint::tinted, parent)
{
    setObjectName(QStringLiteral("admin.notice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new AdminSchemeIcon(QStringLiteral("info"), [] { return AppTheme::active().scheme.primary; }, 20,
                                       this),
                   0, Qt::AlignTop);
    auto* label = adminPlainText(text, this);
    label->setObjectName(QStringLiteral("admin.notice.text"));
    row->addWidget(label, 1);
}

void AdminNotice::setText(const QString& text)
{
    // The label is found by the object name given in the constructor; if the two names differ, the
    // call silently does nothing.
    if (auto* label = findChild<QLabel*>(QStringLiteral("admin.notice.text")))
        label->setText(text);
}

// A row with an icon, a title and a subtitle of at most two lines. With an empty onTap it is
// purely informative: no chevron, no hand cursor, no keyboard focus and no hover wash.
AdminStatusLine::AdminStatusLine(const QString& icon, const QString& title, const QString& subtitle, bool ok,
                                 std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_subtitle(subtitle), m_ok(ok), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("admin.statusLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(new AdminSchemeIcon(
                       icon,
                       [ok] {
                           const auto& s = AppTheme::active().scheme;
                           return ok ? s.primary : s.error;
                       },
                       22, this),
                   0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleLabel = adminPlainText(title, this);
    titleLabel->setObjectName(QStringLiteral("admin.statusLine.title"));
    texts->addWidget(titleLabel);
    m_subtitleLabel = scaledText(QString(), this, kSmallBodyScale, QFont::Normal);
    m_subtitleLabel->setObjectName(QStringLiteral("admin.statusLine.subtitle"));
    // The elided text carries its own line breaks, and a second wrap by the label could push it
    // past two lines.
    m_subtitleLabel->setWordWrap(false);
    m_subtitleLabel->setMinimumWidth(40);
    m_subtitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_subtitleLabel);
    m_subtitleLabel->installEventFilter(this);
    row->addLayout(texts, 1);
    if (m_onTap) {
        row->addWidget(new AdminSchemeIcon(QStringLiteral("chevron_right"),
                                           [] { return AppTheme::active().scheme.onSurfaceVariant; }, 22, this));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent relies on
        // for the hover wash.
        setAttribute(Qt::WA_Hover);
    }
    elideSubtitle();
}

QString AdminStatusLine::subtitleShown() const
{
    return m_subtitleLabel->text();
}

// Fits the full subtitle to the label's width and hides the label when there is no subtitle.
// Setting text can trigger another resize and so another call; the remembered width and font end
// that chain. Code that changes m_subtitle later must also reset m_elidedWidth, or the old text
// stays.
void AdminStatusLine::elideSubtitle()
{
    // The row's resize and then its label's each ask again, most often at a width already laid out.
    const int width = std::max(m_subtitleLabel->width(), 120);
    const QFont font = m_subtitleLabel->font();
    if (width == m_elidedWidth && font == m_elidedFont)
        return;
    m_elidedWidth = width;
    m_elidedFont = font;
    m_subtitleLabel->setText(adminElidedLines(m_subtitle, font, width, 2));
    m_subtitleLabel->setVisible(!m_subtitle.isEmpty());
}

void AdminStatusLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideSubtitle();
}

bool AdminStatusLine::eventFilter(QObject* watched, QEvent* event)
{
    // The label's own width is known only after the row's layout has placed it.
    if (watched == m_subtitleLabel && event->type() == QEvent::Resize)
        elideSubtitle();
    return QWidget::eventFilter(watched, event);
}

void AdminStatusLine::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and only inside the row, so dragging off before letting go cancels the tap.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AdminStatusLine::keyPressEvent(QKeyEvent* event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AdminStatusLine::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void AdminStatusLine::paintEvent(QPaintEvent*)
{
    // Keyboard focus gets the same wash as the pointer, so the row that Enter or Space would
    // trigger can be seen.
    const bool hovered = m_onTap && (underMouse() || hasFocus());
    if (!hovered && !m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = AppTheme::active().scheme;
    // Selection wins over hover: a selected row keeps its 14% primary wash under the pointer
    // instead of the 6% one. Rows without a tap action can be selected too.
    QColor wash = m_selected ? scheme.primary : scheme.onSurface;
    wash.setAlphaF(m_selected ? 0.14f : 0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()), kAdminRadius, kAdminRadius);
}

AdminErrorMessage::AdminErrorMessage(const QString& message, std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("admin.error"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new AdminSchemeIcon(QStringLiteral("error"), [] { return AppTheme::active().scheme.error; }, 22,
                                       this),
                   0, Qt::AlignTop);
    auto* text = adminPlainText(message, this);
    text->setObjectName(QStringLiteral("admin.error.message"));
    row->addWidget(text, 1);
    auto* button = new AppButton(QStringLiteral("Retry"), QStringLiteral("refresh"), AppButton::Style::text, this);
    button->setObjectName(QStringLiteral("admin.error.retry"));
    // The callback is moved into the connection and lives as long as the button. The Retry button
    // appears even with an empty callback, and then does nothing.
    connect(button, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    row->addWidget(button, 0, Qt::AlignTop);
}

AdminMetricChip::AdminMetricChip(const QString& icon, const QString& label, const QString& value, QWidget* parent)
    : AdminTintedBox(Tint::tinted, parent)
{
    setObjectName(QStringLiteral("admin.metricChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 12, 8);
    row->addWidget(new AdminSchemeIcon(icon, [] { return AppTheme::active().scheme.onSurfaceVariant; }, 20, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* labelText = scaledText(label, this, kSmallBodyScale, QFont::Medium);
    labelText->setObjectName(QStringLiteral("admin.metricChip.label"));
    // adminPlainText turns wrapping on; a chip keeps its label and value on one line each and
    // grows in width instead.
    labelText->setWordWrap(false);
    texts->addWidget(labelText);
    auto* valueText = scaledText(value, this, 1.0, QFont::Medium);
    valueText->setObjectName(QStringLiteral("admin.metricChip.value"));
    valueText->setWordWrap(false);
    texts->addWidget(valueText);
    row->addLayout(texts);
}

// Builds the frame, the reload button and an empty body. Subclasses add their fixed widgets to
// m_body, and refresh() runs only on a click, so the constructor loads nothing.
AdminRefreshablePanel::AdminRefreshablePanel(const QString& objectName, const QString& icon, const QString& title,
                                             const QString& refreshTooltip, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    m_stateHost = new QVBoxLayout;
    m_stateHost->setContentsMargins(0, 0, 0, 0);
    auto* reload = new QToolButton;
    reload->setObjectName(objectName + QStringLiteral(".refresh"));
    reload->setAutoRaise(true);
    reload->setToolTip(refreshTooltip);
    setThemedIcon(reload, QStringLiteral("refresh"), 22);
    connect(reload, &QToolButton::clicked, this, [this] { refresh(); });
    // The body and the reload button were made without a parent; the frame adopts both here.
    outer->addWidget(new AdminPanelFrame(icon, title, inner, reload, this));
}

AdminRefreshablePanel::~AdminRefreshablePanel()
{
    // The states' layout joins the body with the first state shown; until then it is the panel's own.
    if (!m_stateHost->parent())
        delete m_stateHost;
}

// Replaces the shown state and deletes the previous one at once, so pointers to it must not be
// kept. Pass a new widget, never the one now shown, or null to leave the area empty.
void AdminRefreshablePanel::showState(QWidget* state)
{
    if (m_stateHost->parent() == nullptr)
        m_body->addLayout(m_stateHost);   // after whatever the panel put above its states
    delete m_state;
    m_state = state;
    if (state)
        m_stateHost->addWidget(state);
}

} // namespace zyv

#include "moc_admin_components.cpp"
