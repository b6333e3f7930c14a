/*
 * Sends one authorised sync request and reads typed values out of the JSON answer. A caller awaits
 * the response, judges its status, turns the body into an object and then picks lists, entries and
 * fields from it. The required readers throw on a missing or mistyped value, whereas the optional
 * time and the accepted count fall back to none and 0.
 */
#include "core/sync/progress_sync.h"

namespace zyv::progresssync {

namespace {
// Being noreturn, it lets the readers use a pointer or optional right after their check. A missing
// "id" gives: Malformed sync answer: "id" must be a text.
[[noreturn]] void malformed(const std::string& what)
{
    throw ZYVResponseFormatError("Malformed sync answer: " + what + ".");
}

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

using jsonutil::member;
} // namespace

QCoro::Task<ZYVHttpResponse> send(ZYVApiConfig config, std::chrono::milliseconds timeout, QString method,
                                  QString path, QString accessToken, std::optional<json> body)
{
    PackageZYVHttpClient client(config);
    ZYVHttpHeaders headers{
        {QStringLiteral("accept"), QStringLiteral("application/json")},
        {QStringLiteral("authorization"), QStringLiteral("Bearer ") + accessToken},
    };
    try {
        ZYVHttpResponse response =
            co_await client.request(method, config.endpoint(path), headers, std::move(body), timeout);
        client.close();
        co_return response;
    } catch (...) {
        // The bare rethrow keeps the original exception type, which callers tell apart.
        client.close();
        throw;
    }
}

json answerObject(const ZYVHttpResponse& response)
{
    // Only JSON library errors are translated here; other exceptions pass through unchanged.
    try {
        return response.jsonObject();
    } catch (const json::exception&) {
        malformed("the body is not JSON");
    }
}

// Returns a copy, so the list stays valid after `answer` is gone.
json entryList(const json& answer, const char* key)
{
    const json* list = member(answer, key);
    if (!list)
        return json::array();
    if (!list->is_array())
        malformed(quoted(key) + " must be a list");
    return *list;
}

// Returns the very reference it was given, so the entry's list must outlive the result.
const json& entryObject(const json& entry, const char* listKey)
{
    if (!entry.is_object())
        malformed("each entry of " + quoted(listKey) + " must be an object");
    return entry;
}

QString requiredText(const json& entry, const char* key)
{
    const json* value = member(entry, key);
    if (!value || !value->is_string())
        malformed(quoted(key) + " must be a text");
    return QString::fromStdString(value->get<std::string>());
}

int64_t requiredInteger(const json& entry, const char* key)
{
    const json* value = member(entry, key);
    // A value written as 3 passes, but 3.0 is parsed as a floating-point number and is refused.
    if (!value || !value->is_number_integer())
        malformed(quoted(key) + " must be an integer");
    return value->get<int64_t>();
}

UtcTime requiredTime(const json& entry, const char* key)
{
    const json* value = member(entry, key);
    if (!value || !value->is_string())
        malformed(quoted(key) + " must be a time");
    const auto time = UtcTime::parse(QString::fromStdString(value->get<std::string>()));
    if (!time)
        malformed(quoted(key) + " must be a time");
    return *time;
}

std::optional<UtcTime> optionalTime(const json& entry, const char* key)
{
    const json* value = member(entry, key);
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return UtcTime::parse(QString::fromStdString(value->get<std::string>()));
}

// A count that is not a number, such as "5" in quotes, also gives 0 instead of failing the sync;
// 3.7 is cut to 3.
int64_t acceptedCount(const json& answer)
{
    const json* value = member(answer, "accepted");
    if (!value || !value->is_number())
        return 0;
    return value->get<int64_t>();
}

json timeOrNull(const std::optional<UtcTime>& time)
{
    return time ? json(time->toIso().toStdString()) : json(nullptr);
}

} // namespace zyv::progresssync
