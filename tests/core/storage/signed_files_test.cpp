// Writing signed files: a new file never takes the place of an existing one, and a write that fails
// midway (a full disk, a file-size limit) leaves neither a truncated file under the final name nor a
// temporary file, and reports the system's own reason.
#include "core/storage/signed_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <limits>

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

// A disk that refuses what FAT and exFAT mounted through FUSE refuse (copying permissions, the rename that
// never replaces, hard links): each way of saving still writes, a new file still never replaces one, and
// a file the user protected from writing is still refused.
TEST(SignedFiles, SavesOnADiskThatRefusesPermissionsRenamesAndLinks) {
    QTemporaryDir dir;
    platform::setFileSystemLimitsForTests(
        {.refusePermissions = true, .refuseNoReplaceRename = true, .refuseLinks = true});
    struct Reset {
        ~Reset() { platform::setFileSystemLimitsForTests({}); }
    } reset;

    EXPECT_TRUE(signed_files::writeNew(dir.filePath("new.pdf"), "signed"));
    EXPECT_EQ(test::readFile(dir.filePath("new.pdf")), "signed");
    EXPECT_FALSE(signed_files::writeNew(dir.filePath("new.pdf"), "other"));
    EXPECT_EQ(test::readFile(dir.filePath("new.pdf")), "signed");
    EXPECT_EQ(signed_files::writeUnderFreeName(dir.filePath("new.pdf"), "again"), dir.filePath("new-1.pdf"));
    EXPECT_EQ(test::readFile(dir.filePath("new-1.pdf")), "again");

    test::writeFile(dir.filePath("chosen.pdf"), "old");
    QFile::setPermissions(dir.filePath("chosen.pdf"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    signed_files::writeReplacing(dir.filePath("chosen.pdf"), "replaced");
    EXPECT_EQ(test::readFile(dir.filePath("chosen.pdf")), "replaced");

    // The temporaries went; only the files saved are there.
    EXPECT_EQ(filesIn(dir.path()), QStringList({"chosen.pdf", "new-1.pdf", "new.pdf"}));

    // A file protected from writing is not replaced (checked as the user sees it, also where permissions
    // do not stop this process).
    if (::geteuid() != 0) {
        test::writeFile(dir.filePath("locked.pdf"), "keep");
        QFile::setPermissions(dir.filePath("locked.pdf"), QFile::ReadOwner);
        EXPECT_THROW(signed_files::writeReplacing(dir.filePath("locked.pdf"), "no"), std::runtime_error);
        EXPECT_EQ(test::readFile(dir.filePath("locked.pdf")), "keep");
    }
}

// A file that is replaced keeps its mode, also on a disk that refuses to change permissions (a share where
// colleagues read the signed file); never wider either. A new file gets what the person's umask gives; the
// user values' store stays the user's alone.
TEST(SignedFiles, AReplacedFileKeepsItsModeANewOneTakesTheUmask) {
    struct Umask {
        explicit Umask(mode_t mask) : old(::umask(mask)) {}
        ~Umask() { ::umask(old); }
        mode_t old;
    };
    struct Reset {
        ~Reset() { platform::setFileSystemLimitsForTests({}); }
    } reset;
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "permissions refused" : "permissions kept");
        platform::setFileSystemLimitsForTests({.refusePermissions = refuse});
        QTemporaryDir dir;
        const Umask mask(022);
        for (const int mode : {0644, 0640, 0600, 0664}) {
            const QString path = dir.filePath(QStringLiteral("contract-%1.pdf").arg(mode, 0, 8));
            test::writeFile(path, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
            signed_files::writeReplacing(path, "signed");
            EXPECT_EQ(test::readFile(path), "signed");
            // Within the umask where the disk refuses: 0664 becomes 0644 there.
            EXPECT_EQ(test::unixPermissions(path), refuse ? (mode & ~022) : mode) << std::oct << mode;
        }
        for (const mode_t umask : {mode_t(022), mode_t(027)}) {
            const Umask newMask(umask);
            const QString path = dir.filePath(QStringLiteral("new-%1.pdf").arg(umask, 0, 8));
            ASSERT_TRUE(signed_files::writeNew(path, "signed"));
            EXPECT_EQ(test::unixPermissions(path), 0666 & ~umask) << std::oct << umask;
        }
        const QString store = dir.filePath("store.json");
        test::writeFile(store, "{}");
        ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0644), 0);
        signed_files::writeReplacing(store, "{\"a\":1}", signed_files::Access::userOnly);
        EXPECT_EQ(test::unixPermissions(store), 0600);
        EXPECT_EQ(filesIn(dir.path()).filter(".tmp"), QStringList());
    }
}

