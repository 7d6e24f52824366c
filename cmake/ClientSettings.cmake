# Endpoints, accounts and secrets of the client. They are written to client.ini beside
# the executable at build time; the code holds none of them as literals.
# Filled in by the server-endpoint work.
