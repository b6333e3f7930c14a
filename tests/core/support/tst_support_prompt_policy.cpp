/*
 * Checks when the support prompt is offered and how the answers to it change its stored state,
 * with times measured from one fixed instant. Both checks are table-driven: a _data slot fills the
 * rows, and the slot of the same name runs once for each row. The first hands usage figures and a
 * JSON state to the policy and looks at whether a kind comes back; the second feeds a list of
 * answers into one state and reads the fields that result.
 */
#include "core/support/support_prompt_policy.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace tst_support_prompt_policy {

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

// A fixed instant keeps the second-exact limits below independent of the machine's clock. The text
// must be readable, because the parse result is dereferenced without a check.
const UtcTime kNow = *UtcTime::parse(QStringLiteral("2026-03-20T12:00:00.000Z"));

std::string isoAgo(int64_t seconds)
{
    return kNow.addSeconds(-seconds).toIso().toStdString();
}

} // namespace

class TestSupportPromptPolicy : public QObject {
    Q_OBJECT
private slots:
    void choose_data();
    void choose();
    void respond_data();
    void respond();
};

void TestSupportPromptPolicy::choose_data()
{
    QTest::addColumn<int64_t>("firstUseAgo");
    QTest::addColumn<int>("activeDays");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<bool>("offered");

    // Neighbouring rows stand on both sides of a limit. 6 days 23 hours are 601,200 s and are
    // refused, while 604,800 s pass; two active days are refused and three pass; 1,799 s are
    // refused and 1,800 s pass.
    const int64_t week = 7 * kDay;
    QTest::newRow("6 d 23 h since the first use") << (6 * kDay + 23 * kHour) << 5 << qint64(7200) << QByteArray("{}")
                                                << false;
    QTest::newRow("7 full days") << week << 5 << qint64(7200) << QByteArray("{}") << true;
    QTest::newRow("two active days") << week << 2 << qint64(7200) << QByteArray("{}") << false;
    QTest::newRow("1,799 s") << week << 3 << qint64(1799) << QByteArray("{}") << false;
    QTest::newRow("1,800 s") << week << 3 << qint64(1800) << QByteArray("{}") << true;
    QTest::newRow("opted out") << week << 5 << qint64(7200) << QByteArray(R"({"optedOut":true})") << false;
    QTest::newRow("opted out as text counts as not") << week << 5 << qint64(7200)
                                                    << QByteArray(R"({"optedOut":"true"})") << true;
    // The end of a cool-down is exclusive: one that ends a second after kNow still blocks, one
    // that ends exactly at kNow does not.
    const QByteArray coolingDown = QByteArray(R"({"cooldownUntil":")") + kNow.addSeconds(1).toIso().toUtf8() + "\"}";
    QTest::newRow("cool-down not over") << week << 5 << qint64(7200) << coolingDown << false;
    const QByteArray cooledDown = QByteArray(R"({"cooldownUntil":")") + kNow.toIso().toUtf8() + "\"}";
    QTest::newRow("cool-down ends now") << week << 5 << qint64(7200) << cooledDown << true;
    QTest::newRow("unreadable cool-down") << week << 5 << qint64(7200) << QByteArray(R"({"cooldownUntil":"soon"})")
                                          << true;
    // Builds a state whose last prompt was `ago` seconds before kNow, with `atSeconds` as the
    // usage counter at that moment.
    const auto shown = [](int64_t ago, int64_t atSeconds) {
        return QByteArray(R"({"lastShownAt":")") + QByteArray::fromStdString(isoAgo(ago)) +
               R"(","secondsAtLastPrompt":)" + QByteArray::number(atSeconds) + "}";
    };
    // The first use lies 30 days back and 7,200 s have passed since the prompt, so the six days
    // alone cause the refusal.
    QTest::newRow("shown 6 days ago") << 30 * kDay << 5 << qint64(7200) << shown(6 * kDay, 0) << false;
    // The usage since the last prompt decides here: 7200 - 6901 = 299 s is too little, and 7200 -
    // 6900 = 300 s in the next row is enough.
    QTest::newRow("shown a week ago, 299 s since") << 30 * kDay << 5 << qint64(7200) << shown(week, 6901) << false;
    QTest::newRow("shown a week ago, 300 s since") << 30 * kDay << 5 << qint64(7200) << shown(week, 6900) << true;
}

void TestSupportPromptPolicy::choose()
{
    QFETCH(int64_t, firstUseAgo);
    QFETCH(int, activeDays);
    QFETCH(qint64, seconds);
    QFETCH(QByteArray, state);
    QFETCH(bool, offered);
    const auto kind = SupportPromptPolicy::choose(activeDays, seconds, kNow.addSeconds(-firstUseAgo), kNow,
                                                  jsonutil::parse(state));
    QCOMPARE(kind.has_value(), offered);
    if (kind)
        QCOMPARE(toWireId(*kind), QStringLiteral("signup"));
}

void TestSupportPromptPolicy::respond_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("dismissals");
    QTest::addColumn<int>("cooldownDays");   // -1: the cool-down is left as it was
    QTest::addColumn<bool>("optedOut");

    QTest::newRow("later") << QStringList{"later"} << QByteArray("{}") << 1 << 14 << false;
    QTest::newRow("later twice") << QStringList{"later", "later"} << QByteArray("{}") << 2 << 14 << false;
    QTest::newRow("the third later") << QStringList{"later", "later", "later"} << QByteArray("{}") << 3 << 30 << false;
    // Accepting sets the count back to zero and replaces the 14-day cool-down with one of 7 days.
    QTest::newRow("accept resets the count") << QStringList{"later", "later", "accept"} << QByteArray("{}") << 0 << 7
                                             << false;
    QTest::newRow("never keeps the cool-down")
        << QStringList{"never"} << QByteArray(R"({"dismissals":2,"cooldownUntil":"2026-04-01T00:00:00.000Z"})") << 2
        << -1 << true;
}

void TestSupportPromptPolicy::respond()
{
    QFETCH(QStringList, actions);
    QFETCH(QByteArray, before);
    QFETCH(int, dismissals);
    QFETCH(int, cooldownDays);
    QFETCH(bool, optedOut);
    json state = jsonutil::parse(before);
    // respond changes the state in place, so a copy is kept to compare an untouched cool-down
    // with.
    const json original = state;
    // Each answer is given at the same kNow, so cool-downs do not add up: two "later" answers end
    // 14 days after kNow, not 28.
    for (const QString& action : actions)
        SupportPromptPolicy::respond(state, action, kNow);
    // The default of 0 lets a removed count pass the same as a stored zero.
    QCOMPARE(state.value("dismissals", 0), dismissals);
    QCOMPARE(jsonutil::isTrue(state, "optedOut"), optedOut);
    const QString cooldown = QString::fromStdString(state.value("cooldownUntil", std::string()));
    if (cooldownDays < 0)
        QCOMPARE(cooldown, QString::fromStdString(original.value("cooldownUntil", std::string())));
    else
        QCOMPARE(cooldown, kNow.addSeconds(cooldownDays * kDay).toIso());
}

ZYV_TEST_MAIN(TestSupportPromptPolicy)
} // namespace tst_support_prompt_policy
#include "tst_support_prompt_policy.moc"
