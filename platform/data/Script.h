#pragma once

// Runs an SQL script on a database: statements split at ";" (SET TERM changes the terminator),
// COMMIT and ROLLBACK as transaction commands, and data definition committed as it goes so
// later statements can use what it made.

#include "platform/data/Database.h"

#include <QString>

namespace db {

class Script {
public:
    Script(Database *database, Transaction *transaction);
    // Commits after each data-definition statement (on by default).
    void setAutoDdl(bool on) { fAutoDdl = on; }
    // Runs every statement; the first failure stops the run and reaches the caller.
    void execute(const QString &script);
    void executeFile(const QString &fileName);
    int statementsRun() const { return fRun; }

private:
    Database *fDatabase;
    Transaction *fTransaction;
    bool fAutoDdl = true;
    int fRun = 0;
};

} // namespace db
