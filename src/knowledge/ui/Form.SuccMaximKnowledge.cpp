/*
 * Builds a small tips window, fills it with a random draw and hands document clicks on to the main
 * window. FillData copies one draw from the shared knowledge cache into three records and shows
 * their titles; the two document buttons later read the key and account from those records, so
 * texts and records have to change together. ShowForm and ShowAtStart both draw before they show.
 * The draws and the document calls run inside RunGuarded with this window as the owner.
 */
#include "knowledge/ui/Form.SuccMaximKnowledge.h"

#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "forms/Form.MainForm.h"
#include "forms/GuardedCommand.h"
#include "forms/WaitCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The one replacement shared by all windows of the process, made at first use. While it is empty,
// ShowKnowledge goes to the main window, so setting an empty function restores the normal path.
TFmSuccMaximKnowledge::TShowKnowledge& ShowKnowledgeSeam()
{
    static TFmSuccMaximKnowledge::TShowKnowledge show;
    return show;
}

} // namespace

void TFmSuccMaximKnowledge::SetShowKnowledge(TShowKnowledge show)
{
    ShowKnowledgeSeam() = std::move(show);
}

TFmSuccMaximKnowledge::TFmSuccMaximKnowledge(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmSuccMaximKnowledge"));
    setWindowTitle(QStringLiteral("成功资讯"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 300);
    auto* layout = new QVBoxLayout(this);

    // The ellipsis button: three dots in the text colour.
    QPixmap dots(16, 16);
    dots.fill(Qt::transparent);
    {
        // Each dot is 3 pixels wide: centres 3, 8 and 13 with radius 1.5 cover 1.5 to 4.5, 6.5 to
        // 9.5 and 11.5 to 14.5 of the 16. The block ends the painter before the icon copies the
        // pixmap.
        QPainter painter(&dots);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::WindowText));
        for (int x : {3, 8, 13})
            painter.drawEllipse(QPointF(x, 11), 1.5, 1.5);
    }
    const QIcon ellipsis(dots);
    // Makes one read-only title line with its button inside the right edge. The button's object
    // name is the line's name plus "Button".
    const auto line = [this, &ellipsis](const char* name, QAction*& button) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        button = edit->addAction(ellipsis, QLineEdit::TrailingPosition);
        button->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
        button->setText(QStringLiteral("..."));
        return edit;
    };
    btnSuccKnowledge1 = line("btnSuccKnowledge1", btnSuccKnowledge1Button);
    btnSuccKnowledge2 = line("btnSuccKnowledge2", btnSuccKnowledge2Button);
    layout->addWidget(btnSuccKnowledge1);
    layout->addWidget(btnSuccKnowledge2);

    mmMaxim = new QPlainTextEdit(this);
    mmMaxim->setObjectName(QStringLiteral("mmMaxim"));
    mmMaxim->setReadOnly(true);
    layout->addWidget(mmMaxim, 1);

    auto* bottom = new QHBoxLayout;
    chbShowWithStart = new QCheckBox(QStringLiteral("启动时显示"), this);
    chbShowWithStart->setObjectName(QStringLiteral("chbShowWithStart"));
    chbShowWithStart->setChecked(HasGeneralOptions() && GeneralOptions().ShowSuccKnowledgeWithStart());
    bottom->addWidget(chbShowWithStart);
    bottom->addStretch(1);
    btnNext = new QPushButton(QStringLiteral("下一条"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(btnNext);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    SetCancelButton(btnClose);

    connect(btnSuccKnowledge1Button, &QAction::triggered, this, [this] { btnSuccKnowledge1Click(); });
    connect(btnSuccKnowledge2Button, &QAction::triggered, this, [this] { btnSuccKnowledge2Click(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { FillData(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    // Follows clicked, not toggled, so only the user's clicks write the option and a setChecked
    // from code does not. Without general options the box starts unchecked and a click is stored
    // nowhere.
    connect(chbShowWithStart, &QCheckBox::clicked, this, [](bool checked) {
        if (HasGeneralOptions())
            GeneralOptions().SetShowSuccKnowledgeWithStart(checked);
    });
}

// The window frees itself on closing, so a caller must not use the returned pointer after that.
TFmSuccMaximKnowledge* TFmSuccMaximKnowledge::ShowForm(QWidget* AHandle)
{
    auto* form = new TFmSuccMaximKnowledge(AHandle);
    RunGuarded(form, [form] { form->FillData(); });
    form->show();
    form->raise();
    return form;
}

TFmSuccMaximKnowledge* TFmSuccMaximKnowledge::ShowAtStart(QWidget* AHandle)
{
    // Owned here until it is known that the window will be shown; an empty draw destroys it
    // unseen. After release, closing the window frees it.
    auto form = std::make_unique<TFmSuccMaximKnowledge>(AHandle);
    RunGuarded(form.get(), [&form] { form->FillData(); });
    if (!form->HasContent())
        return nullptr;
    TFmSuccMaximKnowledge* shown = form.release();
    shown->show();
    shown->raise();
    return shown;
}

// Judged by the keys, not the titles: a document with a blank title still counts as content.
bool TFmSuccMaximKnowledge::HasContent() const
{
    return !FSuccKnowledge1.KnowledgeID.isEmpty() || !FSuccKnowledge2.KnowledgeID.isEmpty() ||
           !FMaximKnowledge.KnowledgeID.isEmpty();
}

void TFmSuccMaximKnowledge::FillData()
{
    TWaitCursor wait;
    // Cleared first, so that without a data centre the boxes turn empty instead of keeping the
    // previous draw.
    FSuccKnowledge1 = {};
    FSuccKnowledge2 = {};
    FMaximKnowledge = {};
    if (TDataMgrCenter* center = DataMgrCenter()) {
        auto* knowledge = center->DataMgr<TDataMgrKnowledge>(dmKnowledge);
        knowledge->GetRandomSuccKnowledge(FSuccKnowledge1, FSuccKnowledge2);
        knowledge->GetRandomMaxim(FMaximKnowledge);
    }
    btnSuccKnowledge1->setText(FSuccKnowledge1.Subject);
    btnSuccKnowledge2->setText(FSuccKnowledge2.Subject);
    mmMaxim->setPlainText(FMaximKnowledge.Subject);
}

void TFmSuccMaximKnowledge::btnSuccKnowledge1Click()
{
    ShowKnowledge(FSuccKnowledge1);
}

void TFmSuccMaximKnowledge::btnSuccKnowledge2Click()
{
    ShowKnowledge(FSuccKnowledge2);
}

void TFmSuccMaximKnowledge::ShowKnowledge(const TSuccMaximKnowledge& knowledge)
{
    // A copy, because the call may outlast the record it came from: a new draw overwrites the
    // records and closing the window frees them.
    const TSuccMaximKnowledge pick = knowledge;
    RunGuarded(this, [pick] {
        TWaitCursor wait;
        if (ShowKnowledgeSeam()) {
            ShowKnowledgeSeam()(pick.CloudAccount, pick.KnowledgeID);
            return;
        }
        // When the main window is missing or of another class, the cast gives null and the click
        // does nothing.
        if (auto* main = qobject_cast<TFmDaymarkMain*>(TFmBase::MainForm()))
            main->ShowKnowledge(pick.CloudAccount, pick.KnowledgeID);
    });
}
