/*
 * Runs a three-page import wizard: pick a delimited text file, map its columns to contact fields,
 * then write the contacts into one account. LoadHeader fills FHeader and resets the mapping,
 * NextClick counts the records through ReadWholeFile, and StartClick reads the file a third time
 * to import it, reusing that count for progress. A column index waits in FSourceOrder while
 * unmapped and moves into FMapping, indexed by target, once mapped; FillLists redraws both lists
 * from these two. FRunning marks an import in progress: it locks the controls and keeps the dialog
 * open, while FStopRequested carries the user's stop to the run.
 */
#include "contacts/ui/Form.ImportContact.h"

#include "contacts/ui/Form.SelectSingleContactCategory.h"
#include "core/DataMgr.Center.h"
#include "core/FolderProjectData.h"
#include "core/texts/LanguageCtr_DataMgr.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/ColumnFit.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBoxes.h"
#include "forms/ViewDrag.h"
#include "forms/WindowDrag.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QElapsedTimer>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

using namespace LanguageCtr_Form;

namespace {

// Upper limit of data rows shown under the header in the preview; the import itself is not bound
// by it.
constexpr int PreviewRecords = 5;

// A list that takes drops from its partner list only and hands them on.
class TDropList : public QTreeWidget {
public:
    using TDrop = std::function<void(QTreeWidgetItem* onItem)>;
    // Selection works by whole rows, so the drop handlers can take the first selected item of the
    // source list as the dragged row.
    explicit TDropList(QWidget* parent) : QTreeWidget(parent)
    {
        setRootIsDecorated(false);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setDragEnabled(true);
        ViewDrag::HoldDoubleClick(this);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
    }
    QTreeWidget* Partner = nullptr;
    TDrop OnDrop;

protected:
    // Only a drag that started in the partner is taken. The base class is not called, so its own
    // checks of the dragged data do not decide.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        event->source() == Partner ? event->acceptProposedAction() : event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        event->source() == Partner ? event->acceptProposedAction() : event->ignore();
    }
    // Nothing is moved here: OnDrop gets the item under the cursor, or null over empty space, and
    // the form changes its mapping and rebuilds both lists. Without a handler the drop is refused.
    void dropEvent(QDropEvent* event) override
    {
        if (event->source() != Partner || !OnDrop) {
            event->ignore();
            return;
        }
        OnDrop(itemAt(event->position().toPoint()));
        event->setDropAction(Qt::IgnoreAction); // the lists are rebuilt, nothing to remove
        event->accept();
    }
};

// The header line of a file as it stands (the separator is not known yet):
// the first line with a character other than blanks, control characters
// and separators, since the reader skips blank lines before the header.
QString RawHeaderLine(TContactTextSource& source)
{
    // An empty line also counts as naming nothing, because all_of is true for an empty range. That
    // lets the LF of a CRLF pair pass as one more blank line.
    const auto namesNothing = [](QStringView line) {
        return std::all_of(line.begin(), line.end(), [](QChar c) {
            return c == u',' || c.isSpace() || c.category() == QChar::Other_Control;
        });
    };
    QString line, text;
    std::vector<qint64> offsets;
    bool found = false;
    // Text arrives in pieces, so a line may span several of them and is gathered in line. With the
    // pieces ",,\r\nNa" and "me\tTel\n", the first line is dropped, "Na" is kept and the result is
    // "Name\tTel". The length test runs between pieces and ends the search in a file that has no
    // line breaks.
    while (!found && line.size() <= MaxImportFieldLength && source.Next(text, offsets)) {
        qsizetype from = 0;
        for (qsizetype at = 0; at < text.size() && !found; ++at) {
            if (text.at(at) != u'\r' && text.at(at) != u'\n')
                continue;
            line += QStringView(text).mid(from, at - from);
            from = at + 1;
            if (namesNothing(line))
                line.clear();
            else
                found = true;
        }
        // The rest of the piece has no line break yet; it is kept as the start of the line that
        // the next piece continues. At the end of the file it is the result.
        if (!found)
            line += QStringView(text).mid(from);
    }
    // The caller builds its record reader on this same source, which must start at the beginning
    // again.
    source.Rewind();
    return line;
}

} // namespace

