// Mapping the transport's failures to the remote signing client's codes.
#include "clients/signing_service/post_failure.h"

#include "clients/transport/rest_api_client.h"
#include "core/utils/pauses.h"

namespace velmora::tarvos {

TarvosException mapPostFailure(std::exception_ptr failure, const QString& path, int seconds,
                               TraceEvent& trace, const Logger& logger) {
    try {
        std::rethrow_exception(failure);
    } catch (const RestTransportError& e) {
        trace.append("|FAILED");
        TarvosException mapped(QStringLiteral("C002"), e.message());
        trace.appendException(mapped);
        return mapped;
    } catch (const RestTimeoutError& e) {
        trace.appendTimeout(seconds);
        if (e.slowLink()) {
            trace.append("|SLOW.LINK");
            return TarvosException(QStringLiteral("C005"), QStringLiteral("SlowLink"));
        }
        return TarvosException(QStringLiteral("C001"), QStringLiteral("Timeout2"));
    } catch (const std::exception& e) {
        trace.append("|EXC.EXC: ");
        VLOG_SEVERE(logger, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
    } catch (const TaskCancelled&) {
        // The call waited as its task's owner or the program went: no failure to map or log.
        throw;
    } catch (...) {
        trace.append("|EXC.EXC: ");
        VLOG_SEVERE(logger, QStringLiteral("ERROR: unknown failure"));
    }
    return TarvosException(QStringLiteral("C002"), QStringLiteral("POST3 service ") + path);
}

}  // namespace velmora::tarvos
