/*
 * Talks to the account server and keeps the token, the cached profile and the sync status in step
 * with its answers. A public method cleans and checks its input, then sends one request through
 * the shared helper. The sign-in paths end in persistLoginResponse, which stores the token before
 * the profile and then reloads. Loading first finishes any sign-out left pending, then asks the
 * server, and falls back to the cached row when that fails. The coroutines share one State object,
 * which can outlive the service, while close takes the cache away from it.
 */
#include "core/auth/remote_account_service.h"

#include "core/auth/access_token_store.h"
#include "core/sync/sync_contracts.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "platform/http/network_errors.h"
#include "platform/http/zyv_http_client.h"
#include "platform/log/log_categories.h"
#include "platform/preferences/preferences.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <stdexcept>

namespace zyv {

// Held by shared_ptr and copied into each coroutine that waits on a request, so that code resuming
// after the service is gone still finds its config and helpers. The cache is the exception: close
// empties it, and cacheStore then throws.
struct RemoteAccountService::State {
    ZYVApiConfig config;
    std::shared_ptr<SqliteCachedAccountProfileRepository> cache;
    std::shared_ptr<SyncStatusStore> status;
    AccessTokenStore* tokens;
    Preferences* preferences;
    Clock clock;
    // The account whose administrator role the server itself confirmed in this run. The cached
    // profile is a row anyone with the user database can edit: its admin flag counts only for
    // that account.
    std::optional<QString> adminConfirmedFor;

    // Null means the store of the process, looked up at each use and not kept, so a reference from
    // before a resetShared is not held in State.
    AccessTokenStore& tokenStore() const { return tokens ? *tokens : AccessTokenStore::shared(); }
    Preferences& prefs() const { return preferences ? *preferences : Preferences::shared(); }
    // The cache lives on the user database of the container that made this service; a request
    // still running when the service is destroyed must not reach it afterwards.
    SqliteCachedAccountProfileRepository& cacheStore() const
    {
        if (!cache)
            throw std::runtime_error("the account service was closed");
        return *cache;
    }
};

namespace {

using State = RemoteAccountService::State;
using StatePtr = std::shared_ptr<State>;

const QString kDefaultMagicLinkHint = QStringLiteral("If this email can be used, a sign-in code will be sent.");
const QString kDefaultRecoveryHint =
    QStringLiteral("If this account can be recovered, a reset code or app link will be sent.");
const QString kDefaultChangeCodeHint = QStringLiteral("A password-change code will be sent to your account email.");

// A string as it is, another value as its printed form; none for absent or null.
std::optional<QString> textForm(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    return jsonutil::toQString(*value);
}

// Account answers are small: a longer one, a longer text or an id that is not text is no
// answer this client can use, and none of it is kept.
constexpr qint64 kMaxAccountAnswerBytes = 1 << 20;
constexpr qsizetype kMaxAccountTextLength = 1000;
constexpr qsizetype kMaxAccountJsonTextLength = 64 * 1024;   // the avatar and link settings
const QString kUnreadableAccountAnswer = QStringLiteral("The server's account answer could not be read.");

// A text field of a profile: a string of at most `most` characters, or an integer
// (ids some servers send as numbers) in its printed form; none for absent or null.
std::optional<QString> accountText(const json& object, const char* key, qsizetype most = kMaxAccountTextLength)
{
    const json* value = jsonutil::member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    // Tested before the string check, so a user id sent as 42 becomes "42". Fractions, booleans
    // and objects fall through to the refusal.
    if (value->is_number_integer())
        return jsonutil::toQString(*value);
    // A wrong type refuses the whole profile instead of dropping one field, so no half-read
    // profile reaches the cache.
    if (!value->is_string())
        throw RemoteAccountException(kUnreadableAccountAnswer);
    QString text = jsonutil::toQString(*value);
    // Size counts UTF-16 units, so with the default limit 1000 units pass and 1001 are refused.
    // The text is refused, not cut, because a shortened id or path would be another value.
    if (text.size() > most)
        throw RemoteAccountException(kUnreadableAccountAnswer);
    return text;
}

// None becomes an explicit null, so the key stays in the object instead of being left out.
json textOrNull(const std::optional<QString>& text) { return text ? jsonutil::fromQString(*text) : json(nullptr); }

// Missing or unknown words fall back to anonymous. The word "admin" gives an ordinary signed-in
// status here; the administrator role comes from the separate isAdmin field.
AccountStatus statusFromRemote(const std::optional<QString>& text)
{
    if (!text)
        return AccountStatus::anonymous;
    if (*text == QLatin1String("free") || *text == QLatin1String("admin"))
        return AccountStatus::signedIn;
    if (*text == QLatin1String("suspended") || *text == QLatin1String("restricted") ||
        *text == QLatin1String("flagged"))
        return AccountStatus::flagged;
    return AccountStatus::anonymous;
}


bool validEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text.trimmed()).hasMatch();
}


