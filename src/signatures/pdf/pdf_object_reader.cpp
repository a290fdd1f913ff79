// The revisions' object tables and the objects of a PDF file, read once and strictly (see the header).
#include "signatures/pdf/pdf_object_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_inflate.h"

namespace velmora {

// One parsed value. A reference (inside an array or dictionary) names its object; a dictionary keeps its
// keys and values side by side; an array keeps its items in `values`; a stream keeps its dictionary as
// its one value and where its data starts. Strings, reals and names keep where their bytes are written
// (in the file, or in an object stream's data, which the reader keeps); strings are decoded when asked,
// as a signature's /Contents runs to tens of kilobytes that are mostly never read. A file's revisions
// hold many values (arrays of hundreds of references, each written anew by every revision that grows
// them), so a value that is no container is small: what only containers need lies apart.
struct PdfNode {
    struct Items {
        std::vector<std::string> keys;
        std::vector<PdfNode> values;
        // A stream's: where its data starts.
        qint64 dataStart = 0;
        // A name written with escapes, decoded.
        std::string name;
    };

    PdfObject::Type type = PdfObject::Type::null;
    bool reference = false;
    bool hex = false;
    bool boolean = false;
    PdfObjectId id;
    long long integer = 0;
    // A string's bytes between its delimiters, a real's text, or a name as written, its slash included.
    const char* text = nullptr;
    qint64 size = 0;
    std::unique_ptr<Items> items;

    PdfNode() = default;
    PdfNode(PdfNode&&) = default;
    PdfNode& operator=(PdfNode&&) = default;
    PdfNode(const PdfNode& other)
        : type(other.type),
          reference(other.reference),
          hex(other.hex),
          boolean(other.boolean),
          id(other.id),
          integer(other.integer),
          text(other.text),
          size(other.size),
          items(other.items ? std::make_unique<Items>(*other.items) : nullptr) {}

    const std::vector<std::string>& keys() const { return items ? items->keys : none().keys; }
    const std::vector<PdfNode>& values() const { return items ? items->values : none().values; }
    qint64 dataStart() const { return items ? items->dataStart : 0; }
    // A name's text, its slash included.
    std::string_view name() const {
        return items ? std::string_view(items->name) : std::string_view(text, std::size_t(size));
    }
    Items& own() {
        if (!items) items = std::make_unique<Items>();
        return *items;
    }

private:
    static const Items& none() {
        static const Items empty;
        return empty;
    }
};

namespace {

using Type = PdfObject::Type;

// Bounds: deeper nesting, longer chains or larger object streams are left to the full library.
constexpr int kMaxNesting = 32;
constexpr int kMaxSections = 4096;
constexpr qint64 kMaxDecoded = 64 * 1024 * 1024;

[[noreturn]] void unexpected(const char* what) {
    throw PdfReaderUnexpected(what);
}

[[noreturn]] void refusedSyntax(const char* what) {
    throw PdfSyntaxUnexpected(what);
}

// A real's value, read in the C locale; none when it does not read.
std::optional<double> realValue(const char* text, qint64 size) {
    const char* end = text + size;
    if (text != end && *text == '+') ++text;
    double value = 0;
    if (std::from_chars(text, end, value).ec != std::errc()) return std::nullopt;
    return value;
}

// Whether two values written for one key of a dictionary read alike to every reader, whichever of them it
// takes: the same references, names and strings as written, numbers of one value as renderers draw them (see
// sameNumber: integers exactly, otherwise to a 32-bit float's precision), arrays and dictionaries of such
// members in the same order.
bool readAlike(const PdfNode& a, const PdfNode& b, int depth) {
    if (depth > kMaxNesting) return false;
    if (a.reference || b.reference) return a.reference && b.reference && a.id == b.id;
    const bool aNumber = a.type == Type::integer || a.type == Type::real;
    const bool bNumber = b.type == Type::integer || b.type == Type::real;
    if (aNumber || bNumber) {
        if (!aNumber || !bNumber) return false;
        if (a.type == Type::integer && b.type == Type::integer) return a.integer == b.integer;
        const std::optional<double> x =
            a.type == Type::integer ? std::optional<double>(double(a.integer)) : realValue(a.text, a.size);
        const std::optional<double> y =
            b.type == Type::integer ? std::optional<double>(double(b.integer)) : realValue(b.text, b.size);
        if (!x || !y) return false;
        return *x == *y || std::fabs(*x - *y) <= double(std::numeric_limits<float>::epsilon()) *
                                                     std::max(std::fabs(*x), std::fabs(*y));
    }
    if (a.type != b.type) return false;
    switch (a.type) {
        case Type::null:
            return true;
        case Type::boolean:
            return a.boolean == b.boolean;
        case Type::name:
            return a.name() == b.name();
        case Type::string:
            return a.hex == b.hex && QByteArrayView(a.text, a.size) == QByteArrayView(b.text, b.size);
        case Type::array:
        case Type::dictionary:
            if (a.values().size() != b.values().size() || a.keys() != b.keys()) return false;
            for (std::size_t i = 0; i < a.values().size(); ++i)
                if (!readAlike(a.values()[i], b.values()[i], depth + 1)) return false;
            return true;
        default:
            return false;
    }
}

// Reads values from `data[0, size)` from a position on; throws on anything it does not expect.
class Lexer {
public:
    Lexer(const char* data, qint64 size, qint64 at) : _data(data), _size(size), _at(at) {}

    qint64 position() const { return _at; }
    void setPosition(qint64 at) { _at = at; }
    bool atEnd() const { return _at >= _size; }
    char current() const { return _data[_at]; }

    void skipBlank() {
        while (_at < _size) {
            const char c = _data[_at];
            if (isPdfWhitespace(c)) {
                ++_at;
            } else if (c == '%') {
                while (_at < _size && _data[_at] != '\n' && _data[_at] != '\r') ++_at;
            } else {
                return;
            }
        }
    }

    // A run of regular characters.
    QByteArrayView regular() {
        const qint64 start = _at;
        while (_at < _size && !isPdfWhitespace(_data[_at]) && !isPdfDelimiter(_data[_at])) ++_at;
        return QByteArrayView(_data + start, _at - start);
    }

    static bool isInteger(QByteArrayView token) {
        qsizetype i = 0;
        if (!token.isEmpty() && (token[0] == '+' || token[0] == '-')) ++i;
        if (i == token.size() || token.size() - i > 18) return false;
        for (; i < token.size(); ++i)
            if (!isPdfDigit(token[i])) return false;
        return true;
    }

    // A number with a dot, or one beyond what a 64-bit integer holds (which viewers read as a real; one
    // that a 64-bit integer holds but this reader does not is left to the full library).
    static bool isReal(QByteArrayView token) {
        qsizetype i = 0;
        if (!token.isEmpty() && (token[0] == '+' || token[0] == '-')) ++i;
        bool dot = false;
        int digits = 0;
        for (; i < token.size(); ++i) {
            if (token[i] == '.' && !dot) {
                dot = true;
            } else if (isPdfDigit(token[i])) {
                ++digits;
            } else {
                return false;
            }
        }
        if (digits == 0 || digits > 40) return false;
        if (dot) return true;
        long long value = 0;
        const char* first = token.data() + (token[0] == '+' ? 1 : 0);
        return std::from_chars(first, token.data() + token.size(), value).ec ==
               std::errc::result_out_of_range;
    }

    static long long integerOf(QByteArrayView token) {
        return std::strtoll(std::string(token.data(), std::size_t(token.size())).c_str(), nullptr, 10);
    }

    // A non-negative integer, as object headers and cross-reference sections write them.
    long long count() {
        skipBlank();
        const QByteArrayView token = regular();
        if (token.isEmpty() || !isInteger(token) || token[0] == '-' || token[0] == '+')
            unexpected("a number was expected");
        return integerOf(token);
    }

    void keyword(const char* word) {
        skipBlank();
        if (regular() != QByteArrayView(word, qsizetype(std::strlen(word))))
            unexpected("a keyword was expected");
    }

    bool startsWith(const char* text) const {
        const qint64 length = qint64(std::strlen(text));
        return _size - _at >= length && std::memcmp(_data + _at, text, std::size_t(length)) == 0;
    }

