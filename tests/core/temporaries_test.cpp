// The temporaries a run makes and the clean-up at start after earlier runs: what runs that ended left
// behind goes, what running instances list stays, and nothing the program did not make is touched.
#include <gtest/gtest.h>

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
