/*
 * Builds the Lexicon tab for one selected word: the word's own facts on top, then a divider, then
 * the dictionary entry or a message saying why there is none. ReadLexiconContent chooses these
 * parts once, in its constructor, so another word or lookup takes a new widget. ReadLexiconSummary
 * places WordInfo and the action buttons by hand, and moves the buttons into WordInfo's first row
 * when the width drops below kWideFrom. The frequency count is looked up asynchronously and
 * appears later, which sends a layout request that makes the summary arrange its children again.
 */
#include "features/read/pane/read_lexicon_summary.h"

#include "features/read/read_log.h"
#include "shared/widgets/loading_message.h"

#include "core/links/app_link.h"
#include "ui/app_link_navigator.h"
#include "data/bible_repository.h"
#include "shared/widgets/lexicon_copy_texts.h"
#include "utils/lexicon_html.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "core/vocab_decks/vocab_candidate_from_verse_word.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_html_browser.h"
#include "shared/widgets/app_link_text.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/lexicon_entry_actions.h"
#include "widgets/morph_code_tooltip.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Missing and blank text both become empty, so callers need only isEmpty.
QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

QFont scaled(const QFont& base, double factor, double fallback = 14)
{
    QFont f = base;
    // Qt refuses a pixel size of 0 or less, hence the floor of 1. A 14 pixel base with factor 1.5
    // gives 21.
    f.setPixelSize(qMax(1, qRound(stylePixelSize(base, fallback) * factor)));
    return f;
}

QLabel* valueLabel(const QString& text, const QFont& font, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* wrappedLabel(const QString& text, const QFont& font, const QString& objectName)
{
    QLabel* label = valueLabel(text, font, objectName);
    label->setWordWrap(true);
    // AlignAbsolute keeps the text on the left even when the layout runs right to left.
    label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
    return label;
}

// A thin rule with room above and below, as tall as `height`.
QWidget* spacedDivider(int height)
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("readLexiconDivider"));
    holder->setFixedHeight(height);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return holder;
}

PageActionTarget wordPageTarget(const VerseWord& word, const std::optional<LexiconEntry>& entry)
{
    PageActionTarget target;
    target.label = word.originalWord;
    target.appLink = buildWordAppLink(word);
    const QString copy = QStringLiteral("content_copy");
    target.copyOptions = {
        {QStringLiteral("Copy Word"), word.originalWord, {}, copy},
        {QStringLiteral("Copy Gloss"), trimmedOrEmpty(word.gloss), {}, copy},
        {QStringLiteral("Copy Strong's"), trimmedOrEmpty(word.strongsKey), {}, copy},
        {QStringLiteral("Copy Morph"), trimmedOrEmpty(word.morphology), {}, copy},
        {QStringLiteral("Copy Whole Block"), wordCopyBlock(word, entry), {}, copy},
    };
    target.openLabel = QStringLiteral("Open");
    target.suggestionType = SuggestionType::lexiconAssociation;
    target.icon = QStringLiteral("abc");
    return target;
}

// Unlike the word's target, this one carries no copy options, and it links by the entry's own key,
// which can differ from the word's when the lookup fell back.
PageActionTarget entryPageTarget(const LexiconEntry& entry)
{
    PageActionTarget target;
    target.label = entry.dstr;
    target.appLink = buildStrongsAppLink(entry.dstr);
    target.openLabel = QStringLiteral("Open");
    target.suggestionType = SuggestionType::lexiconAssociation;
    target.icon = QStringLiteral("menu_book");
    return target;
}

} // namespace

// Looks only at the first letter after trimming, in either case: " h430" counts, "G25" and a
// missing key do not.
bool isHebrewOrAramaicStrongs(const std::optional<QString>& key)
{
    return trimmedOrEmpty(key).toUpper().startsWith(QLatin1Char('H'));
}

Qt::LayoutDirection originalTextDirectionForStrongs(const std::optional<QString>& key)
{
    return isHebrewOrAramaicStrongs(key) ? Qt::RightToLeft : Qt::LeftToRight;
}

QString originalFontFamilyForStrongs(const std::optional<QString>& key)
{
    return isHebrewOrAramaicStrongs(key) ? QStringLiteral("SBL Hebrew") : QStringLiteral("Noto Serif");
}

