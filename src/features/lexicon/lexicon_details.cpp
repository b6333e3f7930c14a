/*
 * Builds the lexicon's detail panes for an entry, a single word and a whole verse, and the
 * expandable tiles that list where a form occurs. The pane builders return a widget without a
 * parent, filled from the result and from a LexiconDetailContext that supplies font, colour, text
 * versions and repository. An entry's forms section starts as a progress bar; a spawned coroutine
 * later replaces it with the total and the tiles, or hides the section. prepareDetailFonts repeats
 * the font derivations used by the builders so that fonts can be loaded before the first pane, and
 * the two have to be kept in step.
 */
#include "features/lexicon/lexicon_details.h"

#include "ui/app_theme.h"
#include "core/links/app_link.h"
#include "ui/app_link_navigator.h"
#include "core/links/app_link_route_target.h"
#include "data/bible_repository.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/lexicon_copy_texts.h"
#include "utils/lexicon_html.h"
#include "features/lexicon/lexicon_results_list.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "core/vocab_decks/vocab_candidate_from_verse_word.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_html_browser.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_link_text.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/forms_explorer_button.h"
#include "shared/widgets/lexicon_entry_actions.h"
#include "shared/widgets/map_pin_button.h"
#include "shared/widgets/resource_note_text.h"
#include "shared/widgets/root_register_line.h"
#include "widgets/morph_code_tooltip.h"
#include "widgets/word_presentation_text.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>
#include <vector>

namespace zyv {

namespace {

// A word-wrapped plain label that knows its one-line height: while its text fits on one line at the
// asked width it answers without laying the text out again. A pane full of short lines (form
// subtitles, field lines) is otherwise laid out anew for every width a layout tries. Narrower
// widths are laid out once each: nested layouts ask their size hints at the same few widths again
// and again.
class WrappedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // Selectable by mouse from the moment the pointer comes near: a selectable label keeps a text
    // document of its own, which costs more to build and to measure than the label itself, and a
    // pane builds dozens of them for every entry shown.
    void setSelectableByMouse() { m_selectableLater = true; }
    // Caches only wrapped plain text without line breaks and leaves the rest to QLabel. The
    // one-line answer is tried first, then the widths already measured, and only then is the text
    // laid out.
    int heightForWidth(int width) const override
    {
        if (!wordWrap() || textFormat() != Qt::PlainText || text().contains(u'\n'))
            return QLabel::heightForWidth(width);
        // No setter clears the cache. The inputs are compared on each call instead, so a change of
        // text, font or margins is noticed at the next query.
        const Measure measure{text(), font(), contentsMargins(), margin(), indent(), int(alignment()),
                              minimumWidth(), int(textInteractionFlags())};
        if (!m_measure || !(*m_measure == measure)) {
            m_measure = measure;
            m_heights.clear();
            // At the largest width a widget can have, the text stands on one line, which gives the
            // one-line height.
            m_oneLineHeight = QLabel::heightForWidth(QWIDGETSIZE_MAX);
            // With room to spare, so that a line the layout would still break is never taken for one.
            const QMargins m = contentsMargins();
            // A text 120 pixels wide without margins or indent gives 128: width 128 gets the
            // one-line height at once, 127 goes on to the measured widths. indent() is -1 unless
            // set, so it is raised to 0 before it is added.
            m_oneLineWidth = QFontMetrics(font()).horizontalAdvance(text()) + m.left() + m.right() + 2 * margin()
                + 2 * qMax(0, indent()) + 8;
        }
        if (width >= m_oneLineWidth)
            return m_oneLineHeight;
        for (const auto& [measuredWidth, height] : m_heights)
            if (measuredWidth == width)
                return height;
        const int height = QLabel::heightForWidth(width);
        // Eight widths are kept. A ninth pushes out the one measured first, even if it was asked
        // for recently, and the small limit keeps the search above short.
        if (m_heights.size() >= 8)
            m_heights.erase(m_heights.begin());
        m_heights.emplace_back(width, height);
        return height;
    }

protected:
    bool event(QEvent* event) override
    {
        // The switch happens before QLabel handles the event, so a press that comes without an
        // Enter first can already begin a selection. The flag is cleared so that this runs once.
        if (m_selectableLater && (event->type() == QEvent::Enter || event->type() == QEvent::MouseButtonPress)) {
            m_selectableLater = false;
            setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        return QLabel::event(event);
    }

private:
    // What a height depends on besides the width.
    struct Measure {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        int alignment = 0;
        int minimumWidth = 0;
        // The label changes these flags itself when the pointer arrives, and QLabel then measures
        // through a text document, so heights taken before must not be reused.
        int interaction = 0;
        bool operator==(const Measure&) const = default;
    };
    bool m_selectableLater = false;
    // The cache fields are mutable because heightForWidth is const; this one is empty until the
    // first cacheable query.
    mutable std::optional<Measure> m_measure;
    mutable int m_oneLineHeight = 0;
    mutable int m_oneLineWidth = 0;
    mutable std::vector<std::pair<int, int>> m_heights; // (width, height), oldest first
};

// Callers get a plain QLabel pointer and may turn wrapping off again, which takes the label out of
// the height cache.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new WrappedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSelectableByMouse();
    return label;
}

// Qt tries the families in order for characters the earlier ones lack, so a single font serves
// Hebrew, Greek and Latin text. Size and weight stay those of the base.
QFont sblFont(const QFont& base)
{
    QFont f = base;
    f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL"), QStringLiteral("Noto Serif")});
    return f;
}

QFont headingFont(const QFont& base)
{
    QFont f = sblFont(base);
    // pixelSize() is -1 for a font sized in points, and 16 is used then. A 20 pixel base gives 28,
    // a base in points gives 22.
    f.setPixelSize(qRound((base.pixelSize() > 0 ? base.pixelSize() : 16) * 1.4));
    return f;
}

// Set on a pane, the palette is inherited by the children added later, unless they set these roles
// themselves. WindowText is the role labels draw with, Text the one text views use. An invalid
// colour leaves the inherited palette alone.
void colour(QWidget* w, const LexiconDetailContext& c)
{
    if (!c.glossColor.isValid())
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c.glossColor);
    p.setColor(QPalette::Text, c.glossColor);
    w->setPalette(p);
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("lexiconDetailDivider"));
    return line;
}

