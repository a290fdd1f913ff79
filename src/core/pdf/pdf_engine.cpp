// The PDF engine over Poppler (pdf_render_library.h), on one worker thread. Poppler is only called by the
// worker; results travel back as values (image, page list, error code), so no exception crosses threads.
#include "core/pdf/pdf_engine.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "core/pdf/pdf_render_library.h"
#include "core/utils/off_thread.h"
#include "core/utils/pauses.h"
#include "core/utils/thread_handoff.h"

namespace velmora {

namespace {

template <typename T>
struct Outcome {
    T value{};
    QString code;
    QString message;

    T take() {
        if (!code.isEmpty()) throw PdfEngineException(code, message);
        return std::move(value);
    }
};

}  // namespace

class PdfEngineWorker {
public:
    PdfEngineWorker() {
        _pool.setMaxThreadCount(1);
        _pool.setExpiryTimeout(-1);
    }
    ~PdfEngineWorker() { _pool.waitForDone(); }

    // Ends the worker's thread: calls still queued are dropped (their callers end with TaskCancelled) and a
    // running one is waited for, then the documents still open are closed. The engine calls it as the program
    // ends, with the application object: drawings in flight hold the worker too, so its own destructor may
    // come too late for that.
    void stop() {
        _stopped = true;
        _pool.clear();
        _pool.waitForDone();
        takeOver(this);
        _library.closeAll();
    }

    // Runs `call` on the worker and gives its outcome, from the caller's event loop. A call after the end
    // (a document closed by a late destructor), like one still queued as the worker ends, is dropped: its
    // caller ends there (TaskCancelled), as the program is ending.
    template <typename T, typename F>
    QCoro::Task<Outcome<T>> run(F call) {
        if (_stopped) throw TaskCancelled{};
        auto running = offThread(_pool, [this, call = std::move(call)]() mutable {
            Outcome<T> outcome;
            try {
                outcome = call();
            } catch (const std::exception& e) {
                outcome.code = QStringLiteral("PDF.RENDER");
                outcome.message = QString::fromUtf8(e.what());
            }
            // What the call did to the worker's documents is handed on to stop(), which closes them.
            handOff(this);
            return outcome;
        });
        co_return co_await std::move(running);
    }

    // Closes a document on the worker, without waiting; dropped after the end.
    void close(int id) {
        if (_stopped) return;
        startHandedOff(_pool, [this, id] {
            _library.close(id);
            handOff(this);
        });
    }

    // Opens the bytes, or the file `path` when it is set.
    Outcome<std::pair<int, PdfDocumentInfo>> open(const QByteArray& bytes, const QString& path,
                                                  PdfPageSizes sizes) {
        ++_calls;
        Outcome<std::pair<int, PdfDocumentInfo>> outcome;
        PdfRenderLibrary::Failure failure;
        outcome.value.first = path.isEmpty() ? _library.open(bytes, sizes, outcome.value.second, failure)
                                             : _library.openFile(path, sizes, outcome.value.second, failure);
        return failed(std::move(outcome), failure);
    }

    // The info completed; an empty one when cancelled.
    Outcome<std::shared_ptr<const PdfDocumentInfo>> readPageSizes(int id, PdfDocumentInfo info,
                                                                  const PdfCancelToken& cancelled) {
        ++_calls;
        PdfRenderLibrary::Failure failure;
        Outcome<std::shared_ptr<const PdfDocumentInfo>> outcome;
        if (_library.readPageSizes(id, info, cancelled, failure))
            outcome.value = std::make_shared<const PdfDocumentInfo>(std::move(info));
        return failed(std::move(outcome), failure);
    }

    Outcome<QImage> render(int id, const PdfRenderRequest& request) {
        ++_calls;
        PdfRenderLibrary::Failure failure;
        Outcome<QImage> outcome;
        outcome.value = _library.render(id, request, failure);
        return failed(std::move(outcome), failure);
    }

