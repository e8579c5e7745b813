// Whether a read layout fits a data set. Apart from the layout text itself, so that the layout
// reader's fuzz target builds without the data layer.

#include "components/GridLayout.h"
#include "platform/data/DataSet.h"

namespace GridLayout {

bool FitsDataSet(const QList<grid::Column> &columns, const db::DataSet *dataSet)
{
    if (columns.isEmpty())
        return false;
    if (!dataSet || dataSet->fields().isEmpty())
        return true;
    for (const grid::Column &c : columns)
        if (!c.fieldName.isEmpty() && dataSet->findField(c.fieldName))
            return true;
    return false;
}

} // namespace GridLayout
