#ifndef ORVANE_DRIVERS_OPENSSL_REGISTER_OPENSSL_H
#define ORVANE_DRIVERS_OPENSSL_REGISTER_OPENSSL_H

// Start-up and clean-up of the TLS driver: the script class, the stream
// factory and the trusted certificates.
void register_openssl();
void unregister_openssl();

#endif // ORVANE_DRIVERS_OPENSSL_REGISTER_OPENSSL_H
