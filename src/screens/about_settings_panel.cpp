/*
 * Builds the About page as nested collapsible groups and fills in the two parts that come from
 * outside: the installed version and the full licence notices. Both are fetched through the
 * functions in AboutSources by coroutines that hold their widget in a QPointer, since the page may
 * be gone when the answer arrives. The version is asked once, at construction; the notices are
 * asked for at each opening, and a counter lets only the newest request change what is shown.
 */
#include "screens/about_settings_panel.h"

#include "core/sync/resource_model.h"
#include "platform/assets/asset_bundle.h"
#include "platform/async/spawn.h"
#include "screens/settings_group.h"
#include "shared/widgets/loading_message.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Shown alike when the loader throws, is not set, or returns nothing but white space.
const QString kFailed = QStringLiteral("Full license text could not be loaded.");

// One licence entry of the page. The pointers refer to string literals, which the panel decodes as
// UTF-8 when it builds the entry.
struct Attribution {
    const char* title;
    const char* licence;
    const char* text;
};

// The sources this build is made from, with their licences.
const Attribution kAttributions[] = {
    {"Hebrew Bible text and morphology", "Public domain and CC BY 4.0",
     "The Hebrew and Aramaic text is the Westminster Leningrad Codex, in the public domain.\n\n"
     "Lemmas and morphology come from the Open Scriptures Hebrew Bible, used under the Creative Commons "
     "Attribution 4.0 International License (CC BY 4.0). Changes were made for integration and display."},
    {"MorphGNT over the SBLGNT", "CC BY-SA 3.0",
     "Greek New Testament parsing and lemmas come from MorphGNT, licensed under the Creative Commons "
     "Attribution-ShareAlike 3.0 License (CC BY-SA 3.0), over the text of the SBL Greek New Testament.\n\n"
     "Changes were made for integration and display."},
    {"Strong's dictionaries", "Public domain",
     "The Hebrew and Greek lexicon entries are Strong's dictionaries, in the public domain."},
    {"King James Version", "Public domain", "The English text of the King James Version is in the public domain."},
    {"World English Bible", "Public domain",
     "The English text of the World English Bible is in the public domain. \"World English Bible\" is a "
     "trademark: a changed text does not carry the name."},
    {"Section headings", "Public domain",
     "Section headings are the chapter outlines of Matthew Henry's Concise Commentary, in the public domain "
     "(\"Public Domain--Copy Freely\")."},
    {"Material Design icons", "Apache License 2.0",
     "Icons are drawn from the Material Design icon font by Google, used under the Apache License, Version 2.0."},
};

// Returns the row and hands its value label back through the reference, so that the caller can
// replace "Loading..." later. Qt's parent chain owns both.
QWidget* keyValue(const QString& key, QLabel*& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(key, row);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // Each row has a grid of its own, so a fixed width is what lines up the values of different
    // rows.
    label->setFixedWidth(116);
    value = new QLabel(QStringLiteral("Loading..."), row);
    // The value comes from outside, so markup in it must show as typed characters.
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label, 0, 0);
    layout->addWidget(value, 0, 1);
    layout->setColumnStretch(1, 1);
    return row;
}

} // namespace

// Both functions are coroutines that never suspend, so an answer can be ready at once. The key is
// taken by value, which keeps it alive in the coroutine's own frame.
AboutSources AboutSources::application()
{
    AboutSources s;
    s.loadAsset = [](QString key) -> QCoro::Task<QByteArray> { co_return AssetBundle::load(key); };
    s.installedVersion = []() -> QCoro::Task<std::pair<QString, QString>> {
        co_return std::pair{InstalledAppVersion::packageVersion(), InstalledAppVersion::packageBuildNumber()};
    };
    return s;
}

// The rows are made before the request starts, because the answer may come without any wait and is
// written straight into m_version and m_build.
InstalledAppVersionInfo::InstalledAppVersionInfo(AboutSources sources, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("installedAppVersionInfo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(keyValue(QStringLiteral("App version"), m_version, this));
    layout->addWidget(keyValue(QStringLiteral("Build"), m_build, this));
    // With no source to ask, both rows keep "Loading...".
    if (!sources.installedVersion)
        return;
    // The lambda captures nothing and takes its state as parameters: these are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    spawn([](QPointer<InstalledAppVersionInfo> self, AboutSources sources) -> QCoro::Task<> {
        std::optional<std::pair<QString, QString>> info;
        try {
            // A throw leaves info empty, and then both rows read "Unavailable"; the pair is never
            // shown by half.
            info = co_await sources.installedVersion();
        } catch (const std::exception&) {
        }
        // The widget may have been deleted during the wait, and its labels with it.
        if (!self)
            co_return;
        self->m_version->setText(info ? info->first : QStringLiteral("Unavailable"));
        self->m_build->setText(info ? info->second : QStringLiteral("Unavailable"));
    }(this, std::move(sources)), "installed version");
}

QString InstalledAppVersionInfo::versionText() const { return m_version->text(); }

QString InstalledAppVersionInfo::buildText() const { return m_build->text(); }

