// The JSON file store and its writer thread.
#include "core/storage/key_value_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/file_system.h"
#include "core/storage/signed_files.h"
#include "core/utils/json_fields.h"

namespace velmora {

namespace {

// Writes `text` as the store file at `path`; when `moveAside`, first moves a file there aside (a broken
// file the store could not read), telling where in `copy`. Raises StoreException "STORE.WRITE".
void writeStoreFile(const QString& path, const QByteArray& text, bool moveAside, QString* copy) {
    if (moveAside && QFileInfo::exists(path)) {
        // Keep what could not be read: move it aside before the first write replaces it.
        const QString aside = path + QStringLiteral(".broken-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (!QFile::rename(path, aside))
            throw StoreException(
                QStringLiteral("STORE.WRITE"),
                QStringLiteral("Cannot move the unreadable ") + path + QStringLiteral(" aside"));
        *copy = aside;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        // The user's values: readable by the user alone, also when an earlier run wrote the file wider.
        signed_files::writeReplacing(path, text, signed_files::Access::userOnly);
    } catch (const std::exception& e) {
        throw StoreException(QStringLiteral("STORE.WRITE"),
                             QStringLiteral("Cannot write ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace

// What the store and its writer thread share. Everything but `path` and `thread` is guarded by `mutex`.
struct KeyValueStore::Writer {
    // One write of the file: the whole text, and who is told of its failure (the writes it stands for).
    struct Job {
        QByteArray text;
        std::vector<WriteFailed> failed;
        quint64 serial = 0;
    };

    QString path;
    // The store's object that failures are told through (the writer ends before it goes).
    QObject* failures = nullptr;

    std::mutex mutex;
    std::condition_variable wake;     // a job came, or the store goes
    std::condition_variable settled;  // a job ended
    std::optional<Job> pending;
    quint64 asked = 0;  // the serial of the last write made
    quint64 done = 0;   // the serial of the last write that reached the file or failed
    std::optional<StoreException> lastFailure;
    // The file on disk could not be read: the first write moves it aside.
    bool brokenFile = false;
    QString brokenCopy;
    bool stopping = false;
    std::thread thread;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return pending.has_value() || stopping; });
            // The store goes once every job was written.
            if (!pending) return;
            Job job = std::move(*pending);
            pending.reset();
            const bool moveAside = brokenFile;
            lock.unlock();
            std::optional<StoreException> failure;
            QString copy;
            try {
                writeStoreFile(path, job.text, moveAside, &copy);
            } catch (const StoreException& e) {
                failure = e;
            } catch (const std::exception& e) {
                failure = StoreException(QStringLiteral("STORE.WRITE"), QString::fromUtf8(e.what()));
            }
            lock.lock();
            if (!copy.isEmpty()) {
                brokenCopy = copy;
                brokenFile = false;
            }
            done = job.serial;
            lastFailure = failure;
            if (failure && !job.failed.empty())
                QMetaObject::invokeMethod(
                    failures,
                    [told = std::move(job.failed), failed = *failure] {
                        for (const WriteFailed& tell : told) tell(failed);
                    },
                    Qt::QueuedConnection);
            settled.notify_all();
        }
    }
};

KeyValueStore::KeyValueStore(QString filePath)
    : _filePath(std::move(filePath)), _failures(std::make_unique<QObject>()) {}

KeyValueStore::~KeyValueStore() {
    if (!_writer) return;
    {
        const std::lock_guard lock(_writer->mutex);
        _writer->stopping = true;
    }
    _writer->wake.notify_all();
    if (_writer->thread.joinable()) _writer->thread.join();
}

void KeyValueStore::open() {
    // What was written before is what is read.
    try {
        flush();
    } catch (const StoreException&) {
        // The last write failed: the file holds what the one before gave it, and that is read.
    }
    _values = nlohmann::ordered_json::object();
    if (_filePath.isEmpty()) return;
    // Only a regular file of a bounded size is read: a FIFO would block the start for ever, a link to a
    // device would fill the memory.
    platform::RegularFileRead read = platform::readRegularFile(_filePath, kMaxFileBytes);
    const auto refuse = [this](const QString& why) {
        throw StoreException(QStringLiteral("STORE.READ"),
                             QStringLiteral("Cannot read ") + _filePath + QStringLiteral(": ") + why);
    };
    const auto markBroken = [this] {
        Writer& writer = writerOfFile();
        const std::lock_guard lock(writer.mutex);
        writer.brokenFile = true;
    };
    switch (read.outcome) {
        case platform::ReadOutcome::missing:
            return;
        case platform::ReadOutcome::notRegular:
            markBroken();
            refuse(QStringLiteral("not a regular file"));
            break;
        case platform::ReadOutcome::tooLarge:
            markBroken();
            refuse(QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
            break;
        case platform::ReadOutcome::failed:
            markBroken();
            refuse(read.error);
            break;
        case platform::ReadOutcome::read:
            break;
    }
    const QByteArray bytes = std::move(read.bytes);
    auto parsed = json::parseBounded(bytes);
    if (parsed.is_discarded() || !parsed.is_object()) {
        markBroken();
        throw StoreException(QStringLiteral("STORE.READ"),
                             _filePath + QStringLiteral(" does not hold a JSON object"));
    }
    _values = std::move(parsed);
}

bool KeyValueStore::contains(const QString& key) const {
    return _values.contains(key.toStdString());
}

std::optional<QString> KeyValueStore::getString(const QString& key) const {
    const auto it = _values.find(key.toStdString());
    if (it == _values.end()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean()) return QString::fromStdString(it->dump());
    return std::nullopt;
}

std::optional<QStringList> KeyValueStore::getStringList(const QString& key) const {
    const auto it = _values.find(key.toStdString());
    if (it == _values.end() || !it->is_array()) return std::nullopt;
    QStringList list;
    for (const auto& item : *it) {
        if (!item.is_string()) return std::nullopt;
        list << QString::fromStdString(item.get<std::string>());
    }
    return list;
}

void KeyValueStore::setString(const QString& key, const QString& value, WriteFailed failed) {
    _values[key.toStdString()] = value.toStdString();
    write(std::move(failed));
}

void KeyValueStore::setStrings(const QList<std::pair<QString, QString>>& values, WriteFailed failed) {
    for (const auto& [key, value] : values) _values[key.toStdString()] = value.toStdString();
    write(std::move(failed));
}

void KeyValueStore::setStringList(const QString& key, const QStringList& value, WriteFailed failed) {
    auto array = nlohmann::ordered_json::array();
    for (const QString& item : value) array.push_back(item.toStdString());
    _values[key.toStdString()] = std::move(array);
    write(std::move(failed));
}

void KeyValueStore::remove(const QString& key, WriteFailed failed) {
    _values.erase(key.toStdString());
    write(std::move(failed));
}

void KeyValueStore::write(WriteFailed failed) {
    if (_filePath.isEmpty()) return;
    // The text of the whole store (a few short values) is made here; the writer only writes it.
    QByteArray text = QByteArray::fromStdString(_values.dump(2));
    Writer& writer = writerOfFile();
    {
        const std::lock_guard lock(writer.mutex);
        const quint64 serial = ++writer.asked;
        // A write still waiting holds older values: this one replaces it, and answers for it.
        Writer::Job job = writer.pending ? std::move(*writer.pending) : Writer::Job{};
        job.text = std::move(text);
        job.serial = serial;
        if (failed) job.failed.push_back(std::move(failed));
        writer.pending = std::move(job);
        if (!writer.thread.joinable()) writer.thread = std::thread([&writer] { writer.run(); });
    }
    writer.wake.notify_one();
}

KeyValueStore::Writer& KeyValueStore::writerOfFile() {
    if (!_writer) {
        _writer = std::make_shared<Writer>();
        _writer->path = _filePath;
        _writer->failures = _failures.get();
    }
    return *_writer;
}

void KeyValueStore::flush() {
    if (!_writer) return;
    std::unique_lock lock(_writer->mutex);
    _writer->settled.wait(lock, [this] { return _writer->done == _writer->asked; });
    if (_writer->lastFailure) throw *_writer->lastFailure;
}

QString KeyValueStore::brokenFileCopy() const {
    if (!_writer) return QString();
    const std::lock_guard lock(_writer->mutex);
    return _writer->brokenCopy;
}

}  // namespace velmora
