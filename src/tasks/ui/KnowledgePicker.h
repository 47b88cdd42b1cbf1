#pragma once
// The picker of a knowledge node that the inbox's "转为知识" asks for the
// parent of the new documents. The knowledge windows register it; while
// none is registered the command is not offered.
//
// The picker shows the tree of the given account with the given node
// selected (an empty key: none) and answers true on OK with the chosen
// node: its key (an account root's ID for a root), its caption and its
// account, which may differ from the one asked for after the picker's
// refresh showed both accounts. Main thread only.
#include <QString>

#include <functional>

class QWidget;

struct TKnowledgePick {
    bool CloudAccount = true;
    QString KnowledgeID;
    QString Subject;
};

using TKnowledgePicker = std::function<bool(bool ACloudAccount, QWidget* AHandle, TKnowledgePick& APick)>;

// The registered picker; empty while none is.
TKnowledgePicker& KnowledgePicker();
