// A store of named values kept as one flat JSON object in a file. Values are texts or lists of texts.
// A write takes effect in memory at once (every read sees it) and reaches the file shortly after: the
// store's own writer thread writes the file, one write after the other in the order they were made, so
// the thread that writes (the window's) never waits for the disk. A write still waiting when a later one
// comes is replaced by it, since the later one holds every value of the earlier: the file always ends
// with the latest values. Each write of the file is atomic (a temporary file renamed over the old one),
// so a crash mid-write never leaves the file corrupt. A file that cannot be read or parsed is never
// destroyed: the store starts empty and the first write moves the broken file aside. Everything written
// reaches the file before the store goes (its destructor waits), and flush() waits for it on demand.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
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
    // Waits until every write made reached the file (or failed).
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // The largest store file that is read: a store holds a few short texts.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 20;

    // Reads the file (a missing file is an empty store), once the writes made before have reached it.
    // Raises StoreException "STORE.READ" when the file exists but cannot be read, is not a regular file (a
    // FIFO, a device, a folder, a link to one), is larger than kMaxFileBytes or does not hold a JSON
    // object; the store is then empty.
    void open();

    const QString& filePath() const { return _filePath; }
    bool contains(const QString& key) const;
    // The text of a value (a number or flag gives its text form); none when absent or not a text.
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    // What a write is told when the file could not be written: StoreException "STORE.WRITE" with the
    // system's reason. It is called on the thread that made the write, from its event loop, once the
    // writer gave up on the file; the value stays in memory, and the next write tries the file again.
    using WriteFailed = std::function<void(const StoreException&)>;

    // Each write changes the values in memory at once and hands the file to the writer (see above).
    void setString(const QString& key, const QString& value, WriteFailed failed = {});
    // Several values in one write of the file.
    void setStrings(const QList<std::pair<QString, QString>>& values, WriteFailed failed = {});
    void setStringList(const QString& key, const QStringList& value, WriteFailed failed = {});
    void remove(const QString& key, WriteFailed failed = {});

    // Waits until every write made so far reached the file or failed: at the program's end, and where a
    // caller must read the file itself. Raises StoreException "STORE.WRITE" when the last of them failed
    // (then the file holds what the last write that succeeded gave it).
    void flush();

    // Where a broken file was moved by the first write that reached the file ("" when none was).
    QString brokenFileCopy() const;

private:
    struct Writer;

    void write(WriteFailed failed);
    // The writer of the file, made on first use (its thread starts with the first write).
    Writer& writerOfFile();

    QString _filePath;
    nlohmann::ordered_json _values = nlohmann::ordered_json::object();
    // Made on first write; shared with the writer thread.
    std::shared_ptr<Writer> _writer;
    // Where the failures of writes are told: an object of the thread that made the store.
    std::unique_ptr<QObject> _failures;
};

}  // namespace velmora