void require(bool ok, const char* message)
{
    if (!ok)
        throw RemoteAccountException(QString::fromUtf8(message));
}

// The callers place this after their input checks, so a mistyped field is reported even when no
// server is set up.
void requireServer(const State& state)
{
    if (!state.config.isConfigured())
        throw RemoteAccountException(ServerNotConfiguredError().message());
}

// Mirrors toCached field by field. A field added to one and not the other is lost when a profile
// passes through the cache.
UserAccessProfile fromCached(const CachedAccountProfile& c)
{
    UserAccessProfile p;
    p.status = c.status;
    p.isAdmin = c.isAdmin;
    p.discussStatus = c.discussStatus;
    p.userId = c.userId;
    p.username = c.username;
    p.email = c.email;
    p.phone = c.phone;
    p.displayName = c.displayName;
    p.avatarConfigJson = c.avatarConfigJson;
    p.avatarPngPath = c.avatarPngPath;
    p.avatarPngSha256 = c.avatarPngSha256;
    p.socialLinksJson = c.socialLinksJson;
    p.profileVisibility = c.profileVisibility;
    p.profileUpdatedAt = c.profileUpdatedAt;
    return p;
}

CachedAccountProfile toCached(const UserAccessProfile& p, UtcTime now)
{
    CachedAccountProfile c;
    c.status = p.status;
    c.isAdmin = p.isAdmin;
    c.discussStatus = p.discussStatus;
    c.userId = p.userId;
    c.username = p.username;
    c.email = p.email;
    c.phone = p.phone;
    c.displayName = p.displayName;
    c.avatarConfigJson = p.avatarConfigJson;
    c.avatarPngPath = p.avatarPngPath;
    c.avatarPngSha256 = p.avatarPngSha256;
    c.socialLinksJson = p.socialLinksJson;
    c.profileVisibility = p.profileVisibility;
    c.profileUpdatedAt = p.profileUpdatedAt;
    // This time has no counterpart in the profile: it says when the row was written, whereas
    // profileUpdatedAt is carried over from the profile.
    c.updatedAt = now;
    return c;
}

UserAccessProfile cachedOrAnonymous(const State& state)
{
    try {
        if (auto cached = state.cacheStore().cachedAccountProfile()) {
            UserAccessProfile profile = fromCached(*cached);
            // Lowers the flag in the returned copy and leaves the row alone. A row for "u1" marked
            // admin reads as a plain account until the server confirms "u1"; a confirmation for
            // "u2" doesn't count for it.
            if (profile.isAdmin && (!state.adminConfirmedFor || *state.adminConfirmedFor != profile.userId))
                profile.isAdmin = false;
            return profile;
        }
    } catch (const std::exception& error) {
        // A failed read, which includes a cache already closed, ends as signed out instead of
        // reaching the caller, so this function can serve as the last fallback of a load.
        qCWarning(lcServices) << "account: the cached profile could not be read:" << error.what();
    }
    return UserAccessProfile::signedOut();
}

// Leaves adminConfirmedFor alone. Profiles that come whole from the server go through
// cacheServerProfile instead, which updates it first.
void cacheProfile(const State& state, const UserAccessProfile& profile)
{
    state.cacheStore().saveCachedAccountProfile(toCached(profile, state.clock()));
}

