#include "app/screenshot_hook.h"

#include "app/app_component.h"
#include "ui/navigator.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_data_enums.h"
#include "features/read/verse_screen.h"
#include "platform/async/spawn.h"
#include "settings/settings_section.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <cstdio>

namespace zyv {

namespace {

// "/forms-explorer?strongsKey=H1254A&language=hebrew" opens the Forms Explorer with those
// arguments (also wordId, lexiconId, morphology); "/lexicon?strongsKey=H1254A" opens the Lexicon
// on that entry; any other route name is pushed as it stands.
RouteSettings screenshotRoute(const QString& route)
{
    const QUrl url(route);
    // "/settings?section=read" opens the settings page with that group expanded.
    if (url.path() == routes::settings && url.hasQuery()) {
        const QString name = QUrlQuery(url).queryItemValue(QStringLiteral("section"));
        const std::pair<const char*, SettingsSection> sections[] = {
            {"app", SettingsSection::app},     {"read", SettingsSection::read},   {"account", SettingsSection::home},
            {"learn", SettingsSection::learn}, {"play", SettingsSection::play},   {"discuss", SettingsSection::discuss},
            {"about", SettingsSection::about}};
        for (const auto& [text, section] : sections) {
            if (name == QLatin1String(text))
                return {routes::settings, QVariant::fromValue(section)};
        }
    }
    if ((url.path() != routes::formsExplorer && url.path() != routes::lexicon) || !url.hasQuery())
        return {route, {}};
    const QUrlQuery query(url);
    if (url.path() == routes::lexicon)
        return {routes::lexicon, query.queryItemValue(QStringLiteral("strongsKey"), QUrl::FullyDecoded)};
    FormsExplorerRouteArgs args;
    auto text = [&query](const char* key) -> std::optional<QString> {
        const QString k = QString::fromLatin1(key);
        if (!query.hasQueryItem(k))
            return std::nullopt;
        return query.queryItemValue(k, QUrl::FullyDecoded);
    };
    auto number = [&text](const char* key) -> std::optional<int64_t> {
        bool ok = false;
        const qlonglong n = text(key).value_or(QString()).toLongLong(&ok);
        return ok ? std::optional<int64_t>(n) : std::nullopt;
    };
    args.strongsKey = text("strongsKey");
    args.morphology = text("morphology");
    args.wordId = number("wordId");
    args.lexiconId = number("lexiconId");
    if (auto language = text("language")) {
        for (auto l : {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek}) {
            if (toWireId(l) == *language)
                args.language = l;
        }
    }
    return {routes::formsExplorer, QVariant::fromValue(args)};
}

} // namespace

void scheduleScreenshotIfRequested(QWidget* window, AppComponent& root)
{
    const QString file = qEnvironmentVariable("ZYV_SCREENSHOT");
    if (file.isEmpty())
        return;
    const QString route = qEnvironmentVariable("ZYV_SCREENSHOT_ROUTE");
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("ZYV_SCREENSHOT_DELAY_MS", &ok);
    if (!ok)
        delay = 1500;
    QPointer<QWidget> target(window);
    QPointer<AppComponent> component(&root);
    if (!route.isEmpty()) {
        QTimer::singleShot(200, window, [component, route] {
            if (!component)
                return;
            const RouteSettings settings = screenshotRoute(route);
            spawn(component->navigator().pushNamed(settings.name, settings.arguments), "screenshot route");
        });
    }
    // "versions" opens the Read screen's Versions tab, "english-chapter" its English chapter dialog.
    const QString reader = qEnvironmentVariable("ZYV_SCREENSHOT_READER");
    if (!reader.isEmpty()) {
        QTimer::singleShot(delay / 2, window, [target, reader] {
            auto* screen = target ? target->findChild<VerseScreen*>() : nullptr;
            if (!screen || !screen->currentVerse())
                return;
            if (reader == QLatin1String("versions"))
                screen->selectCurrentVerseEnglish();
            else if (const auto actions = screen->chapterTextActions(*screen->currentVerse()); !actions.empty())
                spawn(actions.front().onSelected(screen), "screenshot English chapter");
        });
    }
    QTimer::singleShot(delay, window, [target, file, component] {
        if (!target)
            return;
        const bool saved = target->grab().save(file, "PNG");
        std::fprintf(stderr, "screenshot %s: %s\n", saved ? "saved" : "failed", qPrintable(file));
        const Route* top = component ? component->navigator().top() : nullptr;
        const QWidget* page = top ? top->content() : nullptr;
        std::fprintf(stderr, "page=%s\n", page ? page->metaObject()->className() : "none");
        QApplication::exit(saved ? 0 : 1);
    });
}

} // namespace zyv
