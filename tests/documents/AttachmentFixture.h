/*
 * Gives attachment tests a throwaway program folder and a data centre that the rest of the program
 * reaches through its global accessors. SetUp points those globals at the fixture's own clock and
 * centre, copies the databases into place and then connects them; TearDown undoes this before the
 * members die. Tests seed rows in an untouched state, with an old UpdateDT and ClientModify 0, run
 * the code under test, and read the rows back to see what was changed. The data-change flag starts
 * out false, so a test can tell whether its own action raised it.
 */
#pragma once
// A program folder whose data centre has both accounts' attachment
// databases connected (copies of the shipped empty ones), a fixed clock,
// and helpers that seed Attachment rows with plain bound INSERTs and read
// them back as short texts.
#include "DocumentsFixture.h"

#include "core/DataMgr.Center.h"

#include <QRegularExpression>

#include <sys/stat.h>

namespace AttachmentFixture {

using namespace DocumentsFixture;

class TAttachmentAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and skips the test body, but GoogleTest still calls
        // TearDown.
        ASSERT_FALSE(TestSupport::ShippedDir().isEmpty()) << "DAYMARK_SHIPPED_DIR is not set";
        SetAppDir(FHome.path());
        QDir().mkpath(Home() + QStringLiteral("Config")); // for the log
        Platform::SetClock(&FClock);
        SetDataMgrCenter(&FCenter);
        for (const char* account : {"Local", "Cloud"}) {
            const QString file = QStringLiteral("/Data/%1/Attachment.db").arg(QLatin1String(account));
            // The copy has to come before Connect, so that each connection opens the shipped
            // schema and not some other file.
            TestSupport::CopyFile(TestSupport::ShippedDir() + file, FHome.path() + file);
        }
        FCenter.LocalAttachment()->Connect(Home() + QStringLiteral("Data/Local/Attachment.db"), false);
        FCenter.CloudAttachment()->Connect(Home() + QStringLiteral("Data/Cloud/Attachment.db"), true);
        // Cleared last, so nothing done while connecting can show up in Flag().
        FCenter.SetClientDataChange(false);
    }

    void TearDown() override
    {
        FCenter.LocalAttachment()->Disconnect();
        FCenter.CloudAttachment()->Disconnect();
        // The globals hold pointers to members of this fixture, which would dangle once the test
        // object is destroyed.
        SetDataMgrCenter(nullptr);
        Platform::SetClock(nullptr);
    }

    // Callers append relative names such as "Config" directly, so this must end with "/";
    // FHome.path() does not, which is why SetUp joins it with "/Data/...".
    QString Home() const { return GetAppDir(); }
    TDMSQLite& Db(bool cloudAccount = false) { return *FCenter.GetDMSQLiteAttachment(cloudAccount); }
    // The local account's attachment directory, with a trailing "/".
    QString Dir() { return Db().AttachmentFilePath(); }
    bool Flag() const { return FCenter.ClientDataChange(); }
    void ResetFlag() { FCenter.SetClientDataChange(false); }

    // ForeignType is fixed at 1, and createDT changes CreateDT alone: UpdateDT stays OldStamp,
    // which Rows() needs to report "old".
    void Seed(const QString& key, const QString& foreignID, int link, const QString& fileName,
              const QVariant& blob = {}, int deleteFlag = 0, bool cloudAccount = false,
              const QVariant& createDT = OldStamp)
    {
        Db(cloudAccount).SQLExce(
            QStringLiteral("INSERT INTO Attachment (AttachmentID, ForeignID, ForeignType, FileName, FileBlob, "
                           "AttachmentLink, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES (:Key, :ForeignID, "
                           "1, :FileName, :FileBlob, :Link, :DeleteFlag, :Created, :Old, 0)"),
            {{QStringLiteral("Key"), key},
             {QStringLiteral("ForeignID"), foreignID},
             {QStringLiteral("FileName"), fileName},
             {QStringLiteral("FileBlob"), blob},
             {QStringLiteral("Link"), link},
             {QStringLiteral("DeleteFlag"), deleteFlag},
             {QStringLiteral("Created"), createDT},
             {QStringLiteral("Old"), OldStamp}});
    }

    // The owner's rows by key: "key link name flag=<DeleteFlag> <old|stamped|other> <bytes or null>",
    // stamped meaning UpdateDT now and ClientModify 1.
    QStringList Rows(const QString& foreignID, bool cloudAccount = false)
    {
        QStringList rows;
        Db(cloudAccount).SQLStream(
            QStringLiteral("SELECT AttachmentID, AttachmentLink, FileName, DeleteFlag, UpdateDT, ClientModify, "
                           "FileBlob FROM Attachment WHERE ForeignID = :ForeignID ORDER BY AttachmentID"),
            {{QStringLiteral("ForeignID"), foreignID}}, [&rows](Platform::TSqlStatement& st) {
                // Both columns must agree: UpdateDT now with ClientModify still 0 stays "other",
                // so a half-done stamp does not pass.
                QString stamp = QStringLiteral("other");
                if (st.ColumnInt64(4) == NowSeconds() && st.ColumnInt64(5) == 1)
                    stamp = QStringLiteral("stamped");
                else if (st.ColumnInt64(4) == OldStamp && st.ColumnInt64(5) == 0)
                    stamp = QStringLiteral("old");
                // The multi-argument arg() substitutes in one pass, so a file name containing "%1"
                // is left as it is. A row seeded as key A1, link 0, a.txt, blob "hi" reads "A1 0
                // a.txt flag=0 old hi".
                rows << QStringLiteral("%1 %2 %3 flag=%4 %5 %6")
                            .arg(st.ColumnText(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3), stamp,
                                 st.ColumnIsNull(6) ? QStringLiteral("null") : QString::fromUtf8(st.ColumnBlob(6)));
            });
        return rows;
    }

    // Every column of every row, blobs in hexadecimal: equal snapshots mean
    // byte-identical rows.
    QString Snapshot(bool cloudAccount = false)
    {
        QStringList lines;
        // The added hex column shows blob bytes that text could hide. A NULL blob and an empty one
        // both give empty hex, but the FileBlob column itself tells them apart, as "<null>"
        // against nothing.
        Db(cloudAccount).SQLStream(QStringLiteral("SELECT *, hex(FileBlob) FROM Attachment ORDER BY rowid"), {},
                                   [&lines](Platform::TSqlStatement& st) {
                                       QStringList values;
                                       for (int i = 0; i < st.ColumnCount(); ++i)
                                           values << (st.ColumnIsNull(i) ? QStringLiteral("<null>")
                                                                         : st.ColumnText(i));
                                       lines << values.join(QLatin1Char('|'));
                                   });
        return lines.join(QLatin1Char('\n'));
    }

    // Lines of the program's log that contain the text.
    QStringList LogLines(const QString& text)
    {
        const QString log = QString::fromUtf8(ReadBytes(Home() + QStringLiteral("Config/Daymark.log")));
        QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A plain, case-sensitive substring match, not a pattern.
        return lines.filter(text);
    }

    // Permission bits without the file type, so a regular file's 0100644 gives 0644, or -1 if
    // lstat fails, as for a missing path. A symbolic link is reported itself, not its target.
    static int Mode(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    // Declared first and so destroyed last: the folder is removed only after the centre is gone.
    QTemporaryDir FHome;
    Platform::TFixedClock FClock{Now};
    TDataMgrCenter FCenter;
};

} // namespace AttachmentFixture
