/*
 * Shows one shared deck by its key and copies it to the learner's decks on request. The
 * constructor and setSharedDeckKey both start load(), which resets the labels, waits for the
 * service and ends in the loaded or failed state; the Copy button is visible only when loaded.
 * copySharedDeck() runs beside it, guarded by m_copying. Both coroutines can outlive the widget,
 * so after each wait they go through a QPointer instead of this.
 */
#include "features/vocab_decks/shared_deck_link_banner.h"

#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "shared/widgets/action_failure.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

SharedDeckLinkBanner::SharedDeckLinkBanner(SharedVocabDeckService* service, QString sharedDeckKey, QWidget* parent)
    : QWidget(parent), m_service(service), m_key(std::move(sharedDeckKey))
{
    setObjectName(QStringLiteral("sharedDeckLinkBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    auto* icon = new QLabel(this);
    setThemedIcon(icon, QStringLiteral("style"), 24);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("sharedDeckBannerTitle"));
    // The name comes from the shared deck, so it is shown literally and never read as markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("sharedDeckBannerDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_spinner = new ProgressSpinner(/*compact=*/true, this);
    row->addWidget(m_spinner);
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setObjectName(QStringLiteral("sharedDeckBannerCopy"));
    m_copy->setDefault(true);
    setThemedIcon(m_copy, QStringLiteral("content_copy"), 18);
    row->addWidget(m_copy);
    // A child of the button but in no layout: setCopying() places it by hand.
    m_copySpinner = new ProgressSpinner(/*compact=*/true, m_copy);
    m_copySpinner->setFixedSize(16, 16);
    m_copySpinner->hide();
    connect(m_copy, &QPushButton::clicked, this, [this] { spawn(copySharedDeck(), "copy the linked shared deck"); });
    spawn(load(), "linked shared deck");
}

QString SharedDeckLinkBanner::titleText() const { return m_title->text(); }
QString SharedDeckLinkBanner::detailText() const { return m_detail->text(); }

void SharedDeckLinkBanner::setSharedDeckKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    spawn(load(), "linked shared deck");
}

QCoro::Task<> SharedDeckLinkBanner::load()
{
    // Numbers this load. If key A starts request 1 and key B request 2 before A answers, A's
    // answer finds m_request at 2 and is dropped.
    const int request = ++m_request;
    m_state = State::loading;
    m_title->setText(m_key);
    m_detail->setText(QStringLiteral("Loading shared deck..."));
    m_spinner->show();
    m_copy->hide();
    QPointer self(this);
    std::optional<SharedVocabDeck> deck;
    try {
        // Thrown inside the try, so a missing service ends in the failed state like a failed
        // request.
        if (!m_service)
            throw UserFacingError(kSomethingWentWrong);
        deck = co_await m_service->sharedDeck(m_key);
    } catch (const std::exception& e) {
        qCInfo(lcUi).noquote() << "shared deck of a link:" << errorText(e);
    }
    // The pointer must be tested first, since m_request is gone with the widget.
    if (!self || request != self->m_request)
        co_return;
    self->m_spinner->hide();
    if (!deck) {
        self->m_state = State::failed;
        self->m_detail->setText(QStringLiteral("Unable to load shared deck."));
        co_return;
    }
    self->m_state = State::loaded;
    self->m_title->setText(deck->name);
    self->m_detail->setText(QStringLiteral("%1 items").arg(deck->itemCount));
    self->m_copy->show();
}

void SharedDeckLinkBanner::setCopying(bool copying)
{
    m_copying = copying;
    m_copy->setEnabled(!copying);
    if (copying) {
        m_copy->setIcon(QIcon());
        // Centred vertically from the current height: a button 32 high puts the spinner at y = 8.
        m_copySpinner->move(12, (m_copy->height() - 16) / 2);
        m_copySpinner->show();
    } else {
        m_copySpinner->hide();
        setThemedIcon(m_copy, QStringLiteral("content_copy"), 18);
    }
}

QCoro::Task<> SharedDeckLinkBanner::copySharedDeck()
{
    if (m_copying || !m_service)
        co_return;
    setCopying(true);
    QPointer self(this);
    SharedVocabDeckService& service = *m_service;
    // A copy in the coroutine's own frame, because setSharedDeckKey() may change m_key during the
    // wait.
    const QString key = m_key;
    try {
        const VocabDeck deck = co_await service.copySharedDeckToLocal(key);
        if (!self)
            co_return;
        emit self->deckCopied(deck);
        // Tested again because a slot of deckCopied may have deleted the banner.
        if (self)
            SnackBarHost::show(self, QStringLiteral("Copied \"%1\" to My Decks.").arg(deck.name));
    } catch (...) {
        reportActionFailure(self, std::current_exception(), "copy the linked shared deck");
    }
    // Reached after success and failure alike, so that the button can be pressed again.
    if (self)
        self->setCopying(false);
}

void SharedDeckLinkBanner::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlpha(36);
    p.fillRect(rect(), tint);
    (void)event;
}

} // namespace zyv

#include "moc_shared_deck_link_banner.cpp"