    PdfNode value(int depth) {
        if (depth > kMaxNesting) unexpected("nesting too deep");
        skipBlank();
        if (atEnd()) refusedSyntax("the data ends inside a value");
        PdfNode node;
        const char c = current();
        if (startsWith("<<")) {
            _at += 2;
            node.type = Type::dictionary;
            while (true) {
                skipBlank();
                if (atEnd()) refusedSyntax("the data ends inside a dictionary");
                if (startsWith(">>")) {
                    _at += 2;
                    return node;
                }
                if (current() != '/') refusedSyntax("a dictionary key was expected");
                std::string key = name();
                PdfNode::Items& items = node.own();
                std::size_t before = items.keys.size();
                for (std::size_t i = 0; i < items.keys.size(); ++i)
                    if (items.keys[i] == key) before = i;
                items.keys.push_back(std::move(key));
                PdfNode item = value(depth + 1);
                node.items->values.push_back(std::move(item));
                if (before == items.keys.size() - 1) continue;
                // A key written twice: some readers take its first value, others its last. Where both values
                // read alike (written alike, or one number spelled two ways), every reader takes the same
                // value, and so does this one; written otherwise, what it reads cannot be told.
                if (!readAlike(items.values[before], items.values.back(), 0))
                    refusedSyntax("a dictionary key written twice");
            }
        }
        if (c == '<') {
            const char* close =
                static_cast<const char*>(std::memchr(_data + _at, '>', std::size_t(_size - _at)));
            if (!close) refusedSyntax("a hexadecimal string does not end");
            node.type = Type::string;
            node.hex = true;
            node.text = _data + _at + 1;
            node.size = close - node.text;
            for (qint64 i = 0; i < node.size; ++i)
                if (pdfHexValue(node.text[i]) < 0 && !isPdfWhitespace(node.text[i]))
                    refusedSyntax("a hexadecimal string holds another character");
            _at = close - _data + 1;
            return node;
        }
        if (c == '[') {
            ++_at;
            node.type = Type::array;
            while (true) {
                skipBlank();
                if (atEnd()) refusedSyntax("the data ends inside an array");
                if (current() == ']') {
                    ++_at;
                    if (node.items) node.items->values.shrink_to_fit();
                    return node;
                }
                PdfNode item = value(depth + 1);
                node.own().values.push_back(std::move(item));
            }
        }
        if (c == '(') {
            node.type = Type::string;
            node.text = _data + _at + 1;
            int nesting = 0;
            for (; _at < _size; ++_at) {
                const char s = _data[_at];
                if (s == '\\') {
                    ++_at;
                } else if (s == '(') {
                    ++nesting;
                } else if (s == ')' && --nesting == 0) {
                    node.size = _data + _at - node.text;
                    ++_at;
                    return node;
                }
            }
            refusedSyntax("a literal string does not end");
        }
        if (c == '/') {
            node.type = Type::name;
            node.text = _data + _at;
            std::string decoded = name();
            node.size = _data + _at - node.text;
            if (std::string_view(decoded) != std::string_view(node.text, std::size_t(node.size)))
                node.own().name = std::move(decoded);
            return node;
        }
        if (isPdfDelimiter(c)) refusedSyntax("an unexpected delimiter");
        const QByteArrayView token = regular();
        if (token == "true" || token == "false") {
            node.type = Type::boolean;
            node.boolean = token == "true";
            return node;
        }
        if (token == "null") return node;
        if (isInteger(token)) {
            node.type = Type::integer;
            node.integer = integerOf(token);
            // Two integers and "R" are a reference.
            const qint64 after = _at;
            skipBlank();
            const QByteArrayView generation = regular();
            if (!generation.isEmpty() && isInteger(generation)) {
                skipBlank();
                if (regular() == "R") {
                    if (node.integer <= 0 || node.integer > INT32_MAX || token[0] == '+' ||
                        generation[0] == '-' || generation[0] == '+' || integerOf(generation) > 65535)
                        refusedSyntax("an odd reference");
                    node.type = Type::null;
                    node.reference = true;
                    node.id = {int(node.integer), int(integerOf(generation))};
                    return node;
                }
            }
            _at = after;
            return node;
        }
        if (isReal(token)) {
            node.type = Type::real;
            node.text = token.data();
            node.size = token.size();
            return node;
        }
        refusedSyntax("an unknown token");
    }

private:
    // A name after its slash, escapes (#xx) decoded.
    std::string name() {
        ++_at;
        const QByteArrayView raw = regular();
        std::string out = "/";
        out.reserve(std::size_t(raw.size()) + 1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != '#') {
                out += raw[i];
                continue;
            }
            if (i + 2 >= raw.size()) refusedSyntax("an odd name escape");
            const int high = pdfHexValue(raw[i + 1]);
            const int low = pdfHexValue(raw[i + 2]);
            if (high < 0 || low < 0 || (high == 0 && low == 0)) refusedSyntax("an odd name escape");
            out += char(high * 16 + low);
            i += 2;
        }
        return out;
    }

    const char* _data;
    qint64 _size;
    qint64 _at;
};

const PdfNode* keyOf(const PdfNode& dictionary, const char* key) {
    const std::vector<std::string>& keys = dictionary.keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &dictionary.values()[i];
    return nullptr;
}

// A direct integer entry of a dictionary; `fallback` when absent.
long long directInteger(const PdfNode& dictionary, const char* key, long long fallback) {
    const PdfNode* value = keyOf(dictionary, key);
    if (!value || (value->type == Type::null && !value->reference)) return fallback;
    if (value->type != Type::integer) unexpected("an entry is not a direct integer");
    return value->integer;
}

bool isName(const PdfNode* node, const char* name) {
    return node && !node->reference && node->type == Type::name && node->name() == name;
}

QByteArray inflated(QByteArrayView data) {
    PdfInflation inflation = pdfInflate(data, kMaxDecoded);
    if (!inflation.started) unexpected("the decompressor cannot start");
    if (!inflation.ended) unexpected("compressed data that does not end");
    for (qsizetype i = data.size() - inflation.after; i < data.size(); ++i)
        if (!isPdfWhitespace(data[i])) unexpected("data after the compressed stream");
    return std::move(inflation.bytes);
}

// The stream's data decoded: no filter or Flate, with no parameters or a PNG predictor of one 8-bit colour
// (what cross-reference streams use).
QByteArray decoded(const PdfNode& dictionary, QByteArrayView raw) {
    const PdfNode* filter = keyOf(dictionary, "/Filter");
    if (filter && filter->type == Type::array && !filter->reference && filter->values().size() == 1)
        filter = &filter->values()[0];
    const PdfNode* parameters = keyOf(dictionary, "/DecodeParms");
    if (parameters && parameters->type == Type::array && !parameters->reference &&
        parameters->values().size() == 1)
        parameters = &parameters->values()[0];
    if (parameters && parameters->type == Type::null && !parameters->reference) parameters = nullptr;
    if (!filter || (filter->type == Type::null && !filter->reference)) {
        if (parameters) unexpected("parameters without a filter");
        return QByteArray(raw.data(), raw.size());
    }
    if (!isName(filter, "/FlateDecode")) unexpected("a filter other than Flate");
    QByteArray data = inflated(raw);
    if (!parameters) return data;
    if (parameters->reference || parameters->type != Type::dictionary) unexpected("odd decoding parameters");
    for (const std::string& key : parameters->keys())
        if (key != "/Predictor" && key != "/Columns" && key != "/Colors" && key != "/BitsPerComponent")
            unexpected("an unknown decoding parameter");
    const long long predictor = directInteger(*parameters, "/Predictor", 1);
    if (predictor == 1) return data;
    if (predictor < 10 || predictor > 15 || directInteger(*parameters, "/Colors", 1) != 1 ||
        directInteger(*parameters, "/BitsPerComponent", 8) != 8)
        unexpected("a predictor other than PNG on 8-bit bytes");
    const long long columns = directInteger(*parameters, "/Columns", 1);
    if (columns < 1 || columns > 1024) unexpected("odd predictor columns");
    const qsizetype row = qsizetype(columns) + 1;
    if (data.size() % row != 0) unexpected("predicted data of a partial row");
    QByteArray out;
    out.reserve(data.size() / row * columns);
    QByteArray previous(qsizetype(columns), '\0');
    for (qsizetype start = 0; start < data.size(); start += row) {
        const auto kind = static_cast<unsigned char>(data[start]);
        QByteArray line = data.mid(start + 1, columns);
        for (qsizetype i = 0; i < columns; ++i) {
            const int left = i > 0 ? static_cast<unsigned char>(line[i - 1]) : 0;
            const int up = static_cast<unsigned char>(previous[i]);
            const int upLeft = i > 0 ? static_cast<unsigned char>(previous[i - 1]) : 0;
            int add = 0;
            switch (kind) {
                case 0:
                    break;
                case 1:
                    add = left;
                    break;
                case 2:
                    add = up;
                    break;
                case 3:
                    add = (left + up) / 2;
                    break;
                case 4: {
                    const int p = left + up - upLeft;
                    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                    add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
                    break;
                }
                default:
                    unexpected("an unknown PNG predictor row");
            }
            line[i] = char(static_cast<unsigned char>(line[i]) + add);
        }
        out += line;
        previous = line;
    }
    return out;
}

// An uncompressed object as written at an offset: its header's identifier and value, where it ends (for a
// stream: where its data starts; its end depends on its /Length).
struct Written {
    PdfObjectId id;
    PdfNode value;
    qint64 end = 0;
};

// One cross-reference section: its entries in the order written, its trailer, the /Prev it names and
// where it ends.
struct Section {
    struct Entry {
        int number = 0;
        int type = 0;
        qint64 field1 = 0;
        int field2 = 0;
    };
    std::vector<Entry> entries;
    std::unique_ptr<PdfNode> trailer;
    qint64 prev = 0;
    qint64 end = 0;
};

// A table read through a whole /Prev chain.
struct ChainTable {
    PdfTable table;
    // The generation of each object number the chain has freed, by number.
    PdfSharedMap<int, int> freed;
    const PdfNode* trailer = nullptr;
    // Where the chain's last-ending section ends: the chain is whole in any prefix at least this long.
    qint64 end = 0;
};

}  // namespace

// One object stream decoded: the number its header writes in each slot and the offset of that slot's object
// in the data, in order, as far as the header reads; whether the strictest reader accepts the stream (see
// PdfRevisionView::takings); and the objects parsed so far, by offset.
struct PdfObjectStreamMembers {
    QByteArray data;
    std::vector<std::pair<int, qint64>> slots;
    // The first and last slot of each number.
    std::unordered_map<int, std::pair<int, int>> copies;
    bool strict = false;
    std::map<qint64, std::unique_ptr<PdfNode>> parsed;
};

