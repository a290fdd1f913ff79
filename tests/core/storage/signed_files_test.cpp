// Writing signed files: a new file never takes the place of an existing one, and a write that fails
// midway (a full disk, a file-size limit) leaves neither a truncated file under the final name nor a
// temporary file, and reports the system's own reason.
#include "core/storage/signed_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "core/platform/file_system.h"
#include "support/test_env.h"

using namespace velmora;

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Files of this process may not grow past `bytes` while the object lives (a write past it fails with
// EFBIG, as a write to a full disk fails with ENOSPC).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_old);
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = _old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
};

}  // namespace

TEST(SignedFiles, ANewFileNeverReplacesOneAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString target = dir.filePath("contract-signed.pdf");
    test::writeFile(target, "mine");
    EXPECT_FALSE(signed_files::writeNew(target, "signed"));
    EXPECT_EQ(test::readFile(target), "mine");
    EXPECT_EQ(signed_files::writeUnderFreeName(target, "signed"), dir.filePath("contract-signed-1.pdf"));
    EXPECT_EQ(test::readFile(dir.filePath("contract-signed-1.pdf")), "signed");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"contract-signed-1.pdf", "contract-signed.pdf"}));

    // The move into place decides: a file that appears under the name first is kept.
    test::writeFile(dir.filePath("ready.tmp"), "new");
    test::writeFile(dir.filePath("taken.pdf"), "theirs");
    QString reason;
    EXPECT_EQ(platform::moveWithoutReplacing(dir.filePath("ready.tmp"), dir.filePath("taken.pdf"), &reason),
              platform::MoveOutcome::targetExists);
    EXPECT_EQ(test::readFile(dir.filePath("taken.pdf")), "theirs");
    EXPECT_EQ(platform::moveWithoutReplacing(dir.filePath("ready.tmp"), dir.filePath("free.pdf"), &reason),
              platform::MoveOutcome::moved);
    EXPECT_EQ(test::readFile(dir.filePath("free.pdf")), "new");
    EXPECT_FALSE(QFile::exists(dir.filePath("ready.tmp")));

    EXPECT_TRUE(signed_files::writeNew(dir.filePath("copy.pdf"), "x", signed_files::Access::userOnly));
    EXPECT_EQ(test::unixPermissions(dir.filePath("copy.pdf")), 0600);
}

TEST(SignedFiles, AWriteThatFailsMidwayLeavesNoTruncatedFile) {
    QTemporaryDir dir;
    const QByteArray large(1 << 20, 'S');
    test::writeFile(dir.filePath("chosen.pdf"), "old");
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"writeNew", [&] { signed_files::writeNew(dir.filePath("new.pdf"), large); }},
        {"writeUnderFreeName", [&] { signed_files::writeUnderFreeName(dir.filePath("chosen.pdf"), large); }},
        {"writeReplacing", [&] { signed_files::writeReplacing(dir.filePath("chosen.pdf"), large); }},
    };
    for (const Case& c : cases) {
        std::string reason;
        {
            FileSizeLimit limit(64 * 1024);
            try {
                c.write();
            } catch (const std::runtime_error& e) {
                reason = e.what();
            }
        }
        EXPECT_NE(reason.find("File too large"), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(filesIn(dir.path()), QStringList{"chosen.pdf"}) << c.name;
        EXPECT_EQ(test::readFile(dir.filePath("chosen.pdf")), "old") << c.name;
    }
}
