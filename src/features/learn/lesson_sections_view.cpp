/*
 * Builds the widgets of a lesson's text, names its verse chips and turns a section's words into a
 * vocabulary deck. buildLessonSections runs synchronously and leaves each chip with the text it
 * was made with. labelLessonVerseChips then starts a coroutine that reads the books, finds the
 * chips below a root widget by type and renames those lessonVerseLabel can resolve, so the
 * sections must be under that root by then. practiseLessonWords does not touch the built widgets
 * and works on its own copy of a section. Both coroutines hold their widget in a QPointer and test
 * it after waiting, since the page can close meanwhile.
 */
#include "features/learn/lesson_sections_view.h"

#include "core/links/app_link.h"
#include "core/links/book_codes.h"
#include "core/links/link_route_args.h"
#include "core/links/app_link_resolver.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "data/bible_repository.h"
#include "models/book.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_link_chip.h"
#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

QLabel* sectionLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    // Left on its default, a QLabel guesses the format from the content, and a lesson text
    // containing something like <b> would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFont scaledFont(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// Goes by the first letter alone, in either case: "G3056" and "g3056" are Greek. The callers below
// treat whatever else comes, an empty key included, as Hebrew.
bool isGreekKey(const QString& strongsKey) { return strongsKey.startsWith(u'G', Qt::CaseInsensitive); }

QWidget* chipRow(const QStringList& links, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* flow = new FlowLayout(row, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& link : links) {
        auto* chip = new AppLinkChip(link);
        chip->setObjectName(u"lessonLink"_s);
        flow->addWidget(chip);
    }
    return row;
}

// One word as a card: the word large in its own script, how it sounds and what it means, how often
// it occurs, and the first verse it stands in.
QWidget* wordCard(const LessonWord& word, QWidget* parent)
{
    const auto& scheme = AppTheme::active().scheme;
    auto* card = new QFrame(parent);
    card->setObjectName(u"lessonWord."_s + word.strongsKey);
    card->setFrameShape(QFrame::NoFrame);
    // A frame without a shape paints nothing by itself; this makes it fill its area with the
    // Window colour set below.
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : scheme.surface);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
    card->setPalette(palette);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(4);

    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    auto* original = sectionLabel(word.original, u"lessonWordOriginal"_s, card);
    QFont script = original->font();
    // From a 10 pt base the Greek word comes out at 18 pt and the Hebrew one at 22 pt.
    if (isGreekKey(word.strongsKey)) {
        script.setFamilies({u"Noto Serif"_s});
        script.setPointSizeF(script.pointSizeF() * 1.8);
    } else {
        script.setFamilies({u"SBL Hebrew"_s, u"Ezra SIL"_s});
        script.setPointSizeF(script.pointSizeF() * 2.2);
        original->setLayoutDirection(Qt::RightToLeft);
    }
    original->setFont(script);
    // Undoes the wrapping sectionLabel turned on: the word keeps to one line, and the sense
    // column, which has the stretch, takes the remaining width.
    original->setWordWrap(false);
    head->addWidget(original);
    auto* sense = new QVBoxLayout;
    sense->setSpacing(0);
    auto* gloss = sectionLabel(word.gloss, u"lessonWordGloss"_s, card);
    gloss->setFont(scaledFont(gloss->font(), 1.1, QFont::DemiBold));
    sense->addWidget(gloss);
    QStringList details;
    if (!word.transliteration.isEmpty())
        details << word.transliteration;
    // An absent count adds nothing, while 1 reads "1 time" and 1234 reads "1,234 times". The fixed
    // English locale keeps that grouping whatever the system's locale is.
    if (word.frequency)
        details << (*word.frequency == 1 ? u"1 time"_s : QLocale(QLocale::English).toString(qlonglong(*word.frequency)) + u" times"_s);
    auto* detail = sectionLabel(details.join(u"  ·  "_s), u"lessonWordDetail"_s, card);
    QPalette muted = detail->palette();
    muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
    detail->setPalette(muted);
    sense->addWidget(detail);
    head->addLayout(sense, 1);
    column->addLayout(head);

    if (!word.verseText.isEmpty())
        column->addWidget(sectionLabel(word.verseText, u"lessonWordVerse"_s, card));
    QStringList links{buildStrongsAppLink(word.strongsKey)};
    if (word.verseLink)
        links << *word.verseLink;
    column->addWidget(chipRow(links, card));
    return card;
}

// The parameters are taken by value so that they live in the coroutine's frame: the shared pointer
// keeps the repository alive until its books are read.
QCoro::Task<> labelVerseChips(QPointer<QWidget> root, std::shared_ptr<BibleRepository> corpus)
{
    std::vector<Book> books;
    try {
        books = co_await corpus->books();
    } catch (const std::exception&) {
        co_return;   // the chips keep the link's own label
    }
    if (!root)
        co_return;
    // The search is recursive, so it reaches the chips inside word cards as well as those in a
    // section's own link row. Chips with other kinds of link get no label and keep their text.
    for (auto* chip : root->findChildren<AppLinkChip*>()) {
        if (auto label = lessonVerseLabel(chip->link(), books)) {
            chip->setText(*label);
            chip->setAccessibleName(*label);
            // The new text can need another width, so the surrounding layout has to ask for the
            // size hint again.
            chip->updateGeometry();
        }
    }
}

} // namespace

