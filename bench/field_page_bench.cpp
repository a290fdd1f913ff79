// Dragging one process field over a page that holds 50 fields, in the real viewer with the field views its
// overlays make: each case times 20 pointer reports on the field's move area (each moves the field and
// repaints its own view) against 20 repaints of that one view, in the same run. A ratio near 1 says a move
// costs about one repaint of the dragged view; the field views made during the drags are counted (none
// should be).
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "bench_support.h"
#include "model/documents/process/velmora_document.h"
#include "model/documents/process/vistra_handle.h"
#include "process/documents/pdf_page_bean.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "process_screens/viewer_overlays/manipulating_draw.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"

using namespace velmora;
using namespace velmora::process;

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
    FieldPageFactory views;
    FieldViewFactory::install(&views);
    bench::resetProcessStack();
    QFile pdf(QStringLiteral(VELMORA_FIXTURES "/pdf/minimal-1.4-classic-xref.pdf"));
    if (!pdf.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("cannot read the document"));
    VelmoraDocument* document =
        bench::addCaseDocument(QStringLiteral("document.pdf"), QStringLiteral("doc-1"), pdf.readAll());
    if (!document) bench::fail(QStringLiteral("the document did not open"));

    // Fifty placed fields on page 1, in a grid.
    FieldService& fields = FieldService::instance();
    const QString pageKey = PdfPageBean::buildKey(document->index, document->fileName, 1);
    for (int i = 0; i < kFields; ++i) {
        auto field = FieldBean::adding(document->key, i + 1, pageKey);
        field->state = FieldState::added;
        field->setFieldAppearance(PdfFieldAppearance::todo(1, 0, 0, 1, 1));
        field->fieldAppearance().moveAdded(PageRotation::none, 842, 595, 1, 20 + (i % 5) * 110,
                                           20 + (i / 5) * 70, 100, 50);
        field->fieldAppearance().position.isEditable = true;
        fields.fieldsToSign << field;
    }
    const FieldService::Field dragged = fields.fieldsToSign[kFields / 2];
    fields.selectField(*dragged);

    bool prepared = false;
    bench::prepareProcessDocuments(&prepared);
    // The viewer renders once it is shown.
    QWidget* viewer = nullptr;
    bench::turnUntil(
        [&] {
            if (!viewer && document->vistraHandle && document->vistraHandle->controller)
                viewer = document->vistraHandle->controller->widget();
            if (viewer && !viewer->isVisible()) {
                viewer->resize(1000, 1200);
                viewer->show();
            }
            return prepared;
        },
        QStringLiteral("documents prepared"));
    if (!viewer) bench::fail(QStringLiteral("no viewer"));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    FieldPage* view = nullptr;
    int shown = 0;
    for (FieldPage* candidate : viewer->findChildren<FieldPage*>()) {
        ++shown;
        if (candidate->field() == dragged) view = candidate;
    }
    if (!view || shown < kFields) bench::fail(QStringLiteral("the fields' views are not on the page"));
    QWidget* area = view->moveArea();

    const quint64 madeBefore = FieldPage::madeCount();
    const bench::PairTimes times = bench::timeDrag(options, area, view, kReportsPerRun);
    const quint64 made = FieldPage::madeCount() - madeBefore;
    bench::printInternalRow({QStringLiteral("Process field view"),
                             QStringLiteral("drag over 50 fields, views made during the drags: %1").arg(made),
                             QStringLiteral("20 pointer reports"), QStringLiteral("20 repaints of the view"),
                             options.runs, times});
    for (const auto& d : StackService::instance().documents) d->vistraHandle.reset();
    FieldViewFactory::install(nullptr);
    return 0;
}
