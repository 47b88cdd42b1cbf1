// Start-up: texts, program folder, self-check, databases, main window.
#include "core/DataMgr.Center.h"
#include "core/DataMgr.DMSQLite.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/LunarFunc.h"
#include "core/ProgramFolder.h"
#include "core/texts/TextGroups.h"
#include "core/qmxTools.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

namespace {

void ErrorBox(const QString& text)
{
    QMessageBox::critical(nullptr, LoadResString(LanguageCtr_Public::sdxErrorBoxTitle), text);
}

// Today's date, weekday, lunar date and (on its day) the solar term.
QString StatusDateText(const QDate& today)
{
    QStringList parts{today.toString(QStringLiteral("yyyy-MM-dd")),
                      QLocale(QLocale::Chinese, QLocale::China).dayName(today.dayOfWeek()),
                      GetLunarDateText(today)};
    const QString term = GetSolarTermText(today);
    if (!term.isEmpty())
        parts << term;
    return parts.join(QStringLiteral("  "));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Daymark"));
    QApplication::setApplicationVersion(QStringLiteral(DAYMARK_VERSION));
    EnterTextGroups();
    SetChineseTexts();

    const QByteArray key = qgetenv("DAYMARK_DB_KEY");
    if (!key.isEmpty())
        TDMSQLite::SetDatabaseKey(key);

    const QString home = ResolveProgramFolder(QApplication::arguments());
    QString error;
    if (!InstallProgramFolder(home, ShippedFolder(), &error)) {
        ErrorBox(error);
        return 1;
    }
    SetAppDir(home);

    if (!TDataMgrCenter::SelfCheck()) {
        QMessageBox::information(nullptr, LoadResString(LanguageCtr_Public::sdxInformationBoxTitle),
                                 LoadResString(LanguageCtr_DataMgr::sdxSelfCheckFailure));
        return 1;
    }

    TDataMgrCenter center;
    try {
        center.Connect();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()));
        return 1;
    }

    QMainWindow window;
    window.setObjectName(QStringLiteral("TFmDaymarkMain"));
    window.setWindowTitle(QStringLiteral("Daymark时间管理"));
    window.resize(1024, 768);
    auto* label = new QLabel(GetAppDir(), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.statusBar()->showMessage(StatusDateText(QDate::currentDate()));
    window.show();
    const int result = QApplication::exec();
    RemoveTextGroups();
    return result;
}
