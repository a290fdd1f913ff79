// Writes again the objects a signature's update changes (the page, the form, the catalog, the document
// information) as they were written, with only what signing adds put in: a key added after the last entry
// of a dictionary, a value replaced where its key is written, an array grown by an item after its last one.
// Every other byte of the object's text stays (reals with all their digits, strings and names as escaped,
// keys in their order, comments), so that an earlier signer's validator sees nothing changed but what
// signing adds. The text is an object's value as the document wrote it, which is outside input: anything
// the scanner (PdfObjectScanner) does not read as one value, and a dictionary that writes the key to change
// more than once (readers differ on which one holds), gives no text, and the caller writes the object its
// own way.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>

namespace velmora {

class PdfUpdateKeeper {
public:
    // The value a dictionary's key holds, as written (none when the key is not written), changed into the
    // text of the new value; none when it cannot be changed.
    using ValueChange = std::function<std::optional<QByteArray>(std::optional<QByteArrayView>)>;

    // `text` (one dictionary, blanks around it allowed) with `key` (a name with its slash, "/Annots";
    // matched however the dictionary escapes it) set to `value`.
    static std::optional<QByteArray> withEntry(QByteArrayView text, QByteArrayView key, QByteArrayView value);
    // `text` (one dictionary) with the value of `key` changed by `change`: replaced where the key is
    // written, else added with the key after the last entry.
    static std::optional<QByteArray> withEntryChanged(QByteArrayView text, QByteArrayView key,
                                                      const ValueChange& change);
    // `text` (one array, blanks around it allowed) with `item` after its last item.
    static std::optional<QByteArray> withItem(QByteArrayView text, QByteArrayView item);

    // A name as written (with its slash) with its #-escapes decoded; none when an escape is not two
    // hexadecimal digits.
    static std::optional<QByteArray> decodedName(QByteArrayView written);
};

}  // namespace velmora
