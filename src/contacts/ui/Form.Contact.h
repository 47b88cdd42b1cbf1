#pragma once
// TFmContact: the workspace of the contacts navigation item: the toolbar,
// seven filter panes stacked on the left with their buttons below them,
// and the contact grid (TFamContact) with its task pane on the right.
//
// - The category tree is made with the workspace; each other pane on the
//   first press of its button, built then; bringing a pane to the front
//   does not reload the list: selecting a node in it does (or Refresh).
// - The category tree's selection is remembered in the general options at
//   once. LoadInitData selects the remembered category, or the default
//   account's root when it is gone or none is remembered.
// - ActivatePage registers the category tree with the shared category
//   model (changes made elsewhere reach it; new contacts take its
//   selection).
// - Search: one search box (TFmFind) at a time; a search lists the matches
//   of both accounts; closing the box after a search reloads the list of
//   the pane in front. The box hides while the workspace is left
//   (CloseFindForm) and shows again with LeftShow.
// - The left panel's width is shared by the workspaces (LeftBarWidth).
// - Import runs ContactWorkspaceHooks().ImportContact (the import wizard);
//   the list is reloaded when it answers true. Unset, the command is
//   disabled.
// Main thread only; needs the data centre.
#include "contacts/store/ContactCategoryData.h"
#include "forms/Form.Workspace.h"
#include "tasks/ui/Form.FindForm.h"

#include <QPointer>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QButtonGroup;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TFamContact;
class TFamContactCategory;
class TFamContactConnectListCategory;
class TFamContactValueCategory;

struct TContactWorkspaceHooks {
    // The contact import wizard, modal to the owner; true when contacts
    // were imported.
    std::function<bool(QWidget* AOwner)> ImportContact;
};
TContactWorkspaceHooks& ContactWorkspaceHooks();

class TFmContact : public TFmWorkspace {
    Q_OBJECT
public:
    // The seven filter panes, in the order of their buttons.
    enum TPane { cpCategory, cpTag, cpCompany, cpJobTitle, cpStar, cpAddress, cpConnectList, cpCount };

    explicit TFmContact(QWidget* AParent = nullptr);
    ~TFmContact() override;

    void LoadInitData() override;
    void ActivatePage() override;
    void LeftShow() override;
    void Refresh() override;
    bool CloseFindForm() override;
    bool GetNewItemParent(QString& AParentID, bool& ACloudAccount) override;

    TFamContactCategory* FamContactCategory() const { return FFamContactCategory; }
    TFamContact* FamContact() const { return FFamContact; }
    TFmFind* FindForm() const { return FFmFind; }
    // The pane in front, and the pane of a kind (null until first shown).
    TPane ActivePane() const { return FActivePane; }
    QWidget* Pane(TPane APane) const { return FPanes[size_t(APane)]; }
    void ShowPane(TPane APane);

    void brbRefreshClick();
    void brbSearchClick();
    void brbImportContactClick();
    // The category tree's change handler.
    void tvContactCategoryChange();
    // Marks the current view in the views menu (as it opens).
    void UpdateViewMenu();

    QToolBar* barContactBar;
    QAction* brbNewContactCategory;
    QAction* brbNewContact;
    QAction* brbDeleteContact;
    QAction* brbRefresh;
    QAction* brbSearch;
    QToolButton* bsiView;
    QAction* brbViewStar;
    QAction* brbViewCompany;
    QAction* brbViewDepartment;
    QAction* brbViewJobTitle;
    QAction* brbViewTag;
    QAction* brbImportContact;
    QToolButton* bsiSaveAs;
    QAction* brbSaveAsExcel;
    QAction* brbSaveAsHtml;
    QAction* brbSaveAsText;
    QAction* brbPrint;
    QAction* brbPreview;
    QSplitter* splLeft;
    QWidget* pnlLeft;
    QStackedWidget* pnlPanes;
    QWidget* pnlLeftBottom;
    std::array<QToolButton*, cpCount> btnPanes{};

private:
    void ExecuteFind(const QString& AText, bool& AExecuted);
    void CloseFind(bool& ACanClose);
    // The selected node of a pane; null without one.
    const TContactCategoryData* SelectedNode(TPane APane) const;
    void LoadPane(TPane APane, const TContactCategoryData* ANode);
    void SelectDefaultRoot();

    TFamContactCategory* FFamContactCategory;
    TFamContact* FFamContact;
    std::array<QWidget*, cpCount> FPanes{};
    TPane FActivePane = cpCategory;
    QActionGroup* FViewGroup;
    QPointer<TFmFind> FFmFind;
    bool FFindExecuted = false;
};
