#pragma once
// Collects the complaints of QAbstractItemModelTester (warning mode), so
// that a broken model fails the test instead of ending the binary. The
// model tests of every layer, from the dataset's models to the task trees
// and the list frames, read it after driving a model.
#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

namespace TestSupport {

class TModelTestLog {
public:
    TModelTestLog()
    {
        Messages().clear();
        FPrevious = qInstallMessageHandler(&Handler);
    }
    ~TModelTestLog() { qInstallMessageHandler(FPrevious); }
    TModelTestLog(const TModelTestLog&) = delete;
    TModelTestLog& operator=(const TModelTestLog&) = delete;
    static QStringList& Messages()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest"))
            Messages() << text;
    }
    QtMessageHandler FPrevious;
};

} // namespace TestSupport
