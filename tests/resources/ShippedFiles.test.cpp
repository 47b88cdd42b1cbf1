// Files shipped beside the program that the start-up self-check requires,
// and the empty-document template.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

QByteArray ReadShipped(const QString& name)
{
    QFile file(QDir(TestSupport::ShippedDir()).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    return file.readAll();
}

} // namespace

TEST(ShippedFiles, EveryRequiredFileExistsAndIsNotEmpty)
{
    const char* const required[] = {
        "Data/Local/Task.db", "Data/Local/Knowledge.db", "Data/Local/Attachment.db",
        "Data/Cloud/Task.db", "Data/Cloud/Knowledge.db", "Data/Cloud/Attachment.db",
        "Config/Config.db", "Config/CloudSync.db",
        "Config/GlobalCity.xml", "Config/City.xml", "Config/HTMLTemplate.html",
    };
    const QDir shipped(TestSupport::ShippedDir());
    for (const char* name : required) {
        const QFileInfo info(shipped.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(info.isFile()) << name;
        EXPECT_GT(info.size(), 0) << name;
    }
}

// The template is copied as the file of every new document and wraps
// converted plain text: a complete UTF-8 page with a title, a body editable by
// its own markup and the "<div></div>" that receives the text.
TEST(ShippedFiles, HtmlTemplateIsACompleteEditableUtf8Page)
{
    const QByteArray bytes = ReadShipped(QStringLiteral("Config/HTMLTemplate.html"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "document files carry no byte-order mark";

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    ASSERT_FALSE(decoder.hasError()) << "not valid UTF-8";

    const auto has = [&](const char* pattern) {
        return QRegularExpression(QString::fromUtf8(pattern),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption)
            .match(text).hasMatch();
    };
    EXPECT_TRUE(has("^<!DOCTYPE html>"));
    EXPECT_TRUE(has("<html[^>]*>.*<head[^>]*>.*<title>[^<]*</title>.*</head>.*<body[^>]*>.*</body>\\s*</html>\\s*$"));
    EXPECT_TRUE(has("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(has("<body[^>]*\\scontenteditable(=\"true\")?[\\s>]"));
    EXPECT_TRUE(text.contains(QStringLiteral("<div></div>")));
}
