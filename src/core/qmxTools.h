#pragma once
// General utilities shared by every part of the program: texts, GUIDs,
// files and folders, the program folder and the network adapter.
#include <QString>

// A new GUID as 38 upper-case characters with braces and hyphens.
QString NewGuidStr();

// True when the text starts with "{", ends with "}", is as long as a text of
// NewGuidStr and parses as a GUID.
bool IsGuidStr(const QString& text);

// The hardware address of the given adapter as six two-digit lower-case
// hexadecimal bytes joined by hyphens; empty when there is no such adapter.
QString GetMacAddress(int adapterNumber);

// The program folder (the application home) with a trailing separator.
QString GetAppDir();

// Sets the program folder; a trailing separator is added when missing.
void SetAppDir(const QString& folder);