// A profile the server has just sent: its role is the server's word for this run.
void cacheServerProfile(State& state, const UserAccessProfile& profile)
{
    // An answer without the role, or without a user id, clears an earlier confirmation, so a role
    // the server has withdrawn stops counting from this answer on. It is set before the save, and
    // so holds even if the cache write throws.
    state.adminConfirmedFor = profile.isAdmin && profile.userId ? profile.userId : std::nullopt;
    cacheProfile(state, profile);
}

void recordProfileSuccess(const State& state)
{
    state.status->recordSuccess(SyncOperationResult::success(SyncContracts::accountProfile(), state.clock()));
}

QCoro::Task<std::optional<QString>> storedToken(StatePtr state)
{
    AccessTokenStore& tokens = state->tokenStore();
    // The cache has nothing to offer before open has run. Once it is open, this returns at once
    // and the credential store is not asked again.
    co_await tokens.open();
    const auto token = tokens.current();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return token;
}

// The server's own explanation is preferred. Without one, a status of 503 gives "Account request
// failed with status 503."
QString errorMessageFromResponse(const ZYVHttpResponse& response)
{
    const QString detail = response.detail().trimmed();
    if (!detail.isEmpty())
        return detail;
    return QStringLiteral("Account request failed with status %1.").arg(response.statusCode);
}

// One request on a client of its own. The token goes only into the header, never into a log line.
QCoro::Task<json> request(StatePtr state, QString method, QString path, std::optional<QString> token,
                          std::optional<json> body)
{
    PackageZYVHttpClient client(state->config);
    // Must be set before the request starts, since it bounds how much of the answer is accepted.
    client.setMaxResponseBytes(kMaxAccountAnswerBytes);
    ZYVHttpHeaders headers{{QStringLiteral("accept"), QStringLiteral("application/json")}};
    if (token)
        headers.insert(QStringLiteral("authorization"), QStringLiteral("Bearer ") + *token);
    ZYVHttpResponse response;
    try {
        response = co_await client.request(method, state->config.endpoint(path), headers, std::move(body),
                                           RemoteAccountService::kTimeout);
    } catch (const ZYVNetworkException&) {
        client.close();
        // Takes the message of a default-made exception, so the caller gets the general network
        // text and not the details of this failure.
        throw RemoteAccountException(ZYVNetworkException().message());
    } catch (const ZYVHttpError& error) {
        // Refused before sending (credentials over plain HTTP, a bad address): said as it is.
        client.close();
        throw RemoteAccountException(QString::fromUtf8(error.what()));
    } catch (...) {
        // Other failures keep their type. The client is closed in each handler because a throw
        // skips the close after the try block.
        client.close();
        throw;
    }
    client.close();
    // Decided before the body is read as an object, so the body of a refused request supplies at
    // most an error message and is not returned as account data.
    if (!response.isSuccess())
        throw RemoteAccountException(errorMessageFromResponse(response));
    co_return response.jsonObject();
}

// The message is a plain pointer used after the wait, so it must outlive the coroutine. The
// callers pass string literals, which do.
QCoro::Task<QString> requireToken(StatePtr state, const char* message)
{
    const auto token = co_await storedToken(state);
    require(token.has_value(), message);
    co_return *token;
}

std::optional<QString> debugCode(const State& state, const json& answer, const char* key)
{
    // A development server's shortcut must not reach a learner of a hosted server.
    if (state.config.environment() != ZYVApiEnvironment::local)
        return std::nullopt;
    return textForm(answer, key);
}

QString deliveryHint(const json& answer, const QString& fallback)
{
    // The fallback covers an absent or null hint; an empty string from the server is passed on as
    // it is.
    return textForm(answer, "deliveryHint").value_or(fallback);
}

// Declared ahead because persistLoginResponse, defined first, ends by loading the profile.
QCoro::Task<UserAccessProfile> loadProfileWith(StatePtr state);

