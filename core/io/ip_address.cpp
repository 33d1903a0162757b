#include "core/io/ip_address.h"

#include "core/error_macros.h"

IP_Address::operator String() const {
	return itos(field[0]) + "." + itos(field[1]) + "." + itos(field[2]) + "." + itos(field[3]);
}

IP_Address::IP_Address(const String &p_string) {
	host = 0;
	if (p_string.get_slice_count(".") != 4) {
		EXPLAIN("Invalid IP Address String: " + p_string);
		FAIL_NOW();
	}
	for (int i = 0; i < 4; i++) {
		// The cast keeps the low eight bits: "300" is stored as 44.
		field[i] = (uint8_t)p_string.get_slicec('.', i).to_int();
	}
}
