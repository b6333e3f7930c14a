/*
 * Turns the light markup of forum bodies into formatted runs and paints them in a widget whose
 * height follows its width. nextForumMarkup finds one styled stretch, forumTextSpans walks a whole
 * body with it, and writeForumText puts the runs into a document through a cursor.
 * FormattedForumText owns such a document; height queries and painting both lay it out, so
 * m_laidOutWidth records the width it was last given. The link helpers work on plain strings, and
 * LinkWrap shows links as chips.
 */
#include "features/discuss/forum_text.h"

#include "shared/widgets/app_link_chip.h"
#include "shared/widgets/flow_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <set>

namespace zyv {

namespace forumtext {

namespace {

struct ForumMarkupForm {
    QLatin1String open;
    QLatin1String close;
    ForumMarkupKind kind;
};

// The openers begin with different characters, so two forms never open at the same index and their
// order here decides nothing.
const ForumMarkupForm kForumMarkupForms[] = {
    {QLatin1String("**"), QLatin1String("**"), ForumMarkupKind::bold},
    {QLatin1String("_"), QLatin1String("_"), ForumMarkupKind::italic},
    {QLatin1String("<u>"), QLatin1String("</u>"), ForumMarkupKind::underline},
};

} // namespace

// Tries each form from `from` on and keeps the complete pair that opens earliest. An opener
// without a closer, or with nothing between the two, gives no match for its form.
std::optional<ForumMarkup> nextForumMarkup(const QString& text, qsizetype from)
{
    std::optional<ForumMarkup> best;
    for (const ForumMarkupForm& form : kForumMarkupForms) {
        const qsizetype open = text.indexOf(form.open, from, Qt::CaseSensitive);
        if (open < 0)
            continue;
        const qsizetype contentStart = open + form.open.size();
        const qsizetype close = text.indexOf(form.close, contentStart, Qt::CaseSensitive);
        if (close < 0 || close == contentStart)
            continue;
        // In "a **b** c" open is 2, contentStart 4 and close 5, so the match runs from 2 to 7 and
        // holds "b".
        if (!best || open < best->start)
            best = ForumMarkup{open, close + form.close.size(), text.mid(contentStart, close - contentStart), form.kind};
    }
    return best;
}

QTextCharFormat applyMarkup(ForumMarkupKind kind, const QTextCharFormat& base)
{
    QTextCharFormat format = base;
    switch (kind) {
    case ForumMarkupKind::bold:
        format.setFontWeight(QFont::Bold);
        break;
    case ForumMarkupKind::italic:
        format.setFontItalic(true);
        break;
    case ForumMarkupKind::underline:
        format.setFontUnderline(true);
        break;
    }
    return format;
}

// Content is not searched again, so markup does not nest: "**a _b_**" becomes one bold run reading
// "a _b_". An empty body gives no spans.
std::vector<ForumTextSpan> forumTextSpans(const QString& text, const QTextCharFormat& baseFormat)
{
    std::vector<ForumTextSpan> spans;
    qsizetype position = 0;
    while (position < text.size()) {
        const std::optional<ForumMarkup> markup = nextForumMarkup(text, position);
        if (!markup)
            break;
        if (markup->start > position)
            spans.push_back({text.mid(position, markup->start - position), std::nullopt, baseFormat});
        spans.push_back({markup->text, markup->kind, applyMarkup(markup->kind, baseFormat)});
        // A match is never empty, so the position moves forward each time and the loop ends.
        position = markup->end;
    }
    if (position < text.size())
        spans.push_back({text.mid(position), std::nullopt, baseFormat});
    return spans;
}

void writeForumText(QTextCursor& cursor, const QString& text, const QTextCharFormat& baseFormat)
{
    for (const ForumTextSpan& span : forumTextSpans(text, baseFormat))
        cursor.insertText(span.text, span.format);
}

std::vector<QString> parseLinks(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    std::vector<QString> links;
    std::set<QString> seen;
    for (const QString& raw : text.split(separators)) {
        const QString piece = raw.trimmed();
        if (!piece.startsWith(QLatin1String("zyv://")) || !seen.insert(piece).second)
            continue;
        links.push_back(piece);
        if (links.size() == 8)
            break;
    }
    return links;
}

int trimmedLength(const std::optional<QString>& text)
{
    return text ? int(text->trimmed().size()) : 0;
}

std::vector<QString> mergeLinks(const std::vector<QString>& first, const std::vector<QString>& more, size_t limit)
{
    std::vector<QString> merged;
    std::set<QString> seen;
    for (const auto* list : {&first, &more}) {
        for (const QString& link : *list) {
            // Checked before each link, so a limit of 0 gives an empty list. Repeats use up no
            // room: a, b and then b, c, d with a limit of 3 give a, b, c.
            if (merged.size() == limit)
                return merged;
            if (seen.insert(link).second)
                merged.push_back(link);
        }
    }
    return merged;
}

} // namespace forumtext

FormattedForumText::FormattedForumText(QString text, QTextCharFormat baseFormat, const QString& suffix, QWidget* parent)
    : QWidget(parent), m_base(std::move(baseFormat)), m_document(std::make_unique<QTextDocument>())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_document->setDocumentMargin(0);
    m_document->setUndoRedoEnabled(false);
    setText(text, suffix);
}

