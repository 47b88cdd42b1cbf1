// What the program asks of the system and of the desktop shell.
#include "core/ShellTools.h"
#include "core/SystemTools.h"
#include "platform/IdleTime.h"
#include "platform/NetworkAdapter.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string S(const QString& text)
{
    return text.toStdString();
}

TEST(ShellTools, TypeNames)
{
    // The type name comes from the system, so the test asks only that there is one and compares no
    // fixed text.
    EXPECT_FALSE(GetShellTypeName("txt").isEmpty());
    EXPECT_EQ(GetShellTypeName(".txt"), GetShellTypeName("txt"));
    EXPECT_LE(GetShellTypeName("html").size(), 80);
}

// ---------------------------------------------------------------- system

TEST(SystemTools, IdleTimeComesFromTheInstalledSource)
{
    Platform::TFixedIdleTime idle(61000);
    Platform::SetIdleTime(&idle);
    EXPECT_EQ(GetIdleMilliseconds(), 61000u);
    idle.Set(5);
    EXPECT_EQ(GetIdleMilliseconds(), 5u);
    // The source lives on this test's stack, so the global pointer is reset before it goes.
    Platform::SetIdleTime(nullptr);
}

class TFakeAdapters : public Platform::INetworkAdapters {
public:
    // Adapter 0 has a six-byte address. Other numbers give an empty array, which GetMacAddress
    // turns into empty text.
    QByteArray HardwareAddress(int adapterNumber) const override
    {
        return adapterNumber == 0 ? QByteArray::fromHex("001a2b3c4dfe") : QByteArray();
    }
};

TEST(SystemTools, MacAddressAndTicks)
{
    TFakeAdapters adapters;
    Platform::SetNetworkAdapters(&adapters);
    EXPECT_EQ(S(GetMacAddress(0)), "00-1a-2b-3c-4d-fe");
    EXPECT_EQ(S(GetMacAddress(1)), "");
    Platform::SetNetworkAdapters(nullptr);

    const qint64 first = GetCpuTicks();
    // Strictly less: two readings in a row may not be equal.
    EXPECT_LT(first, GetCpuTicks());
}

TEST(SystemTools, RegistryKeysAreMissing)
{
    // The list starts with an entry to show that a failed read neither clears it nor adds to it.
    QStringList list{QStringLiteral("kept")};
    EXPECT_FALSE(ReadRegSubKeys(TRegRoot::CurrentUser, "Software", list));
    EXPECT_EQ(list, QStringList{"kept"});
    EXPECT_EQ(S(ReadRegString(TRegRoot::LocalMachine, "Software", "Value")), "");
}

} // namespace

TEST(ShellTools, TemplatesFolderFromTheUserDirectories)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Points the configuration folder at an empty temporary one, so the user's own user-dirs.dirs
    // has no effect. The home folder stays the real one.
    TestSupport::ScopedEnv env("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString home = QDir::homePath();
    EXPECT_EQ(UserTemplatesFolder(), home + "/Templates") << "no file: the default";
    // $HOME is expanded and an absolute path is taken as it is. The home folder itself and a
    // relative path give an empty result, while a file that names only another folder falls back
    // to the default.
    const struct {
        const char* Line;
        QString Folder;
    } cases[] = {
        {"XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"", home + "/Vorlagen"},
        {"XDG_TEMPLATES_DIR=\"/srv/tpl\"", "/srv/tpl"},
        {"XDG_TEMPLATES_DIR=\"$HOME/\"", ""},
        {"XDG_TEMPLATES_DIR=\"relative\"", ""},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"", home + "/Templates"},
    };
    for (const auto& c : cases) {
        QFile file(config.filePath("user-dirs.dirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("# xdg-user-dirs\n") + c.Line + "\n");
        // Closing flushes the text to disk before UserTemplatesFolder reads the file.
        file.close();
        EXPECT_EQ(UserTemplatesFolder(), c.Folder) << c.Line;
    }
}
