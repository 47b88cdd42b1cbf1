#pragma once
// TFamContact: the contact list of the contact workspace, over the data
// centre's shared contact list (TDataMgrContact), with the task pane of the
// focused contact below a collapsible splitter.
//
// - Seven loaders, one per filter pane, take the pane's node: an account
//   root lists every live contact of its account, another node the
//   pane's filter; a heading of the contact-record pane keeps the list.
//   Find lists the matches of both accounts. After every load the grid is
//   bound to the list, every group is opened and the first row focused.
// - Views (ContactView): grouped by star (the star column stays shown),
//   by company, department, job title or tag (that column hidden while
//   grouped), or not grouped. Leaving a view gives every column back the
//   visibility the user chose; the user's own show/hide/move updates that
//   choice.
// - The layout file is applied once (InitFrameState) and written only when
//   a column was moved, resized, hidden or shown (SaveFrameState). Entries naming unknown
//   columns are skipped, widths and positions kept in range, and the two
//   key columns stay hidden whatever the file says.
// - Cells edit in place; the shared list saves a posted row at once.
// - New, Edit and Delete go through TContactOpener: the menu, a double
//   click on a data row (group rows only open and close) and the Del key.
//   The contact 新建人脉 opened last is focused and selected when its
//   editor stores it and it arrives in the list, its group opened.
// - The task pane opens at the height the user left it at (hidden
//   options), or at a third of the list's height until the user moved the
//   splitter; it reads tasks only while open, once per focused contact.
// Main thread only; needs the data centre.
#include "contacts/store/ContactCategoryData.h"
#include "core/UnvisibleOptions.h"
#include "forms/Frame.GridFrame.h"

#include <vector>

class QAction;
class QMenu;
class QSplitter;
class TContactColumnDelegate;
class TDataMgrContact;
class TFamContactTask;

class TFamContact : public TFamGrid {
    Q_OBJECT
public:
    explicit TFamContact(QWidget* AOwner = nullptr);

    TDataMgrContact* DataMgrContact() const { return FDataMgrContact; }
    void SetDataMgrContact(TDataMgrContact* AValue) { FDataMgrContact = AValue; }
    TContactViewType ContactView() const { return FContactView; }
    void SetContactView(TContactViewType AValue);
    // The grouped column of a view; empty for none.
    static QString ViewColumn(TContactViewType AView);

    void InitFrameState();
    void SaveFrameState();
    // The visibility of each column as the user left it.
    const std::vector<bool>& ColumnVisible() const { return FColumnVisible; }

    void Find(const QString& AText);
    void tvContactCategoryChange(const TContactCategoryData* ANode);
    void tvContactTagCategoryChange(const TContactCategoryData* ANode);
    void tvContactCompanyCategoryChange(const TContactCategoryData* ANode);
    void tvContactJobTitleCategoryChange(const TContactCategoryData* ANode);
    void tvContactStarCategoryChange(const TContactCategoryData* ANode);
    void tvContactAddressCategoryChange(const TContactCategoryData* ANode);
    void tvContactConnectListCategoryChange(const TContactCategoryData* ANode);

    void brbNewContactClick();
    void brbEditContactClick();
    void brbDeleteContactClick();

    // The task pane below the list.
    bool TaskPaneOpen() const;
    void SetTaskPaneOpen(bool AOpen);
    bool LoadContactTask() const { return FLoadContactTask; }
    TFamContactTask* FamContactTask() const { return FFamContactTask; }
    TContactColumnDelegate* Delegate() const { return FDelegate; }

    QMenu* pmContent;
    QAction* brbNewContact;
    QAction* brbEditContact;
    QAction* brbDeleteContact;
    QSplitter* splBottom;
    QWidget* pnlBottom;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The steps every loader shares around the list's own load.
    template <class TLoad>
    void LoadWith(const TContactCategoryData* ANode, TLoad ALoad);
    void Bind();
    void ApplyView(TContactViewType AView);
    void SnapshotVisibility();
    void FocusedRecordChanged();
    void SplitterMoved();
    void LoadTaskPane();
    void ShowMadeContactLater();

    TDataMgrContact* FDataMgrContact = nullptr;
    // The contact 新建人脉 opened last (account and key), until it arrives.
    bool FMadeCloudAccount = false;
    QString FMadeContactID;
    bool FShowMadePending = false;
    TContactViewType FContactView = cntNone;
    std::vector<bool> FColumnVisible;
    TFamContactTask* FFamContactTask = nullptr;
    TContactColumnDelegate* FDelegate = nullptr;
    bool FLoadContactTask = false;
    // The pane's first height was given (at the splitter's first size).
    bool FPaneSized = false;
    bool FApplyingView = false;
};
