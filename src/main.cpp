// Start-up: texts, program folder, self-check, databases, main window.
#include "core/DataMgr.Center.h"
#include "core/LunarFunc.h"
#include "core/ProgramFolder.h"
#include "core/StartUp.h"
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

void ShowFailure(const TStartUpFailure& failure)
{
    if (failure.Information)
        QMessageBox::information(nullptr, failure.Caption, failure.Text);
    else
        QMessageBox::critical(nullptr, failure.Caption, failure.Text);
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

    LoadDatabaseKeySetting();
    if (!PrepareProgramFolder(QApplication::arguments(), ShippedFolder(), ShowFailure)) {
        RemoveTextGroups();
        return 1;
    }

    TDataMgrCenter center;
    try {
        center.Connect();
    } catch (const std::exception& e) {
        ReportStartUpFailure(ConnectFailure(QString::fromUtf8(e.what())), ShowFailure);
        RemoveTextGroups();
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
