/*
 * Checks boolean search text from parsing through to evaluation. One table of queries is parsed
 * and compared through the printed tree, whose parentheses show the grouping, so precedence and
 * associativity can be read from a string. A second table evaluates parsed queries against a row
 * that is modelled as the list of terms it satisfies. The remaining tests cover the split into
 * tokens and the order in which terms are asked for.
 */
#include "support/test_home.h"
#include "utils/boolean_query.h"

#include <QApplication>
#include <QTest>

using namespace zyv;

class TestBooleanQuery : public QObject {
    Q_OBJECT

private slots:
    // The printed tree, or "none" when the text is no boolean query.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("tree");
        // Words without an operator count as a query only when forced; the implied operator
        // between them is then AND.
        QTest::newRow("plain words not forced") << "a b" << false << "none";
        QTest::newRow("plain words forced") << "a b" << true << "(a AND b)";
        QTest::newRow("lower-case or") << "a or b" << false << "(a OR b)";
        QTest::newRow("quoted keyword is a term") << "\"a or b\"" << true << "\"a or b\"";
        QTest::newRow("quoted keyword not forced") << "\"a or b\"" << false << "none";
        QTest::newRow("and binds tighter than or") << "a b OR c" << false << "((a AND b) OR c)";
        QTest::newRow("xor tighter than or") << "a OR b XOR c" << false << "(a OR (b XOR c))";
        QTest::newRow("xor then or") << "a XOR b OR c" << false << "((a XOR b) OR c)";
        QTest::newRow("left grouping") << "a OR b OR c" << false << "((a OR b) OR c)";
        QTest::newRow("implicit and before not") << "a NOT b" << false << "(a AND NOT b)";
        QTest::newRow("double negation") << "NOT NOT a" << false << "NOT NOT a";
        QTest::newRow("not binds tightest") << "NOT a AND b" << false << "(NOT a AND b)";
        QTest::newRow("parenthesised group") << "a (b OR c)" << false << "(a AND (b OR c))";
        QTest::newRow("parentheses end a term") << "a(b)" << false << "(a AND b)";
        QTest::newRow("explicit and") << "a and b" << false << "(a AND b)";
        QTest::newRow("field rewrite first") << "[lemma = \"λόγος\"] OR x" << false << "(lemma:\"λόγος\" OR x)";
        // The open quote swallows the operator: "b OR c stays one term, so the only join left is
        // the implied AND after a.
        QTest::newRow("unclosed quote takes the rest") << "a \"b OR c" << true << "(a AND \"b OR c)";
        // Forcing must not repair a dangling operator or an unbalanced parenthesis, so each text
        // has to fail both ways.
        for (const char* bad : {"AND a", "a AND", "a OR", "NOT", "(a", "a)", "()", "a AND AND b", "a OR OR b", "a XOR"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 (forced)").arg(QLatin1String(bad)))) << bad << true << "none";
            QTest::newRow(bad) << bad << false << "none";
        }
        QTest::newRow("empty forced") << "   " << true << "none";
        // The 300 parentheses on each side balance, so it is the depth alone that makes this text
        // fail.
        QTest::newRow("nesting too deep") << QString(300, QLatin1Char('(')) + "a" + QString(300, QLatin1Char(')')) << true
                                          << "none";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, force);
        QFETCH(QString, tree);
        const auto query = BooleanSearchQuery::tryParse(text, force);
        QCOMPARE(query ? query->toString() : QStringLiteral("none"), tree);
    }

    void tokens()
    {
        // The parenthesis between the quotes belongs to its term, and the quotes stay in the
        // token. The flag marks operators and parentheses; the lower-case or comes out as OR.
        const auto t = booleanTokens(QStringLiteral("a(b) \"x ( y\" or"));
        const std::vector<BooleanToken> expected = {{"a", false}, {"(", true}, {"b", false}, {")", true},
                                                    {"\"x ( y\"", false}, {"OR", true}};
        QCOMPARE(t.size(), expected.size());
        // QCOMPARE leaves the function on a size mismatch, so expected[i] stays in range.
        for (size_t i = 0; i < t.size(); ++i)
            QVERIFY2(t[i] == expected[i], qPrintable(t[i].text));
    }

    void evaluation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("matching");   // the terms that the row satisfies
        QTest::addColumn<bool>("result");
        QTest::newRow("and both") << "a b" << QStringList{"a", "b"} << true;
        QTest::newRow("and one") << "a b" << QStringList{"a"} << false;
        QTest::newRow("xor one") << "a XOR b" << QStringList{"b"} << true;
        QTest::newRow("xor both") << "a XOR b" << QStringList{"a", "b"} << false;
        QTest::newRow("not") << "a NOT b" << QStringList{"a"} << true;
        QTest::newRow("not excluded") << "a NOT b" << QStringList{"a", "b"} << false;
        QTest::newRow("group") << "a (b OR c)" << QStringList{"a", "c"} << true;
    }
    void evaluation()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, matching);
        QFETCH(bool, result);
        // Forced because rows such as a b hold no operator and would otherwise give no query.
        const auto query = BooleanSearchQuery::tryParse(text, true);
        QVERIFY(query);
        QCOMPARE(query->evaluate([&](const QString& term) { return matching.contains(term); }), result);
    }

    void everyTermIsTestedInOrder()
    {
        const auto query = BooleanSearchQuery::tryParse(QStringLiteral("a OR b AND NOT (c XOR a)"), false);
        QVERIFY(query);
        QStringList seen;
        const BooleanSearchQuery copy = *query;   // a copy stands alone
        // With a true and the rest false, c XOR a is true and its NOT false; b AND false is false,
        // and a OR false is true.
        QVERIFY(copy.evaluate([&](const QString& term) {
            seen << term;
            return term == QLatin1String("a");
        }));
        QCOMPARE(seen, (QStringList{"a", "b", "c", "a"}));   // a already matched; b, c and a still run
    }
};

ZYV_TEST_MAIN(TestBooleanQuery)
#include "tst_boolean_query.moc"
