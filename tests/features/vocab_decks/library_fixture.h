#pragma once

#include "core/auth/access_token_store.h"
#include "core/links/app_link_resolver.h"
#include "features/vocab_decks/vocab_deck_library_screen.h"
#include "platform/async/spawn.h"
#include "platform/credentials/credential_store.h"
#include "support/deck_services_fixture.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace zyv::test {

// The deck library on a page of the test frame, over the real deck services, with a fake server
// for sharing and the in-memory credential store (signed out until `signIn`).
struct LibraryFixture {
    FakeHttpServer server;
    DeckServices decks{server.baseUrl()};
    FrameHarness app;
    VocabDeckLibraryScreen* screen = nullptr;
    std::unique_ptr<QSignalSpy> loads;

    explicit LibraryFixture(QSize size = QSize(1000, 700))
        : app([this](ServiceContainer& c) { decks.registerIn(c); }, size)
    {
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    }

    void signIn() { runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("tok"))); }

    VocabDeckLibraryScreen* open(VocabDeckRouteArgs args = {})
    {
        screen = new VocabDeckLibraryScreen(app.services, QVariant::fromValue(args));
        loads = std::make_unique<QSignalSpy>(screen, &VocabDeckLibraryScreen::loaded);
        spawn(app.navigator().push(std::make_unique<Route>(RouteSettings{routes::vocabDecks, {}}, RouteKind::page, screen)),
              "library page");
        waitUntil([this] { return loads->count() > 0 && !screen->isLoading(); });
        return screen;
    }

    // Waits for the next load after `before` loads to be shown.
    bool reloaded(qsizetype before)
    {
        return waitUntil([this, before] { return loads->count() > before && !screen->isLoading(); });
    }

    QString topRoute() const { return app.navigator().top() ? app.navigator().top()->name() : QString(); }

    template <typename T>
    T* dialog(const QString& routeName)
    {
        if (!waitUntil([&] { return topRoute() == routeName; }))
            return nullptr;
        return qobject_cast<T*>(app.navigator().top()->content());
    }

    // Texts of the buttons or chips below `root` with that object name, in order.
    static QStringList textsOf(QWidget* root, const QString& objectName)
    {
        QStringList out;
        if (!root)
            return out;
        for (auto* b : root->findChildren<QAbstractButton*>(objectName))
            out << b->text();
        return out;
    }

    QPushButton* deckAction(const QString& text) const
    {
        for (auto* b : screen->body()->findChildren<QPushButton*>(QStringLiteral("deckAction")))
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

} // namespace zyv::test
