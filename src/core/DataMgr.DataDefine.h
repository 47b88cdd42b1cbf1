#pragma once
// Coded values shared by the stores, the data managers and the windows.
// The numbers are the values stored in the databases and settings files;
// a value read from a file may lie outside the named members, so every
// enumeration has a fixed underlying type and readers handle other values.

// Kind of a Task row. A kind set holds bit n for the kind of value n.
enum TGTDType : int {
    gtdNone = 0,
    gtdFolder = 1,
    gtdProject = 2,
    gtdMeeting = 3,
    gtdInbox = 4,
    gtdAwait = 5,
    gtdTask = 6,
    gtdDelegation = 7,
    gtdNotandum = 8,
    gtdInboxCirculate = 9,
    gtdConnectList = 10,
};

// How the sub-tasks of a project are worked on.
enum TProjectType : int {
    pjtNone = 0,
    pjtSequence = 1,
    pjtParallel = 2,
    pjtSingle = 3,
};

// The urgent/important quadrant of a task.
enum TQuadrant : int {
    qudNone = 0,
    qudImportPressing = 1,
    qudImportNotPressing = 2,
    qudNotImportPressing = 3,
    qudNotImportNotPressing = 4,
};

// Status of a task. A status set holds bit n for the status of value n.
enum TProjectTaskStatus : int {
    tstNone = 0,
    tstNoBegin = 1,
    tstDoing = 2,
    tstPaus = 3,
    tstWaitForOther = 4,
    tstCompleted = 5,
    tstCancel = 6,
};

// Deadline state shown in the task lists; dnDays + N means N days left.
enum TDeLine : int {
    dnNone = 0,
    dnNoDeLine = 1,
    dnCompleted = 2,
    dnExpired = 3,
    dnToday = 4,
    dnDays = 5,
};

// Kind of a reminder, also the repetition kind of a recurring template.
enum TRemindType : int {
    rdtNone = 0,
    rdtTime = 1,
    rdtDay = 2,
    rdtWeek = 3,
    rdtMonth = 4,
    rdtYear = 5,
};

// Star rating of a contact.
enum TStarType : int {
    srNone = 0,
    srStar1 = 1,
    srStar2 = 2,
    srStar3 = 3,
    srStar4 = 4,
    srStar5 = 5,
};

// Whether saving an edit buffer inserts its row (efsNew) or updates it.
enum TEditFormState : int {
    efsNew = 0,
    efsEdit = 1,
};

// The kind of record a file attachment belongs to (Attachment.ForeignType).
enum TAttachmentForeignType : int {
    aftNone = 0,
    aftTask = 1,
    aftContact = 2,
    aftKnowledge = 3,
    aftDiary = 4,
};

// Kind of an item in the recycle bin.
enum TRecycleDataType : int {
    cdtTask = 0,
    cdtDream = 1,
    cdtRemind = 2,
    cdtContactCategory = 3,
    cdtContact = 4,
    cdtKnowledge = 5,
    cdtDiary = 6,
    cdtAttachment = 7,
};

// Minutes per row of the calendar's day view.
enum TCalendarTimeScale : int {
    cts60 = 0,
    cts30 = 1,
    cts15 = 2,
    cts10 = 3,
    cts6 = 4,
    cts5 = 5,
};
