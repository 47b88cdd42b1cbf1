#pragma once
// Option: the getter of a caption the user names in the contact options,
// for the edit pages' field labels (empty while no options are loaded).
#include "contacts/store/ContactOptions.h"

inline auto Option(QString TContactOptions::*AMember)
{
    return [AMember](const TContactOptions* o) { return o ? o->*AMember : QString(); };
}
