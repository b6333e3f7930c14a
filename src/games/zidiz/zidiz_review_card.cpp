/*
 * Shows the review of one round: a title, a scrolling details box and a Continue button that stays
 * outside the scroll. show asks ZidizReviewLoads for the round's entry and renders it; when the
 * load settles, the signal brings control back to render. render rebuilds the box's contents when
 * the state differs from the one shown, and fitDetails then sets the box's height from its text
 * and the screen height. m_shownKey and m_shownState decide whether a signal or a call still has
 * anything to change.
 */
#include "games/zidiz/zidiz_review_card.h"
#include "platform/records/text_presence.h"

#include "core/user_data/vocab_deck_keys.h"
#include "features/play/game_flow/game_text_styles.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/loading_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kLoadingHeight = 96;

// Plain format stops QLabel from reading lexicon or verse text that looks like markup as rich
// text.
QLabel* plainLabel(const QString& text, GameTextStyle style, QWidget* parent, bool bold = false)
{
    QLabel* label = styledLabel(text, style, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

} // namespace

// One character from the Hebrew block is enough, so mixed text counts as right to left. Greek text
// does not match.
bool ZidizReviewCard::looksRtl(const QString& text)
{
    static const QRegularExpression hebrew(QStringLiteral("[\\x{0590}-\\x{05ff}]"));
    return hebrew.match(text).hasMatch();
}

ZidizReviewCard::ZidizReviewCard(ZidizReviewLoads* loads, std::function<void(const QString&)> openLexicon,
                                 std::function<void()> onContinue, QWidget* parent)
    : QFrame(parent), m_loads(loads), m_openLexicon(std::move(openLexicon)), m_onContinue(std::move(onContinue))
{
    setObjectName(QStringLiteral("zidiz-review-card"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(plainLabel(QStringLiteral("Review"), GameTextStyle::titleMedium, this, true));

    m_details = new QScrollArea(this);
    m_details->setObjectName(QStringLiteral("zidiz-review-details"));
    m_details->setWidgetResizable(true);
    m_details->setFrameShape(QFrame::NoFrame);
    m_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body is the part render empties and refills; the title, box and button are built once
    // and stay.
    m_body = new QWidget(m_details);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    m_details->setWidget(m_body);
    column->addWidget(m_details);

    auto* next = new AppButton(QStringLiteral("Continue"), QString(), AppButton::Style::filled, this);
    next->setObjectName(QStringLiteral("zidiz-review-continue"));
    connect(next, &QPushButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });
    column->addWidget(next);

    // The loads object serves other keys as well, so a settled key that isn't the one on show is
    // ignored. Without a loads object the card shows its no-details text.
    if (m_loads)
        connect(m_loads, &ZidizReviewLoads::settled, this, [this](const QString& key) {
            if (key == m_shownKey)
                render();
        });
}

void ZidizReviewCard::show(const ZidizRound& round)
{
    m_round = round;
    m_shownKey = zidizReviewKey(round);
    // No state has the value -1, so the next render can't be taken for a repeat. Key and state are
    // set before the request, so a load that settles during it already finds the card ready; the
    // render after it then changes nothing.
    m_shownState = -1;
    if (m_loads)
        m_loads->request(round);
    render();
}

void ZidizReviewCard::setScreenHeight(int height)
{
    if (height == m_screenHeight)
        return;
    m_screenHeight = height;
    // The height limit follows the screen, so the same state has to be laid out anew. Before the
    // first show there is nothing to lay out, and the height is just remembered.
    if (m_round) {
        m_shownState = -1;
        render();
    }
}

void ZidizReviewCard::clearDetails()
{
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // stretch at the end has no widget and goes with its item.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the card at once; deleted once the event that replaced it is over.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void ZidizReviewCard::render()
{
    const ZidizReviewLoads::Entry* entry = m_loads ? m_loads->find(m_shownKey) : nullptr;
    // A missing entry counts as failed, which leads to the no-details text instead of an endless
    // loading message.
    const int state = entry ? int(entry->state) : int(ZidizReviewLoads::State::failed);
    // Keeps a repeated call from rebuilding the widgets. Callers that need a rebuild in the same
    // state reset m_shownState first.
    if (state == m_shownState)
        return;
    m_shownState = state;
    clearDetails();
    const int limit = zidizReviewDetailsHeight(m_screenHeight);

    if (entry && entry->state == ZidizReviewLoads::State::loading) {
        auto* loading = new LoadingMessage(QStringLiteral("Loading game..."), true, m_body);
        loading->setFixedHeight(kLoadingHeight);
        m_bodyLayout->addWidget(loading);
        // The limit is at least 96, so the loading message gets its full height on any screen.
        m_details->setFixedHeight(std::min(limit, kLoadingHeight));
        return;
    }
    // One message for three cases: no entry, a failed load, and a finished load that found
    // nothing.
    if (!entry || !entry->data) {
        m_bodyLayout->addWidget(plainLabel(kNoDetailsText, GameTextStyle::bodyMedium, m_body));
        fitDetails();
        return;
    }
    const ZidizReviewData& data = *entry->data;

    auto* head = new QWidget(m_body);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* lemma = plainLabel(data.lemma, GameTextStyle::headlineSmall, head, true);
    lemma->setWordWrap(false);
    if (looksRtl(data.lemma)) {
        QFont f = lemma->font();
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        lemma->setFont(f);
    }
    row->addWidget(lemma);
    auto* chip = new ChipButton(data.key, false, head);
    chip->setObjectName(QStringLiteral("zidiz-review-strongs-") + data.key);
    chip->setIconName(QStringLiteral("menu_book"));
    // The key is copied into the handler, because the entry it comes from belongs to the loads
    // object and the click may come much later.
    connect(chip, &QAbstractButton::clicked, this, [this, key = data.key] {
        if (m_openLexicon)
            m_openLexicon(key);
    });
    row->addWidget(chip);
    VocabDeckCandidate candidate;
    candidate.strongsKey = data.key;
    // A key that yields no language is filed as Hebrew.
    candidate.language = languageForVocabStrongsKey(data.key).value_or(BiblicalLanguage::hebrew);
    candidate.lemma = data.lemma;
    candidate.gloss = data.gloss;
    candidate.transliteration = data.transliteration;
    if (data.example)
        candidate.sampleReference = data.example->reference;
    candidate.source = VocabDeckCandidateSource::game;
    row->addWidget(new AddToVocabDeckButton(candidate, 20, true, QStringLiteral("Add to vocabulary deck"), head));
    row->addStretch();
    m_bodyLayout->addWidget(head);

    if (hasText(data.transliteration))
        m_bodyLayout->addWidget(plainLabel(*data.transliteration, GameTextStyle::bodyMedium, m_body));
    if (hasText(data.gloss))
        m_bodyLayout->addWidget(plainLabel(data.gloss, GameTextStyle::bodyLarge, m_body));
    if (hasText(data.definition)) {
        // An English definition that opens with its Hebrew headword still reads left to right.
        QLabel* definition = plainLabel(QChar(0x200E) + *data.definition, GameTextStyle::bodyMedium, m_body);
        definition->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        definition->setObjectName(QStringLiteral("zidiz-review-definition"));
        m_bodyLayout->addWidget(definition);
    }
    // The reference is shown whenever there is an example; each verse text follows just where it
    // isn't blank.
    if (data.example) {
        const ZidizExampleVerse& example = *data.example;
        auto* divider = new QFrame(m_body);
        divider->setFrameShape(QFrame::HLine);
        m_bodyLayout->addWidget(divider);
        m_bodyLayout->addWidget(plainLabel(example.reference, GameTextStyle::labelLarge, m_body));
        if (hasText(example.originalText)) {
            QLabel* original = plainLabel(example.originalText, GameTextStyle::headlineSmall, m_body);
            original->setObjectName(QStringLiteral("zidiz-review-example"));
            original->setAlignment(Qt::AlignCenter);
            QFont f = original->font();
            // Direction and font family follow the characters really present, while the size below
            // follows the round's language: 26 pixels for Greek, 31 otherwise.
            const bool rtl = looksRtl(example.originalText);
            if (rtl)
                f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
            f.setPixelSize(example.language == BiblicalLanguage::greek ? 26 : 31);
            original->setFont(f);
            original->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            m_bodyLayout->addWidget(original);
        }
        if (hasText(example.englishText)) {
            QLabel* english = plainLabel(example.englishText, GameTextStyle::titleMedium, m_body);
            english->setAlignment(Qt::AlignCenter);
            m_bodyLayout->addWidget(english);
        }
    }
    // Takes up any spare height, so short contents stay at the top.
    m_bodyLayout->addStretch();
    fitDetails();
}

void ZidizReviewCard::fitDetails()
{
    // The loading message has its own fixed height from render, which a resize must not replace.
    if (m_shownState == int(ZidizReviewLoads::State::loading))
        return;
    const int limit = zidizReviewDetailsHeight(m_screenHeight);
    // The details as tall as their text at the box's width, up to the limit; beyond it they scroll.
    int width = m_details->viewport()->width();
    // Before the first layout the viewport has no useful width. The card's width less its two
    // 16-pixel margins stands in, with 200 as the least.
    if (width < 100)
        width = std::max(200, this->width() - 32);
    // Wrapped labels need the height for this width; the plain size hint is used when the layout
    // can't give one.
    int content = m_bodyLayout->hasHeightForWidth() ? m_bodyLayout->totalHeightForWidth(width) : -1;
    if (content < 0)
        content = m_bodyLayout->totalSizeHint().height();
    // Two pixels are kept spare. With a limit of 153, contents of 151 fit exactly, while 152 go on
    // to the whole-line cut with 151 to fill.
    if (content + 2 <= limit) {
        m_details->setFixedHeight(std::max(content + 2, 24));
        return;
    }
    // Taller than the box: the box ends under a whole line, never through one, so the learner sees
    // that the text goes on below.
    m_details->setFixedHeight(std::max(wholeLinesWithin(limit - 2, width) + 2, 24));
}

// Adds up items until one doesn't fit, then counts that label's lines. With a limit of 151,
// spacing 8, items of 40 and 60, and a long label with 20-pixel lines, the first two end at 108,
// the label starts at 116, one line reaches 136 and a second would reach 156, so the result is
// 136.
int ZidizReviewCard::wholeLinesWithin(int limit, int width) const
{
    int y = 0;
    int best = 0;
    bool first = true;
    for (int i = 0; i < m_bodyLayout->count(); ++i) {
        QLayoutItem* item = m_bodyLayout->itemAt(i);
        // Empty items such as the stretch take no spacing either, so they must not move y.
        if (item->isEmpty())
            continue;
        if (!first)
            y += m_bodyLayout->spacing();
        first = false;
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (y + height <= limit) {
            best = y + height;
            y += height;
            continue;
        }
        // The first item that does not fit: as many of its lines as do.
        if (auto* label = qobject_cast<QLabel*>(item->widget())) {
            const int line = QFontMetrics(label->font()).lineSpacing();
            for (int k = 1; line > 0 && y + k * line <= limit; ++k)
                best = y + k * line;
        }
        break;
    }
    // When not even one line fits there is no good place to stop, and the full limit is used.
    return best > 0 ? best : limit;
}

// A new width wraps the text differently, so the height worked out for the old one no longer
// holds.
void ZidizReviewCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitDetails();
}

} // namespace zyv

#include "moc_zidiz_review_card.cpp"
