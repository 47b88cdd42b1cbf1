#include "legacy/Access.DMAccess.h"

#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "legacy/Access.CheckDataBaseStruct.h"
#include "legacy/LegacyArchive.h"
#include "legacy/LegacySource.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

const QString TaskFileName = QStringLiteral("GTD.mdb");
const QString KnowledgeFileName = QStringLiteral("Knowledge.mdb");
const QString AttachFileName = QStringLiteral("Attach.mdb");

// The entry of the folder whose name equals AName without regard to ASCII
// case; the exact name wins when both exist.
QString FindFile(const QString& AFolder, const QString& AName)
{
    const QDir dir(AFolder);
    if (QFileInfo::exists(dir.filePath(AName)))
        return dir.filePath(AName);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        if (LegacyNameEquals(entry, AName))
            return dir.filePath(entry);
    return {};
}

} // namespace

TDMAccess::TDMAccess() = default;

TDMAccess::~TDMAccess()
{
    FTaskStage.reset();
    FKnowledgeStage.reset();
    FAttachStage.reset();
    for (const QString& folder : FScratchFolders)
        QDir(folder).removeRecursively();
}

QString TDMAccess::NewScratchFolder()
{
    QString folder;
    if (FScratchFolder) {
        folder = FScratchFolder();
    } else {
        TDataMgrCenter* center = DataMgrCenter();
        if (!center)
            throw TLegacyError(QStringLiteral("No folder for temporary files"));
        try {
            folder = center->GetTemplateFilePath();
        } catch (const std::exception& e) {
            throw TLegacyError(QString::fromUtf8(e.what()));
        }
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    FScratchFolders << folder;
    return folder;
}

void TDMAccess::SetTotalPosition(int APosition)
{
    FTotalPosition = APosition;
    DoTotalPrgoress();
}

void TDMAccess::DoTotalPrgoress()
{
    if (FOnTotalProgress)
        FOnTotalProgress(static_cast<int>(std::floor(FTotalPosition * 100.0 / TotalMax)));
}

void TDMAccess::DoSubProgress(int APosition)
{
    if (FOnSubProgress)
        FOnSubProgress(APosition);
}

void TDMAccess::LoadAccess(bool ACloudAccount, const QString& AFileName, bool AImportGTDData, bool AImportContactData,
                           bool AImportKnowledgeData, bool AImportDiaryData)
{
    FCloudAccount = ACloudAccount;
    FImportGTDData = AImportGTDData;
    FImportContactData = AImportContactData;
    FImportKnowledgeData = AImportKnowledgeData;
    FImportDiaryData = AImportDiaryData;
    FRunStart = Platform::Clock().Now();
    SetTotalPosition(1);
    if (QFileInfo(AFileName).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0) {
        FAccessDirectory = NewScratchFolder();
        CheckBackupFile(AFileName);
    } else {
        FAccessDirectory = QFileInfo(AFileName).absolutePath() + QLatin1Char('/');
    }
    SetTotalPosition(2);
    CheckAccessFiles();
    SetTotalPosition(3);
    ConnectAccessDatabases();
    SetTotalPosition(4);
    CheckAccessStruct();
    ImportTables();
    SetTotalPosition(TotalMax);
}

void TDMAccess::CheckBackupFile(const QString& AZipFile)
{
    TLegacyArchive archive(AZipFile);
    archive.CheckBackupFile();
    archive.ExtractAll(FAccessDirectory);
}

void TDMAccess::CheckAccessFiles()
{
    QString* found[] = {&FTaskFile, &FKnowledgeFile, &FAttachFile};
    const QString names[] = {TaskFileName, KnowledgeFileName, AttachFileName};
    for (int i = 0; i < 3; ++i) {
        *found[i] = FindFile(FAccessDirectory, names[i]);
        if (found[i]->isEmpty())
            throw TLegacyError(LoadResString(LanguageCtr_DataMgr::sdxFileNotExists).replace(QStringLiteral("%s"), FAccessDirectory + names[i]));
    }
}

QString TDMAccess::AccessFile(const QString& AName) const
{
    if (LegacyNameEquals(AName, TaskFileName))
        return FTaskFile;
    if (LegacyNameEquals(AName, KnowledgeFileName))
        return FKnowledgeFile;
    if (LegacyNameEquals(AName, AttachFileName))
        return FAttachFile;
    return {};
}

void TDMAccess::ConnectAccessDatabases()
{
    FTaskStage.reset();
    FKnowledgeStage.reset();
    FAttachStage.reset();
    if (FStageFolder.isEmpty())
        FStageFolder = NewScratchFolder();
    const QByteArray key = TDMSQLite::DatabaseKey();
    auto stage = [&](const QString& AFile, const QString& AStageName) {
        auto s = std::make_unique<TLegacyStage>(FStageFolder + AStageName, key);
        TLegacySource::StageFile(AFile, *s);
        return s;
    };
    FTaskStage = stage(FTaskFile, QStringLiteral("GTD.stage"));
    FKnowledgeStage = stage(FKnowledgeFile, QStringLiteral("Knowledge.stage"));
    FAttachStage = stage(FAttachFile, QStringLiteral("Attach.stage"));
}

void TDMAccess::CheckAccessStruct()
{
    TAccessCheckDataBaseStruct check(*FTaskStage, *FKnowledgeStage, TAccessCheckDataBaseStruct::ToOleDays(FRunStart));
    check.CheckDataBaseStruct();
}
