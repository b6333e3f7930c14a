#pragma once

#include "models/morph_code_interpretation.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zyv {

class MorphLabelResolver;

// The one morphology resolver that every code tooltip of the process shares. The
// interpretations are read once per source (a corpus repository) and kept for the life of the
// process; a different source starts a new load and replaces the remembered one, and a load that
// failed stays failed for its source. UI thread only.
class MorphCodeExplainer final : public QObject {
    Q_OBJECT
public:
    using InterpretationLoader = std::function<QCoro::Task<std::vector<MorphCodeInterpretation>>()>;
    using ResolverPtr = std::shared_ptr<const MorphLabelResolver>;

    // The source systems whose interpretations the explanations need.
    static const QStringList& sourceSystems();

    // The loader used when no source is given and none is remembered: the corpus repository of
    // the running application. Without one, the resolver has only its built-in tables.
    static void setDefaultLoader(InterpretationLoader loader);

    // The shared resolver of the remembered source, or of the default loader when there is none.
    static SharedTask<ResolverPtr> resolver();
    // The shared resolver of one source: `source` identifies it (the repository object), `loader`
    // reads its interpretations when this source is not the remembered one.
    static SharedTask<ResolverPtr> resolver(const void* source, InterpretationLoader loader);

    // The loaded resolver; none before the first request, while loading and after a failure.
    static ResolverPtr readyResolver();
    static bool isLoading();
    static bool hasFailed();

    // Announces load ends (success or failure) so that open tooltips can update.
    static MorphCodeExplainer& notifier();

    // Forgets the remembered source, resolver and default loader.
    static void resetForTests();

signals:
    void resolverChanged();

private:
    MorphCodeExplainer() = default;
};

} // namespace zyv
