/*
 * Shows the program's options on tabbed pages and writes them back when the dialog closes with OK.
 * ShowForm sets the order: the constructor builds the pages and connects the change signals,
 * LoadOptions fills the controls, and CanClose runs CheckInput and then SaveOptions. FLoading
 * keeps the filling from enabling OK. The local login password lives as a hash in the global
 * configuration and is never displayed; the cloud password box holds the stored digest, masked,
 * until the user types, and FInputPassword tells digest from typed text. THotKeyEdit turns key
 * presses into shortcut values for the hot key page.
 */
#include "tasks/ui/Form.GeneralOptions.h"

#include "core/CloudPassword.h"
#include "core/DataMgr.Center.h"
#include "core/GeneralOptions.h"
#include "core/PasswordHash.h"
#include "core/SQLite.GlobalConfig.h"
#include "core/ShortCut.h"
#include "core/UserErrorText.h"
#include "core/texts/LanguageCtr_Form.h"
#include "core/texts/ResString.h"
#include "forms/CloudAccountCalls.h"
#include "forms/FileDialogs.h"
#include "forms/WaitCursor.h"
#include "tasks/ui/DreamPanel.h"
#include "tasks/ui/OptionsDialogLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Pressing Ctrl+K first sends a key event for Ctrl alone; this test lets the hot key box wait for
// the K.
bool IsModifierKey(int AKey)
{
    return AKey == Qt::Key_Shift || AKey == Qt::Key_Control || AKey == Qt::Key_Alt || AKey == Qt::Key_Meta ||
           AKey == Qt::Key_AltGr || AKey == Qt::Key_CapsLock || AKey == Qt::Key_NumLock ||
           AKey == Qt::Key_ScrollLock || AKey == Qt::Key_Super_L || AKey == Qt::Key_Super_R;
}

// The folder with one trailing separator.
QString WithTrailingSeparator(const QString& AFolder)
{
    QString folder = QDir::fromNativeSeparators(AFolder);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Text that a key adds to a line edit: printable, no control character.
bool IsTextInput(const QKeyEvent* AEvent)
{
    const QString text = AEvent->text();
    if (text.isEmpty())
        return false;
    // Ctrl combinations are commands and not text; the paste key is let in by its own test in
    // eventFilter.
    if (AEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // One control character rejects the whole text, which keeps out Enter, Tab and Escape, as they
    // carry such characters.
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

} // namespace

using namespace OptionsDialogLayout;

// ---- THotKeyEdit

THotKeyEdit::THotKeyEdit(QWidget* AParent) : QLineEdit(AParent)
{
    // The box takes keys but no menu commands or drops, because these would change the text
    // without changing FShortCut.
    setReadOnly(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

// Sets value and text together and emits nothing, so LoadOptions can use it without reporting a
// change; keyPressEvent emits the signal itself. Value 0 means no hot key.
void THotKeyEdit::SetShortCut(int AValue)
{
    FShortCut = AValue;
    setText(ShortCutToText(AValue));
    if (AValue == 0)
        setPlaceholderText(QStringLiteral("无"));
}

bool THotKeyEdit::event(QEvent* AEvent)
{
    // Tab belongs to the editor too: Ctrl+Tab and the like are keys as any.
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Plain Tab and Shift+Tab fall through to the base class and still move the focus, so
            // the box can be left by keyboard.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
                keyPressEvent(key);
                return true;
            }
        }
    }
    return QLineEdit::event(AEvent);
}

// Never calls the base handler, so no typed character is inserted; the text comes from SetShortCut
// alone. Each path accepts the event, which keeps Enter or Escape pressed here from travelling on
// to the dialog.
void THotKeyEdit::keyPressEvent(QKeyEvent* AEvent)
{
    const int key = AEvent->key();
    if (IsModifierKey(key) || key == Qt::Key_unknown) {
        AEvent->accept();
        return;
    }
    // Other flags, such as the one for the number pad, are dropped, so Delete on the pad also
    // counts as pressed without a modifier below.
    const Qt::KeyboardModifiers modifiers =
        AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Alone these keys clear the hot key; with a modifier, as in Ctrl+Delete, they go on as a
    // combination like any other.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::NoModifier) {
        SetShortCut(0);
        emit ShortCutChanged();
        AEvent->accept();
        return;
    }
    const int value = KeyCombinationToShortCut(QKeyCombination(modifiers, Qt::Key(key)));
    // Value 0 means the combination has no shortcut value; the box then keeps the hot key it had.
    if (value != 0) {
        SetShortCut(value);
        emit ShortCutChanged();
    }
    AEvent->accept();
}

// ---- TFmGeneralOptions

