/*
 * Builds one verse's texts as a column: the English block first, then one block per fetched
 * version. VersionsContent holds the verse, style and versions, and render() rebuilds the widgets
 * below it from those fields whenever one of them changes. setVerse starts an asynchronous query
 * and tags it with a generation number, which must be raised before the query is spawned so that
 * late answers can be told apart. A version with tokens becomes a run of buttons that open the
 * token sheet, and one without becomes a single selectable label. The free functions sort versions
 * by language code or id and choose their fonts.
 */
#include "features/read/pane/versions_content.h"

#include "data/bible_repository.h"
#include "features/read/pane/read_lexicon_summary.h"
#include "features/read/pane/version_token_sheet.h"
#include "features/read/read_log.h"
#include "platform/async/spawn.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace zyv {

namespace {

QString lowerTrimmed(const QString& text) { return text.trimmed().toLower(); }

// The text of a font as a CSS declaration, for the text part of a block.
QString cssFor(const QFont& font)
{
    // The names get single quotes because the declaration ends up inside a double-quoted style
    // attribute.
    QStringList families;
    for (const QString& family : font.families())
        families << QLatin1Char('\'') + family + QLatin1Char('\'');
    // Falls back to the single family name, so the declaration has at least one entry.
    if (families.isEmpty())
        families << QLatin1Char('\'') + font.family() + QLatin1Char('\'');
    return QStringLiteral("font-family:%1; font-size:%2px;")
        .arg(families.join(QLatin1Char(',')))
        .arg(qRound(stylePixelSize(font)));
}

// Qt takes a lone ampersand in button text as a shortcut marker, so "a&b" has to become "a&&b" to
// show as written.
QString doubledAmpersands(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

bool isLxxVersion(const VerseVersionText& version)
{
    // The language code must match as a whole once trimmed and lowercased, so " GRC " passes. The
    // id below is searched for a part, so "my-lxx-2" passes whatever its language.
    if (lowerTrimmed(version.languageCode) == QLatin1String("grc"))
        return true;
    const QString id = lowerTrimmed(version.versionId);
    return id.contains(QLatin1String("lxx")) || id.contains(QLatin1String("septuagint"));
}

bool isPeshittaNtVersion(const VerseVersionText& version)
{
    if (lowerTrimmed(version.languageCode) == QLatin1String("syr"))
        return true;
    const QString id = lowerTrimmed(version.versionId);
    // "syr" has to be the whole id, since a search for those three letters could hit unrelated
    // ids; "peshitta" may stand anywhere.
    return id == QLatin1String("syr") || id.contains(QLatin1String("peshitta"));
}

QFont textStyleForVersion(const VerseVersionText& version, const QFont& style)
{
    if (isPeshittaNtVersion(version)) {
        QFont f = style;
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        // A size of 20 becomes 30, and 15 becomes 22.5, rounded to 23. The floor of 1 is there
        // because Qt refuses a pixel size of zero.
        f.setPixelSize(qMax(1, qRound(stylePixelSize(style) * 1.5)));
        return f;
    }
    if (isLxxVersion(version)) {
        QFont f = style;
        f.setFamilies({QStringLiteral("Noto Serif")});
        return f;
    }
    return style;
}

std::optional<QString> glossPreview(const std::vector<LexiconEntry>& entries)
{
    // The list keeps the order of first appearance and the set only answers whether a gloss was
    // seen. "word", " word " and "speech" give "word / speech"; case counts, so "Word" would be
    // kept as well.
    QStringList glosses;
    QSet<QString> seen;
    for (const auto& entry : entries) {
        const QString gloss = entry.gloss ? entry.gloss->trimmed() : QString();
        if (gloss.isEmpty() || seen.contains(gloss))
            continue;
        seen.insert(gloss);
        glosses << gloss;
    }
    if (glosses.isEmpty())
        return std::nullopt;
    return glosses.join(QStringLiteral(" / "));
}

QString versionCopyText(const VerseVersionText& version)
{
    // Blank text counts as missing, but text with content is returned untrimmed. With no tokens
    // either, the result is an empty string.
    if (!version.text.trimmed().isEmpty())
        return version.text;
    QStringList surfaces;
    for (const auto& token : version.tokens)
        surfaces << token.surface;
    return surfaces.join(QLatin1Char(' '));
}

// ---- blocks ----

VersionTextBlock::VersionTextBlock(const QString& label, const QString& text, const QFont& style,
                                   Qt::LayoutDirection direction, std::optional<QFont> textStyle, QWidget* parent)
    : QLabel(parent), m_plain(label + QLatin1Char(' ') + text)
{
    setObjectName(QStringLiteral("versionTextBlock"));
    setFont(style);
    setWordWrap(true);
    setLayoutDirection(direction);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextFormat(Qt::RichText);
    // Both texts are escaped; the markup only sets the weight, the direction and the text's font.
    const QString body = textStyle ? QStringLiteral("<span style=\"%1\">%2</span>").arg(cssFor(*textStyle), text.toHtmlEscaped())
                                   : text.toHtmlEscaped();
    // One arg() call fills all three places in a single pass, so a "%1" inside the verse text is
    // not taken for a placeholder, as it could be with chained calls.
    setText(QStringLiteral("<p dir=\"%1\"><span style=\"font-weight:700;\">%2</span> %3</p>")
                .arg(direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"), label.toHtmlEscaped(),
                     body));
}

// The font is worked out from m_version because the parameter has been moved from by then. This
// needs m_version to stay declared before m_tokenStyle.
AncientVersionBlock::AncientVersionBlock(BibleRepository* repository, VerseVersionText version, const QFont& style,
                                         QWidget* parent)
    : QWidget(parent), m_repository(repository), m_version(std::move(version)),
      m_tokenStyle(textStyleForVersion(m_version, style))
{
    setObjectName(QStringLiteral("ancientVersionBlock"));
    // Only the exact string "rtl" turns the block around; any other value, even an empty one,
    // reads left to right.
    const Qt::LayoutDirection direction =
        m_version.direction == QLatin1String("rtl") ? Qt::RightToLeft : Qt::LeftToRight;
    const QString label = m_version.shortLabel + QLatin1Char(':');
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // On this path m_label and m_run stay null and m_tokens stays empty, so callers of label() and
    // tokenRun() must allow for null.
    if (m_version.tokens.empty()) {
        outer->addWidget(new VersionTextBlock(label, m_version.text, style, direction, m_tokenStyle));
        return;
    }
    setLayoutDirection(direction);
    m_label = new QLabel(label);
    m_label->setObjectName(QStringLiteral("ancientVersionLabel"));
    m_label->setTextFormat(Qt::PlainText);
    QFont bold = style;
    bold.setBold(true);
    m_label->setFont(bold);
    // Overrides the direction the label would inherit, so the colon stays after the name in a
    // right-to-left block.
    m_label->setLayoutDirection(Qt::LeftToRight);

    m_run = new QWidget;
    m_run->setObjectName(QStringLiteral("ancientVersionTokens"));
    m_run->setLayoutDirection(direction);
    auto* flow = new FlowLayout(m_run, 5, 4);
    const bool lxx = isLxxVersion(m_version);
    if (lxx) {
        // The Septuagint reads as one run: its label stands directly before the first word.
        flow->addWidget(m_label);
        outer->addWidget(m_run);
    } else {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // Keeps the label level with the first line when the tokens wrap onto several.
        row->addWidget(m_label, 0, Qt::AlignTop);
        row->addWidget(m_run, 1);
        outer->addLayout(row);
    }
    for (const auto& token : m_version.tokens) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("versionToken"));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(doubledAmpersands(token.surface));
        button->setFont(m_tokenStyle);
        button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; border: none; }"));
        // The token is captured as a copy, since the loop's reference is gone by the time of a
        // click. The QPointer lets the sheet's coroutine notice that a render() of the tab has
        // deleted this block meanwhile.
        connect(button, &QToolButton::clicked, this, [this, token] {
            spawn(VersionTokenSheet::open(QPointer<QWidget>(this), m_repository, m_version, token, m_tokenStyle),
                  "version token sheet");
        });
        flow->addWidget(button);
        m_tokens.push_back(button);
    }
}

