/*
 * Shows a title beside a clickable morphology code and opens a dialog with the code's details.
 * setSummary stores the code and its explanation and refreshes the link; the tooltip and the
 * dialog both take their text from detailText, so they agree. A click starts a coroutine that
 * pushes the dialog as a route on the navigator found from the widget. The dialog only signals
 * that it wants to close, and the navigator removes its route.
 */
#include "games/dik_duk/dik_duk_summary.h"

#include "features/play/game_flow/game_text_styles.h"
#include "platform/async/spawn.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// A flat link-like button: the code in the primary colour, underlined.
class CodeLink final : public QPushButton {
public:
    explicit CodeLink(QWidget* parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        QFont f = gameTextFont(font(), GameTextStyle::titleMedium);
        f.setUnderline(true);
        setFont(f);
    }
    // Measures m_label, because the label is never given to the button as its own text. The 8
    // added pixels leave 4 on each side: a text of 60 by 20 asks for 68 by 28.
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, m_label);
        return {text.width() + 8, text.height() + 8};
    }
    void setLabel(const QString& label)
    {
        m_label = label;
        // The size hint depends on the label, so the layout has to be told as well as the painter.
        updateGeometry();
        update();
    }

protected:
    // Replaces the button's own painting, so the focus mark must be drawn here too. The colour is
    // read at each paint, and a repaint is enough to take up another theme.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(AppTheme::active().scheme.primary);
        p.drawText(rect(), Qt::AlignCenter, m_label);
        if (hasFocus()) {
            p.setPen(QPen(AppTheme::active().scheme.primary, 1, Qt::DotLine));
            // One pixel smaller, since a one-pixel outline would otherwise fall outside the right
            // and bottom edges.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QString m_label;
};

} // namespace

DikDukMorphologySummary::DikDukMorphologySummary(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dik-duk-morphology-summary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    m_title = styledLabel(QString(), GameTextStyle::titleMedium, this);
    // Keeps Qt from reading markup into a title.
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title);
    auto* code = new CodeLink(this);
    code->setObjectName(QStringLiteral("dik-duk-morphology-summary-code"));
    m_code = code;
    row->addWidget(m_code);
    row->addStretch(1);
    // Code and details are read at the click, so the dialog shows the latest summary.
    connect(m_code, &QPushButton::clicked, this, [this] {
        spawn(showDikDukMorphologyDialog(this, m_codeText, detailText()), "dik-duk morphology dialog");
    });
}

void DikDukMorphologySummary::setSummary(const QString& title, const QString& code, const QString& tooltipText)
{
    m_title->setText(title);
    m_codeText = code;
    m_tooltip = tooltipText;
    // The cast holds because the constructor puts nothing but a CodeLink into m_code.
    static_cast<CodeLink*>(m_code)->setLabel(code);
    // The button's own text stays empty, so assistive tools need the code given to them here.
    m_code->setAccessibleName(code);
    // Must follow the assignments above, as detailText reads both stored values.
    m_code->setToolTip(detailText());
}

// A blank explanation falls back to the code, so neither tooltip nor dialog is empty while there
// is a code.
QString DikDukMorphologySummary::detailText() const
{
    const QString trimmed = m_tooltip.trimmed();
    return trimmed.isEmpty() ? m_codeText : trimmed;
}

DikDukMorphologyDialog::DikDukMorphologyDialog(const QString& code, const QString& text, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("dikDukMorphologyDialog"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(dialogTitleLabel(code, this));
    auto* body = new QPlainTextEdit(this);
    body->setObjectName(QStringLiteral("dikDukMorphologyText"));
    body->setReadOnly(true);
    body->setPlainText(text);
    body->setFrameShape(QFrame::NoFrame);
    body->setMinimumWidth(360);
    body->setMaximumHeight(320);
    // One more than the number of lines, as spare room. Two lines hold one break and count as 3;
    // at a line spacing of 16 that makes 3 * 16 + 12 = 60 pixels. Longer texts stop at 320, the
    // maximum set above, and scroll.
    const int lines = int(text.count(QLatin1Char('\n'))) + 2;
    body->setMinimumHeight(std::min(320, body->fontMetrics().lineSpacing() * lines + 12));
    layout->addWidget(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("dialogAction"));
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &DikDukMorphologyDialog::closeRequested);
}

// Code and text are taken by value because the coroutine may outlast the caller's strings. Without
// a navigator it ends before a dialog is made, leaving nothing to clean up.
QCoro::Task<> showDikDukMorphologyDialog(QWidget* context, QString code, QString text)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    auto* dialog = new DikDukMorphologyDialog(code, text);
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("dikDukMorphologyDialog"), {}},
                                         RouteKind::dialog, dialog);
    // Taken before the route is moved into push; it tells popRoute which route to remove, even if
    // another lies on top.
    const Route* routePtr = route.get();
    QPointer<Navigator> nav(navigator);
    QObject::connect(dialog, &DikDukMorphologyDialog::closeRequested, navigator, [nav, routePtr] {
        if (nav)
            nav->popRoute(routePtr);
    });
    co_await navigator->push(std::move(route));
}

} // namespace zyv

#include "moc_dik_duk_summary.cpp"
