// Rows and nodes dragged with the mouse as a person drags them, over the
// registration main() uses: the button pressed on a selected row, moved in
// steps of 2 and 3 pixels (or one large step) until the drag starts, the
// drag carried to the middle of the target, then let go. Every selected row
// ends under the target, in its order, stored and shown; the next click on
// another row selects that row alone, and Delete deletes it and nothing
// else. A drag cancelled (Esc, or let go outside the list) changes nothing
// and leaves the next click working the same. The table of picks (one row,
// two rows Ctrl-clicked, three Shift-clicked; the trees select one node,
// which is then the one dragged), steps and ends runs in 收集, the work
// breakdown, the folder tree and the knowledge tree; 收集's items dropped
// onto a folder, 下步行动's folder tree and the contact categories have
// their own cases.
// A click on a row already selected with others (two Ctrl-clicked, two
// just dropped, three Shift-clicked) selects that row alone and opens no
// editor, in 收集, the work breakdown, 下步行动 and the today page: Esc and
// Delete then delete that row alone (its hidden completed child with it,
// which the question before it counts; the other rows' children stay). A
// click on the row selected alone still opens its cell, a double click its
// editor window, and a drag that starts right after a click is a drag; a press that a double click made drags
// nothing (the double click opened the row's editor window), also when it
// comes as an X server delivers it (the second press told as the double
// click alone) and is held and moved onto another row while the editor
// window maps, in every list and tree that drags.
#include "ProgramFixture.h"

#include "LooksCheck.h"

#include "contacts/store/DataMgr.ContactCategory.h"
#include "contacts/ui/Form.Contact.h"
#include "contacts/ui/Frame.ContactCategoryView.h"
#include "knowledge/store/KnowledgeTreeModel.h"
#include "knowledge/ui/Form.Knowledge.h"
#include "knowledge/ui/Frame.KnowledgeTreeView.h"
#include "tasks/store/DataMgr.FolderProject.h"
#include "tasks/ui/Form.Inbox.h"
#include "tasks/ui/Form.NextActions.h"
#include "tasks/ui/Form.ProjectWBS.h"
#include "tasks/ui/Form.TaskEdit.h"
#include "tasks/ui/Frame.InboxView.h"
#include "tasks/ui/Frame.NextActionView.h"
#include "tasks/ui/Frame.ProjectWBSFrame.h"
#include "tasks/ui/Frame.QuadrantGrid.h"
#include "tasks/ui/Frame.QuadrantPage.h"

#include <QDrag>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>

namespace {

using namespace ProgramFixture;

constexpr qint64 DragStamp = 1700000000;

// How the rows were selected before the drag, and the row the drag starts
// from.
enum class TPick { One, CtrlTwo, ShiftThree };
// How the mouse leaves the row: steps of 2 and 3 pixels, or one of 25.
enum class TSteps { Small, Large };
// How the drag ends.
enum class TEnd { Drop, Cancel };

struct TCase {
    TPick Pick;
    TSteps Steps;
    TEnd End;
    const char* Name;
};

constexpr TCase TableCases[] = {
    {TPick::One, TSteps::Small, TEnd::Drop, "one-small"},
    {TPick::One, TSteps::Large, TEnd::Drop, "one-large"},
    {TPick::CtrlTwo, TSteps::Small, TEnd::Drop, "ctrl-two-small"},
    {TPick::CtrlTwo, TSteps::Large, TEnd::Drop, "ctrl-two-large"},
    {TPick::ShiftThree, TSteps::Small, TEnd::Drop, "shift-three-small"},
    {TPick::ShiftThree, TSteps::Large, TEnd::Drop, "shift-three-large"},
    {TPick::CtrlTwo, TSteps::Small, TEnd::Cancel, "ctrl-two-cancelled"},
};

// One list or tree that takes drops, as the test reaches it.
struct TPlace {
    QString Name;
    QAbstractItemView* View = nullptr;
    // Several rows may be selected (else a click selects one node).
    bool Multi = true;
    // The selected rows can be dragged.
    bool Drags = true;
    // Delete asks first (answered Yes).
    bool AsksBeforeDelete = false;
    // Where the rows are stored.
    TDMSQLite* Database = nullptr;
    QString Table;
    QString KeyColumn;
    // The parent the case's rows are made under (empty: the top level).
    QString Parent;
    // Stores a row (the rows of a case in their order, from 1).
    std::function<void(const QString& key, const QString& subject, const QString& parent, int order)> Seed;
    // The view's index of a row; invalid when it has none.
    std::function<QModelIndex(const QString& key)> Index;
    // Shows the rows stored since the last load.
    std::function<void()> Reload;
};

class DragsWithTheMouse : public TProgramTest {
protected:
    static void Widen(TFmDaymarkMain& AMain)
    {
        AMain.showNormal();
        AMain.resize(1400, 800);
        QCoreApplication::processEvents();
    }

