/*
 * Runs a modal dialog of five tabs for editing the contact options held in gContactOptions: three
 * string lists, the captions of the offered contact fields and 66 numbered captions. The
 * constructor builds the widgets, connects the change signals and copies the options into the
 * pages, so edits live in the widgets alone at first. Confirming with OK leads through CanClose to
 * StorePages, which writes the pages back into the shared options and saves them to a database.
 * The OK button starts disabled and a change made after the filling enables it; FFilling tells the
 * two apart.
 */
#include "contacts/ui/Form.ContactOptions.h"

#include "contacts/store/ContactOptions.h"
#include "core/DataMgr.Center.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/Frame.StringsEditFrame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

using namespace LanguageCtr_Form;

namespace {

// The key column is hidden; it carries the identifier by which StorePages finds the caption a row
// belongs to.
enum { colKey = 0, colName = 1, colDisplay = 2 };

// The offered fields, in their order; the index is the ContactDisplay
// column's (TContactDisplay::Columns()).
const char* const OfferedFields[] = {"PersonEmail", "CompanyEmail", "OtherEmail", "BusinessPhone", "BusinessPhone2",
                                     "CompanyFax", "CompanyPhone", "HomePhone", "HomePhone2", "HomeFax",
                                     "MobilePhone", "OtherPhone", "OtherFax", "MainPhone", "User1",
                                     "User2", "User3", "User4", "User5", "User6"};

// The label comes back without text; the caller sets it at once or leaves it to ApplyLanguage.
QLabel* Heading(QWidget* page)
{
    auto* label = new QLabel(page);
    label->setMargin(6);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The new frame is handed out through the reference parameter, and tabs appear in the order of the
// calls. Widgets are owned by their Qt parents.
QWidget* ListPage(QTabWidget* pages, const QString& caption, TFamStringEdit*& frame)
{
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    QLabel* heading = Heading(page);
    heading->setText(caption);
    frame = new TFamStringEdit(page);
    layout->addWidget(heading);
    layout->addWidget(frame, 1);
    pages->addTab(page, caption);
    return page;
}

// The edit triggers cover the whole grid; what restricts typing to the caption column is
// AppendRow, which takes the editable flag from the other two cells.
QTableWidget* Grid(QWidget* page)
{
    auto* grid = new QTableWidget(0, 3, page);
    grid->setColumnHidden(colKey, true);
    grid->setColumnWidth(colName, 160);
    grid->horizontalHeader()->setSectionResizeMode(colDisplay, QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->horizontalHeader()->setSectionsClickable(false);
    // With sorting on, a row could move between the setItem calls of AppendRow, and later cells
    // would land in the wrong row.
    grid->setSortingEnabled(false);
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid->setHorizontalHeaderLabels({QString(), QStringLiteral("名字"), QStringLiteral("标题")});
    return grid;
}

void AppendRow(QTableWidget* grid, const QString& key, const QString& name, const QString& caption)
{
    const int row = grid->rowCount();
    grid->insertRow(row);
    auto* keyItem = new QTableWidgetItem(key);
    auto* nameItem = new QTableWidgetItem(name);
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    keyItem->setFlags(keyItem->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, colKey, keyItem);
    grid->setItem(row, colName, nameItem);
    grid->setItem(row, colDisplay, new QTableWidgetItem(caption));
}

// Both filling and storing go through this check. Without options the exception leaves the
// constructor while filling, but is caught by CanClose while storing.
TContactOptions& Options()
{
    if (!gContactOptions)
        throw std::logic_error("The contact options dialog needs the contact options of the connected data centre");
    return *gContactOptions;
}

} // namespace

// A null configDatabase is allowed: StorePages then falls back to the local configuration of the
// data centre.
TFmContactOptions::TFmContactOptions(QWidget* AHandle, TDMSQLite* configDatabase)
    : TFmModal(AHandle), FConfigDatabase(configDatabase)
{
    setObjectName(QStringLiteral("FmContactOptions"));
    pgcClient = new QTabWidget(this);
    pgcClient->setTabPosition(QTabWidget::West);
    tsTag = ListPage(pgcClient, QStringLiteral("人脉标签"), FamTag);
    tsContactCircle = ListPage(pgcClient, QStringLiteral("人脉圈"), FamContactCircle);
    tsTaskContact = ListPage(pgcClient, QStringLiteral("任务联系人"), FamTaskContact);

    tsContactOptions = new QWidget(pgcClient);
    pnlContactFieldOptions = Heading(tsContactOptions);
    gtvContactField = Grid(tsContactOptions);
    auto* fieldLayout = new QVBoxLayout(tsContactOptions);
    fieldLayout->addWidget(pnlContactFieldOptions);
    fieldLayout->addWidget(gtvContactField, 1);
    pgcClient->addTab(tsContactOptions, QStringLiteral("人脉"));

    tsMK66 = new QWidget(pgcClient);
    pnlContactMK66 = Heading(tsMK66);
    gtvContactMK66 = Grid(tsMK66);
    auto* mkLayout = new QVBoxLayout(tsMK66);
    mkLayout->addWidget(pnlContactMK66);
    mkLayout->addWidget(gtvContactMK66, 1);
    // The tab gets its text in ApplyLanguage, from the same string as its heading.
    pgcClient->addTab(tsMK66, QString());

    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcClient, 1);
    layout->addLayout(bottom);
    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
    resize(638, 529);

    // These connections exist before FillPages runs, so only FFilling keeps the first fill from
    // enabling OK.
    for (TFamStringEdit* frame : {FamTag, FamContactCircle, FamTaskContact})
        connect(frame, &TFamStringEdit::OnChange, this, [this](QObject*) { DoChange(); });
    connect(gtvContactField, &QTableWidget::itemChanged, this, &TFmContactOptions::GridItemChanged);
    connect(gtvContactMK66, &QTableWidget::itemChanged, this, &TFmContactOptions::GridItemChanged);
    FillPages();
}

// The three list tabs and the field tab keep the captions given in the constructor; only the texts
// set here follow the language.
void TFmContactOptions::ApplyLanguage()
{
    setWindowTitle(LoadResString(sdxFormOptions));
    btnOk->setText(LoadResString(sdxFormOK));
    btnCancel->setText(LoadResString(sdxFormCancel));
    pnlContactFieldOptions->setText(LoadResString(sdxFormContactFieldOptions));
    gtvContactField->setHorizontalHeaderLabels(
        {QString(), LoadResString(sdxFormContactFieldName), LoadResString(sdxFormContactFieldCaption)});
    const QString mk66 = LoadResString(sdxFormMk66);
    pnlContactMK66->setText(mk66);
    pgcClient->setTabText(pgcClient->indexOf(tsMK66), mk66);
}

void TFmContactOptions::FillPages()
{
    // Filling is no change: the change events are held back while it runs,
    // also when it fails.
    FFilling = true;
    // The destructor resets the flag on every way out. Were it left true after an exception,
    // DoChange would ignore later edits.
    struct TRelease {
        bool& Flag;
        ~TRelease() { Flag = false; }
    } release{FFilling};
    TContactOptions& options = Options();
    pgcClient->setCurrentIndex(0);
    FamTag->SetStrings(options.OptionsTags);
    FamContactCircle->SetStrings(options.OptionsContactCircles);
    FamTaskContact->SetStrings(options.OptionsTaskContacts);

    const QStringList columns = TContactDisplay::Columns();
    const QStringList defaults = TSQLiteContactDisplay::DefaultCaptions();
    // Emptying the grid first lets a repeated fill replace the rows instead of adding to them.
    gtvContactField->setRowCount(0);
    for (const char* field : OfferedFields) {
        const QString column = QLatin1String(field);
        const QString* caption = options.DisplayCaption(column);
        // Default names are matched by column index. An unknown column gives index -1 and so an
        // empty name, and a field without a caption gets an empty cell.
        AppendRow(gtvContactField, column, defaults.value(columns.indexOf(column)), caption ? *caption : QString());
    }
    const QStringList questions = TSQLiteContactMK66Caption::DefaultCaptions();
    gtvContactMK66->setRowCount(0);
    // Keys count from 1 but the list from 0: key 1 shows questions[0], key 66 shows questions[65].
    // The loop relies on MKCaption having a caption for each of these numbers.
    for (int k = 1; k <= 66; ++k)
        AppendRow(gtvContactMK66, QString::number(k), questions.value(k - 1), *options.MKCaption(k));
    btnOk->setEnabled(false);
}

// Updates the options in memory first, then saves them, so an exception from the database part
// leaves memory already changed.
void TFmContactOptions::StorePages()
{
    TContactOptions& options = Options();
    options.OptionsTags = FamTag->Strings();
    options.OptionsContactCircles = FamContactCircle->Strings();
    options.OptionsTaskContacts = FamTaskContact->Strings();
    // Captions are found by the hidden key, not by row position; a key without a caption is
    // skipped.
    for (int row = 0; row < gtvContactField->rowCount(); ++row)
        if (QString* caption = options.DisplayCaption(gtvContactField->item(row, colKey)->text()))
            *caption = gtvContactField->item(row, colDisplay)->text();
    for (int row = 0; row < gtvContactMK66->rowCount(); ++row) {
        bool ok = false;
        const int number = gtvContactMK66->item(row, colKey)->text().toInt(&ok);
        // A key that is no number leaves ok false, which yields a null pointer and skips the row.
        if (QString* caption = ok ? options.MKCaption(number) : nullptr)
            *caption = gtvContactMK66->item(row, colDisplay)->text();
    }
    // The database given to the constructor takes precedence over that of the data centre.
    TDMSQLite* database = FConfigDatabase;
    if (!database && DataMgrCenter())
        database = DataMgrCenter()->LocalConfig();
    if (!database)
        throw std::logic_error("The contact options are saved on the configuration database of the data centre");
    options.Save(database);
}

// Only mrOk stores anything; other results let the dialog close without reading the pages.
bool TFmContactOptions::CanClose(int AResult)
{
    if (AResult != mrOk)
        return true;
    // A failed save is shown and keeps the dialog open, its edits intact;
    // the options in memory already hold them, as the next try needs.
    try {
        StorePages();
    } catch (const std::exception& e) {
        ErrorBox(LoggedErrorText(e));
        return false;
    }
    return true;
}

// Works one way: typing the old text back does not disable OK again.
void TFmContactOptions::DoChange()
{
    if (!FFilling)
        btnOk->setEnabled(true);
}

void TFmContactOptions::GridItemChanged(QTableWidgetItem* item)
{
    if (item->column() == colDisplay)
        DoChange();
}

// True means the dialog ended with OK, which CanClose grants only after StorePages finished
// without an exception.
bool TFmContactOptions::ShowForm(QWidget* AHandle)
{
    TFmContactOptions form(AHandle);
    return form.ShowModal() == mrOk;
}
