// The PDF engine over Poppler, on one worker thread. Poppler objects are only touched by the worker;
// results travel back as values (image, page list, error code), so no exception crosses threads.
#include "helpers/pdf/pdf_engine.h"

#include <poppler-qt6.h>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <map>
#include <mutex>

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

int rotationOf(Poppler::Page::Orientation orientation) {
    switch (orientation) {
        case Poppler::Page::Landscape:
            return 90;
        case Poppler::Page::UpsideDown:
            return 180;
        case Poppler::Page::Seascape:
            return 270;
        case Poppler::Page::Portrait:
            break;
    }
    return 0;
}

}  // namespace

class PdfEngineWorker {
public:
    PdfEngineWorker() {
        _pool.setMaxThreadCount(1);
        _pool.setExpiryTimeout(-1);
        // Poppler reports the faults of damaged files on the console; the error result says enough.
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    }
    ~PdfEngineWorker() {
        _pool.waitForDone();
        _documents.clear();
    }

    // Ends the worker's thread: calls still queued are dropped (their futures end cancelled) and a running
    // one is waited for. The engine calls it as the program ends, before the libraries are unloaded:
    // drawings in flight hold the worker too, so its own destructor may come too late for that.
    void stop() {
        _pool.clear();
        _pool.waitForDone();
    }

    // Runs `call` on the worker; the future carries its outcome.
    template <typename T, typename F>
    QFuture<Outcome<T>> submit(F call) {
        auto promise = std::make_shared<QPromise<Outcome<T>>>();
        QFuture<Outcome<T>> future = promise->future();
        promise->start();
        _pool.start([promise, call = std::move(call)]() mutable {
            Outcome<T> outcome;
            try {
                outcome = call();
            } catch (const std::exception& e) {
                outcome.code = QStringLiteral("PDF.RENDER");
                outcome.message = QString::fromUtf8(e.what());
            }
            promise->addResult(std::move(outcome));
            promise->finish();
        });
        return future;
    }

    Outcome<std::pair<int, PdfDocumentInfo>> open(const QByteArray& bytes) {
        ++_calls;
        Outcome<std::pair<int, PdfDocumentInfo>> outcome;
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
        if (!doc) {
            outcome.code = QStringLiteral("PDF.DAMAGED");
            outcome.message = QStringLiteral("The file is not a readable PDF document");
            return outcome;
        }
        // Nothing but the lock may be asked of a locked document (Poppler crashes on its pages).
        if (doc->isLocked()) {
            outcome.code = QStringLiteral("PDF.PASSWORD");
            outcome.message = QStringLiteral("The document is protected by a password");
            return outcome;
        }
        const int count = doc->numPages();
        PdfDocumentInfo& info = outcome.value.second;
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<Poppler::Page> page = doc->page(i);
            const QSizeF size = page ? page->pageSizeF() : QSizeF();
            if (!page || !(size.width() > 0) || !(size.height() > 0)) {
                outcome.code = QStringLiteral("PDF.DAMAGED");
                outcome.message = QStringLiteral("Page %1 of the document cannot be read").arg(i + 1);
                return outcome;
            }
            info.pages << PdfPageInfo{i + 1, size, rotationOf(page->orientation())};
        }
        if (count == 0) {
            outcome.code = QStringLiteral("PDF.DAMAGED");
            outcome.message = QStringLiteral("The document has no pages");
            return outcome;
        }
        info.permissions = PdfPermissions{doc->okToPrint(), doc->okToCopy(), doc->okToChange(),
                                          doc->okToAddNotes(), doc->okToFillForm()};
        doc->setRenderHint(Poppler::Document::Antialiasing);
        doc->setRenderHint(Poppler::Document::TextAntialiasing);
        std::lock_guard lock(_mutex);
        const int id = ++_lastId;
        _documents[id] = std::move(doc);
        outcome.value.first = id;
        return outcome;
    }

    Outcome<QImage> render(int id, const PdfRenderRequest& request) {
        ++_calls;
        Outcome<QImage> outcome;
        std::unique_ptr<Poppler::Page> page = pageOf(id, request.page, outcome);
        if (!page) return outcome;
        const double dpi = 72.0 * request.scale;
        const QRect r = request.region;
        outcome.value = r.isEmpty() ? page->renderToImage(dpi, dpi)
                                    : page->renderToImage(dpi, dpi, r.x(), r.y(), r.width(), r.height());
        if (outcome.value.isNull()) {
            outcome.code = QStringLiteral("PDF.RENDER");
            outcome.message = QStringLiteral("Page %1 could not be drawn").arg(request.page);
        }
        return outcome;
    }

    Outcome<QList<PdfLink>> links(int id, int pageNumber) {
        ++_calls;
        Outcome<QList<PdfLink>> outcome;
        std::unique_ptr<Poppler::Page> page = pageOf(id, pageNumber, outcome);
        if (!page) return outcome;
        const QSizeF size = page->pageSizeF();
        for (const std::unique_ptr<Poppler::Link>& link : page->links()) {
            // Link areas are fractions of the page as shown.
            const QRectF f = link->linkArea().normalized();
            PdfLink out;
            out.area = QRectF(f.x() * size.width(), f.y() * size.height(), f.width() * size.width(),
                              f.height() * size.height());
            if (link->linkType() == Poppler::Link::Goto) {
                const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
                if (!go->isExternal()) out.page = go->destination().pageNumber();
            } else if (link->linkType() == Poppler::Link::Browse) {
                out.url = static_cast<const Poppler::LinkBrowse*>(link.get())->url();
            }
            outcome.value << out;
        }
        return outcome;
    }

    void close(int id) {
        std::lock_guard lock(_mutex);
        _documents.erase(id);
    }

    quint64 calls() const { return _calls; }

