#pragma once
// What the knowledge windows add to the program, in one place: the
// knowledge workspace of the navigation item "knowledge", the diary
// workspace of "diary", the dream panel of the task workspaces
// (DreamPanelFactory()), the knowledge
// picker that the inbox's "转为知识" asks (KnowledgePicker()), and the
// start-up tips window of the main window's first-show timer. The program
// calls this once, before the main window is made.
void RegisterKnowledgeWindows();
