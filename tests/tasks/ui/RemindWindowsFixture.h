#pragma once
// The reminder windows over a connected data centre: the reminder fixture
// of the task store (both task databases, the reminder list and engine, a
// fixed clock, Chinese texts), scripted message and file dialogs, the
// editor-window pools with the reminder editor's factory, and the program's
// opener of records with the reminder editor registered. Windows left open
// are closed and freed with the pools at the end.
#include "RemindFixture.h"

#include "FormsTestSupport.h"
#include "forms/FileDialogs.h"
#include "forms/Form.EditFormMgrCenter.h"
#include "forms/MessageBoxes.h"
#include "ScriptedMessageBoxes.h"
#include "tasks/ui/Form.RemindEdit.h"
#include "tasks/ui/RecordEditors.h"

#include <QApplication>
#include <QTest>

namespace RemindWindowsFixture {

using namespace RemindFixture;
using FormsTest::Flush;
using FormsTest::OnModal;

inline QString U(const char* text)
{
    return QString::fromUtf8(text);
}

class TRemindWindows : public TRemindCentre {
protected:
    void SetUp() override
    {
        TRemindCentre::SetUp();
        TFmBase::SetMainForm(nullptr);
        SetFileDialogs(&Files);
        FSavedFactory = EditFormFactories()[efkRemind];
        RegisterEditForm(efkRemind, [] { return new TFmRemindEdit; });
        CreateEditFormMgrCenter();
        RecordEditors().RegisterRemind([](std::unique_ptr<TFormMgrRemindEdit> edit) {
            TFmRemindEdit::ShowForm(std::move(edit));
        });
        RecordEditors().SetLog([this](const QString& line) { Log << line; });
    }
    void TearDown() override
    {
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms())
            editor->close();
        FreeEditFormMgrCenter();
        Flush();
        RecordEditors().RegisterRemind({});
        RecordEditors().SetLog({});
        RecordEditors().SetExistsShow({});
        for (int e = 0; e < RecordEditorCount; ++e)
            RecordEditors().Register(TRecordEditor(e), {});
        RegisterEditForm(efkRemind, FSavedFactory);
        SetFileDialogs(nullptr);
        TRemindCentre::TearDown();
    }

    // The open (visible) reminder editors.
    static QList<TFmRemindEdit*> OpenEditors()
    {
        QList<TFmRemindEdit*> open;
        for (TFmExAppIcon* editor : TFmExAppIcon::EditForms()) {
            if (auto* remind = qobject_cast<TFmRemindEdit*>(editor); remind && remind->isVisible())
                open << remind;
        }
        return open;
    }

    // Seeds a stand-alone one-time reminder.
    void SeedOnce(bool cloud, const QString& key, const QString& subject)
    {
        TSeedRemind r;
        r.RemindID = key;
        r.Subject = subject;
        r.RemindType = 1;
        r.Time_RemindDT = Seconds(At(2025, 3, 12));
        r.RemindStartDate = Seconds(At(2025, 3, 10));
        SeedRemind(Db(cloud), r);
    }

    // The number of Remind rows of an account, live or not.
    int RemindRows(bool cloud)
    {
        TSQLiteQuery q;
        Db(cloud).SQLOpen(q, QStringLiteral("SELECT COUNT(*) FROM Remind"));
        return q.Field(0)->AsInteger();
    }

    TScopedMessageBoxes FBoxes;
    TScriptedMessageBoxes& Boxes() { return FBoxes.Boxes; }
    TScriptedFileDialogs Files;
    QStringList Log;

private:
    TEditFormFactory FSavedFactory;
};

} // namespace RemindWindowsFixture
