#pragma once
// THealthRemind: the arithmetic of the break reminder (health tips). The
// reminder module feeds it one minute at a time with the user's idle time;
// it answers the text of the break pop-up when one is due.
//
// - A minute with input in the last 60 seconds is a minute of use (the work
//   count grows, the rest count starts again); any other minute is a minute
//   of rest. Resting for RestTime minutes in a row ends the run of use.
// - The pop-up is due after every WorkTime minutes of use in one run.
// - Work times below 1 minute never make a pop-up (the file may hold 0,
//   which must not divide by zero); a rest time below 1 minute counts as 1,
//   since a zero rest time would end every run at once and show the pop-up
//   every minute.
//
// No clock, no options: the caller passes both.
#include <QString>
#include <QtGlobal>

#include <optional>

class THealthRemind {
public:
    // One minute's check: the pop-up's text when it is due now.
    std::optional<QString> Minute(int AWorkTime, int ARestTime, quint32 AIdleMilliseconds);

    // The pop-up's text after that many minutes of use:
    // "你已经连续使用电脑 1 小时 30 分钟，离开电脑五分钟，深呼吸10次活动一下身体。"
    static QString Text(int AWorkMinutes);

    int WorkCount() const { return FWorkCount; }
    int RestCount() const { return FRestCount; }

    // Idle stretches up to this long still count as use.
    static constexpr quint32 ActiveIdleMilliseconds = 60000;

private:
    int FWorkCount = 0;
    int FRestCount = 0;
};
