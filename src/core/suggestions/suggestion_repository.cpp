/*
 * Checks a suggestion before it is stored, throwing at the first field it refuses and returning
 * quietly when all pass. Links are checked for every type, the patch payload only for structured
 * map edits.
 */
#include "core/suggestions/suggestion_repository.h"

#include "core/links/app_link_resolver.h"
#include "platform/errors/invalid_argument_error.h"
#include "core/suggestions/map_edit_patch_validator.h"

namespace zyv {

namespace {
void requireSupportedLink(const QString& field, const QString& link, const AppLinkResolver& resolver)
{
    // Trimming serves the check only: the suggestion keeps its text as given, and the error
    // carries the untrimmed link.
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty() || !resolver.resolve(trimmed))
        throw InvalidArgumentError(field, QStringLiteral("Unsupported ZYV app link"), link);
}

void requireSupportedOptionalLink(const QString& field, const std::optional<QString>& link,
                                  const AppLinkResolver& resolver)
{
    // Blank counts as absent, so a link of two spaces passes here but would be refused as the
    // target link.
    if (link && !link->trimmed().isEmpty())
        requireSupportedLink(field, *link, resolver);
}
} // namespace

void validateSuggestionForStore(const UserSuggestion& suggestion, const AppLinkResolver& resolver)
{
    requireSupportedLink(QStringLiteral("target_app_link"), suggestion.targetAppLink, resolver);
    requireSupportedOptionalLink(QStringLiteral("source_app_link"), suggestion.sourceAppLink, resolver);
    requireSupportedOptionalLink(QStringLiteral("proposed_app_link"), suggestion.proposedAppLink, resolver);
    if (suggestion.type != SuggestionType::mapStructuredEdit)
        return;
    // A missing payload and a blank one both become empty text and fail the same test.
    const QString payload = suggestion.payloadJson.value_or(QString()).trimmed();
    if (payload.isEmpty())
        throw InvalidArgumentError(QStringLiteral("payload_json"),
                                   QStringLiteral("Structured map edits require patch payload JSON"),
                                   suggestion.payloadJson);
    MapEditPatchValidator(resolver).requireValidPayload(payload);
}

} // namespace zyv
