// The process upload service.
#include "process/documents/upload_service.h"

#include "core/logging/trace_event.h"
#include "core/storage/file_dialogs.h"
#include "process/documents/stack_service.h"

namespace velmora::process {
namespace {

// Brings files from the open-file dialog into the document stack, one after another. pickFile
// reads each path off the thread, hands the result to StackService::addFile and waits for it
// before the next. A std::exception on the way is logged, not passed on, so the caller learns only
// the count.
const Logger& logger() {
    static const Logger l(QStringLiteral("UploadService  "));
    return l;
}

}  // namespace

UploadService& UploadService::instance() {
    static UploadService* service = new UploadService;  // kept until the program ends
    return *service;
}

void UploadService::resetForTests() {
    instance().status = ChoosingStatusType::undefined;
    instance()._picking = false;
}

QCoro::Task<int> UploadService::pickFile() {
    TraceEvent trace(QStringLiteral("UPLOAD.YYY.PICK.FILES: "));
    if (_picking) {
        trace.traceCall(logger());
        co_return 0;
    }
    // Set before the first await, so a second call made while this one is suspended returns 0.
    _picking = true;
    status = ChoosingStatusType::selecting;
    int added = 0;
    try {
        auto call = FileDialogs::instance().openFiles(QStringLiteral("Loading..."));
        const std::optional<QStringList> picked = co_await std::move(call);
        if (picked) {
            trace.append(QStringLiteral("|SELECTED: ") + QString::number(picked->size()));
            for (const QString& path : *picked) {
                auto reading = PickedFile::readOffThread(path);
                PickedFile file = co_await std::move(reading);
                const QString name = file.name;
                auto call = StackService::instance().addFile(std::move(file));
                co_await std::move(call);
                // Counted only after the stack has the file: if the second of three fails, the
                // result is 1 and the third is not tried.
                ++added;
                trace.append(QLatin1Char('|') + name);
            }
        }
    } catch (const std::exception& e) {
        trace.appendException(e, QStringLiteral("EXC"));
        logger().severe(trace.toString());
    }
    // Reached after a caught failure too; otherwise later calls would keep returning 0.
    _picking = false;
    trace.traceCall(logger());
    co_return added;
}

}  // namespace velmora::process
