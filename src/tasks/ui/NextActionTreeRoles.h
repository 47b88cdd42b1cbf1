#pragma once
// The item data roles of the next-action panes' trees: the node's kind, the
// context (tree by context) or quadrant (tree by quadrant) and the account.
#include <Qt>

enum TRole : int { KindRole = Qt::UserRole + 1, ContextRole, QuadrantRole = ContextRole, AccountRole };
