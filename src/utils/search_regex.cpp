#include "utils/search_regex.h"

#include "models/search_types.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace zyv {

namespace {

// ECMAScript's reading; (*UCP) in a pattern is refused too, so `\w`, `\d` and `\s` stay ASCII.
constexpr uint32_t kCompileOptions = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY
                                   | PCRE2_NEVER_BACKSLASH_C | PCRE2_NEVER_UCP;

QString errorMessage(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof(buffer) / sizeof(buffer[0]));
    if (length < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

} // namespace

struct SearchRegex::Engine {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jitStack = nullptr;

    ~Engine()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
};

SearchRegex::SearchRegex(const QString& pattern, int flags)
    : m_engine(std::make_unique<Engine>())
    , m_flags(flags)
{
    uint32_t options = kCompileOptions;
    if (flags & Caseless)
        options |= PCRE2_CASELESS;
    if (flags & Unicode)
        options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;   // a stray surrogate in a text is no failure

    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    pcre2_set_compile_extra_options(compileContext, PCRE2_EXTRA_ALT_BSUX);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    m_engine->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                                   static_cast<PCRE2_SIZE>(pattern.size()), options, &errorCode, &errorOffset,
                                   compileContext);
    pcre2_compile_context_free(compileContext);
    if (!m_engine->code)
        throw SearchFormatError(QStringLiteral("Invalid regular expression: ") + errorMessage(errorCode));

    // Without JIT the interpreter gives the same answers, only slower.
    const bool jit = pcre2_jit_compile(m_engine->code, PCRE2_JIT_COMPLETE) == 0;
    m_engine->data = pcre2_match_data_create_from_pattern(m_engine->code, nullptr);
    m_engine->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(m_engine->context, kMatchLimit);
    if (jit) {
        // The default 32 KiB machine stack ends ordinary patterns over long verses too early.
        m_engine->jitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (m_engine->jitStack)
            pcre2_jit_stack_assign(m_engine->context, nullptr, m_engine->jitStack);
    }
}

SearchRegex::~SearchRegex() = default;

bool SearchRegex::search(QStringView subject)
{
    const int rc = pcre2_match(m_engine->code, reinterpret_cast<PCRE2_SPTR16>(subject.utf16()),
                               static_cast<PCRE2_SIZE>(subject.size()), 0, 0, m_engine->data, m_engine->context);
    if (rc >= 0)
        return true;
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
        throw SearchFormatError(searchTooLongMessage());
    default:
        return false;   // no match, or a text the engine cannot read
    }
}

QString escapeSearchRegex(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool punct = u < 0x80 && u > 0x20 && !(u >= '0' && u <= '9') && !(u >= 'a' && u <= 'z')
                        && !(u >= 'A' && u <= 'Z') && u != 0x7F;
        if (punct)
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

SearchRegex& SearchRegexCache::get(const QString& pattern, int flags)
{
    const QString key = QString::number(flags) + QLatin1Char(':') + pattern;
    auto it = m_compiled.find(key);
    if (it == m_compiled.end())
        it = m_compiled.insert(key, std::make_shared<SearchRegex>(pattern, flags));
    return **it;
}

} // namespace zyv
