#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace zyv {

class ExternalLinkService;
class Preferences;

// Asks a signed-in learner with no scores yet to take the optional placement test, once per
// account: "Skip for now" is remembered under "placement-welcome-v1:" and the identity key.
// Nothing shows until the preference has been read, so a dismissed card never flashes.
class PlacementInvitation final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kPreferencePrefix = QStringLiteral("placement-welcome-v1:");

    PlacementInvitation(Preferences* preferences, QString identityKey, QWidget* parent = nullptr);

    const QString& identityKey() const { return m_identityKey; }
    // Another account while the card stays shown: hidden, then read again.
    void setIdentityKey(const QString& identityKey);
    bool isOffered() const { return m_visible; }
    void dismiss();

private:
    void load();
    void build();
    QString preferenceKey() const { return kPreferencePrefix + m_identityKey; }

    Preferences* m_preferences;
    QString m_identityKey;
    bool m_visible = false;
    QWidget* m_card = nullptr;
};

// A square QR code of a text, drawn on a white rounded square with a margin around the code.
class QrCodeView final : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString& text, int codeSize, int margin, QWidget* parent = nullptr);
    // Modules per side; 0 when the text could not be encoded.
    int modules() const { return m_modules; }
    bool isDark(int x, int y) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<bool> m_dark;
    int m_modules = 0;
    int m_codeSize;
    int m_margin;
};

// "Share": a QR code of the public web page and a button that opens the donation page.
class SharePanel final : public QWidget {
    Q_OBJECT
public:
    // Empty addresses: this build has none (a line in place of the code; no donate button).
    SharePanel(ExternalLinkService* links, QString siteUrl, QString donationUrl, QWidget* parent = nullptr);

    // The build's addresses: ZYV_PUBLIC_SITE_URL and ZYV_DONATION_URL, the environment first.
    static QString configuredSiteUrl();
    static QString configuredDonationUrl();

    void openDonationLink();

private:
    ExternalLinkService* m_links;
    QString m_donationUrl;
};

} // namespace zyv
