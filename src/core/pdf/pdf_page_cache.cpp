// Byte-bounded cache of drawn page images, least recently shown out first.
#include "core/pdf/pdf_page_cache.h"

#include <algorithm>

namespace velmora {

// The old image under this key leaves before the new one is checked, so inserting a null or
// oversized image still removes it.
void PdfPageCache::insert(const PdfImageKey& key, const QImage& image) {
    if (const auto it = _index.find(key); it != _index.end()) drop(*it);
    const qint64 size = image.sizeInBytes();
    // Refusing here, before the eviction loop, keeps an image that can never fit from emptying the
    // cache. With a bound of 100 and 90 bytes kept, a 30-byte image evicts from the back until at
    // most 70 remain.
    if (image.isNull() || size > _bound) return;
    while (!_entries.empty() && _bytes + size > _bound) drop(std::prev(_entries.end()));
    _entries.push_front(Entry{key, image});
    _index.insert(key, _entries.begin());
    _bytes += size;
    _peak = std::max(_peak, _bytes);
}

QImage PdfPageCache::show(const PdfImageKey& key) {
    const auto it = _index.find(key);
    if (it == _index.end()) return QImage();
    // Splicing relinks the list node without copying it, so the iterator held in the index stays
    // valid.
    _entries.splice(_entries.begin(), _entries, *it);
    return _entries.front().image;
}

QImage PdfPageCache::sharpestOfPage(int page) const {
    const Entry* best = nullptr;
    for (const Entry& entry : _entries)
        if (entry.key.page == page && entry.key.tile.isEmpty() &&
            (!best || entry.key.scaleMilli > best->key.scaleMilli))
            best = &entry;
    return best ? best->image : QImage();
}

QList<PdfImageKey> PdfPageCache::keys() const {
    QList<PdfImageKey> keys;
    keys.reserve(qsizetype(_entries.size()));
    for (const Entry& entry : _entries) keys << entry.key;
    return keys;
}

bool PdfPageCache::holdsPage(int page) const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [page](const Entry& entry) { return entry.key.page == page; });
}

QImage PdfPageCache::peek(const PdfImageKey& key) const {
    const auto it = _index.find(key);
    return it == _index.end() ? QImage() : (*it)->image;
}

void PdfPageCache::remove(const PdfImageKey& key) {
    if (const auto it = _index.find(key); it != _index.end()) drop(*it);
}

void PdfPageCache::clear() {
    _entries.clear();
    _index.clear();
    _bytes = 0;
}

// The index entry and the byte count change with the list. The node is erased last because its
// size and key are read from it first.
void PdfPageCache::drop(std::list<Entry>::iterator it) {
    _bytes -= it->image.sizeInBytes();
    _index.remove(it->key);
    _entries.erase(it);
}

}  // namespace velmora