TFmGeneralOptions::TFmGeneralOptions(QWidget* AHandle) : TFmModal(AHandle)
{
    setObjectName(QStringLiteral("FmGeneralOptions"));
    setWindowTitle(QStringLiteral("选项"));
    resize(520, 400);
    BuildPages();
    LayOut(this, pgcOptions, btnOk, btnCancel);
    // Has to follow BuildPages and LayOut: it looks up the finished controls, and its handler uses
    // btnOk.
    AttachChanges();
    // Without the cloud calls only the three buttons are disabled; name and password can still be
    // edited and saved.
    const bool cloud = CloudAccountCalls().Available();
    btnLogin->setEnabled(cloud);
    btnRegister->setEnabled(cloud);
    btnEditPassword->setEnabled(cloud);
}

// Creates the controls and their fixed entries but loads no option value. LoadOptions and
// SaveOptions name each control by hand, so a new option needs a line in both.
void TFmGeneralOptions::BuildPages()
{
    pgcOptions = NewPages(this);
    auto page = [this](const char* name, const QString& caption) { return AddPage(pgcOptions, name, caption); };

    // 基本设置
    tsBase = page("tsBase", QStringLiteral("基本设置"));
    auto* base = new QVBoxLayout(tsBase);
    auto* language = new QGroupBox(QStringLiteral("语言设置，重启软件生效"), tsBase);
    base->addWidget(language);
    cbbLanguage = Named(new QComboBox(language), "cbbLanguage");
    cbbLanguage->addItem(QStringLiteral("简体中文"));
    (new QHBoxLayout(language))->addWidget(cbbLanguage);
    auto* login = new QGroupBox(QStringLiteral("登录"), tsBase);
    base->addWidget(login);
    auto* loginForm = new QFormLayout(login);
    chbLoginPassword = NewCheck(login, "chbLoginPassword", QStringLiteral("启用本地登录密码"));
    loginForm->addRow(chbLoginPassword);
    edtPassword = Named(new QLineEdit(login), "edtPassword");
    edtConfirmPassword = Named(new QLineEdit(login), "edtConfirmPassword");
    for (QLineEdit* edit : {edtPassword, edtConfirmPassword})
        edit->setEchoMode(QLineEdit::Password);
    loginForm->addRow(QStringLiteral("密码"), edtPassword);
    loginForm->addRow(QStringLiteral("确认密码"), edtConfirmPassword);
    auto* loginChecks = new QHBoxLayout;
    chbAutoLogin = NewCheck(login, "chbAutoLogin", QStringLiteral("自动登录"));
    chbRememberPassword = NewCheck(login, "chbRememberPassword", QStringLiteral("记住密码"));
    chbShowMainFormLogin = NewCheck(login, "chbShowMainFormLogin", QStringLiteral("显示主界面需要输入密码"));
    loginChecks->addWidget(chbAutoLogin);
    loginChecks->addWidget(chbRememberPassword);
    loginChecks->addWidget(chbShowMainFormLogin);
    loginForm->addRow(loginChecks);
    auto* close = new QGroupBox(QStringLiteral("关闭窗口"), tsBase);
    base->addWidget(close);
    auto* closeLayout = new QVBoxLayout(close);
    chbShowCloseDialog = NewCheck(close, "chbShowCloseDialog", QStringLiteral("显示关闭窗口"));
    // Both buttons share the group box as parent, so Qt keeps them exclusive.
    rbHide = Named(new QRadioButton(QStringLiteral("最小化到托盘区，不退出程序"), close), "rbHide");
    rbExit = Named(new QRadioButton(QStringLiteral("退出程序"), close), "rbExit");
    closeLayout->addWidget(chbShowCloseDialog);
    closeLayout->addWidget(rbHide);
    closeLayout->addWidget(rbExit);
    auto* other = new QFormLayout;
    base->addLayout(other);
    // Left empty here; LoadOptions fills in the two entries.
    cbbDefaultAccount = Named(new QComboBox(tsBase), "cbbDefaultAccount");
    other->addRow(QStringLiteral("默认账户"), cbbDefaultAccount);
    cbbMDIShow = Named(new QComboBox(tsBase), "cbbMDIShow");
    // The position of an entry is the stored value: the index is cast to TMDIFormType and back.
    // Index 0 is the first entry and 8 the last, so a changed order would give stored options
    // another meaning.
    cbbMDIShow->addItems({QStringLiteral("收集"), QStringLiteral("项目"), QStringLiteral("下步行动"),
                          QStringLiteral("日历"), QStringLiteral("人脉"), QStringLiteral("知识"),
                          QStringLiteral("日记"), QStringLiteral("提醒"), QStringLiteral("备忘")});
    other->addRow(QStringLiteral("软件启动显示的第一界面"), cbbMDIShow);
    chbHideDreamImage = NewCheck(tsBase, "chbHideDreamImage", QStringLiteral("隐藏梦想板"));
    other->addRow(chbHideDreamImage);
    base->addStretch();

    // 快捷键
    tsHotKey = page("tsHotKey", QStringLiteral("快捷键"));
    auto* hotKeys = new QFormLayout(tsHotKey);
    auto hotKey = [&](const char* name, const QString& caption) {
        auto* edit = Named(new THotKeyEdit(tsHotKey), name);
        hotKeys->addRow(caption, edit);
        return edit;
    };
    hkShowMainForm = hotKey("hkShowMainForm", QStringLiteral("显示主界面"));
    hkNewInboxShortCut = hotKey("hkNewInboxShortCut", QStringLiteral("新建工作篮"));
    hkNewProjectShortCut = hotKey("hkNewProjectShortCut", QStringLiteral("新建项目"));
    hkNewMeetingShortCut = hotKey("hkNewMeetingShortCut", QStringLiteral("新建会议"));
    hkNewTaskShortCut = hotKey("hkNewTaskShortCut", QStringLiteral("新建工作任务"));
    hkNewDelegationShortCut = hotKey("hkNewDelegationShortCut", QStringLiteral("新建委托任务"));

    // 提醒
    tsRemind = page("tsRemind", QStringLiteral("提醒"));
    auto* remind = new QFormLayout(tsRemind);
    chbRemindClickHide = NewCheck(tsRemind, "chbRemindClickHide", QStringLiteral("单击提醒之后才隐藏"));
    chbTimeOutRemindNotPopup = NewCheck(tsRemind, "chbTimeOutRemindNotPopup", QStringLiteral("过期提醒不再提醒"));
    chbHealthRemind = NewCheck(tsRemind, "chbHealthRemind", QStringLiteral("启用健康提醒"));
    remind->addRow(chbRemindClickHide);
    remind->addRow(chbTimeOutRemindNotPopup);
    remind->addRow(chbHealthRemind);
    // The two numbers are the bounds, and a spin box clamps what it is given: a stored work time
    // of 300 would show as 240 and be saved as 240 on OK.
    seWorkTime = NewSpin(tsRemind, "seWorkTime", 1, 240);
    seRestTime = NewSpin(tsRemind, "seRestTime", 1, 240);
    remind->addRow(QStringLiteral("工作时长（分）"), seWorkTime);
    remind->addRow(QStringLiteral("休息时长（分）"), seRestTime);

    // 自动备份
    tsAutoBak = page("tsAutoBak", QStringLiteral("自动备份"));
    auto* backup = new QFormLayout(tsAutoBak);
    btnAutoBakDirectory = Named(new QLineEdit(tsAutoBak), "btnAutoBakDirectory");
    QAction* browse =
        btnAutoBakDirectory->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("btnAutoBakDirectoryButton"));
    connect(browse, &QAction::triggered, this, &TFmGeneralOptions::btnAutoBakDirectoryPropertiesButtonClick);
    backup->addRow(QStringLiteral("备份文件存放路径"), btnAutoBakDirectory);
    seAutoBakInterval = NewSpin(tsAutoBak, "seAutoBakInterval", 1, 480);
    seAutoBakFileCount = NewSpin(tsAutoBak, "seAutoBakFileCount", 1, 20);
    backup->addRow(QStringLiteral("备份间隔（分钟）"), seAutoBakInterval);
    backup->addRow(QStringLiteral("保留备份文件个数"), seAutoBakFileCount);

    // 云同步
    tsCloudSync = page("tsCloudSync", QStringLiteral("云同步"));
    auto* cloud = new QVBoxLayout(tsCloudSync);
    auto* account = new QGroupBox(QStringLiteral("云同步帐户"), tsCloudSync);
    cloud->addWidget(account);
    auto* accountForm = new QFormLayout(account);
    edtCloudSyncUserName = Named(new QLineEdit(account), "edtCloudSyncUserName");
    edtCloudSyncPassword = Named(new QLineEdit(account), "edtCloudSyncPassword");
    edtCloudSyncPassword->setEchoMode(QLineEdit::Password);
    // Only typed text and the paste key reach the box: no menu, no drop.
    edtCloudSyncPassword->setContextMenuPolicy(Qt::NoContextMenu);
    edtCloudSyncPassword->setAcceptDrops(false);
    // The filter sees a key before the box does, which lets it empty the stored digest before the
    // first typed character arrives.
    edtCloudSyncPassword->installEventFilter(this);
    accountForm->addRow(QStringLiteral("用户名"), edtCloudSyncUserName);
    accountForm->addRow(QStringLiteral("密码"), edtCloudSyncPassword);
    auto* cloudButtons = new QHBoxLayout;
    btnLogin = Named(new QPushButton(QStringLiteral("登录"), account), "btnLogin");
    btnRegister = Named(new QPushButton(QStringLiteral("注册"), account), "btnRegister");
    btnEditPassword = Named(new QPushButton(QStringLiteral("修改密码"), account), "btnEditPassword");
    for (QPushButton* button : {btnLogin, btnRegister, btnEditPassword}) {
        // Push buttons in a dialog are auto-default in Qt; without this, Enter in a field could
        // start a login or a registration.
        button->setAutoDefault(false);
        cloudButtons->addWidget(button);
    }
    accountForm->addRow(cloudButtons);
    connect(btnLogin, &QPushButton::clicked, this, &TFmGeneralOptions::btnLoginClick);
    connect(btnRegister, &QPushButton::clicked, this, &TFmGeneralOptions::btnRegisterClick);
    connect(btnEditPassword, &QPushButton::clicked, this, &TFmGeneralOptions::btnEditPasswordClick);
    auto* interval = new QGroupBox(QStringLiteral("云同步检测间隔"), tsCloudSync);
    cloud->addWidget(interval);
    auto* intervalForm = new QFormLayout(interval);
    seCloudSyncInterval = NewSpin(interval, "seCloudSyncInterval", 1, 1000);
    intervalForm->addRow(QStringLiteral("检测间隔（分）"), seCloudSyncInterval);
    // The proxy settings are loaded and written back but never shown.
    auto* proxy = new QWidget(tsCloudSync);
    proxy->setObjectName(QStringLiteral("pnlProxy"));
    auto* proxyForm = new QFormLayout(proxy);
    chbUsingProxy = NewCheck(proxy, "chbUsingProxy", QStringLiteral("使用网络代理"));
    edtProxyHost = Named(new QLineEdit(proxy), "edtProxyHost");
    seProxyPort = NewSpin(proxy, "seProxyPort", 1, 65535);
    proxyForm->addRow(chbUsingProxy);
    proxyForm->addRow(QStringLiteral("代理服务器"), edtProxyHost);
    proxyForm->addRow(QStringLiteral("代理端口"), seProxyPort);
    // Hiding the parent hides the controls in it but keeps their values, so SaveOptions can read
    // back what LoadOptions put there.
    proxy->setVisible(false);
    cloud->addWidget(proxy);
    cloud->addStretch();

    // 成功资讯
    tsSuccKnowledge = page("tsSuccKnowledge", QStringLiteral("成功资讯"));
    auto* succ = new QVBoxLayout(tsSuccKnowledge);
    chbShowSuccKnowledgeWithStart =
        NewCheck(tsSuccKnowledge, "chbShowSuccKnowledgeWithStart", QStringLiteral("启动时显示成功资讯"));
    succ->addWidget(chbShowSuccKnowledgeWithStart);
    succ->addStretch();
}