std::optional<QString> lessonVerseLabel(const QString& link, const std::vector<Book>& books)
{
    const auto parsed = AppLink::parse(link);
    if (!parsed || parsed->type() != AppLinkType::verse || parsed->parts().size() != 3)
        return std::nullopt;
    const QStringList& parts = parsed->parts();
    // The book may be given as a number or as a code. The number is tried first, and a code is
    // upper-cased before the lookup, so "gen" is looked up as "GEN".
    std::optional<int> bookId = parseLinkInteger(parts[0].trimmed());
    if (!bookId)
        bookId = bookIdForCode(parts[0].trimmed().toUpper());
    const auto chapter = parseLinkInteger(parts[1].trimmed());
    const auto verse = parseLinkInteger(parts[2].trimmed());
    if (!bookId || !chapter || !verse)
        return std::nullopt;
    // A book with a blank English name counts as not found; otherwise the label would be a bare "
    // 3:16".
    for (const Book& book : books)
        if (book.bookId == *bookId && !book.nameEn.trimmed().isEmpty())
            return u"%1 %2:%3"_s.arg(book.nameEn.trimmed()).arg(*chapter).arg(*verse);
    return std::nullopt;
}

// The box has no parent, so the caller must place it or delete it. Parts a section lacks add no
// widget, and a lesson without sections gives an empty box.
QWidget* buildLessonSections(const LessonMetadata& lesson, std::function<void(const LessonSection&)> onPractise)
{
    auto* box = new QWidget;
    box->setObjectName(u"lessonSections"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    for (const LessonSection& section : lesson.sections) {
        if (!section.heading.isEmpty()) {
            auto* heading = sectionLabel(section.heading, u"lessonSectionHeading"_s, box);
            heading->setFont(scaledFont(heading->font(), 1.15, QFont::DemiBold));
            heading->setContentsMargins(0, 8, 0, 0);
            column->addWidget(heading);
        }
        for (const QString& paragraph : section.paragraphs)
            column->addWidget(sectionLabel(paragraph, u"lessonParagraph"_s, box));
        for (qsizetype i = 0; i < section.steps.size(); ++i) {
            // The index starts at 0 and the shown number at 1, and the count begins again in each
            // section.
            auto* step = sectionLabel(QString::number(i + 1) + u". "_s + section.steps[i], u"lessonStep"_s, box);
            step->setContentsMargins(8, 0, 0, 0);
            column->addWidget(step);
        }
        for (const LessonWord& word : section.words)
            column->addWidget(wordCard(word, box));
        if (!section.links.isEmpty())
            column->addWidget(chipRow(section.links, box));
        // Calling an empty std::function throws, so without a callback there is no button.
        if (!section.practiseLabel.isEmpty() && onPractise) {
            auto* practise = new AppButton(section.practiseLabel, u"style"_s, AppButton::Style::filled, box);
            practise->setObjectName(u"lessonPractise"_s);
            // The section is copied because the lesson is only borrowed for this call, while a
            // click comes later. With box as context, the connection ends when the box is
            // destroyed.
            QObject::connect(practise, &QPushButton::clicked, box, [onPractise, section] { onPractise(section); });
            column->addWidget(practise, 0, Qt::AlignLeft);
        }
    }
    return box;
}

void labelLessonVerseChips(QWidget* root, ServiceContainer& services)
{
    if (!services.isRegistered<BibleRepository>())
        return;
    std::shared_ptr<BibleRepository> corpus;
    try {
        corpus = services.getShared<BibleRepository>();
    } catch (const std::exception&) {
        return;
    }
    spawn(labelVerseChips(QPointer<QWidget>(root), std::move(corpus)), "lesson verse labels");
}

// Finds or creates the deck, adds the words, then opens it. The name and section are copies
// because the coroutine goes on after its caller returns; the raw services pointer is read only
// before the first wait.
QCoro::Task<> practiseLessonWords(QPointer<QWidget> context, ServiceContainer* services, QString deckName,
                                  LessonSection section)
{
    auto* adder = services ? services->find<AddToVocabDeckService>() : nullptr;
    if (!adder) {
        SnackBarHost::show(context, u"Decks are not available here."_s);
        co_return;
    }
    try {
        std::optional<VocabDeck> deck;
        // The name must match exactly and a deleted deck does not count. The loop does not stop at
        // a match, so among several of the same name the last one is taken.
        for (const VocabDeck& existing : adder->decks().decks())
            if (existing.name == deckName && !existing.deletedAt)
                deck = existing;
        if (!deck) {
            VocabDeckSettings settings;
            // The first word decides the deck's language, and a section without words gives
            // Hebrew. Each candidate below still gets its language from its own key.
            settings.language = !section.words.empty() && isGreekKey(section.words.front().strongsKey)
                                    ? BiblicalLanguage::greek
                                    : BiblicalLanguage::hebrew;
            deck = adder->createDeck(deckName, settings);
        }
        std::vector<VocabDeckCandidate> candidates;
        for (const LessonWord& word : section.words) {
            VocabDeckCandidate candidate;
            candidate.strongsKey = word.strongsKey;
            candidate.language = isGreekKey(word.strongsKey) ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
            candidate.lemma = word.original;
            candidate.gloss = word.gloss;
            candidate.transliteration = word.transliteration;
            candidate.source = VocabDeckCandidateSource::lexicon;
            candidates.push_back(std::move(candidate));
        }
        co_await adder->addCandidates(deck->deckId, std::move(candidates));
        // The words are in the deck by now; when the lesson has been closed meanwhile, only
        // opening the deck is left out.
        if (!context)
            co_return;
        if (Navigator* navigator = Navigator::of(context)) {
            VocabDeckRouteArgs args;
            args.deckId = deck->deckId;
            co_await navigator->pushNamed(routes::vocabDecks, QVariant::fromValue(args));
        }
    } catch (const std::exception&) {
        if (context)
            SnackBarHost::show(context, u"Could not make a deck of these words. Please try again."_s);
    }
}

} // namespace zyv