// The end of every sign-in: the token first, then what the answer says of the profile.
QCoro::Task<UserAccessProfile> persistLoginResponse(StatePtr state, json answer)
{
    const json* tokenValue = jsonutil::member(answer, "accessToken");
    // Checked before textForm, which would turn a number into text and let it be stored as a
    // token. A null is refused here too, while an absent key gets the message below.
    if (tokenValue && !tokenValue->is_string())
        throw RemoteAccountException(kUnreadableAccountAnswer);
    const auto token = textForm(answer, "accessToken");
    if (!token || token->isEmpty())
        throw RemoteAccountException(QStringLiteral("Dev login did not return a token."));
    // If this write throws, nothing after it has happened: the cached profile and any pending
    // sign-out stay as they were.
    co_await state->tokenStore().write(*token);
    // The entry now holds the new token: an earlier sign-out has nothing left to remove.
    state->prefs().remove(QString::fromLatin1(RemoteAccountService::kSignOutPendingKey));
    const json* profile = jsonutil::member(answer, "profile");
    // A login answer without a profile object is accepted, since the load at the end asks the
    // server for the profile with the new token.
    if (profile && profile->is_object())
        cacheServerProfile(*state, profileFromJson(*profile));
    recordProfileSuccess(*state);
    // This load begins with finishPendingSignOut. Had the pending mark not been removed above, it
    // would delete the token just written.
    co_return co_await loadProfileWith(state);
}

// Finishes a sign-out that could not remove the token earlier. True once nothing is left.
QCoro::Task<bool> finishPendingSignOut(StatePtr state)
{
    const QString key = QString::fromLatin1(RemoteAccountService::kSignOutPendingKey);
    if (!state->prefs().getBool(key).value_or(false))
        co_return true;
    try {
        // When this throws, the cached profile is not cleared in this attempt either. The mark
        // stays set, so the next load tries both steps again.
        co_await state->tokenStore().remove();
        state->cacheStore().clearCachedAccountProfile();
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "account: the earlier sign-out still cannot be finished:" << error.what();
        co_return false;
    }
    // Removed last, after both steps have succeeded; removing it earlier would lose the retry if
    // one of them failed.
    state->prefs().remove(key);
    co_return true;
}

QCoro::Task<UserAccessProfile> loadProfileWith(StatePtr state)
{
    // While the old token cannot be removed, the account is shown as signed out, so that the
    // leftover token and cached profile are not used.
    if (!co_await finishPendingSignOut(state))
        co_return UserAccessProfile::signedOut();
    std::optional<QString> token;
    try {
        token = co_await storedToken(state);
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "account: the access token could not be read:" << error.what();
    }
    // A token that could not be read leaves none here, as does a signed-out account. Either way no
    // request is made, and the cached profile is returned if there is one.
    if (!token || !state->config.isConfigured())
        co_return cachedOrAnonymous(*state);
    try {
        const json answer = co_await request(state, QStringLiteral("GET"), QStringLiteral("/me"), token, std::nullopt);
        const UserAccessProfile profile = profileFromJson(answer);
        // Inside the try, so a failure to save also leads to the fallback. If the service was
        // closed during the request, cacheStore throws here and again in cachedOrAnonymous, and
        // the result is a signed-out profile.
        cacheServerProfile(*state, profile);
        recordProfileSuccess(*state);
        co_return profile;
    } catch (const std::exception& error) {
        qCInfo(lcServices) << "account: using the cached profile:" << error.what();
    }
    co_return cachedOrAnonymous(*state);
}

// Assigns key by key into an object made beforehand, so the result is an object even for an empty
// list, and a repeated key keeps its last value.
json body(std::initializer_list<std::pair<const char*, json>> entries)
{
    json out = json::object();
    for (const auto& [key, value] : entries)
        out[key] = value;
    return out;
}

json text(const QString& value) { return jsonutil::fromQString(value); }

} // namespace

std::optional<UtcTime> accountDateFromJson(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    // More lenient than accountText: a date of the wrong type counts as none and does not refuse
    // the whole profile.
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = jsonutil::toQString(*value);
    if (text.isEmpty())
        return std::nullopt;
    return UtcTime::parse(text);
}

// One letter and then 2 to 31 more characters make 3 to 32 in all: "ab" fails, "ab1" passes and
// "1ab" fails for its first character. The text is trimmed for the test alone, so callers must
// trim what they send.
bool validUsername(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{2,31}$"));
    return pattern.match(text.trimmed()).hasMatch();
}

