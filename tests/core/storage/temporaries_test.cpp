// The temporaries a run makes and the clean-up at start after earlier runs: what the journals of runs
// that ended name goes, what running instances name stays, and nothing a journal does not name is touched,
// whatever its name or age. A run killed at any step of a save or of a completion leaves nothing of its
// own behind after the next start, and never a cut file under a document's name.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/platform/file_system.h"
#include "core/storage/signed_files.h"
#include "core/storage/temporaries_journal.h"
#include "support/service_reset.h"
#include "support/test_env.h"

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace velmora;

namespace {

using Temporaries = test::ServicesTest;

QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString make(const QString& path, const QByteArray& bytes = "x") {
    test::writeFile(path, bytes);
    return path;
}

// A home as a person has it: Documents/tmp, the data folder's tmp and a folder of signed documents.
struct Home {
    QTemporaryDir root;
    QString runs = root.path() + "/.velmora/tmp";
    QString copies = root.path() + "/Documents/tmp";
    QString person = root.path() + "/signed [1]";
    Home() {
        for (const QString& folder : {runs, copies, person}) QDir().mkpath(folder);
    }
};

// The person's own files that only look like the program's temporaries: newer and older than any run, in
// Documents/tmp, in the data folder's tmp and beside saved files. Answers path -> content.
QMap<QString, QByteArray> makeLookAlikes(const Home& home) {
    QMap<QString, QByteArray> made;
    const auto add = [&](const QString& path, qint64 ageMs) {
        const QByteArray content = "mine:" + path.toUtf8();
        make(path, content);
        if (ageMs > 0) {
            QFile file(path);
            file.open(QIODevice::ReadWrite);
            file.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs),
                             QFileDevice::FileModificationTime);
        }
        made.insert(path, content);
    };
    add(home.copies + "/" + uuid() + "-scan.pdf", 0);
    add(home.copies + "/" + uuid() + "-old.pdf", 86'400'000);
    add(home.runs + "/" + uuid() + "-notes.pdf", 0);
    add(home.person + "/contract.pdf.backup", 0);
    add(home.person + "/contract.pdf.sha256", 0);
    add(home.person + "/contract.pdf.kQzbWe", 0);
    add(home.person + "/.contract.pdf.k3j2h1.tmp", 0);
    add(home.person + "/.offer.pdf.zz.tmp", 86'400'000);
    return made;
}

void expectUntouched(const QMap<QString, QByteArray>& lookAlikes) {
    for (auto it = lookAlikes.begin(); it != lookAlikes.end(); ++it) {
        EXPECT_TRUE(QFileInfo::exists(it.key())) << it.key().toStdString();
        EXPECT_EQ(test::readFile(it.key()), it.value()) << it.key().toStdString();
    }
}

// The files in `folder` that are neither look-alikes nor in `allowed`.
QStringList strangers(const QString& folder, const QMap<QString, QByteArray>& lookAlikes,
                      const QStringList& allowed = {}) {
    QStringList found;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!lookAlikes.contains(entry.filePath()) && !allowed.contains(entry.fileName()))
            found << entry.fileName();
    return found;
}

const char* kChildVariable = "VELMORA_TEMPORARIES_CHILD";

// Journal lines as a run writes them.
QString saveLine(const QString& temporary, const QString& target) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"save", temporary}, {"target", target}}).toJson(QJsonDocument::Compact));
}
QString copyLine(const QString& path) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"copy", path}}).toJson(QJsonDocument::Compact));
}

QStringList whats(const QList<TemporariesJournal::Skipped>& skipped) {
    QStringList found;
    for (const auto& s : skipped) found << s.what;
    found.sort();
    return found;
}

}  // namespace

// The child side of the kill test: started by KilledRunsLeaveNothingOfTheirOwn with the scenario in the
// environment, it starts a journal, runs a save or a completion and kills itself (as kill -9 would) at
// the n-th write step. It is registered only in a process started so (kChildRegistered below):
// anywhere else it is neither listed nor run.
class TemporariesChild : public ::testing::Test {
public:
    void TestBody() override;
};

namespace {

[[maybe_unused]] const bool kChildRegistered =
    qEnvironmentVariableIsSet(kChildVariable) &&
    ::testing::RegisterTest("TemporariesChild", "RunsUntilKilled", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new TemporariesChild; }) != nullptr;

}  // namespace

