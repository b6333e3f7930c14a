/*
 * Hands the command line to the shared test runner and returns its exit code.
 */
#include "support/test_main.h"

int main(int argc, char** argv)
{
    return zyv::test::runRegisteredTest(argc, argv);
}
