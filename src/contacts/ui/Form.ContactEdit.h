#pragma once
// TFmContactEdit: the modeless editor window of one contact, pooled
// (TContactEditFormMgr) and opened through ContactOpener().
//
// - ShowForm takes the buffer (owned until the window closes or a save and
//   new replaces it) and shows the common tab. The company, details,
//   profile, remark, related-tasks and attachments tabs are built at their
//   first selection; the company, details and profile tabs are refilled at
//   every selection and take part in a save only once filled for the
//   contact shown; the remark and the attachments load at their first
//   selection for the contact. A date a page shows refused (生日, 纪念日)
//   keeps its text when the page is filled anew (its refusal told with its
//   page brought back in sight by a click on another tab). Related tasks
//   show only for a stored contact.
// - Three modification flags (contact, remark, attachments); the save
//   buttons are enabled exactly while one is set. The remark flag follows
//   the document's change signal, and the save commands and the close
//   question ask the document once more, so a change made a moment before
//   is never lost. Open cell editors of the tabs are committed before a tab
//   switch, a save and the close question.
// - Saving runs the plan of TContactEditRules::SavePlan: the full name
//   must not be blank ("Please Input Full Name", nothing saved); then the
//   contact with its category links in one transaction, the remark, the
//   attachments, each clearing its own flag when it succeeded. After the
//   contact step the buffer counts as stored, so a retry after a later
//   step failed updates the row instead of inserting it again.
// - Close with changes asks "Do you want save changes": Yes saves and
//   closes only when the save succeeded, No closes dropping the changes,
//   Cancel keeps the window open.
// - Delete moves the contact to the recycle bin and closes, without a
//   question; a new contact never saved is just closed.
//
// The company, details and profile tabs are TContactEditPage frames made
// by the factories registered with SetPageFactory (empty sheets while none
// is). Main thread only.
#include "contacts/store/ContactEditRules.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "forms/Form.ExAppIconForm.h"
#include "contacts/ui/ContactEditPage.h"

#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QTabWidget;
class QTimer;
class QToolBar;
class TFamAttachment;
class TFamContactNormalEdit;
class TFamContactTask;
class TFamHTMLEditor;
class THTMLDocumentEdit;

class TFmContactEdit : public TFmExAppIcon {
    Q_OBJECT
public:
    enum TPageKind { pkCompany, pkAuxiliary, pkMK66 };
    using TPageFactory = std::function<TContactEditPage*(QWidget* AParent)>;
    static void SetPageFactory(TPageKind AKind, TPageFactory AFactory);

    TFmContactEdit();
    ~TFmContactEdit() override;

    // A window of the contact pool (or of no pool while the program has
    // none) on the buffer, shown.
    static TFmContactEdit* ShowForm(std::unique_ptr<TFormMgrContactEdit> AContactEdit);
    QString GetEditGuid() const override;
    // Stores unsaved changes without asking (the desktop session ends).
    bool StoreUnasked() override;

    // Gives the window a contact (the opening steps without showing).
    void LoadContact(std::unique_ptr<TFormMgrContactEdit> AContactEdit);
    TFormMgrContactEdit* ContactEdit() const { return FContactEdit.get(); }

    bool ModifyContact() const { return FModifyContact; }
    bool ModifyRemark() const { return FModifyRemark; }
    bool ModifyAttachment() const { return FModifyAttachment; }
    bool LoadCompany() const { return FLoadCompany; }
    bool LoadAuxiliary() const { return FLoadAuxiliary; }
    bool LoadMK66() const { return FLoadMK66; }
    bool LoadRemark() const { return FLoadRemark; }
    bool LoadAttachment() const { return FLoadAttachment; }

    // The commands. SaveAll stops on a date still shown refused (told
    // again) unless ARefusedStops is false (the end that asks nobody): the
    // date the box holds is stored then.
    bool SaveAll(bool ARefusedStops = true);
    bool brbSaveAndCloseClick();
    bool brbSaveAndNewClick();
    void brbDeleteClick();
    void brbCloseClick();
    // The remark check: sets the remark flag from the document.
    void tmrCheckRemarkModifyTimer();

    QToolBar* barContactEditBar;
    QAction *brbSaveAndClose, *brbSaveAndNew, *brbDelete, *brbClose;
    QTabWidget* pgcClient;
    QWidget *tsNormal, *tsCompany, *tsPerson, *tsRemark, *tsMK66, *tsContactTask, *tsAttachment;
    QTimer* tmrCheckRemarkModify;

    TFamContactNormalEdit* FFamNormalEdit = nullptr;
    TContactEditPage* FFamCompanyEdit = nullptr;
    TContactEditPage* FFamAuxiliaryEdit = nullptr;
    TContactEditPage* FFamMK66Edit = nullptr;
    TFamHTMLEditor* FFamHTMLEditor = nullptr;
    TFamContactTask* FFamContactTask = nullptr;
    TFamAttachment* FFamAttachment = nullptr;

protected:
    bool CloseQuery() override;
    void ReleaseEditRecord() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetCaption();
    void ClearModify();
    void UpdateSaveButtons();
    void ContactChanged();
    void AttachmentChanged();
    void CommitEditors();
    // Reads the dates still being typed (the birthday, the anniversary),
    // each on its page; with ARefusedToo (a save) a refused one is told
    // again. False when one is refused, its message shown.
    bool EndTypedDates(bool ARefusedToo);
    void PageChanging(QWidget* ALeaving);
    void PageEntering(QWidget* AEntering);
    void PageChanged(int AIndex);
    void WritePage(TContactEditPage* APage, bool ALoaded);
    TContactEditPage* EnsurePage(TPageKind AKind, QWidget* ASheet, TContactEditPage*& AFrame);
    void LoadRemarkPage();
    void LoadAttachmentPage();
    void StopRemarkCheck();
    QList<TContactEditPage*> Pages() const;
    // The save: the plan of TContactEditRules, run step by step.
    TContactEditRules::TSaveState SaveState() const;
    void RunSaveStep(const TContactEditRules::TSavePlan& APlan, TContactEditRules::TSaveStep AStep);

    std::unique_ptr<TFormMgrContactEdit> FContactEdit;
    THTMLDocumentEdit* FDocument = nullptr;
    QWidget* FCurrentPage = nullptr;
    bool FSwitching = false;
    bool FLoadCompany = false, FLoadAuxiliary = false, FLoadMK66 = false, FLoadRemark = false,
         FLoadAttachment = false;
    bool FModifyContact = false, FModifyRemark = false, FModifyAttachment = false;
};

// The editor's registration: the contact pool's factory and the opener.
void RegisterContactEditor();
