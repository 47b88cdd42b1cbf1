// The contact editor over 100,000 contacts of the cloud account with the
// shared contact list holding them all, in the same run:
// - open_vs_fill: ShowForm of a stored contact on a pooled window until
//   the common tab shows ÷ TFormMgrContactEdit::GetContactEdit by key
//   (medians of alternating rounds; goal at most 3).
// - save_vs_buffer_save: "保存并关闭" of a common-tab change ÷
//   SaveContactEdit of the same change with its announcement (goal at
//   most 1.2). open_ms, fill_ms, save_ms, buffer_save_ms: the medians.
#include "common/ContactAccount.h"

#include "contacts/store/ContactDefine.h"
#include "contacts/store/ContactStoreRegistration.h"
#include "contacts/store/DataMgr.Contact.h"
#include "contacts/store/FormMgr.ContactEdit.h"
#include "contacts/ui/Form.ContactEdit.h"
#include "contacts/ui/Frame.ContactNormalEdit.h"
#include "documents/ui/Frame.HTMLEditorFrame.h"
#include "core/DataMgr.Center.h"
#include "forms/Form.EditFormMgrCenter.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QLineEdit>
#include <QAbstractTextDocumentLayout>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int Contacts = 100000;
constexpr int Rounds = 9;

using TStore = BenchSupport::TBenchAccount;