// Valid only after BuildPages. The order decides which of two equal hot keys CheckInput reports:
// the later one.
QList<THotKeyEdit*> TFmGeneralOptions::HotKeyEdits() const
{
    return {hkShowMainForm, hkNewInboxShortCut, hkNewProjectShortCut,
            hkNewMeetingShortCut, hkNewTaskShortCut, hkNewDelegationShortCut};
}

void TFmGeneralOptions::AttachChanges()
{
    const auto change = [this] { DoChange(); };
    // Found by type, so a new check box, combo box or spin box on the pages enables OK without a
    // line here.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        // These two have slots of their own, which also switch the fields that depend on them and
        // then call DoChange.
        if (box != chbLoginPassword && box != chbUsingProxy)
            connect(box, &QCheckBox::toggled, this, change);
    }
    connect(chbLoginPassword, &QCheckBox::toggled, this, &TFmGeneralOptions::chbLoginPasswordPropertiesChange);
    connect(chbUsingProxy, &QCheckBox::toggled, this, &TFmGeneralOptions::chbUsingProxyPropertiesChange);
    for (QRadioButton* button : {rbHide, rbExit})
        connect(button, &QRadioButton::toggled, this, change);
    for (QComboBox* box : findChildren<QComboBox*>())
        connect(box, &QComboBox::currentIndexChanged, this, change);
    for (QSpinBox* box : findChildren<QSpinBox*>())
        connect(box, &QSpinBox::valueChanged, this, change);
    // Listed by hand, because a search for QLineEdit would also return the hot key boxes and the
    // editors inside the spin boxes.
    for (QLineEdit* edit : {btnAutoBakDirectory, edtCloudSyncUserName, edtCloudSyncPassword, edtProxyHost})
        connect(edit, &QLineEdit::textChanged, this, change);
    for (QLineEdit* edit : {edtPassword, edtConfirmPassword}) {
        // textEdited fires for user input only, not for clear() or setText(), so LoadOptions can
        // empty these boxes without marking a password as typed.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            FLoginPasswordTyped = true;
            DoChange();
        });
    }
    for (THotKeyEdit* edit : HotKeyEdits())
        connect(edit, &THotKeyEdit::ShortCutChanged, this, change);
}

