/*
 * Lets the user pick a knowledge document from a tree built on a private copy of one account's
 * records. ShowForm runs the whole sequence: Prepare clones the shared cache and builds the tree,
 * the dialog runs, and the choice is read back from the tree. A modify token taken at the end of
 * Prepare reveals whether the picker changed anything, in which case the shared cache is loaded
 * again. The search box walks the tree's model with FindFrom, continuing after the selected node.
 */
#include "knowledge/ui/Form.SelectKnowledge.h"

#include "core/Common.PublicFunc.h"
#include "core/DataMgr.Center.h"
#include "core/TextTools.h"
#include "core/texts/LanguageCtr_Public.h"
#include "core/texts/ResString.h"
#include "forms/WaitCursor.h"
#include "knowledge/store/DataMgr.Knowledge.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

TFmSelectKnowledge::TFmSelectKnowledge(QWidget* AHandle)
    : TFmModal(AHandle), FDataMgrKnowledge(std::make_unique<TDataMgrKnowledge>())
{
    setObjectName(QStringLiteral("FmSelectKnowledge"));
    setWindowTitle(QStringLiteral("知识"));
    resize(360, 480);
    auto* layout = new QVBoxLayout(this);

    gbTop = new QGroupBox(this);
    gbTop->setObjectName(QStringLiteral("gbTop"));
    auto* topLayout = new QHBoxLayout(gbTop);
    btnFind = new QLineEdit(gbTop);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    QAction* findButton =
        btnFind->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    findButton->setObjectName(QStringLiteral("btnFindButton"));
    findButton->setToolTip(QStringLiteral("搜索"));
    connect(findButton, &QAction::triggered, this, [this] { btnFindClick(); });
    // Lets eventFilter see the box's focus and key events before the box does, which the handling
    // of Enter depends on.
    btnFind->installEventFilter(this);
    topLayout->addWidget(btnFind);
    layout->addWidget(gbTop);

    gbClient = new QGroupBox(this);
    gbClient->setObjectName(QStringLiteral("gbClient"));
    auto* clientLayout = new QVBoxLayout(gbClient);
    FFamKnowledge = new TFamKnowledgeTreeView(gbClient);
    FFamKnowledge->SetDataMgrKnowledge(FDataMgrKnowledge.get());
    clientLayout->addWidget(FFamKnowledge);
    layout->addWidget(gbClient, 1);

    gbBottom = new QWidget(this);
    gbBottom->setObjectName(QStringLiteral("gbBottom"));
    auto* bottomLayout = new QHBoxLayout(gbBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确定"), gbBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), gbBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottomLayout->addWidget(btnOk);
    bottomLayout->addWidget(btnCancel);
    layout->addWidget(gbBottom);
    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
}

// Members are destroyed before the QWidget base deletes child widgets. Without the explicit delete
// the frame would still exist after FDataMgrKnowledge is gone.
TFmSelectKnowledge::~TFmSelectKnowledge()
{
    // The frame goes first: its model reads the picker's cache.
    delete FFamKnowledge;
    FFamKnowledge = nullptr;
}

void TFmSelectKnowledge::Prepare(bool ACloudAccount, const QString& AKnowledgeID)
{
    TWaitCursor wait;
    auto* shared = DataMgrCenter()->DataMgr<TDataMgrKnowledge>(dmKnowledge);
    if (!shared->Loaded())
        shared->LoadKnowledge();
    // The clone comes before the tree is built from it, and the node can be selected only once the
    // tree exists.
    FDataMgrKnowledge->Clone(*shared, ACloudAccount);
    FFamKnowledge->GenerateTreeView(ACloudAccount);
    FFamKnowledge->SelectedKnowledge(ACloudAccount, AKnowledgeID);
    // Taken last, so that cloning and building do not count as changes; ChangedStore reports only
    // what happens afterwards.
    FPreparedToken = FDataMgrKnowledge->ModifyToken();
}

bool TFmSelectKnowledge::ChangedStore() const
{
    return FDataMgrKnowledge->ModifyToken() != FPreparedToken;
}

bool TFmSelectKnowledge::ShowForm(bool ACloudAccount, QWidget* AHandle, QString& AKnowledgeID, QString& ASubject,
                                  bool* AChosenCloudAccount)
{
    TFmSelectKnowledge form(AHandle);
    form.Prepare(ACloudAccount, AKnowledgeID);
    const int result = form.ShowModal();
    // Checked before the result, because documents changed in the picker stay changed even when
    // the dialog is cancelled. A shared cache that is not loaded has no old records to replace.
    if (form.ChangedStore()) {
        auto* shared = DataMgrCenter()->DataMgr<TDataMgrKnowledge>(dmKnowledge);
        if (shared->Loaded())
            shared->LoadKnowledge();
    }
    if (result != mrOk)
        return false;
    bool cloud = ACloudAccount;
    const QString key = form.FFamKnowledge->GetSelectKnowledgeID(cloud);
    // The call above can set cloud through its reference. Without a selected node the account the
    // caller asked for is used, and the function still returns true.
    if (!form.FFamKnowledge->SelectedIndex().isValid())
        cloud = ACloudAccount;
    // The caller's variables are written only after mrOk; a cancelled dialog leaves them as they
    // were.
    AKnowledgeID = key;
    ASubject = form.FFamKnowledge->GetSelectKnowledgeSubject();
    if (AChosenCloudAccount)
        *AChosenCloudAccount = cloud;
    return true;
}

bool TFmSelectKnowledge::CanClose(int AResult)
{
    // While a caption is being edited in the tree, the first attempt to close, by either button,
    // only ends the edit. The dialog closes on the next attempt.
    if (FFamKnowledge && FFamKnowledge->Editing()) {
        FFamKnowledge->EndEdit();
        return false;
    }
    return TFmModal::CanClose(AResult);
}

bool TFmSelectKnowledge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btnFind) {
        // While the box has the focus Enter searches; "确定" is the default
        // button again once the focus leaves it.
        if (event->type() == QEvent::FocusIn)
            btnOk->setDefault(false);
        else if (event->type() == QEvent::FocusOut)
            btnOk->setDefault(true);
        else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Accepting ShortcutOverride claims Enter for the box, and the key then arrives as
                // a KeyPress. Searching only on KeyPress makes one keystroke search once, and
                // returning true keeps the key from reaching the dialog.
                if (event->type() == QEvent::KeyPress)
                    btnFindClick();
                event->accept();
                return true;
            }
        }
    }
    return TFmModal::eventFilter(watched, event);
}

