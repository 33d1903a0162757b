#ifndef IP_ADDRESS_H
#define IP_ADDRESS_H

#include "core/error_macros.h"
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

// A port number from a script or a setting, checked before it is cut to 16
// bits, where one past 65535 would wrap to another port (70001 to 4465):
// below m_min (1 where 0 names no port, 0 where it lets the system choose)
// or above 65535 it is refused with a report naming what was refused, and
// the enclosing function returns m_retval (nothing, when left empty).
#define ERR_PORT_OUT_OF_RANGE_V(m_port, m_min, m_what, m_retval)                                                            \
	if ((m_port) < (m_min) || (m_port) > 65535) {                                                                          \
		PRINT_ERROR(String(m_what) + " refused: port " + itos(m_port) + " is outside " + itos(m_min) + " to 65535."); \
		return m_retval;                                                                                                   \
	} else                                                                                                                 \
		((void)0)

#endif // IP_ADDRESS_H
