// Every interface text the program's code names exists: declared by its group,
// entered in the repository and given a Chinese text at start. Scans the
// source tree for uses of the form LanguageCtr_<Group>::<name>.
#include "core/texts/Language.DevChinese.h"
#include "TestSupport.h"
#include "core/texts/TextGroups.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString ReadFile(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty file look alike to the callers: both give an empty text.
    // ReadGroupSource relies on this when it takes an empty header to mean that the group does not
    // exist.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Texts declared but, by design, not entered: read directly with their stored
// wording (the Chinese attachment-folder name and the blood-type list).
const QSet<QString> DirectlyReadTexts = {
    QStringLiteral("LanguageCtr_DataMgr::sdxAttachDirectoryNameZh"),
    QStringLiteral("LanguageCtr_Public::sdxFormDefaultBloodType"),
};

// Entered texts stored in Chinese, given no Chinese text.
const QSet<QString> StoredInChinese = {
    QStringLiteral("LanguageCtr_DataMgr::sdxProjectDirName"),
    QStringLiteral("LanguageCtr_DataMgr::sdxGlobalDirName"),
};

// What one group's two source files say about it. TextIdentifiers comes from the unit and Header
// is the raw text of the header, so a name that is not a text can still be looked up there.
struct TGroupSource {
    bool Found = false;
    QHash<QString, QString> TextIdentifiers; // C++ name -> identifier
    QString Header;                          // declarations
};

// Reads a group's header and unit: the C++ names of its texts with their
// identifiers, and the header for the group's other declarations.
TGroupSource ReadGroupSource(const QString& textsDir, const QString& group)
{
    QString unit = group;
    // This one group has a dot in its file name where its C++ name has an underscore. For the
    // LanguageCtr_ groups nothing is replaced and the name is the file name.
    unit.replace(QStringLiteral("Language_DevChinese"), QStringLiteral("Language.DevChinese"));
    TGroupSource source;
    source.Header = ReadFile(textsDir + QLatin1Char('/') + unit + QStringLiteral(".h"));
    source.Found = !source.Header.isEmpty();
    // Captures the C++ name and the first quoted string after the opening brace, which is the
    // identifier. The backslash before the last quote keeps the bracket and quote from ending the
    // raw string early.
    static const QRegularExpression definition(QStringLiteral(R"(const\s+TResStringRec\s+(\w+)\s*\{\s*"([^"]*)\")"));
    auto it = definition.globalMatch(ReadFile(textsDir + QLatin1Char('/') + unit + QStringLiteral(".cpp")));
    while (it.hasNext()) {
        const auto m = it.next();
        source.TextIdentifiers.insert(m.captured(1), m.captured(2));
    }
    return source;
}

std::span<const TResStringRec* const> EnteredTexts(const QString& group)
{
    // Language_DevChinese is asked directly, the other groups through the list of TextGroups. An
    // unknown group gives an empty span, so the caller finds no entry and reports the text as not
    // entered.
    if (group == QLatin1String("Language_DevChinese"))
        return Language_DevChinese::Texts();
    for (const auto& g : TextGroups()) {
        if (group == QLatin1String(g.Name))
            return g.Texts();
    }
    return {};
}

} // namespace

TEST(TextUses, EveryUsedTextIsDeclaredEnteredAndChinese)
{
    const QString sourceDir = TestSupport::SourceDir();
    ASSERT_FALSE(sourceDir.isEmpty()) << "DAYMARK_SOURCE_DIR is not set";
    const QString textsDir = sourceDir + QStringLiteral("/src/core/texts");
    // Must come before the scan, because the last checks in the loop ask for the Chinese text of
    // each entered record.
    SetChineseTexts();

    static const QRegularExpression use(QStringLiteral(R"(\b(LanguageCtr_\w+|Language_DevChinese)::(\w+)\b)"));
    QHash<QString, TGroupSource> groups;
    int uses = 0;
    QDirIterator files(sourceDir + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        auto it = use.globalMatch(ReadFile(path));
        while (it.hasNext()) {
            const auto m = it.next();
            const QString group = m.captured(1);
            const QString name = m.captured(2);
            // The place shown in a failure: the path relative to the source folder and the matched
            // use. With the source folder /s, the file /s/src/a.cpp is shown as src/a.cpp.
            const QString where = path.mid(sourceDir.size() + 1) + QStringLiteral(": ") + m.captured(0);
            // Each group's files are read once, at its first use; later uses take the stored
            // result. An unknown group is stored too, with Found false, and is reported again at
            // each of its uses.
            if (!groups.contains(group))
                groups.insert(group, ReadGroupSource(textsDir, group));
            const TGroupSource& source = groups[group];
            EXPECT_TRUE(source.Found) << where.toStdString() << ": no such text group";
            if (!source.Found)
                continue;
            ++uses;
            const auto text = source.TextIdentifiers.constFind(name);
            if (text == source.TextIdentifiers.constEnd()) {
                // Not a text: must be another declaration of the group (a routine).
                EXPECT_TRUE(source.Header.contains(QRegularExpression(QStringLiteral(R"(\b%1\s*\()").arg(name))))
                    << where.toStdString() << ": not declared";
                continue;
            }
            const QString qualified = group + QStringLiteral("::") + name;
            if (DirectlyReadTexts.contains(qualified))
                continue;
            // The C++ name cannot be seen at run time, so the record is found by the identifier
            // that the unit's source gives for that name.
            const TResStringRec* entered = nullptr;
            for (const TResStringRec* t : EnteredTexts(group)) {
                if (QLatin1String(t->Identifier) == text.value())
                    entered = t;
            }
            EXPECT_NE(entered, nullptr) << where.toStdString() << ": not entered in the repository";
            if (!entered)
                continue;
            if (!StoredInChinese.contains(qualified)) {
                EXPECT_TRUE(cxHasResourceString(*entered)) << where.toStdString() << ": no Chinese text";
                EXPECT_FALSE(LoadResString(*entered).isEmpty()) << where.toStdString() << ": empty Chinese text";
            }
        }
    }
    // Without this a scan that matched nothing, for example in an empty folder, would pass.
    EXPECT_GT(uses, 0);
}

// Looks from the other side: a group whose header offers Texts() must be in TextGroups, even when
// no code uses it yet.
TEST(TextUses, EveryGroupWithTextsIsEntered)
{
    const QString sourceDir = TestSupport::SourceDir();
    ASSERT_FALSE(sourceDir.isEmpty()) << "DAYMARK_SOURCE_DIR is not set";
    QSet<QString> entered;
    for (const auto& g : TextGroups())
        entered.insert(QLatin1String(g.Name));
    QDirIterator headers(sourceDir + QStringLiteral("/src/core/texts"), {QStringLiteral("LanguageCtr_*.h")}, QDir::Files);
    while (headers.hasNext()) {
        const QString path = headers.next();
        // A header without this exact declaration has no texts to enter and is passed over. The
        // match is on the literal wording, so a declaration spaced differently would be passed
        // over too.
        if (!ReadFile(path).contains(QStringLiteral("TResStringRec* const> Texts()")))
            continue;
        const QString group = QFileInfo(path).completeBaseName();
        EXPECT_TRUE(entered.contains(group)) << group.toStdString() << " has texts but is not entered at start";
    }
}
