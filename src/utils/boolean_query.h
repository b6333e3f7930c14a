#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// The boolean query language of the search box: terms joined by AND (or side by side), OR, XOR,
// NOT and parentheses. This layer never looks inside a term; the matchers decide what a term means.

// One token: an operator ("AND", "OR", "XOR", "NOT", "(", ")") or a term kept exactly as written,
// double quotes included.
struct BooleanToken {
    QString text;
    bool isOperator = false;

    bool operator==(const BooleanToken&) const = default;
};

// Splits a query (after the field-syntax rewrite) into tokens. Keywords count in any letter case;
// inside double quotes everything belongs to the term; an unclosed quote takes the rest. Never fails.
std::vector<BooleanToken> booleanTokens(const QString& text);

enum class BooleanOperator { And, Or, Xor };

// One node of the tree. Children are indices into the query's node list and always come before
// their parent.
struct BooleanNode {
    enum class Kind { term, negation, binary };
    Kind kind = Kind::term;
    QString term;                                   // term
    BooleanOperator op = BooleanOperator::And;      // binary
    int left = -1;                                  // negation: the child; binary: the left side
    int right = -1;                                 // binary
};

// A parsed query: plain values only (a node list), so it is copied whole into a search worker.
class BooleanSearchQuery {
public:
    // The query, or none when the text is no boolean query. Without `force` only a text holding
    // an operator token counts; with it plain words become an AND of their terms. An operand
    // missing anywhere, an empty pair of parentheses, a missing or stray parenthesis, or nesting
    // deeper than kMaxDepth give none.
    static std::optional<BooleanSearchQuery> tryParse(const QString& text, bool force);

    static constexpr int kMaxDepth = 200;

    // The query of one term, taken whole (blanks and operator words included).
    static BooleanSearchQuery singleTerm(const QString& term);

    // The truth of the whole tree for one row. Both sides of every operator are evaluated, left
    // before right, so `test` sees every term in the order written.
    template <typename TermTest>
    bool evaluate(TermTest&& test) const
    {
        std::vector<char> value(m_nodes.size());
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            const BooleanNode& n = m_nodes[i];
            switch (n.kind) {
            case BooleanNode::Kind::term:
                value[i] = test(n.term) ? 1 : 0;
                break;
            case BooleanNode::Kind::negation:
                value[i] = value[static_cast<size_t>(n.left)] ? 0 : 1;
                break;
            case BooleanNode::Kind::binary: {
                const bool l = value[static_cast<size_t>(n.left)];
                const bool r = value[static_cast<size_t>(n.right)];
                value[i] = n.op == BooleanOperator::And ? (l && r) : n.op == BooleanOperator::Or ? (l || r) : (l != r);
                break;
            }
            }
        }
        return value.back() != 0;
    }

    const std::vector<BooleanNode>& nodes() const { return m_nodes; }
    // The term texts in the order written (repeats kept).
    std::vector<QString> terms() const;
    // The tree as text: a term as written, "NOT x", "(x AND y)", "(x OR y)", "(x XOR y)".
    QString toString() const;

private:
    friend class BooleanParser;
    std::vector<BooleanNode> m_nodes;   // the root is the last node
};

} // namespace zyv
