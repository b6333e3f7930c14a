/*
 * Keeps a stack of routes, shows the topmost page with the dialogs and sheets above it, and hands
 * a pusher the value its route ended with. A push stores a promise in the route, puts the route on
 * m_routes and attaches its widgets; a pop takes it off, hides the widgets, finishes the promise
 * and tells the observers. Destroying the Route then schedules its widgets for deletion.
 * layoutOverlays derives visibility, stacking and focus from m_routes after a push, replacement or
 * pop.
 */
#include "ui/navigator.h"

#include <algorithm>
#include <cmath>

#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Dims the pages under a dialog or sheet and holds its content.
class ModalOverlay : public QWidget {
public:
    ModalOverlay(Navigator* navigator, Route* route) : QWidget(navigator), m_navigator(navigator), m_route(route)
    {
        setObjectName(QStringLiteral("modalOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        // Reparenting makes the content die with the overlay, so ~Route has only the overlay to
        // delete. The content fills its own background because the overlay paints just a
        // translucent dim.
        route->content()->setParent(this);
        route->content()->setAutoFillBackground(true);
        route->content()->show();
    }

    void place()
    {
        setGeometry(m_navigator->rect());
        QWidget* content = m_route->content();
        if (!content)
            return;
        const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
        if (m_route->kind() == RouteKind::sheet) {
            // A sheet is at least 640 wide if the navigator allows it, and sits on the bottom
            // edge. In a 1000 by 800 navigator, a hint 400 wide with a height share of 0.95 asks
            // for 760, is capped at 800 - 48 = 752 and lands at x 180, y 48.
            const int w = std::min(width(), std::max(hint.width(), 640));
            const int wanted = m_route->heightShare() ? int(std::lround(height() * *m_route->heightShare()))
                                                      : std::max(hint.height(), 120);
            const int h = std::min(height() - 48, wanted);
            content->setGeometry((width() - w) / 2, height() - h, w, h);
        } else {
            const int w = std::min(width() - 48, std::max(hint.width(), 320));
            const int h = std::min(height() - 48, hint.height());
            content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 110));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        QWidget* content = m_route->content();
        if (content && !content->geometry().contains(event->position().toPoint()) && m_route->barrierDismissible())
            m_navigator->popRoute(m_route);
        // popRoute destroys the Route, but the overlay goes by deleteLater and still exists here.
        // Accepting keeps the press from propagating to the navigator.
        event->accept();
    }

private:
    Navigator* m_navigator;
    Route* m_route;
};

} // namespace

Route::Route(RouteSettings settings, RouteKind kind, QWidget* content, bool barrierDismissible)
    : m_settings(std::move(settings)), m_kind(kind), m_content(content), m_barrierDismissible(barrierDismissible)
{
}

// m_result is still set here only if popRoute did not finish it: the route was replaced, or its
// navigator was destroyed. Widgets go by deleteLater because a click inside them may be what ended
// the route.
Route::~Route()
{
    if (m_result) {
        // A route taken down with its navigator ends with no value; the future must carry one.
        m_result->addResult(QVariant());
        m_result->finish();
        m_result.reset();
    }
    if (m_host)
        m_host->deleteLater();
    else if (m_content)
        m_content->deleteLater();
}

Navigator::Navigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    // Awaiting pushers learn that their routes ended with no value.
    m_routes.clear();
}

// Observers are not owned and are called through raw pointers, so each must be removed before it
// dies.
void Navigator::addObserver(NavigatorObserver* observer)
{
    if (observer)
        m_observers.push_back(observer);
}

void Navigator::removeObserver(NavigatorObserver* observer)
{
    std::erase(m_observers, observer);
}

// The search starts at the parent, so passing a navigator finds the one around it, not itself.
// Only the nearest navigator counts: if the widget's branch has left it, the answer is null even
// with another navigator further out.
Navigator* Navigator::of(const QWidget* widget)
{
    const QWidget* below = widget;
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; below = w, w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w)) {
            // A route's page or overlay is a child of the navigator: `below` is the one holding the widget.
            const bool left = std::any_of(nav->m_left.begin(), nav->m_left.end(),
                                          [below](const QPointer<QWidget>& gone) { return gone.data() == below; });
            return left ? nullptr : nav;
        }
    }
    return nullptr;
}

const Route* Navigator::routeOf(const QWidget* content) const
{
    for (const auto& r : m_routes) {
        for (const QWidget* w = content; w; w = w->parentWidget()) {
            if (w == r->content())
                return r.get();
        }
    }
    return nullptr;
}

