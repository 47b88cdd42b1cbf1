/*
 * Keeps two counters, minutes of use and minutes of rest, fed by the idle time of each minute, and
 * words the break pop-up when a run of use reaches a multiple of the work time.
 */
#include "tasks/store/Remind.Health.h"

#include "core/texts/LanguageCtr_Form.h"

#include <algorithm>

namespace {

QString WithNumber(const TResStringRec& AText, int AValue)
{
    return LoadResString(AText).replace(QStringLiteral("%d"), QString::number(AValue));
}

} // namespace

std::optional<QString> THealthRemind::Minute(int AWorkTime, int ARestTime, quint32 AIdleMilliseconds)
{
    if (AIdleMilliseconds <= ActiveIdleMilliseconds) {
        ++FWorkCount;
        FRestCount = 0;
    } else {
        ++FRestCount;
    }
    if (FRestCount >= std::max(ARestTime, 1))
        FWorkCount = 0;
    // During a short rest the work count stands still, at 60 say, and 60 % 60 is 0 each time; the
    // rest test keeps the pop-up from coming back in those minutes.
    if (AWorkTime < 1 || FRestCount != 0 || FWorkCount % AWorkTime != 0)
        return std::nullopt;
    return Text(FWorkCount);
}

QString THealthRemind::Text(int AWorkMinutes)
{
    using namespace LanguageCtr_Form;
    QString text = WithNumber(sdxFormHearthHour, AWorkMinutes / 60);
    if (AWorkMinutes % 60 > 0)
        text += WithNumber(sdxFormHearthMinute, AWorkMinutes % 60);
    return text + LoadResString(sdxFormHearthHint);
}
