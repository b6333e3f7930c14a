#pragma once

#include "core/promotions/promo_campaign.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QSet>

#include <chrono>
#include <memory>
#include <vector>

namespace zyv {

class Countdown;
class ServiceContainer;

// The strip under every page: one campaign at a time, the next one every rotation interval while
// more than one applies, the application's own campaign when none does. A tap opens the campaign's
// web link. Restricted accounts and administrators see no strip; `presenceChanged` tells the frame
// to give it no space then, and when there is nothing to show.
class PromoBanner final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 60;
    static constexpr std::chrono::milliseconds kDefaultRotation{45000};
    static constexpr qint64 kMaxImageBytes = 1024 * 1024;
    static constexpr int kMaxImageWidth = 2560;

    // Where the picture shown comes from (tests).
    enum class ImageSource { none, url, asset, fallbackImage, text };

    // `rotationTimer` is the periodic tick's countdown (a timer of the event loop when none is given).
    PromoBanner(ServiceContainer& services, int height = kDefaultHeight,
                std::chrono::milliseconds rotation = kDefaultRotation, std::unique_ptr<Countdown> rotationTimer = {},
                QWidget* parent = nullptr);
    ~PromoBanner() override;

    bool present() const { return m_present; }
    // The campaign shown now; none while the strip takes no space.
    std::optional<PromoCampaign> shownCampaign() const;
    int campaignCount() const { return m_rotationCount; }
    int currentIndex() const { return m_index; }
    bool rotating() const;
    ImageSource imageSource() const { return m_source; }

    // Asks for the campaigns anew and shows the current one.
    void refresh();

signals:
    void presenceChanged(bool present);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void showCampaigns(const std::vector<PromoCampaign>& list);
    void syncRotation(int count);
    void rotate();
    void setPresent(bool present);
    void prepareImage(const PromoCampaign& campaign);
    QImage assetImage(const QString& key);
    void openCurrent();
    QSize imageBox() const;

    ServiceContainer& m_services;
    int m_height;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<Countdown> m_timer;
    bool m_timerRunning = false;
    std::vector<PromoCampaign> m_campaigns;   // the last list that arrived
    std::optional<PromoCampaign> m_shown;
    int m_index = 0;
    int m_rotationCount = 0;
    int64_t m_request = 0;
    bool m_present = false;
    ImageSource m_source = ImageSource::none;
    QImage m_image;
    QHash<QString, QImage> m_fetched;   // by image address
    QSet<QString> m_fetchFailed;
    QSet<QString> m_fetching;
};

} // namespace zyv
