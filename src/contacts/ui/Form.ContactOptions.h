#pragma once
// TFmContactOptions: the contact options dialog over gContactOptions: the
// tag, contact-circle and task-contact lists, the captions of 20 contact
// fields and the 66 questions of the customer profile, each on a page.
//
// - Filling the pages does not count as a change: OK stays disabled until a
//   list edit or an edited caption cell, so an unchanged dialog can only be
//   cancelled. Cancel and the close box leave the options and the tables
//   untouched.
// - OK stores the pages into gContactOptions and saves it on the
//   configuration database; a database error is shown in an error box and
//   the dialog stays open with its edits.
// - CarPhone, RadioPhone, Telex and PagerNumber keep their captions but are
//   not offered.
// Main thread only; needs gContactOptions (the data centre connected).
#include "forms/Form.ModalForm.h"

class QLabel;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class TDMSQLite;
class TFamStringEdit;

class TFmContactOptions : public TFmModal {
    Q_OBJECT
public:
    // configDatabase: where OK saves; null: the data centre's
    // configuration database.
    explicit TFmContactOptions(QWidget* AHandle = nullptr, TDMSQLite* configDatabase = nullptr);

    // Runs the dialog above AHandle; true when it closed with OK.
    static bool ShowForm(QWidget* AHandle);

    QTabWidget* pgcClient;
    QWidget* tsTag;
    QWidget* tsContactCircle;
    QWidget* tsTaskContact;
    QWidget* tsContactOptions;
    QWidget* tsMK66;
    TFamStringEdit* FamTag;
    TFamStringEdit* FamContactCircle;
    TFamStringEdit* FamTaskContact;
    QLabel* pnlContactFieldOptions;
    QLabel* pnlContactMK66;
    // Columns: key (hidden), name, caption.
    QTableWidget* gtvContactField;
    QTableWidget* gtvContactMK66;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    void ApplyLanguage() override;
    bool CanClose(int AResult) override;

private:
    void FillPages();
    void StorePages();
    void DoChange();
    void GridItemChanged(QTableWidgetItem* item);

    TDMSQLite* FConfigDatabase;
    bool FFilling = false;
};
