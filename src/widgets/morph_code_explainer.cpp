/*
 * Loads the morphology interpretations through a coroutine, builds one resolver from them and
 * shares it across the process. All functions work on a single state: resolver() returns the
 * current task or starts a load, readyResolver, isLoading and hasFailed look at it without
 * waiting, and the notifier's signal tells when a load has ended. Starting or dropping a load
 * raises a generation number, which keeps a replaced load from writing its late result. The state
 * has no lock, so calls must stay on one thread.
 */
#include "widgets/morph_code_explainer.h"

#include "platform/log/log_categories.h"
#include "utils/morph_label_resolver.h"

#include <QDebug>

namespace zyv {

namespace {

struct ExplainerState {
    // Only the address is compared, it is never read through; null means no load is current.
    const void* source = nullptr;
    SharedTask<MorphCodeExplainer::ResolverPtr> task;
    MorphCodeExplainer::ResolverPtr ready;
    bool failed = false;
    quint64 generation = 0;   // tells a replaced load's late end from the current one
    MorphCodeExplainer::InterpretationLoader defaultLoader;
};

ExplainerState& state()
{
    static ExplainerState s;
    return s;
}

// Stands for "the corpus of the running application" when nobody names a source.
const char defaultSourceTag = 0;

// The loader is taken by value, so the coroutine owns it while suspended. An empty loader gives a
// resolver built from no interpretations.
QCoro::Task<MorphCodeExplainer::ResolverPtr> loadResolver(MorphCodeExplainer::InterpretationLoader loader,
                                                          quint64 generation)
{
    try {
        std::vector<MorphCodeInterpretation> interpretations;
        if (loader)
            interpretations = co_await loader();
        MorphCodeExplainer::ResolverPtr resolver = MorphLabelResolver::create(std::move(interpretations));
        // If load 3 ends after load 4 began, its own waiters still get their resolver, but the
        // shared state stays with load 4.
        if (state().generation == generation) {
            // Stored before the signal, so that a slot calling readyResolver already finds it.
            state().ready = resolver;
            emit MorphCodeExplainer::notifier().resolverChanged();
        }
        co_return resolver;
    } catch (const std::exception& error) {
        // Tooltips then show their bare codes; nothing is reported to the learner.
        qCWarning(lcUi).noquote() << "morphology interpretations could not be read:" << error.what();
        if (state().generation == generation) {
            state().failed = true;
            emit MorphCodeExplainer::notifier().resolverChanged();
        }
        // Those awaiting the task get the exception; the flag above serves those who only ask
        // hasFailed.
        throw;
    }
}

SharedTask<MorphCodeExplainer::ResolverPtr> start(const void* source, MorphCodeExplainer::InterpretationLoader loader)
{
    auto& s = state();
    s.source = source;
    s.ready.reset();
    s.failed = false;
    const quint64 generation = ++s.generation;
    // Assigned before the load may finish on the spot, so that its end is recorded.
    s.task = SharedTask<MorphCodeExplainer::ResolverPtr>(loadResolver(std::move(loader), generation));
    return s.task;
}

} // namespace

const QStringList& MorphCodeExplainer::sourceSystems()
{
    static const QStringList systems{QStringLiteral("OT_WORD"), QStringLiteral("NT_WORD"),
                                     QStringLiteral("LXX_WORD"), QStringLiteral("OT_LEXICON"),
                                     QStringLiteral("NT_LEXICON")};
    return systems;
}

void MorphCodeExplainer::setDefaultLoader(InterpretationLoader loader)
{
    auto& s = state();
    s.defaultLoader = std::move(loader);
    // A resolver built without this loader must not outlive it.
    if (s.source == &defaultSourceTag && s.task.isValid()) {
        // Clearing the task makes the next resolver() call load afresh with the new loader. A load
        // from a named source is left alone.
        s.source = nullptr;
        s.task = {};
        s.ready.reset();
        s.failed = false;
        ++s.generation;
    }
}

SharedTask<MorphCodeExplainer::ResolverPtr> MorphCodeExplainer::resolver()
{
    auto& s = state();
    // Any current source will do here, a named one included; the default load starts only when
    // there is none.
    if (s.task.isValid() && s.source)
        return s.task;
    return start(&defaultSourceTag, s.defaultLoader);
}

SharedTask<MorphCodeExplainer::ResolverPtr> MorphCodeExplainer::resolver(const void* source, InterpretationLoader loader)
{
    if (!source)
        return resolver();
    auto& s = state();
    // The same address reuses its task and ignores the loader passed in; a different one replaces
    // the current load.
    if (s.task.isValid() && s.source == source)
        return s.task;
    return start(source, std::move(loader));
}

MorphCodeExplainer::ResolverPtr MorphCodeExplainer::readyResolver() { return state().ready; }

bool MorphCodeExplainer::isLoading()
{
    const auto& s = state();
    return s.task.isValid() && !s.ready && !s.failed;
}

bool MorphCodeExplainer::hasFailed() { return state().failed; }

MorphCodeExplainer& MorphCodeExplainer::notifier()
{
    // Lives as long as the process, like the resolver it announces.
    static MorphCodeExplainer* instance = new MorphCodeExplainer();
    return *instance;
}

void MorphCodeExplainer::resetForTests()
{
    auto& s = state();
    s.source = nullptr;
    s.task = {};
    s.ready.reset();
    s.failed = false;
    s.defaultLoader = {};
    // Raised, not set back to zero, so that a load left over from an earlier test cannot match a
    // later one.
    ++s.generation;
}

} // namespace zyv

#include "moc_morph_code_explainer.cpp"