// Reads server answers as well as the merged object saveProfile builds, so its keys must match
// those of profileToJson. A missing subscriptionStatus makes the profile anonymous whatever the
// other fields say.
UserAccessProfile profileFromJson(const json& object)
{
    UserAccessProfile p;
    p.status = statusFromRemote(accountText(object, "subscriptionStatus"));
    p.userId = accountText(object, "userId");
    p.username = accountText(object, "username");
    p.email = accountText(object, "email");
    p.phone = accountText(object, "phone");
    const json* admin = jsonutil::member(object, "isAdmin");
    // Just a JSON true grants the role; 1 or "true" leaves it off without refusing the profile.
    p.isAdmin = admin && admin->is_boolean() && admin->get<bool>();
    p.discussStatus = accountText(object, "discussStatus").value_or(QStringLiteral("clear"));
    p.displayName = accountText(object, "displayName").value_or(QString());
    p.avatarConfigJson = accountText(object, "avatarConfigJson", kMaxAccountJsonTextLength);
    p.avatarPngPath = accountText(object, "avatarPngPath");
    p.avatarPngSha256 = accountText(object, "avatarPngSha256");
    p.socialLinksJson = accountText(object, "socialLinksJson", kMaxAccountJsonTextLength);
    // An absent or null visibility reads as "public", in the way an absent discussStatus reads as
    // "clear". An empty string stays empty.
    p.profileVisibility = accountText(object, "profileVisibility").value_or(QStringLiteral("public"));
    p.profileUpdatedAt = accountDateFromJson(object, "profileUpdatedAt");
    return p;
}

// Writes words that statusFromRemote maps back to the same status: signedIn becomes "free", which
// reads as signedIn again. A word that function doesn't know would read back as anonymous.
QString serverStatusText(AccountStatus status)
{
    switch (status) {
    case AccountStatus::signedIn:
        return QStringLiteral("free");
    case AccountStatus::flagged:
        return QStringLiteral("flagged");
    case AccountStatus::anonymous:
        break;
    }
    return QStringLiteral("anonymous");
}

json profileToJson(const UserAccessProfile& p)
{
    json out = json::object();
    out["subscriptionStatus"] = text(serverStatusText(p.status));
    out["userId"] = textOrNull(p.userId);
    out["username"] = textOrNull(p.username);
    out["email"] = textOrNull(p.email);
    out["phone"] = textOrNull(p.phone);
    out["isAdmin"] = p.isAdmin;
    out["discussStatus"] = text(p.discussStatus);
    out["displayName"] = text(p.displayName);
    out["avatarConfigJson"] = textOrNull(p.avatarConfigJson);
    out["avatarPngPath"] = textOrNull(p.avatarPngPath);
    out["avatarPngSha256"] = textOrNull(p.avatarPngSha256);
    out["socialLinksJson"] = textOrNull(p.socialLinksJson);
    out["profileVisibility"] = text(p.profileVisibility);
    // A missing date becomes null, which accountDateFromJson reads back as none.
    out["profileUpdatedAt"] = p.profileUpdatedAt ? text(p.profileUpdatedAt->toIso()) : json(nullptr);
    return out;
}

// Accepts a typed code or a whole pasted link. " ab-12 cd " becomes "AB12CD", and a link whose
// query holds code=ab-12 gives "AB12".
QString normalizedAccountCode(const QString& input)
{
    QString code = input.trimmed();
    const QUrl url(code, QUrl::StrictMode);
    // A typed code has no scheme and skips this block. In a link, code is looked for before token,
    // so it wins when both are present.
    if (url.isValid() && !url.scheme().isEmpty() && url.hasQuery()) {
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("code")))
            code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        else if (query.hasQueryItem(QStringLiteral("token")))
            code = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    }
    // Runs after the link is taken apart, so separators inside a code from a link go too. A text
    // of nothing but dashes and spaces ends up empty, which is why callers test for empty after
    // this call.
    code.remove(QLatin1Char('-'));
    code.remove(QLatin1Char(' '));
    return code.toUpper();
}

