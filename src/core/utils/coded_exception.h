// Base of the program's failures that carry a code and a message (remote clients, authentication,
// signature checks). The trace kind is the three letters a trace line shows after "|EXC.".
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace velmora {

class CodedException : public std::exception {
public:
    CodedException(QString code, QString message)
        : _code(std::move(code)),
          _message(std::move(message)),
          _what((_code + "-" + _message).toStdString()) {}

    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _what.c_str(); }

    // "ZQT", "XQE", "AUE", ...; "EXC" for a failure of no particular family.
    virtual QString traceKind() const { return QStringLiteral("EXC"); }

private:
    QString _code;
    QString _message;
    std::string _what;
};

// An answer with `success` false from a signing service or remote client.
class AuthenticationException : public CodedException {
public:
    using CodedException::CodedException;
    QString traceKind() const override { return QStringLiteral("AUE"); }
};

}  // namespace velmora