QVBoxLayout* column(QWidget* pane)
{
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    return layout;
}

std::optional<TextVersion> versionOf(const LexiconDetailContext& c, int corpusId)
{
    // value() on a missing key would return a default-made version, so absence is tested first and
    // passed on as nullopt.
    return c.versions.contains(corpusId) ? std::optional(c.versions.value(corpusId)) : std::nullopt;
}

// "Label: value" with the label in bold; the value escaped.
QLabel* labelledLine(const QString& label, const QString& value, const QFont& font)
{
    // Both places are filled by one arg() call. With two chained calls, a label containing "%2"
    // would itself be replaced by the value.
    auto* l = new QLabel(QStringLiteral("<b>%1:</b> %2").arg(label.toHtmlEscaped(), value.toHtmlEscaped()));
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setFont(font);
    return l;
}

// A word's line: nothing when the trimmed value is empty; morphology explains its code.
QWidget* detailLine(const QString& label, const std::optional<QString>& value, const QFont& font)
{
    if (!hasText(value))
        return nullptr;
    QLabel* line = labelledLine(label, value->trimmed(), sblFont(font));
    line->setObjectName(QStringLiteral("lexiconDetailLine"));
    // The caption itself selects the tooltip, so the caller's "Morphology" and this text must
    // change together. The tooltip widget is given the line and returned in its place.
    if (label == QStringLiteral("Morphology"))
        return new MorphCodeTooltip(value->trimmed(), line);
    return line;
}

QWidget* strongDetailLine(const std::optional<QString>& key, const QFont& font)
{
    if (!hasText(key))
        return nullptr;
    const QString trimmed = key->trimmed();
    // A row of two widgets rather than one rich-text label, since the key is an AppLinkText of its
    // own. Baseline alignment keeps both on one line of writing, and the stretch at the end holds
    // them to the left.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("lexiconStrongLine"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("Strong's: "));
    QFont bold = sblFont(font);
    bold.setBold(true);
    label->setFont(bold);
    h->addWidget(label, 0, Qt::AlignBaseline);
    h->addWidget(new AppLinkText(buildStrongsAppLink(trimmed), trimmed, sblFont(font)), 0, Qt::AlignBaseline);
    h->addStretch(1);
    return row;
}

