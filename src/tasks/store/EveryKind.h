#pragma once
// EveryKind: the set of every kind a Task row can be (0 to 10), for loads
// and selections whose rows are chosen by something else than their kind.
#include "tasks/store/DataMgr.TaskDefine.h"

inline constexpr TGTDTypeSet EveryKind = (1u << 11) - 1;
