// The finder channel's host side: "openAs" from the program's own arguments, "openFinder" showing an
// existing folder or a file's folder (never opening the file), the host's calls reaching the interface's
// handler.
#include "core/platform/finder_channel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/test_env.h"

using namespace velmora;
using velmora::test::runTask;

TEST(FinderChannelTest, OpenAsAnswersTheFileTheProgramWasStartedWith) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.pdf");
    test::writeFile(file, "%PDF-1.4");
    const QString named = dir.filePath("report=final.pdf");
    test::writeFile(named, "%PDF-1.4");
    struct Case {
        QStringList arguments;
        QVariant expected;
    };
    const Case cases[] = {
        {{}, QVariant()},
        {{file}, file},
        {{dir.filePath("missing.pdf"), file}, file},
        {{dir.path()}, dir.path()},  // a folder is handed over, to be refused with its code
        {{dir.filePath("missing.pdf")}, dir.filePath("missing.pdf")},  // so is a path that names nothing
        {{"tenant=" + file, "code=1"}, QVariant()},                    // launch parameters are never files
        {{"code=1", named}, named},  // a file is a file, whatever its name holds
    };
    for (const Case& c : cases) {
        FinderChannel channel;
        channel.setStartArguments(c.arguments);
        EXPECT_EQ(runTask(channel.invokeMethod("openAs", {})), c.expected)
            << c.arguments.join(' ').toStdString();
    }
}

TEST(FinderChannelTest, OpenFinderShowsAFolderOrTheFolderOfAFileAndNeverRunsTheFile) {
    QTemporaryDir dir;
    // A file that leaves a mark when it is run or opened by a program that runs it.
    const QString script = dir.filePath("run-me.sh");
    test::writeFile(script, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FinderChannel channel;
    QStringList opened;
    channel.setFolderOpenerForTests([&](const QString& folder) {
        opened << folder;
        return true;
    });
    const QString folder = QFileInfo(dir.path()).absoluteFilePath();
    EXPECT_EQ(runTask(channel.invokeMethod("openFinder", dir.path())), QVariant(true));
    EXPECT_EQ(runTask(channel.invokeMethod("openFinder", script)), QVariant(true));
    EXPECT_EQ(runTask(channel.invokeMethod("openFinder", dir.filePath("nope"))), QVariant(false));
    EXPECT_EQ(runTask(channel.invokeMethod("openFinder", QString())), QVariant(false));
    EXPECT_EQ(opened, (QStringList{folder, folder}));
    EXPECT_FALSE(QFile::exists(dir.filePath("ran")));
}

TEST(FinderChannelTest, UnknownMethodFailsWithACode) {
    FinderChannel channel;
    auto failureCode = [&]() -> QCoro::Task<QString> {
        try {
            auto call = channel.invokeMethod("format", {});
            co_await std::move(call);
        } catch (const HostChannelException& e) {
            co_return e.code();
        }
        co_return QString();
    };
    EXPECT_EQ(runTask(failureCode()), "CHANNEL.UNKNOWN");
}

TEST(FinderChannelTest, HostCallsReachTheLastHandler) {
    FinderChannel channel;
    channel.deliver("setFileName", "ignored without a handler");
    QStringList calls;
    channel.setMethodCallHandler([&](const QString& method, const QVariant& argument) {
        calls << method + ":" + argument.toString();
    });
    channel.deliver("setFileName", "/tmp/a.pdf");
    channel.deliver("setFileLoaded", QByteArray("bytes"));
    EXPECT_EQ(calls, (QStringList{"setFileName:/tmp/a.pdf", "setFileLoaded:bytes"}));
    EXPECT_EQ(FinderChannel::instance().name(), "it.kelvaro.dranvik/finder");
}
