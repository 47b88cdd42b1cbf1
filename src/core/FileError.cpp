/*
 * Formats the whole message at construction, while the operation, name and errno value are stored
 * beside it unformatted.
 */
#include "core/FileError.h"

#include "core/PrintableText.h"

#include <cstring>

// A given detail wins over the errno text, and "failed" stands in when both are absent. One arg()
// call fills all three places at once, so a "%3" inside a file name is not substituted again.
TFileError::TFileError(TOperation operation, const QString& what, const QString& fileName, int systemError,
                       const QString& detail)
    : std::runtime_error(QStringLiteral("%1 \"%2\": %3")
                             .arg(what, Printable(fileName),
                                  !detail.isEmpty() ? detail
                                  : systemError     ? QString::fromLocal8Bit(std::strerror(systemError))
                                                    : QStringLiteral("failed"))
                             .toStdString()),
      FOperation(operation), FFileName(fileName), FSystemError(systemError)
{
}

// FileName() stays empty here, and Operation() reports foWrite whatever the message says.
TFileError::TFileError(const QString& message)
    : std::runtime_error(message.toStdString()), FOperation(foWrite), FSystemError(0)
{
}
