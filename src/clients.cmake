# Subsystem 2: remote signing service and process platform clients (no widgets).
set(VELMORA_SOURCES
  tarvos/client/rest_api_client.cpp
  tarvos/client/secret_masking.cpp
  tarvos/client/wire_json.cpp
)
