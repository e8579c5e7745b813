#include "platform/data/DataSetRows.h"

namespace db {

bool DataSet::fetchUpTo(int position)
{
    if (!active() || position < 0)
        return false;
    return ensureFetched(position);
}

QVariant DataSet::valueAt(int position, int fieldIndex) const
{
    if (position < 0 || position >= int(fView.size()))
        return {};
    return fView[size_t(position)]->values.value(fieldIndex);
}

DrawnRecordScope::DrawnRecordScope(DataSet &dataSet, int position)
    : fDataSet(dataSet), fPrevious(dataSet.fFilterRecord), fPosition(position)
{
    // Edit and insert buffers stay what the fields read: a view never draws over them.
    if (dataSet.active() && dataSet.state() == DataSetState::Browse && position >= 0
        && position < int(dataSet.fView.size())) {
        dataSet.fFilterRecord = dataSet.fView[size_t(position)];
        fValid = true;
    }
}

DrawnRecordScope::~DrawnRecordScope()
{
    fDataSet.fFilterRecord = fPrevious;
}

} // namespace db
