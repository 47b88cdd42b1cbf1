#pragma once
// RegisterInboxKnowledgeDocuments: the knowledge base's side of the inbox's
// conversion of items into documents. The conversion runs in the task
// store (tasks/store/SQLite.Inbox.h: journal, order of the commits, taking
// back), which lies below the knowledge base and so cannot name its table
// or its edit buffer; this fills InboxKnowledgeHooks() with them: the live
// check of the target document, the plain row writes, the deletion that
// takes them back, and the announcement of each new document through a new
// document's buffer (the knowledge model then shows it).
//
// RegisterKnowledgeStore calls it; a second call changes nothing. Main
// thread only.
void RegisterInboxKnowledgeDocuments();
