// Drawn page images kept by a viewer, bounded in bytes: the least recently shown image goes first when
// a new one would pass the bound; an image larger than the whole bound is never kept.
#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <list>

namespace velmora {

// A whole page (empty tile) or a part of it, drawn at a scale (image pixels per point, in thousandths); the
// part is in image pixels of the whole page drawn at that scale.
struct PdfImageKey {
    int page = 0;
    int scaleMilli = 0;
    QRect tile;

    static int milli(double scale) { return int(scale * 1000 + 0.5); }
    bool operator==(const PdfImageKey&) const = default;
};

inline size_t qHash(const PdfImageKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.page, key.scaleMilli, key.tile.x(), key.tile.y(), key.tile.width(),
                      key.tile.height());
}

class PdfPageCache {
public:
    explicit PdfPageCache(qint64 boundBytes) : _bound(boundBytes) {}

    // Keeps the image as the most recently shown, dropping the least recently shown ones as needed.
    void insert(const PdfImageKey& key, const QImage& image);
    bool contains(const PdfImageKey& key) const { return _index.contains(key); }
    // The image, now the most recently shown; a null image when none is kept.
    QImage show(const PdfImageKey& key);
    // The whole-page image of the page at the largest scale kept, without marking it shown; null when
    // none is kept.
    QImage sharpestOfPage(int page) const;
    // The keys kept, most recently shown first.
    QList<PdfImageKey> keys() const;
    bool holdsPage(int page) const;
    // The image, without marking it shown; null when none is kept.
    QImage peek(const PdfImageKey& key) const;
    void remove(const PdfImageKey& key);
    void clear();

    qint64 bytes() const { return _bytes; }
    qint64 peakBytes() const { return _peak; }
    qint64 bound() const { return _bound; }
    int count() const { return int(_index.size()); }

private:
    struct Entry {
        PdfImageKey key;
        QImage image;
    };
    void drop(std::list<Entry>::iterator it);

    qint64 _bound;
    qint64 _bytes = 0;
    qint64 _peak = 0;
    // Most recently shown first.
    std::list<Entry> _entries;
    QHash<PdfImageKey, std::list<Entry>::iterator> _index;
};

}  // namespace velmora
