// The start and end of a test that shows the process interface's signing page over the real viewers,
// the wait for the case on the page, and the look-up of its command entries.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_view_factory.h"
#include "process_screens/signing_page/command_row.h"
#include "process_screens/signing_page/signing_bars.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_loading.h"
#include "process_screens/signing_page/signing_page.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"

namespace velmora::test {

// Whether a signing page test starts a fresh store (and discards its temporaries at the end) or leaves
// the store alone.
enum class PageStore { Fresh, Untouched };

// The process launch of a signer of the platform "calvix" with the launch code `code`, as the program
// reads it from its start parameters.
inline void engageProcessLaunch(const QString& code) {
    using namespace velmora::process;
    EngagedParameters parameters;
    parameters.desktop({"tenant=calvix", "brand=velmora", "role=SIGNER", "code=" + code});
    AppEngine::instance().setEngagedParameters(parameters);
    SignerBean::instance().processToken.setEngaged(parameters);
}

// Installs the style, the real viewers and `fieldViews` as the view per field over the pages, and opens a
// fresh store when `store` is Fresh. Called after the services were reset (test::ServicesTest::SetUp()).
inline void prepareSigningPage(process::FieldViewFactory& fieldViews, PageStore store = PageStore::Fresh) {
    using namespace velmora::process;
    if (store == PageStore::Fresh) StoreService::instance().init();
    AppStyle::init();
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    FieldViewFactory::install(&fieldViews);
}

// The end of a signing page test once its signer bloc is gone: the documents' viewers are released while
// the stack still holds them, the store's temporaries are discarded (when it was Fresh) and the factories
// uninstalled. The services are reset after it (test::ServicesTest::TearDown()).
inline void releaseSigningPage(PageStore store = PageStore::Fresh) {
    using namespace velmora::process;
    for (const auto& d : StackService::instance().documents) d->vistraHandle.reset();
    QApplication::processEvents();
    if (store == PageStore::Fresh) StoreService::instance().discardTemporaries();
    PdfViewerFactory::install(nullptr);
    FieldViewFactory::install(nullptr);
}

// Waits until the page shows the case: loaded, with its command bar, a document in the body and no overlay
// over it. On a time-out the failure lists the log's SEVERE lines.
inline void waitCaseShown(process::SigningPage& page, int timeoutMs, const QStringList& log) {
    using namespace velmora::process;
    const GlobalSigningState& board = GlobalSigningState::instance();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board.pageStatus == PageStateType::initialized && page.command()->isVisible() &&
                   page.body()->shown() && !page.bodyOverlay()->panel()->isVisible();
        },
        timeoutMs))
        << log.filter("SEVERE").join('\n').toStdString();
}

// The viewer of the case's selected document; null while it has none.
inline PdfViewer* selectedCaseViewer() {
    const process::StackService& stack = process::StackService::instance();
    const auto index = static_cast<size_t>(stack.selectedIndex);
    const auto shown = index < stack.documents.size() ? stack.documents[index] : nullptr;
    return shown && shown->vistraHandle && shown->vistraHandle->controller
               ? qobject_cast<PdfViewer*>(shown->vistraHandle->controller->widget())
               : nullptr;
}

// The entry of `row` whose tooltip or text key is `key`; nullptr when none is.
inline QWidget* commandEntry(process::CommandRow* row, const QString& key) {
    for (int i = 0; i < row->items().size(); ++i)
        if (row->items()[i].tooltipKey.value_or(QString()) == key ||
            row->items()[i].locKey.value_or(QString()) == key)
            return row->itemView(i);
    return nullptr;
}

}  // namespace velmora::test