std::unique_ptr<TStore> MakeStore()
{
    auto store = std::make_unique<TStore>();
    BenchSupport::OpenContactAccount(*store);
    BenchSupport::FillContacts(*store->Center->GetDMSQLite(true), Contacts);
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

// Long texts in the same account, each round on contacts of its own (the
// window is pooled, so only the first round makes the remark page):
// - remark_one_paragraph_ms: ShowForm of a contact whose remark is 5 MB in
//   one paragraph, its remark tab selected, until the view has painted.
// - remark_paragraphs_ms: the same with the text in paragraphs of about
//   100 characters.
// - long_columns_ms: ShowForm of a contact whose every text column holds
//   10,000 characters, each of its tabs selected until it has painted.
// - remark_first_ms: the first round's one-paragraph open, the remark
//   page made on the way. All medians of three rounds; the goal is 1 s.
// - open_with_long_remark_ms: the window of the one-paragraph contact until
//   its common tab shows (the remark loads only with its tab).
// - bare_layout_ms, one_paragraph_vs_bare_layout: the same paragraph laid
//   out by a bare QTextDocument at the view's width in its font, and the
//   one-paragraph open over it (Qt lays a paragraph out whole).
namespace {

QString RemarkWords(bool paragraphs)
{
    QString text = QStringLiteral("<html><body>");
    if (!paragraphs)
        text += QStringLiteral("<p>");
    while (text.size() < 5 * 1024 * 1024) {
        if (paragraphs)
            text += QStringLiteral("<p>");
        for (int i = 0; i < 8; ++i)
            text += QStringLiteral("remark words ");
        if (paragraphs)
            text += QStringLiteral("</p>");
    }
    return text + (paragraphs ? QStringLiteral("</body></html>") : QStringLiteral("</p></body></html>"));
}

void SeedLongTexts(TDMSQLite& db, const QString& key, const QString& remark)
{
    TDMSQLiteTransaction transaction(db);
    const QString longText = QString(10000, QChar(0x5B57));
    for (int t = 0; t < ctCount; ++t) {
        const auto table = static_cast<TContactTable>(t);
        QStringList names, values;
        QVariantMap params{{QStringLiteral("k"), key}, {QStringLiteral("v"), longText}};
        for (const TContactColumn& column : ContactTableColumns(table)) {
            if (column.Kind == cckKey) {
                names << column.Name;
                values << QStringLiteral(":k");
            } else if (column.Kind == cckText) {
                names << column.Name;
                values << QStringLiteral(":v");
            } else if (column.Kind == cckSync || (t == ctMain && column.Name == QLatin1String("DeleteFlag"))) {
                names << column.Name;
                values << QStringLiteral("0");
            }
        }
        db.SQLExce(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                       .arg(ContactTableName(table), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                   params);
    }
    if (!remark.isEmpty())
        db.SQLExce(QStringLiteral("INSERT INTO ContactRemark (ContactRemarkID, ContactID, RemarkText, DeleteFlag, "
                                  "CreateDT, UpdateDT, ClientModify) VALUES (:k || 'R', :k, :r, 0, 0, 0, 0)"),
                   {{QStringLiteral("k"), key}, {QStringLiteral("r"), remark}});
    transaction.Commit();
}

TFmContactEdit* OpenContact(const QString& key)
{
    auto buffer = std::make_unique<TFormMgrContactEdit>();
    buffer->GetContactEdit(true, key);
    return TFmContactEdit::ShowForm(std::move(buffer));
}

void ContactEditorLongTexts(benchmark::State& state)
{
    BenchSupport::EnsureWidgetApplication();
    static std::unique_ptr<TStore> store = MakeStore();
    RegisterContactEditor();
    CreateEditFormMgrCenter();
    constexpr int LongRounds = 3;
    static int seeded = 0;
    TDMSQLite& db = *store->Center->GetDMSQLite(true);
    const QString onePara = RemarkWords(false), paragraphs = RemarkWords(true);
    std::vector<double> one, many, columns, windowOpens, bareLayouts;
    double first = 0;
    for (auto _ : state) {
        for (int round = 0; round < LongRounds; ++round, ++seeded) {
            const QString keys[3] = {QStringLiteral("L1-%1").arg(seeded), QStringLiteral("L2-%1").arg(seeded),
                                     QStringLiteral("L3-%1").arg(seeded)};
            SeedLongTexts(db, keys[0], onePara);
            SeedLongTexts(db, keys[1], paragraphs);
            SeedLongTexts(db, keys[2], QString());
            store->Center->DataMgr<TDataMgrContact>(dmContact)->LoadContact(true);
            for (int kind = 0; kind < 2; ++kind) {
                const auto start = std::chrono::steady_clock::now();
                TFmContactEdit* form = OpenContact(keys[kind]);
                form->FFamNormalEdit->repaint();
                if (kind == 0)
                    windowOpens.push_back(BenchSupport::Since(start));
                form->pgcClient->setCurrentWidget(form->tsRemark);
                form->tsRemark->repaint();
                const double seconds = BenchSupport::Since(start);
                (kind == 0 ? one : many).push_back(seconds);
                if (round == 0 && kind == 0 && first == 0)
                    first = seconds;
                if (kind == 0) {
                    // The same paragraph laid out by Qt alone, at the same
                    // width in the same font: what no loading can go below.
                    const QTextDocument* shown = form->FFamHTMLEditor->wbHTML->document();
                    QTextDocument bare;
                    bare.setDefaultFont(shown->defaultFont());
                    bare.documentLayout();
                    bare.setPageSize(QSizeF(0, 0));
                    QTextCursor(&bare).insertText(shown->firstBlock().text());
                    const auto layoutStart = std::chrono::steady_clock::now();
                    bare.setPageSize(QSizeF(shown->textWidth(), -1));
                    bareLayouts.push_back(BenchSupport::Since(layoutStart));
                }
                form->close();
                QCoreApplication::processEvents();
            }
            const auto start = std::chrono::steady_clock::now();
            TFmContactEdit* form = OpenContact(keys[2]);
            form->FFamNormalEdit->repaint();
            for (QWidget* tab : {form->tsCompany, form->tsPerson, form->tsMK66, form->tsNormal}) {
                form->pgcClient->setCurrentWidget(tab);
                tab->repaint();
            }
            columns.push_back(BenchSupport::Since(start));
            form->close();
            QCoreApplication::processEvents();
        }
    }
    FreeEditFormMgrCenter();
    state.counters["remark_one_paragraph_ms"] = BenchSupport::Median(one) * 1000;
    state.counters["remark_paragraphs_ms"] = BenchSupport::Median(many) * 1000;
    state.counters["long_columns_ms"] = BenchSupport::Median(columns) * 1000;
    state.counters["remark_first_ms"] = first * 1000;
    state.counters["open_with_long_remark_ms"] = BenchSupport::Median(windowOpens) * 1000;
    state.counters["bare_layout_ms"] = BenchSupport::Median(bareLayouts) * 1000;
    state.counters["one_paragraph_vs_bare_layout"] = BenchSupport::Median(one) / BenchSupport::Median(bareLayouts);
    for (size_t i = 0; i < one.size(); ++i)
        fprintf(stderr,
                "round %zu: one paragraph %.0f ms (window %.0f ms; bare Qt layout %.0f ms), paragraphs %.0f ms, "
                "columns %.0f ms\n",
                i, one[i] * 1000, windowOpens[i] * 1000, bareLayouts[i] * 1000, many[i] * 1000, columns[i] * 1000);
}
BENCHMARK(ContactEditorLongTexts)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
