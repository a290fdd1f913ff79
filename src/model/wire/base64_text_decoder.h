// Decodes the text of a JSON string that holds Base64 into its bytes in one pass, as the text comes:
// JSON's escapes are undone and the Base64 decoded in the same loop, a table lookup per character and
// three bytes written per four characters, so a document's text of tens of megabytes takes tens of
// milliseconds. The text may come in pieces of any size, split anywhere (inside an escape too).
//
// What it accepts is what reading the string with a JSON reader and then decoding it with
// QByteArray::fromBase64Encoding(AbortOnBase64DecodingErrors) accepts, with the same bytes:
// - characters of the standard Base64 alphabet, also written as the escapes "\/" and "\u00xx";
// - padding only at the end of a text whose length is a multiple of four: one "=", or two;
// - no padding at all, whatever the length, and bits left over at the end (they are dropped).
// Anything else refuses the text: another escape ("\n", "\"", "\\", "\u" of a character outside the
// alphabet or past ASCII, surrogate pairs included), a line break or blank, any other character.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace velmora::wire {

class Base64TextDecoder {
public:
    // At most this many bytes come out of `size` bytes of text (for sizing the place they go to).
    static constexpr qsizetype maxDecodedSize(qsizetype size) { return size / 4 * 3 + 3; }

    // Reads text from `in` (at most `size` bytes) up to the string's closing quote, which is not read,
    // and writes the decoded bytes at `out`, which has room for maxDecodedSize(size) bytes. `out` may
    // point into the memory being read, at or before `in`: nothing is written past what was read.
    // Returns the bytes read; adds the bytes written to `*written`. Once the text is refused it is read
    // on to its closing quote and nothing more is written.
    qsizetype feed(const char* in, qsizetype size, char* out, qsizetype* written);

    // The closing quote was reached (the byte after the last one read is that quote).
    bool ended() const { return _ended; }
    // Whether the text read so far, taken as the whole text, decodes: nothing refused it, no escape is
    // left unfinished, and its padding fits its length.
    bool accepted() const { return !_refused && _escape == 0 && (_padding == 0 || _count % 4 == 0); }
    // Something already refuses the text, whatever follows.
    bool refused() const { return _refused; }

    // When asked before the first byte: what follows the point where the text was refused is kept, from
    // the escape or character that refused it up to the closing quote, so that a caller can check the
    // string's text as JSON. What came before that point was Base64 characters and their escapes,
    // which are valid in a JSON string.
    void keepRefusedText() { _keepRefused = true; }
    const QByteArray& refusedText() const { return _refusedText; }

private:
    // One character of the unescaped text, its bits written at `*out`; false when it refuses the text.
    bool take(unsigned char c, char*& out);
    // Marks the text refused, keeping the escape read so far when the refused text is kept.
    void refuse();
    // Reads a refused text on to its closing quote (not read); returns the bytes read.
    qsizetype skipRefused(const char* in, qsizetype size);

    quint32 _bits = 0;  // bits not written yet
    int _bitCount = 0;  // how many
    qint64 _count = 0;  // characters of the unescaped text
    int _padding = 0;   // "=" read (at the end only)
    int _escape = 0;    // 0: none; 1: after a backslash; 2..5: after "\u", two more than its digits read
    int _escapeValue = 0;
    char _escapeText[6] = {};  // the escape read so far, backslash included
    int _escapeLength = 0;
    bool _ended = false;
    bool _refused = false;
    bool _keepRefused = false;
    bool _afterBackslash = false;  // in a refused text: the next byte is escaped
    QByteArray _refusedText;
};

}  // namespace velmora::wire
