// Translations.
#include "core/localization/locale_service.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <coroutine>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/brand/assets.h"
#include "core/logging/logger.h"
#include "core/storage/local_preferences.h"
#include "core/utils/json_fields.h"

namespace velmora {
namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("LocaleService  "));
    return l;
}

// Resumes the coroutine on the next turn of the event loop, so a caller that does not wait goes on first.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

// Qt's own texts (the standard buttons, the file dialogs) follow the chosen language: Qt's catalogue
// "qtbase_<code>" from its translations folder. English is Qt's own language and needs none. A missing
// catalogue leaves Qt's texts in English and is logged.
void installQtTranslations(LanguageTypes language) {
    static QTranslator* installed = nullptr;
    if (!QCoreApplication::instance()) return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (language == LanguageTypes::english) return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString name = QStringLiteral("qtbase_") + languageCode(language);
    if (!translator->load(name, folder)) {
        logger().severe(QStringLiteral("CHANGE.LANGUAGE.QT.MISSING ") + name + QStringLiteral(" in ") +
                        folder);
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
}

}  // namespace

LocaleService& LocaleService::instance() {
    static LocaleService service;
    return service;
}

void LocaleService::resetForTests() {
    instance() = LocaleService();
    // As in a fresh start, Qt's own texts (its file errors among them) are in its own language until one
    // is chosen.
    installQtTranslations(LanguageTypes::english);
}

void LocaleService::setTextsForTests(const QHash<QString, QString>& texts) {
    auto& map = instance()._map;
    if (!map) map.emplace();
    for (auto it = texts.begin(); it != texts.end(); ++it) map->insert(it.key(), it.value());
}

QString LocaleService::translate(const QString& key) {
    const auto& map = instance()._map;
    if (!map) return autoTranslate(key);
    return map->value(key);
}

QString LocaleService::translateParams(const QString& key, const QStringList& parameters) {
    const auto& map = instance()._map;
    if (!map) return autoTranslate(key);
    QString text = map->value(key);
    if (text.isEmpty()) return text;
    for (int i = 0; i < parameters.size(); ++i)
        text.replace(QLatin1Char('%') + QString::number(i + 1), parameters[i]);
    return text;
}

QString LocaleService::autoTranslate(const QString& key) {
    at(key);
    const QStringList parts = key.split(QLatin1Char('_'));
    QStringList readable;
    for (const QString& part : parts) {
        if (part.isEmpty()) return key;
        readable << part.left(1).toUpper() + part.mid(1);
    }
    return readable.join(QLatin1Char(' '));
}

void LocaleService::at(const QString& key) {
    try {
        KeyValueStore& store = LocalPreferences::store();
        QStringList asked = store.getStringList(QStringLiteral("test_tr")).value_or(QStringList());
        if (asked.contains(key)) return;
        asked << key;
        store.setStringList(QStringLiteral("test_tr"), asked, [](const StoreException& e) {
            VLOG_FINE(logger(), QStringLiteral("TEST.TR.ERROR ") + e.code() + QLatin1Char('-') + e.message());
        });
    } catch (const std::exception& e) {
        VLOG_FINE(logger(), QStringLiteral("TEST.TR.ERROR ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> LocaleService::change(LanguageTypes language) {
    _current = language;
    const TaskToken token = _changes.token();
    NextTurn nextTurn;
    co_await nextTurn;
    if (token.cancelled()) co_return false;
    const QString path =
        QStringLiteral("brand/assets/l10n/lang_") + languageCode(language) + QStringLiteral(".json");
    QHash<QString, QString> map;
    try {
        const QByteArray bytes = readAsset(path);
        if (json::nestsTooDeep(bytes)) throw std::runtime_error(path.toStdString() + " nests too deep");
        const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!json.is_object()) throw std::runtime_error(path.toStdString() + " does not hold a JSON object");
        for (const auto& [name, value] : json.items())
            map.insert(QString::fromStdString(name),
                       QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("CHANGE.LANGUAGE.ERROR ") + languageText(language) + QLatin1Char(' ') +
                        QString::fromUtf8(e.what()));
        co_return false;
    }
    // Another change made a different language current while this file loaded: its map would not match.
    if (_current != language) {
        VLOG_FINE(logger(), QStringLiteral("CHANGE.LANGUAGE.DROPPED ") + languageText(language));
        co_return false;
    }
    _map = std::move(map);
    installQtTranslations(language);
    co_return true;
}

}  // namespace velmora
