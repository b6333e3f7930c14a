#include "app/startup.h"
#include "platform/sqlite/database.h"
void zyv::bootstrapApp() { sql::initializeSqlite(); }
int zyv::runModule(QMainWindow*) { return 0; }
