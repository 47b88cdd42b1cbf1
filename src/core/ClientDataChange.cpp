#include "core/ClientDataChange.h"

namespace {

IClientDataChange* Keeper = nullptr;

} // namespace

void SetClientDataChangeKeeper(IClientDataChange* keeper)
{
    Keeper = keeper;
}

void MarkClientDataChange()
{
    if (Keeper)
        Keeper->SetClientDataChange(true);
}