namespace {

// Viewers find an object by its number: a row for a number replaces the older rows of that number whatever
// their generation (a reference whose generation differs from its row's is judged in
// PdfRevisionView::takings).
void eraseOtherGenerations(PdfTable& table, PdfObjectId id) {
    std::vector<PdfObjectId> gone;
    for (auto it = table.lower_bound({id.number, 0}); it != table.end() && it->first.number == id.number;
         ++it)
        if (it->first.generation != id.generation) gone.push_back(it->first);
    for (const PdfObjectId& other : gone) table.erase(other);
}

// A stream whose data, as its /Length gives it, holds the "endstream" keyword: some readers draw a content
// stream past the keyword, others stop there. (A /Length that ends before the keyword every renderer reads
// up to the keyword, as the full library does.) Embedded files (which may be PDF files themselves) are not
// drawn, and are not checked.
void checkStreamExtent(QByteArrayView data, const PdfNode& stream, long long length) {
    const PdfNode* type = keyOf(stream.values()[0], "/Type");
    if (type && type->type == Type::name && type->name() == "/EmbeddedFile") return;
    if (data.sliced(stream.dataStart(), qsizetype(length)).indexOf(QByteArrayView("endstream")) >= 0)
        refusedSyntax("a stream whose data holds the endstream keyword before its /Length ends");
}

}  // namespace

struct PdfObjectReader::Impl {
    const QByteArray& bytes;
    std::unordered_map<qint64, std::unique_ptr<Written>> written;
    // The streams whose /Length was checked against their endstream keyword, by where their data starts.
    std::unordered_set<qint64> extentsChecked;
    // The length of the data of each stream whose /Length ends before its endstream keyword, by where its
    // data starts: every renderer reads such a stream up to the keyword, and so does this reader.
    std::unordered_map<qint64, qint64> dataUpToKeyword;
    // The file's linearization parameters, once read (see linearization).
    bool linearizationRead = false;
    std::optional<PdfLinearization> linearized;
    std::unordered_map<qint64, std::unique_ptr<Section>> sections;
    std::unordered_map<qint64, std::unique_ptr<ChainTable>> chains;
    std::map<std::pair<qint64, qint64>, std::unique_ptr<PdfRevisionView>> views;
    // The revisions read through a table rebuilt from the objects the bytes hold, with their trailers' text.
    std::vector<std::unique_ptr<PdfRevisionView>> rebuilt;
    std::vector<std::pair<QByteArray, std::unique_ptr<PdfNode>>> rebuiltTrailers;
    // How a viewer fares that follows the chain from a section's offset (see chainFrom): the reading, and the
    // furthest byte it reads.
    struct ChainReading {
        PdfChainReading result = PdfChainReading::reads;
        qint64 reach = 0;
    };
    std::unordered_map<qint64, ChainReading> chainReadings;
    // Sections as written (an object listed twice, a stream beside a table), by offset, for the tables
    // viewers may build of a chain (see chainTables); and the views of those tables.
    std::unordered_map<qint64, std::unique_ptr<Section>> writtenSections;
    std::vector<std::unique_ptr<PdfRevisionView>> chainViews;
    // Object streams decoded, by the offset of their object, with their objects' offsets by number.
    using ObjectStream = PdfObjectStreamMembers;
    std::unordered_map<qint64, std::unique_ptr<ObjectStream>> streams;

    explicit Impl(const QByteArray& data) : bytes(data) {}

    const Written& writtenAt(qint64 offset) {
        auto known = written.find(offset);
        if (known != written.end()) return *known->second;
        if (offset <= 0 || offset >= bytes.size()) unexpected("an offset outside the file");
        auto object = std::make_unique<Written>();
        Lexer lexer(bytes.constData(), bytes.size(), offset);
        const long long number = lexer.count();
        const long long generation = lexer.count();
        if (number <= 0 || number > INT32_MAX || generation > 65535) unexpected("an odd object header");
        lexer.keyword("obj");
        object->id = {int(number), int(generation)};
        object->value = lexer.value(0);
        if (object->value.reference) unexpected("an object that is a reference");
        lexer.skipBlank();
        if (lexer.startsWith("stream")) {
            if (object->value.type != Type::dictionary)
                unexpected("stream data after a value that is no dictionary");
            lexer.setPosition(lexer.position() + 6);
            if (lexer.startsWith("\r\n")) {
                lexer.setPosition(lexer.position() + 2);
            } else if (lexer.startsWith("\n")) {
                lexer.setPosition(lexer.position() + 1);
            } else {
                unexpected("the stream keyword is not followed by an end of line");
            }
            PdfNode stream;
            stream.type = Type::stream;
            stream.own().dataStart = lexer.position();
            stream.items->values.push_back(std::move(object->value));
            object->value = std::move(stream);
            object->end = object->value.dataStart();
        } else {
            lexer.keyword("endobj");
            object->end = lexer.position();
        }
        return *written.emplace(offset, std::move(object)).first->second;
    }

    // Where a stream's object ends when its data is `length` bytes long: after "endstream", and "endobj" when
    // it follows (viewers read a stream whose "endobj" is missing or misspelt as its data says). With
    // `upToKeyword`, a /Length that ends before the keyword is read as every renderer reads it: the data
    // runs up to the keyword (the end of line before it left out).
    qint64 streamEnd(const PdfNode& stream, long long length, bool upToKeyword = false) {
        if (length < 0 || stream.dataStart() + length > bytes.size())
            unexpected("stream data beyond the file");
        if (extentsChecked.insert(stream.dataStart()).second)
            checkStreamExtent(QByteArrayView(bytes), stream, length);
        Lexer lexer(bytes.constData(), bytes.size(), stream.dataStart() + length);
        if (upToKeyword) {
            Lexer probe(bytes.constData(), bytes.size(), stream.dataStart() + length);
            probe.skipBlank();
            if (probe.regular() != QByteArrayView("endstream")) {
                // The keyword of this object: none that begins inside the data /Length gives, and no
                // "endobj" before it.
                const qint64 after = stream.dataStart() + length;
                const qsizetype keyword = bytes.indexOf("endstream", std::max(stream.dataStart(), after - 8));
                if (keyword < after ||
                    QByteArrayView(bytes).sliced(after, keyword - after).indexOf("endobj") >= 0)
                    unexpected("a stream whose /Length does not end at its endstream keyword");
                qint64 dataEnd = keyword;
                if (dataEnd > stream.dataStart() && bytes[dataEnd - 1] == '\n') --dataEnd;
                if (dataEnd > stream.dataStart() && bytes[dataEnd - 1] == '\r') --dataEnd;
                dataUpToKeyword[stream.dataStart()] = dataEnd - stream.dataStart();
                lexer.setPosition(keyword);
            }
        }
        lexer.keyword("endstream");
        const qint64 end = lexer.position();
        lexer.skipBlank();
        if (lexer.regular() == "endobj") return lexer.position();
        return end;
    }

    const Section& sectionAt(qint64 offset) {
        auto known = sections.find(offset);
        if (known != sections.end()) return *known->second;
        auto section = std::make_unique<Section>();
        readSection(offset, *section);
        const PdfNode& trailer = *section->trailer;
        if (keyOf(trailer, "/Encrypt")) unexpected("an encrypted file");
        if (keyOf(trailer, "/XRefStm")) unexpected("a table with a cross-reference stream beside it");
        std::set<int> numbers;
        for (const Section::Entry& entry : section->entries)
            if (!numbers.insert(entry.number).second) unexpected("an object listed twice in one section");
        return *sections.emplace(offset, std::move(section)).first->second;
    }

    // The section at `offset` as written, an object listed twice included.
    void readSection(qint64 offset, Section& section) {
        if (offset <= 0 || offset >= bytes.size()) unexpected("a section outside the file");
        if (QByteArrayView(bytes).sliced(offset).startsWith("xref"))
            readTable(offset, section);
        else
            readStream(offset, section);
        const PdfNode* prev = keyOf(*section.trailer, "/Prev");
        if (prev) {
            if (prev->reference || prev->type != Type::integer || prev->integer <= 0)
                unexpected("an odd /Prev");
            section.prev = prev->integer;
        }
    }

    void readTable(qint64 offset, Section& section) {
        const char* data = bytes.constData();
        const qint64 size = bytes.size();
        qint64 at = offset + 4;
        const auto endOfLine = [&]() {
            while (at < size && (data[at] == ' ' || data[at] == '\t')) ++at;
            if (at < size && data[at] == '\r') ++at;
            if (at < size && data[at] == '\n') {
                ++at;
            } else if (at == 0 || data[at - 1] != '\r') {
                unexpected("a table line does not end");
            }
        };
        endOfLine();
        while (true) {
            Lexer lexer(data, size, at);
            lexer.skipBlank();
            if (lexer.startsWith("trailer")) {
                lexer.keyword("trailer");
                section.trailer = std::make_unique<PdfNode>(lexer.value(0));
                if (section.trailer->reference || section.trailer->type != Type::dictionary)
                    unexpected("a trailer that is no dictionary");
                section.end = lexer.position();
                return;
            }
            const long long first = lexer.count();
            const long long count = lexer.count();
            if (first + count > INT32_MAX) unexpected("a table too large");
            at = lexer.position();
            endOfLine();
            for (long long i = 0; i < count; ++i) {
                // "oooooooooo ggggg n" and a two-character end of line.
                if (size - at < 20) unexpected("a table that ends early");
                const char* row = data + at;
                for (int k = 0; k < 10; ++k)
                    if (!isPdfDigit(row[k])) unexpected("an odd table row");
                for (int k = 11; k < 16; ++k)
                    if (!isPdfDigit(row[k])) unexpected("an odd table row");
                if (row[10] != ' ' || row[16] != ' ' || (row[17] != 'n' && row[17] != 'f'))
                    unexpected("an odd table row");
                const QByteArrayView ending(row + 18, 2);
                if (ending != " \n" && ending != " \r" && ending != "\r\n")
                    unexpected("an odd table row end");
                const int number = int(first + i);
                Section::Entry entry;
                entry.number = number;
                entry.type = row[17] == 'n' ? 1 : 0;
                entry.field1 = Lexer::integerOf(QByteArrayView(row, 10));
                entry.field2 = int(Lexer::integerOf(QByteArrayView(row + 11, 5)));
                if (entry.type == 1 && (number == 0 || entry.field1 <= 0 || entry.field2 > 65535))
                    unexpected("an odd table row");
                section.entries.push_back(entry);
                at += 20;
            }
        }
    }

