/*
 * Shows a modal dialog that feeds a table name to one of two code generators and puts the
 * generated text into a read-out memo. Both click handlers read their inputs first and then hand
 * two functions to Run: one that generates and one that displays. The constructor fills the
 * database list, and the selected position is later passed on as the database number, so list
 * order and numbering belong together.
 */
#include "legacy/ui/Form.AutoCode.h"

#include "core/DataMgr.Center.h"
#include "core/UserErrorText.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBoxes.h"
#include "legacy/AutoCode.h"
#include "legacy/LegacyDb.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace {

// Runs a generation; its error goes into a box and the memo keeps its text.
void Run(QWidget* AOwner, const std::function<QString()>& AGenerate, const std::function<void(const QString&)>& AShow)
{
    QString text;
    try {
        // The display step stays outside the try block, so it is reached only with a finished
        // text, and an exception thrown while showing is not reported as a generation error.
        text = AGenerate();
    } catch (const std::exception& e) {
        ErrorBox(AOwner, LoggedErrorText(e));
        return;
    }
    AShow(text);
}

} // namespace

TFmAutoCode::TFmAutoCode(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmAutoCode"));
    setWindowTitle(QStringLiteral("FmAutoCode"));
    lblTableName = new QLabel(QStringLiteral("表名"), this);
    edtTableName = new QLineEdit(this);
    edtTableName->setObjectName(QStringLiteral("edtTableName"));
    cbbDataBase = new QComboBox(this);
    cbbDataBase->setObjectName(QStringLiteral("cbbDataBase"));
    // The items must stay in the order of DataBaseEntries: btnGenerateCodeClick passes the current
    // index straight to TAutoCode::DataBase.
    cbbDataBase->addItems(TAutoCode::DataBaseEntries());
    cbbDataBase->setCurrentIndex(0);
    btnGenerateCode = new QPushButton(QStringLiteral("生成代码"), this);
    btnAccessAutoCode = new QPushButton(QStringLiteral("生成Access代码"), this);
    mmCode = new QPlainTextEdit(this);
    mmCode->setObjectName(QStringLiteral("mmCode"));
    mmCode->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmCode->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    mmCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QGridLayout(this);
    layout->addWidget(lblTableName, 0, 0);
    layout->addWidget(edtTableName, 0, 1, 1, 2);
    layout->addWidget(cbbDataBase, 0, 3);
    layout->addWidget(btnGenerateCode, 1, 0, 1, 2, Qt::AlignLeft);
    layout->addWidget(btnAccessAutoCode, 1, 2, Qt::AlignLeft);
    layout->addWidget(mmCode, 2, 0, 1, 4);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
    resize(637, 667);
    connect(btnGenerateCode, &QPushButton::clicked, this, [this] { btnGenerateCodeClick(); });
    connect(btnAccessAutoCode, &QPushButton::clicked, this, [this] { btnAccessAutoCodeClick(); });
}

void TFmAutoCode::ShowForm()
{
    // The form lives on the stack and ShowModal blocks, so typed names and generated text are gone
    // at the next opening.
    TFmAutoCode form(TFmBase::MainForm());
    form.ShowModal();
}

void TFmAutoCode::ShowCode(const QString& AText)
{
    // The memo shows lines; the CR LF of the text are its line breaks.
    QString text = AText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mmCode->setPlainText(text);
}

void TFmAutoCode::btnGenerateCodeClick()
{
    const QString tableName = edtTableName->text();
    const int entry = cbbDataBase->currentIndex();
    TDataMgrCenter* center = DataMgrCenter();
    // Without a data centre, or when DataBase gives null for the entry, the click does nothing and
    // the memo is left as it was.
    TDMSQLite* db = center ? TAutoCode::DataBase(*center, entry) : nullptr;
    if (!db)
        return;
    // Capturing the table name by reference works because Run calls both functions before it
    // returns.
    Run(this, [db, &tableName] { return TAutoCode().GenerateCode(*db, tableName); },
        [this](const QString& text) { ShowCode(text); });
}

void TFmAutoCode::btnAccessAutoCodeClick()
{
    // An empty file name ends the click before a generator is created.
    const QString fileName = GetOpenFileName(this, QString(), QString(), QString());
    if (fileName.isEmpty())
        return;
    const QString tableName = edtTableName->text();
    Run(this, [&fileName, &tableName] { return TAccessAutoCode().GenerateCode(fileName, tableName); },
        [this](const QString& text) { ShowCode(text); });
}
