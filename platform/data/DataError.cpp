#include "platform/data/DataError.h"

namespace db {

FirebirdError::FirebirdError(QString message, qint64 errorCode, int sqlCode, QString raiserName,
                             QVector<qint64> codes)
    : DatabaseError(std::move(message)), fErrorCode(errorCode), fSqlCode(sqlCode),
      fRaiserName(std::move(raiserName)), fCodes(std::move(codes))
{
    if (fCodes.isEmpty() && fErrorCode != 0)
        fCodes.append(fErrorCode);
}

EngineError::EngineError(QString message, QList<Entry> entries)
    : DatabaseError(std::move(message)), fEntries(std::move(entries))
{
}

} // namespace db