// Only ever enables OK. Setting a control back to its old value leaves the button enabled until
// the next LoadOptions.
void TFmGeneralOptions::DoChange()
{
    if (!FLoading)
        btnOk->setEnabled(true);
}

void TFmGeneralOptions::chbLoginPasswordPropertiesChange()
{
    // Switching the password off only disables the boxes; their text stays and is ignored by
    // CheckInput and SaveOptions.
    const bool on = chbLoginPassword->isChecked();
    edtPassword->setEnabled(on);
    edtConfirmPassword->setEnabled(on);
    DoChange();
}

void TFmGeneralOptions::chbUsingProxyPropertiesChange()
{
    const bool on = chbUsingProxy->isChecked();
    edtProxyHost->setEnabled(on);
    seProxyPort->setEnabled(on);
    DoChange();
}

void TFmGeneralOptions::LoadOptions(TGeneralOptions& o)
{
    // Keeps a pointer and no copy: the options object must outlive the dialog, since SaveOptions
    // and btnRegisterClick use it later.
    FOptions = &o;
    // The setters below fire the change signals; while this is true DoChange ignores them.
    FLoading = true;
    pgcOptions->setCurrentIndex(0);
    // Cleared first, so that a second load does not double the entries.
    cbbDefaultAccount->clear();
    cbbDefaultAccount->addItems({QStringLiteral("云同步帐户"), QStringLiteral("本地帐户")});
    // Every value other than dfaCloud shows as the local account.
    cbbDefaultAccount->setCurrentIndex(o.DefaultAccount() != dfaCloud ? 1 : 0);

    // The boxes never show the stored value: it is a hash.
    FStoredLoginPassword.clear();
    // The login password comes from the global configuration and not from the options object.
    // Without a data centre the stored value stays empty.
    if (TDataMgrCenter* center = DataMgrCenter()) {
        TSQLiteGlobalConfig config(center->GetDMSQLite(true));
        config.Load();
        if (config.FLoginPassword)
            FStoredLoginPassword = config.FLoginPassword->AsString();
    }
    const bool localPassword = !PasswordHash::IsNoPassword(FStoredLoginPassword);
    chbLoginPassword->setChecked(localPassword);
    edtPassword->clear();
    edtConfirmPassword->clear();
    // With a stored password the empty boxes show "unchanged" as a hint; leaving them alone keeps
    // that password.
    edtPassword->setPlaceholderText(localPassword ? QStringLiteral("（不变）") : QString());
    edtConfirmPassword->setPlaceholderText(localPassword ? QStringLiteral("（不变）") : QString());
    // Set directly, because toggled fires only when the check state really changes and the slot
    // may not have run.
    edtPassword->setEnabled(localPassword);
    edtConfirmPassword->setEnabled(localPassword);
    FLoginPasswordTyped = false;

    chbAutoLogin->setChecked(o.AutoLogin());
    chbRememberPassword->setChecked(o.RememberPassword());
    chbShowMainFormLogin->setChecked(o.ShowOperatorEnterPassword());
    chbShowCloseDialog->setChecked(o.ShowCloseDialog());
    // Any close type other than cdExit counts as hiding to the tray.
    rbHide->setChecked(o.CloseDialogType() != cdExit);
    rbExit->setChecked(o.CloseDialogType() == cdExit);
    // Keeps a stored number within the list: with nine entries, 12 becomes 8 and -1 becomes 0.
    cbbMDIShow->setCurrentIndex(qBound(0, int(o.MDIFormType()), cbbMDIShow->count() - 1));
    chbHideDreamImage->setChecked(o.HideDreamImage());
    hkShowMainForm->SetShortCut(o.ShowMainFormHotKey());
    hkNewInboxShortCut->SetShortCut(o.NewInboxHotKey());
    hkNewProjectShortCut->SetShortCut(o.NewProjectHotKey());
    hkNewMeetingShortCut->SetShortCut(o.NewMeetingHotKey());
    hkNewTaskShortCut->SetShortCut(o.NewTaskHotKey());
    hkNewDelegationShortCut->SetShortCut(o.NewDelegationHotKey());
    chbRemindClickHide->setChecked(o.RemindClickHide());
    chbTimeOutRemindNotPopup->setChecked(o.TimeOutRemindNotPopup());
    chbHealthRemind->setChecked(o.HealthRemind());
    seWorkTime->setValue(o.WorkTime());
    seRestTime->setValue(o.RestTime());
    btnAutoBakDirectory->setText(QDir::toNativeSeparators(WithTrailingSeparator(o.AutoBakDirectory())));
    seAutoBakInterval->setValue(o.AutoBakInterval());
    seAutoBakFileCount->setValue(o.AutoBakFileCount());
    edtCloudSyncUserName->setText(o.CloudUserName());
    FMD5Password = o.CloudUserPassword();
    // False marks the text set next as a digest; otherwise CloudDigest would hash the digest a
    // second time.
    FInputPassword = false;
    edtCloudSyncPassword->setText(FMD5Password);
    seCloudSyncInterval->setValue(o.CloudSyncInterval());
    chbUsingProxy->setChecked(o.UsingProxy());
    edtProxyHost->setText(o.ProxySvr());
    seProxyPort->setValue(o.ProxyPort());
    edtProxyHost->setEnabled(o.UsingProxy());
    seProxyPort->setEnabled(o.UsingProxy());
    chbShowSuccKnowledgeWithStart->setChecked(o.ShowSuccKnowledgeWithStart());
    FLoading = false;
    // Comes after the filling, so the dialog opens with OK disabled until the user changes
    // something.
    btnOk->setEnabled(false);
}

