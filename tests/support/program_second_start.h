// A later start of the built program on the same home folder, after a run of the test: the program is
// started with `arguments` (none: the standalone interface; key=value: the process interface) on the
// offscreen platform and ended, as a service manager ends it, once its core has read the stored user
// values ("STORE.SERVICE.INIT"). It writes into the same day's log as the run before it.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "core/storage/key_value_store.h"
#include "model/store/shared/store_service.h"

namespace velmora::test {

// The user values a login leaves in the store of `home` (user id and e-mail address), as the next start
// reads them.
inline void storeLoginOf(const QString& home, const QString& userid, const QString& email) {
    KeyValueStore* kept = shared::StoreService::instance().keyValueStore();
    const QString path = home + QStringLiteral("/.velmora/store.json");
    if (kept && kept->filePath() == path) {
        kept->setString(QStringLiteral("velmora.userid"), userid);
        kept->setString(QStringLiteral("velmora.email"), email);
        kept->flush();
        return;
    }
    KeyValueStore store(path);
    store.open();
    store.setString(QStringLiteral("velmora.userid"), userid);
    store.setString(QStringLiteral("velmora.email"), email);
    store.flush();
}

// Starts the built program once more with HOME at `home` and answers what it wrote on its console until
// it was ended. Fails the test when its core does not start within a minute.
inline QString startProgramAgain(const QString& home, const QStringList& arguments = {}) {
    shared::StoreService::instance().flushStore();
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("USERPROFILE"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home);
    program.start(QStringLiteral(VELMORA_BINARY_DIR "/src/velmora"), arguments);
    if (!program.waitForStarted(10000)) {
        ADD_FAILURE() << "the program did not start: " << program.errorString().toStdString();
        return {};
    }
    QString console;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && program.state() == QProcess::Running &&
           !console.contains(QStringLiteral("STORE.SERVICE.INIT "))) {
        program.waitForReadyRead(200);
        console += QString::fromUtf8(program.readAll());
    }
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    console += QString::fromUtf8(program.readAll());
    EXPECT_TRUE(console.contains(QStringLiteral("STORE.SERVICE.INIT "))) << console.toStdString();
    return console;
}

}  // namespace velmora::test
