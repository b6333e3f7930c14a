// The application module's entry, called by the runner with its main window.
#include "app/startup.h"

#include <QMainWindow>

extern "C" __attribute__((visibility("default"))) int zyv_module_main(QMainWindow* window, int argc, char** argv)
{
    // The runner forwards its arguments; the application takes none.
    (void)argc;
    (void)argv;
    return zyv::runModule(window);
}