void TemporariesChild::TestBody() {
    const QStringList args = qEnvironmentVariable(kChildVariable).split('|');
    ASSERT_EQ(args.size(), 5) << "started by KilledRunsLeaveNothingOfTheirOwn with five values";
    const QString scenario = args[0];
    const int killAt = args[1].toInt();
    const QString runs = args[2], copies = args[3], person = args[4];
    TemporariesJournal::instance().start(runs, {copies});
    int reached = 0;
    signed_files::setWriteStepHookForTests([&](signed_files::WriteStep) {
        if (++reached < killAt) return;
#ifndef Q_OS_WIN
        ::kill(::getpid(), SIGKILL);
#endif
        std::_Exit(137);
    });
    const QByteArray signedBytes = QByteArray("%PDF-signed ") + QByteArray(200'000, 's');
    if (scenario == "save") {
        // A save over the person's file, then a save that never replaces one.
        signed_files::writeReplacing(person + "/contract.pdf", signedBytes);
        signed_files::writeNew(person + "/offer-signed.pdf", signedBytes);
    } else {
        // A completion: the signed copy in Documents/tmp, then the local save of it.
        signed_files::TemporaryCopies run;
        run.write(copies, "contratto-signed.pdf", signedBytes, QString());
        signed_files::writeUnderFreeName(person + "/contratto-signed.pdf", signedBytes);
    }
    signed_files::setWriteStepHookForTests(nullptr);
    std::printf("STEPS %d\n", reached);
}

// At start, what the journals of ended runs name goes (a folder, a name the program does not make and a
// file of the person's stay); what a running instance names stays, its journal and lock too.
TEST_F(Temporaries, ThoseOfEndedRunsAreRemovedThoseOfRunningOnesStay) {
    Home home;
    const QString endedSave = make(home.person + "/.contract.pdf.k3j2h1.tmp");
    const QString endedCopy = make(home.copies + "/" + uuid() + "-contract.pdf");
    const QString personsFile = make(home.person + "/contract.pdf");
    ASSERT_TRUE(QDir().mkpath(home.person + "/.folder.pdf.abc.tmp"));
    make(home.runs + "/run-ended.lock", "");
    make(home.runs + "/run-ended.journal",
         QStringList{saveLine(endedSave, home.person + "/contract.pdf"), copyLine(endedCopy), personsFile,
                     saveLine(home.person + "/.folder.pdf.abc.tmp", home.person + "/folder.pdf"), ""}
             .join('\n')
             .toUtf8());
    platform::InstanceLock running;
    ASSERT_TRUE(running.acquire(home.runs + "/run-running.lock"));
    const QString runningSave = make(home.person + "/.offer.pdf.a1b2.tmp");
    const QString runningCopy = make(home.copies + "/" + uuid() + "-offer.pdf");
    make(home.runs + "/run-running.journal",
         (saveLine(runningSave, home.person + "/offer.pdf") + "\n" + copyLine(runningCopy) + "\n").toUtf8());

    const QStringList removed = TemporariesJournal::instance().start(home.runs, {home.copies});
    EXPECT_EQ(removed, QStringList({endedSave, endedCopy}));
    for (const QString& path :
         {endedSave, endedCopy, home.runs + "/run-ended.journal", home.runs + "/run-ended.lock"})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : {personsFile, home.person + "/.folder.pdf.abc.tmp", runningSave, runningCopy,
                                home.runs + "/run-running.journal", home.runs + "/run-running.lock"})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    // This run notes each temporary by its full path before making it; at its end it removes what is
    // still there, then its journal and lock.
    const QString journal = TemporariesJournal::instance().journalPath();
    ASSERT_FALSE(journal.isEmpty());
    const QString lock = journal.left(journal.size() - 8) + ".lock";
    EXPECT_TRUE(platform::InstanceLock::isHeld(lock));
    ASSERT_TRUE(signed_files::writeNew(home.person + "/new.pdf", "%PDF"));
    signed_files::writeReplacing(home.person + "/contract.pdf", "%PDF-2");
    signed_files::TemporaryCopies copiesOfRun;
    const QString copy = copiesOfRun.write(home.copies, "new-signed.pdf", "%PDF", QString());
    // Each save's temporary beside its target, named together on one line; each copy on its own.
    const QString noted = QString::fromUtf8(test::readFile(journal));
    EXPECT_EQ(noted.count(QRegularExpression(
                  "\\{\"save\":\"[^\"]*/signed \\[1\\]/\\.(new|contract)\\.pdf\\.[0-9a-z]+\\.tmp\","
                  "\"target\":\"[^\"]*/signed \\[1\\]/(new|contract)\\.pdf\"\\}\\n")),
              2)
        << noted.toStdString();
    EXPECT_TRUE(noted.contains(copyLine(copy) + "\n")) << noted.toStdString();
    EXPECT_EQ(test::readFile(home.person + "/contract.pdf"), "%PDF-2");
    EXPECT_TRUE(TemporariesJournal::instance().finish().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_EQ(test::readFile(home.person + "/new.pdf"), "%PDF");
}

// A home full of look-alikes loses none of them at a start without any journal, nor at a start after
// an ended run of an earlier version whose journal noted a replaced file by a pattern. A run killed at
// each step of a save and of a completion: after the next start nothing of the run's own is left, the
// look-alikes are untouched, and a document's name holds its old content or the whole new one.
TEST_F(Temporaries, KilledRunsLeaveNothingOfTheirOwn) {
    Home home;
    const QMap<QString, QByteArray> lookAlikes = makeLookAlikes(home);
    // The document a save replaces.
    const QByteArray oldContract = "%PDF-old";
    make(home.person + "/contract.pdf", oldContract);

    EXPECT_TRUE(TemporariesJournal::instance().start(home.runs, {home.copies}).isEmpty());
    expectUntouched(lookAlikes);
    TemporariesJournal::instance().finish();
    make(home.runs + "/run-old.lock", "");
    make(home.runs + "/run-old.journal",
         (home.person + "/contract.pdf.XXXXXX @" +
          QString::number(QDateTime::currentMSecsSinceEpoch() - 60'000) + "\n")
             .toUtf8());
    EXPECT_TRUE(TemporariesJournal::instance().start(home.runs, {home.copies}).isEmpty());
    expectUntouched(lookAlikes);
    TemporariesJournal::instance().finish();
    ASSERT_TRUE(QDir(home.runs).entryList({"run-*"}, QDir::Files).isEmpty());

    const QByteArray signedBytes = QByteArray("%PDF-signed ") + QByteArray(200'000, 's');
    for (const QString scenario : {"save", "completion"}) {
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE((scenario + " killed at step " + QString::number(killAt)).toStdString());
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(
                kChildVariable,
                QStringList{scenario, QString::number(killAt), home.runs, home.copies, home.person}.join(
                    '|'));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=TemporariesChild.RunsUntilKilled"});
            ASSERT_TRUE(child.waitForFinished(30000));
            const bool finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;

            const QStringList removed = TemporariesJournal::instance().start(home.runs, {home.copies});
            TemporariesJournal::instance().finish();
            expectUntouched(lookAlikes);
            EXPECT_TRUE(QDir(home.runs).entryList({"run-*"}, QDir::Files).isEmpty());
            EXPECT_EQ(strangers(home.copies, lookAlikes), QStringList()) << removed.join(',').toStdString();
            EXPECT_EQ(strangers(home.person, lookAlikes,
                                {"contract.pdf", "offer-signed.pdf", "contratto-signed.pdf"}),
                      QStringList());
            // A document's name holds a whole file, old or new, never a cut one.
            for (const QString name : {"offer-signed.pdf", "contratto-signed.pdf"}) {
                if (QFileInfo::exists(home.person + "/" + name)) {
                    EXPECT_EQ(test::readFile(home.person + "/" + name), signedBytes) << name.toStdString();
                }
            }
            const QByteArray contract = test::readFile(home.person + "/contract.pdf");
            EXPECT_TRUE(contract == oldContract || contract == signedBytes);

            // The next round starts from the person's files alone.
            make(home.person + "/contract.pdf", oldContract);
            QFile::remove(home.person + "/offer-signed.pdf");
            QFile::remove(home.person + "/contratto-signed.pdf");
            if (finished || HasFailure()) break;
            ASSERT_LT(killAt, 20) << "the child never finished";
        }
    }
}

// Journals crafted to reach a person's files lose nothing: lines outside the temporary folders, through
// "." or "..", relative to wherever the next start runs, save temporaries named without their target (an
// earlier version's bare lines: "~/Documents/.budget.2024.tmp") or not beside it under the name a save of
// it makes, and journals that are a link, a second name of another file or a folder. A line that keeps the
// rules in the same journal still acts; the journals not read and the lines not acted on are reported.
TEST_F(Temporaries, CraftedJournalsLoseNothing) {
    Home home;
    const QMap<QString, QByteArray> lookAlikes = makeLookAlikes(home);
    const QString report = home.root.path() + "/Documents/report";
    QDir().mkpath(report);
    QMap<QString, QByteArray> persons = lookAlikes;
    const auto keep = [&](const QString& path) {
        const QByteArray content = "mine:" + path.toUtf8();
        make(path, content);
        persons.insert(path, content);
        return path;
    };
    const QString outsideCopy = keep(report + "/" + uuid() + "-report.pdf");
    const QString copyBesideSigned = keep(home.person + "/" + uuid() + "-contract.pdf");
    const QString relativeCopy = keep(home.person + "/" + uuid() + "-relative.pdf");
    const QString relativeSave = keep(home.person + "/.relative.pdf.abc.tmp");
    const QString budget = keep(home.root.path() + "/Documents/.budget.2024.tmp");
    const QString configBackup = keep(home.root.path() + "/.config.bak.tmp");
    const QString list = keep(home.person + "/list.txt");
    const QString ownSave = make(home.person + "/.own.pdf.q1w2e3.tmp");
    const QString ownCopy = make(home.copies + "/" + uuid() + "-left.pdf");

    // One ended journal with lines that break the rules, and two that keep them.
    const QString contractTemporary = home.person + "/.contract.pdf.k3j2h1.tmp";
    const QStringList lines = {
        outsideCopy,
        copyBesideSigned,
        home.copies + "/../report/" + QFileInfo(outsideCopy).fileName(),
        home.runs + "/../../Documents/report/" + QFileInfo(outsideCopy).fileName(),
        home.copies + "/./" + QFileInfo(lookAlikes.firstKey()).fileName(),
        home.copies + "//" + QFileInfo(lookAlikes.firstKey()).fileName(),
        QFileInfo(relativeCopy).fileName(),
        QFileInfo(relativeSave).fileName(),
        "signed [1]/.contract.pdf.k3j2h1.tmp",
        budget,
        configBackup,
        contractTemporary,
        copyLine(outsideCopy),
        copyLine(home.copies + "/../report/" + QFileInfo(outsideCopy).fileName()),
        saveLine(contractTemporary, report + "/contract.pdf"),
        saveLine(home.person + "/.offer.pdf.zz.tmp", home.person + "/contract.pdf"),
        saveLine(home.person + "/contract.pdf.backup", home.person + "/contract.pdf"),
        saveLine(home.person + "/contract.pdf", home.person + "/contract.pdf"),
        saveLine(configBackup, home.root.path() + "/.config"),
        saveLine(home.person + "/../signed [1]/.offer.pdf.zz.tmp", home.person + "/../signed [1]/offer.pdf"),
        saveLine(QFileInfo(relativeSave).fileName(), "relative.pdf"),
        R"({"save":")" + contractTemporary + R"(","target":")" + home.person + R"(/contract.pdf","also":1})",
        "{\"copy\": 1}",
        "{not json",
        saveLine(ownSave, home.person + "/own.pdf"),
        copyLine(ownCopy),
    };
    make(home.runs + "/run-crafted.journal", (lines.join('\n') + '\n').toUtf8());
    make(home.runs + "/run-crafted.lock", "");
    // Journals that are no regular file of their own, naming look-alikes that keep the rules.
    const QString namedByLinks = home.runs + "/" + uuid() + "-notes-too.pdf";
    keep(namedByLinks);
    test::writeFile(list, (namedByLinks + "\n" + home.person + "/.offer.pdf.zz.tmp\n").toUtf8());
    persons[list] = test::readFile(list);
    ASSERT_TRUE(QFile::link(list, home.runs + "/run-link.journal"));
    ASSERT_EQ(::link(QFile::encodeName(list).constData(),
                     QFile::encodeName(home.runs + "/run-second-name.journal").constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(home.runs + "/run-folder.journal"));

    // The next start runs in the folder of the person's signed files.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.person));
    const QStringList removed = TemporariesJournal::instance().start(home.runs, {home.copies});
    QDir::setCurrent(working);
    EXPECT_EQ(removed, QStringList({ownSave, ownCopy}));
    expectUntouched(persons);
    EXPECT_EQ(whats(TemporariesJournal::instance().ignoredJournals()),
              QStringList({home.runs + "/run-folder.journal", home.runs + "/run-link.journal",
                           home.runs + "/run-second-name.journal"}));
    // Every line but the two that act is reported, with its reason.
    const QList<TemporariesJournal::Skipped> left = TemporariesJournal::instance().leftLines();
    EXPECT_EQ(TemporariesJournal::instance().leftLineCount(), lines.size() - 2);
    EXPECT_EQ(left.size(), lines.size() - 2);
    for (const auto& line : left) {
        if (line.what == budget) {
            EXPECT_EQ(line.reason, "a save temporary named without its target");
        }
    }
    // A journal not read is left as it is.
    EXPECT_TRUE(QFileInfo(home.runs + "/run-link.journal").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(home.runs + "/run-crafted.journal"));
    TemporariesJournal::instance().finish();
}

// A journal is read whole only up to a bound, line by line up to a bound: one past it is not read (it stays
// and is reported; the start goes on), a line past it is left and reported while the other lines act. This
// run's own journal never grows past the bound, so a later start reads it whole.
TEST_F(Temporaries, AJournalPastItsBoundIsNotRead) {
    Home home;
    TemporariesJournal::setLimitsForTests(4096, 512);
    const QString named = make(home.copies + "/" + uuid() + "-large.pdf");
    make(home.runs + "/run-large.lock", "");
    make(home.runs + "/run-large.journal", (copyLine(named) + "\n" + QByteArray(4096, '\n')).toUtf8());
    const QString inBound = make(home.copies + "/" + uuid() + "-bound.pdf");
    const QString longLine = copyLine(home.copies + "/" + uuid() + "-" + QString(600, 'x') + ".pdf");
    make(home.runs + "/run-long-line.lock", "");
    make(home.runs + "/run-long-line.journal", (longLine + "\n" + copyLine(inBound) + "\n").toUtf8());

    EXPECT_EQ(TemporariesJournal::instance().start(home.runs, {home.copies}), QStringList{inBound});
    EXPECT_TRUE(QFileInfo::exists(named));
    EXPECT_TRUE(QFileInfo::exists(home.runs + "/run-large.journal"));
    const QList<TemporariesJournal::Skipped> ignored = TemporariesJournal::instance().ignoredJournals();
    ASSERT_EQ(ignored.size(), 1);
    EXPECT_EQ(ignored[0].what, home.runs + "/run-large.journal");
    EXPECT_EQ(ignored[0].reason, "larger than 4096 bytes");
    const QList<TemporariesJournal::Skipped> left = TemporariesJournal::instance().leftLines();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].reason, "longer than 512 bytes");

    for (int i = 0; i < 100; ++i)
        TemporariesJournal::instance().recordCopy(home.copies + "/" + uuid() + "-n.pdf");
    EXPECT_LE(QFileInfo(TemporariesJournal::instance().journalPath()).size(), 4096);
    EXPECT_TRUE(TemporariesJournal::instance().finish().isEmpty());
}

// A temporary folder that is a link (here to a folder of the person's downloads) is not the program's:
// no journal there is read, nothing in it is removed, no journal is started in it; a copy folder that is a
// link is not one where copies are removed.
TEST_F(Temporaries, ALinkedTemporaryFolderIsNeitherReadNorChanged) {
    Home home;
    const QString downloads = home.root.path() + "/Documents/downloads";
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString invoice = make(downloads + "/" + uuid() + "-invoice.pdf");
    const QString linkedRuns = home.root.path() + "/linked-runs";
    const QString linkedCopies = home.root.path() + "/linked-copies";
    ASSERT_TRUE(QFile::link(downloads, linkedRuns));
    ASSERT_TRUE(QFile::link(downloads, linkedCopies));
    const QString line = copyLine(linkedRuns + "/" + QFileInfo(invoice).fileName()) + "\n" +
                         copyLine(linkedCopies + "/" + QFileInfo(invoice).fileName()) + "\n";
    make(downloads + "/run-ended.lock", "");
    make(downloads + "/run-ended.journal", line.toUtf8());
    make(home.runs + "/run-ended.lock", "");
    make(home.runs + "/run-ended.journal", line.toUtf8());

    EXPECT_TRUE(TemporariesJournal::instance().start(linkedRuns, {home.copies}).isEmpty());
    EXPECT_TRUE(TemporariesJournal::instance().journalPath().isEmpty());
    EXPECT_TRUE(TemporariesJournal::instance().start(home.runs, {linkedCopies}).isEmpty());
    TemporariesJournal::instance().finish();
    EXPECT_TRUE(QFileInfo::exists(invoice));
    EXPECT_EQ(QDir(downloads).entryList({"run-*"}, QDir::Files),
              QStringList({"run-ended.journal", "run-ended.lock"}));
}
