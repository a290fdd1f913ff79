# The signing services of both interfaces (no widgets): they sign documents and analyse their signatures,
# asking the remote signing service and the process platform through the clients.
set(VELMORA_SOURCES
  standalone/cades_service.cpp
  standalone/pades_service.cpp
  standalone/signature_service.cpp
  standalone/signature_service_session.cpp
  process/pades_service.cpp
  process/signature_service.cpp
  process/signature_service_session.cpp
)
