#pragma once
// A program folder with the document template and an account's attachment
// database (a copy of the shipped empty one), a fixed clock and a data
// centre whose local-change flag the tests read. Image rows are seeded with
// plain bound INSERTs, so the code under test never writes its own fixture.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/SQLite.Base.h"
#include "platform/Clock.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace DocumentsFixture {

// 2025-01-01 12:00:00 wall-clock time, as stored seconds.
inline const QDateTime Now(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
inline qint64 NowSeconds()
{
    return DateTimeToSeconds(Now);
}
// A stamp that no operation of a test writes.
constexpr qint64 OldStamp = 1000;

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file under the folder, relative to it, sorted.
inline QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    const std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                             QDir::System)) {
            if (info.isDir() && !info.isSymLink())
                walk(info.absoluteFilePath());
            else
                files << root.relativeFilePath(info.absoluteFilePath());
        }
    };
    walk(folder);
    files.sort();
    return files;
}

class TAttachmentDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty()) << "DAYMARK_SHIPPED_DIR is not set";
        SetAppDir(FHome.path());
        Platform::SetClock(&FClock);
        SetDataMgrCenter(&FCenter);
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Config/HTMLTemplate.html"),
                              Home() + QStringLiteral("Config/HTMLTemplate.html"));
        const QString data = Home() + QStringLiteral("Data/Local/Attachment.db");
        TestSupport::CopyFile(TestSupport::ShippedDir() + QStringLiteral("/Data/Local/Attachment.db"), data);
        Attachments.Connect(data, false);
        FCenter.SetClientDataChange(false);
    }

    void TearDown() override
    {
        Attachments.Disconnect();
        SetDataMgrCenter(nullptr);
        Platform::SetClock(nullptr);
    }

    // The program folder with a trailing "/".
    QString Home() const { return GetAppDir(); }
    bool Flag() const { return FCenter.ClientDataChange(); }
    void ResetFlag() { FCenter.SetClientDataChange(false); }

    void SeedImage(const QString& key, const QString& foreignID, const QString& fileName, const QByteArray& bytes,
                   int deleteFlag = 0, int foreignType = 1)
    {
        Attachments.SQLExce(
            QStringLiteral("INSERT INTO HTMLAttachment (HTMLAttachmentID, ForeignID, ForeignType, FileName, FileBlob, "
                           "DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:Key, :ForeignID, :ForeignType, "
                           ":FileName, :FileBlob, :DeleteFlag, :Old, :Old, 0)"),
            {{QStringLiteral("Key"), key},
             {QStringLiteral("ForeignID"), foreignID},
             {QStringLiteral("ForeignType"), foreignType},
             {QStringLiteral("FileName"), fileName},
             {QStringLiteral("FileBlob"), bytes},
             {QStringLiteral("DeleteFlag"), deleteFlag},
             {QStringLiteral("Old"), OldStamp}});
    }

    // The document's image rows in table order: "name flag=<DeleteFlag>
    // <stamped|old|...> <bytes>", where stamped means UpdateDT now and
    // ClientModify 1.
    QStringList Images(const QString& foreignID)
    {
        QStringList rows;
        Attachments.SQLStream(
            QStringLiteral("SELECT FileName, DeleteFlag, UpdateDT, ClientModify, FileBlob, ForeignType FROM "
                           "HTMLAttachment WHERE ForeignID = :ForeignID ORDER BY rowid"),
            {{QStringLiteral("ForeignID"), foreignID}}, [&rows](Platform::TSqlStatement& st) {
                QString stamp = QStringLiteral("other");
                if (st.ColumnInt64(2) == NowSeconds() && st.ColumnInt64(3) == 1)
                    stamp = QStringLiteral("stamped");
                else if (st.ColumnInt64(2) == OldStamp && st.ColumnInt64(3) == 0)
                    stamp = QStringLiteral("old");
                rows << QStringLiteral("%1 flag=%2 type=%3 %4 %5")
                            .arg(st.ColumnText(0))
                            .arg(st.ColumnInt64(1))
                            .arg(st.ColumnInt64(5))
                            .arg(stamp, QString::fromUtf8(st.ColumnBlob(4)));
            });
        return rows;
    }

    QTemporaryDir FHome;
    Platform::TFixedClock FClock{Now};
    TDataMgrCenter FCenter;
    TDMSQLite Attachments;
};

} // namespace DocumentsFixture
