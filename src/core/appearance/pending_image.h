// A preset's image as the settings document carries it (Base64 text, up to a megabyte of image) between
// the binding that takes it and its decoding on a thread of the pool. Every preset of a login or a case
// load is bound at once, so the decoding goes to the pool; a reader that needs the image before (a copy of
// the preset, a save, a composition) settles it: it is decoded at once on the reader's thread. The two
// presets' twins share it, each with its own decoder.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>

namespace velmora {

class PendingImage {
public:
    // Turns the image's key and Base64 text into the image's bytes, or raises. Runs on any thread.
    using Decoder = QByteArray (*)(const QString& key, const QString& base64);

    // A decoding's outcome: the image of `key`, or what the decoder raised.
    struct Decoded {
        QString key;
        QByteArray image;
        std::exception_ptr failure;
        // The image; raises what the decoder raised.
        const QByteArray& take() const {
            if (failure) std::rethrow_exception(failure);
            return image;
        }
    };

    explicit PendingImage(Decoder decoder) : _decoder(decoder) {}

    // The text of `key` waits to be decoded; one that waited before is dropped (its decoding gives none).
    void hold(QString key, QString base64);
    bool pending() const { return _held.has_value(); }

    // Decodes the text held now on a thread of the pool, the caller going on meanwhile. None when it no
    // longer waits once decoded (settled, or replaced by a later hold): the preset holds what that gave.
    // The caller keeps this object alive until the task ends.
    QCoro::Task<std::optional<Decoded>> decodeOnPool();
    // Decodes the text that waits, now; none when none waits.
    std::optional<Decoded> settle();

private:
    struct Held {
        QString key;
        QString base64;
    };
    static Decoded decoded(Decoder decoder, const QString& key, const QString& base64);

    Decoder _decoder;
    std::optional<Held> _held;
    // One more at each hold and settle: a decoding on the pool tells from it whether its text still waits.
    quint64 _generation = 0;
};

}  // namespace velmora