    // `anyType`: a stream whose /Type is not /XRef is read as a cross-reference stream too, as some viewers
    // read one.
    void readStream(qint64 offset, Section& section, bool anyType = false) {
        const Written& object = writtenAt(offset);
        if (object.value.type != Type::stream) unexpected("a section that is neither a table nor a stream");
        const PdfNode& dictionary = object.value.values()[0];
        if (!anyType && !isName(keyOf(dictionary, "/Type"), "/XRef"))
            unexpected("a stream that is no cross-reference");
        const long long length = directInteger(dictionary, "/Length", -1);
        section.end = streamEnd(object.value, length);
        const QByteArray data =
            decoded(dictionary, QByteArrayView(bytes).sliced(object.value.dataStart(), qsizetype(length)));
        const PdfNode* widths = keyOf(dictionary, "/W");
        if (!widths || widths->reference || widths->type != Type::array || widths->values().size() != 3)
            unexpected("odd /W");
        int w[3];
        for (int i = 0; i < 3; ++i) {
            const PdfNode& width = widths->values()[std::size_t(i)];
            if (width.reference || width.type != Type::integer || width.integer < 0 || width.integer > 8)
                unexpected("odd /W");
            w[i] = int(width.integer);
        }
        const long long size = directInteger(dictionary, "/Size", -1);
        if (size < 0 || size > INT32_MAX) unexpected("odd /Size");
        std::vector<std::pair<long long, long long>> ranges;
        const PdfNode* index = keyOf(dictionary, "/Index");
        if (index) {
            if (index->reference || index->type != Type::array || index->values().size() % 2 != 0)
                unexpected("odd /Index");
            for (std::size_t i = 0; i < index->values().size(); i += 2) {
                const PdfNode& first = index->values()[i];
                const PdfNode& count = index->values()[i + 1];
                if (first.reference || count.reference || first.type != Type::integer ||
                    count.type != Type::integer || first.integer < 0 || count.integer < 0 ||
                    first.integer + count.integer > INT32_MAX)
                    unexpected("odd /Index");
                ranges.emplace_back(first.integer, count.integer);
            }
        } else {
            ranges.emplace_back(0, size);
        }
        const qsizetype rowSize = w[0] + w[1] + w[2];
        qsizetype rows = 0;
        for (const auto& range : ranges) rows += qsizetype(range.second);
        if (rowSize == 0 || qint64(rows) * rowSize != data.size()) unexpected("a stream of another size");
        const auto field = [&](qsizetype at, int width) {
            qint64 value = 0;
            for (int i = 0; i < width; ++i) value = value * 256 + static_cast<unsigned char>(data[at + i]);
            return value;
        };
        qsizetype at = 0;
        for (const auto& [first, count] : ranges) {
            for (long long i = 0; i < count; ++i) {
                Section::Entry entry;
                entry.number = int(first + i);
                entry.type = w[0] == 0 ? 1 : int(field(at, w[0]));
                entry.field1 = field(at + w[0], w[1]);
                const qint64 field2 = field(at + w[0] + w[1], w[2]);
                at += rowSize;
                if (entry.type > 2 || field2 > INT32_MAX) unexpected("an odd stream entry");
                entry.field2 = int(field2);
                if (entry.type == 1 && (entry.number == 0 || entry.field1 <= 0 || entry.field2 > 65535))
                    unexpected("an odd stream entry");
                if (entry.type == 2 && (entry.number == 0 || entry.field1 <= 0 || entry.field1 > INT32_MAX))
                    unexpected("an odd stream entry");
                section.entries.push_back(entry);
            }
        }
        section.trailer = std::make_unique<PdfNode>(dictionary);
    }

    // The table of the chain whose newest section is at `offset`: each section over the table of the one
    // its /Prev names, as a reader that takes the newest entry of each object sees it.
    const ChainTable& chainAt(qint64 offset) {
        auto known = chains.find(offset);
        if (known != chains.end()) return *known->second;
        // A chain begins with a section: an offset that names none (0, which a /Prev would read as "no older
        // section") is refused like any other offset outside the file.
        if (offset <= 0) unexpected("a chain that names no section");
        // The sections down to the oldest, or to one whose chain is known.
        std::vector<qint64> pending;
        std::set<qint64> visited;
        const ChainTable* base = nullptr;
        for (qint64 at = offset; at != 0;) {
            auto cached = chains.find(at);
            if (cached != chains.end()) {
                base = cached->second.get();
                break;
            }
            if (!visited.insert(at).second) unexpected("a loop of /Prev");
            if (int(pending.size()) >= kMaxSections) unexpected("too many sections");
            pending.push_back(at);
            at = sectionAt(at).prev;
        }
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            const Section& section = sectionAt(*it);
            auto chain = std::make_unique<ChainTable>();
            chain->trailer = section.trailer.get();
            chain->end = std::max(section.end, base ? base->end : 0);
            std::map<PdfObjectId, PdfTableEntry> own;
            std::map<int, int> freed;
            for (const Section::Entry& entry : section.entries) {
                if (entry.type == 0) {
                    if (entry.number != 0) freed[entry.number] = entry.field2;
                    continue;
                }
                PdfTableEntry row;
                row.type = entry.type;
                if (entry.type == 1)
                    row.offset = entry.field1;
                else {
                    row.stream = int(entry.field1);
                    row.index = entry.field2;
                }
                own[{entry.number, entry.type == 2 ? 0 : entry.field2}] = row;
            }
            if (base) {
                // A free entry of the older chain that names an object this section defines would stop
                // being a deletion; such tables are left to the full library.
                for (const auto& [id, row] : own) {
                    const auto earlier = base->freed.find(id.number);
                    if (earlier != base->freed.end() && earlier->second == id.generation &&
                        !freed.count(id.number))
                        unexpected("an object freed and defined again with the same generation");
                }
                // The older chain's table, less the numbers this section frees, with its own entries over it.
                chain->table = base->table;
                for (const auto& [number, generation] : freed) {
                    std::vector<PdfObjectId> gone;
                    for (auto it = chain->table.lower_bound({number, 0});
                         it != chain->table.end() && it->first.number == number; ++it)
                        gone.push_back(it->first);
                    for (const PdfObjectId& id : gone) chain->table.erase(id);
                }
                chain->freed = base->freed;
                for (const auto& [number, generation] : freed) chain->freed.set(number, generation);
            }
            for (const auto& [id, row] : own) {
                eraseOtherGenerations(chain->table, id);
                chain->table.set(id, row);
            }
            if (!base)
                for (const auto& [number, generation] : freed) chain->freed.set(number, generation);
            base = chains.emplace(*it, std::move(chain)).first->second.get();
        }
        return *base;
    }

    // The object stream `id` of `view`: null when the view's table holds no such object uncompressed (absent,
    // freed, or compressed itself) or it is no stream. Its header is read as far as it reads.
    ObjectStream* objectStream(const PdfRevisionView& view, PdfObjectId id) {
        const auto entry = view.table().find(id);
        if (entry == view.table().end() || entry->second.type != 1) return nullptr;
        const qint64 offset = entry->second.offset;
        auto known = streams.find(offset);
        if (known != streams.end()) {
            view.resolve(id);  // checks it lies within the view's bytes
            return known->second.get();
        }
        const PdfNode* node = view.resolve(id);
        if (!node || node->type != Type::stream) return nullptr;
        const PdfNode& dictionary = node->values()[0];
        const long long count = directInteger(dictionary, "/N", -1);
        const long long first = directInteger(dictionary, "/First", -1);
        auto stream = std::make_unique<ObjectStream>();
        stream->data = decoded(dictionary, view.object(id).rawStreamData());
        const qint64 size = stream->data.size();
        bool strict =
            isName(keyOf(dictionary, "/Type"), "/ObjStm") && count > 0 && first >= 0 && first <= size;
        if (count >= 0 && first >= 0 && first <= size) {
            Lexer lexer(stream->data.constData(), first, 0);
            std::set<int> numbers;
            try {
                for (long long i = 0; i < count; ++i) {
                    const long long number = lexer.count();
                    const long long at = lexer.count();
                    if (number <= 0 || number > INT32_MAX || first + at >= size) {
                        strict = false;
                        break;
                    }
                    if (!stream->slots.empty() && first + at <= stream->slots.back().second) strict = false;
                    if (!numbers.insert(int(number)).second) strict = false;
                    const int slot = int(stream->slots.size());
                    const auto [copy, added] = stream->copies.try_emplace(int(number), slot, slot);
                    if (!added) copy->second.second = slot;
                    stream->slots.emplace_back(int(number), first + at);
                }
            } catch (const PdfReaderUnexpected&) {
                strict = false;
            }
        }
        stream->strict = strict && qint64(stream->slots.size()) == count;
        return streams.emplace(offset, std::move(stream)).first->second.get();
    }

    // What the first `length` bytes hold at `offset`, where a row places object `id`: its header (blanks and
    // comments before it), another object's header, or none.
    enum class HeaderAt : unsigned char { own, other, none };
    struct Header {
        PdfObjectId id;
        // Where "obj" ends; -1: no header there.
        qint64 end = -1;
    };
    std::unordered_map<qint64, Header> headers;
    HeaderAt headerAt(qint64 offset, PdfObjectId id, qint64 length) {
        if (offset <= 0 || offset >= bytes.size()) return HeaderAt::none;
        auto known = headers.find(offset);
        if (known == headers.end()) {
            Header header;
            try {
                Lexer lexer(bytes.constData(), bytes.size(), offset);
                const long long number = lexer.count();
                const long long generation = lexer.count();
                lexer.keyword("obj");
                if (number > 0 && number <= INT32_MAX && generation <= 65535) {
                    header.id = {int(number), int(generation)};
                    header.end = lexer.position();
                }
            } catch (const PdfReaderUnexpected&) {
            }
            known = headers.emplace(offset, header).first;
        }
        const Header& header = known->second;
        if (header.end < 0 || header.end > length) return HeaderAt::none;
        return header.id == id ? HeaderAt::own : HeaderAt::other;
    }
};

