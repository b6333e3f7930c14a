#pragma once

// Header only, like the shell's harness: a test that includes it links the ui layer and no more.
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "ui/app_frame.h"
#include "ui/app_style.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "ui/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace zyv::test {

// What tests ask of the frame in a harness's window, whichever frame the harness built.
class FrameDriver {
public:
    Navigator& navigator() const { return m_frame->navigator(); }
    QString snackText() const { return m_frame->snackBar().currentText(); }

    // Pushes a route without waiting for it to be popped; the push itself is immediate.
    void push(const QString& name, const QVariant& args = {})
    {
        spawnPush(navigator(), name, args);
        QCoreApplication::processEvents();
    }
    static void spawnPush(Navigator& nav, QString name, QVariant args)
    {
        spawn(nav.pushNamed(std::move(name), std::move(args)), "test push");
    }

    QWidget* top() const { return navigator().top() ? navigator().top()->content() : nullptr; }

protected:
    // Lets `frame` fill `window` and shows the window at `size`.
    void showFrame(QWidget& window, AppFrame* frame, QSize size)
    {
        m_frame = frame;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        window.resize(size);
        window.show();
    }

private:
    AppFrame* m_frame = nullptr;
};

// The display settings, and with them the theme, as both harnesses register them.
inline void addDisplaySettings(ServiceContainer& services)
{
    services.addNotifying<DisplaySettings>(entries::kDisplaySettings, [](ServiceContainer&) { return std::make_shared<DisplaySettings>(); });
}

// The frame kit's frame without the application: the navigator with the snack bar host over it and
// the theme of the display settings, when there are any. A route pushed by name is a blank page
// that keeps its name and arguments, for the widget under test to sit on.
class TestFrame final : public AppFrame {
public:
    TestFrame(ServiceContainer& services, QWidget* parent) : AppFrame(parent), m_services(services)
    {
        setAutoFillBackground(true);
        AppStyle::install();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(this);
        layout->addWidget(m_navigator);
        m_snackBar = new SnackBarHost(this);
        m_navigator->setRouteFactory([](const RouteSettings& settings) {
            return std::make_unique<Route>(settings, RouteKind::page, new QWidget);
        });
        if (auto* settings = services.find<DisplaySettings>()) {
            // At once, without the shell's cross-fade: a picture taken next shows the new theme.
            connect(settings, &ChangeNotifier::changed, this, [this, settings] { applyTheme(*settings); });
            applyTheme(*settings);
        }
    }

    Navigator& navigator() const override { return *m_navigator; }
    SnackBarHost& snackBar() const override { return *m_snackBar; }
    ServiceContainer& services() const override { return m_services; }

private:
    void applyTheme(const DisplaySettings& settings)
    {
        const ThemeData theme = AppTheme::current(settings);
        AppTheme::setActive(theme);
        window()->setPalette(theme.palette);
    }

    ServiceContainer& m_services;
    Navigator* m_navigator = nullptr;
    SnackBarHost* m_snackBar = nullptr;
};

// A TestFrame in a shown window over a container the test fills with `more`; `displaySettings`
// registers the display settings first (entry 9, as in the application).
struct FrameHarness : FrameDriver {
    // The theme is applied at once; a little time lets the window repaint.
    static constexpr int kThemeSettleMs = 50;

    ServiceContainer services;
    QWidget window;
    AppFrame* frame = nullptr;

    explicit FrameHarness(std::function<void(ServiceContainer&)> more = {}, QSize size = QSize(1000, 700),
                          bool displaySettings = false)
    {
        if (displaySettings)
            addDisplaySettings(services);
        if (more)
            more(services);
        frame = new TestFrame(services, &window);
        showFrame(window, frame, size);
    }

    ~FrameHarness() { delete frame; }
};

// The window as shown, with the popups (menus) open over it drawn in.
inline QImage grabWithPopups(QWidget& window)
{
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible() && top->windowType() == Qt::Popup)
            painter.drawPixmap(window.mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
    }
    return image;
}

// The colour of most pixels of a picture.
inline QColor commonestColor(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            ++counts[line[x]];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor::fromRgb(best);
}

// With ZYV_TEST_SHOTS naming a folder, saves `<name>-light.png` and `<name>-dark.png` of the
// harness's window: `show` brings the state to picture (it runs once per theme) and `hide` takes it
// down again. Needs a harness made with display settings.
template <class Harness>
void saveThemeShots(Harness& harness, const QString& name, const std::function<void()>& show,
                    const std::function<void()>& hide = {})
{
    const QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    auto* settings = harness.services.template find<DisplaySettings>();
    if (folder.isEmpty() || !settings)
        return;
    QDir().mkpath(folder);
    for (const auto& [preference, suffix] : {std::pair{AppThemePreference::light, "light"},
                                             std::pair{AppThemePreference::dark, "dark"}}) {
        settings->setThemePreference(preference);
        QTest::qWait(Harness::kThemeSettleMs);
        show();
        QTest::qWait(150);
        const QImage picture = grabWithPopups(harness.window);
        // A picture named for a theme shows it: its page (the commonest colour) is light or dark.
        const bool lightPage = commonestColor(picture).lightnessF() >= 0.5;
        QTest::qVerify(lightPage == (preference == AppThemePreference::light), "page of the picture",
                       qPrintable(name + "-" + suffix + " shows " + commonestColor(picture).name()), __FILE__, __LINE__);
        picture.save(QDir(folder).filePath(name + "-" + suffix + ".png"));
        if (hide)
            hide();
        QCoreApplication::processEvents();
    }
}

} // namespace zyv::test
