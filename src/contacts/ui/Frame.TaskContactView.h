#pragma once
// TFamTaskContact: the grid of the contacts linked to one task record, over
// its own task-contact model (TDataMgrTaskContact), with the role column
// first (grouped, descending; the roles of the contact options offered,
// free text kept) and then the contact grid's column set.
// TFamTaskContactEdit: the contacts page of the task editors around it
// ("添加", "删除", export, print), the page the editors know as
// ITaskContactPage.
//
// - Links change in memory only until SaveTaskContact. Add runs the picker
//   with the linked contacts and links the chosen contacts of the record's
//   account that are not linked yet; a cancelled picker changes nothing.
//   Delete (the button, the Del key) unlinks the selected data rows; group
//   rows alone unlink nothing. Both raise OnChange, as does an edited row.
// - An edited contact cell is written to the stored contact at once (the
//   model's in-place save: the questionnaire answers and every column the
//   row lacks keep their stored values); the role only by the next save.
// - GetContactNames: the display names in the list's order (load order,
//   added contacts last), not the grid's sorted order, joined by ", ".
// - The layout lives in TaskContactColumn.ini, written only after a column
//   was moved or resized.
// Main thread only; needs the data centre.
#include "forms/Frame.BaseFrame.h"
#include "forms/Frame.GridFrame.h"
#include "tasks/ui/TaskContactPage.h"

#include <functional>
#include <memory>

class QAction;
class QToolBar;
class TDataMgrTaskContact;

class TFamTaskContact : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamTaskContact(QWidget* AOwner = nullptr);

    TDataMgrTaskContact& DataMgrTaskContact() const { return *FDataMgrTaskContact; }
    void InitFrameState();
    void SaveFrameState();
    void LoadTaskContact(bool ACloudAccount, const QString& ATaskID);
    void LoadTaskContact(bool ACloudAccount, const QString& ATaskID, QStringList& AContactIDs);
    void SaveTaskContact(bool ACloudAccount, const QString& ATaskID);
    // False when no data row was selected.
    bool DeleteSelectTaskContact();
    void GetContactNames(QStringList& ANames) const;

private:
    void Bind();

    TDataMgrTaskContact* FDataMgrTaskContact; // freed after the grid
    bool FCloudAccount = true;
};

class TFamTaskContactEdit : public TFamBase, public ITaskContactPage {
    Q_OBJECT
public:
    explicit TFamTaskContactEdit(QWidget* AOwner = nullptr);
    ~TFamTaskContactEdit() override;

    // ---- ITaskContactPage
    QWidget* Widget() override { return this; }
    void LoadTaskContact(bool ACloudAccount, const QString& ATaskID) override;
    void SaveTaskContact() override;
    QString GetContactNames() const override;
    bool KnowsContacts() const override { return true; }
    void SetOnChange(std::function<void()> AOnChange) override;

    void brbAddContactClick();
    void brbDeleteContactClick();

    TFamTaskContact* FFamTaskContact;
    QToolBar* barTaskContact;
    QAction *brbAddContact, *brbDeleteContact, *brbSaveAsExcel, *brbSaveAsHtml, *brbSaveAsTxt, *brbPrint, *brbPreview;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Changed();

    std::function<void()> FOnChange;
    bool FCloudAccount = true;
    QString FTaskID;
};