QStringList originalFontFamiliesForStrongs(const std::optional<QString>& key)
{
    if (isHebrewOrAramaicStrongs(key))
        return {QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")};
    return {QStringLiteral("Noto Serif")};
}

double stylePixelSize(const QFont& font, double fallback)
{
    // A QFont holds its size in pixels or in points and gives -1 for the other. Points are
    // converted at 96 pixels per inch, so 12 points become 16 pixels; the fallback serves a font
    // with neither.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    if (font.pointSizeF() > 0)
        return font.pointSizeF() * 96.0 / 72.0;
    return fallback;
}

QFont originalWordFont(const QFont& base, int corpusId)
{
    // Corpus 1 is set in the Hebrew families at one and a half times the base size, 21 pixels for
    // a 14 pixel base. Other words keep the base size.
    if (corpusId == 1) {
        QFont f = scaled(base, 1.5);
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        return f;
    }
    QFont f = base;
    f.setFamilies({QStringLiteral("Noto Serif")});
    return f;
}

QString selectedWordReferenceLabel(const std::optional<QString>& abbreviation, const VerseWord& word)
{
    const QString abbrev = trimmedOrEmpty(abbreviation);
    const QString book = abbrev.isEmpty() ? QString::number(word.bookId) : abbrev;
    return QStringLiteral("%1 %2:%3").arg(book).arg(word.chapter).arg(word.verse);
}

QString wordCopyBlock(const VerseWord& word, const std::optional<LexiconEntry>& entry)
{
    QStringList parts;
    // Empty parts are skipped so no separator stands next to nothing. A word without a gloss or an
    // entry gives word, key and morphology joined by two separators.
    for (const QString& part : {word.originalWord.trimmed(), trimmedOrEmpty(word.gloss), trimmedOrEmpty(word.strongsKey),
                                trimmedOrEmpty(word.morphology), entry ? trimmedOrEmpty(entry->lemma) : QString()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" | "));
}

// ---- entry heading ----

LexiconEntryHeadingText::LexiconEntryHeadingText(const LexiconEntry& entry, const QFont& style, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("readLexiconEntryHeading"));
    QFont bold = style;
    bold.setBold(true);
    setFont(bold);
    setWordWrap(true);
    setLayoutDirection(Qt::LeftToRight);
    setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString lemma = trimmedOrEmpty(entry.lemma);
    if (lemma.isEmpty()) {
        // m_plain keeps the heading without markup; in the rich case below, text() would return
        // the tags too.
        m_plain = entry.dstr;
        setTextFormat(Qt::PlainText);
        setText(m_plain);
        return;
    }
    m_plain = entry.dstr + QStringLiteral("  ") + lemma;
    const bool hebrew = entry.corpusId == 1;
    // The lemma's size is worked out in pixels because the markup gives it in px. A 16 pixel
    // heading has a Hebrew lemma of 24.
    const int lemmaPixels = qRound(stylePixelSize(bold, 16) * (hebrew ? 1.5 : 1.0));
    const QString families = hebrew ? QStringLiteral("'SBL Hebrew','Ezra SIL'") : QStringLiteral("'Noto Serif'");
    // Markup only for the lemma's font; both texts are escaped. `dir` keeps a Hebrew lemma after the key.
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<p dir=\"ltr\">%1&nbsp;&nbsp;<span style=\"font-family:%2; font-size:%3px;\">%4</span></p>")
                .arg(entry.dstr.toHtmlEscaped(), families)
                .arg(lemmaPixels)
                .arg(lemma.toHtmlEscaped()));
}

// ---- total frequency token ----

StrongsTotalFrequencyToken::StrongsTotalFrequencyToken(BibleRepository* repository, const std::optional<QString>& key,
                                                       QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("strongsTotalFrequency"));
    setTextFormat(Qt::PlainText);
    // Stays hidden until a count arrives. With a blank key or no repository, no lookup starts and
    // loaded is not emitted.
    hide();
    const QString trimmed = trimmedOrEmpty(key);
    if (trimmed.isEmpty() || !repository)
        return;
    // The lambda captures nothing and takes all it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would live in the temporary lambda, which is gone once
    // this statement ends.
    spawn([](QPointer<StrongsTotalFrequencyToken> self, BibleRepository* repo, QString k) -> QCoro::Task<> {
        std::optional<StrongsDetails> details;
        try {
            details = co_await repo->strongsDetails(k);
        } catch (const std::exception& e) {
            // The token is a hint: a failed lookup just leaves it out.
            qCWarning(lcRead, "Strong's frequency lookup failed: %s", e.what());
        }
        // The label may have been deleted during the wait; the QPointer is then null and no member
        // may be touched.
        if (!self)
            co_return;
        if (details) {
            self->setText(QString::number(details->summary.totalFrequency) + QLatin1Char('x'));
            self->show();
        }
        // Emitted after a failed or empty lookup too, so it tells that the lookup is over and not
        // that a count is shown.
        emit self->loaded();
    }(QPointer<StrongsTotalFrequencyToken>(this), repository, trimmed),
          "strongs frequency token");
}

