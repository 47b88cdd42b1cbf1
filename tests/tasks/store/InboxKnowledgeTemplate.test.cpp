// Turning an inbox item into knowledge puts its remark into the document
// template; a template without the place for it stops the conversion
// before anything is written, so the item and its text stay in the inbox.
#include "InboxFixture.h"

#include <QFile>

using namespace InboxFixture;

namespace {

class InboxKnowledgeTemplate : public TInboxTest {};

TEST_F(InboxKnowledgeTemplate, ATemplateWithoutAPlaceForTheTextLeavesTheItemInTheInbox)
{
    SeedAccount();
    Inbox().LoadInbox(true);
    TakeLog();
    const QString templateFile = Home.filePath(QStringLiteral("Config/HTMLTemplate.html"));
    {
        QFile file(templateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<!DOCTYPE html><html><head><title></title></head><body><p>no place</p></body></html>");
    }
    const QString before = AllTables();

    // I2 has no summary: its remark goes into the template. I1 has one and
    // would not need the template, but goes with it in one conversion.
    try {
        Inbox().InboxToKnowledge(true, QString(), {"I1", "I2"});
        ADD_FAILURE() << "the conversion went on without the remark's place";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("HTMLTemplate.html"))) << e.what();
    }
    EXPECT_EQ(AllTables(), before) << "nothing was written";
    EXPECT_EQ(Text(InboxKeys()), Text({"I1", "I1b", "I2", "I3"}));
    EXPECT_EQ(Text(Log.filter(QStringLiteral("knowledge "))), "");
}

} // namespace
