# Copies a text file with CR LF line ends, as Windows' editors show them:
# cmake -DFROM=... -DTO=... -P this (FROM and TO may be the same file).
file(READ ${FROM} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TO} "${text}")
