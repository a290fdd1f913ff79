// The check of a PDF's updates before a signature is given up once its stop is asked, by its caller (a
// Cancel) or by the program's end: the work on the pool ends with WorkStopped instead of a verdict, at a
// revision or an object read, on a PDF of 300 signatures whose whole check takes seconds.
#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include "core/utils/off_thread.h"
#include "core/utils/work_stop.h"
#include "signatures/embedding/pades_update_check.h"
#include "support/signing_test_support.h"

using namespace velmora;

namespace {

PAdESField fieldOnPage() {
    return PAdESField(1, PageRotation::none, QStringLiteral("Signature301"), QByteArray(), 100, 200, 150, 45);
}

}  // namespace

TEST(UpdateCheckStop, AStopAskedBeforeOrDuringTheCheckEndsItWithoutAVerdict) {
    const QString path = test::manySignaturesPdf(300);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray pdf = test::readFile(path);
    struct Case {
        const char* name;
        // Milliseconds after the start at which the stop is asked; -1 before it starts.
        int after;
        bool programEnds;
    };
    for (const Case& c :
         {Case{"cancelled before it starts", -1, false}, Case{"cancelled while it runs", 200, false},
          Case{"the program ends while it runs", 200, true}}) {
        SCOPED_TRACE(c.name);
        const WorkStop stop;
        if (c.after < 0) stop.stop();
        auto work = startOffThread(*QThreadPool::globalInstance(), [pdf, stop] {
            return PAdESUpdateCheck::refusal(pdf, {fieldOnPage()}, stop);
        });
        if (c.after >= 0) {
            QThread::msleep(c.after);
            ASSERT_FALSE(work.finished().isFinished()) << "the check ended before it could be stopped";
            c.programEnds ? WorkStop::stopAll() : stop.stop();
        }
        QFuture<void> finished = work.finished();
        finished.waitForFinished();
        EXPECT_THROW(work.take(), WorkStopped);
    }
}
