#pragma once
// The key list is shared by every store library and lives in the core
// (core/SQLite.KeyList.h); units that still name this header reach it here.
#include "core/SQLite.KeyList.h"