// The group starts closed and nothing is read until it is opened. Closing it leaves the content in
// place; the next opening replaces it.
FullAttributionTextTile::FullAttributionTextTile(QString assetPath, AboutSources sources, QWidget* parent)
    : QWidget(parent), m_assetPath(std::move(assetPath)), m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("fullAttributionText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tile = new SettingsGroup(QStringLiteral("Full license text"), QString(), false, this, true,
                               QStringLiteral("Bundled reference notices and license terms"));
    layout->addWidget(m_tile);
    connect(m_tile, &SettingsGroup::expandedChanged, this, [this](bool open) {
        if (open)
            load();
    });
}

// Puts the loading message in place at once, then swaps it for the notices or the failure
// paragraph. m_content is the one widget shown, and each swap deletes the old one first, which
// also takes it out of its layout.
void FullAttributionTextTile::load()
{
    delete m_content;
    m_content = new LoadingMessage(QStringLiteral("Loading license text..."), true, this);
    m_tile->addWidget(m_content);
    // Numbers this request. If the tile is opened, closed and opened again before the first
    // answer, that answer carries 1 while m_loads is 2, and it is dropped.
    const int load = ++m_loads;
    spawn([](QPointer<FullAttributionTextTile> self, int load) -> QCoro::Task<> {
        QString text;
        try {
            if (self->m_sources.loadAsset)
                text = QString::fromUtf8(co_await self->m_sources.loadAsset(self->m_assetPath));
        } catch (const std::exception&) {
        }
        // The pointer must be tested first, since m_loads belongs to the widget.
        if (!self || load != self->m_loads)
            co_return;
        delete self->m_content;
        // Trimming serves the test alone; the notices are shown with their white space as loaded.
        if (text.trimmed().isEmpty()) {
            self->m_content = settingsParagraph(kFailed, self);
        } else {
            auto* area = new QScrollArea(self);
            area->setWidgetResizable(true);
            // Longer notices scroll inside the tile instead of stretching the page.
            area->setMaximumHeight(360);
            area->setWidget(settingsParagraph(text, area, true));
            self->m_content = area;
        }
        self->m_tile->addWidget(self->m_content);
    }(this, load), "attribution text");
}

// Tells the state from the type of m_content, so a new kind of content in load needs a branch here
// too. Before the first opening the result is empty.
QString FullAttributionTextTile::shownText() const
{
    if (!m_content)
        return QString();
    if (auto* loading = qobject_cast<LoadingMessage*>(m_content))
        return loading->message();
    if (auto* label = qobject_cast<QLabel*>(m_content))
        return label->text();
    // The cast is unchecked and relies on load, which puts a settingsParagraph label in the scroll
    // area.
    if (auto* area = qobject_cast<QScrollArea*>(m_content))
        return static_cast<QLabel*>(area->widget())->text();
    return QString();
}

// Builds the whole page at once, closed groups included. The sources are copied into the two
// widgets that fetch, so neither depends on the panel's argument.
AboutSettingsPanel::AboutSettingsPanel(AboutSources sources, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutSettingsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* about = new SettingsGroup(QStringLiteral("About Morrowlark"), QStringLiteral("info"), true, this, true);
    about->addWidget(settingsParagraph(QStringLiteral(
        "Morrowlark helps users learn to read, hear, study, and remember Scripture in Hebrew, Aramaic, and Greek."), about));
    about->addWidget(settingsParagraph(
        QStringLiteral("It brings together Bible reading, lexicons, maps, timelines, lessons, games, audio, discussion, "
                       "and progress tracking in one connected learning environment."),
        about));
    about->addWidget(settingsParagraph(
        QStringLiteral("The app emphasizes repeated exposure, original-language typography, audio reinforcement, "
                       "Scripture context, and links between words, places, people, events, and passages."),
        about));
    layout->addWidget(about);

    auto* app = new SettingsGroup(QStringLiteral("About this app"), QStringLiteral("smartphone"), false, this, true);
    app->addWidget(settingsParagraph(
        QStringLiteral("Morrowlark is currently in beta preparation. Features, data, and learning tools are actively "
                       "being tested and refined."),
        app));
    // Created with the page, so the version is asked for even while this group is still closed.
    app->addWidget(new InstalledAppVersionInfo(sources, app));
    app->addWidget(settingsParagraph(
        QStringLiteral("For support, feedback, bug reports, or data corrections, use the in-app discussion and "
                       "suggestion tools where available."),
        app));
    layout->addWidget(app);

    auto* data = new SettingsGroup(QStringLiteral("Data and licenses"), QStringLiteral("gavel"), false, this, true);
    data->addWidget(settingsParagraph(
        QStringLiteral("Morrowlark uses biblical language and reference data derived in part from the sources below. "
                       "These providers do not sponsor or endorse Morrowlark."),
        data));
    for (const auto& a : kAttributions) {
        auto* entry = new SettingsGroup(QString::fromUtf8(a.title), QString(), false, data, true,
                                        QString::fromUtf8(a.licence));
        // The entries share this name, so a search by it finds one for each row of kAttributions.
        entry->setObjectName(QStringLiteral("licenseAttribution"));
        entry->addWidget(settingsParagraph(QString::fromUtf8(a.text), entry));
        data->addWidget(entry);
    }
    data->addWidget(new FullAttributionTextTile(QString::fromLatin1(kAttributionAsset), sources, data));
    layout->addWidget(data);
}

} // namespace zyv

#include "moc_about_settings_panel.cpp"
