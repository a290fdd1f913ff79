// The JSON file store.
#include "core/storage/key_value_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/platform/file_system.h"
#include "core/storage/signed_files.h"
#include "core/utils/json_fields.h"

namespace velmora {

KeyValueStore::KeyValueStore(QString filePath) : _filePath(std::move(filePath)) {}

void KeyValueStore::open() {
    _values = nlohmann::ordered_json::object();
    _fileBroken = false;
    if (_filePath.isEmpty()) return;
    // Only a regular file of a bounded size is read: a FIFO would block the start for ever, a link to a
    // device would fill the memory.
    platform::RegularFileRead read = platform::readRegularFile(_filePath, kMaxFileBytes);
    const auto refuse = [this](const QString& why) {
        _fileBroken = true;
        throw StoreException(QStringLiteral("STORE.READ"),
                             QStringLiteral("Cannot read ") + _filePath + QStringLiteral(": ") + why);
    };
    switch (read.outcome) {
        case platform::ReadOutcome::missing:
            return;
        case platform::ReadOutcome::notRegular:
            refuse(QStringLiteral("not a regular file"));
            break;
        case platform::ReadOutcome::tooLarge:
            refuse(QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
            break;
        case platform::ReadOutcome::failed:
            refuse(read.error);
            break;
        case platform::ReadOutcome::read:
            break;
    }
    const QByteArray bytes = std::move(read.bytes);
    auto parsed = json::parseBounded(bytes);
    if (parsed.is_discarded() || !parsed.is_object()) {
        _fileBroken = true;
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

void KeyValueStore::setString(const QString& key, const QString& value) {
    _values[key.toStdString()] = value.toStdString();
    write();
}

void KeyValueStore::setStrings(const QList<std::pair<QString, QString>>& values) {
    for (const auto& [key, value] : values) _values[key.toStdString()] = value.toStdString();
    write();
}

void KeyValueStore::setStringList(const QString& key, const QStringList& value) {
    auto array = nlohmann::ordered_json::array();
    for (const QString& item : value) array.push_back(item.toStdString());
    _values[key.toStdString()] = std::move(array);
    write();
}

void KeyValueStore::remove(const QString& key) {
    _values.erase(key.toStdString());
    write();
}

void KeyValueStore::write() {
    if (_filePath.isEmpty()) return;
    if (_fileBroken && QFileInfo::exists(_filePath)) {
        // Keep what could not be read: move it aside before the first write replaces it.
        const QString copy = _filePath + QStringLiteral(".broken-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (!QFile::rename(_filePath, copy))
            throw StoreException(
                QStringLiteral("STORE.WRITE"),
                QStringLiteral("Cannot move the unreadable ") + _filePath + QStringLiteral(" aside"));
        _brokenCopy = copy;
    }
    _fileBroken = false;
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    const std::string text = _values.dump(2);
    try {
        // The user's values: readable by the user alone, also when an earlier run wrote the file wider.
        signed_files::writeReplacing(_filePath, QByteArray::fromStdString(text),
                                     signed_files::Access::userOnly);
    } catch (const std::exception& e) {
        throw StoreException(QStringLiteral("STORE.WRITE"),
                             QStringLiteral("Cannot write ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace velmora