// "Label: value" with the value in its own script. A Hebrew line runs right to left: the label
// stands on its reading side, to the right of the value; the line keeps to the pane's left edge.
QWidget* originalDetailLine(const QString& label, const QString& value, int corpusId, const QFont& font)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("lexiconOriginalLine"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The label stands first, as on every other line; only the Hebrew value runs right to left
    // (a line laid out right to left as a whole put the English label after it).
    auto* name = new QLabel(label + QStringLiteral(": "));
    name->setObjectName(QStringLiteral("lexiconOriginalLineLabel"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(font);
    auto* text = plainLabel(value);
    text->setObjectName(QStringLiteral("lexiconOriginalLineValue"));
    // Without wrapping, the value asks for its full length on one line, next to its label.
    text->setWordWrap(false);
    QFont valueFont = font;
    // Corpus 1 gets the Hebrew families and, below, right-to-left direction; other ids get Noto
    // Serif. The size stays that of the label, unlike in originalLanguageFont, which enlarges
    // Hebrew.
    valueFont.setFamilies(corpusId == 1 ? QStringList{QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")}
                                        : QStringList{QStringLiteral("Noto Serif")});
    text->setFont(valueFont);
    if (corpusId == 1)
        text->setLayoutDirection(Qt::RightToLeft);
    h->addWidget(name, 0, Qt::AlignBaseline);
    h->addWidget(text, 0, Qt::AlignBaseline);
    h->addStretch(1);
    return row;
}

// The line builders return null for a missing value, so the panes can name their lines one after
// another without testing each.
void addIf(QVBoxLayout* layout, QWidget* w)
{
    if (w)
        layout->addWidget(w);
}

} // namespace

// Hebrew is enlarged and comes back sized in pixels: 16 becomes 24. The other corpora keep the
// base size and its unit, so a caller that needs pixels in both cases has to ask QFontInfo.
QFont originalLanguageFont(const QFont& base, int corpusId)
{
    QFont f = base;
    if (corpusId == 1) {
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        f.setPixelSize(qRound((base.pixelSize() > 0 ? base.pixelSize() : 16) * 1.5));
    } else {
        f.setFamilies({QStringLiteral("Noto Serif")});
    }
    return f;
}

// Lays out a sample once in each font the panes derive from this gloss font, so that Qt does the
// finding and loading of fonts here and not while the first pane is built. A gloss font seen
// before returns at once. The set of seen fonts is shared by all calls and has no lock, so calls
// must stay on one thread.
void prepareDetailFonts(const QFont& glossFont)
{
    static QSet<QString> prepared;
    if (prepared.contains(glossFont.key()))
        return;
    prepared.insert(glossFont.key());
    QFont bold = glossFont;
    bold.setBold(true);
    QFont sblBold = sblFont(glossFont);
    sblBold.setBold(true);
    std::vector<QFont> fonts{glossFont, bold, sblFont(glossFont), sblBold, headingFont(glossFont)};
    for (const int corpusId : {1, 2}) {
        const QFont original = originalLanguageFont(glossFont, corpusId);
        QFont title = original;
        // The same sum as for the title in buildEntryDetail: with a 16 pixel gloss font, Hebrew
        // goes to 24 and then 34, Greek from 16 to 22. A different factor there would leave the
        // title's font unprepared.
        title.setPixelSize(qRound(QFontInfo(original).pixelSize() * 1.4));
        // Matches the value font of originalDetailLine: the families of the script at the size of
        // the gloss font.
        QFont value = glossFont;
        value.setFamilies(original.families());
        fonts.insert(fonts.end(), {original, title, value});
    }
    // A word of each script, with the points and accents the lexicon's texts carry.
    const QString sample = QStringLiteral("Love ἀγαπάω אַ֫הַב 1");
    for (const QFont& font : fonts) {
        // Shaping the text makes Qt pick a font for each script in it. The layout itself is thrown
        // away.
        QTextLayout layout(sample, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
    }
}

// Corpus 2 is Greek whatever the code says. Otherwise a code that begins with a capital A after
// trimming means Aramaic, and a missing code or another first letter means Hebrew.
BiblicalLanguage languageForCorpusAndMorphology(int corpusId, const std::optional<QString>& morphology)
{
    if (corpusId == 2)
        return BiblicalLanguage::greek;
    if (morphology && morphology->trimmed().startsWith(u'A'))
        return BiblicalLanguage::aramaic;
    return BiblicalLanguage::hebrew;
}

// The form is moved into m_form, so the body must read m_form and not the emptied parameter. Only
// the header and subtitle are built here; the reference chips wait until the tile is expanded.
LexiconFormTile::LexiconFormTile(StrongsForm form, int corpusId, const QFont& font, QWidget* parent)
    : QWidget(parent), m_form(std::move(form)), m_corpusId(corpusId), m_font(font)
{
    setObjectName(QStringLiteral("lexiconFormTile"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("lexiconFormTileHeader"));
    m_header->setCheckable(true);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_header->setText(title());
    m_header->setFont(originalLanguageFont(font, corpusId));
    m_header->setLayoutDirection(Qt::LeftToRight);
    headerRow->addWidget(m_header);
    auto* expander = new QLabel(QStringLiteral("▸"), this);
    headerRow->addWidget(expander);
    headerRow->addStretch(1);
    layout->addLayout(headerRow);
    auto* sub = plainLabel(subtitle(), this);
    sub->setObjectName(QStringLiteral("lexiconFormSubtitle"));
    sub->setFont(font);
    sub->setIndent(6);
    if (hasText(m_form.morphology))
        layout->addWidget(new MorphCodeTooltip(m_form.morphology->trimmed(), sub, this));
    else
        layout->addWidget(sub);
    // The arrow is changed here and not in setExpanded, because a click and a call to setExpanded
    // both end in this signal.
    connect(m_header, &QToolButton::toggled, this, [this, expander](bool on) {
        expander->setText(on ? QStringLiteral("▾") : QStringLiteral("▸"));
        setExpanded(on);
    });
}

QString LexiconFormTile::title() const { return m_corpusId == 2 ? displayGreekForm(m_form.formText) : m_form.formText; }

// Missing parts are left out, but the reference count is always there: "logos", "N-NSM" and three
// references give "logos - N-NSM - 3 refs". It counts the references listed, not the occurrences
// inside each verse.
QString LexiconFormTile::subtitle() const
{
    QStringList parts;
    for (const auto& part : {m_form.transliteration, m_form.morphology})
        if (part && !part->isEmpty())
            parts << *part;
    parts << QStringLiteral("%1 refs").arg(m_form.refs.size());
    return parts.join(QStringLiteral(" - "));
}

// The chips exist only while the tile is expanded, so a collapsed tile gives an empty list.
QStringList LexiconFormTile::chipLabels() const
{
    QStringList labels;
    if (m_chips)
        for (auto* chip : m_chips->findChildren<ChipButton*>())
            labels << chip->text();
    return labels;
}

void LexiconFormTile::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    // Has to be set before the button is: setChecked emits toggled, which calls this method again,
    // and the test above then ends that inner call. Set later, the chips would be built twice.
    m_expanded = expanded;
    if (m_header->isChecked() != expanded)
        m_header->setChecked(expanded);
    if (!expanded) {
        // Deleting the widget takes its chips along and removes it from the tile's layout. The
        // pointer is reset because chipLabels tests it.
        delete m_chips;
        m_chips = nullptr;
        return;
    }
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("lexiconFormRefs"));
    auto* flow = new FlowLayout(m_chips, 6, 6);
    for (const auto& ref : m_form.refs) {
        // The count is shown only from two occurrences on: one in a verse leaves the reference
        // bare, three add " (3)".
        const QString label = ref.occurrenceCountInVerse >= 2
            ? QStringLiteral("%1 (%2)").arg(ref.refText).arg(ref.occurrenceCountInVerse)
            : ref.refText;
        auto* chip = new ChipButton(label, false, m_chips);
        // The reference is copied into the handler when the chip is made, so a click does not
        // depend on the loop variable.
        connect(chip, &ChipButton::clicked, this, [this, reference = ref.reference()] {
            spawn(AppLinkNavigator::openRouteTarget(this, AppLinkRouteTarget{routes::read, QVariant::fromValue(reference)}),
                  "open form reference");
        });
        flow->addWidget(chip);
    }
    layout()->addWidget(m_chips);
}

namespace {

// The forms and frequencies of the entry's Strong's family, looked up when shown.
QWidget* formsSection(const LexiconEntry& entry, const LexiconDetailContext& context)
{
    auto* forms = new QWidget;
    forms->setObjectName(QStringLiteral("lexiconFormsSection"));
    auto* layout = new QVBoxLayout(forms);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new LabeledLinearProgressIndicator(QStringLiteral("Loading Strong's details..."), true, 2, forms));
    // The lambda captures nothing on purpose of lifetime: parameters are copied into the
    // coroutine's frame, while captures would stay in this local object, which is gone once
    // formsSection returns and the lookup is still running.
    auto job = [](QPointer<QWidget> host, std::shared_ptr<BibleRepository> repository, LexiconEntry e,
                  QFont font) -> QCoro::Task<> {
        std::optional<StrongsDetails> details;
        try {
            details = co_await repository->strongsDetails(e.dstr);
        } catch (...) {
            // A failed lookup hides the section; the rest of the entry stands.
        }
        // Another entry may have been chosen during the lookup and this section deleted with its
        // pane.
        if (!host)
            co_return;
        auto* layout = static_cast<QVBoxLayout*>(host->layout());
        // takeAt hands over the layout item but not the widget it holds, so both are deleted. This
        // clears the progress bar and leaves the layout itself ready for the results.
        while (auto* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!details) {
            host->hide();
            co_return;
        }
        // Filled while hidden and shown once, when the added widgets would have been shown: each
        // widget added to a shown pane is shown later on its own, and every such show lays out the
        // whole detail pane again (dozens per entry).
        const bool shown = host->isVisible();
        // isVisible() is also false while the pane itself has not been shown. Hiding the section
        // then would mark it hidden explicitly, and it would stay so when the pane appears, so it
        // is left alone.
        if (shown)
            host->hide();
        layout->addWidget(divider());
        auto* heading = plainLabel(QStringLiteral("Forms and Frequency"));
        QFont bold = font;
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        auto* total = plainLabel(QStringLiteral("Total Frequency: %1").arg(details->summary.totalFrequency));
        total->setFont(font);
        layout->addWidget(total);
        for (auto& form : pooledStrongsForms(details->forms))
            layout->addWidget(new LexiconFormTile(std::move(form), e.corpusId, font));
        // The call is queued on the section itself, so Qt drops it if the section is deleted
        // before the event loop gets to it.
        if (shown)
            QMetaObject::invokeMethod(host.data(), &QWidget::show, Qt::QueuedConnection);
    };
    spawn(job(QPointer<QWidget>(forms), context.repository, entry, context.glossFont), "lexicon forms");
    return forms;
}

} // namespace

// The pane has no parent and belongs to the caller. Entry and context are borrowed for the call
// only, so the handlers and the forms lookup started here take copies.
QWidget* buildEntryDetail(const LexiconEntry& entry, const LexiconDetailContext& context)
{
    auto* pane = new QWidget;
    colour(pane, context);
    auto* layout = column(pane);
    const QFont base = context.glossFont;
    auto* header = new QHBoxLayout;
    header->addWidget(new CorpusBadge(entry.corpusId, {}, {}, {}, entry.morphology, versionOf(context, entry.corpusId)));
    auto* title = plainLabel(entry.lemma.value_or(QString()).trimmed());
    title->setObjectName(QStringLiteral("lexiconEntryTitle"));
    QFont tf = originalLanguageFont(base, entry.corpusId);
    // QFontInfo reports real pixels even for a font sized in points, where QFont::pixelSize()
    // would give -1 and the product would be useless as a size.
    tf.setPixelSize(qRound(QFontInfo(tf).pixelSize() * 1.4));
    title->setFont(tf);
    // Left-aligned whatever the script: Qt would otherwise put a Hebrew lemma at the far right.
    title->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    header->addWidget(title, 1);
    layout->addLayout(header);

    // The captions bring their own colon and space. A missing or empty value gives null, which
    // addIf skips.
    auto line = [&](const QString& label, const std::optional<QString>& value) -> QLabel* {
        if (!value || value->isEmpty())
            return nullptr;
        auto* l = plainLabel(label + *value);
        l->setFont(base);
        return l;
    };
    addIf(layout, line(QStringLiteral("Base: "), entry.eStrong));
    // A root register status comes before the plain root text, so an entry that has both shows
    // only the register line; one with neither shows no root at all.
    if (entry.rootRegisterStatus && !entry.rootRegisterStatus->trimmed().isEmpty()) {
        auto repository = context.repository;
        // The lambda holds its own shared pointer, which keeps the repository alive for as long as
        // the line may ask for root details.
        layout->addWidget(new RootRegisterLine(entry, [repository](int64_t id) { return repository->rootDetails(id); }));
    } else if (hasText(entry.root)) {
        layout->addWidget(originalDetailLine(QStringLiteral("Root"), *entry.root, entry.corpusId, base));
    }
    addIf(layout, line(QStringLiteral("Transliteration: "), entry.transliteration));
    if (QLabel* morph = line(QStringLiteral("Morphology: "), entry.morphology)) {
        morph->setObjectName(QStringLiteral("lexiconMorphologyLine"));
        layout->addWidget(new MorphCodeTooltip(entry.morphology, morph));
    }
    addIf(layout, line(QStringLiteral("Gloss: "), entry.gloss));

    LexiconEntryActions::Options options;
    options.showAudio = true;
    options.showLabels = true;
    auto repository = context.repository;
    // The text is put together when this runs, not while the pane is built. Repository and entry
    // are captured by value, and since captures live in the closure and not in the coroutine's
    // frame, the closure has to be kept while the task runs.
    options.copyOptions.push_back({QStringLiteral("Copy details"), {},
                                   [repository, entry]() -> QCoro::Task<std::optional<QString>> {
                                       co_return co_await lexiconDetailsText(repository, entry);
                                   },
                                   QStringLiteral("article")});
    options.extraActions.push_back(
        new AddToVocabDeckButton(vocabCandidateFromLexiconEntry(entry, VocabDeckCandidateSource::lexicon)));
    layout->addWidget(new LexiconEntryActions(entry, std::move(options)));

    auto* html = new AppHtmlBrowser();
    html->setObjectName(QStringLiteral("lexiconEntryHtml"));
    html->setFont(base);
    // Entry text in the theme's text colour, whatever the gloss colour: a long definition must
    // stay readable in both themes.
    const ColorScheme& scheme = AppTheme::active().scheme;
    if (scheme.onSurface.isValid()) {
        QPalette p = html->palette();
        p.setColor(QPalette::Text, scheme.onSurface);
        html->setPalette(p);
    }
    html->setAppHtml(sanitizeLexiconHtml(entry.entryHtml));
    layout->addWidget(html);
    layout->addWidget(formsSection(entry, context));
    // The stretch takes the spare height, so the lines stay at the top and the forms section can
    // grow into that space when its results arrive.
    layout->addStretch();
    return pane;
}

QWidget* buildWordDetail(const BibleSearchResult& result, const LexiconDetailContext& context)
{
    auto* pane = new QWidget;
    colour(pane, context);
    auto* layout = column(pane);
    const VerseWord& w = result.word;
    const QFont base = context.glossFont;
    auto* header = new QHBoxLayout;
    header->addWidget(new CorpusBadge(w.corpusId, w.bookId, w.chapter, w.verse, w.morphology, versionOf(context, w.corpusId)));
    header->addWidget(new AppLinkText(QStringLiteral("zyv://verse/%1/%2/%3").arg(w.bookId).arg(w.chapter).arg(w.verse),
                                      result.referenceText(), headingFont(base)),
                      1);
    header->addWidget(new MapPinButton({w.strongsKey}, QStringLiteral("View on map")));
    FormsExplorerRouteArgs args;
    args.strongsKey = w.strongsKey;
    args.wordId = w.wordId;
    args.reference = result.referenceText();
    args.morphology = w.morphology;
    // Corpus and morphology decide together, so an Aramaic word in a corpus other than 2 is passed
    // on as Aramaic and not as Hebrew.
    args.language = languageForCorpusAndMorphology(w.corpusId, w.morphology);
    header->addWidget(new FormsExplorerButton(args, QStringLiteral("Forms Explorer")));
    header->addWidget(new AddToVocabDeckButton(
        vocabCandidateFromVerseWord(w, result.referenceText(), VocabDeckCandidateSource::search)));
    layout->addLayout(header);
    // Each of these lines is null when the word lacks the value, so the number of lines differs
    // from word to word while their order stays the same.
    addIf(layout, detailLine(QStringLiteral("Original"), w.originalWord, base));
    addIf(layout, detailLine(QStringLiteral("Ketiv"), w.ketiv, base));
    addIf(layout, detailLine(QStringLiteral("Transliteration"), w.transliteration, base));
    addIf(layout, detailLine(QStringLiteral("Translation"), w.gloss, base));
    addIf(layout, strongDetailLine(w.strongsKey, base));
    addIf(layout, detailLine(QStringLiteral("Morphology"), w.morphology, base));
    // The heading is made only together with the notes, so it never stands alone.
    if (hasText(w.notes)) {
        auto* heading = plainLabel(QStringLiteral("Notes"));
        QFont bold = base;
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
        auto* notes = new ResourceNoteText(w.notes->trimmed());
        notes->setObjectName(QStringLiteral("lexiconWordNotes"));
        notes->setFont(base);
        layout->addWidget(notes);
    }
    layout->addStretch();
    return pane;
}

QWidget* buildVerseDetail(const VerseSearchResult& result, const LexiconDetailContext& context)
{
    auto* pane = new QWidget;
    colour(pane, context);
    auto* layout = column(pane);
    const QFont base = context.glossFont;
    auto* header = new QHBoxLayout;
    // A whole verse has no single morphology code, so the badge is given none.
    header->addWidget(new CorpusBadge(result.corpusId, result.bookId, result.chapter, result.verse, std::nullopt,
                                      versionOf(context, result.corpusId)));
    header->addWidget(new AppLinkText(QStringLiteral("zyv://verse/%1/%2/%3").arg(result.bookId).arg(result.chapter).arg(result.verse),
                                      result.referenceText(), headingFont(base)),
                      1);
    auto* open = new QToolButton;
    open->setObjectName(QStringLiteral("lexiconOpenInRead"));
    // The icon is drawn in the button's text colour as it is at this moment; a later palette
    // change is not followed here.
    open->setIcon(AppIcon::icon(QStringLiteral("menu_book"), open->palette().color(QPalette::ButtonText), 22));
    open->setIconSize(QSize(22, 22));
    open->setAutoRaise(true);
    open->setToolTip(QStringLiteral("Open in Read"));
    open->setAccessibleName(QStringLiteral("Open in Read"));
    // Callback and reference are copied, since context and result are only borrowed for the call.
    // With no callback set, a click does nothing.
    QObject::connect(open, &QToolButton::clicked, open, [openVerse = context.openVerse, reference = result.reference()] {
        if (openVerse)
            openVerse(reference);
    });
    header->addWidget(open);
    layout->addLayout(header);
    // The divider belongs to the original text: without that text, the web text stands alone with
    // no line above it.
    if (!result.originalText.trimmed().isEmpty()) {
        auto* original = plainLabel(result.originalText);
        original->setObjectName(QStringLiteral("lexiconVerseOriginal"));
        // Only corpus 1 gets the enlarged Hebrew font. The others keep the base size, with Noto
        // Serif last in the family list for what the Hebrew fonts lack.
        original->setFont(result.corpusId == 1 ? originalLanguageFont(base, 1) : sblFont(base));
        layout->addWidget(original);
        layout->addWidget(divider());
    }
    auto* web = plainLabel(result.webText);
    web->setObjectName(QStringLiteral("lexiconVerseWeb"));
    web->setFont(sblFont(base));
    layout->addWidget(web);
    layout->addStretch();
    return pane;
}

} // namespace zyv

#include "moc_lexicon_details.cpp"