    Outcome<QList<PdfLink>> links(int id, int pageNumber) {
        ++_calls;
        PdfRenderLibrary::Failure failure;
        Outcome<QList<PdfLink>> outcome;
        outcome.value = _library.links(id, pageNumber, failure);
        return failed(std::move(outcome), failure);
    }

    quint64 calls() const { return _calls; }

private:
    template <typename T>
    static Outcome<T> failed(Outcome<T> outcome, const PdfRenderLibrary::Failure& failure) {
        outcome.code = failure.code;
        outcome.message = failure.message;
        return outcome;
    }

    PdfRenderLibrary _library;
    QThreadPool _pool;
    std::atomic_bool _stopped = false;
    std::atomic<quint64> _calls = 0;
};

PdfEngineDocument::PdfEngineDocument(std::shared_ptr<PdfEngineWorker> worker, int id,
                                     std::shared_ptr<const PdfDocumentInfo> info)
    : _worker(std::move(worker)), _id(id), _info(std::move(info)) {}

PdfEngineDocument::~PdfEngineDocument() {
    _worker->close(_id);
}

QCoro::Task<QImage> PdfEngineDocument::render(PdfRenderRequest request, PdfCancelToken cancelled) {
    // The worker and the id are copied: the call may outlive this document object.
    auto drawing = _worker->run<QImage>([worker = _worker, id = _id, request, cancelled] {
        if (cancelled && *cancelled) return Outcome<QImage>{};
        return worker->render(id, request);
    });
    Outcome<QImage> outcome = co_await std::move(drawing);
    co_return outcome.take();
}

QCoro::Task<std::shared_ptr<const PdfDocumentInfo>> PdfEngineDocument::readPageSizes(
    PdfCancelToken cancelled) {
    // A copy: QCoro's co_return moves from a member named there, which would leave this document without
    // its information.
    if (_info->allSizesKnown()) co_return std::shared_ptr<const PdfDocumentInfo>(_info);
    auto reading = _worker->run<std::shared_ptr<const PdfDocumentInfo>>(
        [worker = _worker, id = _id, info = *_info, cancelled] {
            return worker->readPageSizes(id, info, cancelled);
        });
    // Nothing of this object is touched after the wait: the call may outlive it.
    Outcome<std::shared_ptr<const PdfDocumentInfo>> outcome = co_await std::move(reading);
    co_return outcome.take();
}

QCoro::Task<QList<PdfLink>> PdfEngineDocument::links(int page) {
    auto reading =
        _worker->run<QList<PdfLink>>([worker = _worker, id = _id, page] { return worker->links(id, page); });
    Outcome<QList<PdfLink>> outcome = co_await std::move(reading);
    co_return outcome.take();
}

PdfEngine& PdfEngine::instance() {
    static PdfEngine engine;
    return engine;
}

PdfEngine::PdfEngine() : _worker(std::make_shared<PdfEngineWorker>()) {
    // The worker ends, and the documents still open are closed, with the application object, while
    // everything Poppler's documents lean on is still there.
    qAddPostRoutine([] { PdfEngine::instance()._worker->stop(); });
}

PdfEngine::~PdfEngine() {
    _worker->stop();
}

QCoro::Task<std::shared_ptr<PdfEngineDocument>> PdfEngine::open(QByteArray bytes, QString sourceName,
                                                                QString sourceFile, PdfPageSizes sizes) {
    auto opening = _worker->run<std::pair<int, PdfDocumentInfo>>(
        [worker = _worker.get(), bytes = std::move(bytes), sourceFile, sizes] {
            return worker->open(bytes, sourceFile, sizes);
        });
    auto [id, info] = (co_await std::move(opening)).take();
    info.sourceName = sourceName;
    co_return std::make_shared<PdfEngineDocument>(_worker, id,
                                                  std::make_shared<const PdfDocumentInfo>(std::move(info)));
}

quint64 PdfEngine::callCount() const {
    return _worker->calls();
}

}  // namespace velmora