// Returns the first match that comes after the given node in tree order, the node itself excluded.
// An invalid index searches from the top, and no match gives an invalid index.
QModelIndex TFmSelectKnowledge::FindFrom(const QModelIndex& after, const QString& text) const
{
    const QAbstractItemModel* model = FFamKnowledge->Model();
    if (!model)
        return {};
    // Pre-order through every node, collapsed ones included.
    std::vector<QModelIndex> pending;
    // Rows are pushed last to first because the stack pops from its end. With two roots, the first
    // having two children, the visits are first root, its first child, its second child, second
    // root.
    for (int row = model->rowCount() - 1; row >= 0; --row)
        pending.push_back(model->index(row, 0));
    bool started = !after.isValid();
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        for (int row = model->rowCount(index) - 1; row >= 0; --row)
            pending.push_back(model->index(row, 0, index));
        // Nodes up to and including the starting one are skipped, but their children were already
        // pushed above, so the walk still goes down into the starting node's subtree.
        if (!started) {
            started = index == after;
            continue;
        }
        const QString caption = index.data().toString();
        if (caption.contains(text, Qt::CaseSensitive) || TPublicFunc::MatchPY(text, caption))
            return index;
    }
    return {};
}

void TFmSelectKnowledge::btnFindClick()
{
    const QString text = btnFind->text().trimmed();
    if (IsBlankStr(text)) {
        InfoBox(LoadResString(LanguageCtr_Public::sdxFormInputFind));
        return;
    }
    const QAbstractItemModel* model = FFamKnowledge->Model();
    if (!model || model->rowCount() == 0)
        return;
    const QModelIndex selected = FFamKnowledge->SelectedIndex();
    const QModelIndex first = model->index(0, 0);
    QModelIndex found;
    if (selected.isValid()) {
        found = FindFrom(selected, text);
        // The question comes before the search wraps to the top. It is left out when the first
        // node is selected, since the pass has then covered everything but that node.
        if (!found.isValid() && selected != first &&
            !ComfirmBox(LoadResString(LanguageCtr_Public::sdxFormNotFindReFind), true))
            return;
    }
    // Starts at the top and so also covers the selected node. With the third of four nodes
    // selected and only the first matching, the pass above sees the fourth, the user agrees, and
    // this one finds the first.
    if (!found.isValid())
        found = FindFrom(QModelIndex(), text);
    if (!found.isValid()) {
        InfoBox(LoadResString(LanguageCtr_Public::sdxFormNotFind));
        return;
    }
    FFamKnowledge->tvKnowledge->setCurrentIndex(found);
    // The match may lie under a collapsed parent; scrollTo expands the parents and brings it into
    // view.
    FFamKnowledge->tvKnowledge->scrollTo(found);
}
