#pragma once
// TFileError: a file or folder the program could not write or read.
#include <QString>

#include <stdexcept>

// A file or folder the program could not write or read, with the system's
// reason (an errno value; 0 when the system gave none): the user is told
// what happened to which file in the interface language (UserErrorText), the
// log gets what() ("<what> \"<file>\": <detail, else the system's text>").
class TFileError : public std::runtime_error {
public:
    enum TOperation { foRead, foWrite };
    TFileError(TOperation operation, const QString& what, const QString& fileName, int systemError,
               const QString& detail = {});
    TOperation Operation() const { return FOperation; }
    const QString& FileName() const { return FFileName; }
    int SystemError() const { return FSystemError; }

protected:
    // A failure of no one file and without a reason of the system: what()
    // is the message, and the user is told it as it stands.
    explicit TFileError(const QString& message);

private:
    TOperation FOperation;
    QString FFileName;
    int FSystemError;
};
