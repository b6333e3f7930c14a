/*
 * Shows one promotion at a time in a strip of fixed height and opens its web page on a click.
 * refresh() derives the audience from the account state, shows the list it already has and asks
 * the repository for a new one. showCampaigns() picks the entry at m_index, keeps the timer in
 * step through syncRotation() and gets the picture through prepareImage(). Each timer tick moves
 * the index and refreshes again. Lists and pictures arrive asynchronously, so their handlers first
 * check that the banner still exists, and a list must also belong to the newest request.
 */
#include "shared/widgets/promo_banner.h"

#include "core/auth/user_profile_controller.h"
#include "core/links/external_link_service.h"
#include "core/promotions/promo_campaign_repository.h"
#include "platform/assets/asset_bundle.h"
#include "platform/async/spawn.h"
#include "platform/http/network_manager.h"
#include "platform/time/countdown.h"
#include "ui/app_frame.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QBuffer>
#include <QFile>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace zyv {

namespace {

const QString kPromoLinkFailure = QStringLiteral("Unable to open promotion link.");

// Decoded straight at the size it is drawn: a large picture never sits in memory whole.
QImage decodePromoImage(QIODevice& device, QSize box)
{
    QImageReader reader(&device);
    const QSize size = reader.size();
    // Fits the picture into the box with its proportions kept: 2000 by 500 in a box of 1000 by 60
    // is read as 240 by 60. If the reader cannot tell the size beforehand, the picture is decoded
    // unscaled.
    if (size.isValid() && !box.isEmpty())
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    return reader.read();
}

// Over https only, without credentials, at most kMaxImageBytes.
QCoro::Task<QImage> fetchPromoImage(QUrl url, QSize box)
{
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        co_return QImage();
    QNetworkRequest request(url);
    request.setTransferTimeout(8000);
    QNetworkReply* reply = http::threadNetworkManager().get(request);
    // Uses deleteLater() because the coroutine may resume from one of the reply's own signals,
    // where deleting it at once would destroy the sender.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    QByteArray data;
    bool tooLarge = false;
    // Counts the bytes as they arrive, so an oversized download is aborted early instead of being
    // buffered to its end.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        data += reply->readAll();
        if (data.size() > PromoBanner::kMaxImageBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    co_await qCoro(reply).waitForFinished();
    // Picks up what came in after the last readyRead. This can exceed the limit too, so the size
    // is tested once more below.
    if (!tooLarge)
        data += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299 ||
        data.size() > PromoBanner::kMaxImageBytes)
        co_return QImage();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    co_return decodePromoImage(buffer, box);
}

// Holds the banner only as a QPointer across the wait, and drops the list if the banner has gone
// meanwhile.
QCoro::Task<> loadPromoCampaigns(QPointer<PromoBanner> self, PromoCampaignRepository* repository, QString audience,
                                 std::function<void(std::vector<PromoCampaign>)> done)
{
    std::vector<PromoCampaign> list = co_await repository->activeCampaignsFor(audience);
    if (self)
        done(std::move(list));
}

// Accepts http and https addresses that parse strictly and name a host. A "mailto:" address or
// plain text fails.
bool isPromoWebLink(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

PromoBanner::PromoBanner(ServiceContainer& services, int height, std::chrono::milliseconds rotation,
                         std::unique_ptr<Countdown> rotationTimer, QWidget* parent)
    : QAbstractButton(parent), m_services(services), m_height(height), m_interval(rotation),
      m_timer(rotationTimer ? std::move(rotationTimer) : std::make_unique<TimerCountdown>())
{
    setObjectName(QStringLiteral("promoBanner"));
    setFixedHeight(m_height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_timer->setOnExpired([this] { rotate(); });
    connect(this, &QAbstractButton::clicked, this, &PromoBanner::openCurrent);
    if (auto* profile = m_services.find<UserProfileController>())
        connect(profile, &ChangeNotifier::changed, this, &PromoBanner::refresh);
    hide();
    refresh();
}

PromoBanner::~PromoBanner()
{
    // The callback captures `this`, so it is cleared before the members are torn down.
    m_timer->setOnExpired({});
}

bool PromoBanner::rotating() const
{
    return m_timerRunning;
}

std::optional<PromoCampaign> PromoBanner::shownCampaign() const
{
    return m_present ? m_shown : std::nullopt;
}

// Runs at construction, on each profile change and on each rotation tick. Restricted and owner
// accounts see no promotions, so the timer stops and the strip hides. Anonymous accounts get their
// own audience, and the remaining states share "free".
void PromoBanner::refresh()
{
    auto* profile = m_services.find<UserProfileController>();
    const AccountLifecycleState state =
        profile ? profile->profile().accountState() : AccountLifecycleState::anonymous;
    if (state == AccountLifecycleState::restricted || state == AccountLifecycleState::ownerAdmin) {
        syncRotation(0);
        setPresent(false);
        return;
    }
    const QString audience =
        state == AccountLifecycleState::anonymous ? QStringLiteral("anonymous") : QStringLiteral("free");
    // Until the new list arrives the last one stays in use.
    showCampaigns(m_campaigns);
    auto* repository = m_services.find<PromoCampaignRepository>();
    if (!repository)
        return;
    // Numbers the requests so that only the newest answer counts: if request 4 answers after
    // request 5 was sent, its list is dropped.
    const int64_t request = ++m_request;
    QPointer<PromoBanner> self(this);
    spawn(loadPromoCampaigns(self, repository, audience,
                             [self, request](std::vector<PromoCampaign> list) {
                                 if (!self || request != self->m_request)
                                     return;
                                 self->m_campaigns = std::move(list);
                                 self->showCampaigns(self->m_campaigns);
                             }),
          "promotions");
}

void PromoBanner::showCampaigns(const std::vector<PromoCampaign>& campaigns)
{
    auto* profile = m_services.find<UserProfileController>();
    // Checks the account again, because a list requested before the account changed can still
    // arrive: refresh() returns early for such accounts without raising m_request.
    if (profile && (profile->profile().isRestricted() || profile->profile().isAdmin))
        return;
    std::vector<PromoCampaign> list = campaigns;
    // An empty list becomes the single fallback campaign, which gives a count of 1 and so no
    // rotation.
    if (list.empty())
        list.push_back(PromoCampaignRepository::fallbackCampaign());
    syncRotation(static_cast<int>(list.size()));
    // m_index may still point past a list that has shrunk, since syncRotation() resets it later.
    // The modulo keeps it in range: index 4 with 3 campaigns picks entry 1.
    const PromoCampaign& campaign = list[static_cast<size_t>(m_index) % list.size()];
    // A strip that opens nothing is worse than none: the own campaign needs the build's web site.
    if (campaign.targetUrl.trimmed().isEmpty()) {
        setPresent(false);
        return;
    }
    // Compared before m_shown is overwritten. The same campaign keeps its picture across
    // refreshes, except while the fallback picture stands in, when prepareImage() runs again to
    // look for the real one.
    const bool sameCampaign = m_shown && m_shown->id == campaign.id;
    m_shown = campaign;
    setAccessibleName(campaign.name);
    setToolTip(campaign.name);
    if (!sameCampaign || m_source == ImageSource::none || m_source == ImageSource::fallbackImage)
        prepareImage(campaign);
    setPresent(true);
    update();
}

// Runs the timer only while there is more than one campaign. A changed count restarts the
// interval, but an unchanged one leaves the timer alone, so a refresh in between does not delay
// the next turn.
void PromoBanner::syncRotation(int count)
{
    if (count > 1) {
        if (count != m_rotationCount) {
            m_timer->stop();
            m_timerRunning = false;
            m_rotationCount = count;
        }
        if (m_index >= count) {
            // Queued because showCampaigns() is the caller here and has not finished. Calling it
            // directly would nest one pass inside another.
            QMetaObject::invokeMethod(this, [this] {
                m_index = 0;
                showCampaigns(m_campaigns);
            }, Qt::QueuedConnection);
        }
        if (!m_timerRunning) {
            m_timer->start(m_interval);
            m_timerRunning = true;
        }
        return;
    }
    m_timer->stop();
    m_timerRunning = false;
    m_rotationCount = count;
    if (m_index != 0) {
        QMetaObject::invokeMethod(this, [this] {
            m_index = 0;
            update();
        }, Qt::QueuedConnection);
    }
}

void PromoBanner::rotate()
{
    // Periodic: the next tick is due one interval after this one.
    m_timer->start(m_interval);
    // Wraps at the end: with 3 campaigns, index 2 goes back to 0. The refresh() below then shows
    // the new entry from the present list while it asks for a newer one.
    if (m_rotationCount > 1)
        m_index = (m_index + 1) % m_rotationCount;
    refresh();
}

// Hiding also clears m_shown, so openCurrent() has nothing left to open. presenceChanged is
// emitted only on a real change and after m_present is updated, so a listener reads the new state.
void PromoBanner::setPresent(bool present)
{
    if (!present)
        m_shown.reset();
    setVisible(present);
    if (present == m_present)
        return;
    m_present = present;
    emit presenceChanged(present);
}

QSize PromoBanner::imageBox() const
{
    // Decoded to the strip's height; the width follows the window, which may grow later.
    return QSize(kMaxImageWidth, m_height - 9);
}

QImage PromoBanner::assetImage(const QString& key)
{
    // Only pictures installed with the application, never a path that climbs out of them.
    if (!key.startsWith(QLatin1String("assets/")) || key.contains(QLatin1String("..")))
        return {};
    QFile file(AssetBundle::pathOf(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodePromoImage(file, imageBox());
}

// Prefers a web picture, then an installed one, then the campaign's name as text. While a web
// picture loads, or once it has failed, the fallback picture stands in. A failed address is
// remembered and not fetched again by this banner.
void PromoBanner::prepareImage(const PromoCampaign& campaign)
{
    const auto useFallbackImage = [this] {
        const PromoCampaign fallback = PromoCampaignRepository::fallbackCampaign();
        m_image = assetImage(*fallback.imageAsset);
        m_source = m_image.isNull() ? ImageSource::text : ImageSource::fallbackImage;
    };
    if (campaign.imageUrl) {
        const QString address = *campaign.imageUrl;
        if (m_fetched.contains(address)) {
            m_image = m_fetched.value(address);
            m_source = ImageSource::url;
            return;
        }
        useFallbackImage();
        if (m_fetchFailed.contains(address) || m_fetching.contains(address))
            return;
        // Marks the download as running, so the refreshes that come with rotation do not start a
        // second one for the same address.
        m_fetching.insert(address);
        QPointer<PromoBanner> self(this);
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine. Captures would live in the temporary lambda object, which is gone once
        // the coroutine has suspended.
        spawn([](QPointer<PromoBanner> self, QString address, QSize box) -> QCoro::Task<> {
            const QImage image = co_await fetchPromoImage(QUrl(address), box);
            if (!self)
                co_return;
            self->m_fetching.remove(address);
            if (image.isNull()) {
                self->m_fetchFailed.insert(address);
                co_return;
            }
            self->m_fetched.insert(address, image);
            // The banner may have moved on to another campaign meanwhile. The picture is cached
            // either way, but put up only if the shown campaign uses this address. It must be in
            // m_fetched first, because prepareImage() looks for it there.
            if (self->m_shown && self->m_shown->imageUrl == address)
                self->prepareImage(*self->m_shown);
            self->update();
        }(self, address, imageBox()), "promotion image");
        return;
    }
    if (campaign.imageAsset) {
        m_image = assetImage(*campaign.imageAsset);
        m_source = m_image.isNull() ? ImageSource::text : ImageSource::asset;
        return;
    }
    m_image = QImage();
    m_source = ImageSource::text;
}

// Opens the shown campaign's page. A missing link service, an unsuitable address and an exception
// from openUrl() all end in the same snack bar message.
void PromoBanner::openCurrent()
{
    if (!m_shown)
        return;
    const QString url = m_shown->targetUrl.trimmed();
    QPointer<PromoBanner> self(this);
    // Can run after the wait for openUrl(), when the banner may be gone, so it checks the QPointer
    // before looking for the frame.
    const auto fail = [self] {
        if (!self)
            return;
        if (AppFrame* frame = AppFrame::of(self))
            frame->snackBar().showMessage(kPromoLinkFailure);
    };
    auto* links = m_services.find<ExternalLinkService>();
    // Only web pages open: another scheme could start a program or open a local file.
    if (!links || !isPromoWebLink(url)) {
        fail();
        return;
    }
    spawn([](ExternalLinkService* links, QString url, std::function<void()> fail) -> QCoro::Task<> {
        try {
            co_await links->openUrl(url);
        } catch (const std::exception&) {
            fail();
        }
    }(links, url, fail), "open promotion");
}

QSize PromoBanner::sizeHint() const
{
    return QSize(720, m_height);
}

void PromoBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, width(), 1), AppTheme::active().scheme.outline);
    // The pixel rows left free at the top include the separator line drawn just above.
    const QRect area = rect().adjusted(8, 5, -8, -4);
    if (!m_image.isNull()) {
        // The picture was decoded for the widest strip, so it is fitted again to the present width
        // and centred.
        const QSize size = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
        p.drawImage(target, m_image);
    } else if (m_shown) {
        QFont font = this->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.15);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_shown->name);
    }
    if (hasFocus()) {
        p.setPen(QPen(AppTheme::active().scheme.primary, 2));
        p.drawRect(rect().adjusted(1, 2, -1, -1));
    }
}

} // namespace zyv

#include "moc_promo_banner.cpp"
