// Dragging one signature field over a page that holds 50 fields, in the real viewer: each case times 20
// pointer reports on the field's centre area (each moves the field and repaints what it changed) against
// 20 repaints of that one control, in the same run. A ratio near 1 says a move costs about one repaint of
// the dragged control; the controls made during the drags are counted (none should be).
#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include "bench_support.h"
#include "core/storage/file_dialogs.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/workspace_seams.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "workspace_screens/fields/signing_field.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

constexpr int kFields = 50;
constexpr int kReportsPerRun = 20;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());

    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    SigningFieldFactory controls;
    WorkspaceSeams::setFieldControlFactory(&controls);
    DocumentsStack& stack = DocumentsStack::instance();
    QCoro::waitFor(stack.reset());
    const auto document = QCoro::waitFor(stack.addFile(
        PickedFile::read(QStringLiteral(VELMORA_FIXTURES "/pdf/minimal-1.4-classic-xref.pdf"))));
    if (!document) bench::fail(QStringLiteral("the document did not open"));
    QCoro::waitFor(MultidocService::instance().createPdfHandles());
    while (stack.numToRenderDoc() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    stack.selectByKey(document->key);
    QWidget* viewer = MultidocService::instance().getHandleByKey(document->key)->viewer();
    if (!viewer) bench::fail(QStringLiteral("no viewer"));
    viewer->resize(1000, 1200);
    viewer->show();
    FieldsService& fields = FieldsService::instance();
    for (int i = 0; i < kFields; ++i) fields.addSignPadesHandle();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const auto dragged = fields.pdfFieldHandles().front();
    fields.selectField(*dragged);
    SigningField* control = nullptr;
    for (SigningField* candidate : viewer->findChildren<SigningField*>())
        if (candidate->fieldState().type == MySignState::added && candidate->key() == dragged->controlKey)
            control = candidate;
    if (!control || !control->layer(8)) bench::fail(QStringLiteral("the field's control is not on the page"));
    QWidget* centre = control->layer(8);

    const int madeBefore = SigningField::madeCount();
    const bench::PairTimes times = bench::timeDrag(options, centre, control, kReportsPerRun);
    const int made = SigningField::madeCount() - madeBefore;
    bench::printInternalRow(
        {QStringLiteral("Field control"),
         QStringLiteral("drag over 50 fields, controls made during the drags: %1").arg(made),
         QStringLiteral("20 pointer reports"), QStringLiteral("20 repaints of the control"), options.runs,
         times});
    WorkspaceSeams::setFieldControlFactory(nullptr);
    return 0;
}