// Builds the pages, fills the account box and the lists, and connects the signals last, so that
// setting the initial values does not run the handlers. The mapping starts with -1, meaning no
// column, for every target.
TFmImportContact::TFmImportContact(QWidget* AHandle) : TFmModal(AHandle), FMapping(TContactImportFields::Count, -1)
{
    setObjectName(QStringLiteral("FmImportContact"));
    pages = new QStackedWidget(this);

    // Page 1: the file.
    auto* page1 = new QWidget(pages);
    btnSelFile = new QLineEdit(page1);
    btnSelFileButton = new QToolButton(page1);
    btnSelFileButton->setText(QStringLiteral("…"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(btnSelFile, 1);
    fileRow->addWidget(btnSelFileButton);
    // Radio buttons exclude each other within one parent, so the separators get a box of their
    // own, apart from the pair on page 3.
    auto* options = new QGroupBox(QStringLiteral("选项"), page1);
    rbSpeComma = new QRadioButton(options);
    rbSpeTAB = new QRadioButton(options);
    rbSpeSpace = new QRadioButton(options);
    rbSpeComma->setChecked(true);
    auto* separators = new QHBoxLayout(options);
    separators->addWidget(rbSpeComma);
    separators->addWidget(rbSpeTAB);
    separators->addWidget(rbSpeSpace);
    cbbEncoding = new QComboBox(page1);
    // The item data holds the TImportEncoding value that ChosenEncoding reads back, so the order
    // and the captions of the items can change freely. Detection comes first and is therefore the
    // default.
    cbbEncoding->addItem(QStringLiteral("自动"), int(TImportEncoding::Detect));
    for (TImportEncoding e : {TImportEncoding::Utf8, TImportEncoding::GB18030, TImportEncoding::Utf16LE,
                              TImportEncoding::Utf16BE})
        cbbEncoding->addItem(ImportEncodingName(e), int(e));
    lblEncoding = new QLabel(page1);
    auto* encodingRow = new QHBoxLayout;
    encodingRow->addWidget(new QLabel(QStringLiteral("编码"), page1));
    encodingRow->addWidget(cbbEncoding);
    encodingRow->addWidget(lblEncoding, 1);
    tvPreview = new QTableWidget(page1);
    tvPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvPreview->verticalHeader()->hide();
    new TColumnAutoFit(tvPreview);
    auto* layout1 = new QVBoxLayout(page1);
    layout1->addLayout(fileRow);
    layout1->addWidget(options);
    layout1->addLayout(encodingRow);
    layout1->addWidget(tvPreview, 1);
    // The order in which the pages are added gives the indexes 0 to 2 that NextClick and
    // UpdateButtons test.
    pages->addWidget(page1);

    // Page 2: the mapping.
    auto* page2 = new QWidget(pages);
    auto* splitter = new QSplitter(page2);
    auto* src = new TDropList(splitter);
    auto* targets = new TDropList(splitter);
    src->Partner = targets;
    targets->Partner = src;
    lvSrc = src;
    lvPartnership = targets;
    lvSrc->setColumnCount(2);
    lvPartnership->setColumnCount(2);
    btnCancelParentship = new QPushButton(page2);
    btnAutoParentship = new QPushButton(page2);
    auto* mapButtons = new QHBoxLayout;
    mapButtons->addWidget(btnCancelParentship);
    mapButtons->addWidget(btnAutoParentship);
    mapButtons->addStretch();
    auto* layout2 = new QVBoxLayout(page2);
    layout2->addWidget(splitter, 1);
    layout2->addLayout(mapButtons);
    pages->addWidget(page2);
    // A drop on empty space gives no item and changes nothing. Rows are turned into indexes at
    // once, since the drop methods rebuild the lists and delete the items.
    targets->OnDrop = [this](QTreeWidgetItem* on) {
        const QList<QTreeWidgetItem*> dragged = lvSrc->selectedItems();
        if (on && !dragged.isEmpty())
            DropColumnOnTarget(lvSrc->indexOfTopLevelItem(dragged.first()), lvPartnership->indexOfTopLevelItem(on));
    };
    src->OnDrop = [this](QTreeWidgetItem* on) {
        const QList<QTreeWidgetItem*> dragged = lvPartnership->selectedItems();
        if (on && !dragged.isEmpty())
            DropTargetOnColumns(lvPartnership->indexOfTopLevelItem(dragged.first()), lvSrc->indexOfTopLevelItem(on));
    };

    // Page 3: the run.
    auto* page3 = new QWidget(pages);
    auto* repeat = new QGroupBox(page3);
    // ApplyLanguage finds the box by this name and uses the result without a null check, so both
    // places must change together.
    repeat->setObjectName(QStringLiteral("gbRepeat"));
    rbExiststUpdate = new QRadioButton(repeat);
    rbExiststNoImport = new QRadioButton(repeat);
    rbExiststUpdate->setChecked(true);
    auto* repeatLayout = new QVBoxLayout(repeat);
    repeatLayout->addWidget(rbExiststUpdate);
    repeatLayout->addWidget(rbExiststNoImport);
    cbbUser = new QComboBox(page3);
    bteLinkmanType = new QLineEdit(page3);
    bteLinkmanType->setReadOnly(true);
    bteLinkmanTypeButton = new QToolButton(page3);
    bteLinkmanTypeButton->setText(QStringLiteral("…"));
    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(new QLabel(LoadResString(LanguageCtr_DataMgr::sdxUser), page3));
    accountRow->addWidget(cbbUser, 1);
    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(new QLabel(LoadResString(sdxFormContactCategory), page3));
    categoryRow->addWidget(bteLinkmanType, 1);
    categoryRow->addWidget(bteLinkmanTypeButton);
    btnStart = new QPushButton(page3);
    pbImport = new QProgressBar(page3);
    pbImport->setRange(0, 100);
    pbImport->hide();
    lblProgress = new QLabel(page3);
    auto* layout3 = new QVBoxLayout(page3);
    layout3->addWidget(repeat);
    layout3->addLayout(accountRow);
    layout3->addLayout(categoryRow);
    layout3->addWidget(btnStart, 0, Qt::AlignLeft);
    layout3->addWidget(pbImport);
    layout3->addWidget(lblProgress);
    layout3->addStretch();
    pages->addWidget(page3);

    // The bottom bar moves the window.
    pnlBottom = new QWidget(this);
    btnPrev = new QPushButton(pnlBottom);
    btnNext = new QPushButton(pnlBottom);
    btnClose = new QPushButton(pnlBottom);
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->addStretch();
    bottom->addWidget(btnPrev);
    bottom->addWidget(btnNext);
    bottom->addWidget(btnClose);
    new TWindowDragger(pnlBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(pnlBottom);
    resize(561, 468);

    // Accounts shown, cloud first.
    if (TDataMgrCenter* center = DataMgrCenter()) {
        // FDynAccount runs parallel to the items of cbbUser, true for cloud and false for local.
        // With the cloud account hidden, row 0 is the local one, so the row number alone does not
        // tell the account.
        if (!center->CloudAccountHide()) {
            cbbUser->addItem(LoadResString(LanguageCtr_DataMgr::sdxCloudAccount));
            FDynAccount << true;
        }
        if (!center->LocalAccountHide()) {
            cbbUser->addItem(LoadResString(LanguageCtr_DataMgr::sdxLocalAccount));
            FDynAccount << false;
        }
    }
    cbbUser->setCurrentIndex(cbbUser->count() > 0 ? 0 : -1);
    FillLists();

    connect(btnSelFileButton, &QToolButton::clicked, this, &TFmImportContact::ChooseFile);
    // Leaving the box also ends the editing, so an unchanged name must not load again: that would
    // throw away the mapping.
    connect(btnSelFile, &QLineEdit::editingFinished, this, [this] {
        if (btnSelFile->text() != FLoadedFile)
            LoadHeader();
    });
    connect(cbbEncoding, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoadedFile.isEmpty())
            LoadHeader();
    });
    // Switching the separator toggles two buttons, one off and one on; reacting only to the one
    // switched on loads the header once.
    for (QRadioButton* b : {rbSpeComma, rbSpeTAB, rbSpeSpace})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !FLoadedFile.isEmpty())
                LoadHeader();
        });
    connect(btnAutoParentship, &QPushButton::clicked, this, &TFmImportContact::AutoMapClick);
    connect(btnCancelParentship, &QPushButton::clicked, this, &TFmImportContact::CancelMappingClick);
    connect(cbbUser, &QComboBox::currentIndexChanged, this, &TFmImportContact::AccountChanged);
    connect(bteLinkmanTypeButton, &QToolButton::clicked, this, &TFmImportContact::ChooseCategory);
    connect(btnStart, &QPushButton::clicked, this, &TFmImportContact::StartClick);
    connect(btnNext, &QPushButton::clicked, this, &TFmImportContact::NextClick);
    connect(btnPrev, &QPushButton::clicked, this, &TFmImportContact::PrevClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmImportContact::CloseClick);
    ShowPage(0);
}