namespace {

bool inUse(const Section::Entry& entry) {
    return entry.type != 0;
}

// Two entries of one object that a reader could take for two versions of it.
bool differ(const Section::Entry& a, const Section::Entry& b) {
    if (!inUse(a) && !inUse(b)) return false;
    return a.type != b.type || a.field1 != b.field1 || a.field2 != b.field2;
}

PdfAmbiguousEntry ambiguity(const Section::Entry& entry, const char* what) {
    return PdfAmbiguousEntry{entry.number, entry.type == 1 ? entry.field2 : 0, what};
}

// The first object `section` lists twice with different entries.
std::optional<PdfAmbiguousEntry> listedTwice(const Section& section) {
    std::map<int, const Section::Entry*> first;
    for (const Section::Entry& entry : section.entries) {
        const auto [known, added] = first.emplace(entry.number, &entry);
        if (!added && differ(*known->second, entry))
            return ambiguity(entry, "listed twice with different entries in one cross-reference section");
    }
    return std::nullopt;
}

}  // namespace

PdfObjectReader::PdfObjectReader(const QByteArray& bytes) : _impl(std::make_unique<Impl>(bytes)) {}

std::optional<PdfAmbiguousEntry> PdfObjectReader::ambiguousEntry(qint64 offset, qint64 lowest) {
    try {
        std::set<qint64> seen;
        for (qint64 at = offset; at > 0 && at >= lowest && seen.insert(at).second;) {
            Section section;
            _impl->readSection(at, section);
            if (auto twice = listedTwice(section)) return twice;
            const PdfNode* beside = keyOf(*section.trailer, "/XRefStm");
            if (beside && !beside->reference && beside->type == Type::integer && beside->integer > 0) {
                Section stream;
                _impl->readStream(beside->integer, stream);
                if (auto twice = listedTwice(stream)) return twice;
                // An object the table lists in use must not have another entry in the stream; one the table
                // lists as free is how such a file hides from older readers what they cannot read.
                std::map<int, const Section::Entry*> table;
                for (const Section::Entry& entry : section.entries)
                    if (inUse(entry)) table.emplace(entry.number, &entry);
                for (const Section::Entry& entry : stream.entries) {
                    const auto listed = table.find(entry.number);
                    if (listed != table.end() && differ(*listed->second, entry))
                        return ambiguity(
                            entry, "given another entry by the cross-reference stream beside its table");
                }
            }
            at = section.prev;
        }
    } catch (const PdfReaderUnexpected&) {
    }
    return std::nullopt;
}

PdfChainReading PdfObjectReader::chainFromLastStartxref() {
    const QByteArray& bytes = _impl->bytes;
    const qsizetype keyword = bytes.lastIndexOf("startxref");
    if (keyword < 0) return PdfChainReading::fails;
    try {
        Lexer lexer(bytes.constData(), bytes.size(), keyword + 9);
        return chainFrom(lexer.count(), bytes.size());
    } catch (const PdfReaderUnexpected&) {
        return PdfChainReading::unknown;
    }
}

PdfChainReading PdfObjectReader::chainFrom(qint64 offset, qint64 length) {
    const QByteArray& bytes = _impl->bytes;
    length = std::min<qint64>(length, bytes.size());
    // The chain is read over the whole file, each section's reading kept with the bytes its chain reaches
    // (chains share their older sections, so a file of many revisions is read once); a reading that reaches
    // past `length` is read again within it.
    const auto read = [&](qint64 from, qint64 limit, bool keep) -> Impl::ChainReading {
        std::vector<std::pair<qint64, qint64>> walked;
        std::set<qint64> seen;
        Impl::ChainReading tail{PdfChainReading::reads, 0};
        for (qint64 at = from;;) {
            if (keep) {
                const auto known = _impl->chainReadings.find(at);
                if (known != _impl->chainReadings.end()) {
                    tail = known->second;
                    break;
                }
            }
            if (int(walked.size()) >= kMaxSections || !seen.insert(at).second) {
                // Past the bound, a reading from a later section of the chain could still tell: none is kept.
                keep = keep && int(walked.size()) < kMaxSections;
                tail = {PdfChainReading::unknown, 0};
                break;
            }
            if (at < 0 || at >= limit) {
                tail = {PdfChainReading::fails, std::max<qint64>(at, 0)};
                break;
            }
            try {
                Lexer blank(bytes.constData(), limit, at);
                blank.skipBlank();
                const qint64 start = blank.position();
                Section section;
                if (blank.startsWith("xref")) {
                    _impl->readTable(start, section);
                } else {
                    // An object header, else nothing a viewer takes for a section.
                    const QByteArrayView first = blank.regular();
                    blank.skipBlank();
                    const QByteArrayView second = blank.regular();
                    blank.skipBlank();
                    if (!Lexer::isInteger(first) || !Lexer::isInteger(second) || !blank.startsWith("obj")) {
                        tail = {PdfChainReading::fails, blank.position()};
                        break;
                    }
                    const Written& object = _impl->writtenAt(start);
                    if (object.value.type != Type::stream ||
                        !isName(keyOf(object.value.values()[0], "/Type"), "/XRef")) {
                        tail = {PdfChainReading::fails, object.end};
                        break;
                    }
                    _impl->readStream(start, section);
                }
                if (section.end > limit) {
                    tail = {PdfChainReading::fails, section.end};
                    break;
                }
                qint64 reach = section.end;
                // A table with a cross-reference stream beside it: the stream must read too.
                if (const PdfNode* beside = keyOf(*section.trailer, "/XRefStm")) {
                    if (beside->reference || beside->type != Type::integer) {
                        tail = {PdfChainReading::unknown, section.end};
                        break;
                    }
                    Section stream;
                    _impl->readStream(beside->integer, stream);
                    if (stream.end > limit) {
                        tail = {PdfChainReading::fails, stream.end};
                        break;
                    }
                    reach = std::max(reach, stream.end);
                }
                walked.emplace_back(at, reach);
                const PdfNode* prev = keyOf(*section.trailer, "/Prev");
                if (!prev) break;
                if (prev->reference || prev->type != Type::integer) {
                    tail = {PdfChainReading::unknown, 0};
                    break;
                }
                at = prev->integer;
            } catch (const PdfSyntaxUnexpected&) {
                tail = {PdfChainReading::refused, at + 1};
                break;
            } catch (const PdfReaderUnexpected&) {
                tail = {PdfChainReading::unknown, at + 1};
                break;
            }
        }
        for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
            tail.reach = std::max(tail.reach, it->second);
            if (keep) _impl->chainReadings.emplace(it->first, tail);
        }
        return tail;
    };
    const Impl::ChainReading whole = read(offset, bytes.size(), true);
    if (whole.reach <= length) return whole.result;
    return read(offset, length, false).result;
}

PdfObjectReader::~PdfObjectReader() = default;

const PdfRevisionView& PdfObjectReader::revision(qint64 startxref, qint64 length) {
    const auto key = std::make_pair(startxref, length);
    auto known = _impl->views.find(key);
    if (known != _impl->views.end()) return *known->second;
    if (length > _impl->bytes.size() || !_impl->bytes.startsWith("%PDF-")) unexpected("no PDF header");
    const ChainTable& chain = _impl->chainAt(startxref);
    if (chain.end > length) unexpected("a section beyond the revision's bytes");
    auto view = std::make_unique<PdfRevisionView>();
    view->_reader = this;
    view->_length = length;
    view->_trailer = chain.trailer;
    view->_table = chain.table;
    return *_impl->views.emplace(key, std::move(view)).first->second;
}

const PdfRevisionView& PdfObjectReader::rebuiltRevision(qint64 length, PdfTable table, QByteArray trailer) {
    if (length > _impl->bytes.size() || !_impl->bytes.startsWith("%PDF-")) unexpected("no PDF header");
    // The node points into the text, which the reader keeps (a moved array keeps its data).
    auto node = std::make_unique<PdfNode>();
    Lexer lexer(trailer.constData(), trailer.size(), 0);
    *node = lexer.value(0);
    if (node->reference || node->type != Type::dictionary) unexpected("a trailer that is no dictionary");
    if (keyOf(*node, "/Encrypt")) unexpected("an encrypted file");
    auto view = std::make_unique<PdfRevisionView>();
    view->_reader = this;
    view->_length = length;
    view->_trailer = node.get();
    view->_table = std::move(table);
    _impl->rebuiltTrailers.emplace_back(std::move(trailer), std::move(node));
    _impl->rebuilt.push_back(std::move(view));
    return *_impl->rebuilt.back();
}