// Switches the box from digest to typed text just before the first character goes in. Later calls
// return at once: typing a and then b leaves ab, not b.
void TFmGeneralOptions::StartNewPassword()
{
    if (FInputPassword)
        return;
    // setText drops the undo history: undo cannot bring the digest back.
    edtCloudSyncPassword->setText(QString());
    FInputPassword = true;
}

// Decides when the cloud password box stops holding the digest. Apart from the Backspace and
// Delete case the event is passed on, so the key that triggered the switch still lands in the
// emptied box.
bool TFmGeneralOptions::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == edtCloudSyncPassword) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            // Deleting a single character would leave a cut digest behind, so the whole text goes
            // and the key is consumed. FInputPassword stays false, so CloudDigest still answers
            // with the stored digest.
            if (!FInputPassword && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)) {
                // Empties the box; the stored digest stays.
                edtCloudSyncPassword->setText(QString());
                return true;
            }
            if (key->matches(QKeySequence::Paste) || IsTextInput(key))
                StartNewPassword();
        } else if (AEvent->type() == QEvent::InputMethod) {
            // Only committed text counts; a composition still in progress leaves the digest in
            // place.
            if (!static_cast<QInputMethodEvent*>(AEvent)->commitString().isEmpty())
                StartNewPassword();
        }
    }
    return TFmModal::eventFilter(AWatched, AEvent);
}