TFmImportContact::~TFmImportContact() = default;

// Sets the texts that depend on the language. The caption of btnClose follows FRunning, by the
// same rule as in UpdateButtons, so a language change during a run keeps the stop caption.
void TFmImportContact::ApplyLanguage()
{
    setWindowTitle(LoadResString(sdxFormImportContact));
    btnSelFile->setPlaceholderText(LoadResString(sdxFormSyncLinkmanFile));
    rbSpeComma->setText(LoadResString(sdxFormCommaSeparated));
    rbSpeTAB->setText(LoadResString(sdxFormTABSeparated));
    rbSpeSpace->setText(LoadResString(sdxFormSpaceSeparated));
    lvSrc->setHeaderLabels({LoadResString(sdxFormField), LoadResString(sdxFormIndex)});
    lvPartnership->setHeaderLabels({LoadResString(sdxFormLocalField), LoadResString(sdxFormMappingField)});
    btnCancelParentship->setText(LoadResString(sdxFormCancelMapping));
    btnAutoParentship->setText(LoadResString(sdxFormAutomaticMapping));
    findChild<QGroupBox*>(QStringLiteral("gbRepeat"))->setTitle(LoadResString(sdxFormRepeatDetectName));
    rbExiststUpdate->setText(LoadResString(sdxFormExistsUpdate));
    rbExiststNoImport->setText(LoadResString(sdxFormExistsNoImport));
    bteLinkmanType->setPlaceholderText(LoadResString(sdxFormSyncLinkmanFileParentShip));
    btnStart->setText(LoadResString(sdxFormStart));
    btnPrev->setText(LoadResString(sdxFormPrev));
    btnNext->setText(LoadResString(sdxFormNext));
    btnClose->setText(FRunning ? QStringLiteral("停止") : LoadResString(sdxFormClose));
}

