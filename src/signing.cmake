# The signing services of both interfaces (no widgets): they sign documents and analyse their signatures,
# asking the remote signing service and the process platform through the clients.
set(VELMORA_SOURCES
  signing/standalone/cades_service.cpp
  signing/standalone/pades_service.cpp
  signing/standalone/signature_service.cpp
  signing/standalone/signature_service_session.cpp
  signing/process/pades_service.cpp
  signing/process/signature_service.cpp
  signing/process/signature_service_session.cpp
)
