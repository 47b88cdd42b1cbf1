#pragma once
// TFmSuccMaximKnowledge: the start-up tips window ("成功资讯"): the titles
// of two success documents, each with a button that shows the document in
// the knowledge workspace, a maxim, "下一条" to draw again, "启动时显示"
// and "关闭". Not modal; it frees itself when closed.
//
// - The draws come from the shared knowledge cache (both accounts, cloud
//   first, whatever the lock mark). With no maxim or success document the
//   boxes stay empty; an empty line's button still switches to the
//   knowledge workspace, selecting nothing. At start, such a draw opens no
//   window at all.
// - "启动时显示" starts with the general option ShowSuccKnowledgeWithStart
//   and writes it at every click.
// - The document buttons call the main window's ShowKnowledge (a seam
//   that tests replace).
//
// Main thread only; needs the data centre.
#include "forms/Form.ModalForm.h"
#include "knowledge/store/DataMgr.Knowledge.h"

#include <functional>

class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFmSuccMaximKnowledge : public TFmModal {
    Q_OBJECT
public:
    explicit TFmSuccMaximKnowledge(QWidget* AHandle = nullptr);

    // Makes, fills and shows the window; returns at once.
    static TFmSuccMaximKnowledge* ShowForm(QWidget* AHandle);
    // The start-up showing: as ShowForm, but a draw that found neither a
    // maxim nor a success document (a fresh installation) opens nothing
    // and answers null.
    static TFmSuccMaximKnowledge* ShowAtStart(QWidget* AHandle);
    // Whether the last draw found a maxim or a success document.
    bool HasContent() const;

    // Draws a new maxim and two success documents.
    void FillData();
    void btnSuccKnowledge1Click();
    void btnSuccKnowledge2Click();

    const TSuccMaximKnowledge& SuccKnowledge1() const { return FSuccKnowledge1; }
    const TSuccMaximKnowledge& SuccKnowledge2() const { return FSuccKnowledge2; }
    const TSuccMaximKnowledge& MaximKnowledge() const { return FMaximKnowledge; }

    // Shows a document in the knowledge workspace; unset: the main window's
    // ShowKnowledge.
    using TShowKnowledge = std::function<void(bool ACloudAccount, const QString& AKnowledgeID)>;
    static void SetShowKnowledge(TShowKnowledge show);

    QLineEdit* btnSuccKnowledge1;
    QLineEdit* btnSuccKnowledge2;
    QAction* btnSuccKnowledge1Button;
    QAction* btnSuccKnowledge2Button;
    QPlainTextEdit* mmMaxim;
    QCheckBox* chbShowWithStart;
    QPushButton* btnNext;
    QPushButton* btnClose;

private:
    void ShowKnowledge(const TSuccMaximKnowledge& knowledge);

    TSuccMaximKnowledge FSuccKnowledge1;
    TSuccMaximKnowledge FSuccKnowledge2;
    TSuccMaximKnowledge FMaximKnowledge;
};
