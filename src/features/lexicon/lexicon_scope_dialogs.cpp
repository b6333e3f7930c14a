/*
 * Supplies the fixed help wording for advanced search and opens the dialogs that explain it, ask
 * for a typed passage or report that no passage is current. The two dialogs built here find a
 * Navigator from the calling widget, fill a frame with controls, wrap it in a Route and push that
 * route. The coroutine then waits until a button, or a dismissal, pops the route. A typed passage
 * travels back as the value given to popRoute, which becomes the result of the awaited push.
 */
#include "features/lexicon/lexicon_scope_dialogs.h"

#include "shared/widgets/dialog_frame.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

QString advancedSearchTooltip()
{
    return QStringLiteral("Use AND, OR, XOR, NOT, and parentheses. Spaces are AND. ? = one character. "
                          "* = characters to word end. ^ = word start. $ = word end.");
}

QString advancedSearchHelpText()
{
    const QStringList first = {
        QStringLiteral("Name a field with a colon. Spaces mean AND; OR, NOT, and parentheses also work. Examples:"),
        QStringLiteral("english:love strongs:G26"),
        QStringLiteral("english:\"holy spirit\" greek:λόγος"),
        QStringLiteral("root:שׁפת"),
        QStringLiteral("Root register review: root-exact:ḫmr preserves historical consonants; root-alias:חמר follows "
                       "familiar Hebrew spelling. These standalone Lexicon queries include compound components and "
                       "respect passage scope and Within results."),
    };
    // The example lines are joined with single line breaks into one block, while the blocks
    // themselves are separated by a blank line. A new example belongs in the first list, a new
    // topic in this one.
    const QStringList paragraphs = {
        first.join(u'\n'),
        QStringLiteral("Fields in every mode: english, strongs, original, hebrew, aramaic, greek, morphology. Lexicon also "
                       "accepts lemma, root, gloss, definition, transliteration. Words also accepts gloss. Fields "
                       "unavailable in the current mode show an error."),
        QStringLiteral("Morphology codes keep their language prefix: A:N finds Aramaic nouns, while morphology:A:N uses "
                       "that same code in a combined search."),
        QStringLiteral("A Strong's number without a suffix includes every sense. A suffixed dStrong lists that sense "
                       "first, followed by siblings; Exact keeps only the named sense. In Words, One per Strong's shows "
                       "one occurrence for each distinct dStrong."),
        QStringLiteral("Advanced applies to each field term: ? matches one character; * matches characters through the "
                       "end of a word; ^ marks a word start and $ marks a word end. Use quotes for a phrase. Regex mode "
                       "accepts patterns up to 120 characters. Passage scope and Within results apply to the combined "
                       "result."),
    };
    return paragraphs.join(QStringLiteral("\n\n"));
}

QCoro::Task<std::optional<QString>> askForCustomBibleScope(QWidget* context, QString initial)
{
    // Without a navigator there is nowhere to show the dialog, and the caller gets the same empty
    // answer as after Cancel.
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto* box = new QFrame;
    auto* layout = dialogFrame(box, QStringLiteral("customBibleScopeDialog"), QStringLiteral("Custom Bible scope"));
    auto* field = new QLineEdit(initial, box);
    field->setObjectName(QStringLiteral("customBibleScopeField"));
    field->setPlaceholderText(QStringLiteral("Gen 1:1 - Gen 3:1, Jonah, Matt 1"));
    field->setMinimumWidth(320);
    layout->addWidget(field);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), box, false);
    auto* apply = dialogActionButton(QStringLiteral("Apply"), box, true);
    layout->addLayout(dialogActionRow({cancel, apply}));

    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("customBibleScope"), {}}, RouteKind::dialog, box);
    // The raw pointer has to be taken before the route is moved into push, because the unique_ptr
    // is null afterwards and the buttons still need to say which route they close.
    const Route* routePtr = route.get();
    // Shared by the Apply button and the Return key, so both send the same trimmed text as the
    // route's result.
    auto applyText = [navigator, routePtr, field] { navigator->popRoute(routePtr, field->text().trimmed()); };
    QObject::connect(cancel, &QPushButton::clicked, navigator, [navigator, routePtr] { navigator->popRoute(routePtr); });
    QObject::connect(apply, &QPushButton::clicked, navigator, applyText);
    QObject::connect(field, &QLineEdit::returnPressed, navigator, applyText);
    // Push is called here but awaited further down, so the field gets focus while the dialog is
    // open. With a single co_await the focus call would run after the dialog had closed.
    auto pushed = navigator->push(std::move(route));
    field->setFocus();
    const QVariant answer = co_await std::move(pushed);
    const QString text = answer.toString().trimmed();
    // Cancel pops the route without a text, so it ends here together with an applied blank such as
    // "   ", which trims to nothing.
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<> showAdvancedSearchHelp(QWidget* context)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    auto* box = new QFrame;
    auto* layout = dialogFrame(box, QStringLiteral("advancedSearchHelpDialog"), QStringLiteral("Advanced search"));
    // Created without a parent because setWidget below hands the label to the scroll area, which
    // then owns it.
    auto* text = new QLabel(advancedSearchHelpText());
    text->setObjectName(QStringLiteral("advancedSearchHelpText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFixedWidth(500);
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(text);
    scroll->setFixedWidth(500 + 16);
    // The height is measured at the label's fixed width of 500. A text 300 pixels high gives a
    // minimum of 308, while one of 900 is capped at 420 and the rest is reached by scrolling.
    scroll->setMinimumHeight(std::min(text->heightForWidth(500) + 8, 420));
    layout->addWidget(scroll);
    auto* ok = dialogActionButton(QStringLiteral("OK"), box, true);
    layout->addLayout(dialogActionRow({ok}));
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("advancedSearchHelp"), {}}, RouteKind::dialog, box);
    const Route* routePtr = route.get();
    QObject::connect(ok, &QPushButton::clicked, navigator, [navigator, routePtr] { navigator->popRoute(routePtr); });
    // There is no result to read; awaiting the push makes the caller's task last until the help is
    // closed.
    co_await navigator->push(std::move(route));
}

QCoro::Task<> showNoCurrentPassage(QWidget* context)
{
    co_await showAppDialog(context, QStringLiteral("No current passage"),
                           QStringLiteral("Open Search from the Reader or select a Bible result first."),
                           {DialogAction{QStringLiteral("OK"), {}, true}}, QStringLiteral("noCurrentPassage"));
}

} // namespace zyv
