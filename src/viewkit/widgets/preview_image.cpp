#include "viewkit/widgets/preview_image.h"

#include <QPointer>
#include <QSet>
#include <exception>
#include <list>
#include <utility>
#include <vector>

#include "core/appearance/stamp_image.h"
#include "core/bloc/launch.h"
#include "core/logging/logger.h"
#include "core/utils/off_thread.h"

namespace velmora {

namespace {

// An image is told by its bytes' address and length: every list below keeps the bytes it names, so no
// other image can take that address while the entry lives.
bool same(const QByteArray& a, const QByteArray& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

struct Made {
    QByteArray bytes;
    QSize pixels;
    qreal ratio;
    QImage image;
};

struct Known {
    QByteArray bytes;
    PreviewImage::Facts facts;
};

struct Waiter {
    QPointer<QObject> receiver;
    std::function<void()> ready;
};

// A picture being made on the pool (`pixels` invalid: only the facts).
struct Job {
    QByteArray bytes;
    QSize pixels;
    qreal ratio;
    std::vector<Waiter> waiters;
};

// The most recent first; a few dozen cover the fields and previews on a screen. The lists keep the
// images' bytes (a composed photo is megabytes of PNG): the oldest entries go while those bytes together
// are more than kBytesKept.
constexpr std::size_t kMadeKept = 64;
constexpr std::size_t kKnownKept = 32;
constexpr qsizetype kBytesKept = 48 << 20;

struct Cache {
    std::list<Made> made;
    std::list<Known> known;
    std::list<Job> jobs;
    int count = 0;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

const Logger& logger() {
    static const Logger instance(QStringLiteral("PreviewImage"));
    return instance;
}

// What the pool hands back.
struct Outcome {
    PreviewImage::Facts facts;
    QImage image;
};

Outcome makeOnPool(const QByteArray& bytes, QSize pixels, qreal ratio) {
    Outcome outcome;
    QImage source;
    try {
        source = StampImage::decode(bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } catch (const std::exception&) {
        return outcome;
    }
    outcome.facts.size = source.size();
    outcome.facts.ink = StampImage::inkBounds(source);
    if (pixels.isValid()) {
        outcome.image = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        outcome.image.setDevicePixelRatio(ratio);
    }
    return outcome;
}

// The bytes the lists keep, each image once.
qsizetype bytesKept(const Cache& c) {
    QSet<const char*> counted;
    qsizetype total = 0;
    const auto count = [&](const QByteArray& bytes) {
        if (!counted.contains(bytes.constData())) {
            counted.insert(bytes.constData());
            total += bytes.size();
        }
    };
    for (const Made& m : c.made) count(m.bytes);
    for (const Known& k : c.known) count(k.bytes);
    return total;
}

void trim(Cache& c) {
    while (c.made.size() > kMadeKept) c.made.pop_back();
    while (c.known.size() > kKnownKept) c.known.pop_back();
    while ((!c.made.empty() || !c.known.empty()) && bytesKept(c) > kBytesKept) {
        if (c.made.size() >= c.known.size())
            c.made.pop_back();
        else
            c.known.pop_back();
    }
}

void remember(const QByteArray& bytes, const PreviewImage::Facts& facts) {
    auto& known = cache().known;
    for (const Known& k : known)
        if (same(k.bytes, bytes)) return;
    known.push_front({bytes, facts});
}

QCoro::Task<> make(QByteArray bytes, QSize pixels, qreal ratio) {
    auto making = offThread([bytes, pixels, ratio] { return makeOnPool(bytes, pixels, ratio); });
    const Outcome outcome = co_await std::move(making);
    Cache& c = cache();
    ++c.count;
    remember(bytes, outcome.facts);
    if (pixels.isValid()) c.made.push_front({bytes, pixels, ratio, outcome.image});
    trim(c);
    std::vector<Waiter> waiters;
    for (auto it = c.jobs.begin(); it != c.jobs.end(); ++it)
        if (same(it->bytes, bytes) && it->pixels == pixels && it->ratio == ratio) {
            waiters = std::move(it->waiters);
            c.jobs.erase(it);
            break;
        }
    // A waiter may ask again at once: the lists are settled before any is told.
    for (const Waiter& waiter : waiters)
        if (waiter.receiver && waiter.ready) waiter.ready();
}

void wait(const QByteArray& bytes, QSize pixels, qreal ratio, QObject* receiver,
          const std::function<void()>& ready) {
    Cache& c = cache();
    for (Job& job : c.jobs)
        if (same(job.bytes, bytes) && job.pixels == pixels && job.ratio == ratio) {
            job.waiters.push_back({receiver, ready});
            return;
        }
    c.jobs.push_back({bytes, pixels, ratio, {{receiver, ready}}});
    launch(make(bytes, pixels, ratio), logger(), QStringLiteral("PREVIEW.IMAGE"));
}

}  // namespace

PreviewImage::Shown PreviewImage::picture(const QByteArray& encoded, QSizeF size, qreal devicePixelRatio,
                                          QObject* receiver, const std::function<void()>& ready) {
    const QSize pixels(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    if (encoded.isEmpty() || pixels.isEmpty()) return {};
    auto& made = cache().made;
    const Made* other = nullptr;
    for (auto it = made.begin(); it != made.end(); ++it) {
        if (!same(it->bytes, encoded)) continue;
        if (it->pixels == pixels && it->ratio == devicePixelRatio) {
            made.splice(made.begin(), made, it);
            return {made.front().image, true};
        }
        if (!other) other = &*it;
    }
    // Bytes that did not decode are not tried again.
    for (const Known& k : cache().known)
        if (same(k.bytes, encoded) && !k.facts.size.isValid()) return {};
    Shown shown;
    if (other) shown.image = other->image;
    wait(encoded, pixels, devicePixelRatio, receiver, ready);
    return shown;
}

std::optional<PreviewImage::Facts> PreviewImage::facts(const QByteArray& encoded, QObject* receiver,
                                                       const std::function<void()>& ready) {
    if (encoded.isEmpty()) return Facts{};
    for (const Known& k : cache().known)
        if (same(k.bytes, encoded)) return k.facts;
    wait(encoded, QSize(), 1, receiver, ready);
    return std::nullopt;
}

int PreviewImage::made() {
    return cache().count;
}

}  // namespace velmora
