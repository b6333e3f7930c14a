#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zyv {

class SettingsGroup;

// Where the page finds the bundled notices and the installed version; tests give their own.
struct AboutSources {
    // The text of an asset of the application; throws when it cannot be read.
    std::function<QCoro::Task<QByteArray>(QString)> loadAsset;
    // The installed version text and build number; throws when the platform cannot tell.
    std::function<QCoro::Task<std::pair<QString, QString>>()> installedVersion;

    static AboutSources application();
};

inline constexpr const char* kAttributionAsset = "docs/reference/Attribution.txt";

// Two rows, "App version" and "Build": "Loading..." until the platform answers, "Unavailable"
// when it cannot. Asked once for the life of the entry.
class InstalledAppVersionInfo : public QWidget {
    Q_OBJECT
public:
    InstalledAppVersionInfo(AboutSources sources, QWidget* parent = nullptr);
    QString versionText() const;
    QString buildText() const;

private:
    QLabel* m_version = nullptr;
    QLabel* m_build = nullptr;
};

// The entry that loads the full notices each time it is opened.
class FullAttributionTextTile : public QWidget {
    Q_OBJECT
public:
    FullAttributionTextTile(QString assetPath, AboutSources sources, QWidget* parent = nullptr);
    SettingsGroup* tile() const { return m_tile; }
    // What the entry shows now: the loading message, the failure paragraph or the notices.
    QString shownText() const;

private:
    void load();

    QString m_assetPath;
    AboutSources m_sources;
    SettingsGroup* m_tile = nullptr;
    QWidget* m_content = nullptr;
    int m_loads = 0;
};

// The About group: three nested tiles, the first open.
class AboutSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsPanel(AboutSources sources = AboutSources::application(), QWidget* parent = nullptr);
};

} // namespace zyv