// ---- word info ----

QWidget* WordInfo::addRow(QVBoxLayout* column, FlowLayout*& flow)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("wordInfoRow"));
    flow = new FlowLayout(row, 10, 2);
    flow->setContentsMargins(0, 0, 0, 4);
    column->addWidget(row);
    return row;
}

WordInfo::WordInfo(BibleRepository* repository, const VerseWord& word, const std::optional<LexiconEntry>& entry,
                   const QFont& style, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("wordInfo"));
    setLayoutDirection(Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // First row, in a holder that can take the action row beside it.
    m_firstRowHolder = new QWidget;
    m_firstRowLayout = new QHBoxLayout(m_firstRowHolder);
    m_firstRowLayout->setContentsMargins(0, 0, 0, 0);
    m_firstRowLayout->setSpacing(8);
    auto* first = new QWidget;
    first->setObjectName(QStringLiteral("wordInfoRow"));
    m_rows[0] = new FlowLayout(first, 10, 2);
    m_rows[0]->setContentsMargins(0, 0, 0, 4);
    m_firstRowLayout->addWidget(first, 1);
    column->addWidget(m_firstRowHolder);
    QWidget* second = addRow(column, m_rows[1]);
    QWidget* third = addRow(column, m_rows[2]);

    const QString original = word.originalWord.trimmed();
    if (!original.isEmpty()) {
        // The word's script goes by its corpus, while the root further down goes by the first
        // letter of the Strong's key.
        QLabel* label = valueLabel(original, originalWordFont(style, word.corpusId), QStringLiteral("wordInfoOriginal"));
        label->setLayoutDirection(word.corpusId == 1 ? Qt::RightToLeft : Qt::LeftToRight);
        m_rows[0]->addWidget(label);
    }
    if (const QString t = trimmedOrEmpty(word.transliteration); !t.isEmpty())
        m_rows[0]->addWidget(valueLabel(t, style, QStringLiteral("wordInfoTransliteration")));
    if (const QString g = trimmedOrEmpty(word.gloss); !g.isEmpty())
        m_rows[1]->addWidget(valueLabel(g, style, QStringLiteral("wordInfoGloss")));

    const QString key = trimmedOrEmpty(word.strongsKey);
    if (!key.isEmpty()) {
        auto* link = new AppLinkText(buildStrongsAppLink(key), key, style,
                                     AppLinkNavigator(AppLinkResolver::instance(), AppLinkNavigator::lookupOf(repository)));
        link->setObjectName(QStringLiteral("wordInfoStrongs"));
        m_rows[2]->addWidget(link);
    }
    if (entry && hasText(entry->root)) {
        QFont rootFont = isHebrewOrAramaicStrongs(word.strongsKey) ? scaled(style, 1.5) : style;
        rootFont.setFamilies(originalFontFamiliesForStrongs(word.strongsKey));
        QLabel* root = valueLabel(entry->root->trimmed(), rootFont, QStringLiteral("wordInfoRoot"));
        root->setLayoutDirection(originalTextDirectionForStrongs(word.strongsKey));
        m_rows[2]->addWidget(root);
    }
    if (const QString m = trimmedOrEmpty(word.morphology); !m.isEmpty()) {
        auto* tooltip = new MorphCodeTooltip(m, valueLabel(m, style, QStringLiteral("wordInfoMorphology")));
        m_rows[2]->addWidget(tooltip);
    }
    if (!key.isEmpty()) {
        auto* token = new StrongsTotalFrequencyToken(repository, key);
        token->setFont(style);
        m_rows[2]->addWidget(token);
    }
    // A row without values takes no space.
    second->setVisible(m_rows[1]->count() > 0);
    third->setVisible(m_rows[2]->count() > 0);
    // Only the inner widget is hidden. The holder stays, since compact mode puts the actions in it
    // even when the first row has no values.
    first->setVisible(m_rows[0]->count() > 0);
    setCompact(false, nullptr);
}

