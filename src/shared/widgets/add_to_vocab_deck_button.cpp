#include "shared/widgets/add_to_vocab_deck_button.h"

#include "ui/app_frame.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/add_to_deck_action.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace {

QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString wordsLabel(const std::vector<VocabDeckCandidate>& candidates)
{
    if (candidates.size() != 1)
        return QStringLiteral("%1 words").arg(candidates.size());
    const auto& c = candidates.front();
    QStringList parts{c.strongsKey.trimmed()};
    for (const auto& part : {c.lemma, c.gloss})
        if (part && !part->trimmed().isEmpty())
            parts << part->trimmed();
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace

AddToVocabDeckSheet::AddToVocabDeckSheet(AddToVocabDeckService& service, std::vector<VocabDeckCandidate> candidates,
                                         QWidget* parent)
    : QFrame(parent), m_service(service), m_candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("addToVocabDeckSheet"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    auto* title = plain(QStringLiteral("Add to vocabulary deck"), this);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(plain(wordsLabel(m_candidates), this));

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    const auto decks = m_service.decks().decks();
    if (decks.empty())
        rows->addWidget(plain(QStringLiteral("No decks yet. Name a new deck below."), list));
    for (const auto& deck : decks) {
        auto* button = new QPushButton(deck.name, list);
        button->setObjectName(QStringLiteral("addToDeckChoice"));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        connect(button, &QPushButton::clicked, this, [this, id = deck.deckId, name = deck.name] {
            spawn([](QPointer<AddToVocabDeckSheet> self, QString deckId, QString deckName) -> QCoro::Task<> {
                if (self)
                    co_await self->addTo(deckId, deckName);
            }(QPointer(this), id, name),
                  "add to deck");
        });
        rows->addWidget(button);
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setMaximumHeight(320);
    layout->addWidget(scroll);

    auto* newRow = new QHBoxLayout;
    m_newName = new QLineEdit(this);
    m_newName->setObjectName(QStringLiteral("newDeckName"));
    m_newName->setPlaceholderText(QStringLiteral("New deck name"));
    auto* create = new QPushButton(QStringLiteral("Create and add"), this);
    create->setObjectName(QStringLiteral("createDeckAndAdd"));
    newRow->addWidget(m_newName, 1);
    newRow->addWidget(create);
    layout->addLayout(newRow);
    auto startNew = [this] {
        spawn([](QPointer<AddToVocabDeckSheet> self) -> QCoro::Task<> {
            if (self)
                co_await self->addToNewDeck();
        }(QPointer(this)),
              "add to new deck");
    };
    connect(create, &QPushButton::clicked, this, startNew);
    connect(m_newName, &QLineEdit::returnPressed, this, startNew);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("dialogAction"));
    connect(cancel, &QPushButton::clicked, this, &AddToVocabDeckSheet::finished);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QCoro::Task<int> AddToVocabDeckSheet::addTo(QString deckId, QString deckName)
{
    if (m_busy)
        co_return 0;
    m_busy = true;
    QPointer self(this);
    AddToVocabDeckService& service = m_service;
    const auto candidates = m_candidates;
    std::vector<VocabDeckItem> added;
    QString message;
    try {
        added = co_await service.addCandidates(deckId, candidates);
        message = added.empty() ? QStringLiteral("This word can't be added to a deck.")
                                : QStringLiteral("Added to %1.").arg(deckName);
    } catch (const UserFacingError& e) {
        message = e.message();
    } catch (const std::exception&) {
        message = QStringLiteral("Could not add to the deck. Please try again.");
    }
    if (!self)
        co_return int(added.size());
    SnackBarHost::show(self, message);
    self->m_busy = false;
    emit self->finished();
    co_return int(added.size());
}

QCoro::Task<int> AddToVocabDeckSheet::addToNewDeck()
{
    if (m_busy)
        co_return 0;
    VocabDeckSettings settings;
    if (m_candidates.size() == 1)
        settings.language = languageForVocabStrongsKey(m_candidates.front().strongsKey);
    const VocabDeck deck = m_service.createDeck(m_newName->text(), settings);
    co_return co_await addTo(deck.deckId, deck.name);
}

void openAddToVocabDeckSheet(QWidget* context, std::vector<VocabDeckCandidate> candidates)
{
    auto* app = context ? AppFrame::of(context) : nullptr;
    auto* service = app ? app->services().find<AddToVocabDeckService>() : nullptr;
    auto* navigator = Navigator::of(context);
    if (!service || !navigator) {
        if (context)
            SnackBarHost::show(context, kVocabDecksUnavailable);
        return;
    }
    auto* sheet = new AddToVocabDeckSheet(*service, std::move(candidates));
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("addToVocabDeck"), {}}, RouteKind::sheet, sheet);
    const Route* routePtr = route.get();
    QObject::connect(sheet, &AddToVocabDeckSheet::finished, navigator, [navigator, routePtr] { navigator->popRoute(routePtr); });
    spawn(navigator->push(std::move(route)), "add to deck sheet");
}

AddToVocabDeckButton::AddToVocabDeckButton(std::optional<VocabDeckCandidate> candidate, int iconSize, bool compact,
                                           QString tooltip, QWidget* parent)
    : QToolButton(parent), m_candidate(std::move(candidate)), m_iconSize(iconSize)
{
    setObjectName(QStringLiteral("addToVocabDeckButton"));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAutoRaise(true);
    setIconSize(QSize(iconSize, iconSize));
    if (compact)
        setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    setEnabled(m_candidate && normalizeVocabStrongsKey(m_candidate->strongsKey).has_value());
    refreshIcon();
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_candidate)
            openAddToVocabDeckSheet(this, {*m_candidate});
    });
}

void AddToVocabDeckButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
    QToolButton::changeEvent(event);
}

void AddToVocabDeckButton::refreshIcon()
{
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    setIcon(AppIcon::icon(QStringLiteral("playlist_add"), palette().color(group, QPalette::ButtonText), m_iconSize));
}

} // namespace zyv
