// Page keys of the process interface, from the shared key form.
#include "process/documents/pdf_page_bean.h"

#include "core/storage/file_extension.h"

namespace velmora::process {

QString PdfPageBean::buildKey(int docIndex, const QString& docName, int page) {
    return buildPageKey(docIndex, docName, page);
}

QString PdfPageBean::changeKey(const QString& pageKey, int page) {
    return changePageKey(pageKey, page);
}

}  // namespace velmora::process
