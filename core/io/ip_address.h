#ifndef IP_ADDRESS_H
#define IP_ADDRESS_H

#include "core/ustring.h"

// An IPv4 address: four bytes in the order of the dotted text, which is
// network byte order; the same bytes read as one 32-bit word are `host`
// (0 means no address).
struct IP_Address {
	union {
		uint8_t field[4];
		uint32_t host;
	};

	bool operator==(const IP_Address &p_ip) const { return host == p_ip.host; }
	bool operator!=(const IP_Address &p_ip) const { return host != p_ip.host; }

	operator String() const;

	// Four "."-separated parts, each read with String::to_int and cut to a
	// byte; any other text reports the error and leaves 0.0.0.0.
	IP_Address(const String &p_string);
	IP_Address(uint8_t p_a, uint8_t p_b, uint8_t p_c, uint8_t p_d) {
		field[0] = p_a;
		field[1] = p_b;
		field[2] = p_c;
		field[3] = p_d;
	}
	IP_Address() { host = 0; }
};

static_assert(sizeof(IP_Address) == 4, "an address is four bytes");

#endif // IP_ADDRESS_H
