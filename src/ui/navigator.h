#pragma once

#include <optional>

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStackedLayout>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace zyv {

enum class RouteKind { page, dialog, sheet };

struct RouteSettings {
    QString name;
    QVariant arguments;
};

class Navigator;

// One entry of the page stack: a page, or a dialog or sheet shown over the pages. Whoever pushed it
// can await the value it is popped with.
class Route {
public:
    Route(RouteSettings settings, RouteKind kind, QWidget* content, bool barrierDismissible = true);
    ~Route();
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    const RouteSettings& settings() const { return m_settings; }
    const QString& name() const { return m_settings.name; }
    const QVariant& arguments() const { return m_settings.arguments; }
    RouteKind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    // A sheet drawn at this share of the navigator's height (a tall list) instead of its size hint.
    void setHeightShare(double share) { m_heightShare = share; }
    std::optional<double> heightShare() const { return m_heightShare; }
    bool isModal() const { return m_kind != RouteKind::page; }
    Navigator* navigator() const { return m_navigator; }

private:
    friend class Navigator;
    RouteSettings m_settings;
    RouteKind m_kind;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_host;   // the overlay of a dialog or sheet
    bool m_barrierDismissible;
    std::optional<double> m_heightShare;
    Navigator* m_navigator = nullptr;
    std::shared_ptr<QPromise<QVariant>> m_result;
};

// A page that may refuse or confirm being popped (the shell asks before leaving the app).
class PopGuard {
public:
    virtual ~PopGuard() = default;
    virtual QCoro::Task<bool> willPop() = 0;
};

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const Route& route, const Route* previous) { (void)route; (void)previous; }
    virtual void didPop(const Route& route, const Route* previous) { (void)route; (void)previous; }
    virtual void didRemove(const Route& route, const Route* previous) { (void)route; (void)previous; }
    virtual void didReplace(const Route* newRoute, const Route* oldRoute) { (void)newRoute; (void)oldRoute; }
};

// The routed page stack. Pages are stacked; dialogs and sheets are routes drawn over the pages
// inside the navigator's area. Routes are made by name through the route factory.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using RouteFactory = std::function<std::unique_ptr<Route>(const RouteSettings&)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void setRouteFactory(RouteFactory factory) { m_factory = std::move(factory); }
    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

    // Pushes a route made by name; the task ends with the value the route is popped with.
    QCoro::Task<QVariant> pushNamed(QString name, QVariant arguments = {});
    QCoro::Task<QVariant> push(std::unique_ptr<Route> route);
    QCoro::Task<QVariant> pushReplacementNamed(QString name, QVariant arguments = {});
    // Replaces the top route; the replaced route's awaiter completes with no value.
    QCoro::Task<QVariant> pushReplacement(std::unique_ptr<Route> route);
    // Pops routes without asking them until `keep` holds for the top route or only the first is left.
    void popUntil(const std::function<bool(const Route&)>& keep);
    // Pops the top route without asking it.
    void pop(QVariant result = {});
    // Pops the top route if its page allows it (the path of Escape and the platform's back).
    QCoro::Task<bool> maybePop(QVariant result = {});
    // Pops the given route wherever it is (a dialog closing itself).
    void popRoute(const Route* route, QVariant result = {});

    bool canPop() const { return m_routes.size() > 1; }
    int depth() const { return static_cast<int>(m_routes.size()); }
    const Route* top() const { return m_routes.empty() ? nullptr : m_routes.back().get(); }
    const Route* routeAt(int index) const { return m_routes.at(static_cast<size_t>(index)).get(); }
    const Route* routeOf(const QWidget* content) const;
    QWidget* currentPage() const;

    // The navigator that holds a widget, or null. A route taken off the stack keeps its widgets
    // until their deferred delete; for them it is null too, so that work resuming after an await
    // (a reply, a timer, a dialog) cannot open a route over the page below.
    static Navigator* of(const QWidget* widget);

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Route> takeTop();
    void attach(Route& route);
    void detach(Route& route);
    void layoutOverlays();
    QCoro::Task<QVariant> awaitResult(std::shared_ptr<QPromise<QVariant>> promise);

    RouteFactory m_factory;
    QStackedLayout* m_pages = nullptr;
    std::vector<std::unique_ptr<Route>> m_routes;
    std::vector<NavigatorObserver*> m_observers;
    // The widgets of routes that left the stack, until they are deleted.
    std::vector<QPointer<QWidget>> m_left;
};

// The title line of a dialog: bold, 1.3 times the body text, plain text.
QLabel* dialogTitleLabel(const QString& title, QWidget* parent = nullptr);

// Shows a dialog route with a title, a message and buttons; the result is the chosen button's value
// (none when dismissed).
struct DialogAction {
    QString label;
    QVariant value;
    bool primary = false;
};
QCoro::Task<QVariant> showAppDialog(QWidget* context, QString title, QString message, std::vector<DialogAction> actions,
                                    QString name = QStringLiteral("dialog"));

} // namespace zyv