// State is filled by position, so the values must follow the order of its fields. The last one
// starts as none: a cached administrator flag doesn't count until the server has answered in this
// run.
RemoteAccountService::RemoteAccountService(Dependencies d)
    : m_state(std::make_shared<State>(State{std::move(d.config), std::move(d.cache), std::move(d.status), d.tokens,
                                            d.preferences, std::move(d.clock), std::nullopt}))
{
}

RemoteAccountService::~RemoteAccountService() { close(); }

// Gives up this State's share of the cache and nothing else. A request still waiting keeps its
// config and token store, and gets an exception from cacheStore if it tries to save. Calling it
// again, as the destructor does, changes nothing.
void RemoteAccountService::close() { m_state->cache.reset(); }

const ZYVApiConfig& RemoteAccountService::config() const { return m_state->config; }

bool RemoteAccountService::serverConfigured() const { return m_state->config.isConfigured(); }

bool RemoteAccountService::signOutPending() const
{
    // Stays true from the start of clearProfile until the token and the cached profile are both
    // gone, or until a new sign-in has stored its token.
    return m_state->prefs().getBool(QString::fromLatin1(kSignOutPendingKey)).value_or(false);
}

QCoro::Task<UserAccessProfile> RemoteAccountService::loadProfile() { return loadProfileWith(m_state); }

QCoro::Task<UserAccessProfile> RemoteAccountService::signIn(QString identity, QString password)
{
    StatePtr state = m_state;
    identity = identity.trimmed();
    // Trimmed as in createAccount and the password changes, so a password entered with a space at
    // the end gives the same text each time. The length is checked after trimming: "  abcd  "
    // counts as 4 and is refused.
    password = password.trimmed();
    require(identity.size() >= 3, "Enter a username or display name before signing in.");
    require(password.size() >= 6, "Password must be at least 6 characters.");
    requireServer(*state);
    json answer = co_await request(state, QStringLiteral("POST"), QStringLiteral("/auth/login"), std::nullopt,
                                   body({{"username", text(identity)}, {"password", text(password)}}));
    co_return co_await persistLoginResponse(state, std::move(answer));
}

QCoro::Task<AccountMagicLinkChallenge> RemoteAccountService::requestMagicLink(QString email)
{
    StatePtr state = m_state;
    email = email.trimmed();
    require(validEmail(email), "Enter a valid email address.");
    requireServer(*state);
    // Sent without a token, and nothing is stored: the account changes when confirmMagicLink gets
    // its answer.
    const json answer = co_await request(state, QStringLiteral("POST"), QStringLiteral("/auth/magic-link/request"),
                                         std::nullopt, body({{"email", text(email)}}));
    co_return AccountMagicLinkChallenge{deliveryHint(answer, kDefaultMagicLinkHint),
                                        debugCode(*state, answer, "debugCode")};
}

QCoro::Task<UserAccessProfile> RemoteAccountService::confirmMagicLink(QString code, QString email)
{
    StatePtr state = m_state;
    email = email.trimmed();
    require(validEmail(email), "Enter a valid email address.");
    code = normalizedAccountCode(code);
    require(!code.isEmpty(), "Sign-in code is required.");
    requireServer(*state);
    // The email goes along with the code, so the caller must keep the address between the request
    // and the confirmation.
    json answer = co_await request(state, QStringLiteral("POST"), QStringLiteral("/auth/magic-link/confirm"),
                                   std::nullopt, body({{"email", text(email)}, {"code", text(code)}}));
    co_return co_await persistLoginResponse(state, std::move(answer));
}

