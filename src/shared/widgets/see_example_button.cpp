/*
 * Each press runs one coroutine: it marks the button busy, reports the start, puts up a progress
 * dialog, awaits the vocabulary search, and then either opens the reader or shows a snack bar
 * message. The coroutine can outlive the button, so what it needs for the search sits in locals,
 * and after the search the members are touched only behind a guarded pointer. The busy flag ties
 * the parts together: it blocks a second search and disables the button until the visit ends.
 */
#include "shared/widgets/see_example_button.h"

#include "platform/log/log_categories.h"
#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "core/links/app_link_resolver.h"
#include "shared/widgets/reader_vocabulary.h"
#include "platform/async/spawn.h"
#include "shared/widgets/loading_message.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// The spinner shown while the example is searched; neither a click outside nor Escape closes it.
class ExampleProgressDialog final : public QFrame, public PopGuard {
public:
    ExampleProgressDialog()
    {
        setObjectName(QStringLiteral("seeExampleProgress"));
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->addWidget(new LoadingMessage(QStringLiteral("Finding a short example...")));
    }
    QCoro::Task<bool> willPop() override { co_return false; }
};

} // namespace

SeeExampleButton::SeeExampleButton(BibleRepository* repository, QString strongsKey, std::function<void()> onStart,
                                   std::function<void(std::chrono::milliseconds)> onEnd, QWidget* parent)
    : AppButton(QStringLiteral("See Example"), QStringLiteral("menu_book"), AppButton::Style::text, parent),
      m_repository(repository), m_key(std::move(strongsKey)), m_onStart(std::move(onStart)),
      m_onEnd(std::move(onEnd))
{
    setObjectName(QStringLiteral("seeExampleButton"));
    connect(this, &QPushButton::clicked, this, [this] { spawn(showExample(), "see example"); });
    refresh();
}

void SeeExampleButton::setStrongsKey(QString strongsKey)
{
    m_key = std::move(strongsKey);
    refresh();
}

void SeeExampleButton::refresh()
{
    // The same three conditions that showExample checks on entry, so a button that looks enabled
    // does start a search.
    setEnabled(!m_busy && !m_key.trimmed().isEmpty() && m_repository);
}

QCoro::Task<> SeeExampleButton::showExample()
{
    // Copied into the coroutine's own frame, so setStrongsKey can change m_key during the search
    // without altering this lookup.
    const QString key = m_key.trimmed();
    if (m_busy || key.isEmpty() || !m_repository)
        co_return;
    QPointer<SeeExampleButton> self(this);
    BibleRepository* repository = m_repository;
    m_busy = true;
    refresh();
    const Clock clock = m_clock ? m_clock : [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    const std::chrono::milliseconds startedAt = clock();
    if (m_onStart)
        m_onStart();

    QPointer<Navigator> navigator = Navigator::of(this);
    QPointer<QWidget> dialog;
    if (navigator) {
        auto* box = new ExampleProgressDialog;
        dialog = box;
        spawn(navigator->push(std::make_unique<Route>(RouteSettings{kProgressRouteName, {}}, RouteKind::dialog, box,
                                                      /*barrierDismissible=*/false)),
              "example progress");
    }
    // Uses only locals of the coroutine, so it works after the button is gone; once the dialog or
    // its route has gone, another call does nothing.
    const auto closeDialog = [&navigator, &dialog] {
        if (navigator && dialog)
            if (const Route* route = navigator->routeOf(dialog))
                navigator->popRoute(route);
    };

    bool failed = false;
    try {
        const auto example = co_await findVocabularyExample(repository, key);
        closeDialog();
        if (self) {
            // Looked up again: the button's page may have left the stack during the search.
            Navigator* reader = Navigator::of(self);
            if (!example)
                SnackBarHost::show(self, QStringLiteral("No Bible example is available for this word."));
            else if (reader)
                co_await reader->pushNamed(routes::read, QVariant::fromValue(*example));
        }
    } catch (const std::exception& e) {
        qCWarning(lcUi, "Finding an example failed: %s", e.what());
        // The handler just records the failure; the message waits until the dialog is closed and
        // the button is known to exist.
        failed = true;
    }
    // The dialog never outlives the search, whether or not the button is still there.
    closeDialog();
    if (!self)
        co_return;
    if (failed)
        SnackBarHost::show(self, QStringLiteral("Unable to load an example. Please try again."));
    // Runs after a failed or empty search too. A supplied clock may step back, so the time is held
    // at zero or more: from 5000 to 4800 reports 0, not -200.
    if (m_onEnd)
        m_onEnd(std::max(std::chrono::milliseconds(0), clock() - startedAt));
    m_busy = false;
    refresh();
}

} // namespace zyv

#include "moc_see_example_button.cpp"