int TFmImportContact::PageIndex() const
{
    return pages->currentIndex();
}

QChar TFmImportContact::Separator() const
{
    return rbSpeTAB->isChecked() ? QChar(u'\t') : rbSpeSpace->isChecked() ? QChar(u' ') : QChar(u',');
}

TImportEncoding TFmImportContact::ChosenEncoding() const
{
    return static_cast<TImportEncoding>(cbbEncoding->currentData().toInt());
}

// True for the cloud account. When no row is chosen, as with both accounts hidden, the data
// centre's default decides, and without a data centre the answer is local.
bool TFmImportContact::TargetAccount() const
{
    const int index = cbbUser->currentIndex();
    if (index >= 0 && index < FDynAccount.size())
        return FDynAccount.at(index);
    TDataMgrCenter* center = DataMgrCenter();
    return center ? center->CloudAccountDefault() : false;
}

void TFmImportContact::ChooseFile()
{
    const QString file = GetOpenFileName(this, LoadResString(sdxFormSyncLinkmanFile), QString(),
                                         QStringLiteral("文本文件 (*.csv *.txt);;CSV文件 (*.csv);;TXT文件 (*.txt)"));
    if (file.isEmpty())
        return;
    btnSelFile->setText(file);
    LoadHeader();
}

// Reads the header and the preview of the file in the box. Earlier results are cleared first,
// because column indexes of another file, separator or encoding would point at the wrong columns.
// Failures end in an error box, not in an exception to the caller.
void TFmImportContact::LoadHeader()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FHeader.clear();
    std::fill(FMapping.begin(), FMapping.end(), -1);
    FLoadedFile = btnSelFile->text();
    FRecords = 0;
    tvPreview->clear();
    tvPreview->setRowCount(0);
    tvPreview->setColumnCount(0);
    lblEncoding->clear();
    QString error;
    bool empty = false;
    const QString file = FLoadedFile;
    try {
        TContactTextSource source(FLoadedFile, ChosenEncoding());
        lblEncoding->setText(ImportEncodingName(source.Encoding()));
        // A header with TABs and no comma is TAB separated.
        const QString raw = RawHeaderLine(source);
        // This must come before the reader is built, which takes its separator from the buttons.
        // The blocker keeps the toggled signal of rbSpeTAB from starting a second LoadHeader
        // inside this one; the button switched off still signals, but its handler ignores that.
        if (raw.contains(u'\t') && !raw.contains(u',') && !rbSpeTAB->isChecked()) {
            const QSignalBlocker block(rbSpeTAB);
            rbSpeTAB->setChecked(true);
        }
        TContactCsvReader reader(source, Separator());
        TContactCsvRecord record;
        // Blank lines before the header are skipped; a file of nothing but
        // blank lines (blanks only, separators only) names no column: it
        // is refused as an empty one.
        if (reader.NextHeader(record))
            FHeader = record.Fields;
        tvPreview->setColumnCount(int(FHeader.size()));
        tvPreview->setHorizontalHeaderLabels(FHeader);
        // The header decides the width: cells beyond it are left out of the preview, and a shorter
        // record leaves its last cells empty.
        for (int row = 0; !FHeader.isEmpty() && row < PreviewRecords && reader.Next(record); ++row) {
            tvPreview->insertRow(row);
            for (int c = 0; c < record.Fields.size() && c < FHeader.size(); ++c)
                tvPreview->setItem(row, c, new QTableWidgetItem(record.Fields.at(c)));
        }
    } catch (const EContactImportError& e) {
        // An empty file is not reported here but joined with the case of a missing header below,
        // so both give the same message and the same reset.
        empty = e.Fault() == TImportFault::Empty;
        if (!empty)
            error = ImportErrorText(e);
    } catch (const std::exception& e) {
        error = ImportErrorText(e);
    }
    // Nothing to import (no byte, or no line naming the columns): the file
    // is refused, and Next waits for another.
    if (error.isEmpty() && (empty || FHeader.isEmpty())) {
        // The box and FLoadedFile are cleared together; since they stay equal, leaving the box
        // does not start another load. Other errors keep the file name, so the user can try
        // another encoding or separator on it.
        error = ImportErrorText(EContactImportError(TImportFault::Empty, file));
        FHeader.clear();
        FLoadedFile.clear();
        btnSelFile->clear();
        lblEncoding->clear();
    }
    // After a load every column is unmapped and listed in file order: three columns give 0, 1, 2.
    FSourceOrder.clear();
    for (int c = 0; c < FHeader.size(); ++c)
        FSourceOrder << c;
    FillLists();
    UpdateButtons();
    // The wait cursor goes before the error box opens, so the user does not answer it under a busy
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        ErrorBox(error);
}

