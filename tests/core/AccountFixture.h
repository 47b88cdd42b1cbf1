#pragma once
// Accounts for the backup and restore tests: a program folder installed
// from the shipped files, rows that say which data set an account holds,
// and readers that look at the files from outside the data centre.
// Shared by the tests and the child process of the kill test, so it uses
// no test framework.
#include "core/recovery/DataMgr.BackupRestore.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/ProgramFolder.h"
#include "platform/SqlCipher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <stdexcept>

namespace AccountFixture {

inline void InstallHome(const QString& home)
{
    QDir(home).removeRecursively();
    QString error;
    if (!InstallProgramFolder(home, qEnvironmentVariable("DAYMARK_SHIPPED_DIR"), &error))
        throw std::runtime_error(error.toStdString());
}

inline QString AccountFolder(const QString& home, bool cloudAccount)
{
    return QDir(home).absoluteFilePath(cloudAccount ? QStringLiteral("Data/Cloud") : QStringLiteral("Data/Local"));
}

inline QString AccountFile(const QString& home, bool cloudAccount, int index)
{
    return AccountFolder(home, cloudAccount) + QLatin1Char('/') + TDateMgrBackupRestore::DatabaseNames()[size_t(index)];
}

// Replaces the account's rows by a data set named mark: that many tasks,
// one knowledge document and one attachment whose bytes depend on the mark.
inline void MarkAccount(TDataMgrCenter& center, bool cloudAccount, const QString& mark, int tasks)
{
    Platform::TSqlDatabase& task = center.GetDMSQLite(cloudAccount)->SQLiteConnection();
    task.ExecScript(QStringLiteral("BEGIN; DELETE FROM Task;"));
    {
        Platform::TSqlStatement insert(task, QStringLiteral(
            "INSERT INTO Task (TaskID, Subject, GTDType, Status, Remark, StartDT, InMoney, OrderIndex, CreateDT, "
            "UpdateDT, ClientModify, DeleteFlag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 1, 0)"));
        for (int i = 0; i < tasks; ++i) {
            insert.Reset();
            insert.Bind(1, QStringLiteral("%1-%2").arg(mark).arg(i));
            insert.Bind(2, QStringLiteral("%1 任务 %2").arg(mark).arg(i));
            insert.Bind(3, i % 10 + 1);
            insert.Bind(4, i % 7);
            insert.Bind(5, i % 3 ? QVariant() : QVariant(QStringLiteral("备注 %1").arg(i).repeated(20)));
            // Stored times before 1970 are real dates.
            insert.Bind(6, qint64(i) * 86400 - 500000000LL);
            insert.Bind(7, i / 4.0);
            insert.Bind(8, i);
            insert.Execute();
        }
    }
    task.ExecScript(QStringLiteral("COMMIT;"));

    Platform::TSqlDatabase& knowledge = center.GetDMSQLiteKnowledge(cloudAccount)->SQLiteConnection();
    knowledge.ExecScript(QStringLiteral("DELETE FROM Knowledge;"));
    Platform::TSqlStatement document(knowledge, QStringLiteral(
        "INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, DeleteFlag) VALUES (?, ?, ?, 0)"));
    document.BindAll(QVariantList{mark, mark, QStringLiteral("<p>%1</p>").arg(mark)});
    document.Execute();

    Platform::TSqlDatabase& attachment = center.GetDMSQLiteAttachment(cloudAccount)->SQLiteConnection();
    attachment.ExecScript(QStringLiteral("DELETE FROM Attachment;"));
    Platform::TSqlStatement file(attachment, QStringLiteral(
        "INSERT INTO Attachment (AttachmentID, FileName, FileBlob, AttachmentLink, DeleteFlag) VALUES (?, ?, ?, 2, 0)"));
    QByteArray blob;
    for (int i = 0; i < 50000; ++i)
        blob.append(char((i * 31 + mark.size() * 7 + mark.at(0).unicode()) & 0xFF));
    file.BindAll(QVariantList{mark, mark, blob});
    file.Execute();
}

// Result of PRAGMA integrity_check on a file opened with the database key,
// or the error of opening it: "ok" when sound.
inline QString Integrity(const QString& path)
{
    try {
        Platform::TSqlDatabase db;
        db.Open(path, TDMSQLite::DatabaseKey());
        Platform::TSqlStatement check(db, QStringLiteral("PRAGMA integrity_check"));
        QStringList findings;
        while (check.Step())
            findings << check.ColumnText(0);
        return findings.join(QStringLiteral("; "));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// The data set each of the account's three files holds: "<mark>:<tasks>",
// "<mark>", "<mark>:<attachment bytes>"; "?" when a file holds no single
// set, or what is wrong when it does not open or fails the integrity check.
inline QStringList Marks(const QString& home, bool cloudAccount)
{
    QStringList marks;
    const auto read = [](const QString& path, const QString& sql) {
        try {
            Platform::TSqlDatabase db;
            db.Open(path, TDMSQLite::DatabaseKey());
            {
                Platform::TSqlStatement check(db, QStringLiteral("PRAGMA integrity_check"));
                if (!check.Step() || check.ColumnText(0) != QLatin1String("ok"))
                    return QStringLiteral("integrity check: ") + check.ColumnText(0);
            }
            Platform::TSqlStatement st(db, sql);
            QStringList values;
            while (st.Step())
                values << st.ColumnText(0);
            return values.size() == 1 ? values.first() : QStringLiteral("?");
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    };
    marks << read(AccountFile(home, cloudAccount, 0),
                  QStringLiteral("SELECT substr(TaskID, 1, instr(TaskID, '-') - 1) || ':' || count(*) FROM Task "
                                 "GROUP BY substr(TaskID, 1, instr(TaskID, '-') - 1)"));
    marks << read(AccountFile(home, cloudAccount, 1), QStringLiteral("SELECT Subject FROM Knowledge"));
    marks << read(AccountFile(home, cloudAccount, 2),
                  QStringLiteral("SELECT FileName || ':' || length(FileBlob) FROM Attachment"));
    return marks;
}

inline QByteArray FileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("missing");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Hashes of the account's three files.
inline QList<QByteArray> AccountHashes(const QString& home, bool cloudAccount)
{
    QList<QByteArray> hashes;
    for (int i = 0; i < 3; ++i)
        hashes << FileHash(AccountFile(home, cloudAccount, i));
    return hashes;
}

// Names a restore may leave beside the live files when it is interrupted.
inline QStringList Leftovers(const QString& home, bool cloudAccount)
{
    return QDir(AccountFolder(home, cloudAccount))
        .entryList({QStringLiteral("*.restore-*"), QStringLiteral("Restore.commit")}, QDir::Files | QDir::Hidden);
}

} // namespace AccountFixture