QWidget* Navigator::currentPage() const { return m_pages->currentWidget(); }

QCoro::Task<QVariant> Navigator::awaitResult(std::shared_ptr<QPromise<QVariant>> promise)
{
    QFuture<QVariant> future = promise->future();
    // Leaves the route as the promise's only owner, so a waiting pusher does not keep it alive.
    promise.reset();
    co_return co_await future;
}

// The route must already be in m_routes, because layoutOverlays picks the shown page and the
// visible overlays from that list.
void Navigator::attach(Route& route)
{
    route.m_navigator = this;
    if (route.isModal()) {
        auto* overlay = new ModalOverlay(this, &route);
        route.m_host = overlay;
        overlay->place();
        overlay->show();
        overlay->raise();
    } else {
        m_pages->addWidget(route.content());
    }
    layoutOverlays();
}

// Hides the route's widgets and records them for of(), without deleting them or laying out again:
// popRoute calls layoutOverlays itself, and pushReplacement gets it from attach.
void Navigator::detach(Route& route)
{
    std::erase_if(m_left, [](const QPointer<QWidget>& w) { return w.isNull(); });
    if (QWidget* held = route.m_host ? route.m_host.data() : route.content())
        m_left.emplace_back(held);
    if (!route.isModal() && route.content())
        m_pages->removeWidget(route.content());
    if (route.m_host)
        route.m_host->hide();
    else if (route.content())
        route.content()->hide();
}

void Navigator::layoutOverlays()
{
    // The last page is the one shown; dialogs above it stay visible in order, those under it hide.
    int lastPage = -1;
    for (int i = 0; i < static_cast<int>(m_routes.size()); ++i) {
        if (!m_routes[static_cast<size_t>(i)]->isModal())
            lastPage = i;
    }
    if (lastPage >= 0)
        m_pages->setCurrentWidget(m_routes[static_cast<size_t>(lastPage)]->content());
    for (int i = 0; i < static_cast<int>(m_routes.size()); ++i) {
        Route& r = *m_routes[static_cast<size_t>(i)];
        if (!r.m_host)
            continue;
        // With the stack page, dialog, page, sheet, lastPage is 2: the dialog at 1 hides and the
        // sheet at 3 shows. Raising in stack order leaves the topmost route in front.
        const bool visible = i > lastPage;
        static_cast<ModalOverlay*>(r.m_host.data())->place();
        r.m_host->setVisible(visible);
        if (visible)
            r.m_host->raise();
    }
    if (const Route* t = top(); t && t->content())
        t->content()->setFocus(Qt::OtherFocusReason);
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (auto& r : m_routes) {
        if (r->m_host)
            static_cast<ModalOverlay*>(r->m_host.data())->place();
    }
}

QCoro::Task<QVariant> Navigator::pushNamed(QString name, QVariant arguments)
{
    if (!m_factory)
        throw std::logic_error("navigator has no route factory");
    auto route = m_factory(RouteSettings{name, arguments});
    if (!route)
        co_return QVariant();
    co_return co_await push(std::move(route));
}

