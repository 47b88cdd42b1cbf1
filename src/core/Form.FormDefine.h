#pragma once
// Shared enumerations of the forms.
#include <QtGlobal>

// The nodes of the contact-record filter trees: next contact (lctNC and its
// windows), last contact (lctLC ...) and past contact (lctOC ...). lctNC,
// lctLC and lctOC head the three groups.
enum TContactConnectListNodeType : quint8 {
    lctNC,
    lctNCToday,
    lctNCTomrrow,
    lctNCNextThreeDays,
    lctNCNextSevenDays,
    lctNCThisMonth,
    lctNCNextMonth,
    lctLC,
    lctLCLastSevenDays,
    lctLCAWeekAgo,
    lctLCHalfMonthAgo,
    lctLCAMonthAgo,
    lctLCTwoMonthAgo,
    lctLCThreeMonthAgo,
    lctLCSixMonthAgo,
    lctLCOneYearAgo,
    lctLCNoRecord,
    lctOC,
    lctOCPastWeek,
    lctOCPastMonth,
    lctOCPastThreeMonth,
    lctOCPastSixMonth,
    lctOCPastYear,
};