    static void SeedTask(const QString& AKey, const QString& ASubject, int AKind, const QString& AParent, int AOrder)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO Task (TaskID, Subject, GTDType, ProjectType, Status, CompletedPercent, "
                           "Quadrant, OrderIndex, ParentID, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                           "(:k, :s, :g, 2, 1, 0, 0, :o, :p, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("g"), AKind},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("p"), AParent.isEmpty() ? QVariant() : QVariant(AParent)},
             {QStringLiteral("c"), DragStamp}});
    }
    static void SeedKnowledge(const QString& AKey, const QString& ASubject, const QString& AParent, int AOrder)
    {
        DataMgrCenter()->GetDMSQLiteKnowledge(true)->SQLExce(
            QStringLiteral("INSERT INTO Knowledge (KnowledgeID, Subject, RemarkText, ParentID, OrderIndex, "
                           "ImageIndex, DocType, Encrypte, DeleteFlag, CreateDT, UpdateDT, ClientModify) VALUES "
                           "(:k, :s, '<p></p>', :p, :o, 25, 0, 0, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("p"), AParent.isEmpty() ? QVariant() : QVariant(AParent)},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("c"), DragStamp}});
    }
    static void SeedCategory(const QString& AKey, const QString& ASubject, const QString& AParent, int AOrder)
    {
        DataMgrCenter()->GetDMSQLite(true)->SQLExce(
            QStringLiteral("INSERT INTO ContactCategory (ContactCategoryID, Subject, ParentID, OrderIndex, DeleteFlag, "
                           "CreateDT, UpdateDT, ClientModify) VALUES (:k, :s, :p, :o, 0, :c, :c, 0)"),
            {{QStringLiteral("k"), AKey},
             {QStringLiteral("s"), ASubject},
             {QStringLiteral("p"), AParent.isEmpty() ? QVariant() : QVariant(AParent)},
             {QStringLiteral("o"), AOrder},
             {QStringLiteral("c"), DragStamp}});
    }

    // A stored value of a row of the place ("<none>" without the row,
    // "<null>" for NULL).
    static QString StoredIn(const TPlace& APlace, const QString& AKey, const QString& AColumn)
    {
        TSQLiteQuery q;
        APlace.Database->SQLOpen(q,
                                 QStringLiteral("SELECT ") + AColumn + QStringLiteral(" FROM ") + APlace.Table +
                                     QStringLiteral(" WHERE ") + APlace.KeyColumn + QStringLiteral(" = :k"),
                                 {{QStringLiteral("k"), AKey}});
        if (q.IsEmpty())
            return QStringLiteral("<none>");
        return q.Field(0)->IsNull() ? QStringLiteral("<null>") : q.Field(0)->AsString();
    }
    // Parent, order and deletion of each row, as stored.
    static std::map<QString, QString> StoredRows(const TPlace& APlace, const QStringList& AKeys)
    {
        std::map<QString, QString> rows;
        for (const QString& key : AKeys)
            rows[key] = StoredIn(APlace, key, QStringLiteral("COALESCE(ParentID, '')")) + QLatin1Char('|') +
                        StoredIn(APlace, key, QStringLiteral("OrderIndex")) + QLatin1Char('|') +
                        StoredIn(APlace, key, QStringLiteral("DeleteFlag"));
        return rows;
    }

    // The rows among the keys that the view shows selected, top to bottom.
    static QStringList SelectedKeys(const TPlace& APlace, const QStringList& AKeys)
    {
        QCoreApplication::processEvents();
        std::vector<std::pair<int, QString>> selected;
        for (const QString& key : AKeys) {
            const QModelIndex index = APlace.Index(key);
            if (index.isValid() && APlace.View->selectionModel()->isRowSelected(index.row(), index.parent()))
                selected.emplace_back(CellRect(APlace.View, index).y(), key);
        }
        std::sort(selected.begin(), selected.end());
        QStringList keys;
        for (const auto& s : selected)
            keys << s.second;
        return keys;
    }

    // Whether the row is in sight under the target: a child of it, every
    // row above it open, with a rectangle in the view.
    static bool ShownUnder(const TPlace& APlace, const QString& AKey, const QString& ATarget)
    {
        QCoreApplication::processEvents();
        const QModelIndex index = APlace.Index(AKey);
        const QModelIndex target = APlace.Index(ATarget);
        if (!index.isValid() || !target.isValid() || index.parent().siblingAtColumn(0) != target.siblingAtColumn(0))
            return false;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            if (!static_cast<QTreeView*>(APlace.View)->isExpanded(p.siblingAtColumn(0)))
                return false;
        APlace.View->scrollTo(index);
        QCoreApplication::processEvents();
        return !CellRect(APlace.View, index).isEmpty();
    }

    // The rectangle of the cell, else of the row's first shown cell (the
    // key columns are hidden) in sight (a wide grid may be scrolled
    // sideways); empty when the row is not laid out.
    static QRect CellRect(const QAbstractItemView* AView, const QModelIndex& AIndex)
    {
        if (const QRect own = AView->visualRect(AIndex); !own.isEmpty())
            return own;
        QRect first;
        for (int column = 0; column < AIndex.model()->columnCount(AIndex.parent()); ++column) {
            const QRect cell = AView->visualRect(AIndex.siblingAtColumn(column));
            if (cell.isEmpty())
                continue;
            if (first.isEmpty())
                first = cell;
            if (AView->viewport()->rect().contains(cell.center()))
                return cell;
        }
        return first;
    }
    static QPoint CenterOf(const QAbstractItemView* AView, const QModelIndex& AIndex)
    {
        return CellRect(AView, AIndex).center();
    }

    static void ClickWith(QAbstractItemView* AView, const QModelIndex& AIndex, Qt::KeyboardModifiers AModifiers)
    {
        ASSERT_TRUE(AIndex.isValid());
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(AView->window());
        AView->scrollTo(AIndex);
        QCoreApplication::processEvents();
        QTest::mouseClick(AView->viewport(), Qt::LeftButton, AModifiers, CenterOf(AView, AIndex));
        QCoreApplication::processEvents();
    }

    // The drag the view started since the earlier ones; null when none.
    static QDrag* NewDrag(QAbstractItemView* AView, const QList<QDrag*>& AEarlier)
    {
        for (QDrag* drag : AView->findChildren<QDrag*>())
            if (!AEarlier.contains(drag))
                return drag;
        return nullptr;
    }

    // The mouse pressed on the row and moved up or down (AToward -1 or 1)
    // until the view starts its drag; then the platform's drag takes the
    // button's release (the offscreen platform ends the drag at once,
    // before any of its events: the caller hands the views those, with
    // the drag's data copied into ACarried).
    static void StartDragFrom(QAbstractItemView* AView, const QModelIndex& AFrom, int AToward, TSteps ASteps,
                              QMimeData& ACarried)
    {
        ASSERT_TRUE(AFrom.isValid());
        AView->scrollTo(AFrom);
        QCoreApplication::processEvents();
        const QPoint start = CenterOf(AView, AFrom);
        const QList<QDrag*> earlier = AView->findChildren<QDrag*>();
        QTest::mousePress(AView->viewport(), Qt::LeftButton, {}, start);
        QDrag* started = nullptr;
        QPoint at = start;
        // A large first step, then the small steps of a hand that goes on
        // moving (the view starts its drag on a move after the first).
        for (int step = 0; !started && step < 12; ++step) {
            at.ry() += AToward * (ASteps == TSteps::Large && step == 0 ? 25 : step % 2 == 0 ? 2 : 3);
            QTest::mouseMove(AView->viewport(), at);
            started = NewDrag(AView, earlier);
        }
        if (!started) {
            QTest::mouseRelease(AView->viewport(), Qt::LeftButton, {}, at);
            FAIL() << "no drag started";
        }
        // The platform's drag takes the button's release.
        QTestPrivate::qtestMouseButtons = Qt::NoButton;
        ASSERT_NE(started->mimeData(), nullptr);
        for (const QString& format : started->mimeData()->formats())
            ACarried.setData(format, started->mimeData()->data(format));
    }

    // The mouse pressed on the row, moved toward the target until the view
    // starts its drag; then the platform's drag carries it over the target
    // (in the same view or another) and drops it there (or is cancelled
    // there).
    static void DragWithMouse(QAbstractItemView* AView, const QModelIndex& AFrom, QAbstractItemView* AOntoView,
                              const std::function<QModelIndex()>& AOnto, TSteps ASteps, TEnd AEnd)
    {
        ASSERT_TRUE(AFrom.isValid());
        AView->scrollTo(AFrom);
        QCoreApplication::processEvents();
        const QPoint start = CenterOf(AView, AFrom);
        const QPoint goal =
            AView->viewport()->mapFromGlobal(AOntoView->viewport()->mapToGlobal(CenterOf(AOntoView, AOnto())));
        QMimeData carried;
        StartDragFrom(AView, AFrom, goal.y() < start.y() ? -1 : 1, ASteps, carried);
        if (::testing::Test::HasFatalFailure())
            return;
        const QModelIndex onto = AOnto();
        ASSERT_TRUE(onto.isValid());
        AOntoView->scrollTo(onto);
        QCoreApplication::processEvents();
        const QPoint over = CenterOf(AOntoView, onto);
        QDragEnterEvent enter(over, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(AOntoView->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted()) << "the drag was not taken in";
        QDragMoveEvent move(over, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(AOntoView->viewport(), &move);
        EXPECT_TRUE(move.isAccepted()) << "refused over the target";
        if (AEnd == TEnd::Drop) {
            QDropEvent drop(QPointF(over), Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(AOntoView->viewport(), &drop);
            EXPECT_TRUE(drop.isAccepted());
        } else {
            // Esc, or the button let go outside the program: the drag
            // leaves the view and nothing is dropped.
            QDragLeaveEvent leave;
            QApplication::sendEvent(AOntoView->viewport(), &leave);
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // One case in a place: the rows T (the target, a leaf), R1 to R4 and W
    // made fresh, picked, dragged onto T; then a click on W and Delete.
    void RunCase(TFmDaymarkMain& AMain, const TPlace& APlace, const TCase& ACase, int ANumber)
    {
        SCOPED_TRACE(APlace.Name.toStdString() + " " + ACase.Name);
        const QString prefix = QStringLiteral("dz%1").arg(ANumber);
        const auto key = [&prefix](const char* name) { return prefix + QLatin1String(name); };
        const QStringList keys{key("T"), key("R1"), key("R2"), key("R3"), key("R4"), key("W")};
        const QStringList subjects{QStringLiteral("目标"), QStringLiteral("甲"), QStringLiteral("乙"),
                                   QStringLiteral("丙"),   QStringLiteral("丁"), QStringLiteral("戊")};
        for (int i = 0; i < keys.size(); ++i)
            APlace.Seed(keys[i], subjects[i] + QString::number(ANumber), APlace.Parent, 100 + i);
        APlace.Reload();
        for (const QString& k : keys) {
            const QModelIndex index = APlace.Index(k);
            ASSERT_TRUE(index.isValid()) << k.toStdString() << " not listed";
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                static_cast<QTreeView*>(APlace.View)->expand(p.siblingAtColumn(0));
        }

        // The pick, and the row the drag starts from (pressed without keys).
        QString from;
        QStringList picked;
        switch (ACase.Pick) {
        case TPick::One:
            ClickWith(APlace.View, APlace.Index(key("R2")), {});
            from = key("R2");
            picked = QStringList{key("R2")};
            break;
        case TPick::CtrlTwo:
            ClickWith(APlace.View, APlace.Index(key("R2")), {});
            ClickWith(APlace.View, APlace.Index(key("R4")), Qt::ControlModifier);
            from = key("R4");
            picked = QStringList{key("R2"), key("R4")};
            break;
        case TPick::ShiftThree:
            ClickWith(APlace.View, APlace.Index(key("R1")), {});
            ClickWith(APlace.View, APlace.Index(key("R3")), Qt::ShiftModifier);
            from = key("R3");
            picked = QStringList{key("R1"), key("R2"), key("R3")};
            break;
        }
        if (!APlace.Multi)
            picked = QStringList{from};
        ASSERT_EQ(SelectedKeys(APlace, keys), picked);
        const std::map<QString, QString> before = StoredRows(APlace, keys);

        DragWithMouse(APlace.View, APlace.Index(from), APlace.View, [&] { return APlace.Index(key("T")); },
                      ACase.Steps, ACase.End);
        if (HasFatalFailure())
            return;
        if (ACase.End == TEnd::Drop) {
            // Every row picked is the target's child, after the children it
            // had, in the order they had.
            int lastOrder = -1;
            int lastRow = -1;
            for (const QString& k : picked) {
                SCOPED_TRACE(k.toStdString());
                EXPECT_EQ(StoredIn(APlace, k, QStringLiteral("ParentID")), key("T"));
                const int order = StoredIn(APlace, k, QStringLiteral("OrderIndex")).toInt();
                EXPECT_GT(order, lastOrder);
                lastOrder = order;
                EXPECT_TRUE(ShownUnder(APlace, k, key("T")));
                const int row = APlace.Index(k).row();
                EXPECT_GT(row, lastRow);
                lastRow = row;
            }
            // The rows not picked stay where they were.
            const std::map<QString, QString> after = StoredRows(APlace, keys);
            for (const QString& k : keys)
                if (!picked.contains(k)) {
                    EXPECT_EQ(after.at(k), before.at(k)) << k.toStdString();
                }
            TestSupport::CheckLooks(&AMain,
                                    QStringLiteral("drags-%1-%2.png").arg(APlace.Name, QLatin1String(ACase.Name)));
        } else {
            EXPECT_EQ(StoredRows(APlace, keys), before);
        }

        // The next click selects the row clicked, alone; Delete deletes it
        // and nothing else.
        ClickWith(APlace.View, APlace.Index(key("W")), {});
        EXPECT_EQ(SelectedKeys(APlace, keys), QStringList{key("W")});
        const std::map<QString, QString> beforeDelete = StoredRows(APlace, keys);
        const qsizetype asked = Boxes.Boxes.Asked.size();
        if (APlace.AsksBeforeDelete)
            Boxes.Boxes.PushAnswer(idYes);
        QTest::keyClick(APlace.View, Qt::Key_Delete);
        QCoreApplication::processEvents();
        EXPECT_EQ(Boxes.Boxes.Asked.size() - asked, APlace.AsksBeforeDelete ? 1 : 0);
        for (const QString& k : keys) {
            EXPECT_EQ(StoredIn(APlace, k, QStringLiteral("DeleteFlag")), k == key("W") ? QStringLiteral("1")
                                                                                        : QStringLiteral("0"))
                << k.toStdString();
            if (k != key("W")) {
                EXPECT_EQ(StoredRows(APlace, {k}).at(k), beforeDelete.at(k)) << k.toStdString();
            }
        }

        // The case's rows go, for the next case's.
        for (const QString& k : keys)
            APlace.Database->SQLExce(QStringLiteral("DELETE FROM ") + APlace.Table + QStringLiteral(" WHERE ") +
                                         APlace.KeyColumn + QStringLiteral(" = :k"),
                                     {{QStringLiteral("k"), k}});
    }

    void RunTable(TFmDaymarkMain& AMain, const TPlace& APlace)
    {
        int number = 0;
        for (const TCase& c : TableCases)
            RunCase(AMain, APlace, c, ++number);
    }

    // A row P with its child C, and O beside them: P dragged over C and
    // over itself is refused at each move, with no action (the platform's
    // refusing cursor); over O the move is taken. Nothing is stored.
    void RunRefusalCase(const TPlace& APlace, int ANumber)
    {
        SCOPED_TRACE(APlace.Name.toStdString() + " refused places");
        const QString prefix = QStringLiteral("rf%1").arg(ANumber);
        const QString parent = prefix + QStringLiteral("P");
        const QString child = prefix + QStringLiteral("C");
        const QString other = prefix + QStringLiteral("O");
        APlace.Seed(parent, QStringLiteral("上级%1").arg(ANumber), APlace.Parent, 100);
        APlace.Seed(child, QStringLiteral("下级%1").arg(ANumber), parent, 1);
        APlace.Seed(other, QStringLiteral("别处%1").arg(ANumber), APlace.Parent, 101);
        APlace.Reload();
        const QStringList keys{parent, child, other};
        for (const QString& k : keys) {
            const QModelIndex index = APlace.Index(k);
            ASSERT_TRUE(index.isValid()) << k.toStdString() << " not listed";
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                static_cast<QTreeView*>(APlace.View)->expand(p.siblingAtColumn(0));
        }
        ClickWith(APlace.View, APlace.Index(parent), {});
        ASSERT_EQ(SelectedKeys(APlace, keys), QStringList{parent});
        const std::map<QString, QString> before = StoredRows(APlace, keys);

        QMimeData carried;
        StartDragFrom(APlace.View, APlace.Index(parent), 1, TSteps::Small, carried);
        if (HasFatalFailure())
            return;
        QWidget* viewport = APlace.View->viewport();
        const QPoint overChild = CenterOf(APlace.View, APlace.Index(child));
        QDragEnterEvent enter(overChild, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        const struct {
            QString Over;
            bool Taken;
        } moves[] = {{child, false}, {parent, false}, {other, true}, {child, false}};
        for (const auto& m : moves) {
            SCOPED_TRACE("over " + m.Over.toStdString());
            QDragMoveEvent move(CenterOf(APlace.View, APlace.Index(m.Over)), Qt::MoveAction, &carried, Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            EXPECT_EQ(move.isAccepted(), m.Taken);
            EXPECT_EQ(move.dropAction(), m.Taken ? Qt::MoveAction : Qt::IgnoreAction);
        }
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        QCoreApplication::processEvents();
        EXPECT_EQ(StoredRows(APlace, keys), before);
        for (const QString& k : keys)
            APlace.Database->SQLExce(QStringLiteral("DELETE FROM ") + APlace.Table + QStringLiteral(" WHERE ") +
                                         APlace.KeyColumn + QStringLiteral(" = :k"),
                                     {{QStringLiteral("k"), k}});
    }

    // A double click on row A as an X server delivers it while the window
    // the double click opens maps: the first click (press, release), then
    // the second press, which Qt's widgets get as the double click alone;
    // the mouse, its button held, moves on in steps of 2 and 3 pixels some
    // 45 pixels down onto row C, the opened window is shown, then the
    // button is let go there. Had the press dragged, the platform's drag
    // would drop the row onto C (handed over as on X). Every row keeps its
    // parent and order, and no drag started.
    void RunHeldDoubleClickCase(const TPlace& APlace, int ANumber)
    {
        SCOPED_TRACE(APlace.Name.toStdString() + " a double click held and moved");
        const QString prefix = QStringLiteral("hd%1").arg(ANumber);
        const QStringList keys{prefix + QStringLiteral("A"), prefix + QStringLiteral("B"),
                               prefix + QStringLiteral("C"), prefix + QStringLiteral("D")};
        for (int i = 0; i < keys.size(); ++i)
            APlace.Seed(keys[i], QStringLiteral("双击%1-%2").arg(ANumber).arg(i), APlace.Parent, 11 + i);
        APlace.Reload();
        for (const QString& k : keys) {
            const QModelIndex index = APlace.Index(k);
            ASSERT_TRUE(index.isValid()) << k.toStdString() << " not listed";
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                static_cast<QTreeView*>(APlace.View)->expand(p.siblingAtColumn(0));
        }
        QAbstractItemView* view = APlace.View;
        QApplication::setActiveWindow(view->window());
        view->scrollTo(APlace.Index(keys[0]));
        QCoreApplication::processEvents();
        const std::map<QString, QString> before = StoredRows(APlace, keys);
        const QList<QDrag*> earlier = view->findChildren<QDrag*>();
        const QList<TFmTaskEdit*> editorsBefore = Windows<TFmTaskEdit>();

        QPoint pos = CenterOf(view, APlace.Index(keys[0]));
        const QPoint onto = CenterOf(view, APlace.Index(keys[2]));
        ASSERT_GE(onto.y() - pos.y(), 30) << "rows too close for the case";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos);
        // The second press: Qt sends the double click only, no press.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pos);
        QMimeData carried;
        QDrag* dragged = nullptr;
        for (int step = 0; pos.y() < onto.y(); ++step) {
            pos.ry() = std::min(onto.y(), pos.y() + (step % 2 == 0 ? 2 : 3));
            // Once a drag runs, the platform's drag takes the moves.
            if (!dragged)
                QTest::mouseMove(view->viewport(), pos);
            if (QDrag* drag = NewDrag(view, earlier); drag && !dragged) {
                dragged = drag;
                if (drag->mimeData()) {
                    for (const QString& format : drag->mimeData()->formats())
                        carried.setData(format, drag->mimeData()->data(format));
                }
            }
        }
        // The window the double click opened maps before the release (a
        // list's double click opens the row's editor window).
        QCoreApplication::processEvents();
        QList<TFmTaskEdit*> opened = Windows<TFmTaskEdit>();
        opened.removeIf([&](TFmTaskEdit* AEditor) { return editorsBefore.contains(AEditor); });
        if (qobject_cast<TListView*>(view)) {
            EXPECT_EQ(opened.size(), 1) << "the double click's editor window";
        }
        for (TFmTaskEdit* editor : opened) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
        }
        if (dragged) {
            // The platform's drag takes the release and drops there.
            QTestPrivate::qtestMouseButtons = Qt::NoButton;
            QDragEnterEvent enter(pos, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &enter);
            QDragMoveEvent move(pos, Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
            QDropEvent drop(QPointF(pos), Qt::MoveAction, &carried, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &drop);
        } else {
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pos);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(dragged, nullptr) << "the double click's press dragged the row";
        EXPECT_EQ(StoredRows(APlace, keys), before);

        for (TFmTaskEdit* editor : opened)
            editor->close();
        QCoreApplication::processEvents();
        for (const QString& k : keys)
            APlace.Database->SQLExce(QStringLiteral("DELETE FROM ") + APlace.Table + QStringLiteral(" WHERE ") +
                                         APlace.KeyColumn + QStringLiteral(" = :k"),
                                     {{QStringLiteral("k"), k}});
    }

    // The folder tree of a workspace: one node selected at a time; Delete
    // asks first.
    static TPlace Folders(TFamFolderTreeView* ATree, const QString& AName)
    {
        TPlace place;
        place.Name = AName;
        place.View = ATree->tvFolder;
        place.Multi = false;
        place.AsksBeforeDelete = true;
        place.Database = DataMgrCenter()->GetDMSQLite(true);
        place.Table = QStringLiteral("Task");
        place.KeyColumn = QStringLiteral("TaskID");
        place.Seed = [](const QString& k, const QString& s, const QString& p, int o) {
            SeedTask(k, s, gtdFolder, p, o);
        };
        place.Index = [ATree](const QString& k) { return ATree->NodeOf(true, k); };
        place.Reload = [ATree] { Click(ATree->brbRefresh); };
        return place;
    }

    // 收集's list of the cloud account.
    TPlace Inbox()
    {
        auto* inbox = Open<TFmInbox>(nviInbox);
        EXPECT_NE(inbox, nullptr);
        if (!inbox)
            return {};
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        TFamInbox* items = inbox->FFamInbox;
        TPlace place;
        place.Name = QStringLiteral("inbox");
        place.View = items->lstGrid;
        place.Database = DataMgrCenter()->GetDMSQLite(true);
        place.Table = QStringLiteral("Task");
        place.KeyColumn = QStringLiteral("TaskID");
        place.Seed = [](const QString& k, const QString& s, const QString& p, int o) {
            SeedTask(k, s, gtdInbox, p, o);
        };
        place.Index = [items](const QString& k) { return items->IndexOfTask(true, k); };
        place.Reload = [inbox] { Click(inbox->brbRefresh); };
        return place;
    }

    // The work breakdown of a project P, the case's rows its tasks.
    TPlace WorkBreakdown()
    {
        SeedTask(QStringLiteral("P"), QStringLiteral("装修"), gtdProject, {}, 1);
        DataMgrCenter()->DataMgr<TDataMgrFolderProject>(dmFolderProject)->LoadFolderProject(false);
        auto* projects = Open<TFmProjectWBS>(nviProject);
        EXPECT_NE(projects, nullptr);
        if (!projects)
            return {};
        ClickNode(projects->FFamFolderTreeView, true, QStringLiteral("P"));
        TFamProjectWBS* wbs = projects->FFamProjectWBS;
        TPlace place;
        place.Name = QStringLiteral("work-breakdown");
        place.View = wbs->lstGrid;
        place.Database = DataMgrCenter()->GetDMSQLite(true);
        place.Table = QStringLiteral("Task");
        place.KeyColumn = QStringLiteral("TaskID");
        place.Parent = QStringLiteral("P");
        place.Seed = [](const QString& k, const QString& s, const QString& p, int o) {
            SeedTask(k, s, gtdTask, p, o);
        };
        place.Index = [wbs](const QString& k) { return wbs->IndexOfTask(true, k); };
        place.Reload = [projects] { Click(projects->brbRefresh); };
        return place;
    }

    // 收集's folder tree.
    TPlace FolderTree()
    {
        auto* inbox = Open<TFmInbox>(nviInbox);
        EXPECT_NE(inbox, nullptr);
        if (!inbox)
            return {};
        ClickNode(inbox->FFamFolderTreeView, true, AccountRootID(true));
        return Folders(inbox->FFamFolderTreeView, QStringLiteral("folder-tree"));
    }

    TPlace KnowledgeTree()
    {
        auto* workspace = Open<TFmKnowledge>(nviKnowledge);
        EXPECT_NE(workspace, nullptr);
        if (!workspace)
            return {};
        TFamKnowledgeTreeView* tree = workspace->FFamKnowledgeTreeView;
        TPlace place;
        place.Name = QStringLiteral("knowledge-tree");
        place.View = tree->tvKnowledge;
        place.Multi = false;
        place.AsksBeforeDelete = true;
        place.Database = DataMgrCenter()->GetDMSQLiteKnowledge(true);
        place.Table = QStringLiteral("Knowledge");
        place.KeyColumn = QStringLiteral("KnowledgeID");
        place.Seed = SeedKnowledge;
        place.Index = [tree](const QString& k) { return tree->Model()->IndexOf(true, k); };
        place.Reload = [tree] { Click(tree->brbRefresh); };
        return place;
    }

    TPlace ContactCategories()
    {
        auto* workspace = Open<TFmContact>(nviContact);
        EXPECT_NE(workspace, nullptr);
        if (!workspace)
            return {};
        TFamContactCategory* categories = workspace->FamContactCategory();
        QTreeWidget* tree = categories->tvContactCategory;
        TPlace place;
        place.Name = QStringLiteral("contact-categories");
        place.View = tree;
        place.Multi = false;
        place.AsksBeforeDelete = true;
        place.Database = DataMgrCenter()->GetDMSQLite(true);
        place.Table = QStringLiteral("ContactCategory");
        place.KeyColumn = QStringLiteral("ContactCategoryID");
        place.Seed = SeedCategory;
        place.Index = [categories, tree](const QString& k) {
            QTreeWidgetItem* node = categories->NodeOf(true, k);
            return node ? tree->indexFromItem(node) : QModelIndex();
        };
        place.Reload = [categories] { Click(categories->brbRefresh); };
        return place;
    }

    // The row of a task in a grid of 下步行动 (its groups open); invalid
    // when the grid shows none.
    static QModelIndex GridIndex(TFamTaskGrid* AGrid, const QString& AKey)
    {
        QAbstractItemModel* model = AGrid->gtvTable->model();
        std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& AParent) {
            for (int r = 0; r < model->rowCount(AParent); ++r) {
                const QModelIndex row = model->index(r, 0, AParent);
                const std::optional<TTaskRowRef> task = AGrid->RowOfSlot(AGrid->Presenter()->SlotOfIndex(row));
                if (task && task->TaskID == AKey)
                    return row;
                if (const QModelIndex below = find(row); below.isValid())
                    return below;
            }
            return QModelIndex();
        };
        return find(QModelIndex());
    }

    // A grid's place: tasks of the cloud account at the top level.
    static TPlace GridPlace(const QString& AName, TFamTaskGrid* AGrid, std::function<void()> AReload)
    {
        TPlace place;
        place.Name = AName;
        place.View = AGrid->gtvTable;
        place.Drags = false;
        place.Database = DataMgrCenter()->GetDMSQLite(true);
        place.Table = QStringLiteral("Task");
        place.KeyColumn = QStringLiteral("TaskID");
        place.Seed = [](const QString& k, const QString& s, const QString& p, int o) { SeedTask(k, s, gtdTask, p, o); };
        // The subject cell, where a person clicks a row.
        place.Index = [AGrid](const QString& k) {
            const QModelIndex row = GridIndex(AGrid, k);
            for (QModelIndex p = row.parent(); p.isValid(); p = p.parent())
                AGrid->gtvTable->expand(p);
            const QAbstractItemModel* model = AGrid->gtvTable->model();
            for (int c = 0; row.isValid() && c < model->columnCount(row.parent()); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("主题"))
                    return row.siblingAtColumn(c);
            return row;
        };
        place.Reload = std::move(AReload);
        return place;
    }

    // 下步行动's list of the cloud account.
    TPlace NextActions()
    {
        auto* workspace = Open<TFmNextAction>(nviNextAction);
        EXPECT_NE(workspace, nullptr);
        if (!workspace)
            return {};
        workspace->SetPage(TFmNextAction::pgNextAction);
        ClickNode(workspace->FFamFolderTreeView, true, AccountRootID(true));
        return GridPlace(QStringLiteral("next-actions"), workspace->FFamNextAction,
                         [workspace] { Click(workspace->brbRefresh); });
    }

    // The grid of the first quadrant on 下步行动's today page (its tab
    // clicked); the rows started an hour ago.
    TPlace TodayQuadrant()
    {
        auto* workspace = Open<TFmNextAction>(nviNextAction);
        EXPECT_NE(workspace, nullptr);
        if (!workspace)
            return {};
        ClickNode(workspace->FFamFolderTreeView, true, AccountRootID(true));
        QTabBar* tabs = workspace->pgcClient->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TFmNextAction::pgToday).center());
        EXPECT_EQ(workspace->CurrentPage(), TFmNextAction::pgToday);
        TFamQuadrantPage* page = workspace->QuadrantPage(TFmNextAction::pgToday);
        EXPECT_NE(page, nullptr);
        if (!page)
            return {};
        TPlace place = GridPlace(QStringLiteral("today"), page->Grid(1), [workspace] { Click(workspace->brbRefresh); });
        const qint64 started = Clock.Now().addSecs(-3600).toSecsSinceEpoch();
        place.Seed = [started](const QString& k, const QString& s, const QString& p, int o) {
            SeedTask(k, s, gtdTask, p, o);
            DataMgrCenter()->GetDMSQLite(true)->SQLExce(
                QStringLiteral("UPDATE Task SET Quadrant = 1, StartDT = :t WHERE TaskID = :k"),
                {{QStringLiteral("t"), started}, {QStringLiteral("k"), k}});
        };
        return place;
    }

    // The pick before the click.
    enum class TClickPick { CtrlTwo, Dropped, ShiftThree };

    // Rows R1 to R4 (each with a completed child, which the lists of
    // active rows do not show) and T made fresh; two or three of them picked; then one plain
    // click on a picked row: that row alone is selected, no editor opens,
    // and Esc and Delete delete that row and its child and nothing else.
    void RunClickCase(TFmDaymarkMain& AMain, const TPlace& APlace, TClickPick APick, const char* AName, int ANumber)
    {
        SCOPED_TRACE(APlace.Name.toStdString() + " " + AName);
        const QString prefix = QStringLiteral("ck%1").arg(ANumber);
        const auto key = [&prefix](const char* name) { return prefix + QLatin1String(name); };
        const QStringList rows{key("R1"), key("R2"), key("R3"), key("R4")};
        QStringList children;
        for (const QString& row : rows)
            children << row + QStringLiteral("C");
        const QStringList keys = QStringList{key("T")} + rows;
        const QStringList all = keys + children;
        for (int i = 0; i < keys.size(); ++i)
            APlace.Seed(keys[i], QStringLiteral("行%1-%2").arg(ANumber).arg(i), APlace.Parent, 100 + i);
        for (int i = 0; i < children.size(); ++i) {
            APlace.Seed(children[i], QStringLiteral("已完成%1-%2").arg(ANumber).arg(i), rows[i], 1);
            APlace.Database->SQLExce(QStringLiteral("UPDATE Task SET Status = 5, CompletedPercent = 100, StartDT = "
                                                    "NULL WHERE TaskID = :k"),
                                     {{QStringLiteral("k"), children[i]}});
        }
        APlace.Reload();
        for (const QString& k : keys) {
            const QModelIndex index = APlace.Index(k);
            ASSERT_TRUE(index.isValid()) << k.toStdString() << " not listed";
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
                static_cast<QTreeView*>(APlace.View)->expand(p.siblingAtColumn(0));
        }

        QString clicked;
        QStringList picked;
        switch (APick) {
        case TClickPick::CtrlTwo:
        case TClickPick::Dropped:
            ClickWith(APlace.View, APlace.Index(key("R2")), {});
            ClickWith(APlace.View, APlace.Index(key("R4")), Qt::ControlModifier);
            picked = QStringList{key("R2"), key("R4")};
            clicked = key("R4");
            break;
        case TClickPick::ShiftThree:
            ClickWith(APlace.View, APlace.Index(key("R1")), {});
            ClickWith(APlace.View, APlace.Index(key("R3")), Qt::ShiftModifier);
            picked = QStringList{key("R1"), key("R2"), key("R3")};
            clicked = key("R2");
            break;
        }
        ASSERT_EQ(SelectedKeys(APlace, keys), picked);
        if (APick == TClickPick::Dropped) {
            DragWithMouse(APlace.View, APlace.Index(key("R4")), APlace.View, [&] { return APlace.Index(key("T")); },
                          TSteps::Small, TEnd::Drop);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(StoredIn(APlace, key("R4"), QStringLiteral("ParentID")), key("T"));
            ASSERT_TRUE(ShownUnder(APlace, key("R2"), key("T")));
            // The rows dropped stay selected.
            ASSERT_EQ(SelectedKeys(APlace, keys), picked);
        }
        const std::map<QString, QString> before = StoredRows(APlace, all);

        // One plain click: the row clicked alone, and no editor, also once
        // a double click's time has passed.
        ClickWith(APlace.View, APlace.Index(clicked), {});
        EXPECT_EQ(SelectedKeys(APlace, keys), QStringList{clicked});
        QTest::qWait(3 * QApplication::doubleClickInterval());
        auto* view = static_cast<TListView*>(APlace.View);
        EXPECT_FALSE(view->Editing());
        EXPECT_EQ(CellEditorOf(view), nullptr);
        EXPECT_EQ(SelectedKeys(APlace, keys), QStringList{clicked});
        TestSupport::CheckLooks(&AMain, QStringLiteral("clicks-%1-%2.png").arg(APlace.Name, QLatin1String(AName)));

        QTest::keyClick(FocusedIn(view), Qt::Key_Escape);
        // The row's hidden child goes with it: the question says so.
        const qsizetype asked = Boxes.Boxes.Asked.size();
        Boxes.Boxes.PushAnswer(idYes);
        QTest::keyClick(view, Qt::Key_Delete);
        QCoreApplication::processEvents();
        EXPECT_EQ(Boxes.Boxes.Texts().mid(asked), QStringList{DeleteQuestion(1, 2)});
        const std::map<QString, QString> after = StoredRows(APlace, all);
        for (const QString& k : all) {
            SCOPED_TRACE(k.toStdString());
            if (k == clicked || k == clicked + QStringLiteral("C")) {
                EXPECT_EQ(StoredIn(APlace, k, QStringLiteral("DeleteFlag")), QStringLiteral("1"));
            } else {
                EXPECT_EQ(after.at(k), before.at(k));
            }
        }

        for (const QString& k : all)
            APlace.Database->SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = :k"), {{QStringLiteral("k"), k}});
    }

    // A click on the row selected alone opens the cell clicked a moment
    // later (Esc closes it); a double click opens the row's editor window
    // and no cell; a press right after a click, moved on, drags.
    void RunSoleRowCase(const TPlace& APlace, int ANumber)
    {
        SCOPED_TRACE(APlace.Name.toStdString() + " the row selected alone");
        const QString prefix = QStringLiteral("ck%1").arg(ANumber);
        const QStringList keys{prefix + QStringLiteral("T"), prefix + QStringLiteral("A"),
                               prefix + QStringLiteral("B")};
        for (int i = 0; i < keys.size(); ++i)
            APlace.Seed(keys[i], QStringLiteral("单%1-%2").arg(ANumber).arg(i), APlace.Parent, 100 + i);
        APlace.Reload();
        auto* view = static_cast<TListView*>(APlace.View);
        // The places give the subject cells.
        const auto subject = [&](const QString& AKey) { return APlace.Index(AKey); };

        ClickWith(view, subject(keys[1]), {});
        ASSERT_EQ(SelectedKeys(APlace, keys), QStringList{keys[1]});
        EXPECT_FALSE(view->Editing()) << "the first click opens nothing";
        ClickWith(view, subject(keys[1]), {});
        EXPECT_TRUE(WaitFor([view] { return view->Editing(); })) << "the click on the row selected alone";
        QTest::keyClick(FocusedIn(view), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([view] { return !view->Editing(); }));

        // The click on the row selected alone, then at once F2: the cell F2
        // opened is the one edit, and once it is left the click's wait
        // opens no other.
        QTest::qWait(2 * QApplication::doubleClickInterval());
        ClickWith(view, subject(keys[1]), {});
        QTest::keyClick(view, Qt::Key_F2);
        EXPECT_TRUE(view->Editing()) << "F2";
        QTest::keyClick(FocusedIn(view), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([view] { return !view->Editing(); }));
        QTest::qWait(3 * QApplication::doubleClickInterval());
        EXPECT_FALSE(view->Editing()) << "the click's wait opened the cell after F2";
        if (view->Editing()) {
            QTest::keyClick(FocusedIn(view), Qt::Key_Escape);
            WaitFor([view] { return !view->Editing(); });
        }

        // The double click: a click, then a press the platform tells as the
        // double click's.
        const QPoint at = view->visualRect(subject(keys[2])).center();
        ClickWith(view, subject(keys[2]), {});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(WaitFor([] { return !Windows<TFmTaskEdit>().isEmpty(); })) << "the double click's editor window";
        QTest::qWait(3 * QApplication::doubleClickInterval());
        EXPECT_FALSE(view->Editing()) << "the double click opens no cell";
        for (TFmTaskEdit* editor : Windows<TFmTaskEdit>())
            editor->close();
        EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));

        if (APlace.Drags) {
            // A click on the row, then at once a press on it that moves on
            // slowly: the view waits no editor through the press, and the
            // drag starts.
            ClickWith(view, APlace.Index(keys[2]), {});
            ASSERT_EQ(SelectedKeys(APlace, keys), QStringList{keys[2]});
            const QList<QDrag*> earlier = view->findChildren<QDrag*>();
            QPoint pos = CenterOf(view, APlace.Index(keys[2]));
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pos);
            pos.ry() -= 2;
            QTest::mouseMove(view->viewport(), pos);
            QTest::qWait(3 * QApplication::doubleClickInterval());
            EXPECT_FALSE(view->Editing()) << "an editor opened under the press";
            QDrag* started = nullptr;
            for (int step = 0; !started && step < 12; ++step) {
                pos.ry() -= 3;
                QTest::mouseMove(view->viewport(), pos);
                started = NewDrag(view, earlier);
            }
            QTestPrivate::qtestMouseButtons = Qt::NoButton;
            EXPECT_NE(started, nullptr) << "no drag started";
            if (!started)
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pos);
            QCoreApplication::processEvents();
            EXPECT_FALSE(view->Editing());

            // A click, then within the double-click time a press (the
            // platform tells it as the double click's) that moves on: the
            // double click opens the row's editor window, and the press
            // drags nothing and moves no row.
            QTest::qWait(2 * QApplication::doubleClickInterval());
            ClickWith(view, APlace.Index(keys[1]), {});
            const std::map<QString, QString> before = StoredRows(APlace, keys);
            const QList<QDrag*> earlier2 = view->findChildren<QDrag*>();
            pos = CenterOf(view, APlace.Index(keys[1]));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pos);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pos);
            EXPECT_TRUE(WaitFor([] { return !Windows<TFmTaskEdit>().isEmpty(); })) << "the double click's editor";
            QDrag* dragged = nullptr;
            for (int step = 0; !dragged && step < 12; ++step) {
                pos.ry() += step % 2 == 0 ? 2 : 3;
                QTest::mouseMove(view->viewport(), pos);
                dragged = NewDrag(view, earlier2);
            }
            QTestPrivate::qtestMouseButtons = Qt::NoButton;
            EXPECT_EQ(dragged, nullptr) << "the double click's press dragged the row";
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pos);
            QCoreApplication::processEvents();
            EXPECT_EQ(StoredRows(APlace, keys), before);
            QTest::qWait(3 * QApplication::doubleClickInterval());
            EXPECT_FALSE(view->Editing()) << "the double click opens no cell";
            for (TFmTaskEdit* editor : Windows<TFmTaskEdit>())
                editor->close();
            EXPECT_TRUE(WaitFor([] { return Windows<TFmTaskEdit>().isEmpty(); }));
        }
        if (APlace.Drags) {
            // The click on the row selected alone, then at once Delete of the
            // row with a sub-item: while the question is up, modal, the
            // click's wait opens no cell under it, nor after it (No).
            const QString below = prefix + QStringLiteral("S");
            APlace.Seed(below, QStringLiteral("单%1-子").arg(ANumber), keys[1], 1);
            APlace.Reload();
            QTest::qWait(2 * QApplication::doubleClickInterval());
            ClickWith(view, subject(keys[2]), {});
            QTest::qWait(2 * QApplication::doubleClickInterval());
            ClickWith(view, subject(keys[1]), {});
            ASSERT_EQ(SelectedKeys(APlace, keys), QStringList{keys[1]});
            QTest::qWait(2 * QApplication::doubleClickInterval());
            ASSERT_FALSE(view->Editing());
            bool editedUnderTheBox = false;
            Boxes.Boxes.ShowModal = true;
            Boxes.Boxes.BeforeAnswer = [view, &editedUnderTheBox](QMessageBox&) {
                QTest::qWait(3 * QApplication::doubleClickInterval());
                editedUnderTheBox = view->Editing();
            };
            const qsizetype asked = Boxes.Boxes.Asked.size();
            Boxes.Boxes.PushAnswer(idNo);
            ClickWith(view, subject(keys[1]), {});
            QTest::keyClick(view, Qt::Key_Delete);
            Boxes.Boxes.ShowModal = false;
            Boxes.Boxes.BeforeAnswer = nullptr;
            EXPECT_EQ(Boxes.Boxes.Asked.size(), asked + 1) << "the question";
            EXPECT_FALSE(editedUnderTheBox) << "the click's wait opened the cell under the question";
            QTest::qWait(3 * QApplication::doubleClickInterval());
            EXPECT_FALSE(view->Editing()) << "the click's wait opened the cell after the question";
            if (view->Editing())
                QTest::keyClick(FocusedIn(view), Qt::Key_Escape);
            APlace.Database->SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = :k"), {{QStringLiteral("k"), below}});
        }
        for (const QString& k : keys)
            APlace.Database->SQLExce(QStringLiteral("DELETE FROM Task WHERE TaskID = :k"), {{QStringLiteral("k"), k}});
    }
};