// Redraws both lists from FMapping, FSourceOrder and FHeader; the items hold no state of their
// own. A selection is lost, and item pointers taken before the call are no longer valid. The
// number shown beside a source column counts from 1, the stored index from 0.
void TFmImportContact::FillLists()
{
    lvSrc->clear();
    lvPartnership->clear();
    for (int t = 0; t < TContactImportFields::Count; ++t) {
        const int column = FMapping[size_t(t)];
        auto* item = new QTreeWidgetItem(lvPartnership);
        item->setText(0, FFields.Targets()[size_t(t)].Caption);
        if (column >= 0 && column < FHeader.size())
            item->setText(1, FHeader.at(column));
    }
    for (int column : std::as_const(FSourceOrder)) {
        auto* item = new QTreeWidgetItem(lvSrc);
        item->setText(0, FHeader.value(column));
        item->setText(1, QString::number(column + 1));
    }
}

// Moves a column from the source list to a target and returns the one it replaces to the end. With
// the order 0, 1, 2 and column 5 on the target, dropping row 1 gives the order 0, 2, 5 and maps
// column 1. The running test is needed here because UpdateButtons does not disable the lists.
void TFmImportContact::DropColumnOnTarget(int sourceRow, int target)
{
    if (FRunning || sourceRow < 0 || sourceRow >= FSourceOrder.size() || target < 0 ||
        target >= TContactImportFields::Count)
        return;
    const int column = FSourceOrder.takeAt(sourceRow);
    if (FMapping[size_t(target)] >= 0)
        FSourceOrder.append(FMapping[size_t(target)]);
    FMapping[size_t(target)] = column;
    FillLists();
}

