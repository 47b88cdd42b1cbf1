/*
 * Builds a modal dialog with three radio buttons and hands back the number of the chosen one. The
 * constructor creates the widgets, gives each radio button its kind as id in the button group, and
 * calls ApplyLanguage for the texts. ShowForm keeps the form on the stack, runs it, and reads
 * LinkType after OK.
 */
#include "documents/ui/Form.SelectAttachmentLinkType.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFmSelectAttachmentLinkType::TFmSelectAttachmentLinkType(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmSelectAttachmentLinkType"));
    auto* group = new QGroupBox(this);
    rgLinkType = new QButtonGroup(this);
    rbFileLink = new QRadioButton(group);
    rbUserPath = new QRadioButton(group);
    rbUserDB = new QRadioButton(group);
    rgLinkType->addButton(rbFileLink, 0);
    rgLinkType->addButton(rbUserPath, 1);
    rgLinkType->addButton(rbUserDB, 2);
    rbFileLink->setChecked(true);
    auto* radios = new QVBoxLayout(group);
    radios->addWidget(rbFileLink);
    radios->addWidget(rbUserPath);
    radios->addWidget(rbUserDB);

    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    SetButtonResult(btnOk, mrOk);
    SetButtonResult(btnCancel, mrCancel);
    SetDefaultButton(btnOk);
    SetCancelButton(btnCancel);
    // The captions must be set before adjustSize, which takes the window size from them.
    ApplyLanguage();
    adjustSize();
}

void TFmSelectAttachmentLinkType::ApplyLanguage()
{
    setWindowTitle(QStringLiteral("附件类型"));
    rbFileLink->setText(QStringLiteral("文件链接（不移动原来的文件，只保存文件链接地址，不会增加数据库文件大小，云同步不会同步附件）"));
    rbUserPath->setText(QStringLiteral("用户数据目录（按项目建立附件目录，把文件拷贝到项目路径下，不会增加数据库文件大小，"
                                       "云同步不会同步附件，方便对附件按项目路径管理）"));
    rbUserDB->setText(QStringLiteral("数据库附件（把文件拷贝存到数据库中，会加大数据库文件大小，云同步会同步附件，"
                                     "适合需要在多台电脑查看的附件）"));
    btnOk->setText(QStringLiteral("确定"));
    btnCancel->setText(QStringLiteral("取消"));
}

int TFmSelectAttachmentLinkType::LinkType() const
{
    // checkedId gives -1 when no button is checked. That becomes 255, above the kinds 0 to 2, so a
    // caller can reject it with one upper bound.
    const int id = rgLinkType->checkedId();
    return id < 0 ? 255 : id;
}

bool TFmSelectAttachmentLinkType::ShowForm(int& ALinkType, QWidget* AHandle)
{
    TFmSelectAttachmentLinkType form(AHandle);
    // Any result but OK returns before the assignment, so the caller's value stays as it was.
    if (form.ShowModal() != mrOk)
        return false;
    ALinkType = form.LinkType();
    return true;
}