QCoro::Task<UserAccessProfile> RemoteAccountService::createAccount(QString displayName, QString contact,
                                                                   QString password, QString username)
{
    StatePtr state = m_state;
    username = username.trimmed();
    password = password.trimmed();
    displayName = displayName.trimmed();
    contact = contact.trimmed();
    // The username is checked for its full pattern here, while signIn asks for just 3 characters,
    // because its field may also hold a display name.
    require(validUsername(username),
            "Username must start with a letter and contain 3-32 letters, numbers, or underscores.");
    require(password.size() >= 6, "Password must be at least 6 characters.");
    requireServer(*state);
    json payload = body({{"username", text(username)},
                         {"password", text(password)},
                         {"displayName", text(displayName.isEmpty() ? username : displayName)}});
    if (!contact.isEmpty()) {
        // An @ anywhere makes the contact an email, and anything else goes as a phone number;
        // neither is checked further. The same text is also sent as emailOrPhone, and a blank
        // contact adds none of these keys.
        payload[contact.contains(QLatin1Char('@')) ? "email" : "phone"] = text(contact);
        payload["emailOrPhone"] = text(contact);
    }
    json answer = co_await request(state, QStringLiteral("POST"), QStringLiteral("/auth/register"), std::nullopt,
                                   std::move(payload));
    co_return co_await persistLoginResponse(state, std::move(answer));
}

QCoro::Task<AccountRecoveryChallenge> RemoteAccountService::requestPasswordRecovery(QString identifier)
{
    StatePtr state = m_state;
    identifier = identifier.trimmed();
    require(identifier.size() >= 3, "Enter the username or email for the account.");
    requireServer(*state);
    const json answer =
        co_await request(state, QStringLiteral("POST"), QStringLiteral("/auth/password/recovery/request"),
                         std::nullopt, body({{"identifier", text(identifier)}}));
    co_return AccountRecoveryChallenge{deliveryHint(answer, kDefaultRecoveryHint),
                                       debugCode(*state, answer, "debugRecoveryCode")};
}

QCoro::Task<UserAccessProfile> RemoteAccountService::confirmPasswordRecovery(QString code, QString identifier,
                                                                             QString newPassword)
{
    StatePtr state = m_state;
    // Normalized before the empty check below, so "--" is refused here instead of being sent as an
    // empty code.
    code = normalizedAccountCode(code);
    identifier = identifier.trimmed();
    newPassword = newPassword.trimmed();
    require(!code.isEmpty(), "Recovery code is required.");
    require(newPassword.size() >= 6, "Password must be at least 6 characters.");
    requireServer(*state);
    json answer = co_await request(
        state, QStringLiteral("POST"), QStringLiteral("/auth/password/recovery/confirm"), std::nullopt,
        body({{"identifier", text(identifier)}, {"code", text(code)}, {"newPassword", text(newPassword)}}));
    // A confirmed recovery is handled as a login: the answer must carry a token, and the account
    // is signed in afterwards.
    co_return co_await persistLoginResponse(state, std::move(answer));
}

QCoro::Task<UserAccessProfile> RemoteAccountService::changePasswordWithCurrentPassword(QString currentPassword,
                                                                                       QString newPassword)
{
    StatePtr state = m_state;
    currentPassword = currentPassword.trimmed();
    newPassword = newPassword.trimmed();
    // A current password under 6 characters is taken as not entered, because the sign-up and
    // change checks in this service accept none that short.
    require(currentPassword.size() >= 6, "Current password is required.");
    require(newPassword.size() >= 6, "Password must be at least 6 characters.");
    // Asked after the length checks, so bad input is reported without opening the token store. Not
    // being signed in is reported before a missing server.
    const QString token = co_await requireToken(state, "Sign in before changing your password.");
    requireServer(*state);
    co_await request(state, QStringLiteral("POST"), QStringLiteral("/me/password/change"), token,
                     body({{"currentPassword", text(currentPassword)}, {"newPassword", text(newPassword)}}));
    // The answer of the change is ignored and no new token is stored: the profile is loaded again
    // with the one already held.
    co_return co_await loadProfileWith(state);
}

QCoro::Task<AccountRecoveryChallenge> RemoteAccountService::requestPasswordChangeCode(QString email)
{
    StatePtr state = m_state;
    email = email.trimmed();
    require(validEmail(email), "Enter a valid account email address.");
    const QString token = co_await requireToken(state, "Sign in before changing your password.");
    requireServer(*state);
    const json answer = co_await request(state, QStringLiteral("POST"), QStringLiteral("/me/password/change-code"),
                                         token, body({{"email", text(email)}}));
    // The code field has the same name as in the recovery answer, and it too is passed on for a
    // local server alone.
    co_return AccountRecoveryChallenge{deliveryHint(answer, kDefaultChangeCodeHint),
                                       debugCode(*state, answer, "debugRecoveryCode")};
}

