/*
 * Asks the connection for its cache_size, raises it only when the present one is smaller, and has
 * the destructor undo just a raise made by the same object.
 */
#include "core/ImportPageCache.h"

#include "core/DataMgr.DMSQLite.h"

TImportPageCache::TImportPageCache(TDMSQLite& ADatabase, qint64 AKiB) : FDatabase(ADatabase)
{
    FDatabase.SQLStream(QStringLiteral("PRAGMA cache_size"), {},
                        [this](Platform::TSqlStatement& st) { FPrevious = st.ColumnInt64(0); });
    // Negative sizes are KiB, positive ones pages.
    const qint64 pages = FPrevious > 0 ? FPrevious : 0;
    // Pages count as 4 KiB each: 2000 pages make 8000 KiB, less than the default 32768, so the
    // cache is raised.
    if (FPrevious < 0 ? -FPrevious >= AKiB : pages * 4 >= AKiB)
        return;
    FDatabase.SQLExce(QStringLiteral("PRAGMA cache_size = %1").arg(-AKiB));
    FRaised = true;
}

TImportPageCache::~TImportPageCache()
{
    if (!FRaised)
        return;
    // An exception leaving a destructor would end the program.
    try {
        FDatabase.SQLExce(QStringLiteral("PRAGMA cache_size = %1").arg(FPrevious));
    } catch (...) {
    }
}