bool OnTheOffscreenPlatform()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// The lists and trees of the table.
enum class TWhere { Inbox, WorkBreakdown, FolderTree, KnowledgeTree };

std::string NameOf(TWhere AWhere)
{
    switch (AWhere) {
    case TWhere::Inbox:
        return "Inbox";
    case TWhere::WorkBreakdown:
        return "WorkBreakdown";
    case TWhere::FolderTree:
        return "FolderTree";
    case TWhere::KnowledgeTree:
        return "KnowledgeTree";
    }
    return {};
}

void PrintTo(TWhere AWhere, std::ostream* AOut)
{
    *AOut << NameOf(AWhere);
}

class DragsWithTheMouseTable : public DragsWithTheMouse, public ::testing::WithParamInterface<TWhere> {
protected:
    TPlace PlaceOf(TWhere AWhere)
    {
        switch (AWhere) {
        case TWhere::Inbox:
            return Inbox();
        case TWhere::WorkBreakdown:
            return WorkBreakdown();
        case TWhere::FolderTree:
            return FolderTree();
        case TWhere::KnowledgeTree:
            return KnowledgeTree();
        }
        return {};
    }
};

TEST_P(DragsWithTheMouseTable, EveryPickStepAndEnd)
{
    if (!OnTheOffscreenPlatform())
        GTEST_SKIP() << "the drag's events are handed over on the offscreen platform only";
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        const TPlace place = PlaceOf(GetParam());
        ASSERT_NE(place.View, nullptr);
        RunTable(AMain, place);
    });
}