// ---- the tab ----

VersionsContent::VersionsContent(BibleRepository* repository, const QFont& style, const QColor& color, QWidget* parent)
    : QWidget(parent), m_repository(repository), m_style(style), m_color(color)
{
    setObjectName(QStringLiteral("versionsContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(0);
    // render() takes the layout from the widget, so the layout must be installed first. Until a
    // verse is set this shows the English placeholder.
    render();
}

void VersionsContent::setStyle(const QFont& style, const QColor& color)
{
    // An unchanged style must not rebuild the widgets, which would drop a text selection. A
    // changed one redraws the versions already held without a new query.
    if (style == m_style && color == m_color)
        return;
    m_style = style;
    m_color = color;
    render();
}

void VersionsContent::setVerse(std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse,
                               QString english)
{
    // m_hasVerse tells "nothing set yet" from a verse whose three numbers are all none, which
    // would otherwise compare equal on the first call.
    const bool sameVerse = m_hasVerse && bookId == m_bookId && chapter == m_chapter && verse == m_verse;
    if (sameVerse) {
        if (english != m_englishText) {
            m_englishText = std::move(english);
            render();
        }
        return;
    }
    m_hasVerse = true;
    m_bookId = bookId;
    m_chapter = chapter;
    m_verse = verse;
    m_englishText = std::move(english);
    m_versions.clear();
    // Raised even when no query follows, so that an answer still on its way for the previous verse
    // is dropped.
    const int64_t generation = ++m_generation;
    // The optionals are tested for presence, not value, so a 0 still counts as given.
    m_loading = bookId && chapter && verse && m_repository;
    render();
    if (!m_loading)
        return;
    ++m_queries;
    // The lambda captures nothing and takes everything as parameters, because those are copied
    // into the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawn([](QPointer<VersionsContent> self, BibleRepository* repository, int64_t gen, int b, int c,
             int v) -> QCoro::Task<> {
        std::vector<VerseVersionText> versions;
        try {
            versions = co_await repository->versionTextsForVerse(b, c, v);
        } catch (const std::exception& e) {
            // Only the English block stays.
            qCWarning(lcRead, "Version texts failed: %s", e.what());
        }
        // The widget may have been deleted during the wait, so this test has to come before any
        // member is touched.
        if (!self || self->m_generation != gen)
            co_return;   // another verse was asked for meanwhile
        self->m_loading = false;
        self->m_versions = std::move(versions);
        // The signal follows render(), so receivers find the new blocks in place. It is also sent
        // after a failed query, with no versions.
        self->render();
        emit self->versionsShown();
    }(QPointer<VersionsContent>(this), m_repository, generation, *bookId, *chapter, *verse),
          "version texts");
}