// A chain of links (l1.pdf -> sub/l2.pdf -> ../real.pdf) is followed to its last target: that file gets
// the new bytes and both links stay links.
TEST(SignedFiles, AChainOfLinksIsFollowedToItsLastTarget) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    test::writeFile(dir.filePath("real.pdf"), "old");
    ASSERT_EQ(::symlink("../real.pdf", QFile::encodeName(dir.filePath("sub/l2.pdf")).constData()), 0);
    ASSERT_EQ(::symlink("sub/l2.pdf", QFile::encodeName(dir.filePath("l1.pdf")).constData()), 0);

    signed_files::writeReplacing(dir.filePath("l1.pdf"), "signed");
    EXPECT_EQ(test::readFile(dir.filePath("real.pdf")), "signed");
    EXPECT_TRUE(QFileInfo(dir.filePath("l1.pdf")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("sub/l2.pdf")).isSymLink());
    EXPECT_EQ(filesIn(dir.filePath("sub")), QStringList{"l2.pdf"});

    // A loop of links is refused, and nothing is written.
    ASSERT_EQ(::symlink("loop-b.pdf", QFile::encodeName(dir.filePath("loop-a.pdf")).constData()), 0);
    ASSERT_EQ(::symlink("loop-a.pdf", QFile::encodeName(dir.filePath("loop-b.pdf")).constData()), 0);
    EXPECT_THROW(signed_files::writeReplacing(dir.filePath("loop-a.pdf"), "x"), std::runtime_error);
    EXPECT_TRUE(QFileInfo(dir.filePath("loop-a.pdf")).isSymLink());
}

// What keeps copies out of a folder is told before anything is written: each case names its reason.
TEST(SignedFiles, TheProblemOfAFolderForCopiesIsToldBeforeAnyWrite) {
    QTemporaryDir dir;
    const QString usable = dir.filePath("usable");
    const QString link = dir.filePath("link");
    const QString file = dir.filePath("file");
    const QString readOnly = dir.filePath("read-only");
    ASSERT_TRUE(QDir().mkdir(usable));
    ASSERT_TRUE(QFile::link(usable, link));
    test::writeFile(file, "not a folder");
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_EQ(chmod(QFile::encodeName(readOnly).constData(), 0500), 0);
    const struct {
        QString folder;
        qint64 bytes;
        QString problem;
    } cases[] = {
        {usable, 1024, QString()},
        {QString(), 0, QStringLiteral("there is no temporary folder")},
        {link, 0, QStringLiteral("it is a link, not followed")},
        {dir.filePath("missing"), 0, QStringLiteral("it is not there")},
        {file, 0, QStringLiteral("it is not a folder")},
        // Root writes anywhere: the case says nothing then.
        {readOnly, 0,
         access(QFile::encodeName(readOnly).constData(), W_OK) == 0 ? QString()
                                                                    : QStringLiteral("it cannot be written")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signed_files::copiesProblem(c.folder, c.bytes), c.problem) << c.folder.toStdString();
    // More than any disk holds.
    EXPECT_TRUE(signed_files::copiesProblem(usable, std::numeric_limits<qint64>::max())
                    .contains(QStringLiteral("bytes are free on its disk")));
    EXPECT_TRUE(QDir(usable).isEmpty());
    chmod(QFile::encodeName(readOnly).constData(), 0700);
}
