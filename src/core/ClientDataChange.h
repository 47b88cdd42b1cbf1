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
// Main thread only, like the writes that raise it.

class IClientDataChange {
public:
    virtual ~IClientDataChange() = default;
    virtual void SetClientDataChange(bool value) = 0;
};

// Installs the keeper of the mark (not owned); nullptr removes it.
void SetClientDataChangeKeeper(IClientDataChange* keeper);

// Marks local data as changed on the keeper, when there is one.
void MarkClientDataChange();