// The digest for login and saving. Typed text is hashed; an untouched or emptied box gives the
// stored digest, so an empty text is never hashed.
QString TFmGeneralOptions::CloudDigest() const
{
    const QString typed = edtCloudSyncPassword->text();
    if (FInputPassword && !typed.isEmpty())
        return CloudPasswordDigest(typed);
    return FMD5Password;
}

// Shared by the login and the change-password button. AUserName receives the trimmed name, and the
// user has been told the reason when a field is empty or the login fails.
bool TFmGeneralOptions::LoginCloud(QString& AUserName)
{
    const TCloudAccountCalls& calls = CloudAccountCalls();
    if (!calls.Login)
        return false;
    AUserName = edtCloudSyncUserName->text().trimmed();
    if (AUserName.isEmpty()) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputGtdSvrUserName));
        return false;
    }
    // Tests the box itself, since CloudDigest would fall back to the stored digest for an emptied
    // box.
    if (edtCloudSyncPassword->text().isEmpty()) {
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputGtdSvrPassword));
        return false;
    }
    QString error;
    bool ok = false;
    {
        // Ends with the block, so the error box below opens without the wait cursor.
        TWaitCursor wait;
        ok = calls.Login(AUserName, CloudDigest(), error);
    }
    if (!ok)
        ErrorBox(error);
    return ok;
}

void TFmGeneralOptions::btnLoginClick()
{
    QString userName;
    if (LoginCloud(userName))
        InfoBox(LoadResString(LanguageCtr_Form::sdxFormLoginSvrSuccess));
}

