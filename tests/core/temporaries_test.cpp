// The temporaries a run makes and the clean-up at start after earlier runs: what runs that ended left
// behind goes, what running instances list stays, and nothing the program did not make is touched.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "helpers/services/storage/signed_files.h"
#include "helpers/services/storage/temporaries_journal.h"
#include "platform/file_system.h"
#include "support/service_reset.h"
#include "support/test_env.h"

using namespace velmora;

using Temporaries = test::ServicesTest;

// At start, the temporaries listed by runs that ended are removed, and so are signed copies that no
// running instance lists; what running instances list, names the program does not make, and the
// person's own files stay.
TEST_F(Temporaries, ThoseOfEndedRunsAreRemovedThoseOfRunningOnesStay) {
    QTemporaryDir root;
    const QString runs = root.path() + "/data-tmp";
    const QString copies = root.path() + "/Documents/tmp";
    const QString person = root.path() + "/signed";
    for (const QString& folder : {runs, copies, person}) ASSERT_TRUE(QDir().mkpath(folder));
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    const auto make = [](const QString& path) {
        test::writeFile(path, "x");
        return path;
    };

    // A run that ended: its lock is held by nobody.
    const QString endedSave = make(person + "/.contract.pdf.k3j2h1.tmp");
    const QString endedCopy = make(copies + "/" + uuid() + "-contract.pdf");
    const QString personsFile = make(person + "/contract.pdf");
    test::writeFile(runs + "/run-ended.lock", "");
    test::writeFile(runs + "/run-ended.journal",
                    (endedSave + "\n" + endedCopy + "\n" + personsFile + "\n").toUtf8());
    // A running instance: its lock is held.
    platform::InstanceLock running;
    ASSERT_TRUE(running.acquire(runs + "/run-running.lock"));
    const QString runningSave = make(person + "/.offer.pdf.a1b2.tmp");
    const QString runningCopy = make(copies + "/" + uuid() + "-offer.pdf");
    test::writeFile(runs + "/run-running.journal", (runningSave + "\n" + runningCopy + "\n").toUtf8());
    // A copy of a run that kept no journal, and files of names the program does not make.
    const QString strayCopy = make(copies + "/" + uuid() + "-old.pdf");
    const QString notes = make(copies + "/notes.txt");
    const QString notVersion4 = make(
        copies + "/" + QUuid::createUuidV5(QUuid(), QString("x")).toString(QUuid::WithoutBraces) + "-x.pdf");

    const QStringList removed = TemporariesJournal::instance().start(runs, {runs, copies});
    for (const QString& path :
         {endedSave, endedCopy, strayCopy, runs + "/run-ended.journal", runs + "/run-ended.lock"})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : {personsFile, runningSave, runningCopy, notes, notVersion4,
                                runs + "/run-running.journal", runs + "/run-running.lock"})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(removed.size(), 3);

    // This run notes each temporary before making it: a save's hidden file and a signed copy.
    const QString journal = TemporariesJournal::instance().journalPath();
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_TRUE(platform::InstanceLock::isHeld(journal.left(journal.size() - 8) + ".lock"));
    ASSERT_TRUE(signed_files::writeNew(person + "/new.pdf", "%PDF"));
    signed_files::TemporaryCopies copiesOfRun;
    const QString copy = copiesOfRun.write(copies, "new-signed.pdf", "%PDF", QString());
    const QString noted = QString::fromUtf8(test::readFile(journal));
    EXPECT_TRUE(noted.contains(QRegularExpression("/signed/\\.new\\.pdf\\.[0-9a-z]+\\.tmp\\n")))
        << noted.toStdString();
    EXPECT_TRUE(noted.contains(copy + "\n")) << noted.toStdString();
}

// A save through QSaveFile is noted as the pattern of its temporary; at the next start the files of that
// pattern beside the target, written since the save began, are removed. A file of the person's that only
// looks like one (older, of another length or characters, a folder, a link, beside another file) stays.
TEST_F(Temporaries, SaveFileTemporariesOfEndedRunsAreRemoved) {
    TemporariesJournal::resetForTests();
    QTemporaryDir root;
    const QString runs = root.path() + "/data-tmp";
    const QString person = root.path() + "/signed [1]";
    for (const QString& folder : {runs, person}) ASSERT_TRUE(QDir().mkpath(folder));
    const auto make = [](const QString& path) {
        test::writeFile(path, "x");
        return path;
    };
    const qint64 savedAt = QDateTime::currentMSecsSinceEpoch() - 60'000;
    const QString target = make(person + "/contract.pdf");
    const QString leftOver = make(person + "/contract.pdf.kQzbWe");
    const QString olderLookAlike = make(person + "/contract.pdf.backup");
    {
        QFile old(olderLookAlike);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::fromMSecsSinceEpoch(savedAt - 3'600'000),
                                    QFileDevice::FileModificationTime));
    }
    const QString shorter = make(person + "/contract.pdf.kQzbW");
    const QString otherCharacters = make(person + "/contract.pdf.kQ-bWe");
    const QString besideAnother = make(person + "/offer.pdf.kQzbWe");
    ASSERT_TRUE(QDir().mkpath(person + "/contract.pdf.FoLdEr"));
    const QString link = person + "/contract.pdf.LiNkEd";
    ASSERT_TRUE(QFile::link(besideAnother, link));
    test::writeFile(runs + "/run-ended.lock", "");
    test::writeFile(runs + "/run-ended.journal",
                    (target + ".XXXXXX @" + QString::number(savedAt) + "\n").toUtf8());

    const QStringList removed = TemporariesJournal::instance().start(runs, {runs});
    EXPECT_EQ(removed, QStringList{leftOver});
    EXPECT_FALSE(QFileInfo::exists(leftOver));
    for (const QString& path : {target, olderLookAlike, shorter, otherCharacters, besideAnother,
                                person + "/contract.pdf.FoLdEr", link})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // This run notes each replaced file once, before its first save.
    signed_files::writeReplacing(target, "%PDF-1");
    signed_files::writeReplacing(target, "%PDF-2");
    const QString noted = QString::fromUtf8(test::readFile(TemporariesJournal::instance().journalPath()));
    EXPECT_EQ(noted.count(QDir::cleanPath(target) + ".XXXXXX @"), 1) << noted.toStdString();
    TemporariesJournal::resetForTests();
}
