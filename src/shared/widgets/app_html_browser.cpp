#include "shared/widgets/app_html_browser.h"

#include "ui/app_theme.h"
#include "platform/async/spawn.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// The layout measures in 26.6 fixed point: past about 33 million pixels a size wraps negative.
// An image's side is kept far below that, so a document of many still fits.
constexpr qreal kMaxImageSide = 2048;

qreal imageSide(qreal side) { return std::isfinite(side) ? std::clamp(side, 0.0, kMaxImageSide) : 0.0; }

// A `<link>` the parser does not close swallows all text after it (nothing is fetched anyway).
QString withoutLinkTags(const QString& html)
{
    static const QRegularExpression link(QStringLiteral("<link\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    return html.contains(QLatin1String("<link"), Qt::CaseInsensitive) ? QString(html).remove(link) : html;
}

// In a left-to-right paragraph a number right after a Hebrew word is drawn inside the word's
// right-to-left run ("53 <headword>" for "<headword> 53"). A left-to-right mark after the word,
// before the spaces and tags that lead to the digit, keeps the number after it.
QString numbersAfterHebrewKeptInOrder(const QString& html)
{
    static const QRegularExpression hebrewThenNumber(
        QStringLiteral("([\\x{0590}-\\x{05FF}\\x{FB1D}-\\x{FB4F}])((?:\\s|&nbsp;|<[^>]*>)*[0-9])"));
    QString out = html;
    out.replace(hebrewThenNumber, QStringLiteral("\\1\u200E\\2"));
    return out;
}

// The shown document's blocks keep their shaped glyphs once laid out. By default a block frees them
// at the end of its layout, and every paint then shapes the visible text again. A layout shapes
// afresh all the same, so a change of font never draws glyphs of the old one.
void keepShaping(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (QTextLayout* layout = block.layout())
            layout->setCacheEnabled(true);
}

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
        return {imageSide(image.width()), imageSide(image.height())};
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
    setLeftToRightParagraphs();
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
    setHtml(numbersAfterHebrewKeptInOrder(withoutLinkTags(m_html)));
    document()->setDocumentMargin(0);
    keepShaping(*document());
    setLeftToRightParagraphs();
    m_measure.reset();
    m_measured.clear();
    updateGeometry();
}

void AppHtmlBrowser::setLeftToRightParagraphs()
{
    // The HTML shown here is English with original-language words inside. Left alone, a paragraph
    // that opens with a Hebrew headword would be laid out right to left, pushed to the right edge.
    // Paragraphs run left to right unless the markup says otherwise (`dir`); Hebrew runs still read
    // right to left inside them.
    QTextOption option = document()->defaultTextOption();
    if (option.textDirection() != Qt::LeftToRight) {
        option.setTextDirection(Qt::LeftToRight);
        document()->setDefaultTextOption(option);
    }
}

void AppHtmlBrowser::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        setLeftToRightParagraphs();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        m_measure.reset();
        m_measured.clear();
    }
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
    // Layouts ask often, at a few widths in turn, and a long entry lays out slowly: answers are kept
    // per width, and measured on a copy of the document so the shown one is not laid out again at
    // each trial width (and once more back at its own).
    for (const auto& [measuredWidth, height] : m_measured)
        if (measuredWidth == width)
            return height;
    if (!m_measure) {
        m_measure.reset(document()->clone());
        m_measure->documentLayout()->registerHandler(QTextFormat::ImageObject, new NoImageHandler(m_measure.get()));
    }
    m_measure->setTextWidth(qMax(1, width - 2 * frameWidth()));
    const int height = clampedPixels(m_measure->size().height(), 2 * frameWidth());
    if (m_measured.size() >= 4)
        m_measured.erase(m_measured.begin());
    m_measured.emplace_back(width, height);
    return height;
}

int AppHtmlBrowser::clampedPixels(qreal size, int extra)
{
    // In 64 bits, then kept to what a widget can be: a huge document never wraps to a negative size.
    const qint64 pixels = std::isfinite(size) ? qint64(std::ceil(std::clamp(size, 0.0, qreal(QWIDGETSIZE_MAX)))) : 0;
    return int(std::clamp<qint64>(pixels + extra, 0, QWIDGETSIZE_MAX));
}

bool AppHtmlBrowser::placed() const { return testAttribute(Qt::WA_Resized); }

int AppHtmlBrowser::unplacedHeight(int width) const
{
    for (const auto& [measuredWidth, height] : m_measured)
        if (measuredWidth == width)
            return height;
    return QFontMetrics(font()).lineSpacing();
}

QSize AppHtmlBrowser::sizeHint() const
{
    const int width = qMax(clampedPixels(document()->idealWidth()), 100);
    return {width, placed() ? heightForWidth(width) : unplacedHeight(width)};
}

QSize AppHtmlBrowser::minimumSizeHint() const
{
    const int width = qMax(this->width(), 40);
    return {40, placed() ? heightForWidth(width) : unplacedHeight(width)};
}

void AppHtmlBrowser::openLink(const QUrl& url)
{
    const QString link = url.toString();
    if (link.isEmpty())
        return;
    spawn(m_navigator.open(this, link), "html link");
}

} // namespace zyv

#include "app_html_browser.moc"

#include "moc_app_html_browser.cpp"
