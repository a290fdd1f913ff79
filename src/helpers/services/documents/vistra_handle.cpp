// The viewer handle of one standalone document.
#include "helpers/services/documents/vistra_handle.h"

#include <QUuid>

#include "helpers/services/documents/multidoc_document.h"

namespace velmora::standalone {

VistraHandle::VistraHandle(int index, const std::shared_ptr<MultidocDocument>& document)
    : _index(index),
      _key(document->key),
      _document(document),
      _vistraHandleKey(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

}  // namespace velmora::standalone
