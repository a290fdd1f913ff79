// The viewer handle of one standalone document.
#include "model/documents/standalone/vistra_handle.h"

#include <QUuid>

#include "model/documents/standalone/multidoc_document.h"

namespace velmora::standalone {

VistraHandle::VistraHandle(int index, const std::shared_ptr<MultidocDocument>& document)
    : _index(index),
      _key(document->key),
      _document(document),
      _vistraHandleKey(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

}  // namespace velmora::standalone