// A place that takes no drop refuses each move over it with no action, so
// that the platform shows its refusing cursor there.
TEST_P(DragsWithTheMouseTable, ARefusedPlaceRefusesEachMove)
{
    if (!OnTheOffscreenPlatform())
        GTEST_SKIP() << "the drag's events are handed over on the offscreen platform only";
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        const TPlace place = PlaceOf(GetParam());
        ASSERT_NE(place.View, nullptr);
        RunRefusalCase(place, 1);
    });
}

// A double click whose second press is held and moved onto another row,
// as an X server delivers it, moves no row, in every list and tree that
// drags.
TEST_P(DragsWithTheMouseTable, ADoubleClickHeldAndMovedMovesNothing)
{
    if (!OnTheOffscreenPlatform())
        GTEST_SKIP() << "the drag's events are handed over on the offscreen platform only";
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        const TPlace place = PlaceOf(GetParam());
        ASSERT_NE(place.View, nullptr);
        RunHeldDoubleClickCase(place, 1);
    });
}

INSTANTIATE_TEST_SUITE_P(Places, DragsWithTheMouseTable,
                         ::testing::Values(TWhere::Inbox, TWhere::WorkBreakdown, TWhere::FolderTree,
                                           TWhere::KnowledgeTree),
                         [](const ::testing::TestParamInfo<TWhere>& AInfo) { return NameOf(AInfo.param); });