namespace {

// How a reader builds the table of a chain where sections list a number twice, or a table has a stream
// beside it.
struct TablePolicy {
    enum class Beside : unsigned char { over, under, ignored };
    Beside beside = Beside::over;
    bool lastOfTwice = true;
};

// The entry of `number` a reader that follows `policy` takes from a section: from its table's `rows` and
// the stream beside it's `besideRows` (each in the order written); null when neither lists it.
const Section::Entry* chosenEntry(const std::vector<const Section::Entry*>& rows,
                                  const std::vector<const Section::Entry*>& besideRows,
                                  const TablePolicy& policy) {
    const auto pick = [&](const std::vector<const Section::Entry*>& listed) -> const Section::Entry* {
        if (listed.empty()) return nullptr;
        return policy.lastOfTwice ? listed.back() : listed.front();
    };
    const Section::Entry* table = pick(rows);
    const Section::Entry* stream = pick(besideRows);
    switch (policy.beside) {
        case TablePolicy::Beside::over:
            return stream ? stream : table;
        case TablePolicy::Beside::under:
            return table && table->type != 0 ? table : (stream ? stream : table);
        case TablePolicy::Beside::ignored:
            break;
    }
    return table;
}

}  // namespace

std::vector<std::pair<const PdfRevisionView*, std::string>> PdfObjectReader::chainTables(qint64 offset,
                                                                                         qint64 length,
                                                                                         bool anyType) {
    Impl& impl = *_impl;
    if (offset <= 0 || offset >= length) unexpected("a chain that names no section");
    // The chain's sections, newest first, each with the stream beside its table (null when none), read where
    // a viewer reads them: past blanks and comments before each.
    const auto writtenSection = [&](qint64 at) -> const Section& {
        Lexer blank(impl.bytes.constData(), length, at);
        blank.skipBlank();
        const qint64 start = blank.position();
        // Sections read as any type are kept apart (by a negative key) from those read strictly.
        const qint64 key = anyType ? -start : start;
        auto known = impl.writtenSections.find(key);
        if (known == impl.writtenSections.end()) {
            auto section = std::make_unique<Section>();
            if (QByteArrayView(impl.bytes).sliced(start).startsWith("xref"))
                impl.readTable(start, *section);
            else
                impl.readStream(start, *section, anyType);
            const PdfNode* prev = keyOf(*section->trailer, "/Prev");
            if (prev) {
                if (prev->reference || prev->type != Type::integer || prev->integer <= 0)
                    unexpected("an odd /Prev");
                section->prev = prev->integer;
            }
            if (section->end > length) unexpected("a section beyond the revision's bytes");
            known = impl.writtenSections.emplace(key, std::move(section)).first;
        }
        return *known->second;
    };
    std::vector<std::pair<const Section*, const Section*>> chain;
    bool twice = false;
    std::set<qint64> visited;
    for (qint64 at = offset; at > 0;) {
        if (!visited.insert(at).second) unexpected("a loop of /Prev");
        if (int(chain.size()) >= kMaxSections) unexpected("too many sections");
        const Section& section = writtenSection(at);
        const Section* stream = nullptr;
        if (const PdfNode* beside = keyOf(*section.trailer, "/XRefStm")) {
            if (beside->reference || beside->type != Type::integer) unexpected("an odd /XRefStm");
            stream = &writtenSection(beside->integer);
        }
        for (const Section* read : {&section, stream}) {
            if (!read) continue;
            std::set<int> numbers;
            for (const Section::Entry& entry : read->entries)
                twice = twice || !numbers.insert(entry.number).second;
        }
        chain.emplace_back(&section, stream);
        at = section.prev;
    }
    const bool hybrid =
        std::any_of(chain.begin(), chain.end(), [](const auto& read) { return read.second != nullptr; });
    Lexer newest(impl.bytes.constData(), length, offset);
    newest.skipBlank();
    const bool newestIsStream = !newest.startsWith("xref");
    if (!twice && !hybrid && !anyType) {
        // Every reader builds the table the reader's own chains build, where it can read them.
        try {
            revision(offset, length);
            PdfRevisionView& view = *impl.views.at({offset, length});
            view._newestIsStream = newestIsStream;
            return {{&view, std::string()}};
        } catch (const PdfReaderUnexpected&) {
        }
    }
    std::vector<std::pair<TablePolicy, std::string>> policies;
    for (const bool last : {true, false}) {
        if (!last && !twice) continue;
        const std::string which = !twice ? std::string()
                                  : last
                                      ? "readers that take the last row of a number a section lists twice"
                                      : "readers that take the first row of a number a section lists twice";
        const std::pair<TablePolicy::Beside, const char*> besides[] = {
            {TablePolicy::Beside::over,
             "readers that take the rows of the stream beside a table over its own"},
            {TablePolicy::Beside::under, "readers that take a table's rows in use over the stream beside it"},
            {TablePolicy::Beside::ignored, "readers that read a table without the stream beside it"}};
        for (const auto& [beside, readers] : besides) {
            if (!hybrid && beside != TablePolicy::Beside::over) continue;
            std::string label = hybrid ? std::string(readers) : std::string();
            if (!which.empty()) label += (label.empty() ? "" : ", ") + which;
            policies.push_back({TablePolicy{beside, last}, label});
        }
    }
    std::vector<std::pair<const PdfRevisionView*, std::string>> tables;
    for (const auto& [policy, label] : policies) {
        PdfTable table;
        for (auto read = chain.rbegin(); read != chain.rend(); ++read) {
            std::map<int, std::pair<std::vector<const Section::Entry*>, std::vector<const Section::Entry*>>>
                rows;
            for (const Section::Entry& entry : read->first->entries)
                rows[entry.number].first.push_back(&entry);
            if (read->second)
                for (const Section::Entry& entry : read->second->entries)
                    rows[entry.number].second.push_back(&entry);
            for (const auto& [number, listed] : rows) {
                const Section::Entry* entry = chosenEntry(listed.first, listed.second, policy);
                if (!entry || number == 0) continue;
                if (entry->type == 0) {
                    std::vector<PdfObjectId> gone;
                    for (auto it = table.lower_bound({number, 0});
                         it != table.end() && it->first.number == number; ++it)
                        gone.push_back(it->first);
                    for (const PdfObjectId& id : gone) table.erase(id);
                    continue;
                }
                PdfTableEntry row;
                row.type = entry->type;
                if (entry->type == 1) {
                    row.offset = entry->field1;
                } else {
                    row.stream = int(entry->field1);
                    row.index = entry->field2;
                }
                const PdfObjectId id{number, entry->type == 2 ? 0 : entry->field2};
                eraseOtherGenerations(table, id);
                table.set(id, row);
            }
        }
        auto view = std::make_unique<PdfRevisionView>();
        view->_reader = this;
        view->_length = length;
        view->_trailer = chain.front().first->trailer.get();
        view->_table = std::move(table);
        view->_newestIsStream = newestIsStream;
        impl.chainViews.push_back(std::move(view));
        tables.emplace_back(impl.chainViews.back().get(), label);
    }
    return tables;
}

qint64 PdfObjectReader::fileLength() const {
    return _impl->bytes.size();
}

std::optional<PdfLinearization> PdfObjectReader::linearization() {
    Impl& impl = *_impl;
    if (impl.linearizationRead) return impl.linearized;
    impl.linearizationRead = true;
    const QByteArray& bytes = impl.bytes;
    if (!bytes.startsWith("%PDF-")) return std::nullopt;
    // The first object after the header line, within the first kilobyte.
    const qint64 window = std::min<qint64>(bytes.size(), 1024);
    qint64 at = 5;
    while (at < window && bytes[at] != '\n' && bytes[at] != '\r') ++at;
    try {
        Lexer lexer(bytes.constData(), window, at);
        lexer.skipBlank();
        lexer.count();
        lexer.count();
        lexer.keyword("obj");
        const PdfNode value = lexer.value(0);
        if (value.type != Type::dictionary || !keyOf(value, "/Linearized")) return std::nullopt;
        lexer.keyword("endobj");
        lexer.skipBlank();
        PdfLinearization linearization;
        linearization.length = directInteger(value, "/L", -1);
        linearization.firstPage = int(std::clamp<long long>(directInteger(value, "/O", 0), 0, INT32_MAX));
        linearization.firstSection = lexer.position();
        if (linearization.length <= 0) return std::nullopt;
        impl.linearized = linearization;
    } catch (const PdfReaderUnexpected&) {
    }
    return impl.linearized;
}

const PdfRevisionView& PdfObjectReader::latest() {
    const QByteArray& bytes = _impl->bytes;
    const qsizetype eof = bytes.lastIndexOf("%%EOF");
    if (eof < 0) unexpected("no end marker");
    for (qsizetype at = eof + 5; at < bytes.size(); ++at)
        if (!isPdfWhitespace(bytes[at])) unexpected("bytes after the last end marker");
    const qint64 startxref = startxrefBefore(bytes, eof);
    if (startxref < 0) unexpected("no startxref before the last end marker");
    return revision(startxref, bytes.size());
}

bool PdfObjectReader::holdsHeader(qint64 offset, PdfObjectId id, qint64 length) {
    return _impl->headerAt(offset, id, length) == Impl::HeaderAt::own;
}

std::optional<std::string> PdfObjectReader::refusedSyntax(QByteArrayView data, qint64 at, bool header) {
    if (at < 0 || at >= data.size()) return std::nullopt;
    try {
        Lexer lexer(data.data(), data.size(), at);
        if (header) {
            lexer.count();
            lexer.count();
            lexer.keyword("obj");
        }
        PdfNode value = lexer.value(0);
        // A stream whose data, as its direct /Length gives it, holds the endstream keyword.
        lexer.skipBlank();
        if (header && value.type == Type::dictionary && lexer.startsWith("stream")) {
            const PdfNode* length = keyOf(value, "/Length");
            qint64 start = lexer.position() + 6;
            if (QByteArrayView(data).sliced(start).startsWith("\r\n"))
                start += 2;
            else if (QByteArrayView(data).sliced(start).startsWith("\n"))
                start += 1;
            if (length && !length->reference && length->type == Type::integer && length->integer >= 0 &&
                start + length->integer <= data.size()) {
                PdfNode stream;
                stream.type = Type::stream;
                stream.own().dataStart = start;
                stream.items->values.push_back(std::move(value));
                checkStreamExtent(data, stream, length->integer);
            }
        }
    } catch (const PdfSyntaxUnexpected& e) {
        return std::string(e.what());
    } catch (const PdfReaderUnexpected&) {
    }
    return std::nullopt;
}

