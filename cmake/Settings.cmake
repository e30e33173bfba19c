# Build settings: defaults the desktop program may override by flag or environment.
set(BRENVIA_GAME_SERVER_HOST "127.0.0.1" CACHE STRING "Game server host (REST and realtime)")
set(BRENVIA_CONTENT_SERVER_HOST "127.0.0.1:3000" CACHE STRING "Content server host (question pictures, topic icons)")
set(BRENVIA_LOCAL_SERVER_ADDRESS "127.0.0.1" CACHE STRING "Development server on this machine")
set(BRENVIA_LAN_SERVER_ADDRESS "127.0.0.1" CACHE STRING "Development server on the local network")
set(BRENVIA_GRAPH_BASE "http://127.0.0.1:3000/graph" CACHE STRING "Facebook Graph API base address")
set(BRENVIA_GAME_SERVER_PORT "3000" CACHE STRING "Game server port (REST and realtime)")
set(BRENVIA_PUSH_PORT "8800" CACHE STRING "Push server port")
set(BRENVIA_NONCE_SEED "2463534242" CACHE STRING "Seed of the request nonce hash (32-bit unsigned)")
set(BRENVIA_CONNECTION_CHECK_URL "http://127.0.0.1:3000/health" CACHE STRING "Address fetched by the start-up connection check")
set(BRENVIA_AD_UNIT_ID "ca-app-pub-0000000000000000/0000000000" CACHE STRING "AdMob ad-unit identifier")
set(BRENVIA_LOCAL_USER "a" CACHE STRING "Development login user")
set(BRENVIA_PLUGIN_LOG "brenvia-plugins.jsonl" CACHE STRING "File the desktop ads and analytics plug-ins append to")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