// Frees the target and puts its column before the given row; a row outside the list, such as -1,
// appends it. A target without a column is left alone.
void TFmImportContact::DropTargetOnColumns(int target, int beforeRow)
{
    if (FRunning || target < 0 || target >= TContactImportFields::Count || FMapping[size_t(target)] < 0)
        return;
    const int column = FMapping[size_t(target)];
    FMapping[size_t(target)] = -1;
    if (beforeRow < 0 || beforeRow >= FSourceOrder.size())
        FSourceOrder.append(column);
    else
        FSourceOrder.insert(beforeRow, column);
    FillLists();
}

// Offers the free columns to AutoMap by position: taken ones stay as empty strings, so an answer
// is still a file column index. With the headers Name, Phone, Mail and Phone already mapped, the
// offer is "Name", "", "Mail".
void TFmImportContact::AutoMapClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only the columns still in the list take part; a target that gets one
    // gives its former column back.
    QStringList offered(FHeader.size(), QString());
    for (int column : std::as_const(FSourceOrder))
        offered[column] = FHeader.at(column);
    const std::vector<int> found = FFields.AutoMap(offered);
    for (int t = 0; t < TContactImportFields::Count; ++t) {
        const int column = found[size_t(t)];
        // An empty text is a column already taken or one without a header; neither may be mapped
        // here.
        if (column < 0 || offered.at(column).isEmpty())
            continue;
        // The column given back was not in the offer, so it stays free until the next automatic
        // mapping or a drop.
        if (FMapping[size_t(t)] >= 0)
            FSourceOrder.append(FMapping[size_t(t)]);
        FMapping[size_t(t)] = column;
        FSourceOrder.removeOne(column);
    }
    FillLists();
    QApplication::restoreOverrideCursor();
}

// Frees the columns in target order and appends them after those still listed, so the source list
// need not return to file order.
void TFmImportContact::CancelMappingClick()
{
    for (int t = 0; t < TContactImportFields::Count; ++t)
        if (FMapping[size_t(t)] >= 0) {
            FSourceOrder.append(FMapping[size_t(t)]);
            FMapping[size_t(t)] = -1;
        }
    FillLists();
}

