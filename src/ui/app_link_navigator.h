#pragma once

#include "core/links/app_link_resolver.h"
#include "models/verse_word.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zyv {

class BibleRepository;

// Opens zyv:// links from anywhere in the interface: resolves them, converts English-numbered
// verses to the corpus's numbering, pushes the page (or plays the recording) and says so when a
// link cannot be opened. Also gives every link a short label and an icon.
class AppLinkNavigator {
public:
    // Corpus reference of an English-numbered verse (book id, chapter, verse, label), or none.
    using EnglishReferenceLookup =
        std::function<QCoro::Task<std::optional<VerseReference>>(int, int, int, std::optional<QString>)>;

    explicit AppLinkNavigator(const AppLinkResolver& resolver = AppLinkResolver::instance(),
                              EnglishReferenceLookup englishLookup = {});

    // Yes when a page was opened (or a recording handled); ends when that page is closed again.
    QCoro::Task<bool> open(QWidget* context, QString link) const;
    QCoro::Task<std::optional<AppLinkRouteTarget>> targetForOpen(QString link,
                                                                 EnglishReferenceLookup englishLookup = {}) const;
    // Pushes the target's route on the nearest page stack and waits until it is popped; "/audio"
    // targets play instead. Yes when a page was shown (or a recording handled); no when there is no
    // page stack around `context` or it showed nothing.
    static QCoro::Task<bool> openRouteTarget(QWidget* context, AppLinkRouteTarget target);

    static QString labelFor(const QString& link);
    // The icon role name of a link's kind (the chain link for what is not a link).
    static QString iconFor(const QString& link);

    // The lookup of a repository (which must outlive the lookup).
    static EnglishReferenceLookup lookupOf(BibleRepository* repository);

    const AppLinkResolver& resolver() const { return *m_resolver; }
    const EnglishReferenceLookup& englishLookup() const { return m_englishLookup; }

private:
    const AppLinkResolver* m_resolver;
    EnglishReferenceLookup m_englishLookup;
};

// "hebrew_basics-01" -> "Hebrew Basics 01".
QString titleFromLinkId(const QString& id);

} // namespace zyv