// A password change needs a successful login with the current entries first. The test for
// EditPassword comes before it, so no login is tried when the change cannot follow.
void TFmGeneralOptions::btnEditPasswordClick()
{
    const TCloudAccountCalls& calls = CloudAccountCalls();
    QString userName;
    if (!calls.EditPassword || !LoginCloud(userName))
        return;
    QString newPassword;
    // A cancelled dialog or an empty new password leaves box and digest as they were.
    if (!calls.EditPassword(userName, newPassword, this) || newPassword.isEmpty())
        return;
    FMD5Password = CloudPasswordDigest(newPassword);
    // The box now gets plain text, so the flag has to be true for CloudDigest to hash it; the
    // options receive the result when OK saves them.
    FInputPassword = true;
    edtCloudSyncPassword->setText(newPassword);
}

void TFmGeneralOptions::btnRegisterClick()
{
    const TCloudAccountCalls& calls = CloudAccountCalls();
    // The order counts: the call is tested, then run, and only its success lets the boxes be
    // refilled.
    if (!calls.Register || !calls.Register(this) || !FOptions)
        return;
    FInputPassword = false;
    // Name and digest are read back from the options object, and the box holds a digest again, as
    // after LoadOptions.
    FMD5Password = FOptions->CloudUserPassword();
    edtCloudSyncUserName->setText(FOptions->CloudUserName());
    edtCloudSyncPassword->setText(FMD5Password);
}

void TFmGeneralOptions::btnAutoBakDirectoryPropertiesButtonClick()
{
    QString folder;
    // A cancelled choice leaves the path alone.
    if (BrowseForFolder(this, folder, QStringLiteral("备份文件存放路径")))
        btnAutoBakDirectory->setText(QDir::toNativeSeparators(WithTrailingSeparator(folder)));
}

// Stops at the first problem, shows its page and puts the focus on the field; without the page
// switch the field could sit on a hidden tab. Nothing is stored here.
bool TFmGeneralOptions::CheckInput()
{
    if (chbLoginPassword->isChecked()) {
        // Untouched boxes are fine when a password is already stored. Once something was typed,
        // even if erased again, a full new password is required.
        const bool keepStored = !FLoginPasswordTyped && !PasswordHash::IsNoPassword(FStoredLoginPassword);
        if (!keepStored) {
            // Trimming serves only the test for a blank entry; SaveOptions hashes the text with
            // its spaces.
            if (edtPassword->text().trimmed().isEmpty()) {
                InfoBox(LoadResString(LanguageCtr_Form::sdxFormInputPassword));
                pgcOptions->setCurrentWidget(tsBase);
                edtPassword->setFocus();
                return false;
            }
            if (edtPassword->text() != edtConfirmPassword->text()) {
                InfoBox(LoadResString(LanguageCtr_Form::sdxFormConfirmPasswordError));
                pgcOptions->setCurrentWidget(tsBase);
                edtConfirmPassword->setFocus();
                return false;
            }
        }
    }
    // Backups go to a folder of their own, never to the working folder.
    const QString folder = btnAutoBakDirectory->text().trimmed();
    // Separators are converted before the test. On Windows Bak is refused and D:\Bak passes;
    // whether the folder exists is not checked.
    if (folder.isEmpty() || QDir::isRelativePath(QDir::fromNativeSeparators(folder))) {
        InfoBox(QStringLiteral("请选择备份文件存放的完整路径"));
        pgcOptions->setCurrentWidget(tsAutoBak);
        btnAutoBakDirectory->setFocus();
        return false;
    }
    // Two equal hot keys: the second grab would fail and its command die.
    const QList<THotKeyEdit*> edits = HotKeyEdits();
    // Compares each pair once. Value 0 is left out, so several boxes may be without a hot key. If
    // the second and the fifth box are equal, the fifth gets the focus.
    for (int i = 0; i < edits.size(); ++i) {
        for (int j = i + 1; j < edits.size(); ++j) {
            if (edits[i]->ShortCut() != 0 && edits[i]->ShortCut() == edits[j]->ShortCut()) {
                InfoBox(QStringLiteral("快捷键“%1”重复，请设置不同的快捷键").arg(edits[j]->text()));
                pgcOptions->setCurrentWidget(tsHotKey);
                edits[j]->setFocus();
                return false;
            }
        }
    }
    return true;
}

