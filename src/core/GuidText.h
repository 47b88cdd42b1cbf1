#pragma once
// GUIDs as texts: the keys of records, temporary folders and hot-key atoms
// are GUIDs written with braces, hyphens and upper-case digits.
#include <QString>

// A new GUID as 38 upper-case characters with braces and hyphens.
QString NewGuidStr();

// True when the text starts with "{", ends with "}", is as long as a text of
// NewGuidStr and parses as a GUID.
bool IsGuidStr(const QString& text);
