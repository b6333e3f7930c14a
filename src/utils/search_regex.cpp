#include "utils/search_regex.h"

#include "models/search_types.h"

#include <QRegularExpression>

#include <optional>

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

// Printable ASCII other than letters and digits: what an escape makes stand for itself.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return u > 0x20 && u < 0x7F && !(u >= '0' && u <= '9') && !(u >= 'a' && u <= 'z') && !(u >= 'A' && u <= 'Z');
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
        if (isAsciiPunctuation(c))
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

// ---- required literals of a pattern ----------------------------------------------------------

namespace {

// The folded form of a pattern character that stands for itself: lower-case ASCII letters and
// digits, Hebrew letters (which have no case); none for anything else, including characters whose
// caseless matches the folded text may spell otherwise (Greek) and `_`, which the full-text
// tokenizer breaks at.
std::optional<QChar> literalChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return c;
    if (u >= 'A' && u <= 'Z')
        return QChar(char16_t(u + 0x20));
    if (u >= 0x05D0 && u <= 0x05EA)
        return c;
    return std::nullopt;
}

// A quantifier at `at`: its length and whether it allows zero repeats. Length 0 when there is
// none; -1 when a `{` is not a plain counted repeat.
struct Quantifier {
    qsizetype length = 0;
    bool optional = false;
};

Quantifier quantifierAt(const QString& p, qsizetype at)
{
    if (at >= p.size())
        return {};
    const QChar c = p.at(at);
    Quantifier q;
    if (c == QLatin1Char('?') || c == QLatin1Char('*')) {
        q = {1, true};
    } else if (c == QLatin1Char('+')) {
        q = {1, false};
    } else if (c == QLatin1Char('{')) {
        static const QRegularExpression counted(QStringLiteral("\\{(?:([0-9]+)(?:,[0-9]*)?|,[0-9]+)\\}"));
        const auto m = counted.match(p, at, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            return {-1, false};
        q.length = m.capturedLength(0);
        q.optional = m.captured(1).isEmpty() || m.captured(1).toLongLong() == 0;
    } else {
        return {};
    }
    if (at + q.length < p.size() && (p.at(at + q.length) == QLatin1Char('?') || p.at(at + q.length) == QLatin1Char('+')))
        ++q.length;   // lazy or possessive
    return q;
}

// The end of the group or class that opens at `at` (one past its closing character); -1 when the
// pattern ends first.
qsizetype skipClass(const QString& p, qsizetype at)
{
    qsizetype i = at + 1;
    if (i < p.size() && p.at(i) == QLatin1Char('^'))
        ++i;
    // Empty classes are allowed: a `]` right after the opening closes the class.
    while (i < p.size()) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == QLatin1Char('[') && i + 1 < p.size() && p.at(i + 1) == QLatin1Char(':')) {
            const qsizetype end = p.indexOf(QStringLiteral(":]"), i + 2);
            if (end < 0)
                return -1;
            i = end + 2;
        } else if (c == QLatin1Char(']')) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return -1;
}

qsizetype skipGroup(const QString& p, qsizetype at)
{
    int depth = 0;
    qsizetype i = at;
    while (i < p.size()) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == QLatin1Char('[')) {
            i = skipClass(p, i);
            if (i < 0)
                return -1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            ++i;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return -1;
}

} // namespace

QStringList requiredRegexLiterals(const QString& p)
{
    if (p.contains(QLatin1String("\\Q")) || p.contains(QLatin1String("(*")) || p.contains(QLatin1String("(?#")))
        return {};
    static const QString simpleEscapes = QStringLiteral("bBwWdDsSAzZ");
    QStringList runs;
    QString run;
    auto endRun = [&] {
        if (!run.isEmpty() && !runs.contains(run))
            runs << run;
        run.clear();
    };
    qsizetype i = 0;
    while (i < p.size()) {
        const QChar c = p.at(i);
        std::optional<QChar> literal;
        qsizetype next = i + 1;
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= p.size())
                return {};
            const QChar e = p.at(i + 1);
            if (e.unicode() < 0x80 && !isAsciiPunctuation(e) && !simpleEscapes.contains(e))
                return {};   // \p{..}, \x.., back references and the like
            next = i + 2;
        } else if (c == QLatin1Char('(')) {
            if (i + 2 < p.size() && p.at(i + 1) == QLatin1Char('?')) {
                const QChar k = p.at(i + 2);
                if (k.isLetter() || k == QLatin1Char('^') || k == QLatin1Char('-'))
                    return {};   // option settings change how the rest reads
            }
            next = skipGroup(p, i);
        } else if (c == QLatin1Char('[')) {
            next = skipClass(p, i);
        } else if (c == QLatin1Char('|') || c == QLatin1Char(')') || c == QLatin1Char('?') || c == QLatin1Char('*')
                   || c == QLatin1Char('+') || c == QLatin1Char('{')) {
            return {};
        } else {
            literal = literalChar(c);
        }
        if (next < 0)
            return {};
        const Quantifier q = quantifierAt(p, next);
        if (q.length < 0)
            return {};
        if (literal && !q.optional)
            run += *literal;
        if (!literal || q.length > 0)
            endRun();
        i = next + q.length;
    }
    endRun();
    return runs;
}

} // namespace zyv