QCoro::Task<UserAccessProfile> RemoteAccountService::changePasswordWithCode(QString code, QString newPassword)
{
    StatePtr state = m_state;
    code = normalizedAccountCode(code);
    newPassword = newPassword.trimmed();
    require(!code.isEmpty(), "Password-change code is required.");
    require(newPassword.size() >= 6, "Password must be at least 6 characters.");
    const QString token = co_await requireToken(state, "Sign in before changing your password.");
    requireServer(*state);
    // The same path as changePasswordWithCurrentPassword; the code key in place of currentPassword
    // is what sets the two requests apart.
    co_await request(state, QStringLiteral("POST"), QStringLiteral("/me/password/change"), token,
                     body({{"code", text(code)}, {"newPassword", text(newPassword)}}));
    co_return co_await loadProfileWith(state);
}

QCoro::Task<> RemoteAccountService::saveProfile(UserAccessProfile profile)
{
    StatePtr state = m_state;
    const QString token = co_await requireToken(state, "Sign in again before updating your profile.");
    requireServer(*state);
    // A missing email or phone is sent as an empty string, while missing avatar and link fields go
    // as null. Username, status and role are not sent, so an edit to them does not reach the
    // server from here.
    const json payload = body({{"displayName", text(profile.displayName)},
                               {"email", text(profile.email.value_or(QString()))},
                               {"phone", text(profile.phone.value_or(QString()))},
                               {"avatarConfigJson", textOrNull(profile.avatarConfigJson)},
                               {"avatarPngPath", textOrNull(profile.avatarPngPath)},
                               {"avatarPngSha256", textOrNull(profile.avatarPngSha256)},
                               {"socialLinksJson", textOrNull(profile.socialLinksJson)},
                               {"profileVisibility", text(profile.profileVisibility)}});
    const json answer =
        co_await request(state, QStringLiteral("PATCH"), QStringLiteral("/me/profile"), token, payload);
    // The server's values win; what it left out keeps the edited values. The status goes in the
    // server's own word, so that the merged profile reads back signed in.
    json merged = profileToJson(profile);
    // If the edited name is "Ann" and the answer says "Anna", "Anna" is cached; a phone the answer
    // does not mention keeps the edited number. A null in the answer also overwrites, since the
    // test is whether the key is present.
    for (auto it = answer.begin(); it != answer.end(); ++it)
        merged[it.key()] = it.value();
    // Saved with cacheProfile, not cacheServerProfile: the merged role may come from the caller's
    // profile and must not count as the server's confirmation.
    cacheProfile(*state, profileFromJson(merged));
    recordProfileSuccess(*state);
}

QCoro::Task<> RemoteAccountService::clearProfile()
{
    StatePtr state = m_state;
    const QString key = QString::fromLatin1(kSignOutPendingKey);
    // Recorded first: a start after a crash here still finishes the sign-out.
    state->prefs().setBool(key, true);
    // Keeps the first failure so that the cached profile is still cleared when the token could not
    // be removed. A second failure is dropped in favour of the first.
    std::exception_ptr failure;
    try {
        co_await state->tokenStore().remove();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        state->cacheStore().clearCachedAccountProfile();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Leaving here keeps the pending mark set, so the next load takes up the sign-out in
    // finishPendingSignOut. The mark is removed below once both steps have worked.
    if (failure)
        std::rethrow_exception(failure);
    state->prefs().remove(key);
}

std::shared_ptr<RemoteAccountService> buildAccountService(std::shared_ptr<SqliteCachedAccountProfileRepository> cache,
                                                          ZYVApiConfig config)
{
    // The two null pointers choose the process's token store and preferences, which State looks up
    // at each use. The cache is shared with the caller, so closing the service does not destroy it
    // while the caller still holds it.
    RemoteAccountService::Dependencies d{std::move(config), std::move(cache),
                                         std::make_shared<PreferencesSyncStatusStore>(), nullptr, nullptr,
                                         systemClock()};
    return std::make_shared<RemoteAccountService>(std::move(d));
}

} // namespace zyv