QCoro::Task<QVariant> Navigator::push(std::unique_ptr<Route> route)
{
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    route->m_result = promise;
    // Read before the push, or the route would be reported as its own predecessor. The reference
    // below stays valid when the vector grows, since the Route itself lives on the heap.
    const Route* previous = top();
    Route& r = *route;
    m_routes.push_back(std::move(route));
    attach(r);
    for (auto* o : m_observers)
        o->didPush(r, previous);
    emit routesChanged();
    co_return co_await awaitResult(std::move(promise));
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(QString name, QVariant arguments)
{
    if (!m_factory)
        throw std::logic_error("navigator has no route factory");
    auto fresh = m_factory(RouteSettings{name, arguments});
    if (!fresh)
        co_return QVariant();
    co_return co_await pushReplacement(std::move(fresh));
}

QCoro::Task<QVariant> Navigator::pushReplacement(std::unique_ptr<Route> fresh)
{
    // The old route stays alive until the observers and routesChanged have run, since didReplace
    // gets its pointer. On an empty stack it is null, and this acts as a push reported through
    // didReplace.
    std::unique_ptr<Route> old = m_routes.empty() ? nullptr : takeTop();
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    fresh->m_result = promise;
    Route& r = *fresh;
    m_routes.push_back(std::move(fresh));
    attach(r);
    for (auto* o : m_observers)
        o->didReplace(&r, old.get());
    emit routesChanged();
    // The replaced route's awaiter completes with no value.
    old.reset();
    co_return co_await awaitResult(std::move(promise));
}

void Navigator::popUntil(const std::function<bool(const Route&)>& keep)
{
    while (m_routes.size() > 1 && !keep(*m_routes.back()))
        pop();
}

std::unique_ptr<Route> Navigator::takeTop()
{
    std::unique_ptr<Route> route = std::move(m_routes.back());
    m_routes.pop_back();
    detach(*route);
    return route;
}

void Navigator::pop(QVariant result)
{
    if (m_routes.empty())
        return;
    popRoute(m_routes.back().get(), std::move(result));
}

// The target is only compared by address, so a pointer to a route already gone, as from a second
// click on a dialog button, does nothing. The stack is updated and laid out before the result is
// delivered and the observers are told, so both meet the new state.
void Navigator::popRoute(const Route* target, QVariant result)
{
    auto it = std::find_if(m_routes.begin(), m_routes.end(), [target](const auto& r) { return r.get() == target; });
    if (it == m_routes.end())
        return;
    const bool wasTop = std::next(it) == m_routes.end();
    std::unique_ptr<Route> route = std::move(*it);
    m_routes.erase(it);
    detach(*route);
    layoutOverlays();
    if (route->m_result) {
        route->m_result->addResult(result);
        route->m_result->finish();
        // Cleared so that ~Route does not add a second, empty result.
        route->m_result.reset();
    }
    // After the erase this is the new top; for a route removed from the middle it is the route
    // that was on top all along.
    const Route* previous = top();
    for (auto* o : m_observers) {
        if (wasTop)
            o->didPop(*route, previous);
        else
            o->didRemove(*route, previous);
    }
    emit routesChanged();
}

QCoro::Task<bool> Navigator::maybePop(QVariant result)
{
    if (m_routes.empty())
        co_return false;
    QPointer<Navigator> self(this);
    const Route* target = m_routes.back().get();
    if (auto* guard = dynamic_cast<PopGuard*>(target->content())) {
        // The navigator may be destroyed during this wait, which self detects. The target may be
        // gone too, so afterwards it is only compared, not read.
        const bool allowed = co_await guard->willPop();
        if (!self || !allowed)
            co_return false;
        // The guard may have changed the stack meanwhile.
        if (self->m_routes.empty() || self->m_routes.back().get() != target)
            co_return false;
    } else if (m_routes.size() == 1) {
        // An unguarded last route stays. A guarded one is popped even when it is alone, if willPop
        // allows it.
        co_return false;
    }
    self->popRoute(target, std::move(result));
    co_return true;
}

// ---- dialogs ----

QLabel* dialogTitleLabel(const QString& title, QWidget* parent)
{
    auto* titleLabel = new QLabel(title, parent);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont f = titleLabel->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    titleLabel->setFont(f);
    return titleLabel;
}

QCoro::Task<QVariant> showAppDialog(QWidget* context, QString title, QString message, std::vector<DialogAction> actions,
                                    QString name)
{
    // Checked first because of() looks only at parents and would skip a navigator passed as the
    // context. With no navigator the dialog is not shown and the task ends with an empty value.
    Navigator* nav = qobject_cast<Navigator*>(context);
    if (!nav)
        nav = Navigator::of(context);
    if (!nav)
        co_return QVariant();
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("appDialog"));
    box->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(dialogTitleLabel(title));
    if (!message.isEmpty()) {
        auto* messageLabel = new QLabel(message);
        messageLabel->setObjectName(QStringLiteral("dialogMessage"));
        messageLabel->setTextFormat(Qt::PlainText);
        messageLabel->setWordWrap(true);
        layout->addWidget(messageLabel);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto route = std::make_unique<Route>(RouteSettings{name, {}}, RouteKind::dialog, box);
    Route* routePtr = route.get();
    for (const auto& action : actions) {
        // The app's own buttons, as every other dialog has: the answer that goes ahead filled.
        auto* button = new AppButton(action.label, QString(),
                                     action.primary ? AppButton::Style::filled : AppButton::Style::text);
        button->setObjectName(QStringLiteral("dialogAction"));
        button->setDefault(action.primary);
        buttons->addWidget(button);
        // The route pointer is just a key for popRoute. With nav as the context object, the
        // connection ends if the navigator is destroyed.
        QObject::connect(button, &QPushButton::clicked, nav,
                         [nav, routePtr, value = action.value] { nav->popRoute(routePtr, value); });
    }
    co_return co_await nav->push(std::move(route));
}

} // namespace zyv

#include "moc_navigator.cpp"
