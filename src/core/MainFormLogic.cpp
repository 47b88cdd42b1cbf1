/*
 * Stateless rules that turn options, counts and dates into answers for the main window. The
 * navigation order makes a round trip through TUnvisibleOptions: SaveNavOrder writes one position
 * per listed item, and RestoreNavOrder lays the stored positions over DefaultNavOrder and falls
 * back to it when they clash. BackupFileFilter yields the pipe-separated form that FileFilterToQt
 * takes, while the other functions map an item, a date or a name directly to a result.
 */
#include "core/MainFormLogic.h"

#include "core/LunarFunc.h"
#include "core/PebbleCore.DateFunc.h"
#include "core/texts/LanguageCtr_Public.h"

#include <QRegularExpression>

#include <algorithm>

namespace MainFormLogic {

// Relies on the item values running from 0 to nviCount - 1 without a gap, since each index is cast
// to an item.
QList<TNavigationItem> DefaultNavOrder()
{
    QList<TNavigationItem> order;
    for (int i = 0; i < nviCount; ++i)
        order.append(static_cast<TNavigationItem>(i));
    return order;
}

QList<TNavigationItem> RestoreNavOrder(const TUnvisibleOptions& AOptions)
{
    QList<TNavigationItem> order = DefaultNavOrder();
    for (int i = 0; i < nviCount; ++i) {
        const auto item = static_cast<TNavigationItem>(i);
        const int position = AOptions.NavigationIndex(item);
        if (position >= 0 && position < order.size())
            order[position] = item;
    }
    // The list keeps nviCount entries, so an item that appears twice has pushed another out. If
    // item 0 is stored at 1 and item 1 has no valid position, slots 0 and 1 both hold item 0 and
    // the default order is returned.
    for (int i = 0; i < nviCount; ++i) {
        if (order.count(static_cast<TNavigationItem>(i)) != 1)
            return DefaultNavOrder();
    }
    return order;
}

// An item missing from AOrder keeps the position stored for it before.
void SaveNavOrder(const QList<TNavigationItem>& AOrder, TUnvisibleOptions& AOptions)
{
    for (qsizetype position = 0; position < AOrder.size(); ++position)
        AOptions.SetNavigationIndex(AOrder[position], static_cast<int>(position));
}

TNavigationItem StartItem(int AMDIFormType)
{
    switch (AMDIFormType) {
    case mftProjectWBS:
        return nviProject;
    case mftNextAction:
        return nviNextAction;
    case mftCalendar:
        return nviCalendar;
    case mftContact:
        return nviContact;
    case mftKnowledge:
        return nviKnowledge;
    case mftDiary:
        return nviDiary;
    case mftRemind:
        return nviRemind;
    case mftNotandum:
        return nviNotandum;
    default:
        return nviInbox;
    }
}

bool HasFolderTree(TNavigationItem AItem)
{
    return AItem == nviInbox || AItem == nviProject || AItem == nviNextAction || AItem == nviCalendar;
}

bool HasFindForm(TNavigationItem AItem)
{
    return AItem == nviProject || AItem == nviNextAction || AItem == nviContact || AItem == nviKnowledge;
}

// On a day without a solar term the text still ends in the last two-blank gap.
QString TodayDateText(const QDate& AToday)
{
    const QString gap = QStringLiteral("  ");
    return AToday.toString(QStringLiteral("yyyy-MM-dd")) + gap + LongDayName(AToday) + gap + GetLunarDateText(AToday)
           + gap + GetSolarTermText(AToday);
}

TSyncRefresh SyncRefresh(TNavigationItem AVisible, const TSyncCounts& ACounts)
{
    switch (AVisible) {
    case nviInbox:
    case nviProject:
    case nviNextAction:
    case nviCalendar:
    case nviNotandum:
        return ACounts.Task > 0 ? TSyncRefresh::Refresh : TSyncRefresh::None;
    case nviContact:
        return ACounts.ContactCategory > 0 || ACounts.Contact > 0 ? TSyncRefresh::Refresh : TSyncRefresh::None;
    case nviKnowledge:
        return ACounts.Knowledge > 0 ? TSyncRefresh::Refresh : TSyncRefresh::None;
    case nviDiary:
        return ACounts.Diary > 0 ? TSyncRefresh::Refresh : TSyncRefresh::None;
    case nviRemind:
        return ACounts.Remind > 0 ? TSyncRefresh::Refresh : TSyncRefresh::None;
    // Asks for a repaint whatever the counts, even when they are all zero.
    case nviRecycle:
        return TSyncRefresh::Repaint;
    default:
        return TSyncRefresh::None;
    }
}

QString ProposedBackupFileName(const QString& AAccountName, const QDate& ADate)
{
    return AAccountName + ADate.toString(QStringLiteral("yyyy-MM-dd"))
           + LoadResString(LanguageCtr_Public::sdxFormBackupDataFile) + QStringLiteral(".bak");
}

QString WithBakExtension(const QString& AFileName)
{
    if (AFileName.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive))
        return AFileName;
    return AFileName + QStringLiteral(".bak");
}

QString BackupFileFilter()
{
    return LoadResString(LanguageCtr_Public::sdxFormBackupDataFile) + QStringLiteral("(*.bak)|*.bak");
}

QString FileFilterToQt(const QString& AFilter)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    static const QRegularExpression ownPatterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs; a last text without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' '));
        const QRegularExpressionMatch own = ownPatterns.match(text);
        // Both sides are normalised before the comparison, so "Images (*.png,*.jpg)|*.png;*.jpg"
        // matches and becomes "Images (*.png *.jpg)" instead of naming its patterns twice.
        if (own.hasMatch()
            && own.captured(1).split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' ')) == patterns) {
            // The text names its patterns already: Qt reads them from there.
            text = text.left(own.capturedStart()) + QLatin1Char('(') + patterns + QLatin1Char(')');
        } else {
            // Also reached when the closing parenthesis holds something else: "Notes (old)|*.txt"
            // becomes "Notes (old) (*.txt)".
            text += QStringLiteral(" (") + patterns + QLatin1Char(')');
        }
        filters.append(text);
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace MainFormLogic
