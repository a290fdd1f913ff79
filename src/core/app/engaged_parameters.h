// The launch parameters: key=value arguments from another system choose the process interface, get
// their defaults, and are checked (role, authorisation code, return address). Secrets (`code`, `auth`)
// are masked wherever the parameters are logged.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velmora {

class EngagedParameters {
public:
    // Resets every field, builds the map from the command-line texts and analyses it. Never fails.
    void desktop(const QStringList& arguments);
    // One FINE line per parameter on the logger "EngagedParameters", secrets masked.
    void trace() const;

    // The stored values ("" when absent), not trimmed.
    QString tenant() const { return value(QStringLiteral("tenant")); }
    QString brand() const { return value(QStringLiteral("brand")); }
    QString role() const { return value(QStringLiteral("role")); }
    QString code() const { return value(QStringLiteral("code")); }
    QString redirectUri() const { return value(QStringLiteral("redirect_uri")); }

    bool contains(const QString& key) const;
    QString value(const QString& key) const;
    // Keys in map order.
    QStringList keys() const;

    void setEnvDefault() { envWextor = false, envSharePoint = false; }
    void setEnvWextor() { envWextor = true, envSharePoint = false; }
    void setEnvSharepoint() { envWextor = false, envSharePoint = true; }

    // The keys the program knows; only for these may a value itself contain "=".
    static const QStringList& knownKeys();
    // The text a log line shows for a parameter's value ("********" for secrets).
    static QString loggableValue(const QString& key, const QString& value);
    // The text a log line shows for a whole argument: split at its first "=" like a launch parameter,
    // with a secret's value masked; an argument without "=" as it is.
    static QString loggableArgument(const QString& argument);
    // An argument that names an existing file is a file to open, whatever characters its name holds
    // ("report=final.pdf"), never a launch parameter.
    static bool namesExistingFile(const QString& argument);

    QList<QPair<QString, QString>> params;
    bool valid = false;
    bool hasCode = false;
    bool legacy = true;
    bool showLogo = false;
    bool envWextor = false;
    bool envSharePoint = false;
    QString provider;
    QString authid;
    QString errorCode;
    // Set when a redirect_uri other than an absolute http/https address was replaced by the default.
    bool redirectRefused = false;
    // Set when the launch gave no usable redirect_uri and the environment's default stands in the map: the
    // calling system gave no address to return to.
    bool redirectDefaulted = false;

private:
    void put(const QString& key, const QString& value);
    void analyze();
};

}  // namespace velmora
