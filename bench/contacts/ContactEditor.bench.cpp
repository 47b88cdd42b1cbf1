// The contact editor over 100,000 contacts of the cloud account with the
// shared contact list holding them all, in the same run:
// - open_vs_fill: ShowForm of a stored contact on a pooled window until
//   the common tab shows ÷ TFormMgrContactEdit::GetContactEdit by key
//   (medians of alternating rounds; goal at most 3).
// - save_vs_buffer_save: "保存并关闭" of a common-tab change ÷
//   SaveContactEdit of the same change with its announcement (goal at
//   most 1.2). open_ms, fill_ms, save_ms, buffer_save_ms: the medians.
#include "BenchSupport.h"

#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "core/DataMgr.Center.h"
#include "forms/Form.EditFormMgrCenter.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

constexpr int Contacts = 100000;
constexpr int Rounds = 9;

struct TStore {
    QTemporaryDir Home;
    std::unique_ptr<TDataMgrCenter> Center;
};

void Fill(TDMSQLite& db)
{
    TDMSQLiteTransaction transaction(db);
    db.SQLExce(QStringLiteral(
                   "WITH RECURSIVE N(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM N WHERE i < :last) INSERT INTO "
                   "ContactMain (ContactID, FirstName, FullName, Company, Department, JobTitle, Star, BirthdayLunar, "
                   "BirthdayRemind, DeleteFlag, CreateDT, UpdateDT, ClientModify) SELECT printf('K%06d', i), '王', "
                   "'王' || i, '北京科技有限公司' || (i % 200), '销售部', '经理', i % 6, 0, 0, 0, 1000, 1000, 0 FROM N"),
               {{QStringLiteral("last"), Contacts - 1}});
    db.SQLExce(QStringLiteral("INSERT INTO ContactPhone (ContactID, MobilePhone, CreateDT, UpdateDT, ClientModify) "
                              "SELECT ContactID, '13800138000', 1000, 1000, 0 FROM ContactMain"));
    transaction.Commit();
}

std::unique_ptr<TStore> MakeStore()
{
    static BenchSupport::TAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
    static const bool registered = [] {
        RegisterContactStore();
        return true;
    }();
    (void)registered;
    auto store = std::make_unique<TStore>();
    BenchSupport::MakeProgramFolder(store->Home.path());
    store->Center = std::make_unique<TDataMgrCenter>();
    SetDataMgrCenter(store->Center.get());
    store->Center->Connect();
    Fill(*store->Center->GetDMSQLite(true));
    store->Center->DataMgr<TDataMgrContact>(dmContact)->LoadContact(true);
    return store;
}

QString Key(int i)
{
    return QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0'));
}

void ContactEditor(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    static std::unique_ptr<TStore> store = MakeStore();
    RegisterContactEditor();
    CreateEditFormMgrCenter();
    std::vector<double> opens, fills, saves, bufferSaves;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            const QString key = Key(round * 997 + 13);
            auto start = std::chrono::steady_clock::now();
            auto edit = std::make_unique<TFormMgrContactEdit>();
            edit->GetContactEdit(true, key);
            fills.push_back(BenchSupport::Since(start));

            start = std::chrono::steady_clock::now();
            auto buffer = std::make_unique<TFormMgrContactEdit>();
            buffer->GetContactEdit(true, key);
            TFmContactEdit* form = TFmContactEdit::ShowForm(std::move(buffer));
            form->FFamNormalEdit->repaint();
            opens.push_back(BenchSupport::Since(start));

            form->FFamNormalEdit->edtNickName->setText(QStringLiteral("nick %1").arg(round));
            emit form->FFamNormalEdit->edtNickName->textEdited(form->FFamNormalEdit->edtNickName->text());
            start = std::chrono::steady_clock::now();
            form->brbSaveAndClose->trigger();
            saves.push_back(BenchSupport::Since(start));

            edit->EditCache();
            edit->Field(cfNickName)->SetAsString(QStringLiteral("buffer %1").arg(round));
            edit->PostCache();
            start = std::chrono::steady_clock::now();
            edit->SaveContactEdit(nullptr, true);
            bufferSaves.push_back(BenchSupport::Since(start));
        }
    }
    FreeEditFormMgrCenter();
    const double open = BenchSupport::Median(opens), fill = BenchSupport::Median(fills);
    const double save = BenchSupport::Median(saves), bufferSave = BenchSupport::Median(bufferSaves);
    state.counters["open_vs_fill"] = open / fill;
    state.counters["save_vs_buffer_save"] = save / bufferSave;
    state.counters["open_ms"] = open * 1000;
    state.counters["fill_ms"] = fill * 1000;
    state.counters["save_ms"] = save * 1000;
    state.counters["buffer_save_ms"] = bufferSave * 1000;
}
BENCHMARK(ContactEditor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
