// The PDF engine over Poppler (pdf_render_library.h), on one worker thread. Poppler is only called by the
// worker; results travel back as values (image, page list, error code), so no exception crosses threads.
#include "core/pdf/pdf_engine.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <coroutine>

#include "core/pdf/pdf_render_library.h"
#include "core/utils/thread_handoff.h"

namespace velmora {

namespace {

template <typename T>
struct Outcome;

// A call given to the worker: the future of its outcome, and the promise whose address the outcome is
// handed back under.
template <typename T>
struct Pending {
    QFuture<Outcome<T>> future;
    std::shared_ptr<const void> handOffKey;
};

// The promise of a call, freed by whichever thread lets go of it last (the worker's, or the caller's once
// the answer is read): that thread has seen what the other did with it and its result.
template <typename T>
struct PromiseBox {
    QPromise<Outcome<T>> promise;
    ~PromiseBox() { takeOver(this); }
};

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

    // Ends the worker's thread: calls still queued are dropped (their futures end cancelled) and a running
    // one is waited for, then the documents still open are closed. The engine calls it as the program
    // ends, with the application object: drawings in flight hold the worker too, so its own destructor may
    // come too late for that.
    void stop() {
        _stopped = true;
        _pool.clear();
        _pool.waitForDone();
        takeOver(this);
        _library.closeAll();
    }

    // Runs `call` on the worker; the future carries its outcome, handed back under the promise's address.
    template <typename T, typename F>
    Pending<T> submit(F call) {
        auto box = std::make_shared<PromiseBox<T>>();
        QPromise<Outcome<T>>* const promise = &box->promise;
        Pending<T> pending{promise->future(), box};
        promise->start();
        // A call after the end (a document closed by a late destructor) is dropped like a queued one.
        if (_stopped) return pending;
        startHandedOff(_pool, [this, box, promise, call = std::move(call)]() mutable {
            Outcome<T> outcome;
            try {
                outcome = call();
            } catch (const std::exception& e) {
                outcome.code = QStringLiteral("PDF.RENDER");
                outcome.message = QString::fromUtf8(e.what());
            }
            promise->addResult(std::move(outcome));
            handOff(box.get());
            // What the call did to the worker's documents is handed on to stop(), which closes them.
            handOff(this);
            promise->finish();
        });
        return pending;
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

    void close(int id) { _library.close(id); }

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

namespace {

// The worker's answer reaches the caller from the event loop, never inside the call that asked for it:
// an answer ready before the caller awaits it would otherwise run the caller's continuation on its own
// stack (a viewer's ready step inside its constructor, a drawing delivered while the viewer walks its list
// of pending drawings). A future's watcher always reports through the event loop, whether the future was
// finished before or after it was set, so each answer takes exactly one event, and no extra turn.
template <typename T>
class AnswerOf {
public:
    explicit AnswerOf(Pending<T> pending)
        : _future(std::move(pending.future)), _handOffKey(std::move(pending.handOffKey)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // The watcher outlives its own signal: the resumed caller may end before the signal returns.
        auto* watcher = new QFutureWatcher<Outcome<T>>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, waiting] {
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(_future);
    }
    // A call dropped before it ran (the engine stopping) gives an empty outcome.
    Outcome<T> await_resume() {
        takeOver(_handOffKey.get());
        Outcome<T> outcome = _future.resultCount() > 0 ? _future.result() : Outcome<T>{};
        // For the worker's thread, should it free the promise, and with it the result read here, last.
        handOff(_handOffKey.get());
        return outcome;
    }

private:
    QFuture<Outcome<T>> _future;
    std::shared_ptr<const void> _handOffKey;
};

template <typename T>
AnswerOf<T> answerOf(Pending<T> pending) {
    return AnswerOf<T>(std::move(pending));
}

}  // namespace

PdfEngineDocument::PdfEngineDocument(std::shared_ptr<PdfEngineWorker> worker, int id,
                                     std::shared_ptr<const PdfDocumentInfo> info)
    : _worker(std::move(worker)), _id(id), _info(std::move(info)) {}

PdfEngineDocument::~PdfEngineDocument() {
    _worker->submit<bool>([worker = _worker.get(), id = _id] {
        worker->close(id);
        return Outcome<bool>();
    });
}

QCoro::Task<QImage> PdfEngineDocument::render(PdfRenderRequest request, PdfCancelToken cancelled) {
    // The worker and the id are copied: the call may outlive this document object.
    auto future = _worker->submit<QImage>([worker = _worker, id = _id, request, cancelled] {
        if (cancelled && *cancelled) return Outcome<QImage>{};
        return worker->render(id, request);
    });
    Outcome<QImage> outcome = co_await answerOf(std::move(future));
    co_return outcome.take();
}

QCoro::Task<std::shared_ptr<const PdfDocumentInfo>> PdfEngineDocument::readPageSizes(
    PdfCancelToken cancelled) {
    if (_info->allSizesKnown()) co_return _info;
    auto future = _worker->submit<std::shared_ptr<const PdfDocumentInfo>>(
        [worker = _worker, id = _id, info = *_info, cancelled] {
            return worker->readPageSizes(id, info, cancelled);
        });
    // Nothing of this object is touched after the wait: the call may outlive it.
    Outcome<std::shared_ptr<const PdfDocumentInfo>> outcome = co_await answerOf(std::move(future));
    co_return outcome.take();
}

QCoro::Task<QList<PdfLink>> PdfEngineDocument::links(int page) {
    auto future = _worker->submit<QList<PdfLink>>(
        [worker = _worker, id = _id, page] { return worker->links(id, page); });
    Outcome<QList<PdfLink>> outcome = co_await answerOf(std::move(future));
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
    auto future = _worker->submit<std::pair<int, PdfDocumentInfo>>(
        [worker = _worker.get(), bytes = std::move(bytes), sourceFile, sizes] {
            return worker->open(bytes, sourceFile, sizes);
        });
    auto [id, info] = (co_await answerOf(std::move(future))).take();
    info.sourceName = sourceName;
    co_return std::make_shared<PdfEngineDocument>(_worker, id,
                                                  std::make_shared<const PdfDocumentInfo>(std::move(info)));
}

quint64 PdfEngine::callCount() const {
    return _worker->calls();
}

}  // namespace velmora