private:
    Poppler::Document* document(int id) {
        std::lock_guard lock(_mutex);
        const auto it = _documents.find(id);
        return it == _documents.end() ? nullptr : it->second.get();
    }

    template <typename T>
    std::unique_ptr<Poppler::Page> pageOf(int id, int number, Outcome<T>& outcome) {
        Poppler::Document* doc = document(id);
        std::unique_ptr<Poppler::Page> page =
            doc && number >= 1 && number <= doc->numPages() ? doc->page(number - 1) : nullptr;
        if (!page) {
            outcome.code = QStringLiteral("PDF.PAGE");
            outcome.message = QStringLiteral("The document has no page %1").arg(number);
        }
        return page;
    }

    QThreadPool _pool;
    std::mutex _mutex;
    std::map<int, std::unique_ptr<Poppler::Document>> _documents;
    int _lastId = 0;
    std::atomic<quint64> _calls = 0;
};

namespace {

// The worker's answer reaches the caller from the event loop, never inside the call that asked for it:
// an answer ready before the caller awaits it would otherwise run the caller's continuation on its own
// stack (a viewer's ready step inside its constructor, a drawing delivered while the viewer walks its list
// of pending drawings). One turn of the event loop is taken first, then the answer is awaited.
template <typename T>
QCoro::Task<Outcome<T>> answerOf(QFuture<Outcome<T>> future) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return co_await future;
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

PdfEngine::PdfEngine() : _worker(std::make_shared<PdfEngineWorker>()) {}

PdfEngine::~PdfEngine() {
    _worker->stop();
}

QCoro::Task<std::shared_ptr<PdfEngineDocument>> PdfEngine::open(QByteArray bytes, QString sourceName) {
    auto future = _worker->submit<std::pair<int, PdfDocumentInfo>>(
        [worker = _worker.get(), bytes = std::move(bytes)] { return worker->open(bytes); });
    auto [id, info] = (co_await answerOf(std::move(future))).take();
    info.sourceName = sourceName;
    co_return std::make_shared<PdfEngineDocument>(_worker, id,
                                                  std::make_shared<const PdfDocumentInfo>(std::move(info)));
}

quint64 PdfEngine::callCount() const {
    return _worker->calls();
}

}  // namespace velmora
