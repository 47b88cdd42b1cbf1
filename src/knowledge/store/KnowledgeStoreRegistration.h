#pragma once
// What the knowledge base's store adds to the data centre, in one place:
// the managers of the slots dmKnowledge, dmDiary, dmDream and
// dmKnowledgeTree, the order-index repair of the knowledge databases at
// loading, the reloads after a restore replaced an account's files, and
// the documents the inbox's items become (InboxKnowledgeDocuments.h).
// The program calls RegisterKnowledgeStore once, before the data centre is
// made. The loading window belongs to the window side: the program
// registers the two steps below there (the dreams at their own position,
// the knowledge tree's states after the other three trees).
#include <functional>

void RegisterKnowledgeStore();

struct TKnowledgeLoadSteps {
    std::function<void()> LoadDream;         // the shared dream cache, both accounts
    std::function<void()> LoadKnowledgeTree; // the knowledge tree's expanded nodes
};
TKnowledgeLoadSteps KnowledgeLoadSteps();
