// Small shared operations: file-name extensions, counters and dates held as text, masking of e-mail
// addresses and phone numbers for display, the common name of a distinguished name, and the cipher of
// the exported log archive.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

class Utils {
public:
    // The extension of the file-name part (after its last "."); "" when that part has no "." or its only
    // "." is its first character. Folders do not count: "a.b/c" has none.
    static QString getExtension(const QString& fileName);
    // The name with every trailing "." + extension removed (case-sensitive); unchanged when either is "".
    static QString removeExtensions(const QString& fileName, const QString& extension);
    // The text of its integer value plus one; the text unchanged when it is not an integer.
    static QString intIncreases(const QString& text);
    // Its integer value; 0 when it is not an integer.
    static qint64 intValue(const QString& text);
    // False only when today's date "yyyy-MM-dd" sorts after the given one; true for today, later days and
    // texts that are not such a date.
    static bool isAfterToday(const QString& date);
    // The local part from its third character on replaced by "*"; a local part shorter than two
    // characters is masked whole.
    static QString obfuscateEmail(const QString& email);
    // "******" for fewer than 8 characters; else the first five, "*****" and the last two.
    static QString obfuscatePhone(const QString& phone);
    // The value of the first comma-separated item that starts with "CN=" in any case; "" when none.
    static QString getSplitField(const QString& distinguishedName);

    // The exported log archive's encryption: AES-256-GCM with the installation's archive key and nonce,
    // the ciphertext followed by the 16-byte tag. On any failure logs at SEVERE and answers empty bytes.
    static QByteArray cipher(const QByteArray& bytes);
};

}  // namespace velmora
