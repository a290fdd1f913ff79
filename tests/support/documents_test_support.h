// Shared set-up of the standalone document service tests: every service back to its creation state, a
// temporary HOME with the data folder, fake dialogs, and viewers that read the real page list of the
// bytes they are given (and fail on bytes that are not a readable PDF) without any widget.
#pragma once

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/bloc/launch.h"
#include "core/brand/assets.h"
#include "core/localization/locale_service.h"
#include "core/pdf/pdf_engine.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "signatures/analysis/standalone/documents_signatures.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/menus/menu_registry.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/service_reset.h"
#include "support/test_env.h"

namespace velmora::test {

using namespace velmora::standalone;

// Viewers over the page list Poppler reads from the bytes (sizes and rotations as shown); a document
// Poppler cannot open fails to load. Each viewer loads on the next turn of the event loop (with
// `loadAtOnce`; otherwise when the test says so).
class PageReadingViewerFactory : public PdfViewerFactory {
public:
    std::shared_ptr<PdfViewerController> create(const QByteArray& data, PdfViewerParams params) override {
        QList<PdfPageInfo> pages;
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
        if (document && !document->isLocked())
            for (int i = 0; i < document->numPages(); ++i) {
                const std::unique_ptr<Poppler::Page> page = document->page(i);
                const int rotation = page->orientation() == Poppler::Page::Landscape    ? 90
                                     : page->orientation() == Poppler::Page::UpsideDown ? 180
                                     : page->orientation() == Poppler::Page::Seascape   ? 270
                                                                                        : 0;
                pages << PdfPageInfo{i + 1, page->pageSizeF(), rotation};
            }
        auto fake = std::make_shared<FakePdfViewerController>(std::move(params), pages, viewSize);
        made << fake;
        bytes << data;
        const std::weak_ptr<FakePdfViewerController> weak = fake;
        const bool readable = !pages.isEmpty();
        if (!loadAtOnce) return fake;
        QTimer::singleShot(0, [weak, readable] {
            const auto alive = weak.lock();
            if (!alive) return;
            if (readable)
                alive->load();
            else
                alive->failLoad(
                    PdfEngineException(QStringLiteral("PDF.DAMAGED"),
                                       QStringLiteral("The file is not a readable PDF document")));
        });
        return fake;
    }

    QSizeF viewSize = QSizeF(800, 600);
    bool loadAtOnce = true;
    QList<std::shared_ptr<FakePdfViewerController>> made;
    QList<QByteArray> bytes;
};

// Every standalone document service as at creation, for a test that starts over in its middle.
inline void resetDocumentServices() {
    MultidocService::resetForTests();
    DocumentsStack::resetForTests();
    FieldsService::resetForTests();
    UploadService::resetForTests();
    DocumentsSignatures::resetForTests();
    shared::StoreService::instance().pendingSave = false;
    standalone::WorkspaceSeams::setFieldControlFactory(nullptr);
    standalone::WorkspaceSeams::setWorkspaceEvents(nullptr);
}

class DocumentsTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        shared::StoreService::instance().init();
        PdfViewerFactory::install(viewers);
        runTask(DocumentsStack::instance().reset());
    }
    void TearDown() override {
        PdfViewerFactory::install(nullptr);
        standalone::WorkspaceSeams::setFieldControlFactory(nullptr);
        standalone::WorkspaceSeams::setWorkspaceEvents(nullptr);
        ServicesTest::TearDown();
    }

    static DocumentsStack& stack() { return DocumentsStack::instance(); }
    static FieldsService& fields() { return FieldsService::instance(); }
    static MultidocService& service() { return MultidocService::instance(); }

    // A file of these bytes in the test's folder.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Opens files as a pick does.
    std::shared_ptr<MultidocDocument> add(const QString& name, const QByteArray& bytes) {
        return runTask(stack().addFile(PickedFile::read(file(name, bytes))));
    }
    static QByteArray pdf(const QString& fixture = QStringLiteral("minimal-1.4-classic-xref.pdf")) {
        return readFile(fixturePath(QStringLiteral("pdf/") + fixture));
    }
    QStringList linesWith(const QString& text) const { return lines.filter(text); }
    // Makes the viewers and waits until every open document is shown.
    void showAll() {
        runTask(service().createPdfHandles());
        ASSERT_TRUE(QTest::qWaitFor([] { return DocumentsStack::instance().numToRenderDoc() <= 0; }, 10000));
    }
    // The fake viewer of a document.
    std::shared_ptr<FakePdfViewerController> viewerOf(const MultidocDocument& document) const {
        const auto& handle = document.vistraHandle();
        return handle ? std::dynamic_pointer_cast<FakePdfViewerController>(handle->controller()) : nullptr;
    }

    TempHome home;
    QTemporaryDir folder;
    FakeFileDialogs dialogs;
    std::shared_ptr<PageReadingViewerFactory> viewers = std::make_shared<PageReadingViewerFactory>();
    QStringList lines;
};

}  // namespace velmora::test