// Reads to the end before the wizard goes on, to find errors early and to set FRecords. False
// means an error was shown and the page must stay; bytes that did not decode give a message but
// still true.
bool TFmImportContact::ReadWholeFile()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    qint64 invalid = 0, invalidLine = 0;
    FRecords = 0;
    try {
        TContactTextSource source(FLoadedFile, ChosenEncoding());
        TContactCsvReader reader(source, Separator());
        TContactCsvRecord record;
        QElapsedTimer timer;
        timer.start();
        // Counted from the header on, as the run reads them.
        if (reader.NextHeader(record)) {
            // The header counts as a record, so a file with a header and 100 contacts gives 101;
            // StartClick takes the one off again.
            ++FRecords;
            while (reader.Next(record)) {
                ++FRecords;
                if (timer.elapsed() >= 100) {
                    // Repaints the window about every 100 ms during a long read. User input is
                    // held back, so no click can change the file or its options in the middle of
                    // it.
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    timer.restart();
                }
            }
        }
        invalid = source.InvalidBytes();
        invalidLine = source.FirstInvalidLine();
    } catch (const std::exception& e) {
        error = ImportErrorText(e);
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        ErrorBox(error);
        return false;
    }
    // Read on, but the user hears which bytes became replacement characters.
    if (invalid > 0)
        ErrorBox(FormatResString(sdxFormImportUndecodable, {FLoadedFile, QString::number(invalid),
                                                            lblEncoding->text(), QString::number(invalidLine)}));
    return true;
}

void TFmImportContact::ShowPage(int index)
{
    pages->setCurrentIndex(index);
    UpdateButtons();
}

// Sets the controls from FRunning, the page and the file, so it must be called after each change
// of these. Next also needs the file to exist on disk.
void TFmImportContact::UpdateButtons()
{
    const int page = PageIndex();
    btnPrev->setEnabled(!FRunning && page > 0);
    btnNext->setEnabled(!FRunning && page < 2 && !btnSelFile->text().isEmpty() &&
                        QFileInfo::exists(btnSelFile->text()));
    btnStart->setEnabled(!FRunning);
    btnClose->setText(FRunning ? QStringLiteral("停止") : LoadResString(sdxFormClose));
    for (QWidget* w : std::initializer_list<QWidget*>{btnSelFile, btnSelFileButton, cbbEncoding, rbSpeComma, rbSpeTAB,
                                                      rbSpeSpace, btnAutoParentship, btnCancelParentship, cbbUser,
                                                      bteLinkmanType, bteLinkmanTypeButton, rbExiststUpdate,
                                                      rbExiststNoImport})
        w->setEnabled(!FRunning);
}

void TFmImportContact::NextClick()
{
    const int page = PageIndex();
    if (page == 0) {
        // The box may hold a name that has not been loaded yet. A file refused by LoadHeader
        // leaves FHeader empty, and the page stays.
        if (btnSelFile->text() != FLoadedFile)
            LoadHeader();
        if (FHeader.isEmpty() || !ReadWholeFile())
            return;
    } else if (page == 1) {
        // The name is the duplicate check's key and what a contact is
        // known by: without it nothing useful would be imported.
        if (FMapping[0] < 0) {
            InfoBox(LoadResString(sdxFormImportMapFields));
            return;
        }
    } else {
        return;
    }
    ShowPage(page + 1);
}

void TFmImportContact::PrevClick()
{
    if (PageIndex() > 0)
        ShowPage(PageIndex() - 1);
}

// During a run this only leaves a request, which the run reads through its StopRequested callback.
// Otherwise the dialog closes, with mrOk if any run in this dialog wrote contacts.
void TFmImportContact::CloseClick()
{
    if (FRunning) {
        FStopRequested = true;
        return;
    }
    SetModalResult(FImportComplete ? mrOk : mrCancel);
}

// Closing during a run would end the dialog while StartClick is still working with its members.
bool TFmImportContact::CanClose(int)
{
    return !FRunning;
}

