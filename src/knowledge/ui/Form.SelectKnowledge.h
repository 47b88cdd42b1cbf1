#pragma once
// TFmSelectKnowledge: the modal picker of one knowledge node ("知识"): a
// search box above the knowledge tree of one account, "确定" and "取消"
// below.
//
// - The picker keeps its own cache, a copy of the shared cache's rows of
//   the account (the shared cache is loaded first when it was not); the
//   node asked for is selected without events. The tree carries the full
//   pop-up menu: what it changes is written through the picker's cache
//   and announced to the shared cache and the workspace's tree; its
//   refresh reloads both accounts, so a node of the other account may be
//   chosen (the answer names the node's account). Deletions and position
//   swaps are not announced: when the picker changed anything, the shared
//   cache (when loaded) reads its rows again as the picker closes, and the
//   workspace's tree rebuilds when it is next shown.
// - The search box: Enter (or its button) searches and never closes the
//   picker. A node matches when its caption contains the text (letter case
//   counts) or its pinyin initials match it; the search starts after the
//   selected node, in tree order through collapsed nodes, and offers to
//   start again from the top when nothing follows.
// - Closing is refused while a caption is being edited; the edit ends and
//   keeps the typed text.
//
// Main thread only; needs the data centre.
#include "forms/Form.ModalForm.h"

#include <QModelIndex>
#include <QString>

#include <memory>

class QGroupBox;
class QLineEdit;
class QPushButton;
class TDataMgrKnowledge;
class TFamKnowledgeTreeView;

class TFmSelectKnowledge : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSelectKnowledge(QWidget* AHandle = nullptr);
    ~TFmSelectKnowledge() override;

    // The picker over the account with AKnowledgeID selected (empty: none).
    // OK: true with the chosen node's key (an account root's ID for a
    // root), caption and, when asked for, account; otherwise false and
    // nothing changed.
    static bool ShowForm(bool ACloudAccount, QWidget* AHandle, QString& AKnowledgeID, QString& ASubject,
                         bool* AChosenCloudAccount = nullptr);

    // Fills the picker (before it is shown).
    void Prepare(bool ACloudAccount, const QString& AKnowledgeID);
    // The search of the box's text (Enter or its button).
    void btnFindClick();
    // Whether the tree's commands changed anything since Prepare.
    bool ChangedStore() const;

    TFamKnowledgeTreeView* FFamKnowledge;
    QGroupBox* gbTop;
    QGroupBox* gbClient;
    QWidget* gbBottom;
    QLineEdit* btnFind;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first node after `after` (invalid: from the top) that matches.
    QModelIndex FindFrom(const QModelIndex& after, const QString& text) const;

    std::unique_ptr<TDataMgrKnowledge> FDataMgrKnowledge;
    qint32 FPreparedToken = 0;
};
