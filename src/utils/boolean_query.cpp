/*
 * Turns search text into a flat list of nodes that stands for an expression tree. tryParse splits
 * the text with booleanTokens, turns away text without operators unless forced, and hands the
 * tokens to a parser that is used once. The parser appends a node when its operands are complete,
 * so children sit before parents and the root comes last. toString relies on that order to build
 * its result in one forward pass, without recursion.
 */
#include "utils/boolean_query.h"

#include "utils/search_terms.h"

namespace zyv {

namespace {

// Expects text already in upper case. Parentheses are operators too, but the tokenizer pushes them
// itself and they never reach this test.
bool isKeyword(const QString& upper)
{
    return upper == QLatin1String("AND") || upper == QLatin1String("OR") || upper == QLatin1String("XOR")
        || upper == QLatin1String("NOT");
}

} // namespace

std::vector<BooleanToken> booleanTokens(const QString& input)
{
    // After the rewrite, the text cat (dog "a b") would give five tokens: cat, an opening
    // parenthesis, dog, "a b" and a closing parenthesis.
    const QString text = fieldSearchText(input);
    std::vector<BooleanToken> tokens;
    QString buffer;
    bool inQuotes = false;
    // Ends the pending term. A blank buffer adds nothing, so repeated spaces or a space beside a
    // parenthesis leave no empty tokens.
    auto flush = [&] {
        const QString term = buffer.trimmed();
        buffer.clear();
        if (term.isEmpty())
            return;
        // The quotes are still part of the term here, so a quoted "or" does not equal OR and stays
        // a term. A keyword is stored in upper case because atOperator compares exactly.
        const QString upper = term.toUpper();
        if (isKeyword(upper))
            tokens.push_back({upper, true});
        else
            tokens.push_back({term, false});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is judged as one code point, so the space test sees the real character
        // and the pair is never split between two terms.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (!inQuotes && QChar::isSpace(cp)) {
                flush();
            } else {
                buffer += c;
                buffer += text.at(i + 1);
            }
            ++i;
            continue;
        }
        // A quote switches the mode without ending the term, so a"b c"d stays one term.
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            buffer += c;
        } else if (!inQuotes && c.isSpace()) {
            flush();
        } else if (!inQuotes && (c == QLatin1Char('(') || c == QLatin1Char(')'))) {
            flush();
            tokens.push_back({QString(c), true});
        } else {
            buffer += c;
        }
    }
    // The last term has no separator after it; this also stores what an unclosed quote collected.
    flush();
    return tokens;
}

// Recursive descent, loosest first: OR, XOR, AND (written or implied), NOT. Any missing operand
// fails the whole parse.
class BooleanParser {
public:
    explicit BooleanParser(std::vector<BooleanToken> tokens) : m_tokens(std::move(tokens)) {}

    std::optional<BooleanSearchQuery> parse()
    {
        // A parser serves one parse: the nodes are moved out at the end and m_pos is not set back.
        if (m_tokens.empty())
            return std::nullopt;
        // Tokens left over mean a stray closing parenthesis: for "a )" the descent stops at
        // position 1 of 2 and the parse fails.
        if (orExpression() < 0 || m_pos != m_tokens.size())
            return std::nullopt;
        BooleanSearchQuery query;
        query.m_nodes = std::move(m_nodes);
        return query;
    }

private:
    std::vector<BooleanToken> m_tokens;
    size_t m_pos = 0;
    // How many notExpression calls are open. Both NOT and an opening parenthesis recurse through
    // that method, so both count as nesting.
    int m_depth = 0;
    std::vector<BooleanNode> m_nodes;

    bool atOperator(const char* text) const
    {
        // Past the last token this is false, so the loops that call it need no end check of their
        // own.
        return m_pos < m_tokens.size() && m_tokens[m_pos].isOperator && m_tokens[m_pos].text == QLatin1String(text);
    }

    int add(BooleanNode node)
    {
        m_nodes.push_back(std::move(node));
        // Nodes refer to each other by index because a growing vector moves its elements, which
        // would break pointers.
        return static_cast<int>(m_nodes.size()) - 1;
    }

    int binary(BooleanOperator op, int left, int right)
    {
        BooleanNode n;
        n.kind = BooleanNode::Kind::binary;
        n.op = op;
        n.left = left;
        n.right = right;
        return add(std::move(n));
    }

