// A store of named values kept as one flat JSON object in a file. Values are texts or lists of texts.
// Every write reaches the file at once and atomically (a temporary file renamed over the old one), so a
// crash mid-write never leaves the file corrupt. A file that cannot be read or parsed is never
// destroyed: the store starts empty and the first write moves the broken file aside.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/utils/coded_exception.h"

namespace velmora {

class StoreException : public CodedException {
public:
    using CodedException::CodedException;
};

class KeyValueStore {
public:
    // An empty path keeps the values in memory only.
    explicit KeyValueStore(QString filePath);

    // The largest store file that is read: a store holds a few short texts.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 20;

    // Reads the file (a missing file is an empty store). Raises StoreException "STORE.READ" when the
    // file exists but cannot be read, is not a regular file (a FIFO, a device, a folder, a link to one),
    // is larger than kMaxFileBytes or does not hold a JSON object; the store is then empty.
    void open();

    const QString& filePath() const { return _filePath; }
    bool contains(const QString& key) const;
    // The text of a value (a number or flag gives its text form); none when absent or not a text.
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // Raise StoreException "STORE.WRITE" when the file cannot be written; the value stays in memory.
    void setString(const QString& key, const QString& value);
    // Several values in one write of the file (each write waits for the disk).
    void setStrings(const QList<std::pair<QString, QString>>& values);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // Where a broken file was moved by the first write ("" when none was).
    const QString& brokenFileCopy() const { return _brokenCopy; }

private:
    void write();

    QString _filePath;
    nlohmann::ordered_json _values = nlohmann::ordered_json::object();
    bool _fileBroken = false;
    QString _brokenCopy;
};

}  // namespace velmora
