#pragma once
// CloudAccountField: the name of the flag field a dataset holding rows of
// both accounts carries beside the stored columns (true for a cloud row).
#include <QString>

inline const QString CloudAccountField = QStringLiteral("CloudAccount");