// Expects a set FOptions and input that passed CheckInput, which CanClose sees to. The login
// password goes first: if writing it fails, no option has been changed yet.
bool TFmGeneralOptions::SaveOptions()
{
    TGeneralOptions& o = *FOptions;
    // The local login password: kept, a new hash, or none.
    QString loginPassword;
    // Unticked leaves the value empty, which removes the password. Ticked, the typed text is
    // hashed if something was typed or none was stored; otherwise the old hash goes through
    // unchanged.
    if (chbLoginPassword->isChecked())
        loginPassword = FLoginPasswordTyped || PasswordHash::IsNoPassword(FStoredLoginPassword)
                            ? PasswordHash::Hash(edtPassword->text())
                            : FStoredLoginPassword;
    try {
        // An unchanged value skips the configuration altogether.
        if (loginPassword != FStoredLoginPassword) {
            if (TDataMgrCenter* center = DataMgrCenter()) {
                TSQLiteGlobalConfig config(center->GetDMSQLite(true));
                config.Load();
                config.Save(loginPassword);
            }
            // Remembered at once: if saving the options fails below and the user presses OK again,
            // the same hash is kept and not written a second time.
            FStoredLoginPassword = loginPassword;
            FLoginPasswordTyped = false;
        }
    } catch (const std::exception& e) {
        ErrorBox(LoggedErrorText(e));
        return false;
    }

    // The reverse of the mapping in LoadOptions: index 1 is the local account.
    o.SetDefaultAccount(cbbDefaultAccount->currentIndex() == 1 ? dfaLocal : dfaCloud);
    o.SetAutoLogin(chbAutoLogin->isChecked());
    o.SetRememberPassword(chbRememberPassword->isChecked());
    o.SetShowOperatorEnterPassword(chbShowMainFormLogin->isChecked());
    o.SetShowCloseDialog(chbShowCloseDialog->isChecked());
    o.SetCloseDialogType(rbExit->isChecked() ? cdExit : cdHide);
    // A combo box without a selection has index -1, which becomes 0 here.
    o.SetMDIFormType(TMDIFormType(qMax(0, cbbMDIShow->currentIndex())));
    o.SetHideDreamImage(chbHideDreamImage->isChecked());
    o.SetShowMainFormHotKey(hkShowMainForm->ShortCut());
    o.SetNewInboxHotKey(hkNewInboxShortCut->ShortCut());
    o.SetNewProjectHotKey(hkNewProjectShortCut->ShortCut());
    o.SetNewMeetingHotKey(hkNewMeetingShortCut->ShortCut());
    o.SetNewTaskHotKey(hkNewTaskShortCut->ShortCut());
    o.SetNewDelegationHotKey(hkNewDelegationShortCut->ShortCut());
    o.SetRemindClickHide(chbRemindClickHide->isChecked());
    o.SetTimeOutRemindNotPopup(chbTimeOutRemindNotPopup->isChecked());
    o.SetHealthRemind(chbHealthRemind->isChecked());
    o.SetWorkTime(seWorkTime->value());
    o.SetRestTime(seRestTime->value());
    // Normalised again because the path can also be typed: on Windows D:\Bak is stored as D:\Bak\.
    o.SetAutoBakDirectory(QDir::toNativeSeparators(WithTrailingSeparator(btnAutoBakDirectory->text().trimmed())));
    o.SetAutoBakInterval(seAutoBakInterval->value());
    o.SetAutoBakFileCount(seAutoBakFileCount->value());
    o.SetCloudUserName(edtCloudSyncUserName->text());
    // The options get the digest, not the typed text. The box and FInputPassword stay as they are,
    // so another OK after a failed save hashes the same text again.
    FMD5Password = CloudDigest();
    o.SetCloudUserPassword(FMD5Password);
    o.SetCloudSyncInterval(seCloudSyncInterval->value());
    o.SetUsingProxy(chbUsingProxy->isChecked());
    o.SetProxySvr(edtProxyHost->text());
    o.SetProxyPort(seProxyPort->value());
    if (o.ShowSuccKnowledgeWithStart() != chbShowSuccKnowledgeWithStart->isChecked())
        o.SetShowSuccKnowledgeWithStart(chbShowSuccKnowledgeWithStart->isChecked());
    try {
        // The setters above have already changed the shared options object; a failure here keeps
        // the dialog open but does not take those values back.
        o.Save();
    } catch (const std::exception& e) {
        ErrorBox(LoggedErrorText(e));
        return false;
    }
    // The workspaces open now follow at once, not at the next start.
    ApplyHideDreamImage();
    return true;
}

// Other results than mrOk close without checking or writing. Returning false keeps the dialog open
// for a correction.
bool TFmGeneralOptions::CanClose(int AResult)
{
    if (AResult != mrOk || !FOptions)
        return true;
    if (!CheckInput())
        return false;
    // Starts after CheckInput, so its messages appear with the normal cursor.
    TWaitCursor wait;
    return SaveOptions();
}

// True only when the user confirmed and the save went through. Without general options there is
// nothing to edit and no dialog appears.
bool TFmGeneralOptions::ShowForm(QWidget* AHandle)
{
    if (!HasGeneralOptions())
        return false;
    // Lives on the stack: the dialog and its controls go when the function returns, whatever the
    // answer.
    TFmGeneralOptions form(AHandle);
    form.LoadOptions(GeneralOptions());
    return form.ShowModal() == mrOk;
}
