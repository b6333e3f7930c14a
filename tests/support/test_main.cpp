#include "support/test_main.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace zyv::test {

namespace {

std::map<std::string, TestEntryPoint>& entries()
{
    static std::map<std::string, TestEntryPoint> table;
    return table;
}

// The name this process was started with, when its program holds several tests.
QString& selectedName()
{
    static QString name;
    return name;
}

} // namespace

bool registerTestEntry(const char* sourceFile, TestEntryPoint entry)
{
    entries()[QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName().toStdString()] = entry;
    return true;
}

QStringList selfArguments(QStringList arguments)
{
    if (!selectedName().isEmpty())
        arguments.prepend(selectedName());
    return arguments;
}

int runRegisteredTest(int argc, char** argv)
{
    const auto& table = entries();
    if (argc > 1) {
        const auto found = table.find(argv[1]);
        if (found != table.end()) {
            // The test sees the program's name and its own arguments, as if it were the program.
            selectedName() = QString::fromLocal8Bit(argv[1]);
            argv[1] = argv[0];
            return found->second(argc - 1, argv + 1);
        }
    }
    if (table.size() == 1)
        return table.begin()->second(argc, argv);
    std::fprintf(stderr, "usage: %s TEST [Qt Test arguments]\nthe tests here:\n", argc > 0 ? argv[0] : "tests");
    for (const auto& [name, entry] : table)
        std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}

} // namespace zyv::test