// Items of 收集 dropped onto a folder of its tree become the folder's
// tasks, every selected one; the next click in the list selects the item
// clicked.
TEST_F(DragsWithTheMouse, FromTheInboxOntoAFolder)
{
    if (!OnTheOffscreenPlatform())
        GTEST_SKIP() << "the drag's events are handed over on the offscreen platform only";
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        const TPlace place = Inbox();
        ASSERT_NE(place.View, nullptr);
        TFamFolderTreeView* tree = qobject_cast<TFmInbox*>(Main->Workspace(nviInbox))->FFamFolderTreeView;
        SeedTask(QStringLiteral("dzF"), QStringLiteral("资料"), gtdFolder, {}, 1);
        const QStringList keys{QStringLiteral("dzI1"), QStringLiteral("dzI2"), QStringLiteral("dzI3")};
        for (int i = 0; i < keys.size(); ++i)
            SeedTask(keys[i], QStringLiteral("事项%1").arg(i + 1), gtdInbox, {}, 200 + i);
        Click(tree->brbRefresh);
        place.Reload();
        ASSERT_TRUE(tree->NodeOf(true, QStringLiteral("dzF")).isValid());
        ClickWith(place.View, place.Index(keys[0]), {});
        ClickWith(place.View, place.Index(keys[1]), Qt::ControlModifier);
        ASSERT_EQ(SelectedKeys(place, keys), (QStringList{keys[0], keys[1]}));
        DragWithMouse(place.View, place.Index(keys[1]), tree->tvFolder,
                      [tree] { return tree->NodeOf(true, QStringLiteral("dzF")); }, TSteps::Small, TEnd::Drop);
        if (HasFatalFailure())
            return;
        for (const QString& k : {keys[0], keys[1]}) {
            EXPECT_EQ(StoredIn(place, k, QStringLiteral("GTDType")), QString::number(gtdTask)) << k.toStdString();
            EXPECT_EQ(StoredIn(place, k, QStringLiteral("ParentID")), QStringLiteral("dzF")) << k.toStdString();
        }
        EXPECT_FALSE(place.Index(keys[0]).isValid());
        EXPECT_FALSE(place.Index(keys[1]).isValid());
        TestSupport::CheckLooks(&AMain, QStringLiteral("drags-inbox-onto-a-folder.png"));
        ClickWith(place.View, place.Index(keys[2]), {});
        EXPECT_EQ(SelectedKeys(place, keys), QStringList{keys[2]});
        QTest::keyClick(place.View, Qt::Key_Delete);
        QCoreApplication::processEvents();
        EXPECT_EQ(StoredRows(place, keys), (std::map<QString, QString>{{keys[0], QStringLiteral("dzF|1|0")},
                                                                      {keys[1], QStringLiteral("dzF|2|0")},
                                                                      {keys[2], QStringLiteral("|202|1")}}));
    });
}

