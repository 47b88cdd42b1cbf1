#pragma once
// What the program asks of the system: idle time, memory trimming, the
// network adapter's address, error texts, a strictly increasing tick, and
// the registry readers, which find no registry on this platform.
#include <QString>
#include <QStringList>

// Milliseconds since the last user input (0 when the platform cannot tell).
quint32 GetIdleMilliseconds();

// Gives freed heap memory back to the system.
void TrimWorkingSet();

// Root keys of the registry readers.
enum class TRegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// There is no registry on this platform: every key is missing, so the
// readers give their answer for a missing key (empty text; False).
QString ReadRegString(TRegRoot root, const QString& keyPath, const QString& valueName);
QString ReadRegMultiString(TRegRoot root, const QString& keyPath, const QString& valueName);
bool ReadRegSubKeys(TRegRoot root, const QString& keyPath, QStringList& list);

// The hardware address of the given adapter as six two-digit lower-case
// hexadecimal bytes joined by hyphens; empty when there is no such adapter.
QString GetMacAddress(int adapterNumber);

// The system's message text for the calling thread's last error (errno).
QString GetLastErrorText();

// A number that differs from call to call (strictly increasing).
qint64 GetCpuTicks();