void FormattedForumText::setText(const QString& text, const QString& suffix)
{
    m_text = text;
    m_document->clear();
    m_document->setDefaultFont(font());
    QTextCursor cursor(m_document.get());
    forumtext::writeForumText(cursor, text, m_base);
    if (!suffix.isEmpty())
        cursor.insertText(suffix, m_base);
    // Both belong to the old text: its heights would size the new one wrongly, and -1 matches no
    // real width, so a paint cannot take the old layout for a current one.
    m_heights.clear();
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

int FormattedForumText::heightForWidth(int width) const
{
    // Layouts ask many times per pass; a long thread of replies asks thousands of times.
    width = qMax(1, width);
    for (const auto& [w, h] : m_heights) {
        if (w == width)
            return h;
    }
    m_document->setTextWidth(width);
    m_laidOutWidth = width;
    // Rounded up, as 37.2 cut to 37 would clip the last line.
    const int height = int(std::ceil(m_document->size().height()));
    if (m_heights.size() == 6)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, height);
    return height;
}

QSize FormattedForumText::sizeHint() const
{
    const int width = qMax(200, this->width());
    return {width, heightForWidth(width)};
}

QSize FormattedForumText::minimumSizeHint() const
{
    return {40, heightForWidth(qMax(40, width()))};
}

void FormattedForumText::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A height query may have left the document at another width: asked at 300 and then 280, a 300
    // px wide widget lays it out at 300 again.
    if (m_laidOutWidth != qMax(1, width())) {
        m_document->setTextWidth(qMax(1, width()));
        m_laidOutWidth = qMax(1, width());
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Runs with no foreground of their own are drawn in the Text role, so it is given the window's
    // text colour.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    context.clip = event->rect();
    m_document->documentLayout()->draw(&painter, context);
}

void FormattedForumText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new layout pass is asked for only when the new width needs another height; once the two
    // agree the resizing stops.
    const int wanted = heightForWidth(width());
    if (wanted != height())
        updateGeometry();
}

void FormattedForumText::changeEvent(QEvent* event)
{
    // The font is inherited once the body joins its window: measure again in it.
    if (event->type() == QEvent::FontChange) {
        m_document->setDefaultFont(font());
        m_heights.clear();
        m_laidOutWidth = -1;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

LinkWrap::LinkWrap(const std::vector<QString>& links, AppLinkNavigator navigator, QWidget* parent) : QWidget(parent)
{
    auto* flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& link : links)
        flow->addWidget(new AppLinkChip(link, std::nullopt, navigator, this));
}

} // namespace zyv

#include "moc_forum_text.cpp"