// 下步行动's folder tree, the contact categories: one node dragged, a drag
// cancelled, and places refused.
TEST_F(DragsWithTheMouse, InTheOtherTrees)
{
    if (!OnTheOffscreenPlatform())
        GTEST_SKIP() << "the drag's events are handed over on the offscreen platform only";
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        auto* nextActions = Open<TFmNextAction>(nviNextAction);
        ASSERT_NE(nextActions, nullptr);
        const TPlace folders = Folders(nextActions->FFamFolderTreeView, QStringLiteral("next-actions-folder-tree"));
        RunCase(AMain, folders, TableCases[0], 1);
        RunCase(AMain, folders, TableCases[6], 2);

        const TPlace categories = ContactCategories();
        ASSERT_NE(categories.View, nullptr);
        RunCase(AMain, categories, TableCases[0], 3);
        RunCase(AMain, categories, TableCases[6], 4);
        RunRefusalCase(folders, 5);
        RunRefusalCase(categories, 6);
        RunHeldDoubleClickCase(folders, 7);
        RunHeldDoubleClickCase(categories, 8);
    });
}

// The lists where a click meets rows selected with others.
enum class TClickWhere { Inbox, WorkBreakdown, NextActions, TodayQuadrant };

std::string NameOf(TClickWhere AWhere)
{
    switch (AWhere) {
    case TClickWhere::Inbox:
        return "Inbox";
    case TClickWhere::WorkBreakdown:
        return "WorkBreakdown";
    case TClickWhere::NextActions:
        return "NextActions";
    case TClickWhere::TodayQuadrant:
        return "TodayQuadrant";
    }
    return {};
}