// Compact puts the rows on the left and takes the actions in beside the first one; wide centres
// the rows and lets the actions go.
void WordInfo::setCompact(bool compact, QWidget* actions)
{
    m_compact = compact;
    for (FlowLayout* row : m_rows)
        row->setAlignment(compact ? Qt::AlignLeft : Qt::AlignHCenter);
    // removeWidget ends the layout's hold but leaves the parent as it was.
    // ReadLexiconSummary::arrange takes the widget back as its own child afterwards.
    if (m_actions && m_actions != actions)
        m_firstRowLayout->removeWidget(m_actions);
    m_actions = compact ? actions : nullptr;
    if (m_actions) {
        // Adding to the layout also makes the holder the parent, which arrange tests to see where
        // the actions are.
        m_firstRowLayout->addWidget(m_actions, 0, Qt::AlignTop);
        m_actions->show();
    }
    for (FlowLayout* row : m_rows)
        row->invalidate();
    updateGeometry();
}

// ---- summary ----

ReadLexiconSummary::ReadLexiconSummary(BibleRepository* repository, const VerseWord& word,
                                       const std::optional<LexiconEntry>& entry, QWidget* actions, const QFont& style,
                                       QWidget* parent)
    : QWidget(parent), m_info(new WordInfo(repository, word, entry, style, this)), m_actions(actions)
{
    setObjectName(QStringLiteral("readLexiconSummary"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (m_actions)
        m_actions->setParent(this);
    arrange(qMax(width(), 1));
}

int ReadLexiconSummary::heightForWidth(int width) const
{
    // In compact form the actions sit inside m_info and count in its height. The 4 is the 2 pixel
    // offset used in arrange plus the same below.
    if (width < kWideFrom)
        return m_info->heightForWidth(width) + 4;
    // The wide form works with the same widths as arrange; the two have to change together, or the
    // reserved height no longer fits what is placed.
    const int avail = width - (m_actions ? kActionsClearance : 0);
    const int infoHeight = m_info->heightForWidth(qMin(kMaxInfoWidth, qMax(avail, 1))) + 4;
    const int actionsHeight = m_actions ? m_actions->sizeHint().height() : 0;
    return qMax(infoHeight, actionsHeight);
}

QSize ReadLexiconSummary::sizeHint() const
{
    const int w = qMax(width(), kWideFrom);
    return {w, heightForWidth(w)};
}

// The width may shrink to nothing, which lets a narrow pane force the compact form, while the
// height stays what the current width needs.
QSize ReadLexiconSummary::minimumSizeHint() const { return {0, heightForWidth(qMax(width(), 1))}; }

void ReadLexiconSummary::arrange(int width)
{
    const bool compact = width < kWideFrom;
    // The actions are moved only when the form changes, or when the form is compact and they are
    // still a direct child. A plain resize within one form just sets geometry.
    if (compact != m_info->isCompact() || (compact && m_actions && m_actions->parentWidget() == this)) {
        m_info->setCompact(compact, compact ? m_actions : nullptr);
        if (!compact && m_actions) {
            // setParent hides a widget, so it has to be shown again.
            m_actions->setParent(this);
            m_actions->show();
        }
    }
    if (compact) {
        m_info->setGeometry(0, 2, width, m_info->heightForWidth(width));
        return;
    }
    const int avail = qMax(1, width - (m_actions ? kActionsClearance : 0));
    const int infoWidth = qMin(kMaxInfoWidth, avail);
    // Centred in what the clearance leaves, not in the full width. With 600 available and an info
    // width of 400 it starts at x = 100.
    m_info->setGeometry((avail - infoWidth) / 2, 2, infoWidth, m_info->heightForWidth(infoWidth));
    if (m_actions) {
        const QSize hint = m_actions->sizeHint();
        const int w = qMin(hint.width(), width);
        m_actions->setGeometry(width - w, 0, w, m_actions->hasHeightForWidth() ? m_actions->heightForWidth(w) : hint.height());
        // Keeps the buttons in front where they are wider than the clearance and reach over the
        // word info.
        m_actions->raise();
    }
}

void ReadLexiconSummary::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Read before arrange, which may change it. The parent layout is told only when the form
    // flips, as the needed height can then jump.
    const bool wasCompact = m_info->isCompact();
    arrange(width());
    if (wasCompact != m_info->isCompact())
        updateGeometry();
}

bool ReadLexiconSummary::event(QEvent* event)
{
    // A child's size changed (the frequency token arrived): place the children again.
    if (event->type() == QEvent::LayoutRequest) {
        arrange(width());
        updateGeometry();
    }
    return QWidget::event(event);
}

// ---- lexicon tab ----

ReadLexiconContent::ReadLexiconContent(BibleRepository* repository, std::optional<QString> abbreviation,
                                       std::optional<VerseWord> word, std::optional<LexiconLookup> lookup,
                                       const QFont& style, const QColor& color, bool lookupPending, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readLexiconContent"));
    if (color.isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    if (!word) {
        column->addWidget(wrappedLabel(QStringLiteral("Select a word to view lexicon details."), style,
                                       QStringLiteral("readLexiconMessage")));
        column->addStretch(1);
        return;
    }
    std::optional<LexiconEntry> entry;
    // The action buttons need an entry, so they are made only with a lookup. Their page targets
    // are the word first, then the entry.
    if (lookup) {
        entry = lookup->entry;
        LexiconEntryActions::Options options;
        options.pageTargets = {wordPageTarget(*word, entry), entryPageTarget(lookup->entry)};
        options.showAudio = false;
        options.showLabels = false;
        options.extraActions.push_back(
            new AddToVocabDeckButton(vocabCandidateFromVerseWord(*word, selectedWordReferenceLabel(abbreviation, *word))));
        m_actions = new LexiconEntryActions(lookup->entry, std::move(options));
    }
    // The summary is built for any word, with or without an entry; what follows the divider
    // depends on how the lookup went.
    m_summary = new ReadLexiconSummary(repository, *word, entry, m_actions, style);
    column->addWidget(m_summary);
    column->addWidget(spacedDivider(24));

    const QString key = trimmedOrEmpty(word->strongsKey);
    // The order of these cases matters: a word without a key gets its own message first, since for
    // it neither waiting nor a missing entry makes sense.
    if (key.isEmpty()) {
        column->addWidget(wrappedLabel(QStringLiteral("This word does not include a Strong's key."), style,
                                       QStringLiteral("readLexiconMessage")));
    } else if (!lookup && lookupPending) {
        // Not "not found" while the entry is still on its way.
        column->addWidget(new LoadingMessage(QStringLiteral("Loading lexicon entry..."), true));
    } else if (!lookup) {
        // Reached only when nothing is pending, so the lookup has ended without an entry.
        column->addWidget(wrappedLabel(QStringLiteral("No lexicon entry found for ") + key + QLatin1Char('.'), style,
                                       QStringLiteral("readLexiconMessage")));
    } else {
        column->addWidget(new LexiconEntryHeadingText(lookup->entry, style));
        // The heading above names the entry actually shown, so this line names the key that was
        // asked for.
        if (lookup->isFallback)
            column->addWidget(wrappedLabel(QStringLiteral("Showing fallback entry for requested key ") +
                                               lookup->requestedKey + QLatin1Char('.'),
                                           style, QStringLiteral("readLexiconFallback")));
        if (const QString t = trimmedOrEmpty(lookup->entry.transliteration); !t.isEmpty()) {
            QLabel* line = wrappedLabel(t, style, QStringLiteral("readLexiconTransliteration"));
            line->setLayoutDirection(Qt::LeftToRight);
            column->addWidget(line);
        }
        if (const QString g = trimmedOrEmpty(lookup->entry.gloss); !g.isEmpty())
            column->addWidget(wrappedLabel(g, style, QStringLiteral("readLexiconGloss")));
        column->addSpacing(8);
        auto* html = new AppHtmlBrowser(
            AppLinkNavigator(AppLinkResolver::instance(), AppLinkNavigator::lookupOf(repository)));
        html->setObjectName(QStringLiteral("readLexiconHtml"));
        html->setFont(style);
        // Unlike the other fields, which are shown as text, the entry body is markup and passes
        // through sanitizeLexiconHtml before the browser gets it.
        html->setAppHtml(sanitizeLexiconHtml(lookup->entry.entryHtml));
        column->addWidget(html);
    }
    column->addStretch(1);
}

} // namespace zyv

#include "moc_read_lexicon_summary.cpp"