qint64 PdfObjectReader::startxrefBefore(const QByteArray& bytes, qsizetype eof) {
    qsizetype at = eof;
    while (at > 0 && isPdfWhitespace(bytes.at(at - 1))) --at;
    const qsizetype digitsEnd = at;
    while (at > 0 && isPdfDigit(bytes.at(at - 1)) && digitsEnd - at < 18) --at;
    if (at == digitsEnd) return -1;
    const qint64 value = bytes.mid(at, digitsEnd - at).toLongLong();
    while (at > 0 && isPdfWhitespace(bytes.at(at - 1))) --at;
    static const QByteArray keyword("startxref");
    if (at < keyword.size() || QByteArrayView(bytes).sliced(at - keyword.size(), keyword.size()) != keyword)
        return -1;
    return value;
}

PdfObject PdfRevisionView::trailer() const {
    return PdfObject(this, _trailer);
}

const PdfNode* PdfRevisionView::resolve(PdfObjectId id) const {
    const auto entry = _table.find(id);
    if (entry == _table.end()) return nullptr;
    // A stream's length or object stream is resolved on the way: a chain of them that comes back to
    // itself ends here.
    struct Depth {
        int& value;
        explicit Depth(int& v) : value(v) {
            if (value >= 8) unexpected("lengths or object streams that refer to each other");
            ++value;
        }
        ~Depth() { --value; }
    } depth(_resolving);
    PdfObjectReader::Impl& reader = *_reader->_impl;
    if (entry->second.type == 1) {
        const Written& object = reader.writtenAt(entry->second.offset);
        if (object.id != id) unexpected("another object where the table points");
        qint64 end = object.end;
        if (object.value.type == Type::stream) {
            const PdfNode& dictionary = object.value.values()[0];
            const PdfNode* length = keyOf(dictionary, "/Length");
            if (!length) unexpected("a stream without /Length");
            long long size = -1;
            if (length->reference) {
                if (length->id == id) unexpected("a stream that is its own length");
                const PdfNode* value = resolve(length->id);
                if (!value || value->type != Type::integer) unexpected("a stream length that is no integer");
                size = value->integer;
            } else if (length->type == Type::integer) {
                size = length->integer;
            } else {
                unexpected("a stream length that is no integer");
            }
            end = reader.streamEnd(object.value, size, true);
        }
        if (end > _length) unexpected("an object beyond the revision's bytes");
        return &object.value;
    }
    // Viewers take a compressed object from the slot its row names, and only when that slot holds its
    // number; otherwise the object is missing, wherever else the stream may hold it. So it is when the
    // stream is not in use in the table.
    PdfObjectStreamMembers* stream = reader.objectStream(*this, {entry->second.stream, 0});
    const int slot = entry->second.index;
    if (!stream || slot < 0 || slot >= int(stream->slots.size()) ||
        stream->slots[std::size_t(slot)].first != id.number)
        return nullptr;
    return member(*stream, stream->slots[std::size_t(slot)].second);
}

const PdfNode* PdfRevisionView::member(PdfObjectStreamMembers& stream, qint64 offset) const {
    auto parsed = stream.parsed.find(offset);
    if (parsed != stream.parsed.end()) return parsed->second.get();
    Lexer lexer(stream.data.constData(), stream.data.size(), offset);
    auto node = std::make_unique<PdfNode>(lexer.value(0));
    if (node->reference) unexpected("an object that is a reference");
    return stream.parsed.emplace(offset, std::move(node)).first->second.get();
}

std::vector<std::pair<int, PdfObject>> PdfRevisionView::objectStreamMembers(PdfObjectId container) const {
    std::vector<std::pair<int, PdfObject>> members;
    PdfObjectStreamMembers* stream = _reader->_impl->objectStream(*this, container);
    if (!stream) return members;
    for (const auto& [number, offset] : stream->slots)
        members.emplace_back(number, PdfObject(this, member(*stream, offset)));
    return members;
}

bool PdfRevisionView::readsObjectStreamStrictly(PdfObjectId container) const {
    const PdfObjectStreamMembers* stream = _reader->_impl->objectStream(*this, container);
    return stream && stream->strict;
}

std::vector<PdfTaking> PdfRevisionView::takings(PdfObjectId id) const {
    PdfObjectReader::Impl& reader = *_reader->_impl;
    using Kind = PdfTaking::Kind;
    using HeaderAt = PdfObjectReader::Impl::HeaderAt;
    const auto entry = _table.find(id);
    if (entry == _table.end()) return otherGeneration(id);
    // An uncompressed object (or an object stream) where its row names: its own header, or another object's,
    // which some readers drop and others take as a sign to rebuild the table, or none (they all rebuild).
    const auto placed = [&](PdfObjectId object, qint64 offset) -> std::vector<PdfTaking> {
        switch (reader.headerAt(offset, object, _length)) {
            case HeaderAt::own:
                return {};
            case HeaderAt::other:
                return {PdfTaking{Kind::missing,
                                  {},
                                  {-1, -1},
                                  "readers that drop an object whose row names "
                                  "another object's header"},
                        PdfTaking{Kind::rebuilds, {}, {-1, -1}, "readers that rebuild the object table"}};
            case HeaderAt::none:
                break;
        }
        if (_newestIsStream)
            return {PdfTaking{Kind::missing,
                              {},
                              {-1, -1},
                              "readers that drop an object whose row names no header of it where the newest "
                              "section is a stream"},
                    PdfTaking{Kind::rebuilds, {}, {-1, -1}, "readers that rebuild the object table"}};
        return {PdfTaking{Kind::rebuilds, {}, {-1, -1}, "readers that rebuild the object table"}};
    };
    if (entry->second.type == 1) {
        std::vector<PdfTaking> misplaced = placed(id, entry->second.offset);
        if (!misplaced.empty()) return misplaced;
        return {PdfTaking{Kind::found, object(id), {entry->second.offset, -1}}};
    }
    // A compressed object a reader does not find where its row says (its stream not in use in the table, no
    // stream, rejected, or not holding it there) is nothing to that reader; others rebuild the table.
    const PdfTaking rebuilds{
        Kind::rebuilds,
        {},
        {-1, -1},
        "readers that rebuild the object table when an object is not in its object stream"};
    const PdfObjectId containerId{entry->second.stream, 0};
    const auto container = _table.find(containerId);
    if (container == _table.end() || container->second.type != 1)
        return {
            PdfTaking{Kind::missing, {}, {-1, -1}, "readers that find no object stream where its row says"},
            rebuilds};
    if (std::vector<PdfTaking> misplaced = placed(containerId, container->second.offset); !misplaced.empty())
        return misplaced;
    PdfObjectStreamMembers* stream = reader.objectStream(*this, containerId);
    if (!stream)
        return {
            PdfTaking{Kind::missing, {}, {-1, -1}, "readers that find no object stream where its row says"},
            rebuilds};
    // The slot each reader takes: the one the row names when it holds the number (the strictest reader only
    // when it accepts the stream), or the first or last slot that holds it.
    const int slots = int(stream->slots.size());
    const int named = entry->second.index;
    const int slot =
        named >= 0 && named < slots && stream->slots[std::size_t(named)].first == id.number ? named : -1;
    const auto copies = stream->copies.find(id.number);
    const int firstCopy = copies == stream->copies.end() ? -1 : copies->second.first;
    const int lastCopy = copies == stream->copies.end() ? -1 : copies->second.second;
    const std::pair<int, const char*> readings[] = {
        {stream->strict ? slot : -1, "readers that read object streams strictly"},
        {slot, "readers that take the slot its row names"},
        {firstCopy, "readers that take the first copy of its number in its object stream"},
        {lastCopy, "readers that take the last copy of its number in its object stream"},
    };
    std::vector<PdfTaking> taken;
    std::set<int> seen;
    bool missing = false;
    for (const auto& [index, readers] : readings) {
        if (!seen.insert(index).second) continue;
        if (index < 0) {
            taken.push_back(PdfTaking{Kind::missing, {}, {-1, -1}, readers});
            missing = true;
            continue;
        }
        const qint64 offset = stream->slots[std::size_t(index)].second;
        PdfTaking found{Kind::found, {}, {container->second.offset, offset}, readers};
        try {
            found.object = PdfObject(this, member(*stream, offset));
        } catch (const PdfReaderUnexpected&) {
            found.unreadable = true;
        }
        taken.push_back(found);
    }
    if (missing) taken.push_back(rebuilds);
    if (taken.size() == 1) taken.front().readers = "";
    return taken;
}

std::vector<PdfTaking> PdfRevisionView::otherGeneration(PdfObjectId id) const {
    using Kind = PdfTaking::Kind;
    const auto other = _table.lower_bound({id.number, 0});
    if (other == _table.end() || other->first.number != id.number) return {PdfTaking{}};
    // The table lists the number under another generation: viewers that look an object up by its number
    // take what its row names (when the object written there has that number), others find nothing.
    const PdfTaking missing{
        Kind::missing, {}, {-1, -1}, "readers that look an object up by number and generation"};
    constexpr const char* byNumber = "readers that look an object up by its number alone";
    if (other->second.type != 1) return {missing, PdfTaking{Kind::found, {}, {-1, -1}, byNumber, true}};
    PdfObjectReader::Impl& reader = *_reader->_impl;
    const qint64 offset = other->second.offset;
    PdfTaking found{Kind::found, {}, {offset, -1}, byNumber};
    try {
        const Written& object = reader.writtenAt(offset);
        if (object.id.number != id.number) return {PdfTaking{}};
        resolve(other->first.generation == object.id.generation ? other->first : object.id);
        found.object = PdfObject(this, &object.value);
    } catch (const PdfSyntaxUnexpected&) {
        throw;
    } catch (const PdfReaderUnexpected&) {
        found.unreadable = true;
        found.where = {-1, -1};
    }
    return {missing, found};
}

