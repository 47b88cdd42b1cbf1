#pragma once
// The other side of the legacy benchmarks: what a program linking libmdb
// would do to read tables of a file: bind every column, fetch every row
// (libmdb converts each bound value to text). Raises when libmdb does not
// open the file or read a table.
#include <benchmark/benchmark.h>

// mdbtools.h includes glib inside its extern "C" block; glib first.
#include <glib.h>
#include <mdbtools.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// The rows of the named tables, together.
inline long LibmdbLoop(const QString& AFile, const QStringList& ATables)
{
    MdbHandle* mdb = mdb_open(AFile.toLocal8Bit().constData(), MDB_NOFLAGS);
    if (!mdb)
        throw std::runtime_error("libmdb does not open the file");
    mdb_read_catalog(mdb, MDB_TABLE);
    long rows = 0;
    long bytes = 0;
    for (const QString& tableName : ATables) {
        QByteArray name = tableName.toLatin1();
        MdbTableDef* table = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
        if (!table || !mdb_read_columns(table)) {
            mdb_close(mdb);
            throw std::runtime_error("libmdb does not read the table");
        }
        std::vector<std::vector<char>> buffers(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
        std::vector<int> lengths(table->num_cols);
        for (unsigned int i = 0; i < table->num_cols; ++i)
            mdb_bind_column(table, static_cast<int>(i) + 1, buffers[i].data(), &lengths[i]);
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            ++rows;
            for (int length : lengths)
                bytes += length;
        }
        mdb_free_tabledef(table);
    }
    benchmark::DoNotOptimize(bytes);
    mdb_close(mdb);
    return rows;
}
