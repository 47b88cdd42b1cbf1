#pragma once
// TFmImportContact: the three-page wizard that imports contacts from a
// delimited text file into one account (contacts/store/ContactImport.h does
// the reading and writing).
//
// - Page 1: the file (chosen in the file dialog, or typed and confirmed
//   with Enter or by leaving the box), the separator, the encoding (found
//   by the reader's rule unless chosen) and the first five records as a
//   table. Choosing a file selects TAB when its header holds TABs and no
//   comma. Next reads the whole file once; a file the reader refuses (or
//   one with nothing to import) stays on page 1, told in an error box that
//   names the file and the line (ImportErrorText); bytes that did not
//   decode are told the same way, and the wizard goes on.
// - Page 2: the file's columns and the 72 targets; a column dropped on a
//   target maps it (the target's former column goes back to the list), a
//   target dropped on the column list gives its column back. "Automatic
//   Mapping" maps by caption and alias, "Cancel Mapping" gives every column
//   back. Next needs the Name target mapped.
// - Page 3: existing names updated or skipped, the account (changing it
//   clears the category), the category, Start. While a run goes, Prev, Next
//   and Start are disabled, Esc and the close box do nothing and Close
//   reads "停止": it stops the run after the current line.
// - ShowForm answers true when the run wrote contacts (also a stopped or
//   failed one), so the caller reloads its list.
// Main thread only; needs the data centre.
#include "contacts/store/ContactImport.h"
#include "forms/Form.ModalForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFmImportContact : public TFmModal {
    Q_OBJECT
public:
    explicit TFmImportContact(QWidget* AHandle = nullptr);
    ~TFmImportContact() override;

    static bool ShowForm(QWidget* AHandle);

    // The page shown, 0 .. 2.
    int PageIndex() const;
    // Runs the header step for the file in the box.
    void LoadHeader();
    // A file column (its row in lvSrc) dropped on a target (its row in
    // lvPartnership), and a target's column given back before a row of
    // lvSrc (-1: at the end), as the drops do.
    void DropColumnOnTarget(int sourceRow, int target);
    void DropTargetOnColumns(int target, int beforeRow);
    // Per target the mapped column, -1 for none.
    const std::vector<int>& Mapping() const { return FMapping; }
    bool ImportComplete() const { return FImportComplete; }
    bool Running() const { return FRunning; }
    const TContactImportReport& Report() const { return FReport; }

    QStackedWidget* pages;
    QLineEdit* btnSelFile;
    QToolButton* btnSelFileButton;
    QRadioButton* rbSpeComma;
    QRadioButton* rbSpeTAB;
    QRadioButton* rbSpeSpace;
    QComboBox* cbbEncoding;
    QLabel* lblEncoding;
    QTableWidget* tvPreview;
    QTreeWidget* lvSrc;
    QTreeWidget* lvPartnership;
    QPushButton* btnCancelParentship;
    QPushButton* btnAutoParentship;
    QRadioButton* rbExiststUpdate;
    QRadioButton* rbExiststNoImport;
    QComboBox* cbbUser;
    QLineEdit* bteLinkmanType;
    QToolButton* bteLinkmanTypeButton;
    QPushButton* btnStart;
    QProgressBar* pbImport;
    QLabel* lblProgress;
    QWidget* pnlBottom;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnClose;

protected:
    void ApplyLanguage() override;
    bool CanClose(int AResult) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ChooseFile();
    void ChooseCategory();
    void AccountChanged();
    void NextClick();
    void PrevClick();
    void CloseClick();
    void StartClick();
    void AutoMapClick();
    void CancelMappingClick();
    void ShowPage(int index);
    void UpdateButtons();
    void FillLists();
    bool ReadWholeFile();
    QChar Separator() const;
    TImportEncoding ChosenEncoding() const;
    bool TargetAccount() const;

    TContactImportFields FFields;
    QStringList FHeader;
    // The columns of lvSrc, in its order.
    QList<int> FSourceOrder;
    std::vector<int> FMapping;
    QString FLoadedFile;
    qint64 FRecords = 0;
    QList<bool> FDynAccount;
    QString FContactCategoryID;
    QString FContactCategorySubject;
    bool FImportComplete = false;
    bool FRunning = false;
    bool FStopRequested = false;
    TContactImportReport FReport;
};
