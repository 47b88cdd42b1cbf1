#pragma once
// TImportPageCache: a larger page cache for one connection while a bulk
// write runs, the previous size put back at the end.
//
// Rows with random keys write into random pages of every key index; with
// the connection's default page cache (2 MiB) nearly every such page is
// read back and decrypted, then encrypted and written out again before the
// next commit. A run raises the cache of its connection (well below the
// size of any file that needs it) and puts the previous size back. A cache
// already as large is left alone, so scopes nest.
#include <QtGlobal>

class TDMSQLite;

class TImportPageCache {
public:
    static constexpr qint64 DefaultKiB = 32 * 1024;

    explicit TImportPageCache(TDMSQLite& ADatabase, qint64 AKiB = DefaultKiB);
    ~TImportPageCache();
    TImportPageCache(const TImportPageCache&) = delete;
    TImportPageCache& operator=(const TImportPageCache&) = delete;

private:
    TDMSQLite& FDatabase;
    qint64 FPrevious = 0;
    bool FRaised = false;
};
