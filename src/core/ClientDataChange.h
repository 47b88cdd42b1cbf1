#pragma once
// The local-change mark: set by every local write that stamps a row for the
// next synchronisation (ClientModify 1), cleared by the synchronisation
// run, read by the cloud-sync timer to decide whether a run is due.
//
// Table classes raise the mark through MarkClientDataChange without knowing
// who keeps it; the data centre installs itself as the keeper while it is
// the program's (SetDataMgrCenter). Without a keeper the call does
// nothing, so table classes run in tests that make no centre.
//
// Main thread only, like the writes that raise it; the write count may be
// read from any thread.
#include <cstdint>

class IClientDataChange {
public:
    virtual ~IClientDataChange() = default;
    virtual void SetClientDataChange(bool value) = 0;
};

// Installs the keeper of the mark (not owned); nullptr removes it.
void SetClientDataChangeKeeper(IClientDataChange* keeper);

// Marks local data as changed on the keeper, when there is one, and raises
// the write count (also without a keeper).
void MarkClientDataChange();

// How many times MarkClientDataChange ran in this process. The
// synchronisation run notes it when it makes the upload file and clears the
// mark only when it has not moved since: an edit made during the run still
// starts the next one.
std::uint64_t ClientDataChangeCount();

// Told by a synchronisation run as it begins to read the rows it uploads;
// UploadsBegun counts those runs in this process. A write that takes
// back a row before any run read it (a row made to be typed into and
// left empty) can tell from it that no server holds the row.
void NoteUploadBegun();
std::uint64_t UploadsBegun();