bool PdfRevisionView::takenOneWay(PdfObjectId id) const {
    PdfObjectReader::Impl& reader = *_reader->_impl;
    using HeaderAt = PdfObjectReader::Impl::HeaderAt;
    const auto entry = _table.find(id);
    if (entry == _table.end()) return true;
    if (entry->second.type == 1) return reader.headerAt(entry->second.offset, id, _length) == HeaderAt::own;
    const PdfObjectId containerId{entry->second.stream, 0};
    const auto container = _table.find(containerId);
    if (container == _table.end() || container->second.type != 1) return false;
    if (reader.headerAt(container->second.offset, containerId, _length) != HeaderAt::own) return false;
    PdfObjectStreamMembers* stream = reader.objectStream(*this, containerId);
    if (!stream) return false;
    // A stream the strictest reader accepts writes each number once: taken one way when that is in the slot
    // the row names. Any copy elsewhere, or in a stream it rejects, some reader takes and another does not.
    const auto copies = stream->copies.find(id.number);
    if (copies == stream->copies.end()) return false;
    if (!stream->strict || copies->second.first != entry->second.index) return false;
    // A value that cannot be read (its offset names the middle of another) each reader reads its own way.
    try {
        member(*stream, stream->slots[std::size_t(copies->second.first)].second);
    } catch (const PdfReaderUnexpected&) {
        return false;
    }
    return true;
}

const PdfNode* PdfObject::node() const {
    if (_indirect && !_resolved) {
        _node = _view->resolve(_id);
        _resolved = true;
    }
    return _node;
}

PdfObject::Type PdfObject::getTypeCode() const {
    const PdfNode* value = node();
    return value ? value->type : Type::null;
}

bool PdfObject::getBoolValue() const {
    if (!isBool()) unexpected("not a boolean");
    return node()->boolean;
}

long long PdfObject::getIntValue() const {
    if (!isInteger()) unexpected("not an integer");
    return node()->integer;
}

double PdfObject::getNumericValue() const {
    if (isInteger()) return double(node()->integer);
    if (getTypeCode() != Type::real) unexpected("not a number");
    // Read in the C locale whatever the program's locale is.
    const char* text = node()->text;
    const char* end = text + node()->size;
    if (text != end && *text == '+') ++text;
    double value = 0;
    if (std::from_chars(text, end, value).ec != std::errc()) unexpected("an unreadable real");
    return value;
}

std::string PdfObject::getName() const {
    if (!isName()) unexpected("not a name");
    return std::string(node()->name());
}

std::string PdfObject::getStringValue(std::size_t limit) const {
    if (!isString()) unexpected("not a string");
    const PdfNode& value = *node();
    // The bytes are written through a pointer into a buffer that no reading outgrows (a hexadecimal
    // string gives at most half its digits and one more, a literal string at most its length), then cut
    // to what was read: a signature's value is thousands of bytes.
    std::string out(std::min(size_t(value.size / 2 + 1), limit), '\0');
    char* w = out.data();
    const auto cut = [&] { out.resize(std::min(size_t(w - out.data()), limit)); };
    if (value.hex) {
        const char* end = out.data() + out.size();
        int high = -1;
        for (qint64 i = 0; i < value.size && w != end; ++i) {
            const int digit = pdfHexValue(value.text[i]);
            if (digit < 0) continue;
            if (high < 0) {
                high = digit;
            } else {
                *w++ = char(high * 16 + digit);
                high = -1;
            }
        }
        if (high >= 0 && w != end) *w++ = char(high * 16);
        cut();
        return out;
    }
    const char* text = value.text;
    const qint64 size = value.size;
    out.resize(size_t(size));
    w = out.data();
    for (qint64 i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\r') {
            // An end of line inside a string reads as a line feed.
            *w++ = '\n';
            if (i + 1 < size && text[i + 1] == '\n') ++i;
            continue;
        }
        if (c != '\\') {
            *w++ = c;
            continue;
        }
        if (++i >= size) break;
        const char e = text[i];
        switch (e) {
            case 'n':
                *w++ = '\n';
                break;
            case 'r':
                *w++ = '\r';
                break;
            case 't':
                *w++ = '\t';
                break;
            case 'b':
                *w++ = '\b';
                break;
            case 'f':
                *w++ = '\f';
                break;
            case '\r':
                if (i + 1 < size && text[i + 1] == '\n') ++i;
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int code = 0;
                    int digits = 0;
                    while (digits < 3 && i < size && text[i] >= '0' && text[i] <= '7') {
                        code = code * 8 + (text[i] - '0');
                        ++i;
                        ++digits;
                    }
                    --i;
                    if (code > 255) unexpected("an octal escape beyond a byte");
                    *w++ = char(code);
                } else {
                    *w++ = e;
                }
        }
    }
    cut();
    return out;
}

bool PdfObject::hasAmbiguousWriting() const {
    if (!isString() || node()->hex) return false;
    const char* text = node()->text;
    for (qint64 i = 0; i < node()->size; ++i) {
        if (text[i] == '\r') return true;
        if (text[i] != '\\') continue;
        if (++i >= node()->size) return true;
        if (text[i] == '\0' || !std::strchr("nrtbf()\\01234567", text[i])) return true;
    }
    return false;
}

int PdfObject::getArrayNItems() const {
    return isArray() ? int(node()->values().size()) : 0;
}

PdfObject PdfObject::getArrayItem(int index) const {
    if (!isArray() || index < 0 || index >= int(node()->values().size())) return {};
    const PdfNode& item = node()->values()[std::size_t(index)];
    return item.reference ? PdfObject(_view, item.id) : PdfObject(_view, &item);
}

std::vector<PdfObject> PdfObject::getArrayAsVector() const {
    std::vector<PdfObject> items;
    const int size = getArrayNItems();
    items.reserve(std::size_t(size));
    for (int i = 0; i < size; ++i) items.push_back(getArrayItem(i));
    return items;
}

std::set<std::string> PdfObject::getKeys() const {
    std::set<std::string> keys;
    if (!isDictionary()) return keys;
    const PdfNode& dictionary = *node();
    for (std::size_t i = 0; i < dictionary.keys().size(); ++i) {
        const PdfNode& value = dictionary.values()[i];
        const PdfObject item = value.reference ? PdfObject(_view, value.id) : PdfObject(_view, &value);
        if (!item.isNull()) keys.insert(dictionary.keys()[i]);
    }
    return keys;
}

bool PdfObject::hasEntry(const std::string& key) const {
    if (!isDictionary()) return false;
    for (const std::string& written : node()->keys())
        if (written == key) return true;
    return false;
}

std::vector<std::pair<std::string_view, PdfObject>> PdfObject::getEntries() const {
    std::vector<std::pair<std::string_view, PdfObject>> entries;
    if (!isDictionary()) return entries;
    const PdfNode& dictionary = *node();
    entries.reserve(dictionary.keys().size());
    for (std::size_t i = 0; i < dictionary.keys().size(); ++i) {
        const PdfNode& value = dictionary.values()[i];
        entries.emplace_back(dictionary.keys()[i],
                             value.reference ? PdfObject(_view, value.id) : PdfObject(_view, &value));
    }
    return entries;
}

PdfObject PdfObject::getKey(const std::string& key) const {
    if (!isDictionary()) return {};
    const PdfNode& dictionary = *node();
    for (std::size_t i = 0; i < dictionary.keys().size(); ++i) {
        if (dictionary.keys()[i] != key) continue;
        const PdfNode& value = dictionary.values()[i];
        return value.reference ? PdfObject(_view, value.id) : PdfObject(_view, &value);
    }
    return {};
}

PdfObject PdfObject::getDict() const {
    if (!isStream()) unexpected("not a stream");
    return PdfObject(_view, &node()->values()[0]);
}

QByteArrayView PdfObject::rawStreamData() const {
    if (!isStream()) unexpected("not a stream");
    const PdfNode& stream = *node();
    const auto upToKeyword = _view->_reader->_impl->dataUpToKeyword.find(stream.dataStart());
    const long long size = upToKeyword != _view->_reader->_impl->dataUpToKeyword.end()
                               ? upToKeyword->second
                               : getDict().getKey("/Length").getIntValue();
    const QByteArray& bytes = _view->_reader->_impl->bytes;
    if (size < 0 || stream.dataStart() + size > _view->length())
        unexpected("stream data beyond the revision");
    return QByteArrayView(bytes).sliced(stream.dataStart(), qsizetype(size));
}

PdfLooseValue::PdfLooseValue(const PdfRevisionView& view, qint64 at) : _view(&view) {
    const QByteArray& bytes = view._reader->_impl->bytes;
    if (at < 0 || at >= view.length()) unexpected("a value outside the revision");
    Lexer lexer(bytes.constData(), view.length(), at);
    _node = std::make_unique<PdfNode>(lexer.value(0));
    if (_node->reference) unexpected("a value that is a reference");
}

PdfLooseValue::~PdfLooseValue() = default;

PdfObject PdfLooseValue::object() const {
    return PdfObject(_view, _node.get());
}

}  // namespace velmora