void VersionsContent::render()
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Deleting the body destroys the English block and all version blocks with it, so pointers
    // taken from blocks() or englishBlock() are dead after each render().
    delete m_body;
    m_blocks.clear();
    m_body = new QWidget;
    if (m_color.isValid()) {
        QPalette p = m_body->palette();
        p.setColor(QPalette::WindowText, m_color);
        p.setColor(QPalette::Text, m_color);
        m_body->setPalette(p);
    }
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString english = m_englishText.trimmed().isEmpty() ? QStringLiteral("No English fragments for this verse.")
                                                               : m_englishText;
    m_english = new VersionTextBlock(QStringLiteral("WEB:"), english, m_style, Qt::LeftToRight);
    m_english->setObjectName(QStringLiteral("englishVersionBlock"));
    column->addWidget(m_english);
    if (m_loading) {
        column->addSpacing(12);
        column->addWidget(new LabeledLinearProgressIndicator(QStringLiteral("Loading alternate verse texts...")));
    }
    for (const auto& version : m_versions) {
        column->addSpacing(14);
        auto* block = new AncientVersionBlock(m_repository, version, m_style);
        column->addWidget(block);
        m_blocks.push_back(block);
    }
    // Takes up the spare height so the blocks stay at the top.
    column->addStretch(1);
    layout->addWidget(m_body);
}

} // namespace zyv

#include "moc_versions_content.cpp"
