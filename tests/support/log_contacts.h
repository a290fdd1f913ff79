// The contacts of the simulator's people and the log lines that show one in clear: a mobile number or an
// e-mail address may reach a log only masked (Utils::obfuscatePhone, Utils::obfuscateEmail).
//
// The contacts are read from the simulator's state folder (its users, its platform's accounts and cases):
// every value of a key "email", "mobileNumber" or "phoneNumber", at any depth of every JSON file in it, and
// every other text there that is an e-mail address or a mobile number (a token's id, a recipient).
#pragma once

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace velmora::test {

namespace log_contacts_detail {

inline bool looksLikeContact(const QString& text) {
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    static const QRegularExpression mobile(QStringLiteral("^\\+?[0-9]{8,15}$"));
    return email.match(text).hasMatch() || mobile.match(text).hasMatch();
}

inline void collect(const nlohmann::json& value, QSet<QString>& contacts) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const bool contactKey =
                it.key() == "email" || it.key() == "mobileNumber" || it.key() == "phoneNumber";
            if (contactKey && it->is_string() && !it->get<std::string>().empty())
                contacts.insert(QString::fromStdString(it->get<std::string>()));
            collect(*it, contacts);
        }
    } else if (value.is_array()) {
        for (const auto& item : value) collect(item, contacts);
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (looksLikeContact(text)) contacts.insert(text);
    }
}

}  // namespace log_contacts_detail

// Every contact the simulator's state folder holds, longest first.
inline QStringList simulatorContacts(const QString& stateFolder) {
    QSet<QString> contacts;
    QDirIterator files(stateFolder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const nlohmann::json json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        if (!json.is_discarded()) log_contacts_detail::collect(json, contacts);
    }
    QStringList list(contacts.begin(), contacts.end());
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return list;
}

// The lines of `log` that show one of `contacts` in clear: a mobile number also without its "+", or
// without its country code (the last ten digits).
inline QStringList linesWithContacts(const QString& log, const QStringList& contacts) {
    QStringList forms;
    for (const QString& contact : contacts) {
        forms << contact;
        if (contact.startsWith(QLatin1Char('+'))) forms << contact.mid(1);
        if (!contact.contains(QLatin1Char('@')) && contact.size() > 10) forms << contact.right(10);
    }
    QStringList found;
    for (const QString& line : log.split(QLatin1Char('\n')))
        for (const QString& form : forms)
            if (line.contains(form)) {
                found << line;
                break;
            }
    return found;
}

// The day's log file of the program run with `home` as its home folder.
inline QString dayLogOf(const QString& home) {
    return home + QStringLiteral("/.velmora/logs/") +
           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("-log.txt");
}

}  // namespace velmora::test
