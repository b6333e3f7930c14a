/*
 * Draws two parts of the Home dashboard: the card that offers the placement test, and the share
 * panel with its QR code and donation button. The invitation keeps one visibility flag, set from a
 * stored preference or cleared by a dismissal, and rebuilds its card from that flag after each
 * change. The share panel is laid out once in its constructor from the addresses it is given, and
 * creates a QR view only for a non-blank site address. Opening the donation page runs as a
 * coroutine that may outlive the panel.
 */
#include "features/home/placement_invitation.h"

#include "core/links/app_link_resolver.h"
#include "core/links/external_link_service.h"
#include "core/promotions/promo_campaign_repository.h"
#include "features/home/home_panels.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <qrencode.h>

#ifndef ZYV_DONATION_URL
// The build can define this as a string literal; the guard keeps that value, and
// configuredDonationUrl() uses it when the environment gives nothing.
#define ZYV_DONATION_URL ""
#endif

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// Plain text format keeps Qt from reading markup in the string. The label starts without a parent,
// so the caller must add it to a layout, which takes it into the widget tree.
QLabel* invitationText(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    return label;
}

} // namespace

PlacementInvitation::PlacementInvitation(Preferences* preferences, QString identityKey, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_identityKey(std::move(identityKey))
{
    setObjectName(u"placementInvitation"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    load();
}

void PlacementInvitation::setIdentityKey(const QString& identityKey)
{
    // An unchanged key leaves the card as it is, so a card skipped in this session stays hidden
    // even if storing that choice failed.
    if (identityKey == m_identityKey)
        return;
    // The key must change before load(), because preferenceKey() is composed from it: key "abc"
    // reads "placement-welcome-v1:abc".
    m_identityKey = identityKey;
    m_visible = false;
    load();
}

void PlacementInvitation::load()
{
    // The preferences are read synchronously: the answer always belongs to the key asked for.
    bool dismissed = true;
    try {
        // A preference never stored counts as not dismissed, so a new account gets the offer. Null
        // preferences or a failed read count as dismissed: the card stays away when the answer
        // can't be known.
        dismissed = m_preferences && m_preferences->getBool(preferenceKey()).value_or(false);
        if (!m_preferences)
            dismissed = true;
    } catch (const std::exception&) {
        dismissed = true;
    }
    m_visible = !dismissed;
    build();
}

void PlacementInvitation::dismiss()
{
    // The card is hidden before the write, so a throwing store can't leave it on screen.
    m_visible = false;
    build();
    try {
        if (m_preferences)
            m_preferences->setBool(preferenceKey(), true);
    } catch (const std::exception&) {
        // Hidden for this card's life; offered again the next time Home builds it.
    }
}

void PlacementInvitation::build()
{
    if (m_card) {
        // dismiss() gets here from the click of a button inside this card, so deleting it at once
        // would destroy the sender during its own signal. Deletion waits for the event loop, and
        // hiding covers the time until then.
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    setVisible(m_visible);
    if (!m_visible)
        return;
    m_card = new HomeCard(HomeCard::Tone::secondary);
    m_card->setObjectName(u"placementInvitationCard"_s);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* title = invitationText(u"Find your starting level"_s, u"placementInvitationTitle"_s);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    column->addWidget(title);
    column->addWidget(invitationText(
        u"Take an optional placement test, or start playing now. Without an assessment, Adaptive begins with easy "
        "practice. Your scores start at zero and update as you answer scored questions. You can take placement later "
        "from Study Scope."_s,
        u"placementInvitationText"_s));
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* take = new AppButton(u"Take placement test"_s, u"tune"_s, AppButton::Style::filled);
    take->setObjectName(u"placementTake"_s);
    auto* skip = new AppButton(u"Skip for now"_s, QString(), AppButton::Style::text);
    skip->setObjectName(u"placementSkip"_s);
    flow->addWidget(take);
    flow->addWidget(skip);
    column->addWidget(buttons);
    connect(take, &QPushButton::clicked, this, [this] { homePush(this, routes::placementTest); });
    connect(skip, &QPushButton::clicked, this, &PlacementInvitation::dismiss);
    layout()->addWidget(m_card);
}

// ---- QR code ----

QrCodeView::QrCodeView(const QString& text, int codeSize, int margin, QWidget* parent)
    : QWidget(parent), m_codeSize(codeSize), m_margin(margin)
{
    setObjectName(u"shareQrCode"_s);
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits. Empty text is never passed
    // on, and a null result leaves m_modules at 0, which paintEvent() treats as no code.
    if (QRcode* code = utf8.isEmpty() ? nullptr : QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
        m_modules = code->width;
        m_dark.resize(size_t(m_modules) * size_t(m_modules));
        // The library stores one byte per module, row by row; only the lowest bit tells dark from
        // light, the others describe the module's role.
        for (int i = 0; i < m_modules * m_modules; ++i)
            m_dark[size_t(i)] = code->data[i] & 1;
        QRcode_free(code);
    }
    setFixedSize(sizeHint());
    setAccessibleName(u"QR code of "_s + text);
}

bool QrCodeView::isDark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_modules || y >= m_modules)
        return false;
    // Row-major index: with 25 modules a side, x = 2 and y = 1 give 1 * 25 + 2 = 27.
    return m_dark[size_t(y) * size_t(m_modules) + size_t(x)];
}

QSize QrCodeView::sizeHint() const
{
    // The margin counts on both sides: a code of 148 with a margin of 8 gives a 164 pixel square.
    return QSize(m_codeSize + 2 * m_margin, m_codeSize + 2 * m_margin);
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(square, Qt::white);
    if (m_modules == 0)
        return;
    // Smoothing suits the rounded corners but would blur module edges, so it is off for the code
    // itself.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The cell size is usually fractional: 148 / 25 = 5.92. Column 1 then starts at 8 + 5.92 =
    // 13.92, and the extra 0.5 in its width carries it to 20.34, past the start of column 2 at
    // 19.84, so no white seams show between dark neighbours.
    const qreal cell = qreal(m_codeSize) / m_modules;
    for (int y = 0; y < m_modules; ++y) {
        for (int x = 0; x < m_modules; ++x) {
            if (isDark(x, y))
                painter.fillRect(QRectF(m_margin + x * cell, m_margin + y * cell, cell + 0.5, cell + 0.5), Qt::black);
        }
    }
}

// ---- share panel ----

QString SharePanel::configuredSiteUrl()
{
    return PromoCampaignRepository::publicSiteUrl();
}

QString SharePanel::configuredDonationUrl()
{
    // A value that is only spaces counts as unset and falls through to the built-in one.
    const QString fromProcess = qEnvironmentVariable("ZYV_DONATION_URL").trimmed();
    return fromProcess.isEmpty() ? QStringLiteral(ZYV_DONATION_URL) : fromProcess;
}

SharePanel::SharePanel(ExternalLinkService* links, QString siteUrl, QString donationUrl, QWidget* parent)
    : QWidget(parent), m_links(links), m_donationUrl(std::move(donationUrl))
{
    setObjectName(u"sharePanel"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* body = nullptr;
    outer->addWidget(homeSectionPanel(u"share"_s, u"Share"_s, &body, u"homeSharePanel"_s));
    auto* heading = invitationText(u"Share the App!"_s, u"shareHeading"_s);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    body->addWidget(heading);
    // Without an address there is nothing to scan: a code of nothing would read as nothing.
    if (siteUrl.trimmed().isEmpty())
        body->addWidget(invitationText(u"No public page is configured for this build."_s, u"shareNoSite"_s));
    else
        body->addWidget(new QrCodeView(siteUrl.trimmed(), 148, 8), 0, Qt::AlignHCenter);
    if (!m_donationUrl.trimmed().isEmpty()) {
        auto* donate = new AppButton(u"Donate to Morrowlark"_s, QString(), AppButton::Style::text);
        donate->setObjectName(u"shareDonate"_s);
        body->addWidget(donate, 0, Qt::AlignLeft);
        connect(donate, &QPushButton::clicked, this, &SharePanel::openDonationLink);
    }
}

void SharePanel::openDonationLink()
{
    // The pointer is passed as a parameter because the coroutine frame keeps its own copy of it; a
    // capture would die with the temporary lambda at the first suspension.
    spawn([](QPointer<SharePanel> self) -> QCoro::Task<> {
        QString failure;
        try {
            // This method is public and can run without the button, so the address is checked
            // again here; the throw sends this case through the same failure message as a failed
            // open.
            if (!self->m_links || self->m_donationUrl.trimmed().isEmpty())
                throw ExternalLinkException(u"No donation page is configured for this build."_s);
            co_await self->m_links->openUrl(self->m_donationUrl.trimmed());
            co_return;
        } catch (const UserFacingError& error) {
            failure = error.message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // The panel may have been destroyed during the wait, which makes the guarded pointer null.
        // A hidden panel reports nothing either.
        if (self && self->isVisible())
            SnackBarHost::show(self, u"Could not open donation page: "_s + failure);
    }(this), "donation link");
}

} // namespace zyv

#include "moc_placement_invitation.cpp"