void PrintTo(TClickWhere AWhere, std::ostream* AOut)
{
    *AOut << NameOf(AWhere);
}

class ClicksOnSelectedRows : public DragsWithTheMouse, public ::testing::WithParamInterface<TClickWhere> {};

TEST_P(ClicksOnSelectedRows, SelectTheRowClickedAlone)
{
    if (!OnTheOffscreenPlatform())
        GTEST_SKIP() << "the drag's events are handed over on the offscreen platform only";
    const TShortDoubleClick shortDoubleClick;
    RunProgram([&](TFmDaymarkMain& AMain) {
        Widen(AMain);
        TPlace place;
        switch (GetParam()) {
        case TClickWhere::Inbox:
            place = Inbox();
            break;
        case TClickWhere::WorkBreakdown:
            place = WorkBreakdown();
            break;
        case TClickWhere::NextActions:
            place = NextActions();
            break;
        case TClickWhere::TodayQuadrant:
            place = TodayQuadrant();
            break;
        }
        ASSERT_NE(place.View, nullptr);
        RunClickCase(AMain, place, TClickPick::CtrlTwo, "ctrl-two", 1);
        // The grids of 下步行动 drag no rows.
        if (place.Drags)
            RunClickCase(AMain, place, TClickPick::Dropped, "dropped", 2);
        RunClickCase(AMain, place, TClickPick::ShiftThree, "shift-three", 3);
        RunSoleRowCase(place, 4);
    });
}

INSTANTIATE_TEST_SUITE_P(Lists, ClicksOnSelectedRows,
                         ::testing::Values(TClickWhere::Inbox, TClickWhere::WorkBreakdown, TClickWhere::NextActions,
                                           TClickWhere::TodayQuadrant),
                         [](const ::testing::TestParamInfo<TClickWhere>& AInfo) { return NameOf(AInfo.param); });

} // namespace
