#pragma once

// Reading a data set's records by position for views: a scope in which the fields read the
// record being drawn instead of the current one. The cursor never moves.

#include "platform/data/DataSet.h"

namespace db {

// While it lives, every field of the data set reads the record at the 0-based position (when it
// is fetched); scopes nest. valid() is false when no record is there (fields then read as
// before the scope: the current record).
class DrawnRecordScope {
public:
    DrawnRecordScope(DataSet &dataSet, int position);
    ~DrawnRecordScope();
    DrawnRecordScope(const DrawnRecordScope &) = delete;
    DrawnRecordScope &operator=(const DrawnRecordScope &) = delete;

    bool valid() const { return fValid; }
    int position() const { return fPosition; }

private:
    DataSet &fDataSet;
    DataSet::Record *fPrevious;
    int fPosition;
    bool fValid = false;
};

} // namespace db
