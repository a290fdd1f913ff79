# Subsystem 2: remote signing service and process platform clients (no widgets).
set(VELMORA_SOURCES
  tarvos/client/rest_api_client.cpp
  tarvos/client/secret_masking.cpp
  tarvos/client/tarvos_exception.h
  tarvos/client/wire_json.cpp
  tarvos/models/account_credentials.cpp
  tarvos/models/signer_quota.cpp
  tarvos/models/tarvos_discovery_response.cpp
  tarvos/models/tarvos_response.cpp
  v3/tarvos/signer_certificate.cpp
  v3/tarvos/signer_perm.cpp
  v3/tarvos/signer_token.cpp
  v3/tarvos/tarvos_requests.cpp
  v3/tarvos/tarvos_responses.cpp
)
