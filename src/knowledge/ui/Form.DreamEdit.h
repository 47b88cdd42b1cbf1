#pragma once
// TFmDreamEdit: the dream dialog ("梦想板"): the subject, the status ("未开始",
// "奋斗中", "梦想达成": stored 0, 1, 5; any other stored code shows as the
// first) and the picture of one dream's edit buffer (the caller's).
//
// - "确定" is enabled by the first change; with a blank subject it says
//   "请输入主题" and the dialog stays open. Otherwise the buffer takes the
//   subject, the status and the picture (a newly chosen file is read into
//   it with only its file name kept; no picture clears both).
// - A picture is chosen with "选择图片" or the picture's menu; a file
//   larger than a document's image may be, or one that does not decode, is
//   refused with a message and nothing changes. Pictures are shown from
//   their bytes; no file is written for them.
// - "取消" and the close button change nothing.
//
// Main thread only.
#include "forms/Form.ModalForm.h"

#include <QImage>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TFormMgrDreamEdit;

class TFmDreamEdit : public TFmModal {
    Q_OBJECT
public:
    TFmDreamEdit(TFormMgrDreamEdit* ADreamEdit, QWidget* AHandle);

    // True when closed with "确定" (the buffer then holds the changes).
    static bool ShowForm(TFormMgrDreamEdit* ADreamEdit, bool ACloudAccount, QWidget* AHandle);

    void InitDreamEdit();
    // Takes the file as the dream's picture; false (with a message) when
    // it is refused.
    bool SelectImageFile(const QString& AFileName);
    void btnBrowseImageClick();

    // The status codes of the list's items, in order.
    static int StatusOfItem(int AItem);
    static int ItemOfStatus(int AStatus);

    QImage ShownPicture() const { return FPicture; }
    const QString& PictureFile() const { return FPictureFile; }

    QLineEdit* edtSubject;
    QComboBox* cbbDreamStatus;
    QLabel* imgDream;
    QMenu* bpmImage;
    QAction* brbSelectImage;
    QPushButton* btnBrowseImage;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    bool CanClose(int AResult) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void Changed();
    void ShowPicture();

    TFormMgrDreamEdit* FDreamEdit;
    // The file chosen now (empty: the stored picture stays as it is).
    QString FPictureFile;
    bool FHasPicture = false;
    QImage FPicture;
};