    // Each returns the node index, or -1 when the parse fails.
    int orExpression()
    {
        int left = xorExpression();
        // Operators of one level group to the left: "a OR b OR c" becomes ((a OR b) OR c). A
        // failed right side sets left to -1, which ends the loop and passes the failure up.
        while (left >= 0 && atOperator("OR")) {
            ++m_pos;
            const int right = xorExpression();
            left = right < 0 ? -1 : binary(BooleanOperator::Or, left, right);
        }
        return left;
    }

    int xorExpression()
    {
        int left = andExpression();
        while (left >= 0 && atOperator("XOR")) {
            ++m_pos;
            const int right = andExpression();
            left = right < 0 ? -1 : binary(BooleanOperator::Xor, left, right);
        }
        return left;
    }

    int andExpression()
    {
        int left = notExpression();
        // Whatever cannot end an AND chain starts its next operand, so "a b", "a NOT b" and "a
        // (b)" imply AND. The closing parenthesis is left for the call that opened it.
        while (left >= 0 && m_pos < m_tokens.size() && !atOperator("OR") && !atOperator("XOR") && !atOperator(")")) {
            if (atOperator("AND"))
                ++m_pos;
            const int right = notExpression();
            left = right < 0 ? -1 : binary(BooleanOperator::And, left, right);
        }
        return left;
    }

    int notExpression()
    {
        if (m_pos >= m_tokens.size())
            return -1;
        // Deep nesting is no query anyone types; refusing it keeps the stack bounded.
        if (++m_depth > BooleanSearchQuery::kMaxDepth)
            return -1;
        // Stays -1 when an operand fails, and also when AND, OR, XOR or a closing parenthesis
        // stands where an operand should, as in "a AND AND b".
        int result = -1;
        const BooleanToken& token = m_tokens[m_pos];
        if (!token.isOperator) {
            ++m_pos;
            BooleanNode n;
            n.term = token.text;
            result = add(std::move(n));
        } else if (token.text == QLatin1String("NOT")) {
            ++m_pos;
            // Recursing here rather than into andExpression makes NOT bind tightest: "NOT a b" is
            // (NOT a AND b).
            const int child = notExpression();
            if (child >= 0) {
                BooleanNode n;
                n.kind = BooleanNode::Kind::negation;
                n.left = child;
                result = add(std::move(n));
            }
        } else if (token.text == QLatin1String("(")) {
            ++m_pos;
            // Parentheses only steer the grouping and get no node of their own. An empty pair
            // fails because the descent meets the closing parenthesis as an operand.
            const int inner = orExpression();
            if (inner >= 0 && atOperator(")")) {
                ++m_pos;
                result = inner;
            }
        }
        --m_depth;
        return result;
    }
};

std::optional<BooleanSearchQuery> BooleanSearchQuery::tryParse(const QString& text, bool force)
{
    // Forcing does not rescue blank text: it has no tokens, and the parser gives none for that.
    std::vector<BooleanToken> tokens = booleanTokens(text);
    if (!force) {
        bool anyOperator = false;
        for (const auto& t : tokens)
            anyOperator = anyOperator || t.isOperator;
        if (!anyOperator)
            return std::nullopt;
    }
    return BooleanParser(std::move(tokens)).parse();
}

BooleanSearchQuery BooleanSearchQuery::singleTerm(const QString& term)
{
    BooleanSearchQuery q;
    BooleanNode node;
    node.term = term;
    q.m_nodes.push_back(std::move(node));
    return q;
}

std::vector<QString> BooleanSearchQuery::terms() const
{
    // Leaves are appended as they are read, so node order is already the written order.
    std::vector<QString> out;
    for (const auto& n : m_nodes)
        if (n.kind == BooleanNode::Kind::term)
            out.push_back(n.term);
    return out;
}

QString BooleanSearchQuery::toString() const
{
    // One text per node. For "a OR b c" the nodes are a, b, c, AND, OR, and the last text is (a OR
    // (b AND c)).
    std::vector<QString> text(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const BooleanNode& n = m_nodes[i];
        switch (n.kind) {
        case BooleanNode::Kind::term:
            text[i] = n.term;
            break;
        case BooleanNode::Kind::negation:
            text[i] = QStringLiteral("NOT ") + text[static_cast<size_t>(n.left)];
            break;
        case BooleanNode::Kind::binary: {
            const char* op = n.op == BooleanOperator::And ? " AND " : n.op == BooleanOperator::Or ? " OR " : " XOR ";
            text[i] = QLatin1Char('(') + text[static_cast<size_t>(n.left)] + QLatin1String(op)
                    + text[static_cast<size_t>(n.right)] + QLatin1Char(')');
            break;
        }
        }
    }
    // A default-constructed query has no nodes and gives an empty string.
    return text.empty() ? QString() : text.back();
}

} // namespace zyv
