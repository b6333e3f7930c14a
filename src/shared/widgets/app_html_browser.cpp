#include "shared/widgets/app_html_browser.h"

#include "ui/app_theme.h"
#include "platform/async/spawn.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontInfo>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace zyv {

namespace {

// Draws images as empty space of the size the markup gives (none otherwise). The stock image
// handler reads bare file paths itself, past loadResource, so it is replaced.
class NoImageHandler final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        return {qMax(0.0, image.width()), qMax(0.0, image.height())};
    }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

} // namespace

AppHtmlBrowser::AppHtmlBrowser(AppLinkNavigator navigator, QWidget* parent)
    : QTextBrowser(parent), m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("appHtmlBrowser"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, new NoImageHandler(this));
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(this, &QTextBrowser::anchorClicked, this, &AppHtmlBrowser::openLink);
}

QVariant AppHtmlBrowser::loadResource(int, const QUrl&)
{
    // Nothing is fetched, whatever the markup asks for. An empty byte array rather than an empty
    // variant: on an empty variant the document falls back to reading local files and data: URLs.
    return QVariant(QByteArray());
}

QString AppHtmlBrowser::defaultStyleSheet() const
{
    const int pixels = QFontInfo(font()).pixelSize() > 0 ? QFontInfo(font()).pixelSize() : 14;
    const QColor text = palette().color(QPalette::Text);
    const QColor scheme = AppTheme::active().scheme.primary;
    const QColor link = scheme.isValid() ? scheme : palette().color(QPalette::Link);
    return QStringLiteral("body { font-size: %1px; color: %2; margin: 0; padding: 0; }\n"
                          "a { color: %3; text-decoration: underline; }\n")
        .arg(pixels)
        .arg(text.name(), link.name());
}

void AppHtmlBrowser::setAppHtml(const QString& html)
{
    m_html = html;
    render();
}

void AppHtmlBrowser::render()
{
    m_renderedSheet = defaultStyleSheet();
    document()->setDefaultStyleSheet(m_renderedSheet);
    setHtml(m_html);
    document()->setDocumentMargin(0);
    m_measuredWidth = -1;
    updateGeometry();
}

void AppHtmlBrowser::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    // Reparenting and polishing send these too; lay the document out again only when its colours
    // or size really changed (a long entry takes milliseconds each time).
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        && defaultStyleSheet() != m_renderedSheet)
        render();
}

void AppHtmlBrowser::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    updateGeometry();
}

int AppHtmlBrowser::heightForWidth(int width) const
{
    // Layouts ask often and a long entry lays out slowly: keep the last answer per width.
    if (width == m_measuredWidth)
        return m_measuredHeight;
    const int inner = qMax(1, width - 2 * frameWidth());
    QTextDocument* doc = document();
    const qreal old = doc->textWidth();
    if (old != inner)
        doc->setTextWidth(inner);
    const int height = qCeil(doc->size().height());
    if (old != inner)
        doc->setTextWidth(old);
    m_measuredWidth = width;
    m_measuredHeight = height + 2 * frameWidth();
    return m_measuredHeight;
}

QSize AppHtmlBrowser::sizeHint() const
{
    const int width = qMax(qCeil(document()->idealWidth()), 100);
    return {width, heightForWidth(width)};
}

QSize AppHtmlBrowser::minimumSizeHint() const { return {40, heightForWidth(qMax(width(), 40))}; }

void AppHtmlBrowser::openLink(const QUrl& url)
{
    const QString link = url.toString();
    if (link.isEmpty())
        return;
    spawn(m_navigator.open(this, link), "html link");
}

} // namespace zyv

#include "app_html_browser.moc"