void TFmImportContact::keyPressEvent(QKeyEvent* event)
{
    if (FRunning && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TFmModal::keyPressEvent(event);
}

void TFmImportContact::AccountChanged()
{
    // A category belongs to one account.
    FContactCategoryID.clear();
    FContactCategorySubject.clear();
    bteLinkmanType->clear();
}

// The dialog works on copies, so cancelling it keeps the present category. A blank ID or the root
// of the account means no category and clears it.
void TFmImportContact::ChooseCategory()
{
    QString id = FContactCategoryID, subject = FContactCategorySubject;
    if (!TFmSelectSingleContactCategory::ShowForm(TargetAccount(), this, id, subject))
        return;
    if (id.trimmed().isEmpty() || IsAccountRootID(id)) {
        FContactCategoryID.clear();
        FContactCategorySubject.clear();
        bteLinkmanType->clear();
        return;
    }
    FContactCategoryID = id;
    FContactCategorySubject = subject;
    bteLinkmanType->setText(subject);
}

// Runs the import on this thread and shows the report. FRunning is set and the controls are locked
// before the first event is processed, because the progress callback lets clicks through while
// this method is still active.
void TFmImportContact::StartClick()
{
    TDataMgrCenter* center = DataMgrCenter();
    if (FRunning || !center)
        return;
    FRunning = true;
    FStopRequested = false;
    UpdateButtons();
    pbImport->setValue(0);
    pbImport->show();
    // The records read on page 1 include the header row; the run counts
    // the lines after it.
    const qint64 total = std::max<qint64>(FRecords - 1, 1);
    QString error;
    try {
        TContactTextSource source(FLoadedFile, ChosenEncoding());
        const bool cloud = TargetAccount();
        TContactImportRun run(*center->GetDMSQLite(cloud), cloud);
        run.Mapping = FMapping;
        run.Duplicate = rbExiststNoImport->isChecked() ? TImportDuplicate::Skip : TImportDuplicate::Update;
        run.ContactCategoryID = FContactCategoryID;
        run.Progress = [this, total](qint64 lines, qint64, qint64) {
            // Rounds up and counts one line ahead: of 200 lines, 0 done shows 1 and 99 done shows
            // 50. After the last line the value passes 100, which QProgressBar ignores as out of
            // range; the bar is set to 100 after the run.
            pbImport->setValue(int(std::ceil(double(lines + 1) * 100.0 / double(total))));
            lblProgress->setText(QStringLiteral("%1/%2").arg(lines).arg(total));
            // Lets the click on btnClose arrive during the run; without it CloseClick could not
            // set FStopRequested until the end.
            QCoreApplication::processEvents();
        };
        run.StopRequested = [this] { return FStopRequested; };
        FReport = run.Run(source, Separator());
    } catch (const std::exception& e) {
        // Starts from a fresh report, so the message does not show counts from an earlier run
        // beside this error.
        FReport = TContactImportReport();
        FReport.Error = ImportErrorText(e);
    }
    // Must be reset before SetModalResult below, since CanClose refuses while it is set.
    FRunning = false;
    // Set but not reset by a later run, so contacts written by a first run still count when a
    // second one writes none.
    if (FReport.Written() > 0)
        FImportComplete = true;
    pbImport->setValue(100);
    lblProgress->setText(QStringLiteral("%1/%2").arg(FReport.Lines).arg(total));
    UpdateButtons();
    qint64 notConverted = 0;
    for (qint64 n : FReport.NotConverted)
        notConverted += n;
    QString message = FormatResString(
        sdxFormImportReport,
        {QString::number(FReport.Lines), QString::number(FReport.Created), QString::number(FReport.Updated),
         QString::number(FReport.SkippedExisting), QString::number(FReport.SkippedBlank),
         QString::number(FReport.SkippedNoName), QString::number(notConverted)});
    if (FReport.Stopped)
        message = LoadResString(sdxFormImportStopped) + message;
    // After an error or a stop the dialog stays open, and the user can start again or go back; a
    // run that went through closes it.
    if (!FReport.Error.isEmpty()) {
        btnNext->setEnabled(false);
        ErrorBox(message + QLatin1Char('\n') + FReport.Error);
        return;
    }
    InfoBox(message);
    if (!FReport.Stopped)
        SetModalResult(mrOk);
}

// Answers by what was written, not by how the dialog closed: a finished run that wrote no contact
// closes with mrOk but gives false here.
bool TFmImportContact::ShowForm(QWidget* AHandle)
{
    TFmImportContact form(AHandle);
    form.ShowModal();
    return form.ImportComplete();
}
