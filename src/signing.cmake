# The signing services of both interfaces (no widgets): they sign documents and analyse their signatures,
# asking the remote signing service and the process platform through the clients.
set(VELMORA_SOURCES
  helpers/services/signatures/cades_service.cpp
  helpers/services/signatures/pades_service.cpp
  helpers/services/signatures/signature_service.cpp
  helpers/services/signatures/signature_service_session.cpp
  v3/services/pades_service.cpp
  v3/services/signature_service.cpp
  v3/services/signature_service_session.cpp
)
